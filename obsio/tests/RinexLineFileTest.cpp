// The line reader under every RINEX and SP3 reader: line ends, the bound on
// a line's length (the rest read past), lines longer than its internal block
// and lines across its blocks, a last line without a line end and bytes
// such as NUL kept as read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "obsio/RinexText.h"
#include "platform/testing/ScratchFolder.h"

namespace {

std::vector<std::string> ReadAll(const std::string& bytes, size_t maxLength) {
    const auto dir = vtest::TestScratchFolder("RinexLineFile");
    const auto path = dir / "lines.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    CRinexLineFile file(path);
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadLine(line, maxLength)) lines.push_back(line);
    EXPECT_TRUE(line.empty()) << "the end of the file leaves no line";
    return lines;
}

TEST(RinexLineFile, ReadsLinesBoundedAndWhole) {
    const std::string longLine(3000, 'x');
    const std::string blockPlus(700, 'y');    // shorter than the bound
    const std::string huge(70000, 'h');       // longer than the reader's block of 16 KiB
    struct Case {
        std::string bytes;
        size_t maxLength;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nbc\n", kRinexMaxLine, {"a", "bc"}},
        {"a\r\nbc\r\n\r\n", kRinexMaxLine, {"a", "bc", ""}},
        {"last without end", kRinexMaxLine, {"last without end"}},
        {"\n\n", kRinexMaxLine, {"", ""}},
        {"", kRinexMaxLine, {}},
        {longLine + "\nnext\n", kRinexMaxLine, {std::string(kRinexMaxLine, 'x'), "next"}},
        {blockPlus + "\n" + blockPlus, kRinexMaxLine, {blockPlus, blockPlus}},
        {"abcdef\ngh\n", 3, {"abc", "gh"}},
        {std::string("n\0l\n", 4), kRinexMaxLine, {std::string("n\0l", 3)}},
        {huge + "\r\n" + huge, 100000, {huge, huge}},
        {huge + "\nend", kRinexMaxLine, {std::string(kRinexMaxLine, 'h'), "end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes, c.maxLength), c.lines) << c.bytes.substr(0, 40);
}

// Short lines whose ends fall anywhere in and across the reader's blocks.
TEST(RinexLineFile, LinesAcrossBlocksComeBackWhole) {
    std::string bytes;
    std::vector<std::string> lines;
    for (int i = 0; i < 30000; ++i) {
        lines.push_back(std::string(size_t(i % 97), char('a' + i % 26)) + std::to_string(i));
        bytes += lines.back() + (i % 3 == 0 ? "\r\n" : "\n");
    }
    EXPECT_EQ(ReadAll(bytes, kRinexMaxLine), lines);
}

TEST(RinexLineFile, APushedBackLineComesFirst) {
    const auto dir = vtest::TestScratchFolder("RinexLineFile");
    const auto path = dir / "lines.txt";
    std::ofstream(path, std::ios::binary) << "one\ntwo\n";
    CRinexLineFile file(path);
    std::string line;
    ASSERT_TRUE(file.ReadLine(line));
    file.PushBack(line);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(file.ReadLine(line));
}

}  // namespace
