// The key table's shortcuts pressed on the real keyboard with the focus in
// each pane of the main window, put there by a real click: every key's
// command runs, as what it does shows. A text field in the properties pane
// keeps its own keys.
#include "platform/testing/ScratchFolder.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/MenuResources.h"
#include "shell/tests/ProgramTestSupport.h"
#include "shell/tests/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using progtest::Field;
using progtest::ProgramRun;
using progtest::ReadText;
using progtest::ReportText;

int Number(const std::string& state, const std::string& pattern) {
    const std::string text = Field(state, pattern);
    return text.empty() ? -1 : std::stoi(text);
}

std::string FocusPane(const std::string& state) { return Field(state, R"x("focus": \{"pane": "([^"]*)")x"); }
std::string FocusText(const std::string& state) { return Field(state, R"x("focus": \{[^}]*"text": "([^"]*)")x"); }
int ObsFiles(const std::string& state) { return Number(state, R"("obsFiles": (\d+))"); }
std::string Errors(const std::string& state) { return Field(state, R"(\n"errors": (\[.*\]),?\n)"); }
int Messages(const std::string& state) {
    return progtest::Count(Field(state, R"(\n"messages": (\[.*\]),?\n)"), "\"text\": ");
}
std::string MapScale(const std::string& state) {
    return Field(state, R"x("title": "地图"[^\n]*?"text": "[^"]*? scale (\S+))x");
}
bool MenuItemEnabled(const std::string& state, int id) {
    const std::string item = "\\{\"id\": " + std::to_string(id) + R"x(, "label": "(?:[^"\\]|\\.)*", )x";
    return Field(state, item + R"x("enabled": (true|false)\})x") == "true";
}

// What a key's command does, as the dumped state (or a written file) shows.
enum class Effect {
    Dialog,          // opens the modal dialog titled `text`
    ViewProperties,  // the properties dialog of what the active view shows
    Processing,      // the processing dialog, closed once it has run
    ChooseFile,      // asks for a project file
    Print,           // prints the active view beside the project
    Delete,          // deletes what the active view shows (after a question)
    Undo,            // brings the deleted back
    Save,            // saves the modified project
    Zoom,            // zooms the map
    Adjust,          // adjusts the network (its notes are shown)
    PreviousPane,    // moves the focus to the pane before
    Report,          // shows a report whose path holds `text`
};

struct KeyCase {
    const char* chord;  // as the key table names it
    int command;
    Effect effect;
    const char* text = "";
    const char* close = "cancel";  // the button that closes its dialog
};

// In the order pressed: the deletion before its undo and the save, the
// processing before the adjustment and that before its report, the keys
// that move the focus away (to the pane before, to the report view) last.
const KeyCase kKeys[] = {
    {"Ctrl+N", cmd::kNew, Effect::Dialog, "新建项目"},
    {"Ctrl+O", cmd::kOpen, Effect::ChooseFile},
    {"Ctrl+I", cmd::kImport, Effect::Dialog, "导入"},
    {"Ctrl+Shift+W", cmd::kVersion, Effect::Dialog, "Vestrel Solution", "ok"},
    {"F1", cmd::kHelpContext, Effect::Dialog, "提示", "ok"},
    {"Shift+F1", cmd::kHelp, Effect::Dialog, "提示", "ok"},
    {"Ctrl+A", cmd::kAbout, Effect::Dialog, "关于 Vestrel", "ok"},
    {"Ctrl+B", cmd::kProcessSettings, Effect::Dialog, "基线处理设置"},
    {"Alt+Enter", cmd::kObjectProperties, Effect::ViewProperties},
    {"Ctrl+P", cmd::kPrint, Effect::Print},
    {"Del", cmd::kDeleteSelected, Effect::Delete},
    {"Ctrl+Z", cmd::kUndo, Effect::Undo},
    {"Del", cmd::kDeleteSelected, Effect::Delete},
    {"Alt+Back", cmd::kUndo, Effect::Undo},
    {"Ctrl+S", cmd::kSave, Effect::Save},
    {"Ctrl+=", cmd::kZoomIn, Effect::Zoom},
    {"Ctrl+-", cmd::kZoomOut, Effect::Zoom},
    {"Ctrl+F2", cmd::kProcessStatic, Effect::Processing},
    {"Ctrl+W", cmd::kAdjust, Effect::Adjust},
    {"Shift+F6", cmd::kPreviousPane, Effect::PreviousPane},
    {"F10", cmd::kAdjustReport, Effect::Report, "Report/Adjustment/"},
    {"Ctrl+R", cmd::kDetailedResults, Effect::Report, "_detailed_report.txt"},
};

// A pane of the main window, the clicks that give it the keyboard (again,
// once a report has come to the front) and what its keys act on.
struct Pane {
    const char* name;
    std::vector<std::string> focus;
    std::vector<std::string> refocus;
    const char* part;      // where the dumped focus lies
    const char* previous;  // where Shift+F6 takes the focus
    bool list;             // the active view is the observation file list, else the map
};

const Pane kPanes[] = {
    {"list", {"click-tab outlook 1", "click-row 0"}, {"click-tab documents 1", "click-row 0"}, "view", "outlook", true},
    {"map", {"click-station 0759"}, {"click-tab documents 0", "click-station 0759"}, "view", "outlook", false},
    {"outlook", {"click-station 0759", "click-pane outlook"}, {"click-pane outlook"}, "outlook", "properties", false},
    {"output", {"click-station 0759", "click-pane output"}, {"click-pane output"}, "output", "view", false},
    {"properties", {"click-station 0759", "click-pane properties"}, {"click-pane properties"}, "properties", "output",
     false},
};

void PrintTo(const Pane& pane, std::ostream* out) { *out << pane.name; }

// The map's zoom is greyed while the list is the active view: its keys are
// not pressed there.
bool PressedIn(const Pane& pane, const KeyCase& key) { return !(pane.list && key.effect == Effect::Zoom); }

class ShortcutKeysProgramTest : public ::testing::TestWithParam<Pane> {
protected:
    void SetUp() override { m_dir = vtest::TestScratchFolder("vestrel-shortcut-keys"); }

    std::string DumpPath(size_t index, const char* when) const {
        return (m_dir / ("key" + std::to_string(index) + when + ".json")).string();
    }

    // Before each key the focus is checked in a dump; the key's steps wait
    // for its command and then dump what it did.
    std::vector<std::string> Script(const Pane& pane) const {
        std::vector<std::string> script = pane.focus;
        for (size_t i = 0; i < std::size(kKeys); ++i) {
            const KeyCase& key = kKeys[i];
            if (!PressedIn(pane, key)) continue;
            // The focus has left (to the pane before, into the report view).
            if (key.effect == Effect::Report) script.insert(script.end(), pane.refocus.begin(), pane.refocus.end());
            // The undone rows come back unselected.
            if (pane.list && key.effect == Effect::Delete) script.push_back("select 0");
            script.push_back("dump " + DumpPath(i, "-before"));
            script.push_back(std::string("press ") + key.chord);
            script.push_back("wait-command " + std::to_string(key.command));
            const std::string dump = "dump " + DumpPath(i, "");
            switch (key.effect) {
                case Effect::Dialog:
                case Effect::ViewProperties:
                    script.insert(script.end(), {"wait-dialog", dump, std::string("button ") + key.close});
                    break;
                case Effect::Processing:
                    script.insert(script.end(), {"wait-dialog", dump, "wait-control cancel enabled", "button cancel"});
                    break;
                case Effect::Adjust: script.insert(script.end(), {"wait-idle", dump}); break;
                case Effect::Report: script.insert(script.end(), {"wait-report", dump}); break;
                default: script.push_back(dump);
            }
        }
        return script;
    }

    fs::path m_dir;
};

TEST_P(ShortcutKeysProgramTest, EveryKeyReachesItsCommand) {
    const Pane& pane = GetParam();
    const fs::path project = progtest::MakePairProject(m_dir, "keys");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    ProgramRun program(m_dir);
    program.SetTimeLimit(600);
    const std::string state = program.Run(Script(pane), {project.string()});
    ASSERT_FALSE(state.empty()) << "the program wrote no state";
    EXPECT_EQ(Errors(state), "[]") << pane.name;

    // Every entry of the key table whose command the program answers is
    // pressed (or, for the map's zoom in the list, greyed).
    std::set<std::string> pressed;
    for (const KeyCase& key : kKeys) pressed.insert(key.chord);
    const std::string handled = Field(state, R"(\n"enabled": \[([^\]]*)\])");
    for (const accel::Key& entry : accel::Table()) {
        const bool answered = std::regex_search(handled, std::regex("\\b" + std::to_string(entry.command) + "\\b"));
        EXPECT_EQ(pressed.count(accel::KeyText(entry)) == 1, answered) << accel::KeyText(entry);
    }

    const std::string mapPdf = (project.parent_path() / "keys_map.pdf").string();
    const std::string listPdf = (project.parent_path() / "keys_11.pdf").string();
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        const KeyCase& key = kKeys[i];
        const std::string where = std::string(pane.name) + ": " + key.chord;
        const std::string before = ReadText(DumpPath(i, "-before"));
        if (!PressedIn(pane, key)) {
            const std::string first = ReadText(DumpPath(0, "-before"));
            EXPECT_FALSE(MenuItemEnabled(first, key.command)) << where << " is not greyed in the list";
            continue;
        }
        const std::string after = ReadText(DumpPath(i, ""));
        ASSERT_FALSE(before.empty() || after.empty()) << where;
        // The key comes from the pane, where the click put the focus.
        EXPECT_EQ(FocusPane(before), pane.part) << where;
        switch (key.effect) {
            case Effect::Dialog:
                EXPECT_NE(after.find("\"dialogs\": [{\"title\": \"" + std::string(key.text) + "\""), std::string::npos)
                    << where;
                break;
            case Effect::ViewProperties: {
                const std::string title = pane.list ? "观测文件属性" : "站点: 0759";
                EXPECT_NE(after.find("\"dialogs\": [{\"title\": \"" + title + "\""), std::string::npos) << where;
                break;
            }
            case Effect::Processing:
                EXPECT_NE(after.find("\"dialogs\": [{\"title\": \"基线处理\""), std::string::npos) << where;
                break;
            case Effect::ChooseFile:
                EXPECT_EQ(progtest::Count(after, "\"wildcard\": "), progtest::Count(before, "\"wildcard\": ") + 1)
                    << where;
                break;
            case Effect::Print: EXPECT_TRUE(fs::exists(pane.list ? listPdf : mapPdf)) << where; break;
            case Effect::Delete: {
                EXPECT_EQ(ObsFiles(after), ObsFiles(before) - 1) << where;
                EXPECT_EQ(Messages(after), Messages(before) + 1) << where;
                const std::string asked = pane.list ? "确定删除选中的对象?" : "确定删除选中站点?";
                EXPECT_NE(after.find("{\"text\": \"" + asked + "\""), std::string::npos) << where;
                break;
            }
            case Effect::Undo: EXPECT_EQ(ObsFiles(after), ObsFiles(before) + 1) << where; break;
            case Effect::Save:
                EXPECT_NE(before.find("\"modified\": true"), std::string::npos) << where;
                EXPECT_NE(after.find("\"modified\": false"), std::string::npos) << where;
                break;
            case Effect::Zoom:
                EXPECT_FALSE(MapScale(before).empty()) << where;
                EXPECT_NE(MapScale(after), MapScale(before)) << where;
                break;
            case Effect::Adjust:
                EXPECT_GT(Messages(after), Messages(before)) << where;
                EXPECT_NE(after.find("注释:使用最小二乘法进行网平差"), std::string::npos) << where;
                break;
            case Effect::PreviousPane: EXPECT_EQ(FocusPane(after), pane.previous) << where; break;
            case Effect::Report: EXPECT_NE(ReportText(after).find(key.text), std::string::npos) << where; break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Panes, ShortcutKeysProgramTest, ::testing::ValuesIn(kPanes),
                         [](const ::testing::TestParamInfo<Pane>& info) { return std::string(info.param.name); });

// With a property's text being edited, the field keeps its keys: Del
// deletes a character, Ctrl+A selects the text (no About box), Ctrl+C and
// Ctrl+V copy and paste it. A shortcut the field has no use for (Ctrl+O)
// still reaches its command.
TEST(ShortcutKeysInAField, ThePropertyEditorKeepsItsKeys) {
    const fs::path dir = vtest::TestScratchFolder("vestrel-shortcut-field");
    const fs::path project = progtest::MakePairProject(dir, "field");
    if (project.empty()) GTEST_SKIP() << "the GEONET pair of the shared data is missing";
    const auto dump = [&dir](const char* name) { return "dump " + (dir / name).string(); };
    ProgramRun program(dir);
    program.SetTimeLimit(300);
    const std::string state = program.Run(
        {
            // The first file's properties fill the pane; a click on the
            // station's name opens its editor.
            "current obs 0", "click-property 站点", dump("open.json"),
            "press Home Del", "press Ctrl+O", "wait-command " + std::to_string(cmd::kOpen), dump("deleted.json"),
            "press Ctrl+A Ctrl+C End Ctrl+V", "press Ctrl+O", "wait-command " + std::to_string(cmd::kOpen),
            dump("pasted.json"), "press Esc",
        },
        {project.string()});
    ASSERT_FALSE(state.empty()) << "the program wrote no state";
    EXPECT_EQ(Errors(state), "[]");

    const std::string open = ReadText(dir / "open.json");
    ASSERT_EQ(Field(open, R"x("focus": \{"pane": "properties", "window": "([^"]*)")x"), "wxTextCtrl") << open;
    EXPECT_EQ(FocusText(open), "3040");
    const std::string deleted = ReadText(dir / "deleted.json");
    EXPECT_EQ(FocusText(deleted), "040") << deleted;
    const std::string pasted = ReadText(dir / "pasted.json");
    EXPECT_EQ(FocusText(pasted), "040040") << pasted;
    for (const std::string& shown : {deleted, pasted}) {
        EXPECT_EQ(ObsFiles(shown), 2) << "Del deleted no file";
        EXPECT_EQ(Messages(shown), 0) << shown;
        EXPECT_NE(shown.find("\"dialogs\": []"), std::string::npos) << "no About box:\n" << shown;
        EXPECT_EQ(progtest::Count(shown, "\"wildcard\": "), shown == deleted ? 1 : 2) << "Ctrl+O asked for a file";
    }
}

}  // namespace
