#include "obsio/RawFrame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "core/Crc32.h"
#include "obsio/tests/FrameTestSupport.h"
#include "platform/testing/TestData.h"

using obsio_test::AllFrames;
using obsio_test::MakeFrame;
using obsio_test::ReadFile;

namespace {

std::vector<uint8_t> Body(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i);
    return b;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

std::vector<uint16_t> Ids(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint16_t> ids;
    for (const auto& f : frames) ids.push_back(obsio_test::View(f).messageId);
    return ids;
}

}  // namespace

TEST(RawFrame, HeaderFieldsOfABuiltFrame) {
    const auto frame = MakeFrame(919, Body(52, 1), 2100, 123456789, 128);
    ASSERT_EQ(frame.size(), 84u);
    const auto view = CheckRawFrame(frame);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->headerLength, 28);
    EXPECT_EQ(view->messageId, 919);
    EXPECT_EQ(view->bodyLength, 52);
    EXPECT_EQ(view->timeStatus, 180);
    EXPECT_EQ(view->gpsWeek, 2100);
    EXPECT_EQ(view->milliseconds, 123456789u);
    EXPECT_EQ(view->versionWord, 128);
    EXPECT_DOUBLE_EQ(view->SecondsOfWeek(), 123456.789);
    EXPECT_EQ(frame[6], 2);
    EXPECT_EQ(frame[7], 0x20);
    EXPECT_TRUE(Crc32Check(frame.data(), static_cast<int>(frame.size())));
}

// Junk between frames, including the bytes of a sync pattern, never hides
// the frame behind it.
TEST(RawFrame, FindsEveryFrameBetweenArbitraryBytes) {
    const std::vector<std::vector<uint8_t>> junks = {
        {}, {0xAA}, {0xAA, 0xAA}, {0xAA, 0x44}, {0xAA, 0x44, 0xAA}, {0x12, 0x44, 0xAA, 0xAA}, {0, 1, 2, 3, 0xAA},
    };
    std::vector<uint8_t> stream;
    std::vector<uint16_t> expected;
    uint16_t id = 100;
    for (const auto& junk : junks) {
        Append(stream, junk);
        Append(stream, MakeFrame(id, Body(10 + id % 7, static_cast<uint8_t>(id))));
        expected.push_back(id++);
    }
    Append(stream, {0xAA, 0x44});  // a dangling start at the end
    for (auto resync : {RawResyncPoint::AfterHeaderLength, RawResyncPoint::AfterHeader})
        EXPECT_EQ(Ids(AllFrames(stream, resync)), expected);
}

struct BadFrameCase {
    const char* what;
    int headerLength;
    int bodyLength;
    bool accepted;
};

class RawFrameLimits : public ::testing::TestWithParam<BadFrameCase> {};

