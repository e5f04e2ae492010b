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
//
// The same lines solved first and solved again, at another interval, with
// the user's stop at known messages of a line: the line the stop cut short
// keeps the solution it had, said so, whether the stop came at its run's
// start, among its epochs or at its walk's end, whether a refused line
// went before it or not; the lines solved whole before it take their new
// solutions, the lines it never reached and the refused ones keep theirs.
// (The stopped line had taken the copy's solution of its cut run: a static
// vector read "解算中被用户停止，未解算", its fixed vector gone, and a
// kinematic baseline kept only the epochs before the stop.)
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
#include "processing/tests/HeldSolution.h"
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

// When the user stops: at a line's message of this kind (its twentieth
// epoch among its epochs; the static solver's first report block, sent
// once the solver has taken the epochs and solves).
enum class StopAt { RunStart, FirstEpoch, TwentiethEpoch, WalkEnd, FirstWarning, SolverReport };

const char* StopAtName(StopAt at) {
    switch (at) {
    case StopAt::RunStart: return "run start";
    case StopAt::FirstEpoch: return "first epoch";
    case StopAt::TwentiethEpoch: return "twentieth epoch";
    case StopAt::WalkEnd: return "walk's end";
    case StopAt::FirstWarning: return "first warning";
    case StopAt::SolverReport: return "solver's report";
    }
    return "";
}

