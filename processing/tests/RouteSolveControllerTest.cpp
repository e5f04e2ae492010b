// The processing dialog's protocol without its window: the notify table,
// and runs of several real lines on workers, handed over line by line
// through a queued message target drained by this thread, as the
// dialog's user-interface thread would.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "model/Residual.h"
#include "model/Satellite.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"
#include "processing/BlProcessConfig.h"
#include "processing/RouteSolveController.h"
#include "processing/SolverNotify.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"
#include "processing/tests/GeonetFiles.h"

namespace {

struct Output {
    std::string text;
    int kind;
};

class RecordingView : public RouteSolveView {
public:
    void SetProgressRange(int maxMinutes) override { range = maxMinutes; }
    void SetProgressPos(int minutes) override { positions.push_back(minutes); }
    void SetLineText(const std::string& text) override {
        lineText = text;
        lineTexts.push_back(text);
    }
    void SetStatusText(const std::string& text) override { status = text; }
    void EnableStopButton(bool on) override { stopEnabled = on; }
    void EnableCloseButton(bool on) override { closeEnabled = on; }
    void EndDialog(int result) override { ended = result; }
    void AddOutputMessage(const std::string& text, int kind) override { output.push_back({text, kind}); }

    int Count(const std::string& text) const {
        int n = 0;
        for (const Output& o : output) n += o.text == text;
        return n;
    }

    int range = -1;
    std::vector<int> positions;
    std::string lineText;
    std::vector<std::string> lineTexts;
    std::string status;
    bool stopEnabled = false;
    bool closeEnabled = true;
    int ended = 0;
    std::vector<Output> output;
};

class RecordingDocument : public RouteSolveDocument {
public:
    explicit RecordingDocument(StaticSolveRoad* road) : road(road) {}
    void SetModifiedFlag() override { ++modified; }
    CVestrelDoc* GetDocument() override { return nullptr; }
    StaticSolveRoad* GetStaticRoad() override { return road; }
    void UpdateAllViews(int hint, CMyObject* object) override { hints.push_back({hint, object}); }
    void OnObjectChanged(CMyObject*, int, int) override {}

