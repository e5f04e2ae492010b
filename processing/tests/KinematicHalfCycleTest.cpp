// Half a cycle on one satellite's first carrier, no loss-of-lock flag (a
// receiver that had not settled its half-cycle ambiguity), in the base's
// file or the rover's from an epoch on: the held integer of that satellite
// is wrong by what no whole cycle mends. Every satellite of the slip's
// epoch takes it in turn, at a base of 1 s and with the base thinned to
// every 10 s (laid between its epochs), on each shared data set with a
// truth: the 5.29 km pair (GEONET 3034 and a Septentrio rover, against the
// published vector), the 1.2 m pair (against the peer's static vector) and
// the simulated rover standing 2 km east of its base (against the
// simulation's input). No fixed epoch may lie beyond 30 mm in 3D.
//
// What it cost before: the fix check weighs half a first-frequency cycle
// (95 mm) on one satellite against all the others, and kept it. On the
// 5.29 km pair 14 of 94 runs fixed 264 epochs beyond 30 mm, up to
// 111.6 mm (G17, the reference, 27 fixes to 97.2 mm with the base every
// 10 s); on the 1.2 m pair 10 of 228 runs 61 epochs, up to 63.3 mm; on the
// simulated rover 13 of 74 runs 662 epochs, up to 93.9 mm. Now a base
// carrier that the base check finds off every whole count, a rover's
// geometry-free carriers that jump between two epochs, and a satellite's
// geometry-free carriers (less its held integers) that move off the
// others' at once or, laid over the epochs of a base span, within a few of
// them, drop its held integers; a reference hands its system to another
// fixed satellite first.
//
// Each run keeps the fixes of the run without the slip but for at most 9
// epochs, as many as it lost before: a span of the thinned base whose
// slip the laying refuses is not laid, and its epochs wait on aged base
// data. The runs that lose any are printed.
// The windows keep the table to a minute: the 1.2 m pair from 08:22:00 to
// 08:23:30, the simulated rover from 10:04:30 to 10:06:00, the slips from
// their middle on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/Rinex3Rewrite.h"
#include "processing/tests/SpirentFiles.h"
#include "processing/tests/SpirentGaps.h"

