// RTCM 3 streams recorded around GPS Saturday midnight, when the GPS week
// turns (Saturday evening in the Americas), and streams whose first
// instants carry GLONASS messages of an unknown day (day of week 7) alone,
// through both tools: the program's import (the file list, the walk the
// solvers read) and obsforge (the observations it writes). The drone's log
// of 24 October 2018 in its MSM4 form, at 1 Hz or as recorded at 5 Hz, is
// moved with its ephemerides; each tool must read every epoch of it on its
// own day with the satellites of the undamaged log.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "obsio/ObsFileDialogs.h"
#include "obsio/tests/support/RtcmStreamSupport.h"
#include "rtcmstream/Frames.h"

// A namespace of its own: its helpers meet other tests' in a unity batch.
namespace weekturn {
namespace {

using namespace bothtools;
using Stream = rtcmframes::EpochFrames;

constexpr int64_t kHourMs = 3600000;
constexpr int64_t kDayMs = 24 * kHourMs;
constexpr int64_t kWeekMs = 7 * kDayMs;
// Moves keep the ephemerides' times on their steps (16 s GPS, 60 s Galileo).
constexpr int64_t kMoveStepMs = 240000;

// The times and satellites by system of the epochs a tool read.
struct Read {
    std::vector<int64_t> times;
    std::vector<std::map<char, int>> satellites;
    std::string start;  // the program: the file list's first epoch
};

class RtcmWeekTurn : public DroneLogTest {
protected:
    Read WithProgram(const std::string& name, const Bytes& bytes) {
        ProgramRead r = std::move(ImportStream(name, bytes).read);
        return {std::move(r.times), std::move(r.satellites), r.start};
    }