    StaticSolveRoad* road;
    int modified = 0;
    std::vector<std::pair<int, CMyObject*>> hints;
};

TEST(RouteSolveProtocol, ProgressIsWholeMinutesIntoTheLine) {
    struct Case {
        intptr_t lParam;
        int start;
        bool shown;
        int minutes;
    } cases[] = {
        {604801, 0, false, 0}, {-1, 0, false, 0},  {0, 604000, true, 13},
        {518459, 518400, true, 0}, {521999, 518400, true, 59}, {604800, 604000, true, 13},
    };
    for (const Case& c : cases) {
        int minutes = -99;
        EXPECT_EQ(ProgressMinutes(c.lParam, c.start, minutes), c.shown) << c.lParam;
        if (c.shown) {
            EXPECT_EQ(minutes, c.minutes) << c.lParam;
        }
    }
}

TEST(RouteSolveProtocol, TextAndErrorCodesBecomeOutputLines) {
    RecordingView view;
    RecordingDocument document(nullptr);
    RouteSolveController controller(view, document);
    const char* text = "基线 ok";
    struct Case {
        int code;
        intptr_t lParam;
        const char* expected;  // null: no line
        int kind;
    } cases[] = {
        {kNotifySolverError, -1001, "E1001: 数据太多不连续,L2数据可能很不好.", 2},
        {kNotifySolverError, -2, "E0002", 2},
        {kNotifySolverError, -7003, "E7003", 2},
        {kNotifyText, 0, nullptr, 0},
        {kNotifyText, reinterpret_cast<intptr_t>(text), text, 0},
        {kNotifyWarning, reinterpret_cast<intptr_t>(text), text, 0},
        {kNotifySolverText, 0, nullptr, 0},
        {kNotifySolverText, reinterpret_cast<intptr_t>(text), text, 0},
        {kNotifyIgnored, reinterpret_cast<intptr_t>(text), nullptr, 0},
        {12345, reinterpret_cast<intptr_t>(text), text, 0},
        {kNotifyRunStart, 0, nullptr, 0},
        {kNotifyEpoch, 518400, nullptr, 0},
    };
    for (const Case& c : cases) {
        view.output.clear();
        EXPECT_EQ(controller.OnSolverNotify(c.code, c.lParam), 0);
        if (!c.expected) {
            EXPECT_TRUE(view.output.empty()) << c.code;
            continue;
        }
        ASSERT_EQ(view.output.size(), 1u) << c.code;
        EXPECT_EQ(view.output[0].text, c.expected);
        EXPECT_EQ(view.output[0].kind, c.kind);
    }
    EXPECT_EQ(view.status, "正在解算") << "the run start shows the solving status";
}

// Three lines of the real pair, solved through the processing road.
class ThreeLines : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_DATA(ptest::GeonetDir() / "07590920.05o");
        ASSERT_TRUE(ptest::OpenGeonetFile(base, "30400920.05o"));
        ASSERT_TRUE(ptest::OpenGeonetFile(rover, "07590920.05o"));
        settings.sampleIntervalMs = 30000;
        settings.elevationMaskDeg = 15;
        for (auto& v : vectors) {
            v = std::make_unique<CVector>();
            ASSERT_TRUE(v->Attach(&base, &rover, 10, 100, nullptr));
            v->SetSelected(1);
            controller.AddLine(v.get());
        }
        controller.SetMessageTarget(&target);
    }

    // Drains the workers' messages until the dialog ends or is finished.
    void RunDialog() {
        controller.Start();
        for (int i = 0; i < 100000 && !view.ended && !controller.IsFinished(); ++i)
            target.WaitAndProcess(std::chrono::milliseconds(50));
    }

    CObsFile base, rover;
    CBlProcessConfig settings;
    CStaticSolverWrapper solver;
    StaticProcessingRoad road{settings, solver};
    RecordingView view;
    RecordingDocument document{&road};
    std::unique_ptr<CVector> vectors[3];
    RouteSolveController controller{view, document};
    bool stopOnSecondLine = false;
    // Looks at the lines before each message is handled.
    std::function<void(const platform::Message&)> beforeHandling;
    platform::QueuedMessageTarget target{[this](const platform::Message& m) -> intptr_t {
        EXPECT_EQ(m.code, kWmSolverNotify);
        if (beforeHandling) beforeHandling(m);
        const intptr_t r = controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
        if (stopOnSecondLine && m.wParam == kNotifyEpoch && controller.GetCurrentIndex() == 1) controller.OnStop();
        return r;
    }};
};

TEST_F(ThreeLines, RunOneAfterAnotherAndFinishOnce) {
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    EXPECT_EQ(view.ended, 0) << "the dialog stays open until closed";
    EXPECT_TRUE(view.closeEnabled);
    EXPECT_FALSE(view.stopEnabled);
    EXPECT_EQ(view.status, "解算完成");
    EXPECT_EQ(view.Count("所有基线已经被处理！"), 1);

    const std::string pair = vectors[0]->GetMarkerPair();
    EXPECT_EQ(view.Count("---------- " + pair + " ----------"), 3);
    ASSERT_EQ(view.lineTexts.size(), 3u);
    EXPECT_EQ(view.lineTexts[0], "[ 1/3 ] : " + pair);
    EXPECT_EQ(view.lineTexts[2], "[ 3/3 ] : " + pair);
    EXPECT_EQ(view.range, vectors[0]->GetDuration() / 60);
    ASSERT_FALSE(view.positions.empty());
    for (int p : view.positions) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, view.range);
    }
    EXPECT_EQ(view.positions.front(), 0);
    EXPECT_GE(view.positions.back(), view.range - 1) << "the last epoch stands at the end of the bar";

    EXPECT_EQ(document.modified, 3);
    for (auto& v : vectors) {
        EXPECT_FALSE(v->GetResults().empty());
        EXPECT_EQ(v->IsSelected(), 0) << "the processing mark is cleared";
        EXPECT_EQ(v->GetReport().reportKind, 4) << "the solver's report block reached the vector";
    }
    int timeLines = 0;
    for (const Output& o : view.output) timeLines += o.text.rfind("Time: ", 0) == 0 && o.kind == 0;
    EXPECT_EQ(timeLines, 3) << "the drivers' text lines reach the output pane";
}

