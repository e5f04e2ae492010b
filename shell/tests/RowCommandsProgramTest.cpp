// The list views' row commands in the running program, chosen from their
// popup menus with real input (a right click on the row, the menu walked
// with the arrow keys): processing, analysing and reporting only the chosen
// vector, an observation file's antenna from the library reaching the next
// solve, and a kinematic file's point-time file.
#include "document/AntennaLib.h"
#include "document/LibraryFiles.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "obsio/ObsFile.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using progtest::ChoosePopupItem;
using progtest::Count;
using progtest::ProgramRun;
using progtest::ReadText;

struct DumpedVector {
    bool solved = false;
    double length = 0, dX = 0, dY = 0, dZ = 0;
};

// The vectors of a dumped state, in set order.
std::vector<DumpedVector> VectorsOf(const std::string& state) {
    std::vector<DumpedVector> vectors;
    const size_t list = state.find("\"vectorList\": [");
    if (list == std::string::npos) return vectors;
    const std::string text = state.substr(list, state.find(']', list) - list);
    static const std::regex entry(R"(\{"name": "[^"]*"(, "solution": "[^"]*", "length": ([-0-9.]+), "rms": [-0-9.]+, "dX": ([-0-9.]+), "dY": ([-0-9.]+), "dZ": ([-0-9.]+))?\})");
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
        DumpedVector v;
        v.solved = (*it)[1].matched;
        if (v.solved) {
            v.length = std::stod((*it)[2]);
            v.dX = std::stod((*it)[3]);
            v.dY = std::stod((*it)[4]);
            v.dZ = std::stod((*it)[5]);
        }
        vectors.push_back(v);
    }
    return vectors;
}

// The popup's n-th item (from 1), walked to with the arrow keys and taken.
class RowCommandsProgram : public ::testing::Test {
protected:
    void SetUp() override { m_dir = vtest::TestScratchFolder("vestrel-row-commands"); }

    // The GEONET pair and a third station: the 3040 file again under the
    // marker name 3041 (a copy in the test's folder), so the project has
    // two vectors from 0759, to 3040 and to 3041.
    fs::path MakeTwoVectorProject() {
        const fs::path folder = m_dir / "project";
        fs::create_directories(folder);
        const fs::path path = folder / "two.vtj";
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) return {};
        const fs::path copy = folder / "30410920.05o";
        std::string text = ReadText(doctest::PairFile("30400920.05o"));
        text.replace(text.find("3040    "), 4, "3041");
        std::ofstream(copy, std::ios::binary) << text;
        fs::copy_file(doctest::PairFile("30400920.05n"), folder / "30410920.05n");
        CObsFile* third = doctest::OpenStatic(copy);
        if (!third) return {};
        doc.AddObject(third);
        auto* station = new CStation;
        station->AttachObsFile(third);
        doc.AddObject(station);
        auto* vector = new CVector;
        CObsFile* base = nullptr;
        for (int i = 0; i < doc.GetObsFileCount(); ++i)
            if (doc.GetObsFile(i)->GetMarkerName() == "0759") base = doc.GetObsFile(i);
        if (!base || !vector->Attach(base, third, 1, 1000.0, doc.GetConfig())) {
            delete vector;
            return {};
        }
        doc.AddObject(vector);
        EXPECT_TRUE(doc.SaveProjectFile(path.string()));
        // The rows show the vectors in the project's order.
        for (int i = 0; i < doc.GetVectorCount(); ++i)
            (doc.GetVector(i)->GetName().find("3041") != std::string::npos ? m_row3041 : m_row3040) = i;
        return path;
    }

    int m_row3040 = -1, m_row3041 = -1;

    static std::string Shot(const std::string& name) {
        return "screenshot " + (progtest::ArtefactFolder() / (name + ".png")).string();
    }

    static void Append(std::vector<std::string>& script, const std::vector<std::string>& steps) {
        script.insert(script.end(), steps.begin(), steps.end());
    }

    fs::path m_dir;
};

