// The parsed epochs an observation file keeps from its scan: records come
// back byte for byte, a file walked from them reads as the file itself,
// and a file changed on disk or read with another option is read again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "obsio/ObsFile.h"
#include "obsio/ParsedEpochs.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/testing/TestData.h"

namespace {

namespace fs = std::filesystem;
using obsfile_test::GenEpoch;
using obsfile_test::TempFolder;
using obsfile_test::WriteRinex2;

constexpr size_t kRoom = size_t{16} << 20;

bool SameBytes(const tag_StaticEpoch& a, const tag_StaticEpoch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Records of every shape the runs meet: empty, full, every other word set
// (the most runs), bytes set at random with empty stretches between, and
// a record filled as a reader fills one.
std::vector<tag_StaticEpoch> ShapedRecords() {
    std::vector<tag_StaticEpoch> records(5);
    std::memset(&records[0], 0, sizeof records[0]);
    std::memset(&records[1], 0xA5, sizeof records[1]);
    auto* words = reinterpret_cast<unsigned char*>(&records[2]);
    std::memset(words, 0, sizeof records[2]);
    for (size_t i = 0; i < sizeof records[2]; i += 16) words[i + 7] = 1;
    std::mt19937 random(7);
    auto* bytes = reinterpret_cast<unsigned char*>(&records[3]);
    for (size_t i = 0; i < sizeof records[3]; ++i)
        bytes[i] = random() % 3 == 0 ? 0 : static_cast<unsigned char>(random());
    CEpoch epoch;
    epoch.Record().gpsWeek = 2138;
    epoch.Record().secondOfWeek = 345600.0;
    epoch.SetThreeSignals(7, 2.2e7, 1.1e8, 45, 2.2e7 + 3, 8.9e7, 40, 0, 0, 0);
    epoch.SetThreeSignals(75, 2.4e7, 1.3e8, 42, 0, 0, 0, 2.4e7 + 1, 9.9e7, 38);
    records[4] = epoch.Record();
    return records;
}

TEST(ParsedEpochs, RecordsOfEveryShapeComeBackByteForByte) {
    const auto records = ShapedRecords();
    ParsedEpochs kept(ParsedEpochs::Source{}, kRoom);
    // Enough rounds to fill several blocks; the trim leaves them readable.
    for (int round = 0; round < 40; ++round)
        for (const tag_StaticEpoch& r : records) ASSERT_TRUE(kept.Add(r));
    kept.Trim();
    ASSERT_EQ(kept.Count(), 40 * records.size());
    tag_StaticEpoch back;
    for (size_t i = 0; i < kept.Count(); ++i) {
        std::memset(&back, 0x5A, sizeof back);  // what was there before must not show through
        kept.Restore(i, back);
        ASSERT_TRUE(SameBytes(back, records[i % records.size()])) << i;
    }
    // Sparse records cost a fraction of a whole one.
    ParsedEpochs sparse(ParsedEpochs::Source{}, kRoom);
    for (int i = 0; i < 100; ++i) sparse.Add(records[4]);
    sparse.Trim();
    EXPECT_LT(sparse.Bytes(), 100 * sizeof(tag_StaticEpoch) / 20);
}

TEST(ParsedEpochs, ASetStopsTakingRecordsAtItsLimit) {
    const auto records = ShapedRecords();
    ParsedEpochs kept(ParsedEpochs::Source{}, 256 * 1024);
    size_t added = 0;
    while (kept.Add(records[2])) ++added;
    EXPECT_GT(added, 0u);
    EXPECT_EQ(kept.Count(), added);
    EXPECT_LE(kept.Bytes(), 256u * 1024);
    tag_StaticEpoch back;
    kept.Restore(added - 1, back);
    EXPECT_TRUE(SameBytes(back, records[2]));
}

std::vector<tag_StaticEpoch> Walk(CObsFile& file) {
    std::vector<tag_StaticEpoch> epochs;
    CEpoch e;
    for (bool ok = file.ReadFirstEpoch(&e); ok; ok = file.ReadNextEpoch(&e)) epochs.push_back(e.Record());
    EXPECT_FALSE(file.ReadNextEpoch(&e)) << "the walk stays at its end";
    return epochs;
}

void ExpectSameWalks(const std::vector<tag_StaticEpoch>& a, const std::vector<tag_StaticEpoch>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(SameBytes(a[i], b[i])) << "epoch " << i;
}

// RINEX 2 and 3 files, with records a reader skips or cuts short among them.
class ParsedEpochsOfRealFiles : public ::testing::TestWithParam<const char*> {};

TEST_P(ParsedEpochsOfRealFiles, WalkAsTheFileReadsAndWalkAgain) {
    const fs::path path = vtest::TestDataFile(GetParam());
    VTEST_REQUIRE_DATA(path);
    CObsFile kept;
    CObsFile read;
    kept.OpenFile(path.string(), kReaderRinex, false);
    read.OpenFile(path.string(), kReaderRinex, false);
    kept.ScanEpochs(kRoom);
    read.ScanEpochs();
    EXPECT_GT(kept.ParsedEpochBytes(), 0u);
    EXPECT_EQ(read.ParsedEpochBytes(), 0u);
    EXPECT_EQ(kept.GetInterval(), read.GetInterval());
    const auto fromFile = Walk(read);
    ASSERT_FALSE(fromFile.empty());
    ExpectSameWalks(Walk(kept), fromFile);
    ExpectSameWalks(Walk(kept), fromFile);
    EXPECT_GT(kept.ParsedEpochBytes(), 0u);

    // Pair walks of a line end meet the same epochs.
    const int64_t target = CObsFile::GetEpochTimeMs(CEpoch()) + 1;
    CEpoch c1, n1, c2, n2;
    EXPECT_EQ(kept.StartPairWalk(target, &c1, &n1), read.StartPairWalk(target, &c2, &n2));
    const int64_t last = static_cast<int64_t>(fromFile.back().gpsWeek) * 604800000 +
                         static_cast<int64_t>(fromFile.back().secondOfWeek * 1000);
    EXPECT_EQ(kept.ReadNextEpochs(last, &c1, &n1), read.ReadNextEpochs(last, &c2, &n2));
    EXPECT_TRUE(SameBytes(c1.Record(), c2.Record()));
    EXPECT_TRUE(SameBytes(n1.Record(), n2.Record()));

    kept.ReleaseParsedEpochs();
    EXPECT_EQ(kept.ParsedEpochBytes(), 0u);
    ExpectSameWalks(Walk(kept), fromFile);
}

INSTANTIATE_TEST_SUITE_P(Files, ParsedEpochsOfRealFiles,
                         ::testing::Values("rinex/v2/delf0010.21o", "rinex/v3/pdel0010.21o",
                                           "rinex/robustness/wrong_obs2_count.10o",
                                           "rinex/robustness/badtime.10o",
                                           "rinex/v3/ACOR00ESP_R_20213550000_01D_30S_MO.rnx",
                                           "kinematic/yamatogawa_2010/yamatogawa_rover.obs"));

TEST(ParsedEpochs, AFileRewrittenSinceTheScanIsReadAgain) {
    const fs::path path = TempFolder("parsed_epochs_rewritten") / "site.21o";
    const std::vector<GenEpoch> three = {{2021, 1, 1, 0, 0, 0.0}, {2021, 1, 1, 0, 0, 30.0}, {2021, 1, 1, 0, 1, 0.0}};
    WriteRinex2(path, three, {"C1", "L1", "L2"});
    CObsFile file;
    file.OpenFile(path.string(), kReaderRinex, false);
    file.ScanEpochs(kRoom);
    EXPECT_EQ(Walk(file).size(), 3u);

    // The same size and a new time: read again all the same.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    EXPECT_EQ(Walk(file).size(), 3u);
    EXPECT_EQ(file.ParsedEpochBytes(), 0u) << "the kept epochs went";

    file.ScanEpochs(kRoom);
    ASSERT_GT(file.ParsedEpochBytes(), 0u);
    WriteRinex2(path, {three[0], three[1]}, {"C1", "L1", "L2"});
    EXPECT_EQ(Walk(file).size(), 2u) << "the walk reads the file as it is now";
    fs::remove(path);
    CEpoch e;
    EXPECT_FALSE(file.ReadFirstEpoch(&e));
}

TEST(ParsedEpochs, AnotherReaderOptionReadsTheFileAgain) {
    // RINEX 2 phases flagged with a loss of lock are dropped only with the
    // option set; the scan reads with it.
    const fs::path path = vtest::TestDataFile("rinex/v2/delf0010.21o");
    VTEST_REQUIRE_DATA(path);
    CObsFile file;
    file.OpenFile(path.string(), kReaderRinex, false);
    file.ScanEpochs(kRoom);
    file.SetReaderFlag(0);
    const auto walked = Walk(file);
    EXPECT_EQ(file.ParsedEpochBytes(), 0u);
    CObsFile read;
    read.OpenFile(path.string(), kReaderRinex, false);
    read.SetReaderFlag(0);
    ExpectSameWalks(walked, Walk(read));
}

TEST(ParsedEpochs, AFileThatDoesNotFitIsNotKept) {
    const fs::path path = vtest::TestDataFile("rinex/v2/delf0010.21o");
    VTEST_REQUIRE_DATA(path);
    CObsFile file;
    file.OpenFile(path.string(), kReaderRinex, false);
    file.ScanEpochs(64 * 1024);
    EXPECT_EQ(file.ParsedEpochBytes(), 0u);
    EXPECT_GT(Walk(file).size(), 0u);
}

}  // namespace