namespace {

namespace fs = std::filesystem;

constexpr double kHalfCycleFixedWithinM = 0.030;
constexpr int kHalfCycleThinnedBaseS = 10;
constexpr int kHalfCycleFixesLost = 9;

// One shared pair: its files, the first-carrier fields of its lines, the
// seconds of its files solved, where the slips start and what its fixes
// are measured against.
struct HalfCyclePair {
    const char* name;
    const char* id;
    std::function<fs::path()> dir;
    const char* baseFile;
    const char* roverFile;
    std::vector<const char*> navs;
    std::function<std::vector<size_t>(char)> l1Fields;   // a system's first-carrier fields
    int fromS, toS;                                      // seconds from each file's first epoch
    int slipFromS;
    // The simulated set: GPS and Galileo, 10 degrees, no atmosphere; its
    // rover stands at its input position. Else the project's settings.
    bool simulated;
    // The vector the fixes are measured against, from the run's base
    // position.
    std::function<XYZ(const XYZ& base)> answer;
};

struct HalfCycleOutcome {
    int records = 0;
    int fixed = 0;
    int beyond = 0;
    double worst = 0.0;
    double worstAt = 0.0;
};

// The satellites of a station's epoch `second`.
std::vector<std::string> HalfCycleSatellitesAt(const ptest::Rinex3File& file, int second) {
    std::vector<std::string> sats;
    for (const ptest::RinexEpoch& e : file.epochs)
        if (e.second == second)
            for (const ptest::ObsLine& s : e.sats) sats.push_back(s.Sat());
    return sats;
}

// The pair's two files, read once for the table.
struct HalfCycleFiles {
    ptest::Rinex3File base, rover;
};

// The pair with the base every baseEveryS seconds and half a cycle on the
// satellite's first carrier in one file (none for an empty name).
HalfCycleOutcome SolveWithHalfCycle(const HalfCyclePair& pair, const HalfCycleFiles& files, int baseEveryS,
                                    bool inBase, const std::string& sat) {
    const fs::path folder = vtest::TestScratchFolder("half-cycle");
    // The copies are named as no RINEX set is, so that the reader looks for
    // no companion navigation files beside them.
    const auto write = [&](const ptest::Rinex3File& file, const char* copy, bool slipped, int everyS) {
        ptest::WriteRinex3File(file, folder / copy, [&](ptest::RinexEpoch& e) {
            if (e.second < pair.fromS || e.second > pair.toS || e.second % everyS != 0) return false;
            if (!slipped || e.second < pair.slipFromS) return true;
            for (ptest::ObsLine& line : e.sats)
                if (line.Sat() == sat)
                    for (size_t f : pair.l1Fields(line.Sat()[0])) line.AddToField(f, 0.5);
            return true;
        });
    };
    write(files.base, "base.obs", inBase, baseEveryS);
    write(files.rover, "rover.obs", !inBase, 1);
    ptest::QuietRun run;
    std::vector<fs::path> navs;
    for (const char* nav : pair.navs) navs.push_back(pair.dir() / nav);
    EXPECT_TRUE(ptest::OpenWithNavigation(run.base, folder / "base.obs", navs));
    EXPECT_TRUE(ptest::OpenWithNavigation(run.rover, folder / "rover.obs", navs));
    run.settings.sampleIntervalMs = 1000;
    if (pair.simulated) {
        run.settings.elevationMaskDeg = 10;
        run.settings.systemMask = kSystemBitGps | kSystemBitGalileo;
        run.settings.tropoModel = 0;
        run.settings.ionoModel = 0;
    }
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    const XYZ answer = pair.answer(run.base.GetXyz());
    HalfCycleOutcome o;
    o.records = run.baseline.GetRecordCount();
    for (int i = 0; i < o.records; ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        if (r.GetSolutionType() != kSolutionFix) continue;
        ++o.fixed;
        const double d = (r.GetVector() - answer).Length();
        o.beyond += d > kHalfCycleFixedWithinM ? 1 : 0;
        if (d > o.worst) {
            o.worst = d;
            o.worstAt = r.GetTime();
        }
    }
    return o;
}

class KinematicHalfCycle : public ::testing::TestWithParam<HalfCyclePair> {};

void PrintTo(const HalfCyclePair& p, std::ostream* os) { *os << p.name; }

TEST_P(KinematicHalfCycle, NoFixCarriesAnIntegerAcrossHalfACycle) {
    const HalfCyclePair& pair = GetParam();
    VTEST_REQUIRE_DATA(pair.dir() / pair.roverFile);
    const HalfCycleFiles files{ptest::ReadRinex3File(pair.dir() / pair.baseFile),
                               ptest::ReadRinex3File(pair.dir() / pair.roverFile)};
    for (const int every : {1, kHalfCycleThinnedBaseS}) {
        const HalfCycleOutcome clean = SolveWithHalfCycle(pair, files, every, true, "");
        EXPECT_EQ(clean.beyond, 0) << pair.name << ", base every " << every << " s, no slip";
        for (const bool inBase : {true, false}) {
            const std::vector<std::string> sats =
                HalfCycleSatellitesAt(inBase ? files.base : files.rover, pair.slipFromS);
            ASSERT_FALSE(sats.empty());
            int fewest = clean.fixed;
            double worst = 0.0;
            for (const std::string& sat : sats) {
                const HalfCycleOutcome o = SolveWithHalfCycle(pair, files, every, inBase, sat);
                SCOPED_TRACE(std::string(pair.name) + ", base every " + std::to_string(every) + " s, half a cycle on " +
                             sat + "'s L1 in the " + (inBase ? "base" : "rover"));
                EXPECT_EQ(o.beyond, 0) << o.fixed << " fixed, worst " << o.worst * 1000.0 << " mm at " << o.worstAt;
                EXPECT_GE(o.fixed, clean.fixed - kHalfCycleFixesLost);
                if (o.fixed < clean.fixed)
                    std::printf("  %s in the %s: %d fixed\n", sat.c_str(), inBase ? "base" : "rover", o.fixed);
                fewest = std::min(fewest, o.fixed);
                worst = std::max(worst, o.worst);
            }
            std::printf("%s, base every %2d s, half a cycle in the %s on each of %zu satellites: without it %d of %d "
                        "fixed; with it at least %d fixed, every fix within %.1f mm\n",
                        pair.name, every, inBase ? "base " : "rover", sats.size(), clean.fixed, clean.records, fewest,
                        worst * 1000.0);
        }
    }
}

std::vector<size_t> FirstFieldOnly(char) { return {1}; }

const HalfCyclePair kHalfCyclePairs[] = {
    {"5.29 km pair", "KilometrePair", [] { return vtest::TestDataFile("static/cssrlib_sept_3034_2021"); },
     "3034078M1.21O", "SEPT078M1.21O", {"SEPT078M.21P"}, FirstFieldOnly, 0, 59, 30, false,
     // Base 3034 to the rover, from the pair's published coordinates.
     [](const XYZ&) { return XYZ(-2708.042, -4394.959, 1155.527); }},
    // L1C follows the channel field of every system's list.
    {"1.2 m pair", "MetrePair", [] { return ptest::PairDir(); }, "base.obs", "rover.obs", {"base.nav"},
     [](char) { return std::vector<size_t>{2}; }, 120, 210, 150, false,
     [](const XYZ&) {
         XYZ answer;
         EXPECT_TRUE(ptest::PeerStaticBaseline(answer));
         return answer;
     }},
    // Galileo gives L1B and L1C.
    {"simulated rover", "SimulatedRover", [] { return ptest::SpirentDir(); }, "Base-static_MO_Spirent.obs",
     "Rover-static-2km-east_MO_Spirent.obs", {"RINEX_GN_Spirent.23N", "RINEX_EN_Spirent.23L"},
     [](char system) { return system == 'E' ? std::vector<size_t>{1, 5} : std::vector<size_t>{1}; }, 270, 360, 300,
     true, [](const XYZ& base) { return ptest::kStaticRover - base; }},
};

INSTANTIATE_TEST_SUITE_P(SharedPairs, KinematicHalfCycle, ::testing::ValuesIn(kHalfCyclePairs),
                         [](const ::testing::TestParamInfo<HalfCyclePair>& info) { return std::string(info.param.id); });

}  // namespace
