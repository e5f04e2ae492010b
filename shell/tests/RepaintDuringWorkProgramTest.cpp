// Every background work of the real program runs while its main window is
// resized every 30 ms on the program's X server (xdotool), so that the map,
// the lists and the panes repaint all through it: an import of 30 files at
// once, the static processing of a network, the kinematic processing, the
// network adjustment and the reports, each once to its end and once cut
// short by a close and by a quit. The project comes out whole in every
// build; under ThreadSanitizer (scripts/sanitize.sh) a window that reads
// what a worker writes ends the program with a report, and the run fails.
#include "controls/testing/WxTestEnvironment.h"
#include "platform/ui/MessageBoxHandler.h"
#include "shell/tests/ProjectFixtures.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

constexpr double kPi = 3.141592653589793;

// Resizes the program's main window every 30 ms, from the moment it shows
// until it is gone or this object is; the program's own display is the
// test's (scripts/with-own-display.sh). VESTREL_TEST_RESIZE_MS sets another
// pace, for a program built with ThreadSanitizer, which repaints some ten
// times slower.
class WindowResizer {
public:
    WindowResizer() {
        const char* pace = std::getenv("VESTREL_TEST_RESIZE_MS");
        const int ms = pace && std::atoi(pace) > 0 ? std::atoi(pace) : 30;
        const std::string seconds = std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
        static const char* const kScript = R"sh(
main=
while [ -z "$main" ]; do
  for w in $(xdotool search --class Vestrel 2>/dev/null); do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in *"Vestrel Solution") main=$w ;; esac
  done
  [ -n "$main" ] || sleep 0.05
done
while :; do
  for size in "900 700" "1240 980" "1040 820" "1180 900"; do
    xdotool windowsize "$main" $size 2>/dev/null || exit 0
    sleep "$1"
  done
done)sh";
        const char* argv[] = {"bash", "-c", kScript, "resize", seconds.c_str(), nullptr};
        if (posix_spawnp(&m_pid, "bash", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) m_pid = 0;
    }
    ~WindowResizer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    WindowResizer(const WindowResizer&) = delete;
    WindowResizer& operator=(const WindowResizer&) = delete;
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};

// One RINEX header line with its label kept and its first 60 columns given.
std::string HeaderLine(const std::string& fields, const std::string& line) {
    std::string out = fields;
    out.resize(60, ' ');
    return out + line.substr(std::min<size_t>(60, line.size()));
}

// Copy k of a GEONET file as a station of its own: its marker name, and its
// header position k × 100 m east of the original, so that the map spreads
// the stations out. Its navigation file goes beside it under its name.
fs::path CopyAsStation(const fs::path& original, const fs::path& folder, const std::string& marker, int k) {
    std::istringstream in(ReadText(original));
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        const std::string label = line.size() > 60 ? line.substr(60) : std::string();
        if (label.rfind("MARKER NAME", 0) == 0) {
            line = HeaderLine(marker, line);
        } else if (label.rfind("APPROX POSITION XYZ", 0) == 0) {
            double x = 0, y = 0, z = 0;
            std::istringstream(line.substr(0, 60)) >> x >> y >> z;
            const double east = 100.0 * k, longitude = std::atan2(y, x);
            char fields[64];
            std::snprintf(fields, sizeof fields, "%14.4f%14.4f%14.4f", x - east * std::sin(longitude),
                          y + east * std::cos(longitude), z);
            line = HeaderLine(fields, line);
        }
        out << line << '\n';
    }
    const std::string title = marker + original.stem().string().substr(4);
    const fs::path copy = folder / (title + original.extension().string());
    std::ofstream(copy, std::ios::binary) << out.str();
    fs::path nav = original;
    nav.replace_extension(".05n");
    fs::copy_file(nav, folder / (title + ".05n"), fs::copy_options::overwrite_existing);
    return copy;
}

enum class Road { Import, Static, Kinematic, Adjustment, Reports };
enum class Ending { Done, Close, Quit };

struct Case {
    Road road;
    Ending ending;
    const char* name;
};

class RepaintDuringWorkProgramTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!fs::exists(doctest::PairFile("07590920.05o")) ||
            !fs::exists(progtest::SimulatorData() / "Base-static_MO_Spirent.obs"))
            GTEST_SKIP() << "the GEONET pair or the simulated kinematic set of the shared data is missing";
        m_dir = wxtest::MakeScratchFolder("vestrel-repaint");
        m_previousAnswer = platform::SetMessageBoxHandler(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxOk; });
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(m_previousAnswer);
        if (!m_dir.empty()) fs::remove_all(m_dir);
    }

    // Copies of the pair as 2 × pairs stations: A000, B000 (the pair where
    // it stands), A001, B001 ... each 100 m further east.
    std::vector<std::string> Stations(int pairs) {
        const fs::path folder = m_dir / "data";
        fs::create_directories(folder);
        std::vector<std::string> paths;
        for (int k = 0; k < pairs; ++k) {
            char a[8], b[8];
            std::snprintf(a, sizeof a, "A%03d", k);
            std::snprintf(b, sizeof b, "B%03d", k);
            paths.push_back(CopyAsStation(doctest::PairFile("07590920.05o"), folder, a, k).string());
            paths.push_back(CopyAsStation(doctest::PairFile("30400920.05o"), folder, b, k).string());
        }
        return paths;
    }

    // A project on the data's meridian (an import asks nothing about the
    // coordinate system) holding the files, processed and adjusted as asked.
    fs::path NetworkProject(const std::vector<std::string>& files, bool solved, bool adjusted) {
        const fs::path folder = m_dir / "network";
        fs::create_directories(folder);
        const fs::path path = folder / "network.vtj";
        CVestrelDoc doc;
        if (!doc.OnOpenDocument(path.string(), true)) return {};
        doc.SetCentralMeridian(139.0 * kPi / 180);
        if (!files.empty()) {
            doctest::SilentProgress progress;
            doc.SetImportFiles(files);
            doc.StartImport(kImportRinex, false, &progress);
            doc.WaitForImport();
        }
        if (solved) doc.OnProcessStatic();
        if (adjusted) doc.OnNetworkAdjustment(nullptr);
        if (!doc.OnSaveDocument(path.string())) return {};
        doc.OnCloseDocument();
        return path;
    }

    fs::path Project(Road road) {
        switch (road) {
            case Road::Import: return NetworkProject({}, false, false);
            case Road::Static: return NetworkProject(Network(), false, false);
            case Road::Adjustment: return NetworkProject(Network(), true, false);
            case Road::Reports: return NetworkProject(Network(), true, true);
            // Every fifth second of the simulated flight: 121 epochs.
            case Road::Kinematic: return progtest::MakeKinematicProject(m_dir, false, 5000);
        }
        return {};
    }

    // Three stations: the pair and a copy of 0759 100 m east of it.
    std::vector<std::string> Network() {
        std::vector<std::string> stations = Stations(2);
        stations.resize(3);
        return stations;
    }

    std::vector<std::string> StartSteps(Road road) {
        switch (road) {
            case Road::Import: {
                std::string files = "files";
                for (const std::string& path : Stations(15)) files += (files == "files" ? " " : "|") + path;
                return {files, "32887", "set 1157 RINEX 2.0/3.0数据", "button ok"};
            }
            // The processing dialog opens and stays up: the next steps act in it.
            case Road::Static: return {"32778"};
            case Road::Kinematic: return {"32873"};
            case Road::Adjustment: return {"answer yes", "32779"};
            case Road::Reports: return {"32857", "32792", "32780"};
        }
        return {};
    }

    static std::vector<std::string> EndSteps(Road road, Ending ending) {
        // A processing run is cut short once the solver has told the dialog
        // its run started (the dialog's status, 1257), however long the
        // resizing kept it from that; the other works started with their
        // command, and the windows repaint a while under them before the cut.
        const bool processing = road == Road::Static || road == Road::Kinematic;
        const std::string underWay = processing ? "wait-control 1257 正在解算" : "pause 1500";
        switch (ending) {
            case Ending::Close: return {underWay, "57602", "wait-idle"};
            case Ending::Quit: return {underWay, "57665"};
            case Ending::Done: break;
        }
        switch (road) {
            case Road::Static:
            case Road::Kinematic: return {"wait-control cancel enabled", "button cancel", "57603", "wait-idle"};
            case Road::Reports: return {"wait-report", "wait-idle"};
            default: return {"wait-idle", "57603"};
        }
    }

    // What each road leaves in the project it saved.
    void ExpectProject(Road road, Ending ending, const fs::path& path, const std::string& state) {
        CVestrelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.string())) << path;
        const int files = doc.GetObsFileCount();
        if (road != Road::Kinematic) {
            EXPECT_EQ(doc.GetStationCount(), files);
            EXPECT_EQ(doc.GetVectorCount(), files * (files - 1) / 2);
        }
        if (road == Road::Import && ending == Ending::Done) {
            EXPECT_EQ(files, 30);
        }
        if (road == Road::Static && ending == Ending::Done) {
            // The pair's vector, solved and taken over by the project.
            for (int i = 0; i < doc.GetVectorCount(); ++i) {
                EXPECT_FALSE(doc.GetVector(i)->GetResults().empty()) << i;
            }
            const CVector* pair = nullptr;
            for (int i = 0; i < doc.GetVectorCount(); ++i)
                if (doc.GetVector(i)->GetName() == "A0000920-B0000920" || doc.GetVector(i)->GetName() == "B0000920-A0000920")
                    pair = doc.GetVector(i);
            ASSERT_NE(pair, nullptr);
            EXPECT_TRUE(pair->IsAccepted());
        }
        if (road == Road::Kinematic && ending == Ending::Done) {
            const auto* baseline = dynamic_cast<const CBaseline*>(doc.GetBaseline(0));
            ASSERT_NE(baseline, nullptr);
            EXPECT_TRUE(baseline->IsSolved());
            EXPECT_EQ(baseline->GetRecordCount(), 121);
        }
        if (road == Road::Adjustment && ending == Ending::Done) {
            EXPECT_NE(state.find("WGS-84下3D无约束网平差.解算完成"), std::string::npos) << state;
        }
        if (road == Road::Reports && ending == Ending::Done) {
            EXPECT_TRUE(fs::exists(doc.BriefResultsPath()));
            EXPECT_TRUE(fs::exists(doc.DetailedResultsPath()));
            EXPECT_FALSE(fs::is_empty(path.parent_path() / "Report" / "Adjustment"));
        }
        doc.OnCloseDocument();
    }

    fs::path m_dir;
    platform::MessageBoxHandler m_previousAnswer;
};

