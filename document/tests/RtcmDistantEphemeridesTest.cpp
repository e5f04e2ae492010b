// RTCM 3 streams whose every ephemeris lies days from their data, through
// both tools: the program's import (the file list, the walk the solvers
// read, the output pane) and obsforge (the observations it writes and its
// report). The drone's log of 24 October 2018 in its MSM4 form (GPS week
// 2024, its four current GPS records beside three the receiver kept from
// weeks 2017 to 2021) has its observations moved days later and its
// ephemerides left where they were, as a log edited or damaged in time
// shows them: each tool must read every epoch on its day as moved and say
// that the records that dated it lie days from the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "document/tests/BothToolsEpochs.h"
#include "document/tests/DroneLogFixture.h"
#include "document/tests/RtcmEpochFrames.h"
#include "document/tests/ScenarioFixture.h"
#include "obsio/FileRtcm3.h"
#include "obsio/ObsFileDialogs.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "rtcmstream/Frames.h"

// A namespace of its own: its helpers meet other tests' in a unity batch.
namespace distantrecords {
namespace {

using namespace bothtools;
using Stream = rtcmframes::EpochFrames;

constexpr int64_t kHourMs = 3600000;
constexpr int64_t kDayMs = 24 * kHourMs;
constexpr int64_t kWeekMs = 7 * kDayMs;

// What a tool read of a stream and what it said of its date.
struct Read {
    std::vector<int64_t> times;
    std::vector<std::map<char, int>> satellites;
    std::string said;  // the program: its output pane's lines on the file; obsforge: its report
};

std::string TimeText(int64_t gpsMs) {
    const Civil c = CivilOfGpsS(WholeSecondsOf(gpsMs));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d (week %lld)", c.year, c.month, c.day, c.hour,
                  c.minute, c.second, static_cast<long long>(gpsMs / kWeekMs));
    return text;
}

// The stream with its observations `byMs` later and every other frame (its
// ephemerides) as it was.
Stream DataMoved(const Stream& s, int64_t byMs) {
    Stream moved = s;
    for (auto& epoch : moved.epochs)
        for (Bytes& f : epoch) f = rtcmtest::MsmFrameMovedMs(f, byMs, rtcmstream::Crc24q);
    return moved;
}

// The days figure a tool gave after `before` in what it said; -1 without one.
double DaysSaid(const std::string& said, const std::string& before) {
    const size_t at = said.find(before);
    return at == std::string::npos ? -1.0 : std::atof(said.c_str() + at + before.size());
}

class RtcmDistantEphemerides : public DroneLogTest {
protected:
    Read WithProgram(const std::string& name, const Bytes& bytes) {
        ImportedStream imported = ImportStream(name, bytes);
        Read read{std::move(imported.read.times), std::move(imported.read.satellites), {}};
        for (const auto& [kind, text] : imported.said) read.said += text + "\n";
        return read;
    }

