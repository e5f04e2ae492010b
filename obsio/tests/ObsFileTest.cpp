// The observation file object over real files of every reader type:
// opening, header facts, the epoch scan, epoch access, the pair walk and
// the times.
#include "obsio/ObsFile.h"

#include <gtest/gtest.h>

#include <GeographicLib/Geoid.hpp>

#include "core/Angle.h"

#include "core/Satellites.h"
#include "obsio/RawFrame.h"
#include "platform/Archive.h"
#include "obsio/RawMsgEncoder.h"
#include "obsio/ReaderFactory.h"
#include "obsio/tests/ObsFileTestSupport.h"
#include "platform/testing/TestData.h"

namespace fs = std::filesystem;
using obsfile_test::Opened;
using obsfile_test::GenEpoch;
using obsfile_test::TempFolder;
using obsfile_test::WriteRinex2;

namespace {


// One row of the real-file table. A null start or end means the file's time texts are not checked,
// as in the RTCM row, and marker is compared exactly, so the leading space of " 611" counts.
struct OpenCase {
    const char* file;
    int type;
    int status;
    const char* marker;
    int intervalMs;
    int frequencyClass;
    const char* start;
    const char* end;
};

// Epochs, times and marker names are those of the files (RINEX headers and
// epoch lines, the data README for the binary logs, the RTCM station id).
// The RINEX files have no navigation file beside them.
const OpenCase kOpenCases[] = {
    {"rinex/v2/delf0010.21o", kReaderRinex, kHeaderNoNavigation, "DELFT-16", 30000, 1, "2021.01.01 00:00:00",
     "2021.01.01 00:52:00"},
    {"sp3/arlm_2015_200/arlm200b.15o", kReaderRinex, kHeaderNoNavigation, "ARL1", 30000, 1, "2015.07.19 01:00:00",
     "2015.07.19 01:59:30"},
    {"novatel/oemv_200911218.gps", kReaderRaw, kHeaderNeedsPosition, "MARKER", 1000, 1, "2009.12.18 23:07:00",
     "2009.12.18 23:07:45"},
    {"rtcm3/GMSD7_20121014.rtcm3", kReaderRtcm, kHeaderNeedsPosition, " 611", 1000, 2, nullptr, nullptr},
};

// Each table row becomes a test of its own, so a failure in one format does not hide the results
// of the others.
class ObsFileOpen : public ::testing::TestWithParam<OpenCase> {};

// A bare reader and a CObsFile open the same file, and the object's header facts must equal what
// the reader reports. The scan and a full walk must then agree with the epoch count from the
// header step.
TEST_P(ObsFileOpen, HeaderFactsScanAndEpochWalkAgree) {
    const OpenCase& c = GetParam();
    const fs::path path = vtest::TestDataFile(c.file);
    VTEST_REQUIRE_DATA(path);

    // The RTCM reader dates its epochs by the program's reference week,
    // which other tests of this process may have moved.
    SatFrequencyTable::Instance().SetReferenceTime(0, 0);
    // What the reader itself reports is the reference for the header facts.
    std::unique_ptr<CFileGNSS> reader = CreateReaderByType(c.type, path.string());
    // The reader is dereferenced right below, so a null one has to end the test here.
    ASSERT_TRUE(reader);
    // A value the reader does not fill stays at zero, and the object is then expected to hold zero
    // as well.
    int code = 0, day = 0, first = 0, last = 0, count = 0, brand = 0;
    double antenna = 0, undulation = 0;
    BLH header;
    std::string receiver = "Unknown", antennaType = "Unknown", marker = "MARKER";
    CollectPointLog points;
    reader->ReadHeaderInfo(&code, &day, &first, &last, &count, &antenna, &undulation, &header, &brand, &receiver,
                           &antennaType, &marker, &points);

    CObsFile obs;
    EXPECT_EQ(obs.OpenFile(path.string(), c.type, false), c.status);
    EXPECT_EQ(obs.GetName(), path.filename().string());
    // parent_path() comes without a trailing separator, while the object's folder ends in one, so
    // a file name can be appended to it directly.
    EXPECT_EQ(obs.GetFolder(), path.parent_path().string() + "/");
    EXPECT_EQ(obs.GetFilePath(), path.string());
    // stem() drops the last extension, so delf0010.21o has the title delf0010.
    EXPECT_EQ(obs.GetFileTitle(), path.stem().string());
    EXPECT_EQ(obs.GetMarkerName(), c.marker);
    // The count is already known here, before any scan.
    EXPECT_EQ(obs.GetEpochCount(), count);
    EXPECT_EQ(obs.GetHeaderCode(), code);
    EXPECT_EQ(obs.GetFirstDay(), day);
    EXPECT_EQ(obs.GetAntennaHeight(), antenna);
    // Right after opening, the measured and the effective antenna height are the same number. They
    // part once SetAntenna applies a height rule, as the FixedHeightLibrary test further down
    // shows.
    EXPECT_EQ(obs.GetMeasuredAntennaHeight(), antenna);
    // The object keeps the marker, the header the antenna position.
    EXPECT_DOUBLE_EQ(obs.GetPosition().H, header.H - antenna);
    // Going from antenna to marker changes the height alone, so the latitude is taken over without
    // a reduction.
    EXPECT_DOUBLE_EQ(obs.GetPosition().B, header.B);

    // The interval, the frequency class, the satellites and the time texts are checked after this
    // call, because they are results of the scan.
    obs.ScanEpochs();
    EXPECT_EQ(obs.GetInterval(), c.intervalMs);
    EXPECT_EQ(obs.GetFrequencyClass(), c.frequencyClass);
    EXPECT_EQ(obs.GetEpochCount(), count) << "the scan never changes the epoch count";
    EXPECT_GT(obs.GetSatelliteCount(), 0);
    // Comparing a std::string with a null const char* is undefined, so rows without times must
    // skip both checks.
    if (c.start) {
        EXPECT_EQ(obs.GetStartTimeText(), c.start);
        EXPECT_EQ(obs.GetEndTimeText(), c.end);
    }

    int walked = 0;
    CEpoch e;
    // Epoch times count milliseconds through all GPS weeks, about 1.3e12 for 2021, which needs 64
    // bits.
    int64_t lastMs = 0;
    // The walk starts after the scan has gone through the epochs, so ReadFirstEpoch has to return
    // to the beginning; otherwise walked would fall short of count.
    for (bool ok = obs.ReadFirstEpoch(&e); ok; ok = obs.ReadNextEpoch(&e)) {
        lastMs = CObsFile::GetEpochTimeMs(e);
        ++walked;
    }
    EXPECT_EQ(walked, count);
    // GetLastSecond is a second of the week, so the week part is taken off. For the DELFT file,
    // Friday 00:52:00 gives 5 * 86400 + 3120 = 435120.
    EXPECT_EQ(lastMs / 1000 % 604800, obs.GetLastSecond());
}

INSTANTIATE_TEST_SUITE_P(RealFiles, ObsFileOpen, ::testing::ValuesIn(kOpenCases));

// A failed open must leave an object that can still be asked: each read reports failure through
// its own value (false, -1 or null) instead of touching a reader that does not exist.
TEST(ObsFileOpen, RefusesWhatNoReaderTakes) {
    CObsFile obs;
    EXPECT_EQ(obs.OpenFile("/nonexistent/x.18o", kReaderRinex, false), kHeaderInvalid);
    EXPECT_EQ(obs.OpenFile("/nonexistent/x.18o", 3, false), kHeaderInvalid);
    CEpoch e;
    EXPECT_FALSE(obs.ReadFirstEpoch(&e));
    __M919MesTotal record{};
    EXPECT_FALSE(obs.ReadFirstEpoch(&record)) << "a 919 record is read from single-difference files only";
    EXPECT_EQ(obs.ReadSdMessage(), -1);
    EXPECT_EQ(obs.GetSdLast919(), nullptr);
}

// A complete header is not enough to open a file. WriteRinex2 takes its TIME OF FIRST OBS from the
// first epoch and so cannot be given an empty list; the file is therefore written with one epoch
// and then cut.
TEST(ObsFileOpen, FileWithoutEpochsIsInvalid) {
    const fs::path path = TempFolder("obsfile_empty") / "empty.21o";
    WriteRinex2(path, {{2021, 1, 1, 0, 0, 0.0}}, {"L1", "C1"});
    // Keep the header only.
    std::string text;
    {
        // The inner block closes this stream before the same path is opened for writing.
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            // The line is added before the test for the end, so END OF HEADER itself stays in the
            // shortened file.
            text += line + "\n";
            if (line.find("END OF HEADER") != std::string::npos) break;
        }
    }
    // The unnamed stream closes at the end of the statement, which puts the text on disk before
    // OpenFile reads it.
    std::ofstream(path) << text;
    CObsFile obs;
    EXPECT_EQ(obs.OpenFile(path.string(), kReaderRinex, false), kHeaderInvalid);
}

