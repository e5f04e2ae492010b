// A run of three lines whose observation files went away, stopped by the
// user at several moments: each line whose run was refused names every file
// of it that is gone, with the reason, whether the stop came at its start,
// at the end of its walk, between its texts or during a later line; it is
// never said to be stopped while it was solved; and the stop's closing line
// and the dialog's last text count the refused lines as a finished run's
// do. (The stop threw before the refusal's texts and its count: the refused
// line read "解算中被用户停止，未解算" and its file was never named.) Three
// copies of the GEONET pair, each in a folder of its own under markers of
// its own, solved as static vectors and as kinematic baselines through the
// processing dialog's controller, as the program's dialog runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/Baseline.h"
#include "model/Vector.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "platform/MessageTarget.h"
#include "platform/testing/ScratchFolder.h"
#include "processing/BlProcessConfig.h"
#include "processing/ProcessingRoad.h"
#include "processing/RouteSolveController.h"
#include "processing/SolverNotify.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/GeonetFiles.h"
#include "processing/tests/QuietRouteSolve.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kStopBase = "30400920.05o";
constexpr const char* kStopRover = "07590920.05o";
constexpr const char* kStopHeader = "---------- ";
constexpr const char* kStopLine = "用户停止了解算";

struct StopOutput {
    std::string text;
    int kind;
};

class StopRecordingView : public RouteSolveView {
public:
    void SetProgressRange(int) override {}
    void SetProgressPos(int) override {}
    void SetLineText(const std::string&) override {}
    void SetStatusText(const std::string& text) override { status = text; }
    void EnableStopButton(bool) override {}
    void EnableCloseButton(bool) override {}
    void EndDialog(int result) override { ended = result; }
    void AddOutputMessage(const std::string& text, int kind) override { output.push_back({text, kind}); }
    std::string status;
    int ended = 0;
    std::vector<StopOutput> output;
};

// The GEONET file with the marker renamed (the name stands in the first 60
// columns of its header line); its navigation file beside it.
void WriteRenamedGeonetFile(const fs::path& folder, const char* name, const std::string& marker) {
    std::ifstream in(ptest::GeonetDir() / name);
    std::ofstream out(folder / name);
    for (std::string line; std::getline(in, line);) {
        if (line.find("MARKER NAME") == 60) line = marker + std::string(60 - marker.size(), ' ') + line.substr(60);
        out << line << '\n';
    }
    fs::path nav = fs::path(name).replace_extension(".05n");
    fs::copy_file(ptest::GeonetDir() / nav, folder / nav);
}

// When the user stops: at a line's message of this kind.
enum class StopAt { RunStart, FirstEpoch, WalkEnd, FirstWarning };

const char* StopAtName(StopAt at) {
    switch (at) {
    case StopAt::RunStart: return "run start";
    case StopAt::FirstEpoch: return "first epoch";
    case StopAt::WalkEnd: return "walk's end";
    case StopAt::FirstWarning: return "first warning";
    }
    return "";
}

bool IsStopMoment(StopAt at, const platform::Message& m) {
    switch (at) {
    case StopAt::RunStart: return m.wParam == kNotifyRunStart;
    case StopAt::FirstEpoch: return m.wParam == kNotifyEpoch;
    case StopAt::WalkEnd:
        return m.wParam == kNotifyText && m.lParam &&
               std::string(reinterpret_cast<const char*>(m.lParam)).rfind("Time: ", 0) == 0;
    case StopAt::FirstWarning: return m.wParam == kNotifyWarning && m.lParam;
    }
    return false;
}

struct StopCase {
    // Per line: which of its files are gone (base, rover).
    std::vector<std::pair<bool, bool>> gone;
    int stopLine;
    StopAt at;
};

