// A solver whose context cannot be allocated reports std::bad_alloc at
// construction instead of running on a null context.
#include "Kinradll.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace {

// Address space in use now, from /proc; 0 when unknown.
rlim_t CurrentAddressSpace()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            unsigned long long kb = 0;
            status >> kb;
            return static_cast<rlim_t>(kb) * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Runs in a child process: leaves too little address space for a solver
// context and reports how the construction ended.
void ConstructWithoutMemory()
{
    const rlim_t inUse = CurrentAddressSpace();
    if (inUse == 0)
        std::_Exit(3);
    const rlimit limit{inUse + 64 * 1024, inUse + 64 * 1024};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(4);
    try {
        CKinradll solver;
        std::_Exit(solver.QGetStepHandle() != nullptr ? 1 : 2);
    } catch (const std::bad_alloc&) {
        std::_Exit(0);
    }
}

}  // namespace

TEST(KinradllAllocation, ConstructionThrowsWhenTheContextCannotBeAllocated)
{
    // A child started afresh ("threadsafe" re-runs the program for this test
    // alone): forked from a process that ran other tests first, the heap
    // already holds enough freed memory for the context.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ConstructWithoutMemory(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