// ---- the scan ----

struct ScanCase {
    // Serves as file name and as the test's name suffix, so it must be unique and consist of
    // letters, digits and underscores.
    const char* name;
    std::vector<double> offsets;  // seconds after 2021-01-01 00:00:00
    std::vector<std::string> types;
    // The expected most frequent spacing, not the mean: the first case has six spacings of 1 s and
    // one of 5 s, which gives 1000.
    int intervalMs;
    // The expected class: 1 for the cases with L1 and L2, 0 for the case with L1 alone.
    int frequencyClass;
};

class ObsFileScan : public ::testing::TestWithParam<ScanCase> {};

// Writes a small RINEX file from the case's offsets and observation types, then checks what the
// scan derives from it.
TEST_P(ObsFileScan, IntervalIsTheMostFrequentSpacingAndBandsGiveTheClass) {
    const ScanCase& c = GetParam();
    std::vector<GenEpoch> epochs;
    for (double t : c.offsets) {
        const int whole = static_cast<int>(t);
        // Integer division splits the offset: 90 gives hour 0, minute 90 / 60 % 60 = 1 and second
        // 90 - 60 = 30, and a fraction of t would stay in the seconds. The date is fixed, so
        // offsets must stay below 86400.
        epochs.push_back({2021, 1, 1, whole / 3600, whole / 60 % 60, t - whole / 60 * 60});
    }
    const fs::path path = WriteRinex2(TempFolder("obsfile_scan") / (std::string(c.name) + ".21o"), epochs, c.types);
    CObsFile obs;
    ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRinex, false)));
    obs.ScanEpochs();
    EXPECT_EQ(obs.GetInterval(), c.intervalMs);
    EXPECT_EQ(obs.GetFrequencyClass(), c.frequencyClass);
}

