// The writer's tag in the names of files written aside: this machine's name
// made a safe name part, and which tags name a left file this process may
// remove (only this machine's ended processes').
#include "asidetag/AsideTag.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

// A child that ended at once and was reaped: its id names no running
// process until the system hands it out again, a full round of ids later.
pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return child;
}

TEST(AsideTag, AHostNameBecomesASafeNamePart) {
    struct Case {
        std::string host, component;
    };
    const Case cases[] = {
        {"survey-pc", "survey-pc"},
        {"node7.office.example", "node7.office.example"},
        {"Office_PC", "Office_PC"},
        {"a b/c~d", "a_b_c_d"},        // a blank, a folder separator, the aside mark
        {"x.~y", "x._y"},              // never the mark that starts a tag
        {"测绘", "______"},            // each byte of a character not in the safe set
        {"", "localhost"},
    };
    for (const Case& c : cases) EXPECT_EQ(asidetag::HostComponent(c.host), c.component) << c.host;

    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(asidetag::ThisHost(), asidetag::HostComponent(name));
    EXPECT_EQ(asidetag::ThisProcess(), asidetag::ThisHost() + "-" + std::to_string(::getpid()));
}

// Only a tag of this machine and of a process that has ended frees its file:
// a running process's (this one's, the init process's) may still be
// writing, another machine's process ids say nothing here, and a tag
// without a host (an earlier version's "<process id>") tells no machine.
TEST(AsideTag, OnlyThisMachinesEndedProcessesLeaveFilesToRemove) {
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const std::string host = asidetag::ThisHost(), dead = std::to_string(ended);
    const std::string other = "other-" + host;
    struct Case {
        std::string tag;
        bool removable;
        const char* what;
    };
    const Case cases[] = {
        {host + "-" + dead, true, "this machine, ended"},
        {host + "-" + std::to_string(::getpid()), false, "this process"},
        {host + "-1", false, "this machine, running"},
        {other + "-" + dead, false, "another machine"},
        {"x" + host + "-" + dead, false, "a host that ends as this one"},
        {host.substr(0, host.size() - 1) + "-" + dead, false, "a host that starts as this one"},
        {dead, false, "no host: an earlier version's"},
        {"-" + dead, false, "an empty host"},
        {host + "-", false, "no process id"},
        {host + "-0", false, "process id 0"},
        {host + "-" + dead + "x", false, "not a number"},
        {host + "-99999999999", false, "beyond any process id"},
        {"", false, "nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(asidetag::LeftByEndedProcessHere(c.tag), c.removable) << c.what << ": " << c.tag;
}

}  // namespace
