// The NMEA GGA sentence written by trajectory exports, averaging and the
// kinematic driver.
#pragma once

#include <string>

// One "$GPGGA,...*hh\r\n" sentence. Latitude and longitude in radians,
// height in metres; the time is UTC with a fixed 18 leap seconds. Quality 3
// and 8 are written as 4.
std::string FormatGga(int week, double secondsOfWeek, double latitudeRad, double longitudeRad,
                      double heightM, int quality, int satellites, double hdop);

// Whole degrees followed by decimal minutes: 31.5 gives "3130.0000000".
std::string FormatGgaCoordinate(double degrees);

// XOR of the characters between a leading '$' and a final '*', appended as
// two upper-case hex digits.
void AppendNmeaChecksum(std::string& sentence);