INSTANTIATE_TEST_SUITE_P(
    Generated, ObsFileScan,
    ::testing::Values(ScanCase{"one_second_with_gap", {0, 1, 2, 3, 8, 9, 10, 11}, {"L1", "L2", "C1", "P2"}, 1000, 1},
                      ScanCase{"thirty_seconds", {0, 30, 60, 90, 120}, {"L1", "L2", "C1", "P2"}, 30000, 1},
                      ScanCase{"l1_only", {0, 5, 10, 15}, {"L1", "C1"}, 5000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The second of the week falls from 604500 to 300 inside this file, so any plain difference of the
// two would be negative.
TEST(ObsFileTimes, FileAcrossTheWeekEndEndsInTheNextWeek) {
    // 2021-01-09 is the Saturday that ends GPS week 2138.
    const std::vector<GenEpoch> epochs = {
        {2021, 1, 9, 23, 55, 0.0}, {2021, 1, 9, 23, 58, 0.0}, {2021, 1, 10, 0, 1, 0.0}, {2021, 1, 10, 0, 5, 0.0}};
    const fs::path path = WriteRinex2(TempFolder("obsfile_week") / "week.21o", epochs, {"L1", "L2", "C1", "P2"});
    CObsFile obs;
    ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRinex, false)));
    obs.ScanEpochs();
    EXPECT_EQ(obs.GetFirstSecond(), 604500);
    EXPECT_EQ(obs.GetLastSecond(), 300);
    // 300 - 604500 + 604800 = 600 s, the ten minutes from 23:55 to 00:05.
    EXPECT_EQ(obs.GetDuration(), 600);
    EXPECT_EQ(obs.GetStartTimeText(), "2021.01.09 23:55:00");
    EXPECT_EQ(obs.GetEndTimeText(), "2021.01.10 00:05:00");
    // The spacings are 180, 180 and 240 s. The second one, 23:58 to 00:01, spans the week end; if
    // it were computed wrongly, 180 would no longer be the most frequent.
    EXPECT_EQ(obs.GetInterval(), 180000);
    // Every satellite knows that its spans cross the week end.
    ASSERT_GT(obs.GetSatelliteCount(), 0);
    EXPECT_EQ(obs.GetSatellite(0)->GetWeekCrossing(), 1);
}

