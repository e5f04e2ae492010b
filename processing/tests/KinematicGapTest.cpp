// Signal gaps cut into the simulated static rover 2 km east of its base:
// the bridge carries the fixed integers across them, so the epochs after a
// gap are fixed or bridged at once and every one lies on the known point.
// The rover files are rewritten into the test's own folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Record.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/tests/QuietRouteSolve.h"
#include "processing/tests/SpirentFiles.h"

namespace {

// The rover's place, 2 km east of the base (the simulation's input).
const XYZ kStaticRover(4156857.1195929, 673209.028774142, 4774767.03105544);
// Seconds into the run where each gap starts: the run is fixed by then.
constexpr int kGapStart = 300;

// One observation line of a RINEX 3 file: its 16-character fields.
struct ObsLine {
    std::string text;
    std::string Sat() const { return text.substr(0, 3); }
    // Field i (0-based) holds value (14), loss-of-lock (1), strength (1).
    void SetLossOfLock(size_t i) {
        const size_t at = 3 + 16 * i + 14;
        if (text.size() > at) text[at] = '1';
    }
    void AddCycles(size_t i, double cycles) {
        const size_t at = 3 + 16 * i;
        if (text.size() < at + 14) return;
        const double v = std::stod(text.substr(at, 14)) + cycles;
        char field[32];
        std::snprintf(field, sizeof field, "%14.3f", v);
        text.replace(at, 14, field);
    }
};

struct RinexEpoch {
    std::string head;   // the "> ..." line
    int second = 0;     // since the first epoch of the run
    std::vector<ObsLine> sats;
};

// How a gap rewrites one epoch: false drops the epoch altogether.
using Rewrite = std::function<bool(RinexEpoch&)>;

// Rewrites the rover file epoch by epoch into folder; the new file's path.
std::filesystem::path WriteRover(const std::filesystem::path& folder, const Rewrite& rewrite) {
    std::ifstream in(ptest::SpirentDir() / "Rover-static-2km-east_MO_Spirent.obs");
    const std::filesystem::path name = folder / "Rover-static-2km-east_MO_Spirent.obs";
    std::ofstream out(name);
    std::string line;
    while (std::getline(in, line)) {
        out << line << '\n';
        if (line.find("END OF HEADER") != std::string::npos) break;
    }
    std::vector<RinexEpoch> epochs;
    while (std::getline(in, line)) {
        if (line.rfind("> ", 0) == 0) {
            RinexEpoch e;
            e.head = line;
            int h = 0, m = 0;
            double s = 0.0;
            std::sscanf(line.c_str() + 13, "%d %d %lf", &h, &m, &s);
            e.second = static_cast<int>(std::lround((h - 10) * 3600.0 + m * 60.0 + s));
            epochs.push_back(e);
        } else if (!epochs.empty()) {
            epochs.back().sats.push_back({line});
        }
    }
    for (RinexEpoch& e : epochs) {
        if (!rewrite(e)) continue;
        char count[4];
        std::snprintf(count, sizeof count, "%3zu", e.sats.size());
        e.head.replace(32, 3, count);
        out << e.head << '\n';
        for (const ObsLine& s : e.sats) out << s.text << '\n';
    }
    return name;
}

// Carrier field indexes of the rover file: GPS L1C, L2X, L5I; Galileo
// L1B, L1C, L5I, L5Q, L7I, L7Q, L8I, L8Q.
const std::vector<size_t> kGpsCarriers = {1, 5, 9};
const std::vector<size_t> kGalileoCarriers = {1, 5, 9, 13, 17, 21, 25, 29};

void LoseLock(ObsLine& s) {
    for (size_t i : s.Sat()[0] == 'G' ? kGpsCarriers : kGalileoCarriers) s.SetLossOfLock(i);
}

struct GapCase {
    const char* name;
    Rewrite rewrite;
    int firstAfter;   // seconds into the run of the first epoch after the gap
};

// Names the case in the test's output.
void PrintTo(const GapCase& gap, std::ostream* os) { *os << gap.name; }

// (a) every satellite lost for 20 s; the receiver flags the lost lock.
bool AllLost(RinexEpoch& e) {
    if (e.second >= kGapStart && e.second < kGapStart + 20) return false;
    if (e.second == kGapStart + 20)
        for (ObsLine& s : e.sats) LoseLock(s);
    return true;
}

// (b) every other satellite lost for 30 s.
bool HalfLost(RinexEpoch& e) {
    std::vector<ObsLine> kept;
    for (size_t i = 0; i < e.sats.size(); ++i) {
        const bool lost = i % 2 == 1;
        if (lost && e.second >= kGapStart && e.second < kGapStart + 30) continue;
        kept.push_back(e.sats[i]);
        if (lost && e.second == kGapStart + 30) LoseLock(kept.back());
    }
    e.sats = kept;
    return true;
}

// (c) G15's first carrier slips by 7 cycles, unflagged, the other carriers
// run on.
bool OneSlip(RinexEpoch& e) {
    if (e.second < kGapStart) return true;
    for (ObsLine& s : e.sats)
        if (s.Sat() == "G15") s.AddCycles(1, 7.0);
    return true;
}

struct GapOutcome {
    int neitherAfter = 0;        // epochs after the gap before the first fixed or bridged one
    int fixedOrBridged = 0;
    int bridged = 0;
    double worstH = 0.0, worstV = 0.0, worst3d = 0.0;
};

GapOutcome RunGap(const std::filesystem::path& folder, const GapCase& gap) {
    GapOutcome o;
    ptest::QuietRun run;
    const std::filesystem::path rover = WriteRover(folder, gap.rewrite);
    EXPECT_TRUE(ptest::OpenSpirentFile(run.base, "Base-static_MO_Spirent.obs"));
    const int status = run.rover.OpenFile(rover.string(), kReaderRinex, false);
    EXPECT_TRUE(status == kHeaderPositionKnown || status == kHeaderNeedsPosition);
    run.rover.AddNavigationFile((ptest::SpirentDir() / "RINEX_GN_Spirent.23N").string());
    run.rover.AddNavigationFile((ptest::SpirentDir() / "RINEX_EN_Spirent.23L").string());
    run.rover.ScanEpochs();
    run.settings.sampleIntervalMs = 1000;
    run.settings.elevationMaskDeg = 10;
    run.settings.systemMask = kSystemBitGps | kSystemBitGalileo;
    run.settings.minEpochs = 5;
    run.settings.tropoModel = 0;
    run.settings.ionoModel = 0;
    run.config.SetProjectFolder(folder.string() + "/");
    run.settings.kinDiffFile = 1;
    EXPECT_TRUE(run.baseline.Attach(&run.base, &run.rover, 0, 100, &run.config));
    run.controller.SetMessageTarget(&run.target);
    run.RunToEnd();
    EXPECT_TRUE(run.baseline.IsSolved());
    if (!run.baseline.IsSolved()) return o;
    // The library's log of each epoch ends with its GGA line (UTC, 18 s
    // behind GPS time): an epoch whose text has the bridge's L1 fix was
    // fixed by the bridge, which the library reports as a fix not yet
    // confirmed.
    std::vector<std::string> log = run.ReadDiffLog();
    std::set<int> bridgedSeconds;
    int saves = 0, matches = 0, fixes = 0;
    bool bridgeFixed = false;
    for (const std::string& line : log) {
        saves += line.find("-- Save Bridge[") != std::string::npos;
        matches += line.find("-- Bridge[") != std::string::npos;
        if (line.find(" L1 fixed!") != std::string::npos) bridgeFixed = true;
        int hh = 0, mm = 0;
        double ss = 0.0;
        if (std::sscanf(line.c_str(), "$GPGGA,%2d%2d%lf,", &hh, &mm, &ss) == 3) {
            if (bridgeFixed) bridgedSeconds.insert(static_cast<int>(std::lround((hh - 10) * 3600.0 + mm * 60.0 + ss)) + 18);
            fixes += bridgeFixed;
            bridgeFixed = false;
        }
    }
    const double start = run.baseline.GetRecord(0)->GetTime();
    bool counting = true;
    for (int i = 0; i < run.baseline.GetRecordCount(); ++i) {
        const CRecord& r = *run.baseline.GetRecord(i);
        const int second = static_cast<int>(std::lround(r.GetTime() - start));
        const int type = r.GetSolutionType();
        const bool bridged = type != kSolutionNone && bridgedSeconds.count(second) != 0;
        const bool good = type == kSolutionFix || bridged;
        if (second >= gap.firstAfter && counting) {
            if (good)
                counting = false;
            else
                ++o.neitherAfter;
        }
        if (!good) continue;
        ++o.fixedOrBridged;
        o.bridged += bridged && type != kSolutionFix;
        double h = 0.0, v = 0.0;
        const XYZ solved = run.base.GetXyz() + r.GetVector();
        ptest::SplitOffset(kStaticRover, solved - kStaticRover, h, v);
        o.worstH = std::max(o.worstH, h);
        o.worstV = std::max(o.worstV, std::fabs(v));
        o.worst3d = std::max(o.worst3d, std::sqrt(h * h + v * v));
    }
    std::printf("%s: %d epochs after the gap neither fixed nor bridged, %d fixed or bridged (%d bridged), "
                "saves %d matches %d bridge fixes %d, worst H %.3f V %.3f\n",
                gap.name, o.neitherAfter, o.fixedOrBridged, o.bridged, saves, matches, fixes, o.worstH, o.worstV);
    return o;
}

class KinematicGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(KinematicGap, TheEpochsAfterTheGapAreFixedOrBridgedOnThePoint) {
    VTEST_REQUIRE_DATA(ptest::SpirentDir() / "Rover-static-2km-east_MO_Spirent.obs");
    const std::filesystem::path folder = vtest::TestScratchFolder("kingap");
    ASSERT_FALSE(folder.empty());
    const GapOutcome o = RunGap(folder, GetParam());
    EXPECT_LE(o.neitherAfter, 1);
    EXPECT_LT(o.worstH, 0.02);
    EXPECT_LT(o.worstV, 0.03);
    EXPECT_LT(o.worst3d, 0.10);
    EXPECT_GE(o.fixedOrBridged, 550);
}

INSTANTIATE_TEST_SUITE_P(Gaps, KinematicGap,
                         ::testing::Values(GapCase{"AllSatellitesFor20s", AllLost, kGapStart + 20},
                                           GapCase{"HalfTheSatellitesFor30s", HalfLost, kGapStart + 30},
                                           GapCase{"SevenCyclesOnOneL1", OneSlip, kGapStart}),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

}  // namespace
