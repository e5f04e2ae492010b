// The running program refuses a line whose observation file went away after
// it was solved, with the project still open, and says only that: a
// project of two lines, the 1.2 m pair's and the GEONET pair's, kinematic
// baselines or static vectors, is solved with real input (the baselines'
// popup, Ctrl+F2 for the vectors) and the processing dialog's close button,
// then solved again once a file of the 1.2 m pair has vanished, and once
// more after a GEONET file went too. The output pane's lines of each run,
// the dialog's last text (read while it is still open) and the list's rows
// are read from the program's dumped state: a refused line's lines are its
// header, the run's own notes and the file's name with why, nothing after
// it; the closing line and the dialog say how many lines were refused, and
// the refused line's row keeps its solution.
#include "controls/testing/WxTestEnvironment.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/SimulatorImportSupport.h"
#include "model/MyObject.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"
#include "platform/Programs.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

constexpr const char* kUnreadable = "观测文件无法读取: ";
constexpr const char* kLineHeader = "---------- ";

// What a dumped state says of the last processing run.
struct LastRun {
    // The output pane's lines from the run's first line header on, as
    // "kind text", each run's time as "Time:".
    std::vector<std::string> pane;
    std::string dialogText;   // the processing dialog's last text
    std::vector<std::string> rows;   // the list's rows, cells joined by '|'

    // The lines of the line whose header comes at `header`: up to the next
    // header or the closing line.
    std::vector<std::string> LineRun(size_t header) const {
        std::vector<std::string> run;
        for (size_t i = header + 1; i + 1 < pane.size() && pane[i].rfind(std::string("0 ") + kLineHeader, 0) != 0; ++i)
            run.push_back(pane[i]);
        return run;
    }
    // The row that names the file (its name with its extension).
    std::string RowOf(const std::string& fileTitle) const {
        for (const std::string& row : rows)
            if (row.find("|" + fileTitle + "|") != std::string::npos) return row;
        return {};
    }
};