TEST_F(RowCommandsProgram, TheChosenVectorIsSolvedAnalysedAndReportedAlone) {
    const fs::path project = MakeTwoVectorProject();
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path first = m_dir / "first.json";
    const fs::path second = m_dir / "second.json";
    const fs::path analysing = m_dir / "analysing.json";
    const int a = m_row3040, b = m_row3041;
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::vector<std::string> script = {"task 12", "select " + std::to_string(a)};
    // 解算基线 is the popup's first item: the vector to 3040 alone.
    Append(script, ChoosePopupItem(a, 1, "row-vector-popup"));
    Append(script, {"wait-control cancel enabled", Shot("row-process-first"), "button cancel", "dump " + first.string()});
    // Then the vector to 3041 alone: the first keeps its result.
    Append(script, {"select " + std::to_string(b)});
    Append(script, ChoosePopupItem(b, 1));
    Append(script, {"wait-control cancel enabled", "button cancel", "dump " + second.string()});
    // 基线报告 (third item): the report view shows its page.
    Append(script, ChoosePopupItem(b, 3));
    // The page loads before the list is turned to: a loading page on a
    // loaded display can still hold the keyboard when the next popup opens.
    Append(script, {"wait-report", Shot("row-report"), "task 12"});
    // 分析基线 (ninth item) of the second vector.
    Append(script, ChoosePopupItem(b, 9));
    Append(script, {"wait-dialog", "button ok", "dump " + analysing.string(), Shot("row-analyse"), "button ok", "wait-closed"});
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const std::string afterFirst = ReadText(first);
    const std::vector<DumpedVector> one = VectorsOf(afterFirst);
    ASSERT_EQ(one.size(), 2u) << afterFirst;
    EXPECT_TRUE(one[size_t(a)].solved) << afterFirst;
    EXPECT_FALSE(one[size_t(b)].solved) << "only the chosen vector is solved:\n" << afterFirst;
    EXPECT_NEAR(one[size_t(a)].length, 3335.3895, 0.02);

    const std::string afterSecond = ReadText(second);
    const std::vector<DumpedVector> two = VectorsOf(afterSecond);
    ASSERT_EQ(two.size(), 2u) << afterSecond;
    ASSERT_TRUE(two[size_t(b)].solved) << afterSecond;
    EXPECT_NEAR(two[size_t(b)].length, one[size_t(a)].length, 0.02) << "the same data under another name";
    EXPECT_EQ(two[size_t(a)].dX, one[size_t(a)].dX) << "the first vector keeps its result";
    EXPECT_EQ(two[size_t(a)].dZ, one[size_t(a)].dZ);
    // Each run processed its one line: one heading per run in the output.
    EXPECT_EQ(Count(afterFirst, "\"text\": \"---------- "), 1) << afterFirst;
    EXPECT_EQ(Count(afterFirst, "\"text\": \"---------- 0759->3040 ----------\""), 1) << afterFirst;
    EXPECT_EQ(Count(afterSecond, "\"text\": \"---------- "), 2) << afterSecond;
    EXPECT_EQ(Count(afterSecond, "\"text\": \"---------- 0759->3041 ----------\""), 1) << afterSecond;

    // The analysis works on the second vector alone.
    const std::string during = ReadText(analysing);
    EXPECT_NE(during.find("\"title\": \"07590920-30410920\""), std::string::npos) << during;
    EXPECT_EQ(during.find("\"title\": \"07590920-30400920\""), std::string::npos) << during;

    // The report of the focused vector is shown in the report view.
    EXPECT_NE(state.find("Static Baseline"), std::string::npos) << state;
}

// 天线修改 on the observation list takes an antenna of the program's library;
// the next static solve uses its height: the vector moves by the 0.5 m the
// library antenna adds from its bottom to its phase centre.
TEST_F(RowCommandsProgram, AnAntennaFromTheLibraryReachesTheNextSolve) {
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "antenna.vtj";
    int row0759 = -1;
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
        for (int i = 0; i < doc.GetObsFileCount(); ++i)
            if (doc.GetObsFile(i)->GetMarkerName() == "0759") row0759 = i;
    }
    ASSERT_GE(row0759, 0);
    ProgramRun program(m_dir);
    {
        // The user's antenna library holds a model 0.3 + 0.2 m from its bottom to its phase centre.
        LibraryFolders folders;
        folders.user = program.DataDir();
        CAntennaLib library(folders);
        CAntenna antenna;
        antenna.name = "VESTREL TEST ANT";
        antenna.h0 = 0.3;
        antenna.h1 = 0.2;
        ASSERT_TRUE(library.Add(antenna));
        ASSERT_TRUE(library.Save());
    }
    const fs::path before = m_dir / "before.json";
    std::vector<std::string> script = {"32778", "wait-control cancel enabled", "button cancel", "dump " + before.string(),
                                       "task 11", "select " + std::to_string(row0759)};
    Append(script, ChoosePopupItem(row0759, 1, "row-obs-popup"));
    Append(script, {"wait-dialog", "set 1170 VESTREL TEST ANT", "set 1168 1", Shot("row-antenna"), "button ok",
                    "32778", "wait-control cancel enabled", "button cancel"});
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    const std::vector<DumpedVector> old = VectorsOf(ReadText(before));
    const std::vector<DumpedVector> now = VectorsOf(state);
    ASSERT_EQ(old.size(), 1u);
    ASSERT_EQ(now.size(), 1u);
    ASSERT_TRUE(old[0].solved && now[0].solved) << state;
    const double moved = std::sqrt(std::pow(now[0].dX - old[0].dX, 2) + std::pow(now[0].dY - old[0].dY, 2) +
                                   std::pow(now[0].dZ - old[0].dZ, 2));
    EXPECT_NEAR(moved, 0.5, 0.05) << state;
    // The list shows the new type, and the user was told to solve again.
    EXPECT_NE(state.find("\"VESTREL TEST ANT\""), std::string::npos) << state;
    EXPECT_NE(state.find("如果观测文件属性发生变化，请重新解算基线和网平差!"), std::string::npos);
}

