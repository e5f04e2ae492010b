// Points that the readers enter into the collected-point log: RINEX event
// and new-site records, raw occupation records and event marks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "core/Coordinates.h"
#include "model/CollectPointLog.h"
#include "obsio/FileNorvix.h"
#include "obsio/FileRinex.h"
#include "FrameTestSupport.h"
#include "platform/testing/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The folder carries the name of the running test, so tests do not write over each other's files.
// It must be called inside a test, since outside one there is no current test info to take the
// name from.
fs::path TestFile(const std::string& name) {
    const fs::path dir = vtest::TestScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    return dir / name;
}

// Builds one RINEX header line: the content fills columns 1 to 60, padded with blanks or cut, and
// the label starts in column 61, where a reader looks for it.
std::string H(const std::string& content, const std::string& label) {
    std::string line = content;
    line.resize(60, ' ');
    return line + label + "\n";
}

// Runs the whole header scan for what it enters into the log. The other outputs are dropped except
// the epoch count, which is returned.
int ReadHeader(CFileGNSS& r, CollectPointLog& log) {
    int code = 0, day = 0, first = -1, last = -1, count = 0, brand = 0;
    double height = 0, geoid = 0;
    BLH position;
    std::string receiver = "Unknown", antenna = "Unknown", marker = "MARKER";
    r.ReadHeaderInfo(&code, &day, &first, &last, &count, &height, &geoid, &position, &brand, &receiver, &antenna,
                     &marker, &log);
    return count;
}

constexpr int kWeek = 2138;          // 2021-01-01
// 2021-01-01 is a Friday, day 5 counted from Sunday, so its midnight is second 432000 of the week.
constexpr double kDay5 = 5 * 86400.0;

// What a test expects of one point. The times are seconds of the week, and the week itself is
// always compared with kWeek.
struct PointFacts {
    std::string label;
    double start, end;
};

// A failed ASSERT leaves only this helper, not the calling test. The count is checked first so
// that the loop asks for no point past the end of the log.
void ExpectPoints(const CollectPointLog& log, const std::vector<PointFacts>& expected) {
    ASSERT_EQ(log.GetPointCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const CCollectPoint* p = log.GetPointAt(static_cast<int>(i));
        EXPECT_EQ(p->GetLabel(), expected[i].label);
        EXPECT_EQ(p->GetWeek(0), kWeek);
        EXPECT_DOUBLE_EQ(p->GetStartSecond(), expected[i].start);
        EXPECT_DOUBLE_EQ(p->GetEndSecond(), expected[i].end);
    }
}

