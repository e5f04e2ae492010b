// The file-cut and navigation-file dialogs' logic: the piece range, the file
// type a chosen file gives, when a cut starts, and what OK writes into the
// observation file.
#include "obsio/ObsFileDialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <condition_variable>
#include <mutex>

#include "obsio/ObsFile.h"
#include "obsio/ObsFileCut.h"
#include "platform/testing/ScratchFolder.h"
#include "platform/testing/TestData.h"
#include "platform/ui/MessageBoxHandler.h"

namespace {

namespace fs = std::filesystem;

class RecordedMessages : public ::testing::Test {
protected:
    // A real navigation file of the test data, read in place.
    static std::string Nav(const char* name) { return vtest::TestDataFile(name).string(); }
    void SetUp() override {
        m_previous = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            m_messages.push_back(r.text);
            return platform::kMessageBoxOk;
        });
    }
    void TearDown() override { platform::SetMessageBoxHandler(m_previous); }
    std::vector<std::string> m_messages;
    platform::MessageBoxHandler m_previous;
};

using FileCutDialog = RecordedMessages;
using EphemerisDialog = RecordedMessages;

TEST_F(FileCutDialog, PiecesAreAWholeNumberFromOneToAHundred) {
    const struct {
        const char* text;
        bool accepted;
        int value;
    } cases[] = {{"3", true, 3},   {"1", true, 1},   {"100", true, 100}, {"0", false, 7},  {"101", false, 7},
                 {"-2", false, 7}, {"2.5", false, 7}, {"", false, 7},   {"x", false, 7}, {" 12 ", true, 12}};
    for (const auto& c : cases) {
        int value = 7;
        const std::string refusal = CFileCutState::CheckPieces(c.text, value);
        EXPECT_EQ(refusal.empty(), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(refusal, kCutPiecesRangeText) << c.text;
        }
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(FileCutDialog, DefaultsChosenFilesAndStart) {
    CFileCutState state;
    EXPECT_EQ(state.pieces, 3);
    EXPECT_EQ(state.fileType, 0);
    EXPECT_EQ(state.status, "请选择观测文件.");
    EXPECT_EQ(state.CheckStart(), CFileCutState::StartCheck::NoFile);
    const struct {
        const char* path;
        int type;
    } cases[] = {{"/d/a.18o", 2}, {"/d/a.vrx", 1}, {"/d/a.VRX", 1}, {"/d/a.txt", 1}, {"/d/B.18O", 2}};
    for (const auto& c : cases) {
        state.FileChosen(c.path);
        EXPECT_EQ(state.fileType, c.type) << c.path;
        EXPECT_EQ(state.inputPath, c.path);
        EXPECT_EQ(state.status, "文件导入完成！");
    }
    // A cancelled file dialog keeps the file and still says so.
    state.FileChosen("");
    EXPECT_EQ(state.inputPath, "/d/B.18O");
    EXPECT_EQ(state.CheckStart(), CFileCutState::StartCheck::Start);
    state.pieces = 1;
    EXPECT_EQ(state.CheckStart(), CFileCutState::StartCheck::Nothing);
}

// The worker's progress: the range is the epoch count, positions follow it.
class RangeProgress final : public FileCutProgress {
public:
    explicit RangeProgress(fs::path input) : m_input(std::move(input)) {}
    fs::path InputFile() const override { return m_input; }
    void SetRange(int epochs) override { range = epochs; }
    void SetPosition(int epochIndex) override { last = std::max(last.load(), epochIndex); }
    std::atomic<int> range{0}, last{-1};

private:
    fs::path m_input;
};

TEST_F(FileCutDialog, ARealCutReportsItsRangeAndEndsWithTheFolder) {
    const fs::path source = vtest::TestDataFile("static/geonet_0759_3040_2005/30400920.05o");
    VTEST_REQUIRE_DATA(source);
    const fs::path dir = vtest::TestScratchFolder("filecutdlg");
    fs::copy_file(source, dir / "30400920.05o");
    CFileCutState state;
    state.FileChosen((dir / "30400920.05o").string());
    state.pieces = 4;
    ASSERT_EQ(state.CheckStart(), CFileCutState::StartCheck::Start);
    RangeProgress progress(state.inputPath);
    CObsFileCut cut;
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    ASSERT_TRUE(cut.Start(state.inputPath, state.fileType, state.pieces, &progress, [&](const CutResult& result) {
        std::lock_guard guard(lock);
        state.Finished(result.message);
        done = true;
        doneSignal.notify_all();
    }));
    cut.Join();
    ASSERT_TRUE(done);
    EXPECT_GT(progress.range, 0);
    EXPECT_EQ(progress.last + 1, progress.range);
    EXPECT_EQ(state.status, "输出解算完成,路径:" + dir.string() + "/");
    for (int p = 1; p <= 4; ++p) EXPECT_TRUE(fs::exists(dir / ("30400920_" + std::to_string(p) + ".05o"))) << p;
}

TEST_F(EphemerisDialog, RowsAddDeleteAndOk) {
    const std::string brdc = Nav("static/geonet_0759_3040_2005/07590920.05n"),
                      sp3 = Nav("sp3/igs_2010_182/igs15904.sp3"), mixed = Nav("static/geonet_0759_3040_2005/30400920.05n");
    VTEST_REQUIRE_DATA(fs::path(brdc));
    CObsFile file;
    ASSERT_TRUE(file.AddNavigationFile(brdc));
    ASSERT_TRUE(file.AddNavigationFile(sp3));
    file.SetGlobalEphemerisFlag(1);
    CEphemerisEditor editor(&file);
    EXPECT_EQ(editor.Rows().size(), 2u);
    EXPECT_TRUE(editor.global);
    EXPECT_EQ(editor.StartFolder(), fs::path(brdc).parent_path().string());
    EXPECT_FALSE(editor.IsChanged());
    // OK without a change writes nothing.
    EXPECT_TRUE(editor.Accept());

    editor.Add("");
    EXPECT_FALSE(editor.IsChanged());
    editor.Add(mixed);
    EXPECT_EQ(editor.Rows().back(), mixed);
    editor.DeleteLastSelected({0, 1});  // the last selected row goes
    ASSERT_EQ(editor.Rows().size(), 2u);
    EXPECT_EQ(editor.Rows()[1], mixed);
    ASSERT_TRUE(editor.Accept());
    // The case of the names stays: a Linux file system tells them apart.
    EXPECT_EQ(file.GetNavFileNames(), (std::vector<std::string>{brdc, mixed}));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(EphemerisDialog, AnEmptiedListIsRefusedAndTheFileKeepsItsNames) {
    const std::string brdc = Nav("static/geonet_0759_3040_2005/07590920.05n");
    VTEST_REQUIRE_DATA(fs::path(brdc));
    CObsFile file;
    ASSERT_TRUE(file.AddNavigationFile(brdc));
    CEphemerisEditor editor(&file);
    editor.DeleteLastSelected({});  // nothing selected: nothing goes
    EXPECT_EQ(editor.Rows().size(), 1u);
    editor.DeleteLastSelected({0});
    EXPECT_TRUE(editor.Rows().empty());
    EXPECT_FALSE(editor.Accept());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], ". 缺少星历文件，请选择导入.....");
    EXPECT_EQ(file.GetNavFileNames(), std::vector<std::string>{brdc});
    editor.SetGlobal(false);
    EXPECT_FALSE(editor.global);
}

}  // namespace