// A frame with a right CRC but lengths outside the limits is dropped, and
// the frame behind it is still found.
TEST_P(RawFrameLimits, LengthsDecideAcceptance) {
    const BadFrameCase& c = GetParam();
    std::vector<uint8_t> frame(static_cast<size_t>(c.headerLength + c.bodyLength + 4), 0x5A);
    frame[0] = 0xAA;
    frame[1] = 0x44;
    frame[2] = 0x12;
    frame[3] = static_cast<uint8_t>(c.headerLength);
    frame[4] = 7;
    frame[5] = 0;
    frame[8] = static_cast<uint8_t>(c.bodyLength);
    frame[9] = static_cast<uint8_t>(c.bodyLength >> 8);
    const size_t covered = frame.size() - 4;
    const uint32_t crc = Crc32(frame.data(), covered);
    for (int i = 0; i < 4; ++i) frame[covered + i] = static_cast<uint8_t>(crc >> (8 * i));

    std::vector<uint8_t> stream = frame;
    Append(stream, MakeFrame(8, Body(20, 3)));
    const auto ids = Ids(AllFrames(stream));
    const std::vector<uint16_t> expected = c.accepted ? std::vector<uint16_t>{7, 8} : std::vector<uint16_t>{8};
    EXPECT_EQ(ids, expected) << c.what;
    EXPECT_EQ(CheckRawFrame(frame).has_value(), c.accepted) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawFrameLimits,
    ::testing::Values(BadFrameCase{"longest body", 28, 8192, true},
                      BadFrameCase{"body one byte over", 28, 8193, false},
                      BadFrameCase{"longer header of another receiver", 36, 40, true},
                      BadFrameCase{"header length 27", 27, 40, false},
                      BadFrameCase{"header length 4", 4, 40, false},
                      BadFrameCase{"header too long for the frame buffer", 255, 8192, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(RawFrame, HeaderLengthBelowFourNeverUnderflows) {
    for (int h = 0; h < 4; ++h) {
        std::vector<uint8_t> stream = {0xAA, 0x44, 0x12, static_cast<uint8_t>(h), 0xAA};
        Append(stream, MakeFrame(9, Body(12, 9)));
        EXPECT_EQ(Ids(AllFrames(stream)), std::vector<uint16_t>{9}) << "header length " << h;
    }
}

TEST(RawFrame, FlippedBitDropsOnlyItsFrame) {
    std::vector<uint8_t> stream;
    for (uint16_t id = 1; id <= 3; ++id) Append(stream, MakeFrame(id, Body(64, static_cast<uint8_t>(id))));
    const size_t frameSize = 28 + 64 + 4;
    stream[frameSize + 28 + 10] ^= 0x08;  // a body bit of frame 2
    EXPECT_EQ(Ids(AllFrames(stream, RawResyncPoint::AfterHeaderLength)), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(Ids(AllFrames(stream, RawResyncPoint::AfterHeader)), (std::vector<uint16_t>{1, 3}));
}

TEST(RawFrame, TruncatedEndsYieldTheWholeFramesOnly) {
    std::vector<uint8_t> stream;
    Append(stream, MakeFrame(1, Body(30, 1)));
    Append(stream, MakeFrame(2, Body(30, 2)));
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        const std::span<const uint8_t> part(stream.data(), cut);
        const size_t whole = cut >= 124 ? 2 : (cut >= 62 ? 1 : 0);
        EXPECT_EQ(AllFrames(part).size(), whole) << "cut at " << cut;
    }
}

TEST(RawFrame, OemvLogHoldsItsRangeMessagesAndIgnoresThePartialTail) {
    const auto path = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(path);
    const auto bytes = ReadFile(path);
    std::map<uint16_t, int> count;
    MemoryByteSource source(bytes);
    CRawFrameReader reader(source, RawResyncPoint::AfterHeaderLength);
    int64_t lastEnd = 0;
    while (auto f = reader.Next()) {
        ++count[f->messageId];
        lastEnd = reader.FrameStart() + static_cast<int64_t>(f->bytes.size());
    }
    EXPECT_EQ(count[kMsgCompressedRange], 46);
    EXPECT_GT(count[kMsgGpsSubframes], 0);
    EXPECT_GT(count[kMsgGlonassEphemeris], 0);
    EXPECT_GT(count[kMsgPosition], 0);
    EXPECT_LT(lastEnd, static_cast<int64_t>(bytes.size()));  // the cut-off message is not a frame

    // Reading the file through stdio gives the same frames.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    FileByteSource fileSource(file);
    CRawFrameReader fileReader(fileSource, RawResyncPoint::AfterHeader);
    std::vector<std::vector<uint8_t>> fromFile;
    while (auto f = fileReader.Next()) fromFile.emplace_back(f->bytes.begin(), f->bytes.end());
    std::fclose(file);
    EXPECT_EQ(fromFile, AllFrames(bytes));
}

// Bit flips in a real log drop the frames they hit and nothing else.
TEST(RawFrame, BitFlipsInARealLogLoseOnlyTheHitFrames) {
    const auto path = vtest::TestDataFile("novatel/oemv_200911218.gps");
    VTEST_REQUIRE_DATA(path);
    auto bytes = ReadFile(path);
    const auto clean = AllFrames(bytes);
    std::vector<size_t> starts;
    {
        MemoryByteSource source(bytes);
        CRawFrameReader reader(source, RawResyncPoint::AfterHeaderLength);
        while (reader.Next()) starts.push_back(static_cast<size_t>(reader.FrameStart()));
    }
    ASSERT_EQ(starts.size(), clean.size());
    std::mt19937 random(20091218);
    std::set<size_t> hit;
    for (int k = 0; k < 20; ++k) {
        const size_t frame = random() % clean.size();
        const size_t offset = 28 + random() % (clean[frame].size() - 32);  // inside the body
        bytes[starts[frame] + offset] ^= static_cast<uint8_t>(1u << (random() % 8));
        hit.insert(frame);
    }
    const auto damaged = AllFrames(bytes);
    std::vector<std::vector<uint8_t>> expected;
    for (size_t i = 0; i < clean.size(); ++i)
        if (!hit.count(i)) expected.push_back(clean[i]);
    EXPECT_EQ(damaged, expected);
}

// Logs that look alike but are not this format: the drone's event log uses
// the sync bytes with a two-byte checksum in place of the CRC-32, the old
// receiver generation another sync and header. None of their messages pass.
TEST(RawFrame, ForeignLogsYieldNoFrame) {
    for (const char* name : {"geotag/dji_p4rtk_100_0004/100_0004_EVENTLOG.bin", "novatel/oem3_20090410.gps"}) {
        const auto path = vtest::TestDataFile(name);
        VTEST_REQUIRE_DATA(path);
        const auto bytes = ReadFile(path);
        EXPECT_TRUE(AllFrames(bytes, RawResyncPoint::AfterHeaderLength).empty()) << name;
        EXPECT_TRUE(AllFrames(bytes, RawResyncPoint::AfterHeader).empty()) << name;
    }
}
