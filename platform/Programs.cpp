#include "platform/Programs.h"

#include "platform/Clock.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// posix_spawn attributes that give the child a clean signal state: nothing
// blocked and every handler at its default, whatever this program set up.
class CleanSignalAttributes {
public:
    CleanSignalAttributes() {
        posix_spawnattr_init(&m_attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&m_attr, &none);
        posix_spawnattr_setsigdefault(&m_attr, &all);
        posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~CleanSignalAttributes() { posix_spawnattr_destroy(&m_attr); }
    CleanSignalAttributes(const CleanSignalAttributes&) = delete;
    CleanSignalAttributes& operator=(const CleanSignalAttributes&) = delete;

    const posix_spawnattr_t* Get() const { return &m_attr; }

private:
    posix_spawnattr_t m_attr;
};

int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

}  // namespace

namespace {

// Both ways of starting: `errors` (a file) takes the child's standard error
// when it is given.
ProgramRun Start(const std::string& program, const std::vector<std::string>& args, bool wait, std::FILE* errors) {
    ProgramRun run;
    if (program.empty()) {
        run.error = "cannot start a program without a name";
        return run;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const CleanSignalAttributes attributes;
    pid_t pid = -1;
    // posix_spawnp searches PATH only for a name without '/'.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errors) posix_spawn_file_actions_adddup2(&actions, ::fileno(errors), STDERR_FILENO);
    const int failure = ::posix_spawnp(&pid, program.c_str(), &actions, attributes.Get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        run.error = "cannot start \"" + program + "\": " + std::strerror(failure);
        Trace("%s", run.error.c_str());
        return run;
    }
    run.started = true;
    if (!wait) {
        // Nobody will ask for its status; collect it so no zombie stays behind.
        std::thread([pid] { WaitForExit(pid); }).detach();
        return run;
    }
    const int status = WaitForExit(pid);
    if (status >= 0 && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else if (status >= 0 && WIFSIGNALED(status)) {
        run.error = "\"" + program + "\" was ended by signal " + std::to_string(WTERMSIG(status)) +
                    " (" + strsignal(WTERMSIG(status)) + ")";
    } else {
        run.error = "lost track of \"" + program + "\": " + std::strerror(errno);
    }
    return run;
}

}  // namespace

ProgramRun StartProgram(const std::string& program, const std::vector<std::string>& args, bool wait) {
    return Start(program, args, wait, nullptr);
}

ProgramRun RunProgramKeepingErrors(const std::string& program, const std::vector<std::string>& args,
                                   std::string& errorOutput) {
    errorOutput.clear();
    // An unnamed file, gone when closed: no pipe to drain while waiting.
    std::FILE* errors = std::tmpfile();
    if (!errors) return Start(program, args, true, nullptr);
    ProgramRun run = Start(program, args, true, errors);
    std::rewind(errors);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors)) > 0;) errorOutput.append(buffer, n);
    std::fclose(errors);
    return run;
}

ProgramRun OpenWithDefaultApp(const std::string& pathOrUrl) {
    // A relative name that begins with '-' would be read as an option.
    const std::string target = pathOrUrl.starts_with('-') ? "./" + pathOrUrl : pathOrUrl;
    return StartProgram("xdg-open", {target}, false);
}

}  // namespace platform
