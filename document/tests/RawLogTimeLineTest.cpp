// Which epochs of a NovAtel log both tools keep when range records carry a
// damaged date whose CRC-32 still holds: the program's raw import (the
// file list, the walk the solvers read, the output pane's note) and
// obsforge's raw conversion (the observations it writes, the file's name,
// its report) must keep the same epochs, those on the file's time line.
// The file is dated by the first epoch it keeps, never by a dropped one.
//
// Each log gets the damage of the receiver files seen in the field: one
// record two hours ahead, a run of fifty (a quarter of a short log) eight
// days ahead, its first six a year ahead; the middle third two hours or
// eight days ahead, a quarter at either end dated beyond a week or back;
// the log joined to itself; and a range record without observations dated
// eight days ahead, which neither tool takes for an epoch, so neither
// counts it as dropped. Each of those runs is shorter than the good epochs
// on either side of it, so the longest forward line keeps the undamaged
// epochs; a run the file comes back from that is longer than one side of
// it has a test of its own, and so do records a receiver whose clock reset
// dated in GPS week 0. Each epoch a tool keeps holds the satellites the
// same tool read in it in the undamaged log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Crc32.h"
#include "document/tests/BothToolsEpochs.h"
#include "document/tests/ScenarioFixture.h"
#include "obsio/EpochTimeLine.h"
#include "obsio/ObsFile.h"
#include "obsio/tests/FrameTestSupport.h"
#include "platform/testing/TestData.h"