// Three lines, each a copy of the pair under markers A00i (3040) and B00i
// (0759), run through the controller until the stop ends the dialog.
class StoppedRefusal : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { VTEST_REQUIRE_DATA(ptest::GeonetDir() / kStopRover); }

    struct Outcome {
        std::vector<StopOutput> output;
        std::string status;
        int ended = 0;
        std::vector<bool> solved;   // per line: a solution, however partial
        std::vector<std::string> pairs;
        std::vector<std::vector<std::string>> goneFiles;   // per line, start file first
    };

    Outcome Run(const StopCase& c, const std::string& name) {
        const bool kinematic = GetParam();
        const fs::path root = vtest::TestScratchFolder("stopped-refusal-" + name);
        Outcome o;
        CVestrelConfig config;
        CBlProcessConfig settings;
        settings.sampleIntervalMs = 30000;
        settings.elevationMaskDeg = 15;
        CStaticSolverWrapper solver;
        ProcessingRoad road{settings, solver};
        StopRecordingView view;
        ptest::RoadDocument document{&road};
        CObsFile files[3][2];
        std::unique_ptr<CMyLine> lines[3];
        RouteSolveController controller{view, document};
        for (int i = 0; i < 3; ++i) {
            const fs::path folder = root / ("line" + std::to_string(i));
            fs::create_directories(folder);
            WriteRenamedGeonetFile(folder, kStopBase, "A00" + std::to_string(i));
            WriteRenamedGeonetFile(folder, kStopRover, "B00" + std::to_string(i));
            EXPECT_TRUE(ptest::OpenGeonetFile(files[i][0], kStopBase, folder));
            EXPECT_TRUE(ptest::OpenGeonetFile(files[i][1], kStopRover, folder));
            if (kinematic) {
                auto baseline = std::make_unique<CBaseline>();
                EXPECT_TRUE(baseline->Attach(&files[i][0], &files[i][1], 0, 100, &config));
                lines[i] = std::move(baseline);
            } else {
                auto vector = std::make_unique<CVector>();
                EXPECT_TRUE(vector->Attach(&files[i][0], &files[i][1], 10, 100, nullptr));
                lines[i] = std::move(vector);
            }
            lines[i]->SetSelected(1);
            controller.AddLine(lines[i].get());
            o.pairs.push_back(lines[i]->GetMarkerPair());
            o.goneFiles.emplace_back();
            const auto [baseGone, roverGone] = c.gone[static_cast<size_t>(i)];
            for (const auto& [gone, file] : {std::pair{baseGone, kStopBase}, std::pair{roverGone, kStopRover}}) {
                if (!gone) continue;
                fs::remove(folder / file);
                o.goneFiles.back().push_back((folder / file).string());
            }
        }
        bool stopped = false;
        platform::QueuedMessageTarget target{[&](const platform::Message& m) -> intptr_t {
            const intptr_t r = controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
            if (!stopped && controller.GetCurrentIndex() == c.stopLine && IsStopMoment(c.at, m)) {
                stopped = true;
                controller.OnStop();
            }
            return r;
        }};
        controller.SetMessageTarget(&target);
        controller.Start();
        for (int i = 0; i < 100000 && !view.ended && !controller.IsFinished(); ++i)
            target.WaitAndProcess(std::chrono::milliseconds(50));
        EXPECT_TRUE(stopped) << "the moment came";
        controller.SetMessageTarget(nullptr);
        o.output = view.output;
        o.status = view.status;
        o.ended = view.ended;
        for (const auto& line : lines) {
            if (const auto* vector = dynamic_cast<const CVector*>(line.get()))
                o.solved.push_back(!vector->GetResults().empty());
            else
                o.solved.push_back(static_cast<const CBaseline*>(line.get())->GetRecordCount() > 0);
        }
        return o;
    }
};

std::string PaneText(const std::vector<StopOutput>& output) {
    std::ostringstream all;
    for (const StopOutput& o : output) all << o.kind << " " << o.text << "\n";
    return all.str();
}

