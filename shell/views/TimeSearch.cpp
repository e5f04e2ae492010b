/*
 * Walks a list of times in order and returns the row whose time of day lies closest to a wanted
 * one, measured the shorter way round midnight.
 */
#include "shell/views/TimeSearch.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace views {

namespace {

constexpr int64_t kDayMs = 86400000;

int64_t TimeOfDayMs(double seconds) {
    // std::llround rounds halves away from zero.
    const int64_t ms = std::llround(seconds * 1000.0) % kDayMs;
    // A time of -1 s gives -1000 ms and becomes 86399000.
    return ms < 0 ? ms + kDayMs : ms;
}

}  // namespace

int SearchNearestTime(int rowCount, const std::function<double(int)>& timeOfRow, double seconds) {
    const int64_t target = TimeOfDayMs(seconds);
    int64_t best = std::numeric_limits<int64_t>::max();
    int found = -1;
    for (int row = 0; row < rowCount; ++row) {
        int64_t d = std::llabs(TimeOfDayMs(timeOfRow(row)) - target);
        if (d > kDayMs / 2) d = kDayMs - d;
        // An equal difference keeps the earlier row and goes on.
        if (d > best) break;
        if (d < best) {
            best = d;
            found = row;
        }
        if (d == 0) break;
    }
    if (found < 0 || best >= 3600000) return -1;
    return found;
}

}  // namespace views
