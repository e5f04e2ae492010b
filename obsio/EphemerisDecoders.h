// Broadcast ephemeris messages into the ephemeris records: GPS subframes
// (41), decoded ephemerides (71), Galileo (1122), GLONASS ephemerides (723)
// and GLONASS navigation strings (792). Each decoder reads nothing beyond
// the body it is given and refuses a body too short for its fields.
#pragma once

#include <cstdint>
#include <span>

#include "Basaltdll.h"
#include "obsio/EphemerisRecords.h"

class SatFrequencyTable;

// BDT week 0 began with GPS week 1356 (1 January 2006). A BDS week field (13
// bits in the navigation message and in RTCM 3) is the whole BDT week: its
// GPS week is always the field plus this, from 2032 on too.
inline constexpr int kBdtWeekOffset = 1356;

// URA index 0-15 to the accuracy value of GPS and BDS records; 16 and above
// give entry 0.
uint16_t UraAccuracyValue(unsigned uraIndex);

// Galileo accuracy code of an accuracy given in whole metres.
uint16_t GalileoAccuracyCode(int value);

// False when the PRN byte is 0 or the body is short. The week is the
// 10-bit broadcast week; see ExtendGpsWeek.
bool DecodeGpsSubframes(std::span<const uint8_t> body, tag_ServerEphemeris& eph);
// The full week of a 10-bit week: the one nearest the frame header's week,
// so the data's own time chooses the rollover era.
int ExtendGpsWeek(int week10, int headerWeek);

bool DecodeEphemeris71(std::span<const uint8_t> body, tag_ServerEphemeris& eph);

// Week left 0; GalileoWeekFromHeader gives the raw file's week.
bool DecodeGalileoEphemeris(std::span<const uint8_t> body, tag_ServerEphemeris& eph);
// The header's week W, or W - 1 when the clock reference time lies in the
// week before the frame (their calendar days differ by more than 3).
int GalileoWeekFromHeader(int headerWeek, uint32_t headerMilliseconds, double toc);

// With a carrier table, sets the carriers of GLONASS satellites 38-61 whose
// channel value is at most 20.
bool DecodeGlonassEphemeris(std::span<const uint8_t> body, __M723DATA& msg, SatFrequencyTable* carriers);

// Refused: a string count of 0, below 4 (strings 1-4 carry the ephemeris)
// or above 12, or string records shorter than 11 bytes.
bool DecodeGlonassStrings(std::span<const uint8_t> body, tag_TeshGloEphemeris& eph, SatFrequencyTable* carriers);