// A namespace of its own: its helpers meet other tests' in a unity batch.
namespace rawlogtimeline {
namespace {

namespace fs = std::filesystem;
using namespace bothtools;
using doctest::RecordingListener;
using doctest::RecordingProgress;
using doctest::ScenarioTest;

constexpr int64_t kHourS = 3600;
constexpr int64_t kDayS = 86400;
constexpr int64_t kWeekMs = 7 * kDayS * 1000;
constexpr int64_t kYearS = 365 * kDayS;

uint32_t U32At(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A log cut into its frames (found by sync, lengths and CRC-32) and the
// bytes between them, with the GPS times (ms) of its range records in file
// order; copies of it with records dated anew.
class RangeLog {
public:
    explicit RangeLog(const Bytes& bytes) {
        size_t i = 0, loose = 0;
        while (i + 28 <= bytes.size()) {
            const size_t length = bytes[i + 3] + (bytes[i + 8] | bytes[i + 9] << 8) + 4u;
            if (bytes[i] != 0xAA || bytes[i + 1] != 0x44 || bytes[i + 2] != 0x12 || i + length > bytes.size() ||
                !Crc32Check(&bytes[i], static_cast<int>(length))) {
                ++i;
                continue;
            }
            m_pieces.emplace_back(bytes.begin() + std::ptrdiff_t(loose), bytes.begin() + std::ptrdiff_t(i));
            m_pieces.emplace_back(bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + length));
            if ((bytes[i + 4] | bytes[i + 5] << 8) == 140) {
                m_ranges.push_back(m_pieces.size() - 1);
                m_times.push_back(TimeMs(m_pieces.back()));
            }
            i += length;
            loose = i;
        }
        m_pieces.emplace_back(bytes.begin() + std::ptrdiff_t(loose), bytes.end());
    }
    const std::vector<int64_t>& Times() const { return m_times; }
    size_t Count() const { return m_times.size(); }

    // The log with its range records [first, first + length) dated by a
    // receiver whose clock reset at the first of them: in GPS week 0, from
    // 1980-01-06 00:00 on, at the log's pace.
    Bytes Reset(size_t first, size_t length) const { return Moved(first, length, -(m_times[first] / 1000)); }

    // The log with its range records [first, first + length) moved by `byS`.
    Bytes Moved(size_t first, size_t length, int64_t byS) const {
        std::vector<Bytes> pieces = m_pieces;
        for (size_t k = first; k < first + length; ++k)
            pieces[m_ranges[k]] = obsio_test::RedatedFrame(pieces[m_ranges[k]], byS);
        return Joined(pieces);
    }
    Bytes JoinedToItself() const {
        Bytes once = Joined(m_pieces), twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        return twice;
    }
    // The log with a range log that holds no record, dated `byS` from
    // range record `record`, written right after it.
    Bytes WithEmptyRangeLogAfter(size_t record, int64_t byS) const {
        std::vector<Bytes> pieces = m_pieces;
        const RawFrame f = obsio_test::View(pieces[m_ranges[record]]);
        const Bytes empty = obsio_test::MakeFrame(kMsgCompressedRange, {0, 0, 0, 0}, f.gpsWeek, f.milliseconds);
        pieces.insert(pieces.begin() + std::ptrdiff_t(m_ranges[record] + 1), obsio_test::RedatedFrame(empty, byS));
        return Joined(pieces);
    }

private:
    static int64_t TimeMs(const Bytes& frame) {
        return int64_t(frame[14] | frame[15] << 8) * kWeekMs + U32At(frame, 16);
    }
    static Bytes Joined(const std::vector<Bytes>& pieces) {
        Bytes all;
        for (const Bytes& p : pieces) all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    std::vector<Bytes> m_pieces;   // loose bytes and frames, alternately
    std::vector<size_t> m_ranges;  // the pieces that are range records
    std::vector<int64_t> m_times;
};

// What a tool made of one file.
struct Kept {
    std::vector<int64_t> times;   // the epochs it keeps, in order
    int dropped = -1;             // as the output pane or the report says it; 0 when silent
    int count = -1;               // the file list's epoch count (the program)
    std::string start, end;       // the file list's span (the program)
    std::string yearInName;       // of the observation file written (obsforge)
    std::vector<std::map<char, int>> satellites;  // of each epoch kept, by system
};

// A damaged copy of a log and what the rule keeps of it.
struct Case {
    std::string what;
    Bytes bytes;
    size_t records = 0;           // range records with observations in it
    std::vector<int64_t> kept;
};

struct Source {
    const char* name;
    const char* file;
    size_t epochs;
    // What the issue's first three rows keep: one record two hours ahead,
    // fifty (at most a quarter) eight days ahead, the first six a year ahead.
    size_t issueRows[3];
    // obsforge's exit status on the log undated throughout: 3 where it
    // writes no file at all, 0 where its ephemerides still give navigation
    // files.
    int undatedExit;
};
void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

const Source kSources[] = {
    {"gavlab", "novatel/gavlab_test2_rcvr1.dat", 436, {435, 386, 430}, 3},
    {"oemv", "novatel/oemv_200911218.gps", 46, {45, 35, 40}, 0},
};

class RawLogTimeLine : public ScenarioTest, public ::testing::WithParamInterface<Source> {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        const fs::path path = vtest::TestDataFile(GetParam().file);
        VTEST_REQUIRE_DATA(path);
        m_log = std::make_unique<RangeLog>(ReadBytes(path));
        ASSERT_EQ(m_log->Count(), GetParam().epochs);
        m_data = m_root / "data";
        fs::create_directories(m_data);
    }

    // The records [first, first + length) moved by `byS`, off the line.
    Case RunDropped(std::string what, size_t first, size_t length, int64_t byS) const {
        std::vector<int64_t> kept = m_log->Times();
        kept.erase(kept.begin() + std::ptrdiff_t(first), kept.begin() + std::ptrdiff_t(first + length));
        what += " (records " + std::to_string(first) + " to " + std::to_string(first + length - 1) + ")";
        return {what, m_log->Moved(first, length, byS), m_log->Count(), kept};
    }

    std::vector<Case> Cases() const {
        const size_t n = m_log->Count(), third = n / 3, quarter = n / 4, fifty = std::min<size_t>(50, quarter);
        return {
            {"as it is", m_log->Moved(0, 0, 0), n, m_log->Times()},
            RunDropped("one record two hours ahead", n / 2, 1, 2 * kHourS),
            RunDropped(std::to_string(fifty) + " records eight days ahead", (n - fifty) / 2, fifty, 8 * kDayS),
            RunDropped("the first six a year ahead", 0, 6, kYearS),
            RunDropped("the middle third two hours ahead", third, third, 2 * kHourS),
            RunDropped("the middle third eight days ahead", third, third, 8 * kDayS),
            RunDropped("the first quarter eight days back", 0, quarter, -8 * kDayS),
            RunDropped("the last quarter two hours back", n - quarter, quarter, -2 * kHourS),
            RunDropped("the last quarter eight days ahead", n - quarter, quarter, 8 * kDayS),
            {"joined to itself", m_log->JoinedToItself(), 2 * n, m_log->Times()},
            {"a record without observations eight days ahead", m_log->WithEmptyRangeLogAfter(n / 2, 8 * kDayS), n,
             m_log->Times()},
        };
    }

    // Every case imported into one project as raw receiver files, as the
    // document imports them.
    std::vector<Kept> ReadWithProgram(const std::vector<Case>& cases) {
        const fs::path folder = m_data / "program";
        fs::create_directories(folder);
        std::vector<std::string> paths;
        for (size_t i = 0; i < cases.size(); ++i) {
            const fs::path path = folder / ("c" + std::to_string(i) + fs::path(GetParam().file).extension().string());
            WriteBytes(path, cases[i].bytes);
            paths.push_back(path.string());
        }
        CVestrelDoc doc;
        RecordingListener listener;
        doc.SetListener(&listener);
        NewProject(doc, m_project / "raw.vtj");
        std::vector<Kept> kept;
        for (ProgramRead& r : ImportAndRead(doc, listener, paths, kImportRaw))
            kept.push_back({std::move(r.times), r.dropped, r.count, r.start, r.end, {}, std::move(r.satellites)});
        doc.SetListener(nullptr);
        doc.OnCloseDocument();
        return kept;
    }

    // The case converted by obsforge, as the conversion tool runs it.
    Kept ReadWithObsforge(const Case& c, size_t index) {
        const fs::path folder = m_data / ("obsforge" + std::to_string(index));
        fs::create_directories(folder);
        const fs::path input = folder / "case.dat";
        WriteBytes(input, c.bytes);
        ObsforgeRun run = RunObsforge(input, 2);
        Kept k;
        k.times = std::move(run.times);
        k.dropped = run.dropped;
        k.yearInName = run.yearInName;
        k.satellites = std::move(run.satellites);
        return k;
    }

    // How many epochs a tool kept hold other satellites than it read at the
    // same time in the undamaged log (`undamaged`, read by the same tool):
    // a damaged copy may drop epochs, never change those it keeps.
    static int EpochsWithOtherSatellites(const Kept& k, const Kept& undamaged) {
        std::map<int64_t, const std::map<char, int>*> at;
        for (size_t i = 0; i < undamaged.times.size() && i < undamaged.satellites.size(); ++i)
            at[undamaged.times[i]] = &undamaged.satellites[i];
        int differ = 0;
        for (size_t i = 0; i < k.times.size(); ++i) {
            const auto found = at.find(k.times[i]);
            differ += i >= k.satellites.size() || found == at.end() || *found->second != k.satellites[i];
        }
        return differ;
    }

    // Both tools on every case: the epochs each keeps are those of the
    // line, and so are the file list's span and the counts they report.
    void ExpectBothKeepTheLine(std::vector<Case> cases) {
        // The log as it is, read by both tools, gives each epoch's satellites.
        cases.push_back({"as it is", m_log->Moved(0, 0, 0), m_log->Count(), m_log->Times()});
        const std::vector<Kept> program = ReadWithProgram(cases);
        ASSERT_EQ(program.size(), cases.size());
        const Kept& programUndamaged = program.back();
        const Kept obsforgeUndamaged = ReadWithObsforge(cases.back(), cases.size() - 1);
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.what);
            const int dropped = static_cast<int>(c.records - c.kept.size());
            const Kept& p = program[i];
            EXPECT_EQ(p.count, static_cast<int>(c.kept.size()));
            EXPECT_TRUE(p.times == c.kept) << "the program keeps " << Span(p.times) << "; the line: " << Span(c.kept);
            EXPECT_EQ(p.dropped, dropped);
            // The file is dated by its first kept epoch.
            EXPECT_EQ(p.start, ListTime(c.kept.front()));
            EXPECT_EQ(p.end, ListTime(c.kept.back()));
            EXPECT_EQ(EpochsWithOtherSatellites(p, programUndamaged), 0);

            const Kept o = i + 1 == cases.size() ? obsforgeUndamaged : ReadWithObsforge(c, i);
            EXPECT_TRUE(o.times == p.times) << "obsforge writes " << Span(o.times) << "; the program reads "
                                            << Span(p.times);
            EXPECT_EQ(o.dropped, dropped);
            EXPECT_EQ(o.yearInName, ListTime(c.kept.front()).substr(2, 2));
            EXPECT_EQ(EpochsWithOtherSatellites(o, obsforgeUndamaged), 0);
        }
    }
    static std::string Span(const std::vector<int64_t>& times) {
        return std::to_string(times.size()) + " epochs" +
               (times.empty() ? std::string() : ", " + ListTime(times.front()) + " to " + ListTime(times.back()));
    }

