/*
 * Checks the application's helpers for folders, settings, external programs and new projects
 * against real files. The fixture gives each of its tests a scratch folder and removes it
 * afterwards, so the tests share no state and can run in any order. Refused input is checked
 * through the return value and, where there is one, the error text or the file that must not
 * appear.
 */
#include "shell/app/AppServices.h"

#include "controls/testing/WxTestEnvironment.h"
#include "shell/dialogs/NewProjectChoice.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class AppServicesTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-services"); }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(AppServicesTest, ReportFoldersAreMadeBelowTheProjectFolder) {
    const fs::path project = m_dir / "p";
    EXPECT_TRUE(CreateReportFolders(project.string()));
    for (const char* sub : {"Report", "Report/Adjustment", "Report/Closure", "Report/Observation",
                            "Report/Static Baseline", "Report/Dynamic Baseline", "Report/Match",
                            "Report/Ephemeris"})
        EXPECT_TRUE(fs::is_directory(project / sub)) << sub;
    // The second call also ends the path in a slash, which must lead to the same folders.
    EXPECT_TRUE(CreateReportFolders(project.string() + "/"));  // existing folders are no error
    EXPECT_FALSE(CreateReportFolders(""));
}

TEST_F(AppServicesTest, PppWorkFolderIsWrittenWithForwardSlashesAndOtherLinesKept) {
    const fs::path ini = m_dir / "KeldPPP" / "KeldPPP.ini";
    fs::create_directories(ini.parent_path());
    // The input has bare line feeds, while the expected text ends every line in CR LF: the whole
    // file is rewritten, not just the workdir line.
    std::ofstream(ini) << "[orbit]\nsource=igs\n[work]\nworkdir=/old/\nthreads=2\n";
    ASSERT_TRUE(WritePppWorkDir(m_dir.string(), "/data/p"));
    EXPECT_EQ(progtest::ReadText(ini),
              "[orbit]\r\nsource=igs\r\n[work]\r\nworkdir=/data/p/Report/Ephemeris/\r\nthreads=2\r\n");
}

// A folder name with a line end would add a key of its own to the file.
TEST_F(AppServicesTest, PppWorkFolderWithALineEndIsRefused) {
    const fs::path ini = m_dir / "KeldPPP" / "KeldPPP.ini";
    for (const char* folder : {"/data/p\nworkdir=/etc", "/data/p\r[evil]", ""}) {
        EXPECT_FALSE(WritePppWorkDir(m_dir.string(), folder)) << folder;
        // The refusal has to come before the file is created, not after a partial write.
        EXPECT_FALSE(fs::exists(ini));
    }
    // No KeldPPP folder exists at this point, so the call makes the folder, the file and its
    // section. The slash at the end of the project folder is not doubled.
    ASSERT_TRUE(WritePppWorkDir(m_dir.string(), "/data/项目 1/"));
    EXPECT_EQ(progtest::ReadText(ini), "[work]\r\nworkdir=/data/项目 1/Report/Ephemeris/\r\n");
}

// Only a directory is handed to the desktop's file manager.
TEST_F(AppServicesTest, OnlyAnExistingDirectoryIsOpened) {
    const fs::path file = m_dir / "report.html";
    std::ofstream(file) << "<html>";
    std::string error;
    for (const std::string& path : {file.string(), (m_dir / "absent").string(), std::string()}) {
        EXPECT_FALSE(OpenFolderInDesktop(path, error)) << path;
        // The message has to name the path that was refused.
        EXPECT_NE(error.find(path), std::string::npos);
    }
}

TEST_F(AppServicesTest, TheViewerMustBeAnExecutableFile) {
    const fs::path text = m_dir / "viewer.txt";
    std::ofstream(text) << "x";
    std::string error;
    // A directory usually carries execute permission too, so that permission alone must not
    // qualify a path as a viewer.
    for (const std::string& viewer : {text.string(), m_dir.string(), (m_dir / "absent").string(), std::string()}) {
        EXPECT_FALSE(StartKmlViewer(viewer, "/p/a.kml", error)) << viewer;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(AppServicesTest, ProjectPathsAreVtjInAnyCase) {
    for (const char* path : {"/p/a.vtj", "/p/b.VTJ", "c.Vtj"}) EXPECT_TRUE(IsProjectPath(path)) << path;
    // The extension has to end the path and follow a dot: a longer extension, a bare "vtj" and a
    // trailing slash all fail.
    for (const char* path : {"/p/a.vtjx", "/p/vtj", "/p/a.vtj/", "/p/a.txt"}) EXPECT_FALSE(IsProjectPath(path)) << path;
}

TEST_F(AppServicesTest, NewProjectChoiceChecks) {
    // A name that would step out of the chosen folder, such as "../a" or "..", gives the same
    // result as an empty one. A folder that is named but does not exist has its own result.
    const struct {
        std::string name;
        std::string folder;
        NewProjectCheck result;
    } cases[] = {
        {"a", m_dir.string(), NewProjectCheck::Accepted},
        {"a", m_dir.string() + "/", NewProjectCheck::Accepted},
        {"", m_dir.string(), NewProjectCheck::MissingNameOrFolder},
        {"a", "", NewProjectCheck::MissingNameOrFolder},
        {"../a", m_dir.string(), NewProjectCheck::MissingNameOrFolder},
        {"..", m_dir.string(), NewProjectCheck::MissingNameOrFolder},
        {"a", (m_dir / "absent").string(), NewProjectCheck::InvalidFolder},
    };
    for (const auto& c : cases) {
        NewProjectChoice choice{c.name, c.folder, "T"};
        EXPECT_EQ(CheckNewProject(choice), c.result) << c.name << " in " << c.folder;
        if (c.result == NewProjectCheck::Accepted) {
            // The check also normalises the accepted choice in place: with or without a slash at
            // its end, the folder comes back with exactly one.
            EXPECT_EQ(choice.folder, m_dir.string() + "/");
        }
    }
}

TEST_F(AppServicesTest, NewProjectConfirmationWarnsOfAnOverwrite) {
    NewProjectChoice choice{"a", m_dir.string() + "/", "静态控制"};
    EXPECT_EQ(NewProjectConfirmation(choice), "新项目目录:\n" + choice.ProjectPath() + "\n\n项目模板:静态控制");
    // A file at the project path is enough to turn the question into the overwrite warning; its
    // content is no project.
    std::ofstream(choice.ProjectPath()) << "x";
    EXPECT_EQ(NewProjectConfirmation(choice), "覆盖提示:\n" + choice.ProjectPath() + "\n\n\n项目模板:静态控制");
    choice.templateName.clear();
    EXPECT_TRUE(NewProjectConfirmation(choice).ends_with("项目模板:"));
}

TEST(NewProjectName, IsTheLocalTimeToTheMinute) {
    std::tm when{};
    // The year counts from 1900 and the month from 0, so 5 is June and prints as "06".
    when.tm_year = 2021 - 1900;
    when.tm_mon = 5;
    when.tm_mday = 30;
    when.tm_hour = 14;
    when.tm_min = 5;
    // A negative value lets mktime work out daylight saving itself, so 14:05 stays 14:05 in the
    // local zone.
    when.tm_isdst = -1;
    EXPECT_EQ(DefaultProjectName(std::mktime(&when)), "2021-06-30-14-05");
}

}  // namespace
