/*
 * Drives the antenna editor, manager and chooser as plain objects, with no window, over a
 * CAntennaLib opened on the fixture's folders. An editor is filled from a model, changed through
 * its public fields, passed through Accept, and then either read with GetResult or handed to the
 * manager, which writes to the library. Questions and notices go through the message box handler,
 * so a test scripts the answers first and checks the recorded texts afterwards. Import tests
 * compare the manager's summary with counts taken from a real ANTEX file.
 */
#include "document/AntennaDialogs.h"

#include <gtest/gtest.h>

#include <deque>

#include "LibraryTestSupport.h"
#include "document/AntennaLib.h"
#include "document/AntexReader.h"
#include "platform/testing/TestData.h"

namespace {

namespace fs = std::filesystem;

// Records every message text in m_messages and answers OK/Cancel questions from m_answers, so a
// dialog's whole course can be scripted before it runs.
class AntennaDialogs : public LibraryFolderTest {
protected:
    void SetUp() override {
        LibraryFolderTest::SetUp();
        // Installed after the base set-up so that it replaces whatever handler stood before. It
        // captures the fixture and must not be called once the fixture is gone.
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            m_messages.push_back(r.text);
            // Notices and unscripted questions get OK, so a test queues only its refusals: with
            // {false} the first question is cancelled and the next one confirmed.
            if (!r.askOkCancel || m_answers.empty()) return platform::kMessageBoxOk;
            const bool ok = m_answers.front();
            m_answers.pop_front();
            return ok ? platform::kMessageBoxOk : platform::kMessageBoxCancel;
        });
        // Created after the handler, so that a message raised while the library reads its files is
        // recorded too.
        m_lib = std::make_unique<CAntennaLib>(m_folders);
    }
    void TearDown() override {
        // A modified library saves itself when it closes, so it has to go while the base fixture's
        // folders still stand.
        m_lib.reset();
        LibraryFolderTest::TearDown();
    }

    // Sets the name and geometry only; offsets and patterns keep CAntenna's defaults, which lets a
    // test tell whether they were carried over.
    static CAntenna Model(const std::string& name, double r0, double h0, double h1) {
        CAntenna a;
        a.name = name;
        a.R0 = r0;
        a.h0 = h0;
        a.h1 = h1;
        return a;
    }

    std::unique_ptr<CAntennaLib> m_lib;
    std::deque<bool> m_answers;
};

// After the label and three offsets come 17 zenith columns: 0°, then 10° to 85° in steps of 5°.
// From column 5 on, column c shows pattern value c - 3.
TEST_F(AntennaDialogs, EditorTableShowsOffsetsAndPatternsByZenithColumn) {
    CAntenna model = Model("TRM55971.00     NONE", 0.1, 0.05, 0.02);
    model.l1Offset = {1.25, -0.5, 66.1};  // north, east, up
    // Each value encodes its own index, so a shifted column shows up as a wrong number: index 17
    // must read 1.70.
    for (size_t k = 0; k < model.l1Pattern.size(); ++k) model.l1Pattern[k] = 0.1 * double(k);
    model.l2Pattern[1] = 9.0;  // the 5° value has no column
    CAntennaEditor editor;
    editor.SetData(true, model);
    EXPECT_FALSE(editor.IsNameEditable());
    const std::vector<std::string> columns = CAntennaEditor::Columns();
    ASSERT_EQ(columns.size(), 21u);
    EXPECT_EQ(columns[4], "0.0°/[mm]");
    EXPECT_EQ(columns[5], "10.0°/[mm]");
    EXPECT_EQ(columns[20], "85.0°/[mm]");
    const auto rows = editor.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "L1");
    // The model stores north before east, while the table shows east first.
    EXPECT_EQ(rows[0][1], "-0.50");  // east
    EXPECT_EQ(rows[0][2], "1.25");   // north
    EXPECT_EQ(rows[0][3], "66.10");
    EXPECT_EQ(rows[0][5], "0.20");   // 10° is pattern value 2
    EXPECT_EQ(rows[0][20], "1.70");  // 85° is pattern value 17
    EXPECT_EQ(rows[1][0], "L2");
    for (const std::string& cell : rows[1]) EXPECT_NE(cell, "9.00");
}

// The result is merged into the caller's model: the edited fields are overwritten, and whatever
// the editor does not show stays as it was.
TEST_F(AntennaDialogs, EditorRefusesAnEmptyNameAndKeepsOtherFields) {
    CAntennaEditor editor;
    editor.SetData(false, Model("", 0, 0, 0));
    EXPECT_TRUE(editor.IsNameEditable());
    // Blanks alone count as no name, because the name is trimmed before it is checked and
    // returned.
    editor.name = "   ";
    EXPECT_FALSE(editor.Accept());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "请输入天线类型");
    editor.name = "  HX-CSX601A  ";
    editor.R0 = 0.15;
    EXPECT_TRUE(editor.Accept());
    CAntenna out = Model("x", 1, 2, 3);
    out.l1Offset = {1, 2, 3};
    editor.GetResult(out);
    EXPECT_EQ(out.name, "HX-CSX601A");
    EXPECT_DOUBLE_EQ(out.R0, 0.15);
    // The 3 given to the caller's model is replaced by the editor's own 0, unlike the offsets,
    // which the editor leaves alone.
    EXPECT_DOUBLE_EQ(out.h1, 0.0);
    EXPECT_DOUBLE_EQ(out.l1Offset[2], 3.0);
}

