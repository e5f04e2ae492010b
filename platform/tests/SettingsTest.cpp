#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iterator>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Settings;
using platform::SettingBytes;

constexpr const char* kAppKey = "Software\\Keldgnss VX";

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vestrel-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_file = m_dir / "vestrel" / "settings.ini";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    static std::string ReadWhole(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_dir, m_file;
};

TEST_F(SettingsFile, EveryKindSurvivesARestart) {
    SettingBytes allBytes(256);
    for (int i = 0; i < 256; ++i)
        allBytes[i] = static_cast<uint8_t>(i);
    struct Text { const char* key; const char* name; std::string value; };
    const Text texts[] = {
        {kAppKey, "PathOfProject", "/home/测量/项目 1/"},
        {kAppKey, "Tricky", "a=b;[c]%41\\\n\r\tend "},
        {kAppKey, "Empty", ""},
        {kAppKey, "", "the key's default value"},
        {"Software\\Vestrel Solution\\Vestrel\\Workspace", "na=me[1]", "x"},
        {"odd]key[%", "#name", "y"},
    };
    {
        Settings settings(m_file);
        for (const Text& t : texts)
            ASSERT_TRUE(settings.WriteString(t.key, t.name, t.value)) << t.name;
        ASSERT_TRUE(settings.WriteInt(kAppKey, "Min", INT32_MIN));
        ASSERT_TRUE(settings.WriteInt(kAppKey, "Max", INT32_MAX));
        ASSERT_TRUE(settings.WriteInt(kAppKey, "Minus", -1));
        ASSERT_TRUE(settings.WriteBinary(kAppKey, "AllBytes", allBytes));
        ASSERT_TRUE(settings.WriteBinary(kAppKey, "NoBytes", SettingBytes{}));
    }
    const Settings again(m_file);
    for (const Text& t : texts)
        EXPECT_EQ(again.ReadString(t.key, t.name), t.value) << t.name;
    EXPECT_EQ(again.ReadInt(kAppKey, "Min"), INT32_MIN);
    EXPECT_EQ(again.ReadInt(kAppKey, "Max"), INT32_MAX);
    EXPECT_EQ(again.ReadInt(kAppKey, "Minus"), -1);
    EXPECT_EQ(again.ReadBinary(kAppKey, "AllBytes"), allBytes);
    EXPECT_EQ(again.ReadBinary(kAppKey, "NoBytes"), SettingBytes{});
}

TEST_F(SettingsFile, KeysAndNamesMatchWithoutAsciiCaseAndKindsAreKept) {
    Settings settings(m_file);
    ASSERT_TRUE(settings.WriteString(kAppKey, "GoogleEarthPath", "/opt/google/earth/pro/google-earth-pro"));
    // The program names the same key in both spellings.
    EXPECT_EQ(settings.ReadString("SOFTWARE\\Keldgnss VX", "googleearthpath"),
              "/opt/google/earth/pro/google-earth-pro");
    ASSERT_TRUE(settings.WriteString("SOFTWARE\\KELDGNSS VX", "GOOGLEEARTHPATH", "/usr/bin/x"));
    EXPECT_EQ(settings.ReadString(kAppKey, "GoogleEarthPath"), "/usr/bin/x");

    ASSERT_TRUE(settings.WriteInt(kAppKey, "Count", 4));
    EXPECT_EQ(settings.ReadString(kAppKey, "Count"), std::nullopt);  // another kind
    EXPECT_EQ(settings.ReadBinary(kAppKey, "Count"), std::nullopt);
    EXPECT_EQ(settings.ReadInt(kAppKey, "GoogleEarthPath"), std::nullopt);
    EXPECT_EQ(settings.ReadInt(kAppKey, "Missing"), std::nullopt);
    EXPECT_EQ(settings.ReadString("Software\\Nobody", "Count"), std::nullopt);
    // The spelling first written stays in the file.
    EXPECT_NE(ReadWhole(m_file).find("[Software\\Keldgnss VX]"), std::string::npos);
}

TEST_F(SettingsFile, DeleteKeyTakesItsSubKeysOnly) {
    Settings settings(m_file);
    const std::string root = "Software\\Vestrel Solution\\Vestrel";
    ASSERT_TRUE(settings.WriteInt(root + "\\Workspace", "ApplicationLook", 296));
    ASSERT_TRUE(settings.WriteInt(root + "\\Workspace\\BasePane-1", "IsVisible", 1));
    ASSERT_TRUE(settings.WriteInt(root + "\\WorkspaceOther", "Kept", 1));
    ASSERT_TRUE(settings.WriteString(root + "\\Recent File List", "File1", "a.vtj"));

    EXPECT_TRUE(settings.DeleteKey(root + "\\WORKSPACE"));
    EXPECT_FALSE(settings.DeleteKey(root + "\\Workspace"));  // nothing left to delete
    const Settings again(m_file);
    EXPECT_EQ(again.ReadInt(root + "\\Workspace", "ApplicationLook"), std::nullopt);
    EXPECT_EQ(again.ReadInt(root + "\\Workspace\\BasePane-1", "IsVisible"), std::nullopt);
    EXPECT_EQ(again.ReadInt(root + "\\WorkspaceOther", "Kept"), 1);
    EXPECT_EQ(again.ReadString(root + "\\Recent File List", "File1"), "a.vtj");

    EXPECT_TRUE(settings.DeleteValue(root + "\\Recent File List", "file1"));
    EXPECT_FALSE(settings.DeleteValue(root + "\\Recent File List", "File1"));
    EXPECT_EQ(Settings(m_file).ReadString(root + "\\Recent File List", "File1"), std::nullopt);
}

