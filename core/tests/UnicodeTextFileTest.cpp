#include "core/UnicodeTextFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

class UnicodeTextFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = vtest::TestScratchFolder("vestrel_textfile_" +
                                         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const char* name, const std::string& bytes) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<std::string> Lines(const std::string& path, int codePage = CStdioFileEx::kCodePageUnknown) {
        CStdioFileEx f;
        EXPECT_TRUE(f.Open(path, CStdioFileEx::kModeRead | CStdioFileEx::kTypeText));
        f.SetFileCodePage(codePage);
        std::vector<std::string> lines;
        std::string line;
        while (f.ReadString(line)) lines.push_back(line);
        return lines;
    }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// "测量 P1" and "高程 12.5" in UTF-16LE with the mark, as Windows Notepad
// saves "Unicode" text; the bytes are spelled out here, not produced by us.
const std::string kUtf16File = std::string(
    "\xFF\xFE"
    "\x4B\x6D\xCF\x91\x20\x00\x50\x00\x31\x00\r\x00\n\x00"
    "\xD8\x9A\x0B\x7A\x20\x00\x31\x00\x32\x00\x2E\x00\x35\x00\r\x00\n\x00"
    "\x20\x00\x3D\xD8\x20\x00\x78\x00", 42);

TEST_F(UnicodeTextFile, ReadsUtf16LinesAsUtf8) {
    const std::string path = Write("u16.txt", kUtf16File);
    EXPECT_TRUE(CStdioFileEx::IsUnicodeFile(path));
    // a lone surrogate cannot be converted and becomes U+FFFD
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"测量 P1", "高程 12.5", "\xEF\xBF\xBD x"}));
    CStdioFileEx f(path, CStdioFileEx::kModeRead);
    EXPECT_TRUE(f.IsUnicode());
    EXPECT_EQ(f.GetCharCount(), 20);
}

TEST_F(UnicodeTextFile, ReadsNarrowFilesOfEitherLineEndAndGbk) {
    // UTF-8 with CR LF and LF, blanks trimmed at both ends
    const std::string utf8 = Write("u8.txt", "  测量 P1 \r\nline2\n\n last");
    EXPECT_FALSE(CStdioFileEx::IsUnicodeFile(utf8));
    EXPECT_EQ(Lines(utf8), (std::vector<std::string>{"测量 P1", "line2", "", "last"}));
    // GBK bytes of "测量" as the Windows program wrote them
    const std::string gbk = Write("gbk.txt", "\xB2\xE2\xC1\xBF,1.5\r\nabc\r\n");
    EXPECT_EQ(Lines(gbk), (std::vector<std::string>{"测量,1.5", "abc"}));
    EXPECT_EQ(Lines(gbk, CStdioFileEx::kCodePageGbk), (std::vector<std::string>{"测量,1.5", "abc"}));
    // a binary-mode open of a UTF-16 file reads bytes, not characters
    CStdioFileEx raw(Write("u16b.txt", kUtf16File), CStdioFileEx::kModeRead | CStdioFileEx::kTypeBinary);
    EXPECT_FALSE(raw.IsUnicode());
    EXPECT_EQ(raw.GetCharCount(), 42);
}

TEST_F(UnicodeTextFile, WritesNarrowLinesWithoutTrailingBlanks) {
    const std::string path = Path("out.txt");
    {
        CStdioFileEx f(path, CStdioFileEx::kModeCreate | CStdioFileEx::kModeWrite | CStdioFileEx::kTypeText);
        ASSERT_TRUE(f.IsOpen());
        f.WriteString("测量 P1   \t");
        f.WriteString("next\n");
        f.WriteDouble(-1234.5);
    }
    EXPECT_EQ(Bytes(path), "测量 P1\r\nnext\r\n-1234.500000000000\r\n");
    {
        CStdioFileEx f(path, CStdioFileEx::kModeCreate | CStdioFileEx::kModeWrite | CStdioFileEx::kTypeBinary);
        f.WriteString("a  ");
    }
    EXPECT_EQ(Bytes(path), "a\n");
}

TEST_F(UnicodeTextFile, WritesUtf16WithMarkAndReadsItBack) {
    const std::string path = Path("u16out.txt");
    {
        CStdioFileEx f(path, CStdioFileEx::kModeCreate | CStdioFileEx::kModeWrite |
                                 CStdioFileEx::kModeWriteUnicode);
        f.WriteString("测量 P1\r\n");
        f.WriteString("高程 12.5\r\n");
    }
    const std::string bytes = Bytes(path);
    EXPECT_EQ(bytes, kUtf16File.substr(0, 34));
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"测量 P1", "高程 12.5"}));
}

TEST_F(UnicodeTextFile, NumberLinesAndEndOfFile) {
    const std::string path = Write("numbers.txt", "2.75\r\n-42\r\n123456789\r\nHEADER\r\n");
    CStdioFileEx f(path, CStdioFileEx::kModeRead);
    EXPECT_EQ(f.GetCharCount(), 30);
    int result = -1;
    EXPECT_DOUBLE_EQ(f.ReadDouble(&result), 2.75);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(f.ReadInt(), -42);
    EXPECT_EQ(f.ReadLong(), 123456789L);
    EXPECT_FALSE(f.IsEndOfFile());
    EXPECT_TRUE(f.ReadLineEquals("HEADER"));
    EXPECT_TRUE(f.IsEndOfFile());
    EXPECT_DOUBLE_EQ(f.ReadDouble(&result), 0.0);
    EXPECT_EQ(result, 0);
    std::string line = "kept";
    EXPECT_FALSE(f.ReadString(line));
}

TEST_F(UnicodeTextFile, LongUtf16LineComesInPiecesOf4095) {
    std::string bytes = "\xFF\xFE";
    for (int i = 0; i < 5000; ++i) bytes += std::string("a\0", 2);
    const std::string path = Write("long.txt", bytes);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(4095, 'a'));
    EXPECT_EQ(lines[1], std::string(905, 'a'));
}

TEST_F(UnicodeTextFile, MissingFileAndClosedObject) {
    CStdioFileEx f;
    EXPECT_FALSE(f.Open(Path("absent.txt"), CStdioFileEx::kModeRead));
    EXPECT_FALSE(CStdioFileEx::IsUnicodeFile(Path("absent.txt")));
    EXPECT_EQ(f.GetCharCount(), 0);
    std::string line;
    EXPECT_FALSE(f.ReadString(line));
    f.WriteString("ignored");
    EXPECT_EQ(CStdioFileEx::GetDefaultAnsiCodePage(), 65001);
}

}  // namespace