// The windows read the project's lines on the thread that drains the
// target: a worker solves a copy, and its line shows nothing of the run
// until the worker has ended and its end is handled there.
TEST_F(ThreeLines, ALineTakesItsSolutionOnlyWhenItsWorkerHasEnded) {
    int handedOver = 0;
    beforeHandling = [&](const platform::Message& m) {
        for (int i = handedOver; i < 3; ++i) {
            const CVector& v = *vectors[i];
            EXPECT_TRUE(v.GetResults().empty() && v.GetPositionErrors().empty() && v.GetResiduals().empty())
                << "line " << i << " changed before its hand-over, at message " << m.wParam;
            EXPECT_EQ(v.GetReport().reportKind, 0) << "line " << i << ", message " << m.wParam;
        }
        if (m.wParam == kNotifyWorkerDone) ++handedOver;
    };
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    EXPECT_EQ(handedOver, 3);
    for (auto& v : vectors) {
        EXPECT_FALSE(v->GetResults().empty());
        EXPECT_FALSE(v->GetResiduals().empty());
        EXPECT_EQ(v->GetReport().reportKind, 4);
        int used = 0;
        for (int i = 0; i < v->GetSatelliteCount(); ++i) used += v->GetSatellite(i)->HasData();
        EXPECT_GE(used, 4) << "the satellites' usage came over too";
    }
}

TEST_F(ThreeLines, StopDuringTheSecondLineEndsAfterIt) {
    stopOnSecondLine = true;
    RunDialog();
    EXPECT_EQ(view.ended, kIdCancel);
    EXPECT_FALSE(controller.IsFinished());
    EXPECT_EQ(view.status, "解算完成");
    EXPECT_EQ(view.lineTexts.size(), 2u) << "the third line is never started";
    EXPECT_FALSE(vectors[0]->GetResults().empty());
    EXPECT_TRUE(vectors[1]->GetResults().empty()) << "the cancelled line keeps no solution";
    EXPECT_TRUE(vectors[2]->GetResults().empty());
    EXPECT_EQ(vectors[2]->IsSelected(), 1) << "the third line is not touched";
    EXPECT_EQ(view.Count("所有基线已经被处理！"), 0);

    // The pane says that the user stopped the run and names the line it
    // left without a solution and the line it never reached, after the
    // stopped line's header.
    const std::string pair = vectors[0]->GetMarkerPair();
    std::vector<std::string> tail;
    for (size_t i = view.output.size() >= 4 ? view.output.size() - 4 : 0; i < view.output.size(); ++i)
        tail.push_back(std::to_string(view.output[i].kind) + " " + view.output[i].text);
    const std::vector<std::string> expected = {"0 ---------- " + pair + " ----------", "1 用户停止了解算",
                                               "1 " + pair + ": 解算中被用户停止，未解算",
                                               "1 " + pair + ": 用户停止了解算，未处理"};
    EXPECT_EQ(tail, expected);
}

