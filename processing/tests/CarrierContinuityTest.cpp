// A satellite on the horizon stays out of a kinematic run: on the real
// GPS+GLONASS pair (two Septentrio receivers 1.2 m apart, five minutes at
// 1 Hz) G07 sets 0.9 degrees over the horizon with a weak signal. Its path
// through the lower atmosphere grows by 0.1 m/s there, half a carrier
// cycle from epoch to epoch, which the carrier step solution took for a
// whole cycle off its prediction every epoch; the engine fixed its carrier
// and carried that growth into the rows. It reached the library as a
// satellite at 45 degrees: the rover message stood in 45 for the
// single-point positioning's 0. Read through the library's log of the run,
// G07 now takes no part in the step solution nor in the engine's table,
// while the strong G05 is in both, unmarked, every epoch of the window.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/Satellites.h"
#include "model/Baseline.h"
#include "model/VestrelConfig.h"
#include "obsio/FileGNSS.h"
#include "obsio/ObsFile.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "processing/ProcessingRoad.h"
#include "processing/RouteSolveController.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/QuietRouteSolve.h"

namespace {


class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "carriercont-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

using ptest::OpenPairFile;
using ptest::PairDir;

// The pair through the processing dialog's protocol with the library's log
// kept in a scratch project folder.
class PairCarrierRun : public ::testing::Test, protected ptest::QuietRun {
protected:
    void SetUp() override {
        VTEST_REQUIRE_DATA(PairDir() / "rover.obs");
        ASSERT_FALSE(dir.Path().empty());
        ASSERT_TRUE(OpenPairFile(base, "base.obs"));
        ASSERT_TRUE(OpenPairFile(rover, "rover.obs"));
        config.SetProjectFolder(dir.Path().string() + "/");
        settings.sampleIntervalMs = 1000;
        settings.elevationMaskDeg = 15;
        settings.minEpochs = 5;
        settings.kinDiffFile = 1;
        ASSERT_TRUE(baseline.Attach(&base, &rover, 0, 100, &config));
        controller.SetMessageTarget(&target);
    }

    std::vector<std::string> RunAndReadLog(uint32_t systems) {
        settings.systemMask = systems;
        RunToEnd();
        return ReadDiffLog();
    }

    TempDir dir;
};

// The epochs at which a satellite's first carrier has a row in the engine's
// satellite table: a float ("F1, residual, ambiguity, sigma") or a fixed
// one ("I1, residual, integer").
std::vector<double> FirstCarrierRowTimes(const std::vector<std::string>& lines, int sat) {
    static const std::regex epoch(R"(^L1 Step-\d+, *([\d.]+))");
    static const std::regex carrierRow(R"((F1.?, *-?[\d.]+, *-?[\d.]+, *[\d.]+;)|(I1.?, *-?[\d.]+, *-?[\d.]+;))");
    const std::regex row("^ *" + std::to_string(sat) + ",\\d; ");
    std::vector<double> times;
    double t = 0.0;
    std::smatch m;
    for (const std::string& line : lines) {
        if (std::regex_search(line, m, epoch)) t = std::stod(m[1]);
        if (std::regex_search(line, row) && std::regex_search(line, carrierRow)) times.push_back(t);
    }
    return times;
}

TEST_F(PairCarrierRun, TheSatelliteOnTheHorizonTakesNoPartInTheEngine) {
    const std::vector<std::string> lines = RunAndReadLog(kSystemBitGps | kSystemBitGlonass);
    const auto inWindow = [](const std::vector<double>& times) {
        int n = 0;
        for (double t : times) n += t >= 116486.0 && t <= 116521.0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(inWindow(FirstCarrierRowTimes(lines, 7)), 0) << "G07, 0.9 degrees over the horizon";
    EXPECT_GE(inWindow(FirstCarrierRowTimes(lines, 5)), 30) << "G05, 67 degrees up";
}

// The step report's satellite and frequency rows: per epoch, the
// frequencies of a satellite that the carrier step caught off a whole cycle
// ('1', '2', '3' in the satellite's column of five characters).
struct StepMarks {
    double t = 0.0;
    bool seen = false;
    std::string marks;
};

std::vector<StepMarks> StepMarksOf(const std::vector<std::string>& lines, int sat) {
    static const std::regex epoch(R"(^L1 Step-\d+, *([\d.]+))");
    char label[8];
    std::snprintf(label, sizeof label, "%03d", sat);
    std::vector<StepMarks> out;
    std::smatch m;
    for (size_t k = 0; k + 3 < lines.size(); ++k) {
        if (!std::regex_search(lines[k], m, epoch)) continue;
        StepMarks e;
        e.t = std::stod(m[1]);
        const std::string& sats = lines[k + 2];
        const std::string& freqs = lines[k + 3];
        for (size_t c = 0; c + 5 <= sats.size(); c += 5) {
            if (sats.compare(c + 2, 3, label) != 0) continue;
            e.seen = true;
            if (c + 5 <= freqs.size()) e.marks = freqs.substr(c + 2, 3);
        }
        out.push_back(e);
    }
    return out;
}

// The carrier step's own slip test, as the step report shows it: G07 is not
// in it, and the strong G05 stays clean on its first carrier.
TEST_F(PairCarrierRun, TheStepSolutionLeavesTheSatelliteOnTheHorizonOut) {
    const std::vector<std::string> lines = RunAndReadLog(kSystemBitGps | kSystemBitGlonass);
    int g07 = 0, g05 = 0, g05Marked = 0;
    for (const StepMarks& e : StepMarksOf(lines, 7)) {
        if (e.t < 116486.0 || e.t > 116521.0 || !e.seen) continue;
        ++g07;
    }
    for (const StepMarks& e : StepMarksOf(lines, 5)) {
        if (e.t < 116486.0 || e.t > 116521.0 || !e.seen) continue;
        ++g05;
        g05Marked += !e.marks.empty() && e.marks[0] == '1';
    }
    EXPECT_EQ(g07, 0);
    EXPECT_GE(g05, 30);
    EXPECT_EQ(g05Marked, 0);
}

}  // namespace
