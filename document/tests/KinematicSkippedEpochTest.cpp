// The GEONET pair (3040 the base, 0759 the rover, 3.3 km, GPS L1/L2, an
// hour at 30 s) with one epoch left out or dated a second late, as real
// receivers do now and then, imported into a new project as a static base
// and a kinematic rover and solved by the document's kinematic processing:
// the epoch costs at most itself and one more fix, and every fix stays at
// rnx2rtkp's static vector of the hour. The processing tests run the same
// change at every epoch of the hour (KinematicMissingEpochTest); these are
// the places the faults were found at, as a surveyor's project meets them.
//
// Before, of 116 fixes: the rover's epoch at 00:45:00 missing left 95,
// ten minutes of floats 0.13 to 0.98 m off; 00:32:30 missing 110; the
// base's epoch at 00:12:30 missing 113; a rover epoch dated a second late
// (processed every second) at 00:15:00, 00:29:30 and 00:45:00 111, 109 and
// 96. The peer rnx2rtkp -p 2 -f 2 -m 10 fixes 114 of the whole pair and
// 113 of each of these.
//
// Runs of epochs left out, where the issue of runs was found: before, the
// filter started again after a run of rover epochs and a first fix after
// 00:35 waited for a seventh satellite (rover 70-72 missing: 76 fixes,
// rover 95-96: 101), the rover epochs of a base run were solved on old
// base data (base 65-74: 71 fixes) and the step position carried over the
// run put good integers to the test 24 cm off, so that five satellites
// carried the fix 5 to 7 cm off (base 70-74: epochs 104-109; base 40-42,
// 75-84, rover 45-47 and 50-51: fixes 41 to 62 mm off).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Coordinates.h"
#include "document/VestrelDoc.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "processing/BlProcessConfig.h"
#include "processing/tests/GeonetEpochChange.h"