// The worker only reads its files' ephemerides: the dialog's thread loads
// them before each worker starts (the load also dates a file that cannot
// date itself and lists the navigation files that gave nothing, which the
// windows show). Seen from the worker's first message, while it waits.
TEST_F(ThreeLines, EachWorkerFindsItsFilesEphemeridesLoaded) {
    ASSERT_EQ(base.GetEphemerisCount(), 0) << "opened, not loaded";
    ASSERT_EQ(rover.GetEphemerisCount(), 0);
    struct Seen {
        int base, rover, baseDay, roverDay;
        std::vector<std::string> baseUnread, roverUnread;
    };
    std::vector<Seen> atStart, atEnd;
    const auto look = [this] {
        return Seen{base.GetEphemerisCount(), rover.GetEphemerisCount(), base.GetFirstDay(), rover.GetFirstDay(),
                    base.GetUnreadNavFiles(), rover.GetUnreadNavFiles()};
    };
    beforeHandling = [&](const platform::Message& m) {
        if (m.wParam == kNotifyRunStart) atStart.push_back(look());
        if (m.wParam == kNotifyWorkerDone) atEnd.push_back(look());
    };
    RunDialog();
    ASSERT_TRUE(controller.IsFinished());
    ASSERT_EQ(atStart.size(), 3u);
    ASSERT_EQ(atEnd.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GT(atStart[i].base, 0) << "line " << i << ": the start file's ephemerides, before the worker's first word";
        EXPECT_GT(atStart[i].rover, 0) << "line " << i << ": the end file's";
        // Nothing the windows read of the files changed under the worker.
        EXPECT_EQ(atEnd[i].base, atStart[i].base) << i;
        EXPECT_EQ(atEnd[i].rover, atStart[i].rover) << i;
        EXPECT_EQ(atEnd[i].baseDay, atStart[i].baseDay) << i;
        EXPECT_EQ(atEnd[i].roverDay, atStart[i].roverDay) << i;
        EXPECT_EQ(atEnd[i].baseUnread, atStart[i].baseUnread) << i;
        EXPECT_EQ(atEnd[i].roverUnread, atStart[i].roverUnread) << i;
    }
    for (auto& v : vectors) EXPECT_FALSE(v->GetResults().empty()) << "solved on the ephemerides loaded here";
}

// A line without files whose solve the test shapes: it counts the solves
// running at once and can hand over early, run until cancelled, as a
// driver does between its messages (and then say it was stopped, as a
// driver does that sees the cancel), or refuse its run, as a driver does
// when a file of the line cannot be read. Its work copies count into the
// same counters and mark the same line solved; the line counts the
// solutions it was handed and its completions, and holds a solution of an
// earlier run when told so.
class ShapedLine final : public CMyLine {
public:
    enum class Shape { Quick, EarlyHandOver, UntilCancelled, Stopped, Refused };
    ShapedLine(Shape shape, std::atomic<int>& running, std::atomic<int>& most)
        : ShapedLine(shape, running, most, std::make_shared<std::atomic<bool>>(false)) {}

    std::unique_ptr<CMyLine> MakeWorkCopy() const override {
        return std::unique_ptr<CMyLine>(new ShapedLine(m_shape, m_running, m_most, m_solved));
    }
    void TakeSolution(CMyLine&) override { ++taken; }

