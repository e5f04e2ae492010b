// The process-wide time system, leap seconds and display forms that a
// project template installs: saved and restored around a test, and read
// back. (Kept apart: the time header and the satellite model both name
// the seconds of a week.)
#pragma once

namespace doctest {

struct TimeState {
    int mode = 0, zone = 0, leapSeconds = 0;
    int carrierLeapSeconds = 0;
    int timeForm = 0, angleForm = 0;
};

TimeState CurrentTimeState();
void RestoreTimeState(const TimeState& state);
inline constexpr int kGps = 0;
inline constexpr int kUtc = 1;

}  // namespace doctest