namespace {

namespace fs = std::filesystem;
using ptest::EpochChange;

constexpr double kSkippedFixedWithinM = 0.03;
// What a new project processes: every 5 s of the files. Processed every
// second, a rover epoch dated a second late reaches the solver; every 5 s
// the walk leaves it out as off the interval.
constexpr int kProjectIntervalMs = 5000;
constexpr int kEverySecondMs = 1000;

struct SkippedCase {
    const char* name;
    const char* file;
    EpochChange change;
    int index;            // epoch of the hour, 30 s apart
    int intervalMs;
    int records;          // records of the solved line
    int count = 1;        // epochs changed from `index` on
};

struct Solved {
    int records = 0;
    int fixed = 0;
    int fixedBeyond = 0;
    double worst3d = 0.0;
};

class KinematicSkippedEpoch : public doctest::ScenarioTest {
protected:
    Solved SolveChanged(const SkippedCase& c) {
        const fs::path folder = m_root / c.name;
        fs::create_directories(folder);
        for (const char* name : {"30400920.05o", "07590920.05o"}) {
            const EpochChange change = std::string(name) == c.file ? c.change : EpochChange::kNone;
            EXPECT_TRUE(ptest::WriteChangedGeonetFile(folder, name, change, c.index, c.count));
        }
        Solved s;
        CVestrelDoc doc;
        doctest::RecordingProgress progress;
        NewProject(doc, m_project / (std::string(c.name) + ".vtj"));
        doctest::ImportKinematicPair(doc, folder / "30400920.05o", folder / "07590920.05o", progress);
        EXPECT_EQ(doc.GetBaselineCount(), 1);
        if (doc.GetBaselineCount() != 1) return s;
        const auto* baseline = dynamic_cast<const CBaseline*>(doc.GetBaseline(0));
        doc.GetBlProcessConfig()->sampleIntervalMs = c.intervalMs;
        doc.OnProcessKinematic();
        const XYZ answer = doctest::kRtklibPeer - doctest::kRtklibBase;
        s.records = baseline->GetRecordCount();
        for (int i = 0; i < s.records; ++i) {
            const CRecord& r = *baseline->GetRecord(i);
            if (r.GetSolutionType() != kSolutionFix) continue;
            ++s.fixed;
            const double off = (r.GetVector() - answer).Length();
            s.worst3d = std::max(s.worst3d, off);
            s.fixedBeyond += off > kSkippedFixedWithinM ? 1 : 0;
        }
        return s;
    }
};

TEST_F(KinematicSkippedEpoch, OneEpochLeftOutOrLateCostsItselfAndAtMostOneMoreFix) {
    const SkippedCase whole{"whole", "", EpochChange::kNone, -1, kProjectIntervalMs, ptest::kGeonetEpochs};
    const Solved reference = SolveChanged(whole);
    EXPECT_EQ(reference.records, ptest::kGeonetEpochs);
    EXPECT_EQ(reference.fixed, 116);

    const int n = ptest::kGeonetEpochs;
    const SkippedCase cases[] = {
        {"rover 00-45-00 missing", "07590920.05o", EpochChange::kMissing, 90, kProjectIntervalMs, n - 1},
        {"rover 00-32-30 missing", "07590920.05o", EpochChange::kMissing, 65, kProjectIntervalMs, n - 1},
        {"rover 00-28-00 missing", "07590920.05o", EpochChange::kMissing, 56, kProjectIntervalMs, n - 1},
        {"base 00-12-30 missing", "30400920.05o", EpochChange::kMissing, 25, kProjectIntervalMs, n},
        {"base 00-56-30 missing", "30400920.05o", EpochChange::kMissing, 113, kProjectIntervalMs, n},
        {"rover 00-15-00 late", "07590920.05o", EpochChange::kSecondLate, 30, kEverySecondMs, n - 1},
        {"rover 00-29-30 late", "07590920.05o", EpochChange::kSecondLate, 59, kEverySecondMs, n - 1},
        {"rover 00-45-00 late", "07590920.05o", EpochChange::kSecondLate, 90, kEverySecondMs, n - 1},
        {"rover 00-45-00 late every 5 s", "07590920.05o", EpochChange::kSecondLate, 90, kProjectIntervalMs, n - 1},
    };
    for (const SkippedCase& c : cases) {
        const Solved s = SolveChanged(c);
        std::printf("%s: %d records, %d fixed (the whole pair %d), worst %.1f mm\n", c.name, s.records, s.fixed,
                    reference.fixed, s.worst3d * 1000.0);
        EXPECT_EQ(s.records, c.records) << c.name;
        EXPECT_GE(s.fixed, reference.fixed - 2) << c.name;
        EXPECT_EQ(s.fixedBeyond, 0) << c.name;
    }
}

// A run of missing epochs costs only its own epochs, and no fix leaves the
// vector by more than 35 mm (rnx2rtkp keeps up to 73.8 mm on such base runs).
TEST_F(KinematicSkippedEpoch, ARunOfMissingEpochsCostsOnlyItsOwnEpochs) {
    const SkippedCase whole{"whole", "", EpochChange::kNone, -1, kProjectIntervalMs, ptest::kGeonetEpochs};
    const Solved reference = SolveChanged(whole);
    ASSERT_EQ(reference.fixed, 116);

    const int n = ptest::kGeonetEpochs;
    constexpr double kRunFixedWithinM = 0.035;
    const char* rover = "07590920.05o";
    const char* base = "30400920.05o";
    // A rover epoch whose base epoch is missing is still recorded (float).
    const SkippedCase cases[] = {
        {"rover 70-72 missing", rover, EpochChange::kMissing, 70, kProjectIntervalMs, n - 3, 3},
        {"rover 95-96 missing", rover, EpochChange::kMissing, 95, kProjectIntervalMs, n - 2, 2},
        {"rover 50-51 missing", rover, EpochChange::kMissing, 50, kProjectIntervalMs, n - 2, 2},
        {"rover 45-47 missing", rover, EpochChange::kMissing, 45, kProjectIntervalMs, n - 3, 3},
        {"base 70-74 missing", base, EpochChange::kMissing, 70, kProjectIntervalMs, n, 5},
        {"base 40-42 missing", base, EpochChange::kMissing, 40, kProjectIntervalMs, n, 3},
        {"base 75-84 missing", base, EpochChange::kMissing, 75, kProjectIntervalMs, n, 10},
        {"base 65-74 missing", base, EpochChange::kMissing, 65, kProjectIntervalMs, n, 10},
    };
    for (const SkippedCase& c : cases) {
        const Solved s = SolveChanged(c);
        std::printf("%s: %d records, %d fixed (the whole pair %d), worst %.1f mm\n", c.name, s.records, s.fixed,
                    reference.fixed, s.worst3d * 1000.0);
        EXPECT_EQ(s.records, c.records) << c.name;
        EXPECT_GE(s.fixed, reference.fixed - c.count) << c.name;
        EXPECT_LE(s.worst3d, kRunFixedWithinM) << c.name;
    }
}

}  // namespace