// 星历管理 from an observation file's popup: the dialog's 增加, clicked,
// opens the file chooser titled 增加, the button's label without its
// mnemonic's mark.
TEST_F(RowCommandsProgram, TheNavigationFileChooserIsTitledWithoutTheMnemonic) {
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "nav.vtj";
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
    }
    const fs::path nav = folder / "brdc0920.05n";
    fs::copy_file(doctest::PairFile("30400920.05n"), nav);
    const fs::path shown = m_dir / "shown.json";
    std::vector<std::string> script = {"task 11", "select 0"};
    Append(script, ChoosePopupItem(0, 2));
    Append(script, {"wait-dialog", "files " + nav.string(), "click 1006", Shot("ephemeris-dialog"),
                    "dump " + shown.string(), "button ok"});
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    const std::string dump = ReadText(shown);
    EXPECT_NE(dump.find("{\"title\": \"星历文件\""), std::string::npos) << "the dialog is open\n" << dump;
    EXPECT_NE(dump.find("\"fileDialogs\": [{\"title\": \"增加\", \"wildcard\": "), std::string::npos) << dump;
    EXPECT_EQ(dump.find("&增加\", \"wildcard"), std::string::npos) << dump;
}

// 导入RTK点 reads a point-time file into a kinematic observation file; the
// points are in the project once it is saved (Ctrl+S, a real key chord).
TEST_F(RowCommandsProgram, RtkPointsComeFromAPointTimeFile) {
    const fs::path rover = vtest::TestDataFile("kinematic/yamatogawa_2010/yamatogawa_rover.obs");
    if (!fs::exists(rover)) GTEST_SKIP() << "the kinematic data of the shared data is missing";
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path project = folder / "points.vtj";
    int kinematicRow = -1;
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        auto file = std::make_unique<CObsFile>();
        ASSERT_GE(file->OpenFile(rover.string(), 2, true), 0);
        file->ScanEpochs();
        doc.AddObject(file.release());
        ASSERT_TRUE(doc.SaveProjectFile(project.string()));
        for (int i = 0; i < doc.GetObsFileCount(); ++i)
            if (doc.GetObsFile(i)->IsKinematic()) kinematicRow = i;
    }
    ASSERT_GE(kinematicRow, 0);
    // The rover stood on three points (label, three unused fields, antenna
    // height, seconds on the point, start time).
    const fs::path points = m_dir / "points.txt";
    std::ofstream(points) << "Name,B,L,H,AntH,Duration,Time\n"
                          << "K1,0,0,0,1.500,30,2010/01/06 05:57:10\n"
                          << "K2,0,0,0,1.500,30,2010/01/06 05:58:00\n"
                          << "K3,0,0,0,1.600,20,2010/01/06 05:59:00\n";
    std::vector<std::string> script = {"task 11", "select " + std::to_string(kinematicRow), "files " + points.string()};
    // The arrow keys skip greyed items: Rinex转换 is greyed for a RINEX
    // file, so 导入RTK点 is the fourth item the keys reach.
    Append(script, ChoosePopupItem(kinematicRow, 4, "row-obs-kinematic-popup"));
    Append(script, {Shot("row-rtk-points"), "key Ctrl+S", "wait-command " + std::to_string(cmd::kSave)});
    ProgramRun program(m_dir);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"text\": \"导入成功，你可以重新处理动态基线并查看结果\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"modified\": false"), std::string::npos) << "Ctrl+S saved the project";
    EXPECT_NE(state.find("\"dialogs\": []"), std::string::npos) << "and opened no settings sheet";

    CVestrelDoc saved;
    ASSERT_TRUE(saved.OnOpenDocument(project.string(), false));
    int found = 0;
    for (int i = 0; i < saved.GetObsFileCount(); ++i)
        if (saved.GetObsFile(i)->IsKinematic()) found = saved.GetObsFile(i)->GetCollectPoints().GetPointCount();
    EXPECT_EQ(found, 3);
}

}  // namespace
