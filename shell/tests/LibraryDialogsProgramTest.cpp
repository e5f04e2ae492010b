// The library and file dialogs in the running program, each opened from its
// command and filled through the test hook; screenshots are kept for people
// to look at.
#include "document/AntennaLib.h"
#include "document/LibraryFiles.h"
#include "document/ProjectTemplate.h"
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "model/VestrelConfig.h"
#include "platform/testing/ScratchFolder.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using progtest::Count;
using progtest::ProgramRun;
using progtest::ReadText;

class LibraryDialogsProgram : public ::testing::Test {
protected:
    void SetUp() override { m_dir = vtest::TestScratchFolder("vestrel-library-dialogs"); }

    // The GEONET pair saved as a project file by the document.
    fs::path MakePairProject(const std::string& name) {
        const fs::path folder = m_dir / "project";
        fs::create_directories(folder);
        const fs::path path = folder / (name + ".vtj");
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) return {};
        EXPECT_TRUE(doc.SaveProjectFile(path.string()));
        return path;
    }

    static std::string Shot(const char* name) { return "screenshot " + (progtest::ArtefactFolder() / name).string(); }

    fs::path m_dir;
};

// A template made in the manager of the new-project dialog is chosen there;
// the new project records it and the store keeps it.
TEST_F(LibraryDialogsProgram, NewProjectFromATemplateMadeInTheManager) {
    const fs::path folder = m_dir / "new";
    fs::create_directories(folder);
    ProgramRun program(m_dir);
    const std::string state = program.Run({
        "57600",
        "button 1355",        // 修改模板...
        "button 1006",        // 新建...
        "set 1331 测区模板",
        "set 1328 GNSS V60",
        Shot("template-sheet.png"),
        "button ok",          // the sheet stores the template
        Shot("template-manager.png"),
        "button ok",          // the manager closes
        "set 1208 测区模板",
        "set 1357 " + folder.string(),
        "set 1010 survey",
        Shot("new-project.png"),
        "answer ok",
        "button ok",
    });
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("项目模板:测区模板"), std::string::npos) << "the confirmation names the template";
    ASSERT_TRUE(fs::exists(folder / "survey.vtj"));

    CVestrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument((folder / "survey.vtj").string(), false));
    EXPECT_EQ(doc.GetConfig()->GetTemplateName(), "测区模板");
    LibraryFolders folders;
    folders.user = program.DataDir();
    CProjectTemplate store(folders);
    ASSERT_TRUE(store.Select("测区模板"));
    EXPECT_EQ(store.GetDevice(), "GNSS V60");
    for (const char* shot : {"template-sheet.png", "template-manager.png", "new-project.png"})
        EXPECT_TRUE(fs::exists(progtest::ArtefactFolder() / shot)) << shot;
}

// A model added in the antenna manager reaches the user's antenna list.
TEST_F(LibraryDialogsProgram, AnAntennaAddedInTheManagerIsKept) {
    const fs::path project = MakePairProject("antenna");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {
            "32874",
            "button 1006",  // &添加...
            "set 1162 TEST ANTENNA 01",
            "set 1160 0.1325",
            "set 1161 0.0650",
            Shot("antenna-editor.png"),
            "button ok",
            Shot("antenna-manager.png"),
            "button ok",  // &关闭
        },
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;
    LibraryFolders folders;
    folders.user = program.DataDir();
    CAntennaLib library(folders);
    CAntenna added;
    ASSERT_TRUE(library.GetAntenna("TEST ANTENNA 01", added)) << ReadText(program.DataDir() / kAntennaLibFileName);
    EXPECT_DOUBLE_EQ(added.R0, 0.1325);
    EXPECT_DOUBLE_EQ(added.h0, 0.065);
}

// The file cut started in its dialog writes the pieces beside the file; the
// close button waits for the worker. Each piece's header gives the piece's
// own first epoch, as its first epoch line writes it (3040's hour at 30 s:
// 00:00:00.000 and 00:29:59.998).
TEST_F(LibraryDialogsProgram, AFileCutInTheDialogWritesItsPieces) {
    const fs::path source = doctest::PairFile("30400920.05o");
    const fs::path project = MakePairProject("cut");
    if (project.empty() || !fs::exists(source)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const fs::path input = m_dir / "cut" / "30400920.05o";
    fs::create_directories(input.parent_path());
    fs::copy_file(source, input);
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {
            "33019",
            "files " + input.string(),
            "button 1307",  // 文件选择...
            "set 1312 2",
            "button 1309",  // 开始切割
            Shot("file-cut.png"),
            "button ok",  // &关闭
        },
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;
    EXPECT_TRUE(fs::exists(input.parent_path() / "30400920_1.05o"));
    EXPECT_TRUE(fs::exists(input.parent_path() / "30400920_2.05o"));
    EXPECT_FALSE(fs::exists(input.parent_path() / "30400920_3.05o"));
    const struct {
        const char* piece;
        const char* firstObs;
        const char* firstEpoch;
    } pieces[] = {
        {"30400920_1.05o", "  2005     4     2     0     0    0.0000000     GPS         TIME OF FIRST OBS\n",
         "\n 05  4  2  0  0  0.0000000  0  9G 3G"},
        {"30400920_2.05o", "  2005     4     2     0    29   59.9980000     GPS         TIME OF FIRST OBS\n",
         "END OF HEADER\n 05  4  2  0 29 59.9980000  0  8G 1G"},
    };
    for (const auto& p : pieces) {
        const std::string text = ReadText(input.parent_path() / p.piece);
        EXPECT_NE(text.find(p.firstObs), std::string::npos) << p.piece;
        EXPECT_NE(text.find(p.firstEpoch), std::string::npos) << p.piece;
        EXPECT_EQ(Count(text, "TIME OF FIRST OBS"), 1) << p.piece;
    }
}

// The pieces range is checked before anything starts.
TEST_F(LibraryDialogsProgram, TheFileCutRefusesAPieceCountOutOfRange) {
    ProgramRun program(m_dir);
    const std::string state = program.Run({"33019", "set 1312 101", "button 1309", "button ok"});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("请输入 1 和 100 之间的整数。"), std::string::npos) << state;
}

