// Shows times in GPS time for as long as the object lives, then puts back
// the display time system that was in force: a time window of the
// processing settings is read in it.
#pragma once

namespace ptest {

class GpsDisplayTime {
public:
    GpsDisplayTime();
    ~GpsDisplayTime();
    GpsDisplayTime(const GpsDisplayTime&) = delete;
    GpsDisplayTime& operator=(const GpsDisplayTime&) = delete;

private:
    int m_mode, m_zone, m_leapSeconds;
};

}  // namespace ptest