TEST_F(AntennaDialogs, ManagerAddsOverwritesEditsAndDeletes) {
    CAntennaManager manager(*m_lib);
    CAntenna withOffsets = Model("A1", 0.1, 0.2, 0.3);
    withOffsets.l1Offset = {1, 2, 3};
    // Added behind the manager's back, so Refresh is needed before the manager lists it.
    ASSERT_TRUE(m_lib->Add(withOffsets));
    EXPECT_EQ(manager.Refresh(), std::vector<std::string>{"A1"});
    EXPECT_EQ(manager.R0Text(), "0.1000");

    // A new name is added and becomes current.
    CAntennaEditor add = manager.NewModelEditor();
    EXPECT_EQ(add.name, "");
    add.name = "B2";
    add.h0 = 0.0625;
    ASSERT_TRUE(add.Accept());
    EXPECT_TRUE(manager.Add(add));
    EXPECT_EQ(manager.Current().name, "B2");
    EXPECT_EQ(manager.H0Text(), "0.0625");
    EXPECT_EQ(m_lib->GetCount(), 2);

    // An existing name: declined changes nothing; confirmed replaces the
    // whole model, offsets included.
    CAntennaEditor again = manager.NewModelEditor();
    again.name = "A1";
    again.R0 = 0.5;
    // One refusal is queued: the first Add is cancelled, and the second finds the queue empty and
    // is confirmed.
    m_answers = {false};
    EXPECT_FALSE(manager.Add(again));
    CAntenna stored;
    ASSERT_TRUE(m_lib->GetAntenna("A1", stored));
    EXPECT_DOUBLE_EQ(stored.R0, 0.1);
    EXPECT_TRUE(manager.Add(again));
    ASSERT_TRUE(m_lib->GetAntenna("A1", stored));
    EXPECT_DOUBLE_EQ(stored.R0, 0.5);
    EXPECT_DOUBLE_EQ(stored.l1Offset[2], 0.0);

    // Edit keeps the offsets of the current model.
    ASSERT_TRUE(m_lib->UpdateAndSave(withOffsets));
    // The confirmed overwrite wiped the offsets and the line above put them back, so A1 is
    // selected again before its editor is taken.
    manager.Select("A1");
    CAntennaEditor edit = manager.CurrentModelEditor();
    EXPECT_FALSE(edit.IsNameEditable());
    edit.h1 = 0.25;
    EXPECT_TRUE(manager.Edit(edit));
    ASSERT_TRUE(m_lib->GetAntenna("A1", stored));
    EXPECT_DOUBLE_EQ(stored.h1, 0.25);
    EXPECT_DOUBLE_EQ(stored.l1Offset[2], 3.0);

    // Delete: declined, done, then the last one refused.
    m_answers = {false};
    EXPECT_FALSE(manager.Delete());
    EXPECT_EQ(m_lib->GetCount(), 2);
    EXPECT_TRUE(manager.Delete());
    EXPECT_FALSE(m_lib->Exists("A1"));
    EXPECT_EQ(manager.Current().name, "B2");
    m_messages.clear();
    EXPECT_FALSE(manager.Delete());
    EXPECT_EQ(m_lib->GetCount(), 1);
    // The question is still asked for the last model; the refusal comes after the user has
    // confirmed.
    const std::vector<std::string> expected = {"确实需要删除吗？", "不允许删除最后一个天线配置!"};
    EXPECT_EQ(m_messages, expected);
}

TEST_F(AntennaDialogs, ImportingAnAntexFileTwiceListsEveryModelTheSecondTime) {
    const fs::path path = vtest::TestDataFile("antex_geoid/igs05.atx");
    VTEST_REQUIRE_DATA(path);
    CAntennaManager manager(*m_lib);
    const int added = manager.Import(path.string());
    // 216 receiver antennas, each of its own name (counted from the file);
    // its 55 satellite antennas are no models.
    EXPECT_EQ(added, 216);
    // The six receiver antennas calibrated on L1 alone are named.
    const std::string& first = manager.LastImportSummary();
    // rfind with position 0 is a test for "starts with". Nothing existed before, so the list of
    // known antennas is empty and the L1-only names follow at once.
    EXPECT_EQ(first.rfind(std::string("处理天线216个，导入216个\r\n下列天线已经存在，未导入：\r\n") + kAntexLackingText +
                              "ASH700699.L1    NONE: 缺少 L2 (G02) 数据，L2 偏移按 0 计\r\n",
                          0),
              0u)
        << first;
    EXPECT_EQ(manager.Import(path.string()), 0);
    const std::string& second = manager.LastImportSummary();
    EXPECT_EQ(second.rfind("处理天线216个，导入0个\r\n", 0), 0u);
    size_t lines = 0;
    for (size_t at = second.find("\r\n"); at != std::string::npos; at = second.find("\r\n", at + 2)) ++lines;
    // Two heading lines, 216 existing names, the heading of the lacking models and their six lines
    // make 225.
    EXPECT_EQ(lines, 2u + 216u + 1u + 6u);
    EXPECT_EQ(second.find("BLOCK"), std::string::npos);
    // An unreadable file parses nothing.
    EXPECT_EQ(manager.Import((m_root / "missing.atx").string()), 0);
    EXPECT_EQ(manager.LastImportSummary(), "处理天线0个，导入0个\r\n下列天线已经存在，未导入：\r\n");
}

