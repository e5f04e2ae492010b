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
            EXPECT_TRUE(ptest::WriteChangedGeonetFile(folder, name, change, c.index));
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

}  // namespace