// A reader must never see a half-written file: every fresh read finds the
// value written first, while a large value is rewritten again and again.
TEST_F(SettingsFile, ReadersNeverSeeAPartialFile) {
    Settings writer(m_file);
    ASSERT_TRUE(writer.WriteString(kAppKey, "PathOfProject", "/data/project/"));
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (!done || reads == 0) {
            const Settings snapshot(m_file);
            if (snapshot.ReadString(kAppKey, "PathOfProject") != "/data/project/")
                ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(writer.WriteString("Software\\Zeta", "Big", std::string(20000 + i, char('a' + i % 26))));
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // Nothing but the file and its lock is left beside it.
    for (const auto& entry : fs::directory_iterator(m_file.parent_path()))
        EXPECT_TRUE(entry.path() == m_file || entry.path().string() == m_file.string() + ".lock")
            << entry.path();
    EXPECT_EQ(fs::status(m_file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// A full disk is simulated with a file-size limit, which holds for root too.
TEST_F(SettingsFile, AFailedWriteChangesNothingAndSaysSo) {
    Settings settings(m_file);
    ASSERT_TRUE(settings.WriteString(kAppKey, "NameOfDatum", "WGS84"));
    const std::string before = ReadWhole(m_file);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = settings.WriteString(kAppKey, "NameOfDatum", std::string(10000, 'C'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(settings.ReadString(kAppKey, "NameOfDatum"), "WGS84");
    EXPECT_EQ(ReadWhole(m_file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_file.parent_path()), fs::directory_iterator()), 2)
        << "the temporary file is removed";
}

TEST_F(SettingsFile, ThreadsAndTwoInstancesLoseNoWrite) {
    Settings first(m_file), second(m_file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Settings& s = t % 2 ? second : first;
            for (int i = 0; i < 25; ++i)
                EXPECT_TRUE(s.WriteInt("Software\\T" + std::to_string(t), "V" + std::to_string(i), t * 100 + i));
        });
    for (std::thread& th : threads)
        th.join();
    const Settings after(m_file);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(after.ReadInt("Software\\T" + std::to_string(t), "V" + std::to_string(i)), t * 100 + i);
    // An instance reads the other's changes in with its next own change.
    ASSERT_TRUE(first.WriteInt("Software\\T0", "Last", 1));
    EXPECT_EQ(first.ReadInt("Software\\T3", "V24"), 324);
}

TEST_F(SettingsFile, DamagedLinesAreSkippedAndCrLfIsAccepted) {
    fs::create_directories(m_file.parent_path());
    std::ofstream(m_file, std::ios::binary)
        << "; written by hand\r\n"
        << "orphan=str:before any key\r\n"
        << "[Software\\Keldgnss VX]\r\n"
        << "PathOfProject=str:/p/\r\n"
        << "no equals sign\r\n"
        << "Bad1=int:12x\r\n"
        << "Bad2=int:99999999999\r\n"
        << "Bad3=hex:abc\r\n"
        << "Bad4=str:50%\r\n"
        << "Bad5=float:1.5\r\n"
        << "Count=int:-7\r\n"
        << "[broken%zzkey]\r\n"
        << "Lost=str:under a broken key\r\n"
        << "[Other]\n"
        << "Blob=hex:00FFa0\n";
    const Settings settings(m_file);
    EXPECT_EQ(settings.ReadString(kAppKey, "PathOfProject"), "/p/");
    EXPECT_EQ(settings.ReadInt(kAppKey, "Count"), -7);
    EXPECT_EQ(settings.ReadBinary("Other", "Blob"), (SettingBytes{0x00, 0xFF, 0xA0}));
    for (const char* bad : {"Bad1", "Bad2", "Bad3", "Bad4", "Bad5", "orphan", "Lost"}) {
        EXPECT_EQ(settings.ReadString(kAppKey, bad), std::nullopt) << bad;
        EXPECT_EQ(settings.ReadInt(kAppKey, bad), std::nullopt) << bad;
    }
}

TEST(UserSettings, FileFollowsTheEnvironment) {
    struct Case { const char* configDir; const char* xdg; const char* home; const char* want; };
    const Case cases[] = {
        {"/tmp/cfg", "/x", "/h", "/tmp/cfg/settings.ini"},
        {nullptr, "/x", "/h", "/x/vestrel/settings.ini"},
        {"", "/x", "/h", "/x/vestrel/settings.ini"},
        {nullptr, "relative", "/h", "/h/.config/vestrel/settings.ini"},
        {nullptr, nullptr, "/h", "/h/.config/vestrel/settings.ini"},
    };
    const auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const char* names[] = {"VESTREL_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i]))
            saved[i] = v;
    for (const Case& c : cases) {
        set("VESTREL_CONFIG_DIR", c.configDir);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(platform::UserSettingsFile(), fs::path(c.want)) << c.want;
    }
    for (int i = 0; i < 3; ++i)
        set(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

TEST(UserSettings, StoreLivesInTheConfiguredFolder) {
    char pattern[] = "/tmp/vestrel-config-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    struct RemoveAtEnd {
        fs::path dir;
        ~RemoveAtEnd() { fs::remove_all(dir); }
    } cleanup{pattern};
    setenv("VESTREL_CONFIG_DIR", pattern, 1);
    ASSERT_TRUE(platform::UserSettings().WriteString(kAppKey, "PathOfDatumIni", "/usr/share/vestrel/"));
    EXPECT_EQ(Settings(fs::path(pattern) / "settings.ini").ReadString(kAppKey, "PathOfDatumIni"),
              "/usr/share/vestrel/");
}

}  // namespace
