// The main window starts maximized; restored by the user through the window
// manager (a double click on its title bar, openbox on the test's display)
// it takes a usable size on the screen. (It shrank to a 518 x 25 strip:
// the size it was mapped with, its maximized state given before it was
// shown, was all the window manager had to restore it to.)
#include "controls/testing/WxTestEnvironment.h"
#include "platform/Programs.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

// A child process of the test, ended (TERM) and reaped with this object.
class RestoreChild {
public:
    explicit RestoreChild(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], nullptr, nullptr, args.data(), environ) != 0) m_pid = 0;
    }
    ~RestoreChild() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    RestoreChild(const RestoreChild&) = delete;
    RestoreChild& operator=(const RestoreChild&) = delete;
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};

// Once the main window shows maximized, double-clicks its title bar (the
// top of the screen, where openbox draws it) with the real mouse, as often
// as it takes to see the window's maximized state go; then waits.
constexpr const char* kRestoreScript = R"sh(
main=
while [ -z "$main" ]; do
  for w in $(xdotool search --name "Vestrel Solution" 2>/dev/null); do main=$w; done
  [ -n "$main" ] || sleep 0.1
done
maximized() { xprop -id "$main" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_HORZ; }
until maximized; do sleep 0.1; done
for try in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove 640 6 click --repeat 2 --delay 60 1
  for wait in 1 2 3 4 5 6 7 8 9 10; do maximized || exit 0; sleep 0.2; done
done)sh";

TEST(MainWindowRestoreProgram, RestoredFromMaximizedTheMainWindowTakesAUsableSize) {
    for (const char* tool : {"openbox", "xdotool", "xprop"})
        if (platform::StartProgram("sh", {"-c", std::string("command -v ") + tool + " >/dev/null"}, true).exitCode != 0)
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
    const fs::path dir = wxtest::MakeScratchFolder("vestrel-restore");
    RestoreChild manager({"openbox"});
    ASSERT_TRUE(manager.Started());
    // The manager runs once it names itself on the root window (a minute at most).
    ASSERT_EQ(platform::StartProgram("sh",
                                     {"-c", "for i in $(seq 1 1200); do xprop -root _NET_SUPPORTING_WM_CHECK "
                                            "| grep -q 'window id' && exit 0; sleep 0.05; done; exit 1"},
                                     true)
                  .exitCode,
              0)
        << "openbox did not start";
    RestoreChild user({"bash", "-c", kRestoreScript});
    ASSERT_TRUE(user.Started());
    const fs::path restored = dir / "restored.json";
    ProgramRun program(dir);
    program.SetTimeLimit(120);
    const std::string state = program.Run({"wait-restored", "wait-idle", "dump " + restored.string(),
                                           "screenshot " + (progtest::ArtefactFolder() / "restored.png").string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const auto frame = [](const std::string& dumped, int& width, int& height) {
        const size_t at = dumped.find("\"frame\": {");
        if (at == std::string::npos) return std::string();
        const std::string part = dumped.substr(at, dumped.find('}', at) - at + 1);
        std::sscanf(part.c_str() + part.find("\"width\": "), "\"width\": %d, \"height\": %d", &width, &height);
        return part;
    };
    int width = 0, height = 0;
    const std::string after = frame(progtest::ReadText(restored), width, height);
    std::printf("restored: %s\n", after.c_str());
    ASSERT_NE(after.find("\"maximized\": false"), std::string::npos) << after;
    // Room for the menus, the toolbar, the panes and a view, within the
    // test's 1280 x 1024 screen.
    EXPECT_GE(width, 800) << after;
    EXPECT_GE(height, 600) << after;
    EXPECT_LE(width, 1280) << after;
    EXPECT_LE(height, 1024) << after;
    fs::remove_all(dir);
}

}  // namespace
