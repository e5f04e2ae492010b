// The toolkit's own file choosers and the program's own message boxes,
// driven with the real keyboard and mouse as a surveyor drives them: the
// import's filters list a receiver's upper-case files, and the offer of a
// central meridian names the zone of the file being imported. Screenshots
// are kept as artefacts for people to look at.
#include "controls/testing/WxTestEnvironment.h"
#include "document/tests/DocumentTestSupport.h"
#include "platform/testing/TestData.h"
#include "platform/ui/MessageBoxHandler.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProgramTestSupport.h"
#include "shell/tests/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::Field;
using progtest::ProgramRun;
using progtest::ReadText;

class FileDialogsProgramTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-file-dialogs"); }
    void TearDown() override { fs::remove_all(m_dir); }

    // The rows of a list view of the dumped state, as one text.
    static std::string ListRows(const std::string& state, const std::string& title) {
        const size_t at = state.find("\"title\": \"" + title + "\"");
        if (at == std::string::npos) return {};
        const size_t rows = state.find("\"rows\": ", at);
        return state.substr(rows, state.find("\"text\": ", rows) - rows);
    }
    // The part of the dumped state under a key, up to the next key.
    static std::string Part(const std::string& state, const std::string& key) {
        const size_t at = state.find("\n\"" + key + "\":");
        if (at == std::string::npos) return {};
        return state.substr(at, state.find("\n\"", at + 1) - at);
    }
    std::string Dump(const std::string& name) { return "dump " + (m_dir / (name + ".json")).string(); }
    std::string Read(const std::string& name) { return ReadText(m_dir / (name + ".json")); }
    static std::string Shot(const std::string& name) {
        return "screenshot " + (progtest::ArtefactFolder() / name).string();
    }
    // The import as a user starts it: Ctrl+I, a click into the list of
    // formats, Home and Down to its RINEX row, Enter; then the chooser.
    static std::vector<std::string> ImportRinexByKeys(const std::string& picture) {
        return {"key Ctrl+I", "wait-dialog", "click 1157", "press Home Down", Shot(picture), "press Enter",
                "wait-file-dialog"};
    }

    fs::path m_dir;
};

// The folder the chooser opens (the project's) holds a receiver's files as
// they come, in upper case, beside a GEONET file in lower case. The RINEX
// observation filter lists the receiver's two observation files (the first
// and the last rows) and the GEONET one, and hides the navigation files;
// Home or End and Enter import each. The first asks for its navigation
// file: the navigation chooser's mixed filter, chosen with Tab and the
// arrow keys, lists SEPT078M.21P, taken for all files; the second file
// takes it without asking.
TEST_F(FileDialogsProgramTest, TheImportListsUpperCaseFilesAndTakesThem) {
    const fs::path receiver = vtest::TestDataFile("static/cssrlib_sept_3034_2021");
    const fs::path geonet = doctest::PairFile("07590920.05o").parent_path();
    if (!fs::exists(receiver / "3034078M1.21O") || !fs::exists(geonet / "07590920.05o"))
        GTEST_SKIP() << "the shared data lack the receiver's or the GEONET files";
    // On the receiver's meridian (139 E): the import asks nothing of it.
    const fs::path project = progtest::MakeEmptyGeonetProject(m_dir, "survey");
    ASSERT_FALSE(project.empty());
    // The files stay in the shared data: the project's folder links to them.
    for (const char* name : {"3034078M1.21O", "SEPT078M1.21O", "SEPT078M.21P", "30340780.21q"})
        fs::create_symlink(receiver / name, project.parent_path() / name);
    for (const char* name : {"07590920.05o", "07590920.05n"})
        fs::create_symlink(geonet / name, project.parent_path() / name);

    std::vector<std::string> script = {"real-dialogs"};
    auto add = [&script](const std::vector<std::string>& steps) { script.insert(script.end(), steps.begin(), steps.end()); };
    add(ImportRinexByKeys("import-dialog-rinex.png"));
    // The chooser reads the folder on its own time.
    add({"pause 2000", "press Home", "pause 500", Shot("import-chooser-upper-case.png"), "press Enter", "wait-closed"});
    // The program's box asks for navigation files: a click, then 增加 in
    // the navigation dialog.
    add({"wait-dialog", Shot("import-asks-for-navigation.png"), "click cancel", "wait-dialog", "click 1006",
         "wait-file-dialog", "pause 2000", "press Tab", "pause 500", "press Down Down Down Down Down Down",
         // The list follows the filter on its own time too.
         "pause 2000", "press Shift+Tab", "pause 500", "press End", "pause 500", Shot("navigation-chooser-mixed.png"),
         "press Enter", "wait-closed", "click 1303",
         Shot("navigation-for-all-files.png"), "click ok", "wait-idle"});
    add(ImportRinexByKeys("import-dialog-rinex-again.png"));
    add({"pause 2000", "press End", "pause 500", Shot("import-chooser-last-row.png"), "press Enter", "wait-closed",
         "wait-idle",
         "click-tab outlook 1", Dump("imported"), Shot("imported-upper-case-files.png")});
    ProgramRun program(m_dir);
    program.SetTimeLimit(120);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << Part(state, "errors") << "\n" << Part(state, "dialogs");
    const std::string imported = Read("imported");
    const std::string files = ListRows(imported, "观测文件");
    for (const char* name : {"3034078M1.21O", "SEPT078M1.21O"})
        EXPECT_NE(files.find(name), std::string::npos) << name << " was not listed or not taken:\n" << files;
    for (const char* name : {"07590920.05o", "SEPT078M.21P", "30340780.21q"})
        EXPECT_EQ(files.find(name), std::string::npos) << name << " was taken:\n" << files;
    EXPECT_NE(imported.find("\"obsFiles\": 2,"), std::string::npos) << Part(imported, "project");
    // Only the first file asked for navigation files: the second took the
    // one chosen for all.
    const std::string messages = Part(imported, "messages");
    EXPECT_EQ(progtest::Count(messages, "缺少星历文件"), 1) << messages;
    EXPECT_NE(messages.find("3034078M1. 缺少星历文件"), std::string::npos) << messages;
}

