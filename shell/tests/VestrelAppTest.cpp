/*
 * Checks four things about the application: how it derives its program folder, that its settings
 * reach the settings file, what the main frame's recent list accepts and keeps, and that a deleted
 * object stops being the current one. The fixture gives each of its tests a new scratch folder as
 * the configuration folder, so values pass through a real file there.
 */
#include "shell/app/VestrelApp.h"
#include "shell/frame/MainFrame.h"

#include <wx/filehistory.h>

#include "controls/testing/WxTestEnvironment.h"
#include "model/MyObject.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A path with no folder part, or an empty one, yields the root rather than an empty string. The
// call without an argument depends on where the tests run, so only its form and existence are
// checked.
TEST(AppDirectory, IsTheFolderOfTheProgramPath) {
    EXPECT_EQ(GetAppDirectory("/usr/lib/vestrel/Vestrel"), "/usr/lib/vestrel/");
    EXPECT_EQ(GetAppDirectory("/Vestrel"), "/");
    EXPECT_EQ(GetAppDirectory("Vestrel"), "/");
    EXPECT_EQ(GetAppDirectory(""), "/");
    const std::string running = GetAppDirectory();
    EXPECT_EQ(running.back(), '/');
    EXPECT_TRUE(fs::is_directory(running));
}

class VestrelAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = wxtest::MakeScratchFolder("vestrel-app");
        setenv("VESTREL_CONFIG_DIR", m_dir.c_str(), 1);  // before the store is first opened
        m_app = wxApp::GetInstance();
    }
    // Runs after the test body, when any CVestrelApp local to it is already destroyed.
    void TearDown() override {
        // A second application object takes the running one's place when it
        // goes: the test program's own is put back.
        wxApp::SetInstance(m_app);
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    wxAppConsole* m_app = nullptr;
};

TEST_F(VestrelAppTest, ProgramValuesGoToTheProgramKey) {
    CVestrelApp app;
    EXPECT_EQ(app.GetPathOfProject(), "");
    app.SetPathOfProject("/home/u/项目/");
    app.SetNameOfDatum("CGCS2000");
    app.SetPathOfDatumIni("/opt/vestrel/");
    EXPECT_EQ(app.GetPathOfProject(), "/home/u/项目/");
    // A second store opened on the same file shows that the setters wrote to disk and not just to
    // memory.
    platform::Settings reread(platform::UserSettingsFile());
    EXPECT_EQ(reread.ReadString(kProgramKey, "NameOfDatum"), "CGCS2000");
    EXPECT_EQ(reread.ReadString(kProgramKey, "PathOfDatumIni"), "/opt/vestrel/");
}

TEST_F(VestrelAppTest, OnlyProjectFilesEnterTheRecentListWhichSurvivesARestart) {
    auto* frame = new CMainFrame;
    // The extension must be exactly .vtj in either case: a, b and c enter, while .vtjx, .txt and a
    // bare name "vtj" do not.
    for (const char* path : {"/p/a.vtj", "/p/b.VTJ", "/p/c.Vtj", "/p/d.vtjx", "/p/e.txt", "/p/vtj"})
        frame->AddToRecentFileList(path);
    ASSERT_EQ(frame->RecentFiles().GetCount(), 3u);
    EXPECT_EQ(frame->RecentFiles().GetHistoryFile(0), "/p/c.Vtj");  // newest first
    // Five files have now been accepted, so the oldest, a.vtj, drops out and the order is g, f, c,
    // b.
    for (const char* path : {"/p/f.vtj", "/p/g.vtj"}) frame->AddToRecentFileList(path);
    EXPECT_EQ(frame->RecentFiles().GetCount(), 4u);  // at most four
    frame->Destroy();
    // Destroy() leaves the deletion of a frame to the event loop, so events are pumped before the
    // next frame is made.
    wxtest::PumpEvents();

    auto* restarted = new CMainFrame;
    ASSERT_EQ(restarted->RecentFiles().GetCount(), 4u);
    EXPECT_EQ(restarted->RecentFiles().GetHistoryFile(0), "/p/g.vtj");
    EXPECT_EQ(restarted->RecentFiles().GetHistoryFile(3), "/p/b.VTJ");
    restarted->Destroy();
    wxtest::PumpEvents();
}

TEST_F(VestrelAppTest, CurrentObjectIsForgottenWhenDeleted) {
    CVestrelApp app;
    auto* object = new CMyObject;
    EXPECT_TRUE(app.SetCurrentObject(object));
    // Choosing the object that is already current reports false.
    EXPECT_FALSE(app.SetCurrentObject(object));
    app.DeleteMapObject(object);
    EXPECT_EQ(app.GetCurrentObject(), nullptr);
    app.DeleteMapObject(nullptr);
}

}  // namespace
