// RINEX 2.10/2.11/3.01/3.02 navigation files, one per system. Each call
// appends one record and closes the file again; the first call of a
// conversion replaces any old file and writes the header.
#pragma once

#include <string>

#include "api/ConvTime.h"
#include "nav/NavRecords.h"

namespace obsmill {

// The 20-character version field of a RINEX header for version codes 0-3
// ("     2.10           " ...); other codes leave text untouched.
void GetRinexVersionText(std::string& text, int versionCode);
// Every 'E' or 'e' directly followed by '+' or '-' becomes 'D'.
void ConvertExponentToD(std::string& line);
// Galileo SISA index to metres (Galileo OS SIS ICD 5.1.12); -1 for "no accuracy".
double GalSisaToMeters(int index);

// The UTC time of the computer's clock as "%4d%02d%02d %02d%02d%02d UTC".
std::string RinexCreationTime();

// Writers. leapSeconds > 0 is printed as LEAP SECONDS in the header.
// GPS and BDS records are written when valid and healthy; GLONASS and
// Galileo records always.
void WriteGpsNavRecord(int leapSeconds, int versionCode, bool first, const std::string& path,
                       tag_NavEphemeris& record, const NavTimeContext& context);
void WriteBdsNavRecord(int leapSeconds, int versionCode, bool first, const std::string& path,
                       tag_NavEphemeris& record, const NavTimeContext& context);
void WriteGalNavRecord(int leapSeconds, int versionCode, bool first, const std::string& path,
                       const tag_GalNavEphemeris& record, const NavTimeContext& context);
void WriteGloNavRecord(int leapSeconds, int versionCode, bool first, const std::string& path,
                       const tag_GloNavEphemeris& record);

}  // namespace obsmill