// The epochs straddle the week end on purpose: the week crossing flag is then 1, and a loader that
// dropped it would be noticed. The observation file stays in place, so the loaded object can have
// a reader again.
TEST(ObsFileTimes, ScannedFileRoundTripsThroughTheProjectFile) {
    const std::vector<GenEpoch> epochs = {{2021, 1, 9, 23, 59, 0.0}, {2021, 1, 10, 0, 0, 0.0}, {2021, 1, 10, 0, 1, 0.0}};
    const fs::path path = WriteRinex2(TempFolder("obsfile_roundtrip") / "rt.21o", epochs, {"L1", "L2", "C1", "P2"});
    CObsFile obs;
    ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRinex, false)));
    obs.ScanEpochs();
    ASSERT_GT(obs.GetSatelliteCount(), 0);
    platform::Archive out;
    out.WriteObject(&obs);
    // Load registers the classes first and also checks that the record was read to its last byte.
    std::unique_ptr<CObsFile> loaded = obsfile_test::Load(out.Bytes());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetSatelliteCount(), obs.GetSatelliteCount());
    EXPECT_EQ(loaded->GetSatellite(0)->GetWeekCrossing(), 1);
    EXPECT_EQ(loaded->GetEndTimeText(), obs.GetEndTimeText());
    EXPECT_TRUE(loaded->HasReader());
    platform::Archive again;
    again.WriteObject(loaded.get());
    // Equal bytes after a second write cover the stored fields that have no check of their own
    // above.
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

// ---- the pair walk of lines ----

class ObsFilePairWalk : public ::testing::Test {
protected:
    // Opens the 30 s file and notes its first epoch. A failed assertion in SetUp keeps the test
    // body from running, so the tests can rely on an open file and a valid firstMs.
    void SetUp() override {
        path = vtest::TestDataFile("rinex/v2/delf0010.21o");
        VTEST_REQUIRE_DATA(path);
        ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRinex, false)));
        CEpoch e;
        ASSERT_TRUE(obs.ReadFirstEpoch(&e));
        firstMs = CObsFile::GetEpochTimeMs(e);
    }
    fs::path path;
    CObsFile obs;
    // Origin for the targets in milliseconds. Epochs follow every 30000 from here, up to 3120000
    // (52 minutes).
    int64_t firstMs = 0;
};

// StartPairWalk begins at the front of the file, and ReadNextEpochs goes on from the pair reached
// so far. The pair holds current <= target < next.
TEST_F(ObsFilePairWalk, TargetBetweenTwoEpochsGivesThatPair) {
    CEpoch current, next;
    EXPECT_EQ(obs.StartPairWalk(firstMs + 40000, &current, &next), kPairFound);
    EXPECT_EQ(CObsFile::GetEpochTimeMs(current), firstMs + 30000);
    EXPECT_EQ(CObsFile::GetEpochTimeMs(next), firstMs + 60000);
    // A target on an epoch makes it the current one.
    EXPECT_EQ(obs.ReadNextEpochs(firstMs + 90000, &current, &next), kPairFound);
    EXPECT_EQ(CObsFile::GetEpochTimeMs(current), firstMs + 90000);
    EXPECT_EQ(CObsFile::GetEpochTimeMs(next), firstMs + 120000);
    // Going back is not possible: the target precedes the current epoch.
    EXPECT_EQ(obs.ReadNextEpochs(firstMs + 30000, &current, &next), kPairBeforeCurrent);
    // The refused call leaves the current epoch where it was, so the walk can go on with a later
    // target.
    EXPECT_EQ(CObsFile::GetEpochTimeMs(current), firstMs + 90000);
}

// One millisecond too early is enough for this answer. The first epoch is still handed out as
// current, so the caller can see where the data begin.
TEST_F(ObsFilePairWalk, TargetBeforeTheFirstEpoch) {
    CEpoch current, next;
    EXPECT_EQ(obs.StartPairWalk(firstMs - 1, &current, &next), kPairBeforeCurrent);
    EXPECT_EQ(CObsFile::GetEpochTimeMs(current), firstMs);
}

