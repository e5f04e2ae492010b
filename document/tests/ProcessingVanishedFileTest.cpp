// A line whose observation file cannot be read when it is solved (a drive or
// share pulled out, the file made a folder, emptied, rewritten, its rights
// taken) is refused, at either end, static or kinematic, on the first solve
// after the import (which reads the epochs the import kept) and on any
// later one, and also when the file goes away or changes while the run
// reads it: the output pane names the file with the reason, and says
// nothing else of the line's run (no second reason: too few epochs or too
// short a span), no record is written and the line keeps the solution it
// had; the run's closing line and the processing dialog's last text say
// how many lines were refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/HeadlessSolve.h"
#include "document/tests/PairNavigation.h"
#include "document/tests/ScenarioFixture.h"
#include "model/Baseline.h"
#include "model/Vector.h"
#include "processing/BlProcessConfig.h"
#include "processing/tests/HeldSolution.h"
#include "processing/tests/QuietRouteSolve.h"

namespace {

namespace fs = std::filesystem;
using doctest::RecordingListener;
using doctest::RecordingProgress;

constexpr const char* kUnreadable = "观测文件无法读取: ";

using ptest::HeldSolution;
using ptest::HeldSolutionOf;

// One way a file stops being readable, and the reason the pane gives.
struct Failure {
    const char* what;
    std::function<void(const fs::path&)> apply;
    std::string why;
};

std::vector<Failure> Failures() {
    std::vector<Failure> failures = {
        {"removed", [](const fs::path& p) { fs::remove(p); }, "文件不存在"},
        {"replaced by a folder",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "是文件夹，不是普通文件"},
        {"emptied", [](const fs::path& p) { std::ofstream(p, std::ios::trunc).close(); },
         "读不出观测历元, 文件已改变或损坏"},
        {"rewritten with text that holds no epoch",
         [](const fs::path& p) { std::ofstream(p, std::ios::trunc) << std::string(5000, 'x') << "\n"; },
         "读不出观测历元, 文件已改变或损坏"},
    };
    // Root reads a file whatever its rights say.
    if (::geteuid() != 0)
        failures.push_back({"made unreadable",
                            [](const fs::path& p) { fs::permissions(p, fs::perms::none); },
                            std::strerror(EACCES)});
    return failures;
}

// The file as it was, where the failure left something else.
void PutBack(const fs::path& path, const fs::path& original) {
    if (fs::exists(path)) fs::permissions(path, fs::perms::owner_all);
    fs::remove_all(path);
    fs::copy_file(original, path);
}

bool Said(const RecordingListener& listener, const std::string& text) {
    return std::find(listener.lines.begin(), listener.lines.end(), std::pair(0, text)) != listener.lines.end();
}

constexpr const char* kLineHeader = "---------- ";
constexpr const char* kAllLinesDone = "所有基线已经被处理！";

// The output pane's lines of the line's last run: after its header, up to
// the next line's header or the run's closing line.
std::vector<std::string> RunLines(const RecordingListener& listener, const CMyLine& line) {
    const std::string header = kLineHeader + line.GetMarkerPair() + " ----------";
    const auto& lines = listener.lines;
    auto it = std::find(lines.rbegin(), lines.rend(), std::pair(0, header)).base();
    std::vector<std::string> run;
    if (it == lines.begin()) return run;
    for (; it != lines.end(); ++it) {
        if (it->second.rfind(kLineHeader, 0) == 0 || it->second.rfind(kAllLinesDone, 0) == 0) break;
        run.push_back(it->second);
    }
    return run;
}

// The notes every run writes of itself: the kinematic run's start, and the
// time each run took.
bool IsRunNote(const std::string& text) { return text == "载入基线处理数据..." || text.rfind("Time: ", 0) == 0; }

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// The processing dialog of these tests: the document's run without a
// window, which keeps the dialog's last text and lets a test act at each
// line's first epoch, while the worker waits for the view in the middle of
// its walk. It answers the 1.2 m pair's question for its navigation file.
class HeadlessDialog : public doctest::PairNavigation {
public:
    bool RunProcessingDialog(CVestrelDoc& doc, const std::vector<CMyLine*>& lines) override {
        View view(doc, *this, *lines.front());
        RunHeadlessSolve(doc, view, lines);
        return true;
    }
    // What the dialog showed last (its status text).
    std::string lastText;

protected:
    virtual void AtFirstEpoch(const CMyLine& /*firstLine*/) {}

private:
    class View final : public HeadlessSolveView {
    public:
        View(CVestrelDoc& doc, HeadlessDialog& dialog, const CMyLine& firstLine)
            : HeadlessSolveView(doc), m_dialog(dialog), m_firstLine(firstLine) {}
        // A line's start sets the range and puts the bar at 0; the
        // positions after that are its epochs'.
        void SetProgressRange(int) override { m_positions = 0; }
        void SetProgressPos(int) override {
            if (++m_positions == 2) m_dialog.AtFirstEpoch(m_firstLine);
        }
        void SetStatusText(const std::string& text) override { m_dialog.lastText = text; }

