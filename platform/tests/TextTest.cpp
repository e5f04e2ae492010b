#include "platform/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using platform::Format;

TEST(TextFormat, OutputsOfEveryLengthAreComplete) {
    // Around the internal first-try buffer and far beyond it.
    for (size_t n : {0u, 1u, 254u, 255u, 256u, 257u, 4095u, 100000u}) {
        const std::string body(n, 'x');
        const std::string text = Format("<%s|%d>", body.c_str(), 42);
        ASSERT_EQ(text.size(), n + 5) << n;
        EXPECT_EQ(text, "<" + body + "|42>");
    }
}

TEST(TextFormat, FieldsAsTheCallersWriteThem) {
    struct Case { std::string got; const char* want; };
    const Case cases[] = {
        {Format("%02d:%02d:%02d", 1, 2, 3), "01:02:03"},
        {Format("%4.1f", 7.25), " 7.2"},
        {Format("%.4lf", -1234.56789), "-1234.5679"},
        {Format("%6d", 42), "    42"},
        {Format("%.3f%%", 99.5), "99.500%"},
        {Format("C%d%s(%d%s)", 3, "环", 4, "基线"), "C3环(4基线)"},
        {Format("%s", ""), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(TextCompare, MultibyteCompareIsUnsignedByteOrderOfUtf8) {
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {
        {"a", "中", -1},          // 0x61 < 0xE4: a signed char compare gets this wrong
        {"中", "中国", -1},        // a prefix sorts first
        {"北京", "北京", 0},
        {"东", "北", -1},          // E4 B8 9C < E5 8C 97
        {"站点2", "站点10", 1},    // bytes, not numbers
        {"Z", "a", -1},           // case counts
        {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CompareMultibyte(c.a, c.b), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(platform::CompareMultibyte(c.b, c.a), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(TextCompare, EqualsNoCaseFoldsAsciiLettersOnly) {
    EXPECT_TRUE(platform::EqualsNoCase(".VTJ", ".vtj"));
    EXPECT_TRUE(platform::EqualsNoCase("SOFTWARE\\Keldgnss VX", "Software\\keldgnss vx"));
    EXPECT_FALSE(platform::EqualsNoCase(".vtj", ".vt"));
    EXPECT_FALSE(platform::EqualsNoCase("[", "{"));  // 0x5B vs 0x7B differ by the case bit
    EXPECT_TRUE(platform::EqualsNoCase("中A", "中a"));
    EXPECT_FALSE(platform::EqualsNoCase("\xC3\x84", "\xC3\xA4"));  // Ä vs ä: not ASCII
}

TEST(TextTrim, BlanksOrGivenCharactersFromEitherEnd) {
    struct Case { const char* in; std::string left, right, both; };
    const Case cases[] = {
        {"  站点 A \t\r\n", "站点 A \t\r\n", "  站点 A", "站点 A"},
        {"", "", "", ""},
        {" \t\r\n\v\f", "", "", ""},
        {"x", "x", "x", "x"},
        {"\xE3\x80\x80x", "\xE3\x80\x80x", "\xE3\x80\x80x", "\xE3\x80\x80x"},  // ideographic space stays
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::TrimLeft(c.in), c.left) << c.in;
        EXPECT_EQ(platform::TrimRight(c.in), c.right) << c.in;
        EXPECT_EQ(platform::Trim(c.in), c.both) << c.in;
    }
    EXPECT_EQ(platform::Trim("\\\\path\\", "\\"), "path");
}

TEST(TextNumbers, TextToDoubleReadsLikeAtof) {
    struct Case { const char* in; double want; };
    const Case cases[] = {
        {"3.25", 3.25}, {"  -71.94", -71.94}, {"+1e3", 1000.0}, {"12.5m", 12.5},
        {"", 0.0}, {"abc", 0.0}, {"1,5", 1.0}, {"\t0.0001\r\n", 0.0001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::TextToDouble(c.in), c.want) << c.in;
}

// A decimal-comma locale must not change a byte that Format writes or a
// number that TextToDouble reads. The locale is built on the spot when the
// machine has the sources but not the compiled locale.
TEST(TextNumbers, DecimalCommaLocaleChangesNothing) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vestrel-locale-" + std::to_string(getpid()));
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        std::filesystem::create_directories(dir);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() +
                                "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0)
            setenv("LOCPATH", dir.c_str(), 1);
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << "no decimal-comma locale available (locales package missing)";
        }
    }
    char plain[32];
    std::snprintf(plain, sizeof plain, "%.2f", 3.5);
    EXPECT_STREQ(plain, "3,50");  // the locale is really active
    EXPECT_EQ(Format("%.2f;%g;%.4lf", 3.5, 0.25, -1234.56789), "3.50;0.25;-1234.5679");
    EXPECT_EQ(platform::TextToDouble("3.75"), 3.75);
    std::setlocale(LC_NUMERIC, "C");
    std::filesystem::remove_all(dir);
}

TEST(TextCrLfWriter, EveryLineEndsWithCrLf) {
    std::ostringstream out;
    platform::CrLfWriter writer(out);
    writer.WriteLine("站点,纬度");
    writer.Printf("%s,%.4f\n", "P1", 1.5);
    writer.Write("a\nb");
    writer.WriteLine("");
    writer.WriteLine("");
    EXPECT_TRUE(writer.Good());
    EXPECT_EQ(out.str(), "站点,纬度\r\nP1,1.5000\r\na\r\nb\r\n\r\n");
}

TEST(TextCrLfWriter, AFailedStreamIsReported) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    platform::CrLfWriter writer(out);
    writer.WriteLine("lost");
    EXPECT_FALSE(writer.Good());
}

}  // namespace
