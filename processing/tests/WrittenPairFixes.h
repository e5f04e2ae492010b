// The 1.2 m pair's files as a test wrote them into a folder (base.obs and
// rover.obs), solved as a kinematic baseline at a sampling interval, and
// its fixed epochs counted against the peer's static vector.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "model/Record.h"
#include "processing/tests/QuietRouteSolve.h"

namespace ptest {

struct PairFixes {
    int records = 0;
    int fixed = 0;
    int beyond = 0;       // fixes more than 3 cm from the static vector in 3D
    double worst = 0.0;   // the farthest fix (m)
};

inline PairFixes SolveWrittenPair(const std::filesystem::path& folder, int sampleIntervalMs) {
    QuietRun run;
    const std::filesystem::path nav = PairDir() / "base.nav";
    EXPECT_TRUE(OpenWithNavigation(run.base, folder / "base.obs", {nav}));
    EXPECT_TRUE(OpenWithNavigation(run.rover, folder / "rover.obs", {nav}));
    XYZ answer;
    EXPECT_TRUE(PeerStaticBaseline(answer));
    run.settings.sampleIntervalMs = sampleIntervalMs;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    PairFixes f;
    f.records = run.baseline.GetRecordCount();
    for (int i = 0; i < f.records; ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++f.fixed;
        const double d = (r.GetVector() - answer).Length();
        f.beyond += d > 0.03 ? 1 : 0;
        f.worst = std::max(f.worst, d);
    }
    return f;
}

}  // namespace ptest
