/*
 * Copies three process-wide stores into one struct and writes them back. Leap seconds are held
 * both by the time system and by the satellite frequency table, so each value is saved and
 * restored separately.
 */
#include "document/tests/TimeSystemSupport.h"

#include "core/DisplayForms.h"
#include "core/GnssTime.h"
#include "core/Satellites.h"

namespace doctest {

TimeState CurrentTimeState() {
    TimeState s;
    const DisplayTimeSystem t = GetTimeSystem();
    s.mode = t.mode;
    s.zone = t.zone;
    s.leapSeconds = t.leapSeconds;
    s.carrierLeapSeconds = SatFrequencyTable::Instance().LeapSeconds();
    GetDisplayForms(s.timeForm, s.angleForm);
    return s;
}

void RestoreTimeState(const TimeState& s) {
    SetTimeSystem(s.mode, s.zone, s.leapSeconds);
    SatFrequencyTable::Instance().SetLeapSeconds(s.carrierLeapSeconds);
    SetDisplayForms(s.timeForm, s.angleForm);
}

}  // namespace doctest
