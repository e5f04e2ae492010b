// The GPS week of an RTCM 3 stream. Its MSM messages give times within a
// week only; the week comes from the broadcast ephemerides in the stream
// (or given with it), each of which tells in which week the data beside
// it lie.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rtcmstream {

// The GPS week now, by the system clock.
int CurrentGpsWeek();

// The full week of a 10-bit GPS week count that lies within the 1024 weeks
// ending with `lastWeek`.
int FullGpsWeekUpTo(int week10, int lastWeek);

// The week that puts `secondOfWeek` nearest to the time (week, second):
// the week before or after once the seconds lie more than half a week
// apart.
int WeekNextTo(int week, double second, double secondOfWeek);

// The systems whose weeks an ephemeris may give.
enum class WeekSystem { Gps, Galileo, Bds };

// False for a week before the system's satellites first broadcast (a
// Galileo week field of 0 names 1999): a damaged or unset week field,
// which dates no data. `gpsWeek` counts GPS weeks.
bool WeekWasBroadcast(WeekSystem system, int gpsWeek);

// One ephemeris' word on the week of a stream's first data.
struct WeekTestimony {
    int week = 0;             // full GPS week, or the 10-bit week of a GPS record
    bool tenBit = false;
    double toe = 0.0;         // second of that week
    double dataSecond = 0.0;  // second of week of the data beside the record in the stream
    int turnsBefore = 0;      // week turns from the stream's first data to that data
    // Met in the stream beside that data, rather than given with it (the
    // records of navigation files the user chose): it speaks for the data
    // only while it can be current for them.
    bool beside = true;
};

// How far a record's toe may lie from the data beside it for the record to
// be current: an ephemeris is broadcast up to two hours before its toe and
// fits its orbit two hours past it; receivers keep one a little longer.
inline constexpr double kCurrentEphemerisS = 4 * 3600.0;

// Whether a record can be current for the data beside it: a record of the
// navigation files given with a stream always can (the user chose them for
// its day).
bool CanBeCurrent(const WeekTestimony& t);

// Where the week of a stream's first data came from.
struct WeekSource {
    bool wholeWeek = false;  // a Galileo or BDS record gave the whole week, not a GPS week count
    // No record current for the data dated them (the data were moved in
    // time, or the records were stale): how many days before the data the
    // nearest record that dated them lies. None where current records did.
    std::optional<double> daysFromData;
};

// The week of the stream's first data that all its records give, none
// where nothing settles it (a stream dated weeks off is worse than one its
// user dates). A receiver logs only ephemerides it has received: each
// record places the data in the first week at or after its toe (less the
// hours before its toe that it may be current). Records current for the
// data (within kCurrentEphemerisS of them) are counted first; where none
// is, or one record alone is current and the rest place the data in
// another week, the week most of all the records give; a week only one
// record gives dates nothing but where that record is current. Each record
// votes for that week modulo 1024 (a GPS record's 10-bit week says no
// more); of the Galileo and BDS records that agree with the winner, the
// whole week most of them give is the answer, and without any the winner
// is taken within the 1024 weeks ending with `nowWeek`. A whole week after
// `nowWeek` does not vote: no data lie after today. A GPS record whose toe
// is the week's first second counts from the week after its broadcast week
// (its week of transmission).
// Around the week's turn a record met beside the data may carry the week on
// either side of it: one whose toe lies in a week's first two hours, or
// after a turn the data lie before, was broadcast (and may carry the week
// it was sent in) before its toe's week began; one whose toe lies before a
// turn the data lie after may carry the week it was sent in, after its
// toe's. Such records give the week only where no other current record
// does; then the first way of writing weeks that places them all in one
// week is taken: the toe's week (as RTKLIB writes it); the week of the
// data beside each record, the week it was sent in (as a receiver logs
// what it receives: a record of toe Saturday 23:32 and one of Sunday 01:32
// beside data of Sunday 00:00 both carry the week after the turn); the
// week of transmission for toes in a week's first hours wherever the
// record lies (as the GPS signal gives it); that, and the week after for
// records sent after their toe's week ended. Where every current record
// lies across the turn from its data, records written with their toes'
// weeks and records written with the weeks they were sent in name weeks
// one apart for the same data (all W+1 where all W): the toe's week is
// taken.
std::optional<int> FirstDataWeek(const std::vector<WeekTestimony>& testimonies, int nowWeek,
                                 WeekSource* source = nullptr);

// How many days after the day taken the data beside the testimonies lie,
// where that day was a guess (GLONASS times of an unknown day): the day,
// 0 to 6 days on, that makes most records met beside the data current for
// them; none where no record can be current on any day, or two days tie.
std::optional<int> DaysAfterGuess(const std::vector<WeekTestimony>& testimonies);

// What an ephemeris message (1019, 1042, 63, 1045, 1046; preamble to the
// end of the message) says of the week: its week as a testimony
// (dataSecond and turnsBefore left to the caller); none for other
// messages, messages too short for their fields, unhealthy or impossible
// orbits, and a Galileo or BDS week before that system's first broadcast.
std::optional<WeekTestimony> EphemerisTestimony(std::span<const uint8_t> message);

}  // namespace rtcmstream