    bool Attach(LineEndFile*, LineEndFile*, int, double, CVestrelConfig*) override { return false; }
    void SetEndsAndConfig(LineEndFile*, LineEndFile*, CVestrelConfig*) override {}
    void Solve(StaticSolveRoad*, CVestrelDoc*, tagSOLVEINFO* info) override {
        const int now = ++m_running;
        for (int seen = m_most.load(); now > seen && !m_most.compare_exchange_weak(seen, now);) {
        }
        if (m_shape == Shape::EarlyHandOver) {
            // The completion arrives while this solve still works on.
            notify_targets::Find(info->hNotifyWindow)->Post(kWmSolverNotify, kNotifyAnalysisDone, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2300));
        } else if (m_shape == Shape::UntilCancelled) {
            while (SendSolverNotify(*info, kNotifyText, 0) == 0 && !std::atomic_ref<int32_t>(info->cancelWord).load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else if (m_shape == Shape::Stopped) {
            // Its first word waits for the test's stop, as a driver's
            // message waits for the dialog.
            SendSolverNotify(*info, kNotifyRunStart, 0);
            if (std::atomic_ref<int32_t>(info->cancelWord).load()) StopRun();
        } else if (m_shape == Shape::Refused) {
            RefuseRun();
        }
        --m_running;
        *m_solved = true;
    }
    void OnSolved(LineChangeSink*) override { ++completed; }
    void ClearSolution() override {}
    bool HasSolution() const override { return holdsSolution; }
    bool FillSolveInfoFor(tagSOLVEINFO&) override { return false; }
    bool GetEpochPair(int, const tag_StaticEpoch&, const tag_StaticEpoch&, const tag_StaticEpoch&, int64_t&,
                      tag_StaticEpoch&) override {
        return false;
    }
    bool Solved() const { return *m_solved; }
    bool holdsSolution = false;
    int taken = 0;
    int completed = 0;

private:
    ShapedLine(Shape shape, std::atomic<int>& running, std::atomic<int>& most,
               std::shared_ptr<std::atomic<bool>> solved)
        : m_shape(shape), m_running(running), m_most(most), m_solved(std::move(solved)) {}

    Shape m_shape;
    std::atomic<int>& m_running;
    std::atomic<int>& m_most;
    std::shared_ptr<std::atomic<bool>> m_solved;
};

// Runs the two lines through the controller, which shows in `view`; the
// user presses stop after each message handled that `stopAfter` picks,
// until the dialog ends (20 s at most).
void RunStoppedByUser(RouteSolveController& controller, const RecordingView& view, ShapedLine& first,
                      ShapedLine& second, const std::function<bool(const platform::Message&)>& stopAfter) {
    platform::QueuedMessageTarget target([&](const platform::Message& m) -> intptr_t {
        const intptr_t r = controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
        if (stopAfter(m)) controller.OnStop();
        return r;
    });
    controller.SetMessageTarget(&target);
    controller.AddLine(&first);
    controller.AddLine(&second);
    controller.Start();
    for (int i = 0; i < 400 && !view.ended; ++i) target.WaitAndProcess(std::chrono::milliseconds(50));
    controller.SetMessageTarget(nullptr);
}

// However long a worker takes after its hand-over, the next line starts
// only once it has ended: two workers never share the solve record.
TEST(RouteSolveWorkers, NextLineWaitsForTheWorkerToEnd) {
    std::atomic<int> running{0}, most{0};
    ShapedLine first(ShapedLine::Shape::EarlyHandOver, running, most);
    ShapedLine second(ShapedLine::Shape::Quick, running, most);
    RecordingView view;
    RecordingDocument document(nullptr);
    RouteSolveController controller(view, document);
    RunStoppedByUser(controller, view, first, second,
                     [&](const platform::Message&) { return controller.GetCurrentIndex() == 1; });
    EXPECT_TRUE(first.Solved());
    EXPECT_EQ(most.load(), 1) << "the second line started while the first worker still ran";
}

// Closing the window during a run stops the worker and waits for it: the
// record it writes lives in the controller.
TEST(RouteSolveWorkers, TeardownStopsAndJoinsTheRunningWorker) {
    std::atomic<int> running{0}, most{0};
    ShapedLine line(ShapedLine::Shape::UntilCancelled, running, most);
    RecordingView view;
    RecordingDocument document(nullptr);
    {
        auto controller = std::make_unique<RouteSolveController>(view, document);
        platform::QueuedMessageTarget target([&](const platform::Message& m) -> intptr_t {
            return controller->OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
        });
        controller->SetMessageTarget(&target);
        controller->AddLine(&line);
        controller->Start();
        for (int i = 0; i < 3; ++i) target.WaitAndProcess(std::chrono::milliseconds(20));
        // As the window tears down: its target closes, the controller stops
        // and joins the worker, and only then does the target go (a worker
        // still sending to a destroyed target was ThreadSanitizer's report).
        target.Close();
        controller.reset();
    }
    EXPECT_TRUE(line.Solved()) << "the worker ended before the controller was gone";
    EXPECT_EQ(running.load(), 0);
}

// A line the user stopped while its run worked keeps the solution it holds:
// the run's copy is not handed over, the line is not completed again and
// the document stays as it was; the pane says that it was stopped and kept
// its solution. A line without a solution takes what the run left, as a
// kinematic run's epochs before the stop, and is said to be left unsolved
// while it has none.
TEST(RouteSolveWorkers, AStoppedLineKeepsTheSolutionItHolds) {
    for (const bool holds : {true, false}) {
        SCOPED_TRACE(holds ? "holding a solution" : "without one");
        std::atomic<int> running{0}, most{0};
        ShapedLine first(ShapedLine::Shape::Stopped, running, most);
        ShapedLine second(ShapedLine::Shape::Quick, running, most);
        first.holdsSolution = second.holdsSolution = holds;
        RecordingView view;
        RecordingDocument document(nullptr);
        RouteSolveController controller(view, document);
        RunStoppedByUser(controller, view, first, second,
                         [](const platform::Message& m) { return m.wParam == kNotifyRunStart; });
        ASSERT_EQ(view.ended, kIdCancel);
        EXPECT_EQ(first.taken, holds ? 0 : 1);
        EXPECT_EQ(first.completed, holds ? 0 : 1);
        EXPECT_EQ(document.modified, holds ? 0 : 1);
        EXPECT_EQ(first.IsSelected(), 0) << "the processing mark is cleared all the same";
        EXPECT_EQ(second.taken + second.completed, 0) << "the second line is never reached";
        const std::string pair = first.GetMarkerPair();
        std::vector<std::string> tail;
        for (size_t i = view.output.size() >= 3 ? view.output.size() - 3 : 0; i < view.output.size(); ++i)
            tail.push_back(std::to_string(view.output[i].kind) + " " + view.output[i].text);
        const std::vector<std::string> expected = {
            "1 用户停止了解算",
            "1 " + pair + (holds ? ": 解算中被用户停止，保留原有解算结果" : ": 解算中被用户停止，未解算"),
            "1 " + pair + ": 用户停止了解算，未处理"};
        EXPECT_EQ(tail, expected);
        EXPECT_EQ(view.status, "解算完成");
    }
}

// The run's closing line and the dialog's last text say how many of its
// lines were refused, after the words they always had; a run that refused
// none closes as it always did.
TEST(RouteSolveWorkers, TheRunSaysHowManyOfItsLinesWereRefused) {
    using Shape = ShapedLine::Shape;
    struct Case {
        std::vector<Shape> lines;
        const char* closing;
        const char* lastText;
    };
    const Case cases[] = {
        {{Shape::Quick, Shape::Quick}, "所有基线已经被处理！", "解算完成"},
        {{Shape::Quick, Shape::Refused, Shape::Quick},
         "所有基线已经被处理！其中 1 条基线被拒绝解算",
         "解算完成，其中 1 条基线被拒绝解算"},
        {{Shape::Refused}, "所有基线已经被处理！其中 1 条基线被拒绝解算", "解算完成，其中 1 条基线被拒绝解算"},
        {{Shape::Refused, Shape::Refused, Shape::Refused},
         "所有基线已经被处理！其中 3 条基线被拒绝解算",
         "解算完成，其中 3 条基线被拒绝解算"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closing);
        std::atomic<int> running{0}, most{0};
        std::vector<std::unique_ptr<ShapedLine>> lines;
        RecordingView view;
        RecordingDocument document(nullptr);
        RouteSolveController controller(view, document);
        platform::QueuedMessageTarget target([&](const platform::Message& m) -> intptr_t {
            return controller.OnSolverNotify(static_cast<int>(m.wParam), m.lParam);
        });
        controller.SetMessageTarget(&target);
        for (Shape shape : c.lines) {
            lines.push_back(std::make_unique<ShapedLine>(shape, running, most));
            controller.AddLine(lines.back().get());
        }
        controller.Start();
        for (int i = 0; i < 400 && !controller.IsFinished(); ++i) target.WaitAndProcess(std::chrono::milliseconds(50));
        ASSERT_TRUE(controller.IsFinished());
        ASSERT_FALSE(view.output.empty());
        EXPECT_EQ(view.output.back().text, c.closing);
        EXPECT_EQ(view.status, c.lastText);
        controller.SetMessageTarget(nullptr);
    }
}

}  // namespace
