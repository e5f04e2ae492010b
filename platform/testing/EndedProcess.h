// The id of a process that has ended, for tests of what is done with the
// files a killed process left: a child is started, ends at once and is
// reaped, so its id names no running process (until the system hands it
// out again, which takes a full round of the id space).
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vtest {

inline pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace vtest
