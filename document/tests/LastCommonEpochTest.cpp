// Every epoch both files of a pair hold is solved, the first and the last
// included, whichever file starts the line: the three shared pairs (the
// GEONET hour at 30 s, whose receivers tag the same instants a few
// milliseconds apart, the 1 m pair's five minutes at 1 s and the
// simulator's ten minutes at 1 s) imported into a project and processed by
// the document's commands. A static vector starts at the file whose name
// sorts last, so the pair's files are copied under names that make the
// base or the rover the start; a kinematic baseline starts at the file
// imported static. The common instants are counted from the files' epoch
// lines by this test's own reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Record.h"
#include "model/Satellite.h"
#include "Basaltdll.h"
#include "model/Vector.h"
#include "processing/BlProcessConfig.h"
#include "platform/testing/TestData.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

struct PairCase {
    const char* name;
    const char* folder;
    const char* base;
    const char* staticRover;
    const char* movingRover;             // the rover of the kinematic run
    std::vector<const char*> navigation;  // given at the import's question
    int intervalMs;
    int maskDeg;
    uint32_t systems;
    int commonEpochs;
};

// The GEONET pair at the default 10 degrees: above 15 its last minutes keep
// five satellites whose geometry (PDOP over 10) leaves those epochs out of
// the trajectory, which is the solver's choice, not the walk's.
const PairCase kPairs[] = {
    {"GEONET", "static/geonet_0759_3040_2005", "30400920.05o", "07590920.05o", "07590920.05o",
     {"30400920.05n"}, 30000, 10, kSystemBitGps, 120},
    {"OneMetre", "static/matrtklib_1m_2024", "base.obs", "rover.obs", "rover.obs", {"base.nav"}, 1000, 15,
     kSystemBitGps | kSystemBitGlonass, 301},
    {"Simulator", "kinematic/spirent_sim_noatmo_2023", "Base-static_MO_Spirent.obs",
     "Rover-static-2km-east_MO_Spirent.obs", "Rover-dynamic_MO_Spirent.obs",
     {"RINEX_GN_Spirent.23N", "RINEX_EN_Spirent.23L"}, 1000, 10, kSystemBitGps | kSystemBitGalileo, 601},
};

// The static report's intake counters: pairs the code solution tried, and
// those it refused.
constexpr int kPairsTried = 2;
constexpr int kPairsRefused = 3;

// Whole GPS seconds of the day of a RINEX 2 or 3 file's observation epochs
// (event records left out).
std::set<long> EpochSeconds(const fs::path& file) {
    std::ifstream in(file);
    std::set<long> seconds;
    bool header = true;
    for (std::string line; std::getline(in, line);) {
        if (header) {
            header = line.find("END OF HEADER") == std::string::npos;
            continue;
        }
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, flag = -1;
        double s = 0.0;
        const bool v3 = !line.empty() && line[0] == '>';
        const bool read =
            v3 ? std::sscanf(line.c_str(), "> %d %d %d %d %d %lf %d", &y, &mo, &d, &h, &mi, &s, &flag) == 7
               : line.size() >= 32 && line[0] == ' ' && line[28] != ' ' &&
                     std::sscanf(line.substr(0, 29).c_str(), "%d %d %d %d %d %lf %d", &y, &mo, &d, &h, &mi, &s,
                                 &flag) == 7;
        if (read && flag <= 1) seconds.insert(h * 3600L + mi * 60L + std::lround(s));
    }
    return seconds;
}

std::set<long> Common(const fs::path& a, const fs::path& b) {
    const std::set<long> first = EpochSeconds(a), second = EpochSeconds(b);
    std::set<long> common;
    for (long s : first)
        if (second.count(s)) common.insert(s);
    return common;
}

long SecondOfDay(double secondOfWeek) { return std::lround(secondOfWeek) % 86400; }

class Navigation : public RecordingListener {
public:
    explicit Navigation(std::vector<std::string> files) : m_files(std::move(files)) {}
    bool EditEphemerisFiles(CVestrelDoc&, CObsFile& file, bool& applyToAll) override {
        for (const std::string& f : m_files) file.AddNavigationFile(f);
        applyToAll = true;
        return true;
    }

private:
    std::vector<std::string> m_files;
};

struct RunCase {
    const PairCase* pair;
    bool fromRover;  // the rover's file starts the line
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.pair->name << (c.fromRover ? " from the rover" : " from the base"); }

class LastCommonEpoch : public ScenarioTest, public ::testing::WithParamInterface<RunCase> {
protected:
    fs::path Data(const char* name) const { return vtest::TestDataFile(GetParam().pair->folder) / name; }

    void Settings(CVestrelDoc& doc) {
        const PairCase& p = *GetParam().pair;
        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        settings.minDurationMin = 1;
        settings.sampleIntervalMs = p.intervalMs;
        settings.elevationMaskDeg = p.maskDeg;
        settings.systemMask = p.systems;
        settings.strategy = kStrategyAutomatic;
    }