TEST_F(ObsFilePairWalk, PastTheLastEpochStaysOnTheLastEpoch) {
    // The file ends at 00:52:00 and starts at 00:00:00, hence 52 minutes in milliseconds.
    const int64_t lastMs = firstMs + 52 * 60 * 1000;
    CEpoch current, next;
    EXPECT_EQ(obs.StartPairWalk(lastMs + 100000, &current, &next), kPairEndOfFile);
    EXPECT_EQ(CObsFile::GetEpochTimeMs(current), lastMs);
    // Asking again after the end must not replace the last epoch by a
    // record the failed read left behind.
    EXPECT_EQ(obs.ReadNextEpochs(lastMs + 200000, &current, &next), kPairEndOfFile);
    EXPECT_EQ(CObsFile::GetEpochTimeMs(current), lastMs);
    // A cleared epoch has no satellites, so a positive count shows that current still holds real
    // observations and not just the right time.
    EXPECT_GT(current.Record().satCount, 0);
}

// A walk over the whole file, then the file goes away or stops giving
// epochs: the next walk ends at once, its brackets too, and hands out no
// epoch of the walk before (a line solved before took those for the new
// walk's). With the scan's epochs kept or without.
TEST(ObsFilePairWalkAfterTheFileWent, EndsAtOnceWithoutAnEpochOfTheWalkBefore) {
    const fs::path original = vtest::TestDataFile("rinex/v2/delf0010.21o");
    VTEST_REQUIRE_DATA(original);
    // One way to lose the data while the object is open: a label for the trace and the action on
    // the file's path.
    struct Failure {
        const char* what;
        void (*apply)(const fs::path&);
    };
    // The first leaves no file at the path, the second a file of zero bytes, so both a missing
    // file and one that yields no data are covered.
    const Failure failures[] = {
        {"removed", [](const fs::path& p) { fs::remove(p); }},
        {"emptied", [](const fs::path& p) { std::ofstream(p, std::ios::trunc).close(); }},
    };
    // Numbers the copies delf0 to delf3. copy_file does not overwrite an existing target, so each
    // of the four runs gets its own name.
    int n = 0;
    for (const Failure& failure : failures) {
        // Zero keeps no parsed epochs; the other value allows 64 * 2^20 = 67108864 bytes for them.
        for (const size_t keepBytes : {size_t{0}, size_t{64} << 20}) {
            SCOPED_TRACE(std::string(failure.what) + (keepBytes ? ", epochs kept" : ", read from the file"));
            const fs::path path = TempFolder("obsfile_gone") / ("delf" + std::to_string(n++) + ".21o");
            // The failure is applied to a copy, because the original is shared test data.
            fs::copy_file(original, path);
            CObsFile obs;
            ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRinex, false)));
            obs.ScanEpochs(keepBytes);
            // Confirms that the run is in the intended mode; without it both values of keepBytes
            // could end up testing the same path.
            EXPECT_EQ(obs.ParsedEpochBytes() > 0, keepBytes > 0);
            CEpoch current, next;
            ASSERT_EQ(obs.ReadFirstEpoch(&current), true);
            const int64_t firstMs = CObsFile::GetEpochTimeMs(current);
            const int64_t lastMs = firstMs + 52 * 60 * 1000;
            // Takes the walk past the end, so current holds the last epoch. That is the leftover
            // which must not show up in the walks below.
            ASSERT_EQ(obs.StartPairWalk(lastMs + 1000, &current, &next), kPairEndOfFile);
            ASSERT_EQ(CObsFile::GetEpochTimeMs(current), lastMs);

            failure.apply(path);
            // Both targets lay between two epochs of the intact file, so a stale epoch could pass
            // for a plausible answer.
            for (const int64_t target : {firstMs + 40000, lastMs - 1000}) {
                EXPECT_EQ(obs.StartPairWalk(target, &current, &next), kPairEndOfFile);
                // The same two objects held epochs of the earlier walk, so zero satellites proves
                // that the new walk cleared them.
                EXPECT_EQ(current.Record().satCount, 0);
                EXPECT_EQ(next.Record().satCount, 0);
                // Continuing after the failed start must give the same answer and must not bring
                // old epochs back.
                EXPECT_EQ(obs.ReadNextEpochs(target, &current, &next), kPairEndOfFile);
                EXPECT_EQ(current.Record().satCount, 0);
                EXPECT_EQ(next.Record().satCount, 0);
            }
        }
    }
}

