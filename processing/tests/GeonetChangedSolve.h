// The GEONET pair solved through the kinematic driver with epochs of one of
// its files changed (GeonetEpochChange.h), either station the base, at the
// settings a new project has but for the sampling interval; each fixed
// epoch measured against the hour's static vector of the peer.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/GeonetEpochChange.h"
#include "processing/tests/GeonetFiles.h"
#include "processing/tests/QuietRouteSolve.h"

namespace ptest {

inline constexpr const char* kGeonetBaseFile = "30400920.05o";    // 3040
inline constexpr const char* kGeonetRoverFile = "07590920.05o";   // 0759

// Which station of the pair is the base.
struct GeonetDirection {
    const char* base;
    const char* rover;
};
inline constexpr GeonetDirection kGeonetForward{kGeonetBaseFile, kGeonetRoverFile};
inline constexpr GeonetDirection kGeonetReversed{kGeonetRoverFile, kGeonetBaseFile};

// The epochs changed in one file of the pair; count 0 changes none.
struct GeonetFileChange {
    const char* file = "";
    EpochChange change = EpochChange::kNone;
    int index = -1;
    int count = 0;
};

// A fixed epoch: its GPS second, its metres from the static vector and
// the vector it fixed.
struct FixedEpochError {
    double time = 0.0;
    double error3d = 0.0;
    XYZ vector;
};

struct ChangedPairOutcome {
    bool solved = false;
    XYZ answer;                 // the static vector the fixes are measured against
    int records = 0;
    int fixed = 0;
    int fixedBeyond = 0;        // fixed epochs beyond the limit the caller gave
    double worst3d = 0.0;       // metres from the static vector, over the fixed epochs
    double worstAt = -1.0;      // GPS second of that epoch
    double horizontalMedian = 0.0;
    std::vector<FixedEpochError> fixes;
};

// Solves the pair with `change` applied, and `slip` after the changed
// epochs in the same file; fixed epochs farther than fixedWithinM in 3D
// from the static vector count as beyond. Without an elevation mask the
// project's own holds.
inline ChangedPairOutcome SolveChangedGeonetPair(const GeonetDirection& direction, const GeonetFileChange& change,
                                                 int sampleIntervalMs, double fixedWithinM,
                                                 std::optional<int> elevationMaskDeg = std::nullopt,
                                                 const CarrierSlip& slip = {}) {
    ChangedPairOutcome o;
    const std::filesystem::path folder = vtest::TestScratchFolder("geonet-changed");
    for (const char* name : {direction.base, direction.rover}) {
        const bool changed = change.count > 0 && std::string(name) == change.file;
        EXPECT_TRUE(WriteChangedGeonetFile(folder, name, changed ? change.change : EpochChange::kNone, change.index,
                                           change.count, changed ? slip : CarrierSlip{}));
    }
    QuietRun run;
    EXPECT_TRUE(OpenGeonetFile(run.base, direction.base, folder));
    EXPECT_TRUE(OpenGeonetFile(run.rover, direction.rover, folder));
    XYZ answer;
    EXPECT_TRUE(PeerStaticBaseline(answer, GeonetDir()));
    if (std::string(direction.base) != kGeonetBaseFile) answer = XYZ() - answer;
    run.settings.sampleIntervalMs = sampleIntervalMs;
    if (elevationMaskDeg) run.settings.elevationMaskDeg = *elevationMaskDeg;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    o.solved = run.baseline.IsSolved();
    o.answer = answer;
    const BLH rover(run.base.GetXyz() + answer);
    std::vector<double> horizontal;
    o.records = run.baseline.GetRecordCount();
    for (int i = 0; i < o.records; ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++o.fixed;
        const XYZ neu = XyzToNeu(rover, r.GetVector() - answer);
        const double h = std::hypot(neu.X, neu.Y);
        const double d = std::hypot(h, neu.Z);
        horizontal.push_back(h);
        o.fixes.push_back({r.GetTime(), d, r.GetVector()});
        if (d > o.worst3d) {
            o.worst3d = d;
            o.worstAt = r.GetTime();
        }
        o.fixedBeyond += d > fixedWithinM ? 1 : 0;
    }
    if (!horizontal.empty()) {
        std::sort(horizontal.begin(), horizontal.end());
        o.horizontalMedian = horizontal[horizontal.size() / 2];
    }
    return o;
}

}  // namespace ptest
