#include "obsio/GpsWeekTime.h"

#include <cmath>

namespace {
constexpr double kWeekSeconds = 604800.0;
}

bool GpsWeekTime::Equals(int week, double second) const {
    return m_week == week && std::fabs(m_second - second) < 1e-20;
}

bool GpsWeekTime::IsBefore(int week, double second) const {
    return m_week < week || (m_week == week && m_second < second);
}

bool GpsWeekTime::IsAfter(int week, double second) const {
    return m_week > week || (m_week == week && m_second > second);
}

GpsWeekTime GpsWeekTime::Minus(int weeks, double seconds) const {
    GpsWeekTime t(m_week - weeks, m_second - seconds);
    if (t.m_second < 0.0) {
        t.m_week -= 1;
        t.m_second += kWeekSeconds;
    }
    return t;
}

GpsWeekTime GpsWeekTime::Plus(double seconds) const {
    GpsWeekTime t(m_week, m_second + seconds);
    if (t.m_second > kWeekSeconds) {
        t.m_week += 1;
        t.m_second -= kWeekSeconds;
    }
    return t;
}