// An object that never opened a file has no reader, and the walk must answer with its normal end
// instead of failing.
TEST(ObsFilePairWalkNoReader, AnswersEndOfFile) {
    CObsFile obs;
    CEpoch current, next;
    EXPECT_EQ(obs.StartPairWalk(0, &current, &next), kPairEndOfFile);
}

// A single-difference file of three rover epochs one second apart, as the
// message recorder writes it.
fs::path WriteSingleDifferenceFile() {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 3; ++k) {
        auto msg = std::make_unique<__M919MesTotal>();
        std::memset(msg.get(), 0, sizeof *msg);
        msg->week = 2138;
        msg->seconds = 432000.0 + k;
        // count, the mask bit and sat[0] describe the same single satellite and have to be changed
        // together.
        msg->count = 1;
        msg->maskA = 1;  // GPS slot 0
        msg->sat[0].satIndex = 5;
        msg->sat[0].signal[0] = {0x81, 45, 1, 7, {}, 2.1e7 + k, {}, -1234567, {}};
        // The buffer takes its size from the encoder's constant, while length reports how much of
        // it the message uses.
        std::vector<uint8_t> frame(kEncode919ClearedBytes);
        int length = 0;
        EXPECT_TRUE(CRawMsgEncoder::Encode919(*msg, frame, length, kMsgRoverEpoch));
        // Just the used bytes are appended, so the three messages follow each other without
        // padding.
        bytes.insert(bytes.end(), frame.begin(), frame.begin() + length);
    }
    const fs::path path = TempFolder("obsfile_sd") / "BASE-ROVER.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The same file is read as raw records, as epochs, as epoch pairs and message by message, and the
// times must agree between these forms.
TEST(ObsFileSingleDifference, WalksEpochsAsRecordsAndAsEpochPairs) {
    const fs::path path = WriteSingleDifferenceFile();
    CObsFile obs;
    ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderSingleDifference, true)));
    EXPECT_EQ(obs.GetEpochCount(), 3);
    auto record = std::make_unique<__M919MesTotal>();
    ASSERT_TRUE(obs.ReadFirstEpoch(record.get()));
    CEpoch epoch;
    ASSERT_TRUE(obs.ReadFirstEpoch(&epoch));
    EXPECT_EQ(CObsFile::GetMsgTimeMs(*record), CObsFile::GetEpochTimeMs(epoch));
    // Both first reads returned the message at second 432000, so the next record is the one at
    // 432001, 1000 ms later.
    ASSERT_TRUE(obs.ReadNextEpoch(record.get()));
    EXPECT_EQ(CObsFile::GetMsgTimeMs(*record), CObsFile::GetEpochTimeMs(epoch) + 1000);

    // The pair walk reads the rover epochs as epochs, so their times are
    // where the walk compares them.
    const int64_t firstMs = (2138 * 604800LL + 432000) * 1000;
    CEpoch current, next;
    // The file holds epochs at +0, +1000 and +2000 ms, so +1500 falls between the second and the
    // third.
    EXPECT_EQ(obs.StartPairWalk(firstMs + 1500, &current, &next), kPairFound);
    EXPECT_EQ(CObsFile::GetEpochTimeMs(current), firstMs + 1000);
    EXPECT_EQ(CObsFile::GetEpochTimeMs(next), firstMs + 2000);

    // Messages one by one, the way the kinematic driver reads a base file.
    CObsFile messages;
    // A second object reads the messages, so that this reading starts at the file's beginning,
    // untouched by the walks above.
    ASSERT_TRUE(Opened(messages.OpenFile(path.string(), kReaderSingleDifference, true)));
    EXPECT_EQ(messages.ReadSdMessage(), kMsgRoverEpoch);
    ASSERT_NE(messages.GetSdLast919(), nullptr);
    EXPECT_EQ(messages.GetSdLast919()->sat[0].satIndex, 5);
    // The file contains no ephemeris message, yet the pointer is not null. A non-null result
    // therefore does not mean that an ephemeris has been read.
    EXPECT_NE(messages.GetSdLastEphemeris(), nullptr);
}

// ---- header facts ----

class FixedHeightLibrary : public AntennaHeightRule {
public:
    // Adds 0.25 m for method 1 and returns other measurements unchanged; the antenna name is
    // ignored. The fixed offset makes the expected heights easy to follow.
    double AntennaHeight(const std::string&, int method, double measured) const override {
        return method == 1 ? measured + 0.25 : measured;
    }
};

