/*
 * Exercises the project template store through the binary file it keeps. A test either lets a
 * store write the file and compares its bytes with ones built by hand, or writes bytes itself and
 * looks at what a newly constructed store makes of them. Construction reads the file and each
 * change is written at once, so several tests open a second store on the same folders to see what
 * reached the disk. User and installed copies lie in the fixture's folders, and messages to the
 * user gather in a list the tests inspect.
 */
#include "document/ProjectTemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "LibraryTestSupport.h"
#include "platform/TextEncoding.h"
#include "platform/ui/MemoryPropertyGrid.h"

namespace {

class TemplateStore : public LibraryFolderTest {
protected:
    // The defaults fill a local time template half an hour off a whole zone. Zones count
    // hundredths of an hour, so 550 is 5.50 h, or 5:30. The result is false when the name is
    // already taken.
    static bool AddSample(CProjectTemplate& store, const std::string& name, int32_t timeSystem = 2,
                          int32_t zone = 550) {
        return store.Add(name, "V30 RTK", "北京54", timeSystem, zone, 18, 15000, 20, 30, 5, 7, 5.0, 1.25, 1, 0);
    }
};

// The file's bytes built by hand from the documented layout.
struct ExpectedFile {
    std::string bytes;
    // Shifting the unsigned value puts the low byte first on any host and keeps negative numbers
    // well defined: 550 (0x226) becomes 26 02 00 00.
    void Int(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    void Real(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    // Zeros pad the text to its fixed 64 bytes. A longer text would be cut here without a closing
    // zero, so callers pass short ones.
    void Text(const std::string& t) {
        std::string field = t;
        field.resize(64, '\0');
        bytes += field;
    }
};

TEST_F(TemplateStore, FileHoldsTheDocumentedLayout) {
    {
        CProjectTemplate store(m_folders);
        ASSERT_TRUE(AddSample(store, "城市测量"));
        // The store is still alive here, so the save belongs to Add itself and does not wait for
        // the destructor.
        EXPECT_FALSE(store.IsModified());
    }
    ExpectedFile e;
    e.Int(1);
    e.Int(1);
    e.Text("城市测量");
    e.Text("V30 RTK");
    for (int i = 0; i < 6; ++i) e.Int(0);  // the time stamp, compared apart
    e.Text("北京54");
    for (int32_t v : {2, 550, 18, 15000, 20, 30, 5, 7}) e.Int(v);
    e.Real(5.0);
    e.Real(1.25);
    e.Int(1);
    e.Int(0);
    std::string file = ReadFile(UserFile(kProjectTemplateFileName));
    // One template takes 128 bytes for two texts, 24 for the stamp, 64 for the datum, 32 for eight
    // integers, 16 for two reals and 8 for the last two integers: 272, after 8 bytes of header.
    ASSERT_EQ(file.size(), 8u + 272u);
    int32_t stamp[6];
    std::memcpy(stamp, file.data() + 8 + 128, sizeof stamp);
    // The clock's value cannot be predicted byte for byte, so it is copied out first and then
    // zeroed to match the six zeros expected.
    std::memset(file.data() + 8 + 128, 0, sizeof stamp);
    EXPECT_EQ(file, e.bytes);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(stamp[0], local.tm_year + 1900);
    EXPECT_GE(stamp[1], 1);
    EXPECT_LE(stamp[3], 23);
}

TEST_F(TemplateStore, TemplatesSurviveARestartAndAnswerTheirGetters) {
    {
        CProjectTemplate store(m_folders);
        ASSERT_TRUE(AddSample(store, "A"));
        ASSERT_TRUE(store.Add("B", "dev", "WGS-84", 1, 800, 17, 1000, 5, 10, 3, 2, 3.0, 0.5, 2, 1));
        EXPECT_FALSE(AddSample(store, "A"));
    }
    CProjectTemplate store(m_folders);
    ASSERT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.GetDatumName(), "北京54");  // the first, before any choice
    std::string name;
    ASSERT_TRUE(store.GetFirstName(name));
    EXPECT_EQ(name, "A");
    ASSERT_TRUE(store.GetNextName(name));
    EXPECT_EQ(name, "B");
    EXPECT_EQ(store.GetTimeZone(), 800);  // the enumeration's current one
    EXPECT_FALSE(store.GetNextName(name));
    ASSERT_TRUE(store.Select("B"));
    // A failed choice leaves the current template alone: the getters below still answer for B.
    EXPECT_FALSE(store.Select("C"));
    EXPECT_EQ(store.GetDevice(), "dev");
    EXPECT_EQ(store.GetTimeSystem(), 1);
    EXPECT_EQ(store.GetLeapSeconds(), 17);
    EXPECT_EQ(store.GetSamplingInterval(), 1000);
    EXPECT_EQ(store.GetMinDuration(), 5);
    EXPECT_EQ(store.GetMaxDistance(), 10);
    EXPECT_EQ(store.GetStationDistance(), 3);
    EXPECT_EQ(store.GetGrade(), 2);
    EXPECT_DOUBLE_EQ(store.GetFixedError(), 3.0);
    EXPECT_DOUBLE_EQ(store.GetScaleError(), 0.5);
    EXPECT_EQ(store.GetTimeFormat(), 2);
    EXPECT_EQ(store.GetAngleFormat(), 1);

    ASSERT_TRUE(store.SetLeapSeconds("A", 19));
    ASSERT_TRUE(store.SetDatumName("A", "西安80"));
    EXPECT_FALSE(store.SetLeapSeconds("C", 1));
    store.Remove("B");
    store.Remove("C");
    // The first store is still open, so this one sees only what the setters and Remove have
    // already written. Removing the absent C did no harm to A.
    CProjectTemplate reread(m_folders);
    ASSERT_EQ(reread.GetCount(), 1);
    EXPECT_EQ(reread.GetLeapSeconds(), 19);
    EXPECT_EQ(reread.GetDatumName(), "西安80");
}

TEST_F(TemplateStore, LongTextsAreCutTo63BytesOnACharacterBoundary) {
    CProjectTemplate store(m_folders);
    const std::string ascii(64, 'n');
    ASSERT_TRUE(AddSample(store, ascii));
    // A field of 64 bytes keeps one for the closing zero, which leaves 63 for text.
    EXPECT_TRUE(store.Exists(ascii.substr(0, 63)));
    std::string chinese = "a";
    for (int i = 0; i < 22; ++i) chinese += "测";  // 1 + 66 bytes
    ASSERT_TRUE(AddSample(store, chinese));
    std::string name;
    store.GetFirstName(name);
    store.GetNextName(name);
    // A plain cut at 63 would keep two of the three bytes of the 21st character. The cut steps
    // back to 1 + 20 * 3 = 61.
    EXPECT_EQ(name, chinese.substr(0, 61));
    EXPECT_TRUE(platform::IsValidUtf8(name));
}

TEST_F(TemplateStore, WindowsFileTextsAreReadAsGbk) {
    ExpectedFile e;
    e.Int(1);
    e.Int(1);
    e.Text(platform::Utf8ToGbk("工程模板"));
    e.Text("dev");
    for (int32_t v : {2001, 1, 2, 3, 4, 5}) e.Int(v);
    e.Text(platform::Utf8ToGbk("西安80"));
    for (int i = 0; i < 8; ++i) e.Int(0);
    e.Real(0);
    e.Real(0);
    e.Int(0);
    e.Int(0);
    // With no file in the user folder, the store falls back to the installed one.
    WriteFile(DefaultFile(kProjectTemplateFileName), e.bytes);
    CProjectTemplate store(m_folders);
    ASSERT_TRUE(store.Select("工程模板"));
    EXPECT_EQ(store.GetDatumName(), "西安80");
    EXPECT_EQ(CProjectTemplate::FormatCreated(*store.Find("工程模板")), "2001-1-2  03:04:05");
    // A change restamps the template with the time of the change.
    ASSERT_TRUE(store.Update("工程模板", "dev", "西安80", 0, 0, 18, 1000, 5, 10, 3, 2, 3.0, 0.5, 0, 0));
    EXPECT_NE(store.Find("工程模板")->year, 2001);
    EXPECT_EQ(ReadFile(DefaultFile(kProjectTemplateFileName)), e.bytes);  // installed file untouched
    EXPECT_FALSE(store.Update("absent", "", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST_F(TemplateStore, MissingAndEmptyFilesGiveAnEmptyStoreQuietly) {
    {
        CProjectTemplate store(m_folders);
        EXPECT_EQ(store.GetCount(), 0);
        std::string name;
        EXPECT_FALSE(store.GetFirstName(name));
        EXPECT_EQ(store.GetDatumName(), "");
    }
    EXPECT_FALSE(std::filesystem::exists(UserFile(kProjectTemplateFileName)));
    // The explicit length 8 matters: without it the string would end at the first zero, after one
    // byte, instead of holding a whole header with a count of 0.
    for (const std::string& bytes : {std::string(), std::string("\1\0\0\0\0\0\0\0", 8)}) {
        WriteFile(UserFile(kProjectTemplateFileName), bytes);
        CProjectTemplate store(m_folders);
        EXPECT_EQ(store.GetCount(), 0);
    }
    EXPECT_TRUE(m_messages.empty());
}

// A file whose length does not match its count is refused whole; the next
// change must not silently drop what it held.
TEST_F(TemplateStore, DamagedFileIsReportedAndKeptAside) {
    const std::string item(272, 'x');
    struct Case {
        int32_t count;
        std::string body;
    };
    // In turn: one byte too many, one template too few, a negative count, a count whose length in
    // bytes overflows 32 bits, and no body at all.
    for (const Case& c : {Case{2, item + item + "!"}, Case{2, item}, Case{-1, item}, Case{0x7FFFFFFF, item},
                          Case{1, ""}}) {
        m_messages.clear();
        ExpectedFile e;
        e.Int(1);
        e.Int(c.count);
        e.bytes += c.body;
        // Otherwise the copy left by the previous case could stand in for one this case failed to
        // make.
        std::filesystem::remove(UserFile("ProjectTemplate.dat.bak"));
        WriteFile(UserFile(kProjectTemplateFileName), e.bytes);
        CProjectTemplate store(m_folders);
        EXPECT_EQ(store.GetCount(), 0) << c.count;
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0].rfind("Project Template Data Error!\n" + UserFile(kProjectTemplateFileName).string(), 0),
                  0u)
            << m_messages[0];
        ASSERT_TRUE(AddSample(store, "new"));
        EXPECT_EQ(ReadFile(UserFile("ProjectTemplate.dat.bak")), e.bytes);
    }
    WriteFile(UserFile(kProjectTemplateFileName), "abc");
    CProjectTemplate shortFile(m_folders);
    EXPECT_EQ(shortFile.GetCount(), 0);
}

// Something under the template file's name that cannot be read as one is
// named with the reason, instead of an empty store (or a template without a
// name) and no word; a FIFO is never opened.
TEST_F(TemplateStore, FilesThatCannotBeReadAreNamedWithTheReason) {
    std::string noise(4096, '\0');
    uint32_t state = 5;
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    ExpectedFile nameless;
    nameless.Int(1);
    nameless.Int(1);
    // The length matches the count of 1, so only the empty name can give this file away.
    nameless.bytes += std::string(CProjectTemplate::kItemBytes, '\0');
    std::vector<UnreadableLibraryFile> files = UnreadableLibraryFiles();
    // The makers capture noise and nameless by reference; both must outlive the check that runs
    // them.
    files.push_back({"garbage", [&](const std::filesystem::path& p) { WriteFile(p, noise); }, "4096 字节"});
    files.push_back({"a template without a name",
                     [&](const std::filesystem::path& p) { WriteFile(p, nameless.bytes); }, "没有名称"});
    ExpectEachUnreadableFileNamed<CProjectTemplate>(kProjectTemplateFileName, files);
}

TEST_F(TemplateStore, SummaryRows) {
    CProjectTemplate store(m_folders);
    ASSERT_TRUE(AddSample(store, "local", 2, 550));
    ASSERT_TRUE(AddSample(store, "west", 2, -350));
    ASSERT_TRUE(AddSample(store, "utc", 1, 800));
    platform::MemoryPropertyGrid grid;
    store.FormatSummary(grid, "local");
    const auto& items = grid.Items();
    ASSERT_EQ(items.size(), 12u);
    const char* labels[] = {"模板名称", "创建日期", "采集设备", "坐标系统名称", "时间显示类型", "时区设置",
                            "闰秒", "同名站点距离阀值", "控制网等级", "固定误差(mm)", "比例误差系数(ppm)",
                            "时间格式"};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].property.name, labels[i]);
        EXPECT_FALSE(items[i].property.editable);
    }
    // Reads the grid anew on each call, so it follows every later FormatSummary.
    auto value = [&](size_t i) { return std::get<std::string>(grid.Items()[i].property.value); };
    EXPECT_EQ(value(0), "local");
    EXPECT_EQ(value(2), "V30 RTK");
    EXPECT_EQ(value(3), "北京54");
    EXPECT_EQ(value(4), "本地时间");
    EXPECT_EQ(value(5), "5:30");
    EXPECT_EQ(value(6), "18");
    EXPECT_EQ(value(7), "5");
    EXPECT_EQ(value(9), "5.00");
    EXPECT_EQ(value(10), "1.25");
    EXPECT_EQ(value(11), "GPS秒");
    store.FormatSummary(grid, "west");
    // The sign stands once, before the hours: -350 is -3.50 h, with the minutes shown as a plain
    // 30.
    EXPECT_EQ(value(5), "-3:30");
    store.FormatSummary(grid, "utc");
    EXPECT_EQ(value(4), "UTC时间");
    // The zone of 800 is stored but has no meaning for a UTC template, so its row says so.
    EXPECT_EQ(value(5), "无效");
    store.FormatSummary(grid, "absent");
    EXPECT_EQ(grid.Items().size(), 12u);
}

