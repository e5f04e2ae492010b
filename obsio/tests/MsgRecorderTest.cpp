#include "obsio/MsgRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

class MsgRecorderFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("vestrel_recorder_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "project");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string Contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_dir;
};

}  // namespace

TEST_F(MsgRecorderFiles, NeverOpenedRecorderRefusesWrites) {
    CMsgRecorder recorder;
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_FALSE(recorder.WriteBinary(bytes, 3));
    EXPECT_FALSE(recorder.WriteText("log\n"));
    EXPECT_TRUE(fs::is_empty(m_dir / "project"));
}

TEST_F(MsgRecorderFiles, WritesFramesAndLogSideBySide) {
    const fs::path name = m_dir / "project" / "A-B.bin";
    {
        CMsgRecorder recorder;
        ASSERT_TRUE(recorder.Open(name));
        const uint8_t frame[] = {0xAA, 0x44, 0x12, 0x1C};
        EXPECT_TRUE(recorder.WriteBinary(frame, 4));
        EXPECT_TRUE(recorder.WriteBinary(frame, 2));
        EXPECT_TRUE(recorder.WriteText("RTK Initial FREQ:\n"));
        EXPECT_TRUE(recorder.WriteText("100%\n"));
        EXPECT_FALSE(recorder.WriteText(nullptr));
    }  // the destructor closes both
    EXPECT_EQ(Contents(name), std::string("\xAA\x44\x12\x1C\xAA\x44", 6));
    EXPECT_EQ(Contents(m_dir / "project" / "A-B.bin.txt"), "RTK Initial FREQ:\n100%\n");
}

TEST_F(MsgRecorderFiles, OpenFailsWhenTheFolderIsMissing) {
    CMsgRecorder recorder;
    EXPECT_FALSE(recorder.Open(m_dir / "no-such-folder" / "A-B.bin"));
    const uint8_t byte = 0;
    EXPECT_FALSE(recorder.WriteBinary(&byte, 1));
}

// Titles come from file names and markers from file contents: whatever
// they hold, the recorder's file lands directly in the project folder.
TEST(RecorderFilePath, StaysOneNameInsideTheProjectFolder) {
    const fs::path folder = "/data/projects/site";
    const struct {
        const char *start, *end, *expected;
    } cases[] = {
        {"BASE", "ROVER", "BASE-ROVER.bin"},
        {"../../etc/passwd", "R", ".._.._etc_passwd-R.bin"},
        {"a\\b", "c:d", "a_b-c_d.bin"},
        {"tab\there", "new\nline", "tab_here-new_line.bin"},
        {"/abs", "x", "_abs-x.bin"},
        {"站点", "基准", "站点-基准.bin"},
    };
    for (const auto& c : cases) {
        const auto path = RecorderFilePath(folder, c.start, c.end);
        ASSERT_TRUE(path) << c.start;
        EXPECT_EQ(*path, folder / c.expected);
        EXPECT_EQ(path->parent_path(), folder);
    }
    for (const char* refused : {"", ".", ".."}) {
        EXPECT_FALSE(RecorderFilePath(folder, refused, "R")) << refused;
        EXPECT_FALSE(RecorderFilePath(folder, "B", refused)) << refused;
    }
}
