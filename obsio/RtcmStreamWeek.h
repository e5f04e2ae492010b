// The GPS week of an RTCM 3 stream. Its observation messages give times
// within a week only; the week comes from the broadcast ephemerides in the
// stream (or given with it), each of which tells in which week the data
// beside it lie. The stream's times then follow one another.
#pragma once

#include <optional>
#include <vector>

#include "obsio/GpsWeekTime.h"

struct tag_ServerEphemeris;

// The GPS week now, by the system clock.
int CurrentGpsWeek();

// The full week of a 10-bit GPS week count that lies within the 1024 weeks
// ending with `lastWeek`.
int FullGpsWeekUpTo(int week10, int lastWeek);

// The week that puts `secondOfWeek` nearest to `near`: the week before or
// after it once the seconds lie more than half a week apart.
int WeekNextTo(const GpsWeekTime& near, double secondOfWeek);

// The time at `secondOfWeek` next to `previous`: times follow one another
// across the week's turn, and go back only where the data go back.
GpsWeekTime TimeNextTo(const GpsWeekTime& previous, double secondOfWeek);

// The full week of a GPS ephemeris (10-bit week, toe) met beside data at
// `data`: receivers send the week of transmission or the week of toe, so a
// record within a week of the data takes the week that puts its toe
// nearest the data; an older record keeps its own week.
int GpsEphemerisWeek(int week10, double toe, const GpsWeekTime& data);

// False for an ephemeris whose week lies before its system's satellites
// first broadcast (a Galileo week field of 0 names 1999): a damaged or
// unset week field, which dates no data.
bool WeekWasBroadcast(const tag_ServerEphemeris& eph);

// One ephemeris' word on the week of a stream's first data.
struct WeekTestimony {
    int week = 0;             // full GPS week, or the 10-bit week of a GPS record
    bool tenBit = false;
    double toe = 0.0;         // second of that week
    double dataSecond = 0.0;  // second of week of the data beside the record in the stream
    int turnsBefore = 0;      // week turns from the stream's first data to that data
};

// The week of the stream's first data that most testimonies give, the
// earlier testimony winning a tie; none without testimony. Each record
// votes on the week within its 1024-week era, so that 10-bit GPS weeks and
// whole Galileo and BDS weeks count alike; the whole weeks that give the
// winner decide its era, and without them it is taken within the 1024
// weeks ending with `nowWeek`. A whole week after `nowWeek` never counts.
// A GPS record whose toe is the week's first second counts from the week
// after its broadcast week (its week of transmission).
std::optional<int> FirstDataWeek(const std::vector<WeekTestimony>& testimonies, int nowWeek);
