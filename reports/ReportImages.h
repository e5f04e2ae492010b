// The pictures built into the program for the frame reports: the header
// banner shown at the top of the report page and two icons copied beside
// it. They are plain one-colour GIF images of the sizes the pages expect.
#pragma once

inline constexpr int kResourceFlagIcon = 234;      // 17 x 16
inline constexpr int kResourceTriangleIcon = 237;  // 16 x 16
inline constexpr int kResourceReportBanner = 238;  // 332 x 97

#include <cstdint>
#include <span>

// The bytes of one of the three images; empty for another id.
std::span<const uint8_t> ReportImageBytes(int id);

// Makes the three images known to WriteFileResource; calling it again does
// no harm.
void RegisterReportImages();