std::string Text(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// The notes every run writes of itself: the kinematic run's start and the
// time the run took.
bool IsRunNote(const std::string& line) { return line == "0 载入基线处理数据..." || line == "0 Time:"; }

class VanishedFileProgram : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-vanished"); }
    void TearDown() override { fs::remove_all(m_dir); }

    // The two pairs' files copied into the project's folder, imported (for
    // kinematic lines the bases static, the rovers kinematic; else all
    // static) and saved as a project, solved at every second; the static
    // project can take the GEONET pair's vector more times.
    fs::path MakeProject(bool kinematic, int moreGeonetVectors = 0) {
        const fs::path pair = vtest::TestDataFile("static/matrtklib_1m_2024");
        const fs::path geonet = vtest::TestDataFile("static/geonet_0759_3040_2005");
        const fs::path folder = m_dir / "survey";
        fs::create_directories(folder);
        for (const char* name : {"base.obs", "rover.obs"}) fs::copy_file(pair / name, folder / name);
        for (const char* name : {"07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"})
            fs::copy_file(geonet / name, folder / name);
        const fs::path project = folder / "two.vtj";
        doctest::NavigationAnswer listener;
        listener.nav = {(pair / "base.nav").string()};
        CVestrelDoc doc;
        doc.SetListener(&listener);
        EXPECT_TRUE(doc.OnOpenDocument(project.string(), true));
        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        settings.minDurationMin = 1;
        settings.sampleIntervalMs = 1000;
        doctest::SilentProgress progress;
        const auto import = [&](std::vector<std::string> names, bool asKinematic) {
            for (std::string& name : names) name = (folder / name).string();
            doc.SetImportFiles(names);
            doc.StartImport(kImportRinex, asKinematic, &progress);
            EXPECT_TRUE(doc.WaitForImport());
        };
        if (kinematic) {
            import({"30400920.05o", "base.obs"}, false);
            import({"07590920.05o", "rover.obs"}, true);
        } else {
            import({"07590920.05o", "30400920.05o", "base.obs", "rover.obs"}, false);
        }
        EXPECT_EQ(kinematic ? doc.GetBaselineCount() : doc.GetVectorCount(), 2);
        if (moreGeonetVectors > 0) {
            CObsFile* ends[2] = {};
            for (int i = 0; i < doc.GetObsFileCount(); ++i) {
                const std::string name = fs::path(doc.GetObsFile(i)->GetFilePath()).filename().string();
                if (name == "30400920.05o") ends[0] = doc.GetObsFile(i);
                if (name == "07590920.05o") ends[1] = doc.GetObsFile(i);
            }
            for (int i = 0; i < moreGeonetVectors; ++i) {
                auto* vector = new CVector;
                EXPECT_TRUE(ends[0] && ends[1] && vector->Attach(ends[0], ends[1], 1, 1000.0, doc.GetConfig()));
                doc.AddObject(vector);
            }
        }
        EXPECT_TRUE(doc.OnSaveDocument(project.string()));
        doc.OnCloseDocument();
        doc.SetListener(nullptr);
        return project;
    }

    // Reads what a dumped state says of the last run, with the rows of the
    // list view of the type.
    LastRun ReadLastRun(const fs::path& state, int listType) {
        const fs::path out = m_dir / (state.stem().string() + ".txt");
        const platform::ProgramRun run = platform::StartProgram(
            "python3",
            {"-c",
             "import json,re,sys\n"
             "s=json.load(open(sys.argv[1],encoding='utf-8'))\n"
             "o=s['output']\n"
             "ends=[i for i,l in enumerate(o) if l['text'].startswith('所有基线已经被处理！') or "
             "(l['kind']==1 and l['text'].startswith('用户停止了解算'))]\n"
             "prev=ends[-2] if len(ends)>1 else -1\n"
             "start=next(i for i in range(prev+1,len(o)) if o[i]['text'].startswith('---------- '))\n"
             "lines=['pane %d %s'%(l['kind'],re.sub(r'^Time: .*','Time:',l['text'])) for l in o[start:]]\n"
             "lines+=['dialog '+c['text'] for d in s['dialogs'] if d['title']=='基线处理' for c in d['controls'] "
             "if c['id']==1257]\n"
             "v=[v for v in s['views'] if v['type']==" +
                 std::to_string(listType) +
                 "][0]\n"
                 "lines+=['row |'+'|'.join(r)+'|' for r in v['rows']]\n"
                 "open(sys.argv[2],'w',encoding='utf-8').write('\\n'.join(lines)+'\\n')\n",
             state.string(), out.string()},
            true);
        EXPECT_EQ(run.exitCode, 0) << progtest::ReadText(state);
        LastRun last;
        std::istringstream text(progtest::ReadText(out));
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("pane ", 0) == 0) last.pane.push_back(line.substr(5));
            if (line.rfind("dialog ", 0) == 0) last.dialogText = line.substr(7);
            if (line.rfind("row ", 0) == 0) last.rows.push_back(line.substr(4));
        }
        return last;
    }

    // The steps that solve every line of the list with real input, dump the
    // state (and picture the window) while the dialog still shows its last
    // text, then close it with the mouse.
    static std::vector<std::string> SolveAll(bool kinematic, const fs::path& dump) {
        std::vector<std::string> steps;
        if (kinematic) {
            // 解算基线, the first item of the popup, on both baselines.
            steps.push_back("select 0 1");
            for (const std::string& step : progtest::ChoosePopupItem(0, 1)) steps.push_back(step);
        } else {
            steps.push_back("key Ctrl+F2");
        }
        const fs::path picture = progtest::ArtefactFolder() /
                                 ("vanished-" + std::string(kinematic ? "kinematic-" : "static-") + dump.stem().string() +
                                  ".png");
        for (const std::string& step : {std::string("wait-control cancel enabled"), "dump " + dump.string(),
                                         "screenshot " + picture.string(), std::string("click cancel"),
                                         std::string("wait-idle")})
            steps.push_back(step);
        return steps;
    }

    void SolveAndRefuse(bool kinematic) {
        VTEST_REQUIRE_DATA(vtest::TestDataFile("static/matrtklib_1m_2024") / "rover.obs");
        VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005") / "07590920.05o");
        const fs::path project = MakeProject(kinematic);
        const fs::path folder = project.parent_path();
        const int list = kinematic ? kObjectTypeBaseline : kObjectTypeVector;
        // The 1.2 m pair's file that vanishes first, then GEONET's rover.
        const fs::path gone[] = {folder / (kinematic ? "base.obs" : "rover.obs"), folder / "07590920.05o"};
        const fs::path dumps[] = {m_dir / "solved.json", m_dir / "one-gone.json", m_dir / "both-gone.json"};
        std::vector<std::string> script = {"task " + std::to_string(list)};
        for (int run = 0; run < 3; ++run) {
            if (run > 0) script.push_back("remove-file " + gone[run - 1].string());
            for (const std::string& step : SolveAll(kinematic, dumps[run])) script.push_back(step);
        }
        ProgramRun program(m_dir);
        program.SetTimeLimit(300);
        const std::string state = program.Run(script, {project.string()});
        ASSERT_EQ(program.ExitCode(), 0) << state;

        const LastRun solved = ReadLastRun(dumps[0], list);
        std::printf("solved:\n%sdialog: %s\n%s", Text(solved.pane).c_str(), solved.dialogText.c_str(),
                    Text(solved.rows).c_str());
        ASSERT_FALSE(solved.pane.empty());
        EXPECT_EQ(solved.pane.back(), "0 所有基线已经被处理！");
        EXPECT_EQ(solved.dialogText, "解算完成");
        EXPECT_EQ(progtest::Count(Text(solved.pane), kUnreadable), 0);
        const std::string pairRow = solved.RowOf("rover.obs"), geonetRow = solved.RowOf("07590920.05o");
        ASSERT_FALSE(pairRow.empty()) << Text(solved.rows);
        ASSERT_FALSE(geonetRow.empty()) << Text(solved.rows);
        if (kinematic) {
            EXPECT_NE(pairRow.find("|301|297|"), std::string::npos) << pairRow;
        }

        for (int refused = 1; refused <= 2; ++refused) {
            const LastRun last = ReadLastRun(dumps[refused], list);
            std::printf("%d gone:\n%sdialog: %s\n%s", refused, Text(last.pane).c_str(), last.dialogText.c_str(),
                        Text(last.rows).c_str());
            ASSERT_FALSE(last.pane.empty());
            const std::string count = "其中 " + std::to_string(refused) + " 条基线被拒绝解算";
            EXPECT_EQ(last.pane.back(), "0 所有基线已经被处理！" + count);
            EXPECT_EQ(last.dialogText, "解算完成，" + count);
            int refusedRuns = 0;
            for (size_t i = 0; i < last.pane.size(); ++i) {
                if (last.pane[i].rfind(std::string("0 ") + kLineHeader, 0) != 0) continue;
                const std::vector<std::string> run = last.LineRun(i);
                const auto said = std::find_if(run.begin(), run.end(), [](const std::string& l) {
                    return l.rfind(std::string("0 ") + kUnreadable, 0) == 0;
                });
                if (said == run.end()) continue;
                ++refusedRuns;
                // The refusal is the run's last word, its only reason.
                EXPECT_EQ(said, run.end() - 1) << Text(run);
                EXPECT_TRUE(std::all_of(run.begin(), said, IsRunNote)) << Text(run);
            }
            EXPECT_EQ(refusedRuns, refused) << Text(last.pane);
            for (int g = 0; g < refused; ++g) {
                const std::string said = "0 " + std::string(kUnreadable) + gone[g].string() + " (文件不存在)";
                EXPECT_EQ(progtest::Count(Text(last.pane), said + "\n"), 1) << said << "\n" << Text(last.pane);
            }
            EXPECT_EQ(last.RowOf("rover.obs"), pairRow) << "the refused line keeps its solution";
            if (refused == 2) {
                EXPECT_EQ(last.RowOf("07590920.05o"), geonetRow) << "the refused line keeps its solution";
            }
        }
    }

    // The two lines solved with real input, then solved again with the
    // workers held at their first message to the processing dialog: a real
    // click on the stop button, then the workers let go. The stop lands in
    // the first line's run, at its start.
    void StopAResolve(bool kinematic) {
        VTEST_REQUIRE_DATA(vtest::TestDataFile("static/matrtklib_1m_2024") / "rover.obs");
        VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005") / "07590920.05o");
        const fs::path project = MakeProject(kinematic);
        const int list = kinematic ? kObjectTypeBaseline : kObjectTypeVector;
        const fs::path solvedDump = m_dir / "solved.json", stoppedDump = m_dir / "stopped.json";
        std::vector<std::string> script = {"task " + std::to_string(list)};
        for (const std::string& step : SolveAll(kinematic, solvedDump)) script.push_back(step);
        script.push_back("hold-worker");
        if (kinematic) {
            script.push_back("select 0 1");
            for (const std::string& step : progtest::ChoosePopupItem(0, 1)) script.push_back(step);
        } else {
            script.push_back("key Ctrl+F2");
        }
        const fs::path picture = progtest::ArtefactFolder() /
                                 (std::string("stopped-resolve-") + (kinematic ? "kinematic" : "static") + ".png");
        for (const std::string& step : {std::string("wait-dialog"), std::string("click ok"),
                                         std::string("release-worker"), std::string("wait-closed"),
                                         std::string("wait-idle"), "screenshot " + picture.string(),
                                         "dump " + stoppedDump.string()})
            script.push_back(step);
        ProgramRun program(m_dir);
        program.SetTimeLimit(300);
        const std::string state = program.Run(script, {project.string()});
        ASSERT_EQ(program.ExitCode(), 0) << state;

        const LastRun solved = ReadLastRun(solvedDump, list);
        const LastRun stopped = ReadLastRun(stoppedDump, list);
        std::printf("solved:\n%s%sstopped:\n%s%s", Text(solved.pane).c_str(), Text(solved.rows).c_str(),
                    Text(stopped.pane).c_str(), Text(stopped.rows).c_str());
        ASSERT_FALSE(solved.pane.empty());
        EXPECT_EQ(solved.pane.back(), "0 所有基线已经被处理！");
        ASSERT_EQ(solved.rows.size(), 2u);
        if (kinematic) {
            EXPECT_NE(solved.RowOf("rover.obs").find("|301|297|"), std::string::npos) << solved.RowOf("rover.obs");
        } else {
            for (const std::string& row : solved.rows) EXPECT_NE(row.find("|固定|"), std::string::npos) << row;
        }

        // The run's one header: the line the stop landed in.
        ASSERT_FALSE(stopped.pane.empty());
        const std::string header = stopped.pane.front();
        const std::string prefix = std::string("0 ") + kLineHeader, suffix = " ----------";
        ASSERT_EQ(header.rfind(prefix, 0), 0u) << Text(stopped.pane);
        ASSERT_GT(header.size(), prefix.size() + suffix.size());
        const std::string first = header.substr(prefix.size(), header.size() - prefix.size() - suffix.size());
        EXPECT_EQ(progtest::Count(Text(stopped.pane), prefix), 1) << "no line starts after the stop\n"
                                                                  << Text(stopped.pane);
        ASSERT_GE(stopped.pane.size(), 3u);
        const std::vector<std::string> tail(stopped.pane.end() - 3, stopped.pane.end());
        EXPECT_EQ(tail[0], "1 用户停止了解算") << Text(stopped.pane);
        EXPECT_EQ(tail[1], "1 " + first + ": 解算中被用户停止，保留原有解算结果") << Text(stopped.pane);
        EXPECT_EQ(tail[2].rfind("1 ", 0), 0u);
        EXPECT_NE(tail[2].find(": 用户停止了解算，未处理"), std::string::npos) << Text(stopped.pane);
        EXPECT_EQ(progtest::Count(Text(stopped.pane), "未解算"), 0) << Text(stopped.pane);
        // Both lines keep what they had: the stopped one and the one never reached.
        EXPECT_EQ(stopped.rows, solved.rows);
    }

    fs::path m_dir;
};

