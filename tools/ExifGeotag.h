// GPS tags and a user comment written into the EXIF block of a JPEG photo
// in place, through Exiv2. Every failure (not an image, read-only file, any
// library error) answers false; the photo keeps what the library left.
#pragma once

#include <string>

// Latitude and longitude in decimal degrees (north and east positive),
// height in metres. Only strictly positive values count as north and east.
bool WriteGpsExif(const std::string& path, double latitude, double longitude, double height);

// Stores "charset=Ascii " + text as the photo's user comment.
bool WriteExifComment(const std::string& path, const std::string& text);

// "%d/1 %d/1 %d/1000": whole degrees, whole minutes and thousandths of
// seconds of |degrees|, each truncated toward zero.
std::string FormatExifDms(double degrees);

// "%lld/10000": |metres| in tenths of millimetres, truncated toward zero.
std::string FormatExifAltitude(double metres);
