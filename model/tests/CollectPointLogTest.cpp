// The collected point log: point-time text files read line by line (a
// table of well-formed and malformed lines), antenna heights by time, the
// point queries, copying and pruning, and its archive form.
#include "model/CollectPointLog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>

#include "ModelTestSupport.h"
#include "StationTestSupport.h"
#include "model/ModelClasses.h"
#include "model/Record.h"
#include "platform/TextEncoding.h"
#include "platform/testing/WatchedFifo.h"

namespace {

using mtest::Bytes;

// GPS week and second of a calendar time, by day arithmetic of the standard library.
std::pair<int, double> Gps(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    using namespace std::chrono;
    // Whole days since 1980-01-06, a Sunday and the start of GPS week 0, so the quotient by 7 is
    // the week and the remainder the day counted from Sunday. The calendar time is taken as GPS
    // time: no leap seconds are added.
    const auto days = (sys_days(year(y) / month(m) / day(d)) - sys_days(year(1980) / January / 6)).count();
    return {static_cast<int>(days / 7), static_cast<double>((days % 7) * 86400 + hh * 3600 + mm * 60 + ss)};
}

// One point as it should stand in the log, together with its antenna set-up. The set-up has no
// time of its own here, because it is expected at the end time of the point. The height is a float
// so that it can be compared exactly with the stored one.
struct Expected {
    std::string label;
    int startWeek;
    double startSecond;
    int endWeek;
    double endSecond;
    float height;
};

struct FileCase {
    const char* name;
    std::string text;
    // The expected return value of the read. The log itself is checked against the size of the
    // points list.
    int count;
    std::vector<Expected> points;  // in log order
};

// Some rows pin edges that are easy to lose. A duration of 30.7 ends the point 30 seconds after
// its start, and 0.5 ends it at its start yet still keeps it, while 0 drops the line. In the
// long-line row, "L," and 997 digits make exactly 999 characters, so the P1 text behind them must
// be read as a line of its own. An empty label or height field is accepted, the height then being
// 0, but a line without a date is not.
std::vector<FileCase> FileCases() {
    // 2023/01/08 is a Sunday, so s1 is 36000 and s2 is 36330 in the same week. 2021/01/01 is a
    // Friday with s3 at 432000; adding 172800 gives 604800, which is second 0 of the next week.
    const auto [w1, s1] = Gps(2023, 1, 8, 10, 0, 0);
    const auto [w2, s2] = Gps(2023, 1, 8, 10, 5, 30);
    const auto [w3, s3] = Gps(2021, 1, 1, 0, 0, 0);
    const char* header = "Name,X,Y,Z,AntHeight,Duration,StartTime\n";
    return {
        {"well formed",
         std::string(header) + "P1,1,2,3,1.500,60,2023/01/08 10:00:00\nP2,1,2,3,1.8,30.7,2023/01/08 10:05:30\n",
         2,
         {{"P1", w1, s1, w1, s1 + 60, 1.5f}, {"P2", w2, s2, w2, s2 + 30, 1.8f}}},
        {"sorted by start, set-ups alongside",
         std::string(header) + "P2,0,0,0,1.8,30,2023/01/08 10:05:30\nP1,0,0,0,1.5,60,2023/01/08 10:00:00\n",
         2,
         {{"P1", w1, s1, w1, s1 + 60, 1.5f}, {"P2", w2, s2, w2, s2 + 30, 1.8f}}},
        {"no final newline, CR LF ends, tabs",
         std::string("h\r\n") + "P1,\t0,0,0,\t1.5,60,\t2023/01/08 10:00:00\r\nP2,0,0,0,1.8,30,2023/01/08 10:05:30",
         2,
         {{"P1", w1, s1, w1, s1 + 60, 1.5f}, {"P2", w2, s2, w2, s2 + 30, 1.8f}}},
        {"duration 0 skipped, half a second truncated",
         std::string(header) + "Z,0,0,0,1,0,2023/01/08 10:00:00\nH,0,0,0,1,0.5,2023/01/08 10:00:00\n",
         1,
         {{"H", w1, s1, w1, s1, 1.0f}}},
        {"end across the week change",
         std::string(header) + "W,0,0,0,2,172800,2021/01/01 00:00:00\n",
         1,
         {{"W", w3, s3, w3 + 1, 0, 2.0f}}},
        {"a repeated label keeps the first",
         std::string(header) + "P1,0,0,0,1.5,60,2023/01/08 10:00:00\nP1,0,0,0,9,10,2023/01/08 10:05:30\n",
         1,
         {{"P1", w1, s1, w1, s1 + 60, 1.5f}}},
        {"impossible dates skip their line only",
         std::string(header) + "B1,0,0,0,1,60,2023/13/08 10:00:00\nB2,0,0,0,1,60,2023/01/32 10:00:00\n" +
             "B3,0,0,0,1,60,2023/02/00 10:00:00\nB4,0,0,0,1,60,garbage\n" +
             "P1,0,0,0,1.5,60,2023/01/08 10:00:00\n",
         1,
         {{"P1", w1, s1, w1, s1 + 60, 1.5f}}},
        {"missing fields",
         std::string(header) + "OnlyName\nNoDate,0,0,0,1.5,60\n,0,0,0,,60,2023/01/08 10:00:00\n\n",
         1,
         {{"", w1, s1, w1, s1 + 60, 0.0f}}},
        {"a line past 999 characters goes on as the next line",
         std::string(header) + "L," + std::string(997, '9') + "P1,0,0,0,1.5,60,2023/01/08 10:00:00\n",
         1,
         {{"P1", w1, s1, w1, s1 + 60, 1.5f}}},
        {"a label written in code page 936",
         std::string(header) + platform::Utf8ToGbk("点一") + ",0,0,0,1.5,60,2023/01/08 10:00:00\n",
         1,
         {{"点一", w1, s1, w1, s1 + 60, 1.5f}}},
        {"header only", std::string(header), 0, {}},
    };
}

class PointTimeFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(PointTimeFile, ReadsAsItShould) {
    const FileCase& c = GetParam();
    mtest::ScratchDir dir;
    const auto path = dir / "points.txt";
    mtest::WriteText(path, c.text);
    CollectPointLog log;
    // The log starts with a point and a set-up that are not in the file. The counts below hold
    // only if the read drops both, even for a file that has just a header.
    log.AddCollectPoint("stale", 1, 1, 1, 2, 0);
    log.AddAntSetup(1, 2, 9.0f);
    EXPECT_EQ(log.ReadPointTimeFile(path.string()), c.count);
    // The counts are asserted rather than expected, because the loop dereferences the returned
    // pointers without a null check.
    ASSERT_EQ(log.GetPointCount(), static_cast<int>(c.points.size()));
    ASSERT_EQ(log.GetAntSetupCount(), static_cast<int>(c.points.size()));
    for (size_t i = 0; i < c.points.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = c.points[i];
        const CCollectPoint* p = log.GetPointAt(static_cast<int>(i));
        EXPECT_EQ(p->GetLabel(), e.label);
        EXPECT_EQ(p->GetWeek(0), e.startWeek);
        EXPECT_EQ(p->GetStartSecond(), e.startSecond);
        EXPECT_EQ(p->GetWeek(1), e.endWeek);
        EXPECT_EQ(p->GetEndSecond(), e.endSecond);
        EXPECT_EQ(p->GetOffset(), 0);
        // Points and set-ups run in parallel: the set-up at index i belongs to the point at index
        // i, also when the file lists them out of time order.
        const AntSetup* s = log.GetAntSetupAt(static_cast<int>(i));
        EXPECT_EQ(s->GetWeek(), e.endWeek);
        EXPECT_EQ(s->GetSecond(), e.endSecond);
        EXPECT_EQ(s->GetHeight(), e.height);
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so other characters
// become underscores. Row names must still differ after that, or the suite fails to register.
INSTANTIATE_TEST_SUITE_P(Lines, PointTimeFile, ::testing::ValuesIn(FileCases()), [](const auto& info) {
    std::string name;
    // The cast matters because isalnum is undefined for a negative char.
    for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// A file that yields nothing at all keeps the earlier point, unlike a file with only a header
// line, which clears the log. The return value is 0 in both cases, so it does not tell them apart.
TEST(PointTimeFileOpen, UnreadableOrEmptyFilesLeaveTheLog) {
    mtest::ScratchDir dir;
    CollectPointLog log;
    log.AddCollectPoint("kept", 1, 1, 1, 2, 0);
    EXPECT_EQ(log.ReadPointTimeFile((dir / "missing.txt").string()), 0);
    EXPECT_EQ(log.GetPointCount(), 1);
    mtest::WriteText(dir / "empty.txt", "");
    EXPECT_EQ(log.ReadPointTimeFile((dir / "empty.txt").string()), 0);
    EXPECT_EQ(log.GetPointCount(), 1);
    // On Linux a directory can be opened for reading and fails only at the read, so this is a
    // different path from the missing file.
    std::filesystem::create_directories(dir / "folder");
    EXPECT_EQ(log.ReadPointTimeFile((dir / "folder").string()), 0);
    EXPECT_EQ(log.GetPointCount(), 1);
    // A pipe is not opened: its open would wait for a writer.
    vtest::WatchedFifo pipe(dir / "pipe.txt");
    EXPECT_EQ(log.ReadPointTimeFile((dir / "pipe.txt").string()), 0);
    EXPECT_FALSE(pipe.WasOpened());
    EXPECT_EQ(log.GetPointCount(), 1);
}

// A set-up serves the time up to and including its own, so the answer is the first one that is not
// earlier than the time asked for. With set-ups at 100 and 200, second 100 still gives 1.5, 150
// gives 1.8 and 250 finds none. Second 604000 of week 1999 gives 1.5, which shows that the week
// counts before the second.
TEST(CollectPointLog, AntennaHeightByTime) {
    CollectPointLog log;
    double h = -1;
    EXPECT_FALSE(log.AntennaHeightAt(2000, 50, h));
    log.AddAntSetup(2000, 100, 1.5f);
    log.AddAntSetup(2000, 200, 1.8f);
    struct Case {
        int week;
        double second;
        bool found;
        double height;
    };
    // 1.8f stays a float literal because the stored float widened to double is not equal to the
    // double 1.8; 1.5 is exact in both.
    for (const Case c : {Case{2000, 50, true, 1.5}, Case{2000, 100, true, 1.5}, Case{2000, 150, true, 1.8f},
                         Case{1999, 604000, true, 1.5}, Case{2000, 250, false, -1}}) {
        // Reset for each case, so that a height left by the case before cannot pass, and so that a
        // failed lookup is seen to leave h untouched.
        h = -1;
        EXPECT_EQ(log.AntennaHeightAt(c.week, c.second, h), c.found) << c.second;
        EXPECT_EQ(h, c.height) << c.second;
    }
}

TEST(CollectPointLog, PointQueriesAndCursor) {
    CollectPointLog log;
    EXPECT_EQ(log.GetFirstPoint(), nullptr);
    log.AddCollectPoint("A", 2000, 10, 2000, 1000.0, 0);
    log.AddCollectPoint("B", 2000, 2000, 2000, 2060, 0);
    EXPECT_TRUE(log.HasPoint("A", 2000, 10, 2000, 1000));
    EXPECT_FALSE(log.HasPoint("A", 2000, 10, 2001, 1000));
    EXPECT_FALSE(log.HasPoint("a", 2000, 10, 2000, 1000));
    // The end is matched with a tolerance: 0.5 ms off is accepted and 2 ms off is not. No week is
    // passed.
    EXPECT_TRUE(log.HasPointEndingAt(1000.0005));
    EXPECT_FALSE(log.HasPointEndingAt(1000.002));
    EXPECT_EQ(log.GetFirstPoint()->GetLabel(), "A");
    EXPECT_EQ(log.GetNextPoint()->GetLabel(), "B");
    // Asked twice, since the cursor must stay at the end and not wrap round to the first point.
    EXPECT_EQ(log.GetNextPoint(), nullptr);
    EXPECT_EQ(log.GetNextPoint(), nullptr);
    EXPECT_EQ(log.GetPointAt(-1), nullptr);
    EXPECT_EQ(log.GetPointAt(2), nullptr);
    log.AddAntSetup(2000, 1000, 1.1f);
    EXPECT_EQ(log.GetFirstAntSetup()->GetHeight(), 1.1f);
    EXPECT_EQ(log.GetNextAntSetup(), nullptr);

    // The last argument is a length, not an end time. The fraction is dropped from the sum:
    // cutting 900.9 to 900 beforehand would end at 100 instead of 101.
    const auto made = CollectPointLog::MakeCollectPoint("M", 2000, 604000.25, 900.9);
    EXPECT_EQ(made->GetWeek(1), 2001);
    EXPECT_EQ(made->GetEndSecond(), 101) << "604901.15 truncated, less a week";
}

TEST(CollectPointLog, CopyPruneMeansAndScreen) {
    const XYZ base(4157177.0, 671230.0, 4774767.0);
    // The logs are handed a raw pointer, so the record is declared before them and outlives both.
    auto r = std::make_unique<CRecord>();
    // The end lies 5 from the base on each axis, which is where the mean X of 5 below comes from.
    // It passes through latitude, longitude and height on the way, hence the tolerance there.
    const BLH end(base + XYZ(5, 5, 5));
    r->FillFromSolution(base, base, mtest::Solution(4, 6, 2000, 30, end.B, end.L, end.H));
    CollectPointLog source;
    source.AddCollectPoint("A", 2000, 10, 2000, 50, 0);
    source.AddCollectPoint("B", 2000, 100, 2000, 150, 0);
    source.AddAntSetup(2000, 50, 1.0f);
    // Only A gets a record, which leaves B as the point to be pruned.
    source.GetPointAt(0)->AddRecord(r.get());

    CollectPointLog copy;
    copy.CopyPointsFrom(source);
    EXPECT_EQ(copy.GetPointCount(), 2);
    EXPECT_EQ(copy.GetAntSetupCount(), 0);
    // The copy refers to the same record object; it is not duplicated.
    EXPECT_EQ(copy.GetPointAt(0)->GetRecord(0), r.get());
    copy.RemoveEmptyPoints();
    ASSERT_EQ(copy.GetPointCount(), 1);
    copy.UpdatePointMeans();
    EXPECT_NEAR(copy.GetPointAt(0)->GetMeanVector().X, 5, 1e-6);
    copy.UpdateScreenPos(MapTransform{0, 0, 100, 0, 0});
    int x = 0, y = 0;
    copy.GetPointAt(0)->GetScreenPoint(x, y);
    // Longitude runs along x and latitude along y, negated so that north is up. Both are scaled by
    // 100 and truncated to whole pixels.
    EXPECT_EQ(x, static_cast<int>(end.L * 100));
    EXPECT_EQ(y, -static_cast<int>(end.B * 100));
    EXPECT_EQ(source.GetPointCount(), 2) << "the source keeps its points";
}

TEST(CollectPointLog, ArchiveWithAndWithoutSetups) {
    RegisterModelClasses();
    CollectPointLog log;
    log.AddCollectPoint("A", 2000, 10, 2000, 50, 1.5);
    log.AddAntSetup(2000, 50, 1.25f);
    // The same flag has to be used for storing and loading. No bytes left over shows that the
    // reader consumes exactly what the writer produced in either form, and the count of 1 that the
    // stale point is replaced.
    for (const bool withSetups : {true, false}) {
        platform::Archive out;
        log.Serialize(out, withSetups);
        const Bytes bytes = out.Bytes();
        platform::Archive in(bytes);
        CollectPointLog back;
        back.AddCollectPoint("stale", 0, 0, 0, 0, 0);
        back.Serialize(in, withSetups);
        EXPECT_EQ(in.BytesLeft(), 0u);
        ASSERT_EQ(back.GetPointCount(), 1);
        EXPECT_EQ(back.GetPointAt(0)->GetOffset(), 1.5);
        EXPECT_EQ(back.GetAntSetupCount(), withSetups ? 1 : 0);
        if (withSetups) {
            EXPECT_EQ(back.GetAntSetupAt(0)->GetHeight(), 1.25f);
        }
    }
    // A set-up record as written by hand: week, second, a reserved byte,
    // height, three reserved words.
    const Bytes setup = mtest::ByteWriter()
                            .NewClass(1, "AntSetup")
                            .I32(2001)
                            .F64(7.5)
                            .U8(0)
                            .U32(0x3FC00000u)
                            .I32(0)
                            .I32(0)
                            .I32(0)
                            .Get();
    const auto s = mtest::Load<AntSetup>(setup);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetHeight(), 1.5f);
    EXPECT_EQ(mtest::Store(*s), setup);
    // A record of schema 0 carries no fields.
    const auto old = mtest::Load<AntSetup>(mtest::ByteWriter().NewClass(0, "AntSetup").Get());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->GetWeek(), 0);
    EXPECT_EQ(old->GetHeight(), 0.0f);
}

}  // namespace