    std::vector<std::string> NavigationFiles() const {
        std::vector<std::string> files;
        for (const char* n : GetParam().pair->navigation) files.push_back(Data(n).string());
        return files;
    }

    // The file under a name that sorts before or after the other's; a
    // RINEX 2 file (".05o") with its station's navigation file (".05n"),
    // which the import finds by the name.
    fs::path CopyAs(const char* file, const std::string& title) {
        const fs::path source = Data(file);
        const fs::path folder = m_root / "pair";
        fs::create_directories(folder);
        const fs::path to = folder / (title + source.extension().string());
        fs::copy_file(source, to);
        std::string ext = source.extension().string();
        if (ext.size() == 4 && ext.back() == 'o') {
            ext.back() = 'n';
            fs::copy_file(fs::path(source).replace_extension(ext), folder / (title + ext));
        }
        return to;
    }
};

TEST_P(LastCommonEpoch, TheStaticVectorSolvesEveryCommonEpoch) {
    const RunCase& c = GetParam();
    const PairCase& p = *c.pair;
    VTEST_REQUIRE_DATA(Data(p.staticRover));
    const std::set<long> common = Common(Data(p.base), Data(p.staticRover));
    ASSERT_EQ(static_cast<int>(common.size()), p.commonEpochs);
    const fs::path start = CopyAs(c.fromRover ? p.staticRover : p.base, "b");
    const fs::path end = CopyAs(c.fromRover ? p.base : p.staticRover, "a");

    CVestrelDoc doc;
    Navigation listener(NavigationFiles());
    doc.SetListener(&listener);
    NewProject(doc, m_project / "static.vtj");
    Settings(doc);
    RecordingProgress progress;
    Import(doc, {end.string(), start.string()}, progress);
    ASSERT_EQ(doc.GetVectorCount(), 1);
    doc.OnProcessStatic();
    CVector& vector = *doc.GetVector(0);
    ASSERT_EQ(vector.GetStartFileTitle(), "b");
    // Every common pair reached the solver's code solution, which kept it
    // (the vector keeps its position error) or refused it; the satellites'
    // usage runs to the last epoch kept.
    const tag_BaselineReport& report = vector.GetReport();
    std::set<long> solved;
    for (const tag_ServerPosition& row : vector.GetPositionErrors()) solved.insert(SecondOfDay(row.timeS));
    EXPECT_EQ(report.intakeCounters[kPairsTried], p.commonEpochs);
    EXPECT_EQ(static_cast<int>(solved.size()) + report.intakeCounters[kPairsRefused], p.commonEpochs);
    for (long t : solved) EXPECT_EQ(common.count(t), 1u) << t << " s of the day";
    long lastUsed = -1;
    for (int i = 0; i < vector.GetSatelliteCount(); ++i)
        for (uint32_t t : vector.GetSatellite(i)->UsageTimes()) lastUsed = std::max(lastUsed, SecondOfDay(t));
    ASSERT_FALSE(solved.empty());
    EXPECT_EQ(lastUsed, *solved.rbegin());
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

TEST_P(LastCommonEpoch, TheKinematicBaselineHasARecordForEveryCommonEpoch) {
    const RunCase& c = GetParam();
    const PairCase& p = *c.pair;
    VTEST_REQUIRE_DATA(Data(p.movingRover));
    const std::set<long> common = Common(Data(p.base), Data(p.movingRover));
    ASSERT_EQ(static_cast<int>(common.size()), p.commonEpochs);
    const fs::path start = Data(c.fromRover ? p.movingRover : p.base);
    const fs::path end = Data(c.fromRover ? p.base : p.movingRover);

    CVestrelDoc doc;
    Navigation listener(NavigationFiles());
    doc.SetListener(&listener);
    NewProject(doc, m_project / "kinematic.vtj");
    Settings(doc);
    RecordingProgress progress;
    doctest::ImportKinematicPair(doc, start, end, progress);
    ASSERT_EQ(doc.GetBaselineCount(), 1);
    doc.OnProcessKinematic();
    const auto& baseline = dynamic_cast<const CBaseline&>(*doc.GetBaseline(0));
    ASSERT_EQ(baseline.GetStartFilePath(), start.string());
    std::set<long> records;
    for (int i = 0; i < baseline.GetRecordCount(); ++i) records.insert(SecondOfDay(baseline.GetRecord(i)->GetTime()));
    EXPECT_EQ(baseline.GetRecordCount(), p.commonEpochs);
    EXPECT_EQ(records, common);
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

INSTANTIATE_TEST_SUITE_P(
    SharedPairs, LastCommonEpoch,
    ::testing::Values(RunCase{&kPairs[0], false}, RunCase{&kPairs[0], true}, RunCase{&kPairs[1], false},
                      RunCase{&kPairs[1], true}, RunCase{&kPairs[2], false}, RunCase{&kPairs[2], true}),
    [](const ::testing::TestParamInfo<RunCase>& info) {
        return std::string(info.param.pair->name) + (info.param.fromRover ? "FromRover" : "FromBase");
    });

}  // namespace