TEST_F(TemplateStore, UnwritableFolderKeepsTheChangePending) {
    // A plain file where the folder should be makes every save fail. Add still succeeds in memory,
    // and the modified flag tells that the disk lags behind.
    WriteFile(m_folders.user, "not a folder");
    CProjectTemplate store(m_folders);
    ASSERT_TRUE(AddSample(store, "A"));
    EXPECT_TRUE(store.IsModified());
    EXPECT_EQ(store.GetCount(), 1);
}

// Any cut or any changed byte of a valid file gives whole templates or a
// refusal, never a crash.
TEST_F(TemplateStore, CutAndChangedFilesReadSafely) {
    {
        CProjectTemplate store(m_folders);
        AddSample(store, "A");
        AddSample(store, "B");
    }
    const std::string file = ReadFile(UserFile(kProjectTemplateFileName));
    // The file has 8 + 2 * 272 = 552 bytes, and steps of 5 end at 550, so each cut is short. The
    // cut at 280 holds one whole template, yet is refused because the count says 2.
    for (size_t cut = 0; cut < file.size(); cut += 5) {
        WriteFile(UserFile(kProjectTemplateFileName), file.substr(0, cut));
        CProjectTemplate store(m_folders);
        EXPECT_EQ(store.GetCount(), 0) << cut;
    }
    for (size_t at = 0; at < file.size(); ++at) {
        std::string changed = file;
        // XOR with a nonzero mask guarantees that the byte really differs.
        changed[at] = static_cast<char>(changed[at] ^ 0xA5);
        WriteFile(UserFile(kProjectTemplateFileName), changed);
        CProjectTemplate store(m_folders);
        EXPECT_TRUE(store.GetCount() == 0 || store.GetCount() == 2) << at;
        std::string name;
        if (store.GetFirstName(name)) {
            // The limit Add applies must hold for names read from a damaged file too.
            EXPECT_LE(name.size(), 63u);
        }
    }
}

}  // namespace