// One sequence in both RINEX layouts: an epoch at 0 s, an event (flag 5) at 15 s, a new site (flag
// 3) and an epoch at 30 s.
TEST(RinexPoints, ExternalEventsAndNewSitesBecomePoints) {
    struct Case {
        const char* version;
        // The flag 3 line has no time of its own, only the number of header lines that follow it,
        // here 4. The site's start and end come from those lines.
        std::string epoch0, event5, site3, epoch1, obs;
    } cases[] = {
        {"     2.11           OBSERVATION DATA    G",
         " 21  1  1  0  0  0.0000000  0  1G01\n", " 21  1  1  0  0 15.0000000  5  0\n",
         "                            3  4\n", " 21  1  1  0  0 30.0000000  0  1G01\n", "  20000000.000\n"},
        {"     3.04           OBSERVATION DATA    G",
         "> 2021 01 01 00 00  0.0000000  0  1\n", "> 2021 01 01 00 00 15.0000000  5  0\n",
         ">                            3  4\n", "> 2021 01 01 00 00 30.0000000  0  1\n", "G01  20000000.000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Character 5 is the major version digit after five blanks. Version 2 lists observation
        // types without a system letter, version 3 lists them for each system.
        const std::string types = c.version[5] == '2' ? H("     1    C1", "# / TYPES OF OBSERV")
                                                      : H("G    1 C1C", "SYS / # / OBS TYPES");
        // Exactly four header lines must stand between site3 and epoch1, as site3 announces. With
        // another number the reader would lose its place before the last epoch.
        const std::string text =
            H(c.version, "RINEX VERSION / TYPE") + types + H("", "END OF HEADER") + c.epoch0 + c.obs + c.event5 +
            c.site3 + H("P1 second word", "MARKER NAME") + H("        2.0000        0.0000        0.0000", "ANTENNA: DELTA H/E/N") +
            H("  2021     1     1     0     0   20.0000000", "TIME OF FIRST OBS") +
            H("  2021     1     1     0     0   25.0000000", "TIME OF LAST OBS") + c.epoch1 + c.obs;
        const fs::path path = TestFile(std::string("points") + c.version[5] + ".OBS");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the reader opens the file.
        std::ofstream(path) << text;
        std::unique_ptr<CFileRinex> reader(CreateRinexReader(path.string()));
        ASSERT_NE(reader, nullptr);
        CollectPointLog log;
        // Only the two flag 0 epochs count; the event and the new site do not.
        EXPECT_EQ(ReadHeader(*reader, log), 2);
        // The event has no name and gets the label 1, with start and end both 432015. The site
        // takes only the first word of its marker name and runs from 432020 to 432025.
        ExpectPoints(log, {{"1", kDay5 + 15, kDay5 + 15}, {"P1", kDay5 + 20, kDay5 + 25}});
        ASSERT_EQ(log.GetAntSetupCount(), 1);
        EXPECT_FLOAT_EQ(log.GetAntSetupAt(0)->GetHeight(), 2.0f);
        // The antenna setup is dated at the end of the site's time span, not at its start.
        EXPECT_DOUBLE_EQ(log.GetAntSetupAt(0)->GetSecond(), kDay5 + 25);

        CollectPointLog again;  // an event at the end of a known point adds nothing
        // This point ends at 432015, just when the event happens, so only P1 is added and the
        // count is 2, not 3.
        again.AddCollectPoint("x", kWeek, kDay5, kWeek, kDay5 + 15, 0);
        ReadHeader(*reader, again);
        EXPECT_EQ(again.GetPointCount(), 2);
    }
}

// Copies a value in the machine's own byte order. The buffer must already hold at + n bytes,
// because it is not grown here.
void Put(std::vector<uint8_t>& b, size_t at, const void* p, size_t n) { std::memcpy(b.data() + at, p, n); }

TEST(RawPoints, OccupationRecordsAndEventMarksBecomePoints) {
    // Occupation (153): name, antenna height, start and end week and time, kind 2.
    std::vector<uint8_t> occ(92, 0);
    std::memcpy(occ.data() + 12, "STATION-A", 9);
    const float height = 1.75f;
    Put(occ, 48, &height, 4);
    // The times are milliseconds of the week with fractions on purpose: 432600900 must come back
    // as 432600, which shows that they are cut and not rounded.
    const uint32_t words[] = {kWeek, kWeek, 432000500, 432600900};
    for (int i = 0; i < 4; ++i) Put(occ, 68 + 4 * size_t(i), &words[i], 4);
    const uint32_t kind = 2;
    Put(occ, 88, &kind, 4);
    // Differs from the first record in its kind alone, and must add no point.
    std::vector<uint8_t> otherKind = occ;
    otherKind[88] = 1;
    // Event mark (231): week, event time, offset; the frame time is the start.
    std::vector<uint8_t> mark(20, 0);
    const uint32_t week = kWeek;
    const double eventTime = 433000.25, offset = 0.5;
    Put(mark, 0, &week, 4);
    Put(mark, 4, &eventTime, 8);
    Put(mark, 12, &offset, 8);

    std::vector<uint8_t> bytes;
    // Five frames give two points. Mark A runs from its frame time, 432900 s, to its event at
    // 433000.25 s. The frame time of mark B is already 433000.25 s, so it adds nothing.
    for (const auto& f : {obsio_test::MakeFrame(kMsgOccupation, occ, kWeek, 432700000),
                          obsio_test::MakeFrame(kMsgOccupation, occ, kWeek, 432700000),  // the same point again
                          obsio_test::MakeFrame(kMsgOccupation, otherKind, kWeek, 432700000),
                          obsio_test::MakeFrame(kMsgEventMarkA, mark, kWeek, 432900000),
                          obsio_test::MakeFrame(kMsgEventMarkB, mark, kWeek, 433000250)})  // ends at its own time
        bytes.insert(bytes.end(), f.begin(), f.end());
    const fs::path path = TestFile("points.VRX");
    // Binary mode keeps line-end translation from altering the frame bytes on platforms that do
    // it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    CFileNorvix reader(path.string());
    CollectPointLog log;
    ReadHeader(reader, log);
    ASSERT_EQ(log.GetPointCount(), 2);
    EXPECT_EQ(log.GetPointAt(0)->GetLabel(), "STATION-A");
    EXPECT_DOUBLE_EQ(log.GetPointAt(0)->GetStartSecond(), 432000.0);  // whole seconds
    EXPECT_DOUBLE_EQ(log.GetPointAt(0)->GetEndSecond(), 432600.0);
    // A mark has no name. It is labelled 2 as the second point in the log, although it is the
    // first mark.
    EXPECT_EQ(log.GetPointAt(1)->GetLabel(), "2");
    EXPECT_DOUBLE_EQ(log.GetPointAt(1)->GetStartSecond(), 432900.0);
    EXPECT_DOUBLE_EQ(log.GetPointAt(1)->GetEndSecond(), eventTime);
    EXPECT_DOUBLE_EQ(log.GetPointAt(1)->GetOffset(), offset);
    // The repeated occupation frame adds no second antenna setup either.
    ASSERT_EQ(log.GetAntSetupCount(), 1);
    EXPECT_FLOAT_EQ(log.GetAntSetupAt(0)->GetHeight(), height);
}

}  // namespace