// A project on 138 E that holds a receiver's pair in Japan (one of its files
// off that meridian, its offer declined when it was imported): the
// simulator's base at 9.17 E, chosen in the toolkit's chooser, brings the
// program's own box offering 9 E, the zone of the file being imported; a
// click on 确定 gives the project that meridian.
TEST_F(FileDialogsProgramTest, TheMeridianOfferNamesTheZoneOfTheImportedFile) {
    const fs::path receiver = vtest::TestDataFile("static/cssrlib_sept_3034_2021");
    const fs::path simulator = progtest::SimulatorData();
    if (!fs::exists(receiver / "SEPT078M1.21O") || !fs::exists(simulator / "Base-static_MO_Spirent.obs"))
        GTEST_SKIP() << "the shared data lack the receiver's or the simulator's files";
    const fs::path folder = m_dir / "japan";
    fs::create_directories(folder);
    const fs::path project = folder / "japan.vtj";
    {
        const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(
            [](const platform::MessageBoxRequest&) { return platform::kMessageBoxCancel; });
        doctest::SilentProgress progress;
        CVestrelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(project.string(), true));
        doc.SetCentralMeridian(138.0 * 3.141592653589793 / 180);
        doc.SetImportFiles({(receiver / "SEPT078M1.21O").string()});
        doc.StartImport(kImportRinex, false, &progress);
        ASSERT_TRUE(doc.WaitForImport());
        ASSERT_EQ(doc.GetObsFileCount(), 1);
        ASSERT_TRUE(doc.OnSaveDocument(project.string()));
        doc.OnCloseDocument();
        platform::SetMessageBoxHandler(previous);
    }
    fs::create_symlink(simulator / "Base-static_MO_Spirent.obs", folder / "Base-static_MO_Spirent.obs");

    std::vector<std::string> script = {"real-dialogs"};
    auto add = [&script](const std::vector<std::string>& steps) { script.insert(script.end(), steps.begin(), steps.end()); };
    add(ImportRinexByKeys("import-dialog-simulator.png"));
    add({"pause 2000", "press Home", "pause 500", Shot("import-chooser-simulator.png"), "press Enter", "wait-closed",
         // No navigation file of its name: the box is acknowledged and the
         // navigation dialog closed as it is.
         "wait-dialog", "click cancel", "wait-dialog", "click ok",
         // The offer.
         "wait-dialog", Shot("meridian-offer-imported-zone.png"), Dump("offer"), "click ok", "wait-idle",
         Dump("accepted")});
    ProgramRun program(m_dir);
    program.SetTimeLimit(120);
    const std::string state = program.Run(script, {project.string()});
    ASSERT_EQ(program.ExitCode(), 0) << Part(state, "errors") << "\n" << Part(state, "dialogs");
    const std::string offer = Read("offer");
    const std::string shown = Field(offer, R"x("text": "(导入文件坐标[^"]*)")x");
    EXPECT_NE(shown.find("(138:00:00.00000E)"), std::string::npos) << Part(offer, "messages");
    EXPECT_NE(shown.find("中央子午线:   9:00:00.00000E (仅本项目)"), std::string::npos) << Part(offer, "messages");
    // The box is the program's own, on screen with its two buttons.
    EXPECT_NE(Part(offer, "dialogs").find("\"title\": \"提示\""), std::string::npos) << Part(offer, "dialogs");
    const std::string accepted = Part(Read("accepted"), "output");
    EXPECT_NE(accepted.find("项目坐标系的中央子午线已由 138:00:00.00000E 改为   9:00:00.00000E"), std::string::npos)
        << accepted;
}

}  // namespace
