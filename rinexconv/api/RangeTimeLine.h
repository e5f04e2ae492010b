// The time line of a raw file's range records. A record whose week or time
// is damaged while its checksum holds (dated years apart from its
// neighbours) must not become the epoch that every later one is compared
// with: the good epochs after it would all be dropped as earlier.
#pragma once

#include <functional>
#include <optional>

namespace obsmill {

class CRangeTimeLine {
public:
    // More than this ahead of the line, a record must be followed by one
    // that continues from it. No receiver's record follows the one before a
    // day later unless logging stopped and started again, and then the
    // records after it continue from it.
    static constexpr double kFarAheadS = 86400.0;

    // True when a record dated timeS (GPS seconds) is let through. The
    // first record, and one far ahead of the line, passes only when the
    // record after it lies after it and within a day of it; next gives that
    // record's time (nothing at the end of the file) and is asked only then.
    // The first record of a file without a second one passes. A record at or
    // before the line passes: the epoch writer drops it as not later than
    // the last epoch kept.
    bool Admits(double timeS, const std::function<std::optional<double>()>& next);

private:
    double m_lastS = -1.0;   // the latest record let through; below 0: none yet
};

}  // namespace obsmill
