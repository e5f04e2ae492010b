// The values of one RINEX navigation record, read by the version's own
// line layout, and their conversion into the ephemeris records.
#pragma once

#include <array>
#include <string>

#include "Basaltdll.h"

struct NavRecordValues {
    char system = 'G';  // G, C, E or R
    int number = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0.0;
    double clock[3] = {};      // af0 af1 af2; GLONASS -tau, gamma, tk
    double orbit[7][4] = {};   // broadcast orbit lines 2-8
};

// Broadcast orbit lines 2..n of a record: four 19-character fields each
// from column `indent` (3 in RINEX 2, 4 in RINEX 3); blank fields read 0.
void ReadOrbitLines(const std::array<std::string, 8>& lines, size_t indent, NavRecordValues& v);
void ReadGloOrbitLines(const std::array<std::string, 4>& lines, size_t indent, NavRecordValues& v);

// A GPS, BDS or Galileo record into a cleared ephemeris; false for an
// impossible epoch or satellite number.
bool FillEphemeris(const NavRecordValues& v, int version, tag_ServerEphemeris& eph);
// A GLONASS record (slots 1-24) into the record; the leap seconds are the
// caller's.
bool FillGloEphemeris(const NavRecordValues& v, tag_TeshGloEphemeris& eph);

// One record by the layout of the navigation file's own version (a
// companion file need not share the observation file's version): RINEX 2
// takes the system from the header letter, RINEX 3 from the record.
bool ParseRinexNavRecord(int version, char headerLetter, const std::array<std::string, 8>& lines,
                         tag_ServerEphemeris& eph);
// RINEX 2 needs a version of 1.00-2.99; RINEX 3 the system letter R.
bool ParseRinexGloNavRecord(int version, char headerLetter, const std::array<std::string, 4>& lines,
                            tag_TeshGloEphemeris& eph);

// The full week of a week field, taken in the 1024-week era nearest the
// week of the record's own epoch.
int ResolveWeekNear(int weekField, int epochWeek);
