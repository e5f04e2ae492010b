#include "rtcm/StreamStart.h"

#include <cmath>

#include "epochline/TimeLine.h"

namespace obsmill {

void CStreamStart::TakeMsm(double second, bool gpsTime, bool endsEpoch, bool msm4) {
    // Epoch times are whole milliseconds: within half of one they are the same.
    constexpr double kSameEpochS = 0.0005;
    if (gpsTime && !m_openGpsSecond) m_openGpsSecond = second;
    m_openMsm4 = m_openMsm4 || msm4;
    if (!endsEpoch) return;
    const double epoch = m_openGpsSecond.value_or(second);
    // Streams that end every message's epoch give one instant several times.
    if (m_epochSeconds.empty() || std::fabs(epoch - m_epochSeconds.back()) >= kSameEpochS) {
        m_epochSeconds.push_back(epoch);
        if (m_openMsm4) ++m_msm4Epochs;
    }
    m_openGpsSecond.reset();
    m_openMsm4 = false;
}

void CStreamStart::TakeEphemeris(const WeekTestimony& testimony) {
    m_testimonies.push_back({testimony, m_epochSeconds.size()});
}

CStreamStart::Start CStreamStart::Find(int nowWeek) const {
    constexpr double kWeekS = 604800.0;
    Start start;
    start.msm4Epochs = m_msm4Epochs;
    const size_t count = m_epochSeconds.size();
    if (count == 0) return start;
    // Each epoch's week turns from the first, each next to the one before;
    // counted from enough weeks before the first to keep every time positive.
    std::vector<int> turns(count, 0);
    std::vector<double> times(count);
    const double origin = double(count + 1) * kWeekS;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) turns[i] = WeekNextTo(turns[i - 1], m_epochSeconds[i - 1], m_epochSeconds[i]);
        times[i] = origin + turns[i] * kWeekS + m_epochSeconds[i];
    }
    const std::vector<bool> onLine = epochline::OnTimeLine(times);
    size_t first = 0;
    while (first < count && !onLine[first]) ++first;
    if (first == count) return start;
    start.second = m_epochSeconds[first];

    // Each ephemeris speaks of the epoch on the line before it; those met
    // before the line's first epoch, of that epoch.
    std::vector<size_t> lineEpochUpTo(count, first);
    for (size_t i = first; i < count; ++i) lineEpochUpTo[i] = onLine[i] ? i : lineEpochUpTo[i - 1];
    std::vector<WeekTestimony> testimonies;
    for (const Anchored& a : m_testimonies) {
        const size_t anchor = a.epochsBefore == 0 ? first : lineEpochUpTo[a.epochsBefore - 1];
        WeekTestimony t = a.testimony;
        t.dataSecond = m_epochSeconds[anchor];
        t.turnsBefore = turns[anchor] - turns[first];
        testimonies.push_back(t);
    }
    start.week = FirstDataWeek(testimonies, nowWeek).value_or(0);
    return start;
}

}  // namespace obsmill
