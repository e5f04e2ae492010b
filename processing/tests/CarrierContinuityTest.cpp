// The carriers the step filter hands on to the engine are the receiver's
// own: on the real GPS+GLONASS pair (two Septentrio receivers 1.2 m apart,
// five minutes at 1 Hz) G07 rises with a weak signal and the carrier step
// solution sees its first carrier off its prediction by more than half a
// cycle epoch after epoch. The receiver's carrier itself is continuous: its
// geometry-free change between epochs stays under 6 mm on both receivers
// in the RINEX files, and no loss of lock is flagged there. The whole
// cycles the step filter counts are its own record and must not be taken out of the carrier the engine fixes: read
// through the library's log of the run, G07's first-carrier ambiguity keeps
// its value from epoch to epoch, unless the filter gives it a new state.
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

// G07's first-carrier ambiguity of one epoch in the engine's satellite
// table: the float value ("F1, residual, ambiguity, sigma") or the fixed
// integer ("I1, residual, integer"); restarted = a float state that was
// just given its start sigma.
struct AmbRow {
    double t = 0.0;
    double amb = 0.0;
    bool restarted = false;
};

std::vector<AmbRow> FirstCarrierAmbs(const std::vector<std::string>& lines, int sat) {
    static const std::regex epoch(R"(^L1 Step-\d+, *([\d.]+))");
    static const std::regex floatAmb(R"(F1.?, *-?[\d.]+, *(-?[\d.]+), *([\d.]+);)");
    static const std::regex fixedAmb(R"(I1.?, *-?[\d.]+, *(-?[\d.]+);)");
    const std::regex row("^ *" + std::to_string(sat) + ",\\d; ");
    std::vector<AmbRow> rows;
    double t = 0.0;
    std::smatch m;
    for (const std::string& line : lines) {
        if (std::regex_search(line, m, epoch)) t = std::stod(m[1]);
        if (!std::regex_search(line, row)) continue;
        AmbRow r;
        r.t = t;
        if (std::regex_search(line, m, floatAmb)) {
            r.amb = std::stod(m[1]);
            r.restarted = std::stod(m[2]) > 1.0;
        } else if (std::regex_search(line, m, fixedAmb)) {
            r.amb = std::stod(m[1]);
        } else {
            continue;
        }
        rows.push_back(r);
    }
    return rows;
}

TEST_F(PairCarrierRun, TheWeakRisingSatelliteKeepsItsAmbiguityFromEpochToEpoch) {
    const std::vector<std::string> lines = RunAndReadLog(kSystemBitGps | kSystemBitGlonass);
    const std::vector<AmbRow> rows = FirstCarrierAmbs(lines, 7);
    int window = 0;
    for (size_t k = 1; k < rows.size(); ++k) {
        const AmbRow& a = rows[k - 1];
        const AmbRow& b = rows[k];
        if (b.t < 116486.0 || b.t > 116521.0) continue;
        ++window;
        if (b.restarted || b.t - a.t > 1.5) continue;
        EXPECT_LT(std::fabs(b.amb - a.amb), 0.5)
            << "G07's carrier loses a cycle between " << a.t << " and " << b.t;
    }
    EXPECT_GE(window, 30) << "G07 is in the engine's table through the window";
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

// The carrier step's own slip test, as the step report shows it: G07's
// first carrier is off its step prediction by a cycle or more epoch after
// epoch while it rises, and the report marks it so; the strong satellites
// of the same epochs stay clean on their first carrier.
TEST_F(PairCarrierRun, TheStepReportMarksTheCarrierItCaughtOffAWholeCycle) {
    const std::vector<std::string> lines = RunAndReadLog(kSystemBitGps | kSystemBitGlonass);
    int g07 = 0, g07Marked = 0, g05 = 0, g05Marked = 0;
    for (const StepMarks& e : StepMarksOf(lines, 7)) {
        if (e.t < 116486.0 || e.t > 116521.0 || !e.seen) continue;
        ++g07;
        g07Marked += !e.marks.empty() && e.marks[0] == '1';
    }
    for (const StepMarks& e : StepMarksOf(lines, 5)) {
        if (e.t < 116486.0 || e.t > 116521.0 || !e.seen) continue;
        ++g05;
        g05Marked += !e.marks.empty() && e.marks[0] == '1';
    }
    EXPECT_GE(g07, 30);
    EXPECT_GE(g07Marked, g07 - 3);
    EXPECT_GE(g05, 30);
    EXPECT_EQ(g05Marked, 0);
}

}  // namespace