    Read WithObsforge(const std::string& name, const Bytes& bytes) {
        ObsforgeRun run = ConvertStream(name, bytes);
        return {std::move(run.times), std::move(run.satellites), {}};
    }
};

// An ephemeris frame (1019, 1045) whose toe lies in a week's first two
// hours given the week it was sent in where that is the week before its
// toe's (as the signal gives it; the move wrote the toe's week, as RTKLIB
// does): where the data beside it (`dataMs`, GPS milliseconds of the week)
// lie before the turn, the record was received, and sent, before it. A
// record beside data after the turn was sent in its toe's week. Other
// frames as they are.
Bytes WithWeekOfTransmission(Bytes frame, int64_t dataMs) {
    const int number = rtcmframes::Number(frame);
    if (number != 1019 && number != 1045) return frame;
    const bool gps = number == 1019;
    const int64_t toeMs = static_cast<int64_t>(rtcmtest::GetBits(frame, gps ? 312 : 318, gps ? 16 : 14)) *
                          (gps ? 16 : 60) * 1000;
    if (toeMs >= 2 * kHourMs || dataMs - toeMs < kWeekMs / 2) return frame;
    const int bits = gps ? 10 : 12;
    const uint64_t modulus = uint64_t{1} << bits;
    rtcmtest::SetBits(frame, 42, bits, (rtcmtest::GetBits(frame, 42, bits) + modulus - 1) % modulus);
    rtcmtest::Reseal(frame, rtcmstream::Crc24q);
    return frame;
}

// An ephemeris frame (1019, 1045) given the week of the data beside it
// (`dataGpsMs`, GPS milliseconds since the system's start), as a receiver
// logs what it receives when it receives it: the week field of the
// broadcast message is the week of transmission. Other frames as they are.
Bytes WithWeekOfTheDataBeside(Bytes frame, int64_t dataGpsMs) {
    const int number = rtcmframes::Number(frame);
    if (number != 1019 && number != 1045) return frame;
    const bool gps = number == 1019;
    const int bits = gps ? 10 : 12;
    const int64_t week = dataGpsMs / kWeekMs - (gps ? 0 : 1024);  // Galileo week 0 is GPS week 1024
    rtcmtest::SetBits(frame, 42, bits, static_cast<uint64_t>(week % (int64_t{1} << bits)));
    rtcmtest::Reseal(frame, rtcmstream::Crc24q);
    return frame;
}

// An ephemeris frame (1019, 1045) whose toe lies before a turn of the week
// that the data beside it (`dataMs`, GPS milliseconds of the week) lie
// after, within four hours, given the week it was sent in: the week after
// its toe's. Other frames as they are.
Bytes WithWeekSentAfterTheTurn(Bytes frame, int64_t dataMs) {
    const int number = rtcmframes::Number(frame);
    if (number != 1019 && number != 1045) return frame;
    const bool gps = number == 1019;
    const int64_t toeMs = static_cast<int64_t>(rtcmtest::GetBits(frame, gps ? 312 : 318, gps ? 16 : 14)) *
                          (gps ? 16 : 60) * 1000;
    if (dataMs >= toeMs || dataMs + kWeekMs - toeMs > 4 * kHourMs) return frame;
    const int bits = gps ? 10 : 12;
    const uint64_t modulus = uint64_t{1} << bits;
    rtcmtest::SetBits(frame, 42, bits, (rtcmtest::GetBits(frame, 42, bits) + 1) % modulus);
    rtcmtest::Reseal(frame, rtcmstream::Crc24q);
    return frame;
}

// The starts, GPS milliseconds of the week, the tables move the log to
// around the week's turn: each hour from Saturday 20:00 to Sunday 04:00,
// and Saturday 23:56 (its eight minutes across the turn).
std::vector<std::pair<std::string, int64_t>> TurnStarts() {
    std::vector<std::pair<std::string, int64_t>> starts;
    for (int hour = 20; hour <= 28; ++hour)
        starts.emplace_back((hour < 24 ? "Saturday " : "Sunday ") + std::to_string(hour % 24) + ":00",
                            6 * kDayMs + hour * kHourMs);
    starts.emplace_back("Saturday 23:56", 6 * kDayMs + 23 * kHourMs + 56 * 60000);
    return starts;
}

// Whether `read` holds the epochs of `whole` `byMs` later, each with the
// same satellites; the first few that differ are named.
void ExpectMoved(const Read& read, const Read& whole, int64_t byMs, const std::string& tool) {
    SCOPED_TRACE(tool);
    ASSERT_EQ(read.times.size(), whole.times.size())
        << (read.times.empty() ? std::string("nothing read") : "from " + WeekTimeText(read.times.front()));
    int differing = 0;
    for (size_t e = 0; e < whole.times.size(); ++e)
        if ((read.times[e] != whole.times[e] + byMs || read.satellites[e] != whole.satellites[e]) && differing++ < 3)
            ADD_FAILURE() << "epoch " << e << " read at " << WeekTimeText(read.times[e]) << ", not at "
                          << WeekTimeText(whole.times[e] + byMs);
    EXPECT_EQ(differing, 0);
}

// The log at 1 Hz moved, with its ephemerides, to start at each hour from
// GPS Saturday 20:00 to Sunday 04:00 and at Saturday 23:56 (its eight
// minutes across the turn). Its GPS ephemerides' toes lie 32 min before
// and 88 min after its first epoch, so as the hours pass they lie before
// the turn, on either side of it and after it. They are given the week of
// their toe (as the move writes it), or the week they were sent in (the
// week before, for a toe in a week's first two hours beside data before
// the turn) with their toes also moved two hours earlier and later than
// the data, or put all at the stream's start; or the week they were sent
// in on either side of the turn: also the week after their toe's for toes
// before a turn the data beside them lie after (the record of Saturday
// 23:32 beside the data from Sunday 00:00:08 on).
// Every epoch is read on its day in both tools, with the satellites of the
// log as recorded. (With their weeks of transmission, toes of Sunday's
// first hours beside Saturday's data gave the week before the data's:
// streams from Saturday 21:00 to Sunday 02:00 were dated a week early, or
// not at all where the two weeks tied. The record sent after the turn with
// the week after was read a week late: the streams from Sunday 00:00 read
// a week late.)
// The weeks of transmission once gave the week before to a toe of Sunday's
// first hours beside data after the turn too: a record logged after the
// turn saying it was sent before it. Those streams (from Sunday 00:00, and
// from 01:00 and 02:00 with toes two hours earlier) carry, on every record
// current for their data, the weeks a receiver writes beside the same data
// a week earlier, and are read so, a week early: a toe beside data after
// the turn is now given the week it was sent in, its toe's.
TEST_F(RtcmWeekTurn, StreamsAtEveryHourAroundTheTurnAreDated) {
    const Stream log = m_log.WholeSeconds();
    const Bytes bytes = log.Joined();
    const Read program = WithProgram("as_recorded", bytes), forge = WithObsforge("as_recorded", bytes);
    ASSERT_EQ(program.start.substr(0, 10), "2018.10.24");
    ASSERT_EQ(program.times.size(), log.epochs.size());
    ASSERT_EQ(forge.times, program.times);
    const int64_t firstMs = program.times.front() % kWeekMs;
    int cases = 0;
    for (const auto& [when, targetMs] : TurnStarts()) {
        const int64_t byMs = (targetMs - firstMs + kMoveStepMs / 2) / kMoveStepMs * kMoveStepMs;
        const Stream moved = log.Moved(byMs);
        for (const int64_t ephemeridesMs : {int64_t{0}, -2 * kHourMs, 2 * kHourMs})
            for (const bool transmission : {false, true})
                for (const bool atStart : {false, true})
                    for (const bool sentAfter : {false, true}) {
                        if ((atStart || !transmission) && ephemeridesMs != 0) continue;
                        if (atStart && transmission) continue;
                        if (sentAfter && (!transmission || ephemeridesMs != 0)) continue;
                        Stream s = moved;
                        for (size_t i = 0; i < s.others.size(); ++i) {
                            Bytes& f = s.others[i];
                            f = rtcmtest::ShiftedEphemerisFrame(f, int(ephemeridesMs / 1000), rtcmstream::Crc24q);
                            // The data beside the record: the epoch before it.
                            const auto& beside = s.epochs[s.othersBefore[i] == 0 ? 0 : s.othersBefore[i] - 1];
                            const int64_t besideMs = rtcmframes::InstantMs(beside.front(), 18);
                            if (transmission) f = WithWeekOfTransmission(f, besideMs);
                            if (sentAfter) f = WithWeekSentAfterTheTurn(f, besideMs);
                        }
                        if (atStart) std::fill(s.othersBefore.begin(), s.othersBefore.end(), 0);
                        const std::string what =
                            when + ", ephemerides " +
                            (atStart ? std::string("at the start")
                                     : "toes " + std::to_string(ephemeridesMs / kHourMs) + " h moved, weeks of " +
                                           (sentAfter ? "sending" : transmission ? "transmission" : "toe"));
                        SCOPED_TRACE(what);
                        std::string name = "hour_" + std::to_string(++cases);
                        const Read p = WithProgram(name, s.Joined()), o = WithObsforge(name, s.Joined());
                        ExpectMoved(p, program, byMs, "the program");
                        ExpectMoved(o, forge, byMs, "obsforge");
                    }
    }
    // GLONASS last in each instant, and alone, from Saturday evening, when
    // Moscow is on Sunday already, to the turn.
    const auto glonassOnly = [](Read r) {
        for (auto& epoch : r.satellites)
            for (auto it = epoch.begin(); it != epoch.end();) it = it->first == 'R' ? std::next(it) : epoch.erase(it);
        return r;
    };
    // Each of a log's shapes with GLONASS last or alone, moved to start at
    // `targetsMs`, read as the log was (`whole`) moved.
    const auto glonassRows = [&](const Stream& shapes, const Read& wholeProgram, const Read& wholeForge,
                                 std::initializer_list<int64_t> targetsMs) {
        const Read programGlonass = glonassOnly(wholeProgram), forgeGlonass = glonassOnly(wholeForge);
        const int64_t fromMs = wholeProgram.times.front() % kWeekMs;
        for (const int64_t targetMs : targetsMs) {
            const int64_t byMs = (targetMs - fromMs + kMoveStepMs / 2) / kMoveStepMs * kMoveStepMs;
            const Stream moved = shapes.Moved(byMs);
            for (const bool alone : {false, true}) {
                const std::string what = std::string(alone ? "GLONASS alone" : "GLONASS last") + " from " +
                                         WeekTimeText(wholeProgram.times.front() + byMs);
                SCOPED_TRACE(what);
                const Bytes bytes =
                    moved.Only(alone ? std::vector<int>{1084} : std::vector<int>{1074, 1094, 1124, 1084}).Joined();
                const std::string name = "glonass_" + std::to_string(++cases);
                const Read p = WithProgram(name, bytes), o = WithObsforge(name, bytes);
                ExpectMoved(p, alone ? programGlonass : wholeProgram, byMs, "the program");
                ExpectMoved(o, alone ? forgeGlonass : wholeForge, byMs, "obsforge");
            }
        }
    };
    glonassRows(log, program, forge,
                {6 * kDayMs + 21 * kHourMs, 6 * kDayMs + 21 * kHourMs + 32 * 60000,
                 6 * kDayMs + 23 * kHourMs + 56 * 60000});
    // And the log as recorded, at 5 Hz, from 21:32.
    const Bytes recorded = m_log.Joined();
    const Read program5 = WithProgram("recorded", recorded), forge5 = WithObsforge("recorded", recorded);
    ASSERT_EQ(program5.times.size(), m_log.epochs.size());
    glonassRows(m_log, program5, forge5, {6 * kDayMs + 21 * kHourMs + 32 * 60000});
    std::printf("[ figures  ] %d streams around the week's turn, %zu epochs each at 1 Hz, the last two %zu at 5 Hz, "
                "read on their day by both tools\n",
                cases, program.times.size(), program5.times.size());
}

// The log at 1 Hz and as recorded at 5 Hz moved, with its ephemerides, to
// start at each hour from GPS Saturday 20:00 to Sunday 04:00 and at
// Saturday 23:56, every ephemeris (1019, 1045) given the week of the data
// beside it, as a receiver logs what it receives when it receives it (the
// week field of the broadcast message is the week of transmission), or all
// at the stream's start with the week of the first epoch. From Sunday
// 00:00:08 (00:00:07.6 at 5 Hz) the records of toe Saturday 23:32 and
// Sunday 01:32 both carry the week after the turn. Every epoch is read on
// its day in both tools, with the satellites of the log as recorded.
// (Read as sent the week before its toe's, the record of Sunday 01:32 put
// the data in one week with the record of Saturday 23:32 read as its
// toe's: the streams from Sunday 00:00 were read a week late, on
// 4 November 2018 where 28 October.)
TEST_F(RtcmWeekTurn, StreamsWhoseRecordsCarryTheWeekOfTheDataBesideThemAreDated) {
    int cases = 0;
    for (const bool wholeSeconds : {true, false}) {
        const Stream log = wholeSeconds ? m_log.WholeSeconds() : m_log;
        const std::string rate = wholeSeconds ? "1 Hz" : "5 Hz";
        const std::string wholeName = "beside_whole_" + rate.substr(0, 1);
        const Read program = WithProgram(wholeName, log.Joined()), forge = WithObsforge(wholeName, log.Joined());
        ASSERT_EQ(program.start.substr(0, 10), "2018.10.24");
        ASSERT_EQ(program.times.size(), log.epochs.size());
        ASSERT_EQ(forge.times, program.times);
        const int64_t firstMs = program.times.front() % kWeekMs;
        for (const auto& [when, targetMs] : TurnStarts()) {
            const int64_t byMs = (targetMs - firstMs + kMoveStepMs / 2) / kMoveStepMs * kMoveStepMs;
            const Stream moved = log.Moved(byMs);
            for (const bool atStart : {false, true}) {
                Stream s = moved;
                for (size_t i = 0; i < s.others.size(); ++i) {
                    // The data beside the record: the epoch before it, or the first.
                    const size_t beside = atStart || s.othersBefore[i] == 0 ? 0 : s.othersBefore[i] - 1;
                    s.others[i] = WithWeekOfTheDataBeside(s.others[i], program.times[beside] + byMs);
                }
                if (atStart) std::fill(s.othersBefore.begin(), s.othersBefore.end(), 0);
                const std::string what = rate + " from " + WeekTimeText(program.times.front() + byMs) + " (" + when +
                                         "), ephemerides " + (atStart ? "at the start" : "beside the data");
                SCOPED_TRACE(what);
                const std::string name = "beside_" + std::to_string(++cases);
                const Read p = WithProgram(name, s.Joined()), o = WithObsforge(name, s.Joined());
                ExpectMoved(p, program, byMs, "the program");
                ExpectMoved(o, forge, byMs, "obsforge");
                std::printf("[ figures  ] %s: the program %zu epochs from %s, obsforge %zu from %s\n", what.c_str(),
                            p.times.size(), p.start.c_str(), o.times.size(),
                            o.times.empty() ? "none" : WeekTimeText(o.times.front()).c_str());
            }
        }
    }
}

// Streams whose only ephemerides have toes in a week's first two hours:
// the log at 1 Hz moved with its ephemerides and left with its GPS records
// of toe Wednesday 06:00 alone (92 minutes after its first epoch), moved to
// Sunday 00:32 beside data from Saturday 23:00 and to Sunday 01:42 beside
// data from 00:10, their weeks their toes' (as RTKLIB writes them), to
// Sunday 00:00 beside data from Saturday 22:28 with the week they were sent
// in (a GPS toe at the week's first second is broadcast wholly in the week
// before), and to Sunday 01:28 beside data from Saturday 23:56 with the
// week of the data beside each (as a receiver logs them: the first before
// the turn, the two others after it). Every epoch is read on its day in
// both tools.
// (Such records beside Saturday's data alone, with the week of that data,
// the week before their toe's, are the records of the week before as
// RTKLIB writes them, beside the data of that week's Saturday: byte for
// byte the first row a week earlier. They are read so, a week early.)
TEST_F(RtcmWeekTurn, StreamsWhoseOnlyEphemeridesLieInAWeeksFirstHoursAreDated) {
    const Stream log = m_log.WholeSeconds();
    const Read program = WithProgram("first_hours_whole", log.Joined()),
               forge = WithObsforge("first_hours_whole", log.Joined());
    ASSERT_EQ(program.times.size(), log.epochs.size());
    const int64_t firstMs = program.times.front() % kWeekMs;
    enum class Weeks { Toe, Transmission, DataBeside };
    const struct {
        const char* what;
        int64_t startMs;
        Weeks weeks;
    } rows[] = {
        {"Saturday 23:00, toes Sunday 00:32", 6 * kDayMs + 23 * kHourMs, Weeks::Toe},
        {"Sunday 00:10, toes Sunday 01:42", 7 * kDayMs + 10 * 60000, Weeks::Toe},
        {"Saturday 22:28, toes Sunday 00:00", 6 * kDayMs + 22 * kHourMs + 28 * 60000, Weeks::Transmission},
        {"Saturday 23:56, toes Sunday 01:28, weeks of the data beside", 6 * kDayMs + 23 * kHourMs + 56 * 60000,
         Weeks::DataBeside},
    };
    int cases = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int64_t byMs = (row.startMs - firstMs + kMoveStepMs / 2) / kMoveStepMs * kMoveStepMs;
        const Stream moved = log.Moved(byMs);
        Stream s = moved;
        s.others.clear();
        s.othersBefore.clear();
        int kept = 0;
        for (size_t i = 0; i < moved.others.size(); ++i) {
            Bytes f = moved.others[i];
            const int number = rtcmframes::Number(f);
            const bool ephemeris = number == 1019 || number == 1020 || number == 1045 || number == 1046;
            if (ephemeris && (number != 1019 || rtcmtest::GetBits(f, 312, 16) * 16 >= 7200)) continue;
            // The data beside the record: the epoch before it.
            const size_t beside = moved.othersBefore[i] == 0 ? 0 : moved.othersBefore[i] - 1;
            if (row.weeks == Weeks::Transmission)
                f = WithWeekOfTransmission(f, rtcmframes::InstantMs(moved.epochs[beside].front(), 18));
            if (row.weeks == Weeks::DataBeside) f = WithWeekOfTheDataBeside(f, program.times[beside] + byMs);
            kept += ephemeris ? 1 : 0;
            s.others.push_back(f);
            s.othersBefore.push_back(moved.othersBefore[i]);
        }
        ASSERT_EQ(kept, 3);
        const std::string name = "first_hours_" + std::to_string(++cases);
        const Read p = WithProgram(name, s.Joined()), o = WithObsforge(name, s.Joined());
        ExpectMoved(p, program, byMs, "the program");
        ExpectMoved(o, forge, byMs, "obsforge");
    }
}

// The log with GLONASS messages of an unknown day (day of week 7), its
// first instants carrying GLONASS alone (a link that comes up on GLONASS
// first, or the other systems' messages lost): the first 1, 30 or 150 at
// 5 Hz, the first 1 or 30 at 1 Hz, its ephemerides as recorded or all at
// the stream's start. The epochs after them, which carry GPS, tell their
// day: every epoch is read on Wednesday 24 October with the satellites left
// to it. (With the ephemerides as recorded, both tools read the first
// instants on Sunday the 21st, three days early, the rest after a gap.)
TEST_F(RtcmWeekTurn, GlonassOfAnUnknownDayFirstTakesTheDayOfTheEpochsAfterIt) {
    int cases = 0;
    for (const bool wholeSeconds : {false, true}) {
        const Stream log = wholeSeconds ? m_log.WholeSeconds() : m_log;
        const std::string rate = wholeSeconds ? "1 Hz" : "5 Hz";
        const std::string wholeName = "unknown_day_whole_" + rate.substr(0, 1);
        const Read whole = WithProgram(wholeName, log.Joined()), wholeForge = WithObsforge(wholeName, log.Joined());
        ASSERT_EQ(whole.start.substr(0, 10), "2018.10.24");
        ASSERT_EQ(wholeForge.times, whole.times);
        const Stream unknown = log.GlonassDayUnknown();
        for (const size_t alone : {size_t{1}, size_t{30}, size_t{150}}) {
            if (wholeSeconds && alone == 150) continue;
            for (const bool atStart : {false, true}) {
                Stream s = unknown;
                const Stream glonassAlone = unknown.Only({1084});
                Read expected = whole, expectedForge = wholeForge;
                for (size_t e = 0; e < alone; ++e) {
                    s.epochs[e] = glonassAlone.epochs[e];
                    for (Read* r : {&expected, &expectedForge})
                        for (auto it = r->satellites[e].begin(); it != r->satellites[e].end();)
                            it = it->first == 'R' ? std::next(it) : r->satellites[e].erase(it);
                }
                if (atStart) std::fill(s.othersBefore.begin(), s.othersBefore.end(), 0);
                const std::string what = rate + ", GLONASS alone in the first " + std::to_string(alone) +
                                         (atStart ? ", ephemerides at the start" : "");
                SCOPED_TRACE(what);
                const std::string name = "unknown_day_" + std::to_string(++cases);
                const Read p = WithProgram(name, s.Joined()), o = WithObsforge(name, s.Joined());
                EXPECT_EQ(p.start, whole.start);
                ExpectMoved(p, expected, 0, "the program");
                ExpectMoved(o, expectedForge, 0, "obsforge");
                std::printf("[ figures  ] %s: the program %zu epochs from %s, obsforge %zu from %s\n", what.c_str(),
                            p.times.size(), p.start.c_str(), o.times.size(),
                            o.times.empty() ? "none" : WeekTimeText(o.times.front()).c_str());
            }
        }
    }
}

}  // namespace
}  // namespace weekturn
