// The main menu as a user meets it in the running program: which items are
// greyed with no project, with an empty project and with a processed one;
// the shortcut keys pressed as real key chords; a list view printed to PDF.
#include "document/VestrelDoc.h"
#include "document/tests/DocumentTestSupport.h"
#include "platform/Programs.h"
#include "platform/testing/ScratchFolder.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using progtest::ProgramRun;
using progtest::ReadText;

// id -> enabled, of every item of the shown menus in a dumped state.
std::map<int, bool> MenuItemsOf(const std::string& state) {
    std::map<int, bool> items;
    const size_t list = state.find("\"menuItems\": [");
    const std::string text = state.substr(list, state.find("\n", list) - list);
    static const std::regex item(R"(\{"id": (\d+), "label": "(?:[^"\\]|\\.)*", "enabled": (true|false)\})");
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it)
        items[std::stoi((*it)[1])] = (*it)[2] == "true";
    return items;
}

// The greyed items of a state.
std::set<int> Greyed(const std::map<int, bool>& items) {
    std::set<int> greyed;
    for (const auto& [id, enabled] : items)
        if (!enabled) greyed.insert(id);
    return greyed;
}

class CommandStateProgram : public ::testing::Test {
protected:
    void SetUp() override { m_dir = vtest::TestScratchFolder("vestrel-command-state"); }
    fs::path m_dir;
};

TEST_F(CommandStateProgram, MainMenuItemsAreGreyedAsTheRulesSay) {
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path empty = folder / "empty.vtj";
    const fs::path pair = folder / "pair.vtj";
    {
        CVestrelDoc doc;
        doc.CreateEmptyContents();
        ASSERT_TRUE(doc.SaveProjectFile(empty.string()));
    }
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        ASSERT_TRUE(doc.SaveProjectFile(pair.string()));
    }
    const fs::path none = m_dir / "none.json", opened = m_dir / "empty.json", unprocessed = m_dir / "pair.json";
    const fs::path check = m_dir / "check.json", settings = m_dir / "settings.json";
    ProgramRun program(m_dir);
    const std::string processed = program.Run({
        "dump " + none.string(),
        "open " + empty.string(),
        "dump " + opened.string(),
        "open " + pair.string(),
        "dump " + unprocessed.string(),
        // The map is the active view: the main menu's map commands reach it.
        "32897", "dump " + check.string(), "button cancel",
        "32858", "dump " + settings.string(), "button cancel",
        "32778", "wait-control cancel enabled", "button cancel",
        "screenshot " + (progtest::ArtefactFolder() / "menu-state-processed.png").string(),
    });
    ASSERT_EQ(program.ExitCode(), 0) << processed;

    // No project: the project menu of table 128; only the project folder needs a project.
    const std::map<int, bool> noProject = MenuItemsOf(ReadText(none));
    ASSERT_FALSE(noProject.empty());
    EXPECT_EQ(Greyed(noProject), (std::set<int>{32908})) << ReadText(none);

    // Processing, adjustment and undo have nothing to work on; export, PPP
    // and GGA have no handler here. The map is the active view: its
    // commands are there.
    const std::set<int> alwaysGreyed = {32896, 33056, 33060};
    std::set<int> emptyGreyed = alwaysGreyed;
    emptyGreyed.insert({32778, 32873, 32779, 57643});
    const std::map<int, bool> emptyProject = MenuItemsOf(ReadText(opened));
    EXPECT_EQ(Greyed(emptyProject), emptyGreyed) << ReadText(opened);
    for (const int mapCommand : {32897, 32858, 32865, 32793, 32794, 32890, 32776})
        EXPECT_TRUE(emptyProject.at(mapCommand)) << mapCommand;

    // Vectors but no result: processing yes, the adjustment not yet.
    std::set<int> pairGreyed = alwaysGreyed;
    pairGreyed.insert({32873, 32779, 57643});
    EXPECT_EQ(Greyed(MenuItemsOf(ReadText(unprocessed))), pairGreyed) << ReadText(unprocessed);

    EXPECT_NE(ReadText(check).find("\"title\": \"网图检测\""), std::string::npos) << ReadText(check);
    EXPECT_NE(ReadText(settings).find("\"title\": \"地图属性\""), std::string::npos) << ReadText(settings);

    // Processed: the accepted vector allows the adjustment.
    std::set<int> processedGreyed = alwaysGreyed;
    processedGreyed.insert({32873, 57643});
    EXPECT_EQ(Greyed(MenuItemsOf(processed)), processedGreyed) << processed;
}

// Keys pressed as a user presses them: Ctrl+R writes the detailed listing,
// Ctrl+P prints the active list to a PDF that holds its rows, F1 shows a
// tip from the installed tips file, Ctrl+Shift+W the version box; the map's
// tab refuses to close.
TEST_F(CommandStateProgram, ShortcutKeysAndListPrinting) {
    const fs::path folder = m_dir / "project";
    fs::create_directories(folder);
    const fs::path pair = folder / "keys.vtj";
    {
        CVestrelDoc doc;
        if (!doctest::FillWithPair(doc)) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
        ASSERT_TRUE(doc.SaveProjectFile(pair.string()));
    }
    const fs::path tips = m_dir / "tips.json", version = m_dir / "version.json";
    ProgramRun program(m_dir);
    const std::string state = program.Run(
        {
            // The keys that open dialogs first: the printing below may
            // still show its progress when a later key comes.
            "key F1", "wait-dialog", "dump " + tips.string(),
            "screenshot " + (progtest::ArtefactFolder() / "keys-tips.png").string(), "button ok",
            "key Ctrl+Shift+W", "wait-dialog", "dump " + version.string(), "button ok",
            "32778", "wait-control cancel enabled", "button cancel",
            "key Ctrl+R", "wait-command " + std::to_string(cmd::kDetailedResults),
            "task 12", "key Ctrl+P", "wait-command " + std::to_string(cmd::kPrint),
        },
        {pair.string()});
    ASSERT_EQ(program.ExitCode(), 0) << state;

    EXPECT_TRUE(fs::exists(folder / "keys_detailed_report.txt")) << "Ctrl+R wrote the listing";

    const fs::path pdf = folder / "keys_12.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << state;
    const fs::path text = m_dir / "list.txt";
    const platform::ProgramRun read = platform::StartProgram("pdftotext", {"-layout", pdf.string(), text.string()}, true);
    ASSERT_EQ(read.exitCode, 0);
    const std::string printed = ReadText(text);
    for (const char* cell : {"静态基线", "序号", "ds", "07590920.05o", "30400920.05o", "固定", "3335.39"})
        EXPECT_NE(printed.find(cell), std::string::npos) << cell << " is not printed:\n" << printed;

    const std::string tipState = ReadText(tips);
    EXPECT_NE(tipState.find("\"title\": \"提示\""), std::string::npos) << tipState;
    EXPECT_EQ(tipState.find("TIPS.TXT不存在"), std::string::npos) << tipState;
    EXPECT_NE(ReadText(version).find("\"modal\": true"), std::string::npos) << ReadText(version);
}

}  // namespace