    private:
        HeadlessDialog& m_dialog;
        const CMyLine& m_firstLine;
        int m_positions = 0;
    };
};

class ProcessingVanishedFile : public doctest::TwoPairsTest {
protected:
    // The GEONET pair copied into its own folder as a static vector or a
    // kinematic line (3040 the base), in a new project there; null unless
    // the import made that one line.
    CMyLine* ImportGeonet(CVestrelDoc& doc, const std::string& name, bool kinematic, RecordingProgress& progress) {
        const fs::path data = CopyFiles(m_root / name, doctest::PairFile("07590920.05o").parent_path(),
                                        {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"});
        NewProject(doc, data / "p.vtj");
        doc.GetBlProcessConfig()->minDurationMin = 1;
        if (kinematic) {
            doctest::ImportKinematicPair(doc, data / "30400920.05o", data / "07590920.05o", progress);
            return doc.GetBaselineCount() == 1 ? doc.GetBaseline(0) : nullptr;
        }
        Import(doc, {(data / "07590920.05o").string(), (data / "30400920.05o").string()}, progress);
        return doc.GetVectorCount() == 1 ? doc.GetVector(0) : nullptr;
    }
};

// The baseline: the real 1.2 m pair solved as a kinematic baseline
// (301 records, 297 fixed), its base and, apart, its rover file then gone.
TEST_F(ProcessingVanishedFile, TheOneMetreKinematicBaselineIsRefusedOnceAFileVanishes) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    for (const char* gone : {"base.obs", "rover.obs"}) {
        SCOPED_TRACE(gone);
        const fs::path data =
            CopyFiles(m_root / (std::string("pair-") + gone), ptest::PairDir(), {"base.obs", "rover.obs"});
        CVestrelDoc doc;
        doctest::PairNavigation listener;
        doc.SetListener(&listener);
        NewProject(doc, data / "p.vtj");
        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        settings.minDurationMin = 1;
        settings.sampleIntervalMs = 1000;
        RecordingProgress progress;
        doctest::ImportKinematicPair(doc, data / "base.obs", data / "rover.obs", progress);
        ASSERT_EQ(doc.GetBaselineCount(), 1);
        const CMyLine& baseline = *doc.GetBaseline(0);

        doc.OnProcessKinematic();
        const HeldSolution first = HeldSolutionOf(baseline);
        std::printf("[ %s ] solved: %zu records, %d fixed\n", gone, first.records.size(), first.fixed);
        ASSERT_EQ(first.records.size(), 301u);
        ASSERT_GE(first.fixed, 297);

        fs::remove(data / gone);
        const std::string said = kUnreadable + (data / gone).string() + " (文件不存在)";
        // Solved again, and once more: a refused run leaves nothing for the
        // next one to take either.
        for (int again = 1; again <= 2; ++again) {
            listener.lines.clear();
            doc.OnProcessKinematic();
            EXPECT_TRUE(Said(listener, said)) << "solve " << again << " after the file went: " << said;
            const HeldSolution now = HeldSolutionOf(baseline);
            std::printf("[ %s ] gone, solve %d: %zu records, %d fixed\n", gone, again, now.records.size(), now.fixed);
            EXPECT_TRUE(now == first) << "the baseline keeps the solution it had";
        }

        // Back in place, the file solves as before.
        fs::copy_file(ptest::PairDir() / gone, data / gone);
        listener.lines.clear();
        doc.OnProcessKinematic();
        EXPECT_FALSE(Said(listener, said));
        EXPECT_TRUE(HeldSolutionOf(baseline) == first);
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

// Every way a file can fail, at the start and at the end of a static vector
// and of a kinematic baseline solved before: each solve is refused with the
// file's reason and leaves the solution; the file put back solves again.
TEST_F(ProcessingVanishedFile, EveryWayAFileFailsRefusesTheSolveAtEitherEndOfEitherKind) {
    const std::vector<Failure> failures = Failures();
    for (const bool kinematic : {false, true}) {
        SCOPED_TRACE(kinematic ? "kinematic" : "static");
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        RecordingProgress progress;
        CMyLine* line = ImportGeonet(doc, kinematic ? "every-kinematic" : "every-static", kinematic, progress);
        ASSERT_NE(line, nullptr);
        Solve(doc, kinematic);
        const HeldSolution before = HeldSolutionOf(*line);
        ASSERT_FALSE(before.Empty());
        const fs::path original = m_root / "original";
        for (const std::string& end : {line->GetStartFilePath(), line->GetEndFilePath()}) {
            fs::copy_file(end, original, fs::copy_options::overwrite_existing);
            for (const Failure& failure : failures) {
                SCOPED_TRACE(end + " " + failure.what);
                failure.apply(end);
                listener.lines.clear();
                Solve(doc, kinematic);
                const std::string said = kUnreadable + end + " (" + failure.why + ")";
                EXPECT_TRUE(Said(listener, said)) << said;
                EXPECT_TRUE(HeldSolutionOf(*line) == before) << "the line keeps the solution it had";
                PutBack(end, original);
            }
        }
        listener.lines.clear();
        Solve(doc, kinematic);
        EXPECT_TRUE(std::none_of(listener.lines.begin(), listener.lines.end(),
                                 [](const auto& l) { return l.second.rfind(kUnreadable, 0) == 0; }));
        EXPECT_TRUE(HeldSolutionOf(*line) == before) << "the files put back solve as before";
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

// Two lines in one run, the GEONET pair's and the 1.2 m pair's, static and
// kinematic: with a file of one gone, its run says that and nothing more
// (no "历元数未满足解算的最低要求！", no "Time span is not enough!"), the
// other is solved, and the closing line and the dialog's last text say that
// one line was refused; with a file of each gone, both runs say only that
// and the count is two. Solved whole, the run closes as it always did.
TEST_F(ProcessingVanishedFile, ARefusedLineSaysOnlyWhyAndTheRunSaysHowManyWereRefused) {
    VTEST_REQUIRE_DATA(ptest::PairDir() / "rover.obs");
    for (const bool kinematic : {false, true}) {
        SCOPED_TRACE(kinematic ? "kinematic" : "static");
        const fs::path data = m_root / (kinematic ? "two-kinematic" : "two-static");
        CVestrelDoc doc;
        HeadlessDialog listener;
        doc.SetListener(&listener);
        RecordingProgress progress;
        std::vector<CMyLine*> lines;
        ASSERT_NO_FATAL_FAILURE(ImportTwoPairs(doc, data, kinematic, progress, lines));
        const auto lineOf = [&](const fs::path& file) {
            for (CMyLine* line : lines)
                if (line->GetStartFilePath() == file.string() || line->GetEndFilePath() == file.string()) return line;
            return static_cast<CMyLine*>(nullptr);
        };
        CMyLine* geonet = lineOf(data / "07590920.05o");
        CMyLine* pair = lineOf(data / "rover.obs");
        ASSERT_TRUE(geonet && pair && geonet != pair);

        Solve(doc, kinematic);
        EXPECT_EQ(listener.lines.back(), std::pair(0, std::string(kAllLinesDone)));
        EXPECT_EQ(listener.lastText, "解算完成");
        const HeldSolution geonetSolved = HeldSolutionOf(*geonet), pairSolved = HeldSolutionOf(*pair);
        ASSERT_FALSE(geonetSolved.Empty());
        ASSERT_FALSE(pairSolved.Empty());

        struct Step {
            fs::path gone;
            CMyLine* line;
            const char* closing;
            const char* lastText;
        };
        const Step steps[] = {
            {data / "rover.obs", pair, "所有基线已经被处理！其中 1 条基线被拒绝解算", "解算完成，其中 1 条基线被拒绝解算"},
            {data / "07590920.05o", geonet, "所有基线已经被处理！其中 2 条基线被拒绝解算",
             "解算完成，其中 2 条基线被拒绝解算"},
        };
        std::vector<const Step*> refused;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.gone.filename().string() + " gone");
            fs::remove(step.gone);
            refused.push_back(&step);
            listener.lines.clear();
            Solve(doc, kinematic);
            for (const Step* r : refused) {
                const std::vector<std::string> run = RunLines(listener, *r->line);
                const std::string said = kUnreadable + r->gone.string() + " (文件不存在)";
                ASSERT_FALSE(run.empty());
                EXPECT_EQ(run.back(), said) << Lines(run);
                EXPECT_TRUE(std::all_of(run.begin(), run.end() - 1, IsRunNote)) << "one reason alone\n" << Lines(run);
            }
            if (refused.size() == 1) {
                const std::vector<std::string> run = RunLines(listener, *geonet);
                EXPECT_TRUE(std::none_of(run.begin(), run.end(),
                                         [](const std::string& l) { return l.rfind(kUnreadable, 0) == 0; }))
                    << Lines(run);
                EXPECT_TRUE(HeldSolutionOf(*geonet) == geonetSolved) << "the other line is solved again";
            }
            EXPECT_EQ(listener.lines.back(), std::pair(0, std::string(step.closing)));
            EXPECT_EQ(listener.lastText, step.lastText);
            EXPECT_TRUE(HeldSolutionOf(*pair) == pairSolved) << "the refused line keeps its solution";
        }
        EXPECT_TRUE(HeldSolutionOf(*geonet) == geonetSolved);
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
    }
}

// The first solve after the import reads the epochs the import kept in
// memory; a file gone since is refused all the same, at either end of
// either kind, and no record is written.
TEST_F(ProcessingVanishedFile, TheFirstSolveAfterTheImportRefusesAFileGoneSince) {
    for (const bool kinematic : {false, true}) {
        for (const bool atStart : {true, false}) {
            const std::string name = std::string(kinematic ? "kinematic" : "static") + (atStart ? "-start" : "-end");
            SCOPED_TRACE(name);
            CVestrelDoc doc;
            RecordingListener listener;
            doc.SetListener(&listener);
            RecordingProgress progress;
            CMyLine* line = ImportGeonet(doc, name, kinematic, progress);
            ASSERT_NE(line, nullptr);
            const std::string gone = atStart ? line->GetStartFilePath() : line->GetEndFilePath();
            fs::remove(gone);
            listener.lines.clear();
            Solve(doc, kinematic);
            EXPECT_TRUE(Said(listener, kUnreadable + gone + " (文件不存在)"));
            EXPECT_TRUE(HeldSolutionOf(*line).Empty());
            doc.SetListener(nullptr);
            doc.OnCloseDocument();
        }
    }
}

// The baseline analysis walks the vector's files as the solve does: with a
// file gone it is refused too, and the vector keeps its solution.
TEST_F(ProcessingVanishedFile, TheAnalysisOfAVectorWhoseFileWentLeavesItsSolution) {
    CVestrelDoc doc;
    RecordingListener listener;
    doc.SetListener(&listener);
    RecordingProgress progress;
    CMyLine* line = ImportGeonet(doc, "analysis", false, progress);
    ASSERT_NE(line, nullptr);
    doc.OnProcessStatic();
    const HeldSolution before = HeldSolutionOf(*line);
    ASSERT_FALSE(before.Empty());
    fs::create_directories(fs::path(line->GetStartFilePath()).parent_path() / "Report" / "Static Baseline");
    fs::remove(line->GetEndFilePath());
    doc.OnAnalyseVectors();
    EXPECT_TRUE(HeldSolutionOf(*line) == before);
    doc.SetListener(nullptr);
    doc.OnCloseDocument();
}

// The dialog whose view breaks the first line's start file at its first
// epoch.
class BreakingMidWalk final : public HeadlessDialog {
public:
    std::function<void(const fs::path&)> breakFile;
    bool broken = false;

private:
    void AtFirstEpoch(const CMyLine& firstLine) override {
        broken = true;
        breakFile(firstLine.GetStartFilePath());
    }
};

// The start file emptied, or removed, while the run walks it, on the first
// solve (the kept epochs) and on a later one (the file read again): the
// run is not taken for a solution. A removed file's reads go on through the
// descriptor the run holds, and the run is refused all the same: the
// solution would stand for a file the surveyor no longer has.
TEST_F(ProcessingVanishedFile, AFileBrokenWhileTheRunReadsItRefusesTheRun) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> apply;
        const char* why;
    };
    const Case cases[] = {
        {"emptied", [](const fs::path& p) { std::ofstream(p, std::ios::trunc).close(); }, "解算中文件已改变"},
        {"removed", [](const fs::path& p) { fs::remove(p); }, "文件不存在"},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const bool kinematic : {false, true}) {
            for (const bool solvedBefore : {false, true}) {
                const std::string name = std::string(c.what) + (kinematic ? "-kinematic" : "-static") +
                                         (solvedBefore ? "-again" : "-first") + std::to_string(n++);
                SCOPED_TRACE(name);
                CVestrelDoc doc;
                BreakingMidWalk listener;
                listener.breakFile = [](const fs::path&) {};
                doc.SetListener(&listener);
                RecordingProgress progress;
                CMyLine* line = ImportGeonet(doc, name, kinematic, progress);
                ASSERT_NE(line, nullptr);
                if (solvedBefore) Solve(doc, kinematic);
                const HeldSolution before = HeldSolutionOf(*line);
                ASSERT_EQ(before.Empty(), !solvedBefore);

                listener.broken = false;
                listener.breakFile = c.apply;
                listener.lines.clear();
                Solve(doc, kinematic);
                ASSERT_TRUE(listener.broken) << "the run reached its first epoch";
                const std::string said = kUnreadable + line->GetStartFilePath() + " (" + c.why + ")";
                EXPECT_TRUE(Said(listener, said)) << said;
                EXPECT_TRUE(HeldSolutionOf(*line) == before) << "the line keeps the solution it had";
                doc.SetListener(nullptr);
                doc.OnCloseDocument();
            }
        }
    }
}

// A line solved and saved, its project opened again once a file is gone
// (the drive not plugged in this time): the solve is refused as in the
// session that solved it, and the line keeps the solution the project kept.
TEST_F(ProcessingVanishedFile, AProjectOpenedAgainWithoutItsFileRefusesTheSolve) {
    for (const bool kinematic : {false, true}) {
        for (const bool startEnd : {true, false}) {
            SCOPED_TRACE(std::string(kinematic ? "kinematic" : "static") + (startEnd ? ", start file" : ", end file"));
            const std::string name = std::string(kinematic ? "reopen-kinematic" : "reopen-static") +
                                     (startEnd ? "-start" : "-end");
            fs::path project, gone;
            HeldSolution before;
            {
                CVestrelDoc doc;
                RecordingListener listener;
                doc.SetListener(&listener);
                RecordingProgress progress;
                CMyLine* line = ImportGeonet(doc, name, kinematic, progress);
                ASSERT_NE(line, nullptr);
                Solve(doc, kinematic);
                before = HeldSolutionOf(*line);
                ASSERT_FALSE(before.Empty());
                project = m_root / name / "p.vtj";
                ASSERT_TRUE(doc.OnSaveDocument(project.string()));
                gone = startEnd ? line->GetStartFilePath() : line->GetEndFilePath();
                doc.SetListener(nullptr);
                doc.OnCloseDocument();
            }
            fs::remove(gone);
            CVestrelDoc doc;
            RecordingListener listener;
            doc.SetListener(&listener);
            doc.SetLibraries(m_templates.get(), m_datums.get(), nullptr);
            ASSERT_TRUE(doc.OpenProjectFile(project.string()));
            CMyLine* line = kinematic ? static_cast<CMyLine*>(doc.GetBaseline(0)) : doc.GetVector(0);
            ASSERT_NE(line, nullptr);
            // The record as the project file keeps it (its archive holds
            // less than the solve's own numbers).
            const HeldSolution kept = HeldSolutionOf(*line);
            ASSERT_EQ(kept.records.size(), before.records.size());
            ASSERT_EQ(kept.fixed, before.fixed);
            listener.lines.clear();
            Solve(doc, kinematic);
            const std::string said = kUnreadable + gone.string() + " (文件不存在)";
            EXPECT_TRUE(Said(listener, said)) << said;
            EXPECT_TRUE(HeldSolutionOf(*line) == kept) << "the line keeps the solution it had";
            doc.SetListener(nullptr);
            doc.OnCloseDocument();
        }
    }
}

}  // namespace
