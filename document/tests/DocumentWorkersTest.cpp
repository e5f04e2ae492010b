// The document's workers and the user-interface thread: the worker hands
// its output lines to that thread and waits for them to be taken, as it
// does in the program; closing, saving or stopping while it runs must
// neither hang nor leave a project half made.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "document/DocumentAnalysisHost.h"
#include "document/ProjectLog.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/ui/MessageBoxHandler.h"
#include "processing/BlProcessConfig.h"
#include "processing/SolverNotify.h"
#include "processing/StaticProcessingRoad.h"
#include "processing/StaticSolverWrapper.h"

namespace {

using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;
namespace fs = std::filesystem;

// Output lines from a worker wait until the test's thread, standing in for
// the user-interface thread, takes them: the program's synchronous send.
class SendingListener : public RecordingListener {
public:
    void OnOutputLine(CVestrelDoc& doc, const std::string& text, int kind) override {
        if (std::this_thread::get_id() == m_ui) {
            RecordingListener::OnOutputLine(doc, text, kind);
            return;
        }
        std::promise<void> taken;
        {
            std::lock_guard lock(m_queueMutex);
            m_queue.push_back([&] {
                RecordingListener::OnOutputLine(doc, text, kind);
                taken.set_value();
            });
        }
        taken.get_future().wait();
    }
    // The user-interface thread's part: takes every waiting line.
    size_t Handle() {
        size_t n = 0;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(m_queueMutex);
                if (m_queue.empty()) return n;
                call = std::move(m_queue.front());
                m_queue.pop_front();
            }
            call();
            ++n;
        }
    }
    bool Heard(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& line : lines)
            if (line.second == text) return true;
        return false;
    }

private:
    std::thread::id m_ui = std::this_thread::get_id();
    std::mutex m_queueMutex;
    std::deque<std::function<void()>> m_queue;
};