TEST_P(RepaintDuringWorkProgramTest, TheWorkEndsWholeWhileTheWindowRepaints) {
    const Case c = GetParam();
    const fs::path project = Project(c.road);
    ASSERT_FALSE(project.empty());
    std::vector<std::string> script = StartSteps(c.road);
    for (const std::string& step : EndSteps(c.road, c.ending)) script.push_back(step);
    ProgramRun program(m_dir / "run");
    // A hang guard only: the instrumented build takes minutes.
    program.SetTimeLimit(1200);
    std::string state;
    {
        const WindowResizer resizer;
        ASSERT_TRUE(resizer.Started()) << "bash and xdotool (scripts/install-deps.sh) resize the window";
        state = program.Run(script, {project.string()});
    }
    ASSERT_EQ(program.ExitCode(), 0) << state;
    if (c.ending == Ending::Close) {
        EXPECT_NE(state.find("\"project\": null"), std::string::npos) << state;
    }
    if (c.ending == Ending::Done) {
        EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;
    }
    ExpectProject(c.road, c.ending, project, state);
}

constexpr Case kCases[] = {
    {Road::Import, Ending::Done, "Import"},           {Road::Import, Ending::Close, "ImportClose"},
    {Road::Import, Ending::Quit, "ImportQuit"},       {Road::Static, Ending::Done, "Static"},
    {Road::Static, Ending::Close, "StaticClose"},     {Road::Static, Ending::Quit, "StaticQuit"},
    {Road::Kinematic, Ending::Done, "Kinematic"},     {Road::Kinematic, Ending::Close, "KinematicClose"},
    {Road::Kinematic, Ending::Quit, "KinematicQuit"}, {Road::Adjustment, Ending::Done, "Adjustment"},
    {Road::Adjustment, Ending::Close, "AdjustmentClose"}, {Road::Adjustment, Ending::Quit, "AdjustmentQuit"},
    {Road::Reports, Ending::Done, "Reports"},         {Road::Reports, Ending::Close, "ReportsClose"},
    {Road::Reports, Ending::Quit, "ReportsQuit"},
};

INSTANTIATE_TEST_SUITE_P(EachRoadAndEnding, RepaintDuringWorkProgramTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