// The analysis started and stopped at once: the vector under analysis ends,
// and with it the dialog; its report folder is made.
TEST_F(LibraryDialogsProgram, TheBaselineAnalysisStartsAndStopsFromItsCommand) {
    const fs::path project = MakePairProject("analysis");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const std::string state = program.Run({"33017", "button ok", Shot("baseline-analysis.png"), "button ok", "wait-closed"},
                                          {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;
    EXPECT_NE(state.find("\"dialogs\": []"), std::string::npos) << "the dialog ended by itself";
    EXPECT_TRUE(fs::is_directory(project.parent_path() / "Report" / "Static Baseline"));
}

// The project properties show the project; choosing its template again
// changes nothing, and the template manager opens from there. Both show the
// template's settings with their names whole.
TEST_F(LibraryDialogsProgram, ProjectPropertiesOpenTheTemplateManager) {
    const fs::path project = MakePairProject("properties");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    const fs::path manager = m_dir / "manager.json", properties = m_dir / "properties.json";
    const std::string state = program.Run(
        {"32907", "set 1208 默认模板", "button 1355", "pause 300", "dump " + manager.string(),
         Shot("template-manager-from-properties.png"), "button ok", "pause 300", "dump " + properties.string(),
         Shot("project-properties.png"), "button ok"},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;
    for (const fs::path& shown : {manager, properties}) {
        const std::string dumped = ReadText(shown);
        EXPECT_NE(dumped.find("\"id\": 1415"), std::string::npos) << dumped;
        EXPECT_EQ(dumped.find("\"clipped\": true"), std::string::npos) << dumped;
    }
    EXPECT_NE(ReadText(manager).find("\"id\": 1416"), std::string::npos);
    // The pair project had no template: choosing one applies it.
    CVestrelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(project.string(), false));
    EXPECT_EQ(doc.GetConfig()->GetTemplateName(), "默认模板");
}

// The import dialog's rows give their file types; nothing chosen gives 1.
TEST_F(LibraryDialogsProgram, ImportRowsAndTheirFileTypes) {
    const fs::path project = MakePairProject("import");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    // The file dialog is cancelled, which shows the import dialog again.
    const std::string state = program.Run(
        {"32887", "set 1157 RTCM32数据", Shot("import.png"), "files", "button ok", "button cancel"},
        {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;
    EXPECT_NE(state.find("\"errors\": []"), std::string::npos) << state;
    EXPECT_EQ(Count(state, "\"obsFiles\": 2"), 1);
}

}  // namespace

#include "shell/dialogs/ImportDlg.h"

namespace {

TEST(ImportDialogRows, EachRowGivesItsFileType) {
    const struct {
        int row;
        int type;
    } cases[] = {{0, 1}, {1, 2}, {2, 5}, {3, 14}, {-1, 1}, {4, 1}};
    for (const auto& c : cases) EXPECT_EQ(ImportFileTypeOfRow(c.row), c.type) << c.row;
    EXPECT_STREQ(CImportDlg::kFormatNames[2], "RTCM32数据");
}

}  // namespace

namespace {

// The import's file filters as the toolkit takes them: no blank before a
// pattern (it would look for names starting with a blank and hide every
// .obs and .rnx file), the receiver's own logs beside *.vrx, all files last.
TEST(ImportWildcards, PatternsWithoutBlanksAndTheReceiversOwnFiles) {
    const struct {
        int type;
        const char* wildcard;
    } cases[] = {
        {1, "GNSS 观测数据 (*.vrx;*.gps;*.dat)|*.vrx;*.gps;*.dat|其他(*.*)|*.*"},
        {2, "RINEX observation file|*.??o;*.obs;*.rnx|其他(*.*)|*.*"},
        {5, "RTCM观测文件(*.rtcm;*.rtcm3)|*.rtcm;*.rtcm3|其他(*.*)|*.*"},
        {14, "Vestrel单差观测文件(*.bin)|*.bin|其他(*.*)|*.*"},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportWildcard(c.type), c.wildcard) << c.type;
}

}  // namespace
