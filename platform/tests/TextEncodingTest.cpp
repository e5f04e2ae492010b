// Encodings of files written by the Windows program. Expected GBK bytes come
// from an independent codec (CPython's "gbk" tables), not from iconv.
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include "platform/testing/HexBytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace platform;

std::string HexBytes(std::string_view hex) { return vtest::HexToString(hex); }

std::vector<std::uint8_t> AsBytes(std::string_view s) {
    return {s.begin(), s.end()};
}

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

struct GbkPair {
    const char* utf8;
    const char* gbk;  // hex
};

class GbkRoundTrip : public ::testing::TestWithParam<GbkPair> {};

TEST_P(GbkRoundTrip, BothDirections) {
    const GbkPair& c = GetParam();
    EXPECT_EQ(GbkToUtf8(HexBytes(c.gbk)), c.utf8);
    EXPECT_EQ(Utf8ToGbk(c.utf8), HexBytes(c.gbk));
    EXPECT_EQ(LegacyToUtf8(HexBytes(c.gbk)), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    TextsOfTheProgram, GbkRoundTrip,
    ::testing::Values(GbkPair{"你好", "C4E3 BAC3"}, GbkPair{"°", "A1E3"}, GbkPair{"′", "A1E4"},
                      GbkPair{"GPS测量 基准站", "475053 B2E2 C1BF 20 BBF9 D7BC D5BE"},
                      GbkPair{"无法创建!", "CEDE B7A8 B4B4 BDA8 21"},
                      GbkPair{"您打开的是新版本文件，请升级您的应用软件!",
                              "C4FA B4F2 BFAA B5C4 CAC7 D0C2 B0E6 B1BE CEC4 BCFE A3AC C7EB C9FD BCB6 C4FA B5C4 "
                              "D3A6 D3C3 C8ED BCFE 21"},
                      // Code page 936 as Windows defines it puts the euro sign at 0x80.
                      GbkPair{"€", "80"}, GbkPair{"plain ASCII", "706C61696E204153434949"}));

struct DecodeCase {
    const char* gbk;  // hex
    std::string utf8;
};

TEST(GbkToUtf8, BadBytesBecomeReplacementCharactersAndTheRestStillReads) {
    const DecodeCase cases[] = {
        {"81 20", kReplacement + " "},                 // lead byte with a trail outside the range
        {"41 C4", "A" + kReplacement},                 // cut after a lead byte
        {"41 FF 42", "A" + kReplacement + "B"},        // 0xFF is never a GBK byte
        {"B0 33", kReplacement + "3"},                 // a Latin-1 degree sign before a digit
        {"C4E3 FF BAC3", "你" + kReplacement + "好"},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(GbkToUtf8(HexBytes(c.gbk)), c.utf8) << c.gbk;
}

TEST(Utf8ToGbk, WhatGbkCannotHoldBecomesQuestionMark) {
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b");
    EXPECT_EQ(Utf8ToGbk("ก中"), "?" + HexBytes("D6D0"));
    EXPECT_EQ(Utf8ToGbk("a\xFF" "b"), "a?b");      // not UTF-8 at all
    EXPECT_EQ(Utf8ToGbk("\xE4\xB8"), "?" "?");     // cut inside a character
}

struct Utf8Case {
    const char* bytes;  // hex
    bool valid;
};

TEST(IsValidUtf8, ShortestFormsOnly) {
    const Utf8Case cases[] = {
        {"", true},
        {"41 7F", true},
        {"C2 80", true},             // U+0080, smallest two-byte
        {"E4 B8 AD", true},          // 中
        {"EF BF BD", true},          // U+FFFD
        {"F0 9F 98 80", true},       // U+1F600
        {"F4 8F BF BF", true},       // U+10FFFF, the last code point
        {"80", false},               // stray continuation byte
        {"C0 80", false},            // overlong NUL
        {"C1 BF", false},            // overlong
        {"E0 80 80", false},         // overlong three-byte
        {"F0 80 80 80", false},      // overlong four-byte
        {"ED A0 80", false},         // surrogate U+D800
        {"F4 90 80 80", false},      // above U+10FFFF
        {"F5 80 80 80", false},
        {"E4 B8", false},            // cut short
        {"E4 41 AD", false},         // continuation missing
        {"C4 E3 BA C3", false},      // GBK 你好
        {"FF", false},
    };
    for (const Utf8Case& c : cases) EXPECT_EQ(IsValidUtf8(HexBytes(c.bytes)), c.valid) << c.bytes;
}

TEST(Utf16Le, RoundTripIncludingSurrogatePairs) {
    const std::string utf8 = "A中😀°";
    const std::string utf16 = HexBytes("4100 2D4E 3DD8 00DE B000");
    EXPECT_EQ(Utf8ToUtf16Le(utf8), AsBytes(utf16));
    EXPECT_EQ(Utf16LeToUtf8(AsBytes(utf16)), utf8);
    EXPECT_TRUE(Utf8ToUtf16Le("").empty());
}

TEST(Utf16Le, BrokenInputBecomesReplacementCharacters) {
    const DecodeCase cases[] = {
        {"4100 00DC 4200", "A" + kReplacement + "B"},   // low surrogate alone
        {"3DD8 4100", kReplacement + "A"},              // high surrogate without its pair
        {"4100 3DD8", "A" + kReplacement},              // high surrogate at the end
        {"4100 42", "A" + kReplacement},                // odd last byte
        {"FFFE 4100", "\xEF\xBB\xBF" "A"},              // a byte-order mark is kept as U+FEFF
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(Utf16LeToUtf8(AsBytes(HexBytes(c.gbk))), c.utf8) << c.gbk;
    EXPECT_EQ(Utf8ToUtf16Le("A\xFF"), AsBytes(HexBytes("4100 FDFF")));
}

TEST(LegacyToUtf8, ValidUtf8StaysEvenWhereGbkWouldAlsoDecode) {
    // "中" in UTF-8 is E4 B8 AD; the same bytes would be other GBK text.
    EXPECT_EQ(LegacyToUtf8("中文 °"), "中文 °");
    EXPECT_EQ(LegacyToUtf8(HexBytes("D6D0 CEC4")), "中文");
    EXPECT_EQ(LegacyToUtf8(""), "");
}

}  // namespace