// `epochs` counts the line's epoch messages so far, this one included.
bool IsStopMoment(StopAt at, const platform::Message& m, int epochs) {
    switch (at) {
    case StopAt::RunStart: return m.wParam == kNotifyRunStart;
    case StopAt::FirstEpoch: return m.wParam == kNotifyEpoch;
    case StopAt::TwentiethEpoch: return m.wParam == kNotifyEpoch && epochs == 20;
    case StopAt::WalkEnd:
        return m.wParam == kNotifyText && m.lParam &&
               std::string(reinterpret_cast<const char*>(m.lParam)).rfind("Time: ", 0) == 0;
    case StopAt::FirstWarning: return m.wParam == kNotifyWarning && m.lParam;
    case StopAt::SolverReport: return m.wParam == kNotifyReportBlock;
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
        // With the lines solved first: each line's solution before the
        // stopped run, and after it.
        std::vector<ptest::HeldSolution> before, after;
    };

    // With `solveFirst` the lines are solved whole at 30 s before their
    // files go, then run again at 60 s with the stop.
    Outcome Run(const StopCase& c, const std::string& name, bool solveFirst = false) {
        const bool kinematic = GetParam();
        const fs::path root = vtest::TestScratchFolder("stopped-refusal-" + name);
        Outcome o;
        CVestrelConfig config;
        CBlProcessConfig settings;
        settings.sampleIntervalMs = 30000;
        settings.elevationMaskDeg = 15;
        CStaticSolverWrapper solver;
        ProcessingRoad road{settings, solver};
        ptest::RoadDocument document{&road};
        CObsFile files[3][2];
        std::unique_ptr<CMyLine> lines[3];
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
            o.pairs.push_back(lines[i]->GetMarkerPair());
        }
        if (solveFirst) {
            StopRecordingView view;
            EXPECT_TRUE(RunController(lines, document, view, nullptr)) << "solved whole";
            for (const auto& line : lines) {
                o.before.push_back(ptest::HeldSolutionOf(*line));
                EXPECT_GT(o.before.back().Size(), 0u) << "solved first";
            }
            settings.sampleIntervalMs = 60000;
        }
        for (int i = 0; i < 3; ++i) {
            const fs::path folder = root / ("line" + std::to_string(i));
            o.goneFiles.emplace_back();
            const auto [baseGone, roverGone] = c.gone[static_cast<size_t>(i)];
            for (const auto& [gone, file] : {std::pair{baseGone, kStopBase}, std::pair{roverGone, kStopRover}}) {
                if (!gone) continue;
                fs::remove(folder / file);
                o.goneFiles.back().push_back((folder / file).string());
            }
        }
        StopRecordingView view;
        EXPECT_TRUE(RunController(lines, document, view, &c)) << "the moment came";
        o.output = view.output;
        o.status = view.status;
        o.ended = view.ended;
        for (const auto& line : lines) o.after.push_back(ptest::HeldSolutionOf(*line));
        for (const auto& line : lines) {
            if (const auto* vector = dynamic_cast<const CVector*>(line.get()))
                o.solved.push_back(!vector->GetResults().empty());
            else
                o.solved.push_back(static_cast<const CBaseline*>(line.get())->GetRecordCount() > 0);
        }
        return o;
    }

    // Runs the lines through a processing dialog's controller until the
    // dialog ends or is finished, stopped (when `stop` is given) once the
    // moment it names has come and its message has been handled; false when
    // a given moment never came.
    static bool RunController(const std::unique_ptr<CMyLine> (&lines)[3], RouteSolveDocument& document,
                              StopRecordingView& view, const StopCase* stop) {
        RouteSolveController controller{view, document};
        for (const auto& line : lines) {
            line->SetSelected(1);
            controller.AddLine(line.get());
        }
        bool stopped = false;
        int line = -1, epochs = 0;
        platform::QueuedMessageTarget target{[&](const platform::Message& m) -> intptr_t {
            const intptr_t r = controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
            if (controller.GetCurrentIndex() != line) {
                line = controller.GetCurrentIndex();
                epochs = 0;
            }
            epochs += m.wParam == kNotifyEpoch;
            if (stop && !stopped && line == stop->stopLine && IsStopMoment(stop->at, m, epochs)) {
                stopped = true;
                controller.OnStop();
            }
            return r;
        }};
        controller.SetMessageTarget(&target);
        controller.Start();
        for (int i = 0; i < 100000 && !view.ended && !controller.IsFinished(); ++i)
            target.WaitAndProcess(std::chrono::milliseconds(50));
        controller.SetMessageTarget(nullptr);
        return stop == nullptr ? controller.IsFinished() : stopped;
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

TEST_P(StoppedRefusal, AStoppedResolveKeepsTheSolutionOfTheLineItStoppedIn) {
    const bool kinematic = GetParam();
    using Gone = std::pair<bool, bool>;
    const Gone none{false, false}, rover{false, true}, base{true, false};
    std::vector<StopCase> cases = {
        {{none, none, none}, 0, StopAt::RunStart},
        {{none, none, none}, 1, StopAt::FirstEpoch},
        {{none, none, none}, 1, StopAt::TwentiethEpoch},
        {{none, none, none}, 2, StopAt::WalkEnd},
        // A refused line before the stopped one (the 0.08 s stop after a
        // rover went), and the stopped line refused itself.
        {{none, rover, none}, 2, StopAt::FirstEpoch},
        {{rover, none, none}, 1, StopAt::TwentiethEpoch},
        {{none, base, none}, 1, StopAt::RunStart},
    };
    // The static solver, once called, solves to its end whatever the stop:
    // that solve is finished, and its line takes it.
    if (!kinematic) cases.push_back({{none, none, none}, 1, StopAt::SolverReport});
    int n = 0;
    for (const StopCase& c : cases) {
        const std::string name = std::string(kinematic ? "resolve-kinematic-" : "resolve-static-") + std::to_string(n++);
        SCOPED_TRACE(name + ": stopped at line " + std::to_string(c.stopLine) + "'s " + StopAtName(c.at));
        const Outcome o = Run(c, name, true);
        const std::string pane = PaneText(o.output);
        ASSERT_EQ(o.before.size(), 3u);
        ASSERT_EQ(o.after.size(), 3u);
        EXPECT_EQ(o.ended, kIdCancel) << pane;
        const bool finishedSolve = c.at == StopAt::SolverReport;

        int refused = 0;
        std::vector<std::string> closing;
        for (int line = 0; line < 3; ++line) {
            const size_t i = static_cast<size_t>(line);
            const bool lineRefused = !o.goneFiles[i].empty() && line <= c.stopLine;
            refused += lineRefused;
            const bool kept = lineRefused || line > c.stopLine || (line == c.stopLine && !finishedSolve);
            if (kept) {
                EXPECT_TRUE(o.after[i] == o.before[i])
                    << "line " << line << " keeps the solution it had: " << o.before[i].Size() << " rows or epochs, now "
                    << o.after[i].Size() << "\n"
                    << pane;
            } else {
                EXPECT_FALSE(o.after[i] == o.before[i]) << "line " << line << " took its new solve\n" << pane;
                EXPECT_GT(o.after[i].Size(), 0u) << line;
            }
            if (line == c.stopLine && !lineRefused && !finishedSolve)
                closing.push_back(o.pairs[i] + ": 解算中被用户停止，保留原有解算结果");
            if (line > c.stopLine) closing.push_back(o.pairs[i] + ": 用户停止了解算，未处理");
        }
        const std::string count = refused > 0 ? "，其中 " + std::to_string(refused) + " 条基线被拒绝解算" : "";
        closing.insert(closing.begin(), kStopLine + count);
        std::vector<std::string> said;
        bool after = false;
        for (const StopOutput& line : o.output) {
            after = after || (line.kind == 1 && line.text.rfind(kStopLine, 0) == 0);
            if (!after) continue;
            said.push_back(line.text);
            EXPECT_EQ(line.kind, 1) << line.text;
        }
        EXPECT_EQ(said, closing) << pane;
        EXPECT_EQ(pane.find("未解算"), std::string::npos) << "no line is said to be left without a solution\n" << pane;
        std::printf("[ %s, line %d's %s ] before %zu/%zu/%zu, after %zu/%zu/%zu | %s\n", name.c_str(), c.stopLine,
                    StopAtName(c.at), o.before[0].Size(), o.before[1].Size(), o.before[2].Size(), o.after[0].Size(),
                    o.after[1].Size(), o.after[2].Size(), said.size() > 1 ? said[1].c_str() : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoppedRefusal, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Kinematic" : "Static";
                         });

}  // namespace