TEST_P(StoppedRefusal, EachRefusedLineNamesItsFilesAndTheStopCountsThem) {
    const bool kinematic = GetParam();
    using Gone = std::pair<bool, bool>;
    const Gone none{false, false}, rover{false, true}, base{true, false}, both{true, true};
    const StopCase cases[] = {
        // One line's file gone, the stop before, at and after its run.
        {{none, rover, none}, 0, StopAt::FirstEpoch},
        {{none, rover, none}, 1, StopAt::RunStart},
        {{none, rover, none}, 1, StopAt::WalkEnd},
        {{none, rover, none}, 1, StopAt::FirstWarning},
        {{none, rover, none}, 2, StopAt::FirstEpoch},
        // Two lines' files gone, the last line's both.
        {{base, none, both}, 0, StopAt::RunStart},
        {{base, none, both}, 0, StopAt::WalkEnd},
        {{base, none, both}, 1, StopAt::FirstEpoch},
        {{base, none, both}, 2, StopAt::RunStart},
        {{base, none, both}, 2, StopAt::FirstWarning},
    };
    int n = 0;
    for (const StopCase& c : cases) {
        const std::string name = std::string(kinematic ? "kinematic-" : "static-") + std::to_string(n++);
        SCOPED_TRACE(name + ": stopped at line " + std::to_string(c.stopLine) + "'s " + StopAtName(c.at));
        const Outcome o = Run(c, name);
        const std::string pane = PaneText(o.output);
        EXPECT_EQ(o.ended, kIdCancel) << pane;

        // The pane's lines of each line's run: after its header, up to the
        // next header or the stop's closing line.
        std::vector<std::vector<std::string>> runs;
        size_t closing = o.output.size();
        for (size_t i = 0; i < o.output.size(); ++i) {
            const std::string& text = o.output[i].text;
            if (text.rfind(kStopHeader, 0) == 0) {
                runs.emplace_back();
            } else if (o.output[i].kind == 1 && text.rfind(kStopLine, 0) == 0) {
                closing = i;
                break;
            } else if (!runs.empty()) {
                runs.back().push_back(text);
            }
        }
        ASSERT_EQ(runs.size(), static_cast<size_t>(c.stopLine + 1)) << "no line starts after the stop\n" << pane;
        ASSERT_LT(closing, o.output.size()) << pane;

        int refused = 0;
        std::vector<std::string> after(1, o.output[closing].text);
        for (int line = 0; line < 3; ++line) {
            const std::vector<std::string>& gone = o.goneFiles[static_cast<size_t>(line)];
            const std::string stoppedIn = o.pairs[static_cast<size_t>(line)] + ": 解算中被用户停止，未解算";
            if (line > c.stopLine) {
                after.push_back(o.pairs[static_cast<size_t>(line)] + ": 用户停止了解算，未处理");
                continue;
            }
            const std::vector<std::string>& run = runs[static_cast<size_t>(line)];
            if (gone.empty()) {
                for (const std::string& text : run)
                    EXPECT_EQ(text.rfind("观测文件无法读取: ", 0), std::string::npos) << line << "\n" << pane;
                // A static vector stopped while solved is left without a
                // solution and said so; a kinematic one keeps the epochs it
                // solved, if any.
                if (line == c.stopLine && (!kinematic || pane.find(stoppedIn) != std::string::npos))
                    after.push_back(stoppedIn);
                continue;
            }
            ++refused;
            // Every file gone is named with why, and the run ends on them.
            ASSERT_GE(run.size(), gone.size()) << line << "\n" << pane;
            for (size_t f = 0; f < gone.size(); ++f)
                EXPECT_EQ(run[run.size() - gone.size() + f], "观测文件无法读取: " + gone[f] + " (文件不存在)")
                    << line << "\n" << pane;
            EXPECT_FALSE(o.solved[static_cast<size_t>(line)]) << "a refused line takes nothing of its run";
        }
        const std::string count = refused > 0 ? "，其中 " + std::to_string(refused) + " 条基线被拒绝解算" : "";
        after.front() = kStopLine + count;
        std::vector<std::string> said;
        for (size_t i = closing; i < o.output.size(); ++i) {
            said.push_back(o.output[i].text);
            EXPECT_EQ(o.output[i].kind, 1) << o.output[i].text;
        }
        EXPECT_EQ(said, after) << pane;
        EXPECT_EQ(o.status, "解算完成" + count);
        std::printf("[ %s, line %d's %s ] %s | %s\n", name.c_str(), c.stopLine, StopAtName(c.at),
                    o.output[closing].text.c_str(), o.status.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoppedRefusal, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Kinematic" : "Static";
                         });

}  // namespace