// The antenna's place is what was observed, so a new antenna height moves the marker. The sum of
// marker height and antenna height must stay the same through every change.
TEST(ObsFileFacts, SetAntennaKeepsTheAntennaPosition) {
    const fs::path path = vtest::TestDataFile("rinex/v2/delf0010.21o");
    VTEST_REQUIRE_DATA(path);
    CObsFile obs;
    ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRinex, false)));
    const double antennaTop = obs.GetPosition().H + obs.GetAntennaHeight();
    FixedHeightLibrary library;
    obs.SetAntenna("TRM29659.00", 1.5, 1, &library);
    EXPECT_DOUBLE_EQ(obs.GetAntennaHeight(), 1.75);
    EXPECT_DOUBLE_EQ(obs.GetMeasuredAntennaHeight(), 1.5);
    EXPECT_EQ(obs.GetAntennaHeightMethod(), 1);
    EXPECT_EQ(obs.GetAntennaType(), "TRM29659.00");
    // The antenna height rises from 0.05 to 1.75 m, so the marker has to come down by 1.70 m. The
    // tolerance allows for rounding in the subtraction and the sum.
    EXPECT_NEAR(obs.GetPosition().H + obs.GetAntennaHeight(), antennaTop, 1e-9);
    // Without a height rule the measured value is used as it is: 2.0 replaces 1.75, and the marker
    // drops by another 0.25 m.
    obs.SetAntenna("X", 2.0, 0, nullptr);
    EXPECT_DOUBLE_EQ(obs.GetAntennaHeight(), 2.0);
    EXPECT_NEAR(obs.GetPosition().H + obs.GetAntennaHeight(), antennaTop, 1e-9);
}

TEST(ObsFileFacts, XyzOfMarkerAndAntennaFromTheRinexHeader) {
    const fs::path path = vtest::TestDataFile("rinex/v2/delf0010.21o");
    VTEST_REQUIRE_DATA(path);
    CObsFile obs;
    ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRinex, false)));
    // APPROX POSITION XYZ is the antenna position; the antenna is 0.05 m up.
    const XYZ antenna = obs.GetAntennaXyz();
    EXPECT_NEAR(antenna.X, 3924687.7020, 1e-3);
    EXPECT_NEAR(antenna.Y, 301132.7660, 1e-3);
    EXPECT_NEAR(antenna.Z, 5001910.7750, 1e-3);
    // Marker and antenna differ in ellipsoidal height alone, so their distance in XYZ equals the
    // antenna height.
    EXPECT_NEAR((antenna - obs.GetXyz()).Length(), 0.05, 1e-6);
}

TEST(ObsFileFacts, GeoidUndulationIsSampledOnceEvenWestOfGreenwich) {
    const fs::path path = vtest::TestDataFile("sp3/arlm_2015_200/arlm200b.15o");
    const fs::path grids = vtest::TestDataFile("antex_geoid");
    VTEST_REQUIRE_DATA(path);
    VTEST_REQUIRE_DATA(grids / "egm96-15.pgm");
    CObsFile obs;
    ASSERT_TRUE(Opened(obs.OpenFile(path.string(), kReaderRinex, false)));
    // Makes sure the longitude is negative, since a western station is the case under test.
    ASSERT_LT(obs.GetPosition().L, 0.0) << "Austin, Texas";
    // The built-in grid is one-degree EGM96; the 15' grid of the same model
    // agrees to well within a metre here.
    const GeographicLib::Geoid egm96("egm96-15", grids.string());
    // Positions are held in radians, while GeographicLib takes latitude and longitude in degrees.
    const double expected = egm96(obs.GetPosition().B * 180 / kPi, obs.GetPosition().L * 180 / kPi);
    const double undulation = obs.GetGeoidUndulation();
    EXPECT_NEAR(undulation, expected, 1.0);
    // Moves the station to about 28.6 degrees north and east, where a fresh sample would be
    // expected to differ. The exact comparison below shows that a new position does not discard
    // the value sampled first.
    obs.SetPosition(BLH(0.5, 0.5, 0));
    EXPECT_EQ(obs.GetGeoidUndulation(), undulation) << "the cached value";
}

}  // namespace
