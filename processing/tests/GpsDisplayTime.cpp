// Kept apart from the model headers: both name the seconds of a week.
#include "processing/tests/GpsDisplayTime.h"

#include "core/GnssTime.h"

namespace ptest {

GpsDisplayTime::GpsDisplayTime() {
    const DisplayTimeSystem saved = GetTimeSystem();
    m_mode = saved.mode;
    m_zone = saved.zone;
    m_leapSeconds = saved.leapSeconds;
    SetTimeSystem(kTimeSystemGps, m_zone, m_leapSeconds);
}

GpsDisplayTime::~GpsDisplayTime() { SetTimeSystem(m_mode, m_zone, m_leapSeconds); }

}  // namespace ptest