    std::unique_ptr<RangeLog> m_log;
    fs::path m_data;
};

TEST_P(RawLogTimeLine, ImportAndObsforgeKeepTheEpochsOnTheLine) {
    const std::vector<Case> cases = Cases();
    // The issue's rows, as the file holds them.
    EXPECT_EQ(cases[1].kept.size(), GetParam().issueRows[0]);
    EXPECT_EQ(cases[2].kept.size(), GetParam().issueRows[1]);
    EXPECT_EQ(cases[3].kept.size(), GetParam().issueRows[2]);
    ExpectBothKeepTheLine(cases);
}

// A run inside the log that the file comes back from, longer than the good
// epochs on one side of it: three eighths from the middle dated two hours
// ahead (longer than the last eighth after it), or from the first eighth
// dated two hours back (longer than the eighth before it). The run is an
// insert dated wrong and goes whole, as the rewritten line rule has it;
// the longest forward line alone (the rule before it) kept the run and
// dropped the good eighth beside it.
TEST_P(RawLogTimeLine, ARunTheFileComesBackFromGoesWhateverItsLength) {
    const size_t n = m_log->Count(), eighth = n / 8;
    ExpectBothKeepTheLine({
        RunDropped("three eighths from the middle two hours ahead", n / 2, 3 * eighth, 2 * kHourS),
        RunDropped("three eighths from the first eighth two hours back", eighth, 3 * eighth, -2 * kHourS),
    });
}