// A project whose two lines were solved (the 1.2 m pair's and the GEONET
// pair's), solved again and stopped with a real click at a known point, the
// first line's start: that line keeps the solution it had, static and
// kinematic, and the pane says it was stopped and kept it. (The stopped
// vector read 未解算 and had lost its fixed vector; the stopped baseline
// had lost its 301 epochs.)
TEST_F(VanishedFileProgram, AStoppedResolveKeepsTheVectorOfTheLineItStoppedIn) { StopAResolve(false); }

TEST_F(VanishedFileProgram, AStoppedResolveKeepsTheEpochsOfTheBaselineItStoppedIn) { StopAResolve(true); }

// Thirty-two vectors, the 1.2 m pair's first, then the GEONET pair's many
// times over (far more work than the click takes to arrive), solved with
// Ctrl+F2 once the 1.2 m pair's rover is gone and stopped with a real click
// on the dialog's stop button as soon as it shows: wherever the stop lands,
// each line the run reached and refused names its file with why, none of
// them is said to be stopped while solved, the lines the stop left are
// named, and the closing line counts the refusals said. (The stop threw
// before the refusal's texts: "用户停止了解算" and "3040->0759: 解算中被用户
// 停止，未解算", the vanished file never named, no count.)
TEST_F(VanishedFileProgram, AStoppedRunNamesEachRefusedLineAndCountsThem) {
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/matrtklib_1m_2024") / "rover.obs");
    VTEST_REQUIRE_DATA(vtest::TestDataFile("static/geonet_0759_3040_2005") / "07590920.05o");
    constexpr int kLines = 32;
    const fs::path project = MakeProject(false, kLines - 2);
    const fs::path gone = project.parent_path() / "rover.obs";
    const fs::path dump = m_dir / "stopped.json";
    const std::vector<std::string> script = {"task " + std::to_string(kObjectTypeVector), "remove-file " + gone.string(),
                                             "key Ctrl+F2", "wait-dialog", "click ok", "wait-closed", "wait-idle",
                                             "dump " + dump.string()};
    ProgramRun program(m_dir);
    program.SetTimeLimit(300);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    {
        const LastRun last = ReadLastRun(dump, kObjectTypeVector);
        std::printf("stopped:\n%s", Text(last.pane).c_str());
        const auto stop = std::find_if(last.pane.begin(), last.pane.end(),
                                       [](const std::string& l) { return l.rfind("1 用户停止了解算", 0) == 0; });
        ASSERT_NE(stop, last.pane.end()) << "the run was stopped\n" << Text(last.pane);
        int started = 0, refused = 0;
        bool lastRefused = false;
        for (size_t i = 0; i < last.pane.size() && last.pane.begin() + static_cast<long>(i) < stop; ++i) {
            if (last.pane[i].rfind(std::string("0 ") + kLineHeader, 0) != 0) continue;
            ++started;
            std::vector<std::string> lines;
            for (size_t j = i + 1; j < last.pane.size() && last.pane.begin() + static_cast<long>(j) < stop &&
                                   last.pane[j].rfind(std::string("0 ") + kLineHeader, 0) != 0;
                 ++j)
                lines.push_back(last.pane[j]);
            const auto said = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.rfind(std::string("0 ") + kUnreadable, 0) == 0;
            });
            lastRefused = said != lines.end();
            if (!lastRefused) continue;
            ++refused;
            // The file the line lost, named with why, as its run's last word.
            EXPECT_EQ(said, lines.end() - 1) << Text(lines);
            EXPECT_EQ(*said, "0 " + std::string(kUnreadable) + gone.string() + " (文件不存在)");
        }
        ASSERT_GE(started, 1) << Text(last.pane);
        const std::string count = refused > 0 ? "，其中 " + std::to_string(refused) + " 条基线被拒绝解算" : "";
        EXPECT_EQ(*stop, "1 用户停止了解算" + count) << Text(last.pane);
        // After the closing line: the line the stop left unsolved, unless
        // its run was refused, then each line it never reached.
        const int stoppedIn = progtest::Count(Text(last.pane), ": 解算中被用户停止，未解算\n");
        const int notReached = progtest::Count(Text(last.pane), ": 用户停止了解算，未处理\n");
        if (lastRefused) {
            EXPECT_EQ(stoppedIn, 0) << "a refused line is not said to be stopped\n" << Text(last.pane);
        }
        EXPECT_LE(stoppedIn, 1) << Text(last.pane);
        EXPECT_EQ(started + notReached, kLines) << Text(last.pane);
        EXPECT_GE(notReached, kLines / 2) << "the click came early in the run\n" << Text(last.pane);
        std::printf("%d started, %d refused, %d stopped in, %d not reached\n", started, refused, stoppedIn,
                    notReached);
    }
}

TEST_F(VanishedFileProgram, KinematicBaselinesWhoseFileVanishedSayOnlyWhyAndTheRunCountsThem) {
    SolveAndRefuse(true);
}

TEST_F(VanishedFileProgram, StaticVectorsWhoseFileVanishedSayOnlyWhyAndTheRunCountsThem) {
    SolveAndRefuse(false);
}

}  // namespace