// A chosen file that cannot be read as ANTEX is named with the reason in
// the import's summary, not taken for a file without antennas.
TEST_F(AntennaDialogs, AnImportOfAFileThatCannotBeReadSaysWhy) {
    std::vector<UnreadableLibraryFile> files = UnreadableLibraryFiles();
    const std::string rinex = "     2.11           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n";
    // This one is readable text, so it must be refused for its content and not for a failed read.
    files.push_back({"a RINEX file", [&](const fs::path& p) { WriteFile(p, rinex); }, "不是ANTEX文件"});
    for (const UnreadableLibraryFile& file : files) {
        SCOPED_TRACE(file.what);
        const fs::path path = m_root / "chosen.atx";
        file.make(path);
        CAntennaManager manager(*m_lib);
        m_messages.clear();
        EXPECT_EQ(manager.Import(path.string()), 0);
        // Stops here if the message is missing; otherwise the next line would index an empty
        // vector.
        ASSERT_NO_FATAL_FAILURE(ExpectOneMessageNaming(path, file.reason));
        EXPECT_EQ(m_messages[0], manager.LastImportSummary());
        // The next case builds its own obstacle under the same path, so this one has to be cleared
        // away.
        fs::remove(path);
    }
}

// A model the file gives without L2 offsets is imported and named in the
// summary, so that its L2 offsets of 0 are no surprise.
TEST_F(AntennaDialogs, AnImportNamesTheModelsLackingAFrequency) {
    const fs::path real = vtest::TestDataFile("antex_geoid/igs05.atx");
    VTEST_REQUIRE_DATA(real);
    const fs::path path = m_root / "without-l2.atx";
    WriteFile(path, AntexWithoutL2(ReadFile(real), "AOAD/M_T        NONE"));
    CAntennaManager manager(*m_lib);
    EXPECT_EQ(manager.Import(path.string()), 216);
    const std::string& summary = manager.LastImportSummary();
    EXPECT_EQ(summary.rfind(std::string("处理天线216个，导入216个\r\n下列天线已经存在，未导入：\r\n") + kAntexLackingText, 0), 0u);
    // The leading line break pins the name to the start of a line; other models of the file are
    // listed before or after it.
    EXPECT_NE(summary.find("\r\nAOAD/M_T        NONE: 缺少 L2 (G02) 数据，L2 偏移按 0 计\r\n"), std::string::npos) << summary;
    CAntenna aoad;
    ASSERT_TRUE(m_lib->GetAntenna("AOAD/M_T        NONE", aoad));
    EXPECT_EQ(aoad.l2Offset[2], 0.0);
}

TEST_F(AntennaDialogs, ChooserSelectsByPrefixAndNormalisesItsResult) {
    ASSERT_TRUE(m_lib->Add(Model("TRM55971.00     NONE", 0, 0, 0)));
    ASSERT_TRUE(m_lib->Add(Model("LEIAX1202GG     NONE", 0, 0, 0)));
    // Rows follow the order of adding. A full name finds its row, a prefix finds the model
    // starting with it, and no match gives -1.
    const struct {
        const char* given;
        int row;
    } cases[] = {{"LEIAX1202GG     NONE", 1}, {"TRM", 0}, {"NOV", -1}};
    for (const auto& c : cases) {
        CAntennaChooser chooser;
        chooser.SetData(c.given, 1.5, 1, m_lib.get());
        EXPECT_EQ(chooser.SelectedRow(), c.row) << c.given;
    }
    EXPECT_EQ(CAntennaChooser::KindNames(), (std::vector<std::string>{"相位中心", "天线底部", "测量标志"}));
    CAntennaChooser chooser;
    chooser.SetData("TRM", 1.5, 2, m_lib.get());
    // An empty name becomes "Unknown" and kind 7, outside the three kinds 0 to 2, falls back to 0,
    // while the height passes unchanged.
    chooser.Accept("", 7, 1.234);
    std::string name;
    double height = 0;
    int kind = -1;
    chooser.GetResult(name, height, kind);
    EXPECT_EQ(name, "Unknown");
    EXPECT_DOUBLE_EQ(height, 1.234);
    EXPECT_EQ(kind, 0);
    chooser.Accept("LEIAX1202GG     NONE", 2, 0.5);
    chooser.GetResult(name, height, kind);
    EXPECT_EQ(kind, 2);
}

}  // namespace