// A receiver whose clock reset dates its range records in GPS week 0, from
// 1980-01-06 00:00 on at the reset, their CRC holding: the last three
// fifths of the log (gavlab's records 174-435), its first three fifths
// (undated until the clock is set) or three fifths in its middle (the clock
// set again after them). The undated records never outvote the dated ones,
// however many: both tools keep the dated epochs (174 of gavlab's 436) and
// date the file by them, and say they dropped the undated ones. The program
// kept the 262 of 1980 and listed the file with no date; obsforge kept the
// dated ones without a word.
TEST_P(RawLogTimeLine, AReceiverClockResetNeverOutvotesTheDatedEpochs) {
    const size_t n = m_log->Count(), dated = n * 2 / 5, run = n - dated;
    const auto undated = [&](const std::string& what, size_t first) {
        std::vector<int64_t> kept = m_log->Times();
        kept.erase(kept.begin() + std::ptrdiff_t(first), kept.begin() + std::ptrdiff_t(first + run));
        return Case{what + " (records " + std::to_string(first) + " to " + std::to_string(first + run - 1) + ")",
                    m_log->Reset(first, run), n, kept};
    };
    ExpectBothKeepTheLine({
        undated("the clock reset, the rest of the log in week 0", dated),
        undated("undated until the clock is set", 0),
        undated("the clock reset in the middle, set again after", dated / 2),
    });
}

// A log whose every range record lies in week 0 is read as before: the
// program keeps its epochs, dated from 1980-01-06 and listed with no date.
// obsforge, which names its files by a dated record, writes none of them
// and says why (it had said the log held no range records it reads).
TEST_P(RawLogTimeLine, ALogUndatedThroughoutKeepsItsEpochs) {
    const size_t n = m_log->Count();
    const int64_t resetS = m_log->Times().front() / 1000;
    std::vector<int64_t> kept;
    for (const int64_t t : m_log->Times()) kept.push_back(t - resetS * 1000);
    const std::vector<Kept> program = ReadWithProgram({{"undated throughout", m_log->Reset(0, n), n, kept}});
    ASSERT_EQ(program.size(), 1u);
    EXPECT_TRUE(program[0].times == kept) << "the program keeps " << Span(program[0].times);
    EXPECT_EQ(program[0].count, static_cast<int>(n));
    EXPECT_EQ(program[0].dropped, 0);
    EXPECT_EQ(program[0].start, "日期未知");

    const fs::path folder = m_data / "obsforge-undated";
    fs::create_directories(folder);
    const fs::path input = folder / "case.dat";
    WriteBytes(input, m_log->Reset(0, n));
    const ObsforgeRun run = RunObsforge(input, 2, GetParam().undatedExit);
    EXPECT_TRUE(run.times.empty());
    EXPECT_NE(run.report.find("holds " + std::to_string(n) + " range epochs, all in GPS week 0"), std::string::npos)
        << run.report;
    EXPECT_EQ(run.report.find("RANGECMPB logs (message 140) only"), std::string::npos) << run.report;
}

INSTANTIATE_TEST_SUITE_P(NovatelLogs, RawLogTimeLine, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rawlogtimeline
