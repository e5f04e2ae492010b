#include "platform/Programs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ProgramsDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vestrel-programs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string ReadWhole(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Arguments as the program received them, each ended by a NUL.
    static std::string Joined(const std::vector<std::string>& args) {
        std::string joined;
        for (const std::string& a : args)
            joined += a + '\0';
        return joined;
    }

    fs::path m_dir;
};

TEST_F(ProgramsDir, ArgumentsArriveExactlyAsGiven) {
    const fs::path out = m_dir / "args out";
    const fs::path marker = m_dir / "pwned";
    const std::vector<std::string> tricky = {
        "with space", "quote\"d", "single'q", "semi;colon", "$(touch " + marker.string() + ")",
        "`touch " + marker.string() + "`", "", "*", "new\nline", "中文 路径\\文件.vtj", "-n", "a|b&c>d",
    };
    std::vector<std::string> args = {"-c", "printf '%s\\0' \"$@\" > \"$0\"", out.string()};
    args.insert(args.end(), tricky.begin(), tricky.end());

    const platform::ProgramRun run = platform::StartProgram("/bin/sh", args, true);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(ReadWhole(out), Joined(tricky));
    EXPECT_FALSE(fs::exists(marker)) << "an argument was run as a command";
}

TEST_F(ProgramsDir, WaitingReturnsTheExitCode) {
    struct Case { const char* script; int code; };
    const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"false", 1}};
    for (const Case& c : cases) {
        const platform::ProgramRun run = platform::StartProgram("sh", {"-c", c.script}, true);
        EXPECT_TRUE(run.started) << c.script;
        EXPECT_EQ(run.exitCode, c.code) << c.script;
    }
}

TEST_F(ProgramsDir, AProgramEndedByASignalIsReported) {
    const platform::ProgramRun run = platform::StartProgram("/bin/sh", {"-c", "kill -9 $$"}, true);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_NE(run.error.find("signal 9"), std::string::npos) << run.error;
}

TEST_F(ProgramsDir, AProgramThatCannotStartIsReportedClearly) {
    const fs::path notExecutable = m_dir / "Obsforge";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    struct Case { std::string program; const char* reason; };
    const Case cases[] = {
        {(m_dir / "missing" / "Obsforge").string(), "No such file"},
        {"vestrel-no-such-program-anywhere", "No such file"},
        {notExecutable.string(), "Permission denied"},
        {"", "without a name"},
    };
    for (const Case& c : cases) {
        const platform::ProgramRun run = platform::StartProgram(c.program, {"x"}, true);
        EXPECT_FALSE(run.started) << c.program;
        EXPECT_EQ(run.exitCode, -1) << c.program;
        EXPECT_NE(run.error.find(c.program), std::string::npos) << run.error;
        EXPECT_NE(run.error.find(c.reason), std::string::npos) << run.error;
    }
}

// A program started without waiting runs on its own and leaves no zombie.
TEST_F(ProgramsDir, WithoutWaitingTheProgramRunsAndIsReaped) {
    const fs::path fifo = m_dir / "done";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const platform::ProgramRun run =
        platform::StartProgram("/bin/sh", {"-c", "echo finished > \"$0\"", fifo.string()}, false);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(ReadWhole(fifo), "finished\n");  // blocks until the program writes

    // The background reaper collects it; poll for that with a generous limit.
    siginfo_t info{};
    for (int i = 0; i < 1000; ++i) {
        info = {};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(info.si_pid, 0) << "zombie child " << info.si_pid;
}

// A stand-in xdg-open early in PATH records what it was given.
TEST_F(ProgramsDir, OpenWithDefaultAppPassesOnePlainArgumentToXdgOpen) {
    const fs::path fifo = m_dir / "opened";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path fake = m_dir / "xdg-open";
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << fifo.string() << "'\n";
    fs::permissions(fake, fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (m_dir.string() + ":" + oldPath).c_str(), 1);

    struct Case { std::string given, received; };
    const Case cases[] = {
        {"/home/测量/Report/静态 报告;1.html", "/home/测量/Report/静态 报告;1.html"},
        {"https://example.org/a?b=1&c=$(id)", "https://example.org/a?b=1&c=$(id)"},
        {"--help.kml", "./--help.kml"},
    };
    for (const Case& c : cases) {
        const platform::ProgramRun run = platform::OpenWithDefaultApp(c.given);
        ASSERT_TRUE(run.started) << run.error;
        EXPECT_EQ(ReadWhole(fifo), Joined({c.received}));
    }
    setenv("PATH", "/nonexistent", 1);
    const platform::ProgramRun missing = platform::OpenWithDefaultApp("/tmp/a.kml");
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.error.find("xdg-open"), std::string::npos) << missing.error;
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
