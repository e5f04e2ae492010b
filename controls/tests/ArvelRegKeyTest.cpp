/*
 * Checks a registry-style key whose values live in a settings file. Each test gets a scratch
 * folder of its own, puts a store on a file inside it, opens a key on that store and compares the
 * return codes together with the values handed back. The failure cases matter as much as the
 * successes, because a failed read has to reset its output.
 */
#include "controls/ArvelRegKey.h"

#include "controls/testing/WxTestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr const char* kKey = "Software\\Keldgnss VX";

class RegKeyTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = wxtest::MakeScratchFolder("vestrel-regkey"); }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path File() const { return m_dir / "settings.ini"; }

    fs::path m_dir;
};

TEST_F(RegKeyTest, OpeningAMissingKeyCreatesItAndValuesSurviveARestart) {
    {
        // The inner scope ends the key and then the store before the file is opened again, so the
        // values have to outlive both objects.
        platform::Settings store(File());
        CArvelRegKey key;
        EXPECT_EQ(key.Open(store, kKey), kRegSuccess);
        key.Write("PathOfProject", "/home/u/项目/");
        EXPECT_EQ(key.WriteDword("Count", -7), kRegSuccess);
    }
    platform::Settings reread(File());
    CArvelRegKey key;
    ASSERT_EQ(key.Open(reread, kKey), kRegSuccess);
    std::string text;
    int value = 1;
    EXPECT_EQ(key.Read("PathOfProject", text), kRegSuccess);
    EXPECT_EQ(text, "/home/u/项目/");
    EXPECT_EQ(key.ReadDword("Count", value), kRegSuccess);
    EXPECT_EQ(value, -7);
}

TEST_F(RegKeyTest, FailedReadsGiveEmptyTextOrZeroAndANonZeroCode) {
    platform::Settings store(File());
    CArvelRegKey key;
    // Both outputs start with leftovers, which proves that a failed read overwrites them instead
    // of leaving them alone.
    std::string text = "stale";
    int value = 5;
    EXPECT_EQ(key.Read("PathOfProject", text), kRegInvalidHandle);  // no key open
    EXPECT_EQ(text, "");
    EXPECT_EQ(key.ReadDword("Count", value), kRegInvalidHandle);
    EXPECT_EQ(value, 0);

    key.Open(store, kKey);
    text = "stale";
    value = 5;
    EXPECT_EQ(key.Read("Missing", text), kRegFileNotFound);
    EXPECT_EQ(text, "");
    EXPECT_EQ(key.ReadDword("Missing", value), kRegFileNotFound);
    EXPECT_EQ(value, 0);

    key.Write("Text", "abc");  // a text is not a 32-bit value
    EXPECT_EQ(key.ReadDword("Text", value), kRegFileNotFound);
}

TEST_F(RegKeyTest, TextLongerThanTheReadBufferReadsEmpty) {
    platform::Settings store(File());
    CArvelRegKey key;
    key.Open(store, kKey);
    const std::string fits(CArvelRegKey::kReadBufferBytes - 1, 'a');  // plus its terminator
    key.Write("Fits", fits);
    // One byte more than "Fits", so text and terminator need kReadBufferBytes + 1. The text
    // variable still holds the previous result, which the failed read must clear.
    key.Write("TooLong", fits + "b");
    std::string text;
    EXPECT_EQ(key.Read("Fits", text), kRegSuccess);
    EXPECT_EQ(text, fits);
    EXPECT_EQ(key.Read("TooLong", text), kRegMoreData);
    EXPECT_EQ(text, "");
}

TEST_F(RegKeyTest, AClosedKeySkipsWrites) {
    platform::Settings store(File());
    CArvelRegKey key;
    key.Open(store, kKey);
    key.Close();
    key.Write("Text", "abc");
    EXPECT_EQ(key.WriteDword("Count", 1), kRegInvalidHandle);
    // Asks the store itself, since the closed key would refuse a read whether or not the write had
    // got through.
    EXPECT_FALSE(store.ReadString(kKey, "Text"));
    EXPECT_FALSE(store.ReadInt(kKey, "Count"));
}

}  // namespace
