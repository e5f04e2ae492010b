// The running program refuses a kinematic baseline whose base file went
// away after it was solved, with the project still open: the 1.2 m pair is
// solved with real clicks on the toolbar and the dialog, its base file then
// vanishes and the baseline is solved again. The output pane names the
// file and why, and the baseline list still shows the first solution.
#include "controls/testing/WxTestEnvironment.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "document/tests/SimulatorImportSupport.h"
#include "model/MyObject.h"
#include "platform/Programs.h"
#include "platform/testing/TestData.h"
#include "processing/BlProcessConfig.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;

class VanishedFileProgram : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-vanished"); }
    void TearDown() override { fs::remove_all(m_dir); }

    // The output pane's lines of a dumped state after its last line that
    // starts a run ("---------- ... ----------"), one a line as "kind text",
    // then "rows" and the baseline list's first row: its epochs and fixed
    // epochs.
    std::string LastRunAndBaselineRow(const fs::path& state) {
        const fs::path out = m_dir / (state.stem().string() + ".txt");
        const platform::ProgramRun run = platform::StartProgram(
            "python3",
            {"-c",
             "import json,sys\n"
             "s=json.load(open(sys.argv[1],encoding='utf-8'))\n"
             "o=s['output']\n"
             "start=max(i for i,l in enumerate(o) if l['text'].startswith('----------'))\n"
             "lines=['%d %s'%(l['kind'],l['text']) for l in o[start+1:]]\n"
             "v=[v for v in s['views'] if v['type']==" +
                 std::to_string(kObjectTypeBaseline) +
                 "][0]\n"
                 "lines.append('rows %s %s'%(v['rows'][0][4],v['rows'][0][5]))\n"
                 "open(sys.argv[2],'w',encoding='utf-8').write('\\n'.join(lines)+'\\n')\n",
             state.string(), out.string()},
            true);
        EXPECT_EQ(run.exitCode, 0) << progtest::ReadText(state);
        return progtest::ReadText(out);
    }

    fs::path m_dir;
};

TEST_F(VanishedFileProgram, ABaselineSolvedBeforeIsRefusedOnceItsBaseFileVanishes) {
    const fs::path pair = vtest::TestDataFile("static/matrtklib_1m_2024");
    VTEST_REQUIRE_DATA(pair / "rover.obs");
    // The pair's files copied into the project's folder, imported (the base
    // static, the rover kinematic) and saved as a project.
    const fs::path folder = m_dir / "survey";
    fs::create_directories(folder);
    for (const char* name : {"base.obs", "rover.obs"}) fs::copy_file(pair / name, folder / name);
    const fs::path project = folder / "pair.vtj";
    {
        doctest::NavigationAnswer listener;
        listener.nav = {(pair / "base.nav").string()};
        CVestrelDoc doc;
        doc.SetListener(&listener);
        ASSERT_TRUE(doc.OnOpenDocument(project.string(), true));
        CBlProcessConfig& settings = *doc.GetBlProcessConfig();
        settings.minDurationMin = 1;
        settings.sampleIntervalMs = 1000;
        doctest::SilentProgress progress;
        doc.SetImportFiles({(folder / "base.obs").string()});
        doc.StartImport(kImportRinex, false, &progress);
        ASSERT_TRUE(doc.WaitForImport());
        doc.SetImportFiles({(folder / "rover.obs").string()});
        doc.StartImport(kImportRinex, true, &progress);
        ASSERT_TRUE(doc.WaitForImport());
        ASSERT_EQ(doc.GetBaselineCount(), 1);
        ASSERT_TRUE(doc.OnSaveDocument(project.string()));
        doc.OnCloseDocument();
        doc.SetListener(nullptr);
    }

    // 解算基线, the first item of the baseline's popup in the list, then the
    // dialog's close button once the run has ended.
    std::vector<std::string> solve = {"select 0"};
    for (const std::string& step : progtest::ChoosePopupItem(0, 1)) solve.push_back(step);
    for (const char* step : {"wait-control cancel enabled", "click cancel", "wait-idle"}) solve.push_back(step);
    const fs::path solved = m_dir / "solved.json";
    std::vector<std::string> script = {"task 13"};
    script.insert(script.end(), solve.begin(), solve.end());
    script.push_back("dump " + solved.string());
    script.push_back("remove-file " + (folder / "base.obs").string());
    script.insert(script.end(), solve.begin(), solve.end());
    ProgramRun program(m_dir);
    program.SetTimeLimit(240);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const std::string first = LastRunAndBaselineRow(solved);
    std::printf("first solve:\n%s", first.c_str());
    EXPECT_NE(first.find("\nrows 301 297\n"), std::string::npos) << first;

    const fs::path again = m_dir / "again.json";
    std::ofstream(again) << state;
    const std::string second = LastRunAndBaselineRow(again);
    std::printf("after the base file vanished:\n%s", second.c_str());
    const std::string said = "0 观测文件无法读取: " + (folder / "base.obs").string() + " (文件不存在)\n";
    EXPECT_NE(second.find(said), std::string::npos) << said << second;
    EXPECT_NE(second.find("\nrows 301 297\n"), std::string::npos) << "the baseline keeps its solution\n" << second;
}

}  // namespace
