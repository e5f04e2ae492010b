/*
 * Checks how tips are read from a text file and which state outlasts a reader. Each test gets a
 * scratch folder for its tips file, and the settings folder is pointed there before a reader is
 * made.
 */
#include "shell/dialogs/TipFile.h"

#include "controls/testing/WxTestEnvironment.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class TipFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = wxtest::MakeScratchFolder("vestrel-tips");
        setenv("VESTREL_CONFIG_DIR", m_dir.c_str(), 1);  // before the store is first opened
        m_tips = (m_dir / "tips.txt").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
    std::string m_tips;
};

// SetUp only builds the path and writes no file, so there is nothing to open here.
TEST_F(TipFileTest, AMissingFileSaysSo) {
    CTipFile tips(m_tips);
    EXPECT_FALSE(tips.IsOpen());
    EXPECT_EQ(tips.Tip(), CTipFile::kMissingText);
}

TEST_F(TipFileTest, CommentsAreSkippedAndTheNextStartShowsTheNextTip) {
    // Lines that start with a semicolon, a space or a tab are skipped, which leaves two tips.
    std::ofstream(m_tips) << "; comment\n first blank\n\tindented\nTip one\n;x\nTip two\n";
    {
        CTipFile tips(m_tips);
        EXPECT_EQ(tips.Tip(), "Tip one\n");
        tips.Next();
        EXPECT_EQ(tips.Tip(), "Tip two\n");
        tips.Next();  // at the end the file starts again
        EXPECT_EQ(tips.Tip(), "Tip one\n");
    }
    // The first reader wrapped round and ended on Tip one, so the one opened after it starts on
    // Tip two.
    CTipFile again(m_tips);
    EXPECT_EQ(again.Tip(), "Tip two\n");
}

TEST_F(TipFileTest, AFileOfOnlyCommentsGivesAnEmptyTip) {
    std::ofstream(m_tips) << "; only\n comments\n";
    CTipFile tips(m_tips);
    EXPECT_EQ(tips.Tip(), "");
}

TEST_F(TipFileTest, TheStartUpBoxIsStoredInverted) {
    CTipFile tips(m_tips);
    EXPECT_TRUE(tips.ShowAtStartUp());
    tips.SetShowAtStartUp(false);
    // The stored number means hide, so false is written as 1.
    EXPECT_EQ(platform::UserSettings().ReadInt("Software\\Vestrel Solution\\Vestrel\\Tip", "StartUp"), 1);
    EXPECT_FALSE(tips.ShowAtStartUp());
}

}  // namespace
