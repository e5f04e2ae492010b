// The time line of a file's observation epochs (a raw file's range records,
// an RTCM 3 stream's MSM epochs). An epoch whose time is damaged while its
// checksum holds (dated a day or years apart from its neighbours) must not
// become the epoch that every later one is compared with: the good epochs
// after it would all be dropped as earlier.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace obsmill {

class CRangeTimeLine {
public:
    // More than this ahead of the line, a record must be continued by the
    // records after it. No receiver's record follows the one before a day
    // later unless logging stopped and started again, and then the records
    // after it continue from it.
    static constexpr double kFarAheadS = 86400.0;
    // How many records after a far one are looked at. A damaged run shorter
    // than half of them, at the start, inside or at the end of a file, is
    // outvoted by the good records around it.
    static constexpr size_t kLookAhead = 8;

    // The GPS seconds of up to `count` records after the one asked about, in
    // file order; fewer at the end of the file.
    using NextTimes = std::function<std::vector<double>(size_t count)>;

    // True when a record dated timeS (GPS seconds) is let through. The first
    // record, and one far ahead of the line, passes only when most records
    // after it lie after it and within a day of it: more than half of the
    // next kLookAhead (a far record near the file's end has too few after it
    // and is dropped); for the first record, more than half of those the
    // file holds (a file of one record keeps it). next is asked only then. A
    // record at or before the line passes: the epoch writer drops it as not
    // later than the last epoch kept.
    bool Admits(double timeS, const NextTimes& next);

    // The latest record let through; below 0 while there is none.
    double LastS() const { return m_lastS; }

private:
    double m_lastS = -1.0;
};

}  // namespace obsmill
