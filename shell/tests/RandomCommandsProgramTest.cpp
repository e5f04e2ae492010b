// Random sequences of steps through the real program on the GEONET pair and
// the simulated kinematic pair (scripts/random-commands.py): every run ends
// by itself, without a crash. A few fixed seeds run here;
// VESTREL_RANDOM_SEQUENCES and VESTREL_RANDOM_JOBS run more on demand.
#include "controls/testing/WxTestEnvironment.h"
#include "shell/tests/ProjectFixtures.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

TEST(RandomCommandsProgramTest, EveryRandomSequenceEndsByItselfWithoutACrash) {
    const fs::path dir = wxtest::MakeScratchFolder("vestrel-random");
    const fs::path pair = progtest::MakePairProject(dir / "pair", "geonet");
    const fs::path kinematic = progtest::MakeKinematicProject(dir / "kinematic", false);
    if (pair.empty() || kinematic.empty())
        GTEST_SKIP() << "the GEONET pair or the simulated kinematic set of the shared data is missing";
    const fs::path script = fs::path(VESTREL_SOURCE_DIR) / "scripts" / "random-commands.py";
    const platform::ProgramRun run = platform::StartProgram(
        "python3",
        {script.string(), "--program", VESTREL_PROGRAM, "--project", pair.string(), "--project", kinematic.string(),
         "--data", doctest::PairFile("07590920.05o").string(), "--data", doctest::PairFile("30400920.05o").string(),
         "--runs", std::to_string(FromEnvironment("VESTREL_RANDOM_SEQUENCES", 6)), "--jobs",
         std::to_string(FromEnvironment("VESTREL_RANDOM_JOBS", 2)), "--seed",
         std::to_string(FromEnvironment("VESTREL_RANDOM_SEED", 1)), "--work", (dir / "runs").string()},
        true);
    EXPECT_EQ(run.exitCode, 0) << "failing runs are kept in " << (dir / "runs") << " and listed on the output";
    if (run.exitCode == 0) fs::remove_all(dir);
}

}  // namespace