// A wait that never ends fails the run instead of holding it for ever.
class Watchdog {
public:
    explicit Watchdog(const char* what) : m_thread([this, what] {
        std::unique_lock lock(m_mutex);
        if (!m_done.wait_for(lock, std::chrono::seconds(60), [this] { return m_finished; })) {
            std::fprintf(stderr, "hung: %s\n", what);
            std::_Exit(1);
        }
    }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

class DocumentWorkersTest : public ScenarioTest {
protected:
    void Open(CVestrelDoc& doc, const std::string& name) {
        doc.SetListener(&m_listener);
        doc.SetWaitHandler([this] {
            if (m_listener.Handle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        NewProject(doc, m_project / name);
    }
    void StartPairImport(CVestrelDoc& doc) {
        doc.SetImportFiles({Pair("07590920.05o"), Pair("30400920.05o")});
        doc.StartImport(kImportRinex, false, &m_progress);
        ASSERT_TRUE(doc.IsWorking());
    }
    // Every file has its station and the pair its vector: nothing half made.
    static void ExpectConsistent(const CVestrelDoc& doc) {
        EXPECT_EQ(doc.GetStationCount(), doc.GetObsFileCount());
        EXPECT_EQ(doc.GetVectorCount(), doc.GetObsFileCount() == 2 ? 1 : 0);
    }

    SendingListener m_listener;
    RecordingProgress m_progress;
};

TEST_F(DocumentWorkersTest, ClosingWhileTheImportRunsEndsWithoutHanging) {
    CVestrelDoc doc;
    Open(doc, "close.vtj");
    StartPairImport(doc);
    {
        Watchdog watch("closing while the import runs");
        doc.OnCloseDocument();
    }
    EXPECT_FALSE(doc.IsWorking());
    EXPECT_EQ(doc.GetObsFileCount(), 0);
    doc.SetListener(nullptr);
}

TEST_F(DocumentWorkersTest, AStoppedImportKeepsAConsistentProjectThatASaveHolds) {
    const fs::path path = m_project / "stopped.vtj";
    CVestrelDoc doc;
    Open(doc, "stopped.vtj");
    StartPairImport(doc);
    {
        Watchdog watch("stopping the import");
        // Stopped once the first file has its station.
        while (!m_listener.Heard("生成站点...") && doc.IsWorking()) m_listener.Handle();
        doc.FinishWorkers(true);
    }
    EXPECT_FALSE(doc.IsWorking());
    ASSERT_GE(doc.GetObsFileCount(), 1);
    ExpectConsistent(doc);
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    const int files = doc.GetObsFileCount();
    doc.OnCloseDocument();
    doc.SetListener(nullptr);

    CVestrelDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path.string()));
    EXPECT_EQ(reopened.GetObsFileCount(), files);
    ExpectConsistent(reopened);
    reopened.OnCloseDocument();
}

// The closing words of an import the user stopped (the project closed,
// another opened or made): the files it left unread are counted as such,
// apart from the files it read and could not load. The stop comes once the
// import has handed over a given number of files, or not at all.
TEST_F(DocumentWorkersTest, AStoppedImportSaysHowManyFilesItLeftUnread) {
    const fs::path noise = m_project / "noise.05o";
    std::ofstream(noise) << "no RINEX header here\n";
    const std::string failedOne =
        "1 个观测文件加载失败,或许因为如下原因:\r\n1. 文件已经加载;\r\n2. 错误/损坏 格式;\r\n请检查数据重新加载文件";
    const std::string a = Pair("07590920.05o"), b = Pair("30400920.05o");
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int stopAfter;  // files handed over before the stop; -1: never stopped
        std::vector<std::string> closing;
        int loaded;
    };
    const Case cases[] = {
        {"stopped before the first file", {a, b}, 0, {"用户停止了导入, 2 个观测文件未读取"}, 0},
        {"stopped after the first file", {a, b}, 1, {"用户停止了导入, 1 个观测文件未读取"}, 1},
        {"a damaged file read before the stop", {noise.string(), a, b}, 1,
         {failedOne, "用户停止了导入, 1 个观测文件未读取"}, 1},
        {"stopped after the last file", {a, b}, 2, {"文件导入完成！"}, 2},
        {"never stopped", {noise.string(), a, b}, -1, {failedOne}, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVestrelDoc doc;
        Open(doc, "stop" + std::to_string(n++) + ".vtj");
        const size_t before = m_listener.lines.size();
        doc.SetImportFiles(c.files);
        doc.StartImport(kImportRinex, false, &m_progress);
        {
            Watchdog watch(c.what);
            const auto handedOver = [&] {
                std::lock_guard lock(m_listener.mutex);
                return static_cast<int>(std::count_if(m_listener.lines.begin() + static_cast<std::ptrdiff_t>(before),
                                                      m_listener.lines.end(),
                                                      [](const auto& line) { return line.second == "生成站点..."; }));
            };
            // The worker waits at each file's hand-over until this thread
            // takes it: the last one wanted is left to the stop's wait, so
            // the stop lands before the next file.
            while (c.stopAfter > 0 && handedOver() < c.stopAfter && doc.IsWorking()) {
                m_listener.Handle();
                if (handedOver() < c.stopAfter) doc.TakeHandOvers();
            }
            doc.FinishWorkers(c.stopAfter >= 0);
        }
        std::vector<std::string> closing;
        {
            std::lock_guard lock(m_listener.mutex);
            for (size_t i = before; i < m_listener.lines.size(); ++i) {
                const std::string& text = m_listener.lines[i].second;
                if (text.find("加载失败") != std::string::npos || text.find("停止") != std::string::npos ||
                    text == "文件导入完成！")
                    closing.push_back(text);
            }
        }
        EXPECT_EQ(closing, c.closing);
        EXPECT_EQ(doc.GetObsFileCount(), c.loaded);
        ExpectConsistent(doc);
        doc.OnCloseDocument();
        doc.SetListener(nullptr);
    }
}

TEST_F(DocumentWorkersTest, ASaveWhileTheImportRunsWaitsAndHoldsTheWholeImport) {
    const fs::path path = m_project / "saved.vtj";
    CVestrelDoc doc;
    Open(doc, "saved.vtj");
    StartPairImport(doc);
    {
        Watchdog watch("saving while the import runs");
        ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    }
    EXPECT_FALSE(doc.IsWorking());
    doc.OnCloseDocument();
    doc.SetListener(nullptr);

    CVestrelDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path.string()));
    EXPECT_EQ(reopened.GetObsFileCount(), 2);
    ExpectConsistent(reopened);
    reopened.OnCloseDocument();
}

// Another import, a processing run, an undo or clearing the solutions while
// the import changes the sets is refused with a message; the import goes on
// to its end.
TEST_F(DocumentWorkersTest, WorkOnTheLinesIsRefusedWhileTheImportRuns) {
    std::vector<std::string> shown;
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(
        [&shown](const platform::MessageBoxRequest& request) {
            if (request.text == CVestrelDoc::BusyText()) shown.push_back(request.text);
            return platform::kMessageBoxCancel;
        });
    CVestrelDoc doc;
    Open(doc, "busy.vtj");
    StartPairImport(doc);
    doc.StartImport(kImportRinex, false, &m_progress);
    doc.OnProcessStatic();
    doc.OnUndo();
    doc.OnClearSolutions();
    EXPECT_EQ(shown.size(), 4u);
    {
        Watchdog watch("waiting for the import");
        EXPECT_TRUE(doc.WaitForImport());
    }
    EXPECT_EQ(doc.GetObsFileCount(), 2);
    ExpectConsistent(doc);
    platform::SetMessageBoxHandler(previous);
    doc.OnCloseDocument();
    doc.SetListener(nullptr);
}

// The files, stations and lines an import makes join the project on the
// thread that owns the document (the program's user-interface thread, here
// the test's): a window that paints the project never reads what the
// worker writes. A station name the worker finds taken is asked there too.
TEST_F(DocumentWorkersTest, TheImportChangesTheProjectOnlyOnTheDocumentsThread) {
    class ThreadsSeen : public SendingListener {
    public:
        bool ConfirmStationName(const std::string&, std::string&) override { return Seen(); }
        void OnModelChanged(CVestrelDoc&) override { Seen(); }
        bool Seen() {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
            return true;
        }
        std::vector<std::thread::id> threads;
    } listener;
    // A copy of 0759's file under a name of its own keeps its marker: its
    // station's name is taken.
    const fs::path copy = m_project / "97590920.05o";
    fs::copy_file(Pair("07590920.05o"), copy);
    fs::copy_file(Pair("07590920.05n"), m_project / "97590920.05n");
    CVestrelDoc doc;
    doc.SetListener(&listener);
    doc.SetWaitHandler([&listener] {
        if (listener.Handle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    NewProject(doc, m_project / "threads.vtj");
    doc.SetImportFiles({Pair("07590920.05o"), Pair("30400920.05o"), copy.string()});
    doc.StartImport(kImportRinex, false, &m_progress);
    {
        Watchdog watch("waiting for the import");
        EXPECT_TRUE(doc.WaitForImport());
    }
    EXPECT_EQ(doc.GetObsFileCount(), 3);
    EXPECT_EQ(doc.GetStationCount(), 3);
    EXPECT_EQ(doc.GetVectorCount(), 3);
    ASSERT_EQ(listener.threads.size(), 2u) << "one name asked, one change told";
    for (const std::thread::id& thread : listener.threads) EXPECT_EQ(thread, std::this_thread::get_id());
    doc.OnCloseDocument();
    doc.SetListener(nullptr);
}

// The analysis worker reads its vectors' files' ephemerides: they are loaded
// on the thread that owns the project before each vector's worker starts,
// seen at the worker's first message while it waits. The pair joins the
// project without an import here, so its files hold none yet, as after the
// ephemeris dialog changed their navigation files. The test runs the
// analysis as the program's dialog does.
TEST(DocumentAnalysisFiles, TheAnalysisWorkerFindsItsFilesEphemeridesLoaded) {
    class AnalysisDialog : public RecordingListener {
    public:
        bool RunAnalysisDialog(CVestrelDoc& doc, const std::vector<CVector*>& vectors) override {
            CDocumentAnalysisHost host(doc);
            CVectorAnalysis analysis(host);
            for (CVector* v : vectors) analysis.AddVector(v);
            StaticProcessingRoad road(*doc.GetBlProcessConfig(), TheStaticSolver());
            platform::QueuedMessageTarget target([&](const platform::Message& m) -> intptr_t {
                if (m.code != kWmSolverNotify) return 0;
                if (counts.empty())
                    for (LineEndFile* end : {vectors[0]->GetStartFile(), vectors[0]->GetEndFile()})
                        counts.push_back(dynamic_cast<CObsFile&>(*end).GetEphemerisCount());
                return analysis.OnNotify(static_cast<int>(m.wParam), m.lParam);
            });
            const uint32_t handle = notify_targets::Register(&target);
            if (analysis.Start(road, &target, handle))
                while (!analysis.IsIdle()) target.WaitAndProcess(std::chrono::milliseconds(50));
            notify_targets::Unregister(handle);
            return true;
        }
        std::vector<int> counts;
    } listener;
    CVestrelDoc doc;
    if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    for (int i = 0; i < doc.GetObsFileCount(); ++i) ASSERT_EQ(doc.GetObsFile(i)->GetEphemerisCount(), 0);
    const std::string folder = GetProjectFolder();
    const fs::path scratch = vtest::TestScratchFolder("analysis-files");
    SetProjectFolder(scratch.string() + "/");
    doc.SetListener(&listener);
    doc.GetBlProcessConfig()->sampleIntervalMs = 30000;
    doc.GetVector(0)->SetSelected(1);
    doc.AnalyseSelectedVectors();
    doc.SetListener(nullptr);
    SetProjectFolder(folder);
    CloseProjectLog();
    ASSERT_EQ(listener.counts.size(), 2u) << "the worker sent a message";
    for (int n : listener.counts) EXPECT_GT(n, 0);
}

}  // namespace