    Read WithObsforge(const std::string& name, const Bytes& bytes) {
        ObsforgeRun run = ConvertStream(name, bytes);
        return {std::move(run.times), std::move(run.satellites), run.report};
    }
};

// Whether `read` holds the epochs of `whole` from its `skipped`-th on,
// `byMs` later, each with the same satellites; the first few that differ
// are named.
void ExpectMoved(const Read& read, const Read& whole, int64_t byMs, const std::string& tool, size_t skipped = 0) {
    SCOPED_TRACE(tool);
    ASSERT_EQ(read.times.size() + skipped, whole.times.size())
        << (read.times.empty() ? std::string("nothing read") : "from " + TimeText(read.times.front())) << "\n"
        << read.said;
    int differing = 0;
    for (size_t e = 0; e < read.times.size(); ++e)
        if ((read.times[e] != whole.times[e + skipped] + byMs ||
             read.satellites[e] != whole.satellites[e + skipped]) &&
            differing++ < 3)
            ADD_FAILURE() << "epoch " << e << " read at " << TimeText(read.times[e]) << ", not at "
                          << TimeText(whole.times[e + skipped] + byMs);
    EXPECT_EQ(differing, 0);
}

// The log's observations moved one to six days later, at several hours of
// the week (Friday 04:28, where the only record within hours of the data
// is a stale one of week 2017; the Monday and Tuesday after, in week 2025;
// Saturday 20:00, its first epoch also a day ahead; Saturday 23:56, across
// the week's turn; Sunday 00:00:07), the log at 1 Hz and as recorded at
// 5 Hz, and its GLONASS and BDS alone moved to Saturday 21:30 with GLONASS
// last in each instant or alone; its ephemerides left. Both tools read
// every epoch on its day as moved and say how far the records that dated
// it lie from its data. The log as recorded (a stale record of week 2018
// ahead of the current ones) is dated by its current records, and neither
// tool speaks of distant ones. (Where no record lay within four hours of
// the data nothing dated them: obsforge wrote nothing and the program read
// them in 1980; the stale record of Friday dated that stream seven weeks
// early.)
TEST_F(RtcmDistantEphemerides, EveryEpochIsReadOnItsDayAndTheToolsSayWhereTheDateCameFrom) {
    struct Shape {
        std::string what;
        bool fiveHertz;
        int64_t byMs;
        std::vector<int> only;  // MSM messages kept, in their order; all where empty
        bool firstAhead = false;
    };
    const int64_t saturday2000 = 3 * kDayMs + 15 * kHourMs + 32 * 60000;
    const std::vector<Shape> shapes = {
        {"as recorded", false, 0, {}},
        {"a day later, Thursday 04:28", false, kDayMs, {}},
        {"two days later, Friday 04:28", false, 2 * kDayMs, {}},
        {"two days 19 h later, Friday 23:28", false, 2 * kDayMs + 19 * kHourMs, {}},
        {"three days later, Saturday 04:28", false, 3 * kDayMs, {}},
        {"Saturday 20:00", false, saturday2000, {}},
        {"Saturday 20:00, the first epoch a day ahead", false, saturday2000, {}, true},
        {"Saturday 23:56, across the turn", false, 3 * kDayMs + 19 * kHourMs + 28 * 60000, {}},
        {"Sunday 00:00:07", false, 3 * kDayMs + 19 * kHourMs + 32 * 60000, {}},
        {"four days later, Sunday 04:28", false, 4 * kDayMs, {}},
        {"five days later, the Monday after", false, 5 * kDayMs, {}},
        {"six days 12 h later, Tuesday 16:28", false, 6 * kDayMs + 12 * kHourMs, {}},
        {"5 Hz, Friday 04:28", true, 2 * kDayMs, {}},
        {"5 Hz, Saturday 23:56", true, 3 * kDayMs + 19 * kHourMs + 28 * 60000, {}},
        {"5 Hz, the Monday after", true, 5 * kDayMs, {}},
        {"GLONASS last, BDS, Saturday 21:30", false, 3 * kDayMs + 17 * kHourMs + 2 * 60000, {1124, 1084}},
        {"GLONASS alone, Saturday 21:30", false, 3 * kDayMs + 17 * kHourMs + 2 * 60000, {1084}},
    };
    const Stream oneHertz = m_log.WholeSeconds();
    std::map<std::string, std::pair<Read, Read>> wholes;   // the unmoved shapes, read by each tool
    int rows = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const Stream& log = shape.fiveHertz ? m_log : oneHertz;
        const Stream kept = shape.only.empty() ? log : log.Only(shape.only);
        const std::string key = std::string(shape.fiveHertz ? "5" : "1") + "_" + std::to_string(shape.only.size());
        if (!wholes.count(key)) {
            const Read p = WithProgram("whole_" + key, kept.Joined()), o = WithObsforge("whole_" + key, kept.Joined());
            ASSERT_EQ(p.times.size(), kept.epochs.size());
            ASSERT_EQ(o.times, p.times);
            ASSERT_EQ(TimeText(p.times.front()).substr(0, 10), "2018-10-24");
            wholes[key] = {p, o};
        }
        const auto& [wholeProgram, wholeForge] = wholes.at(key);
        Stream moved = DataMoved(kept, shape.byMs);
        if (shape.firstAhead)
            for (Bytes& f : moved.epochs.front()) f = rtcmtest::MsmFrameMovedMs(f, kDayMs, rtcmstream::Crc24q);
        const std::string name = "moved_" + std::to_string(++rows);
        const Read p = WithProgram(name, moved.Joined()), o = WithObsforge(name, moved.Joined());
        const size_t skipped = shape.firstAhead ? 1 : 0;
        ExpectMoved(p, wholeProgram, shape.byMs, "the program", skipped);
        ExpectMoved(o, wholeForge, shape.byMs, "obsforge", skipped);

        // Their words: how far before the data the nearest record that dated
        // them lies (the record of Wednesday 06:00, beside the data 112 s
        // after the first epoch), or nothing where current records dated it.
        const double days = (shape.byMs - 5400000.0) / kDayMs;
        const double programDays = DaysSaid(p.said, "日期取自文件中早于观测数据 ");
        const double forgeDays = DaysSaid(o.said, "the nearest lies ");
        if (shape.byMs == 0) {
            EXPECT_EQ(programDays, -1.0) << p.said;
            EXPECT_EQ(forgeDays, -1.0) << o.said;
            continue;
        }
        EXPECT_NEAR(programDays, days, 0.051) << p.said;
        EXPECT_NEAR(forgeDays, days, 0.051) << o.said;
        const int64_t firstMs = p.times.empty() ? 0 : p.times.front();
        EXPECT_NE(p.said.find("(GPS周 " + std::to_string(firstMs / kWeekMs) + ")"), std::string::npos) << p.said;
        EXPECT_NE(o.said.find("no --DATE: the data were dated by the ephemerides in the stream; none of those that "
                              "dated them lies within hours of the data"),
                  std::string::npos)
            << o.said;
        const size_t note = o.said.find("obsforge: no --DATE");
        std::printf("[ figures  ] %s: both tools %zu epochs from %s; the program: %s%s", shape.what.c_str(),
                    p.times.size(), TimeText(firstMs).c_str(), p.said.c_str(),
                    o.said.substr(note, o.said.find('\n', note) + 1 - note).c_str());
    }
}

}  // namespace
}  // namespace distantrecords
