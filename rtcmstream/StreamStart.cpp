#include "rtcmstream/StreamStart.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "epochline/TimeLine.h"

namespace rtcmstream {

// Nothing dates the stream yet: its epochs are dated from week 0, their
// GLONASS times with the present leap seconds (seconds do not move a week).
StreamStart::StreamStart(DecodesMessage decodes) : m_assembly(std::nullopt, nullptr, decodes) {}

void StreamStart::Take(std::span<const uint8_t> message) {
    const MsmEpochAssembly::Step step = m_assembly.Take(message);
    if (step.closed) m_epochs.push_back(*step.closed);
    if (step.inEpoch) return;
    // An ephemeris speaks of the data beside it: the epochs begun before it.
    if (const std::optional<WeekTestimony> t = EphemerisTestimony(message))
        m_testimonies.push_back({*t, m_epochs.size() + (m_assembly.HasOpenEpoch() ? 1 : 0)});
}

namespace {

// GLONASS epochs of an unknown day at the stream's start, dated on a
// guessed day, take the day of the first epoch after them that knows its
// own (another system's message in it): the day that puts the last of them
// nearest that epoch. Left as they are where no epoch knows its day.
void DateGuessedRunByTheEpochAfterIt(std::vector<MsmEpoch>& epochs) {
    const auto known = std::find_if(epochs.begin(), epochs.end(), [](const MsmEpoch& e) { return !e.dayGuessed; });
    if (known == epochs.begin() || known == epochs.end()) return;
    constexpr double kDayS = 86400.0;
    const double apart = known->GpsSeconds() - std::prev(known)->GpsSeconds();
    const double laterS = std::floor((apart + kDayS / 2.0) / kDayS) * kDayS;
    for (auto e = epochs.begin(); e != known; ++e) {
        const double at = e->GpsSeconds() + laterS;
        e->week = static_cast<int>(std::floor(at / kWeekS));
        e->secondOfWeek = at - e->week * kWeekS;
        e->dayGuessed = false;
    }
}

}  // namespace

StreamStart::Start StreamStart::Find(int nowWeek) {
    if (const std::optional<MsmEpoch> last = m_assembly.Finish()) m_epochs.push_back(*last);
    DateGuessedRunByTheEpochAfterIt(m_epochs);
    Start start;
    start.scales = m_assembly.Scales();
    start.decodedEpochs = static_cast<int>(
        std::count_if(m_epochs.begin(), m_epochs.end(), [](const MsmEpoch& e) { return e.decoded; }));
    start.msmEpochs = static_cast<int>(m_epochs.size());
    std::vector<double> times;
    for (const MsmEpoch& e : m_epochs) times.push_back(e.GpsSeconds());
    const std::vector<bool> onLine = epochline::OnTimeLine(times);
    const auto firstOnLine = std::find(onLine.begin(), onLine.end(), true);
    if (firstOnLine == onLine.end()) return start;
    const size_t first = static_cast<size_t>(firstOnLine - onLine.begin());
    start.second = m_epochs[first].secondOfWeek;

    // The epoch on the line up to each epoch, the line's first before it.
    std::vector<size_t> lineEpochUpTo(m_epochs.size(), first);
    for (size_t i = first; i < m_epochs.size(); ++i)
        lineEpochUpTo[i] = onLine[i] || i == first ? i : lineEpochUpTo[i - 1];
    // Each testimony beside the data of its epoch, `laterS` after the
    // times the stream's messages gave.
    auto anchored = [&](double laterS) {
        std::vector<WeekTestimony> testimonies;
        for (const Anchored& a : m_testimonies) {
            // An epoch begun and never closed (the stream cut inside it) is none.
            const size_t before = std::min(a.epochsBefore, m_epochs.size());
            const size_t anchor = before == 0 ? first : lineEpochUpTo[before - 1];
            const double at = m_epochs[anchor].GpsSeconds() + laterS;
            const double from = m_epochs[first].GpsSeconds() + laterS;
            WeekTestimony t = a.testimony;
            t.dataSecond = at - std::floor(at / kWeekS) * kWeekS;
            t.turnsBefore = static_cast<int>(std::floor(at / kWeekS) - std::floor(from / kWeekS));
            testimonies.push_back(t);
        }
        return testimonies;
    };
    double laterS = 0.0;
    if (m_epochs[first].dayGuessed) {
        const std::optional<int> days = DaysAfterGuess(anchored(0.0));
        start.dayGuessed = !days;
        if (!days) return start;
        laterS = *days * 86400.0;
        start.second = std::fmod(start.second + laterS, kWeekS);
    }
    WeekSource source;
    start.week = FirstDataWeek(anchored(laterS), nowWeek, &source).value_or(0);
    start.wholeWeek = source.wholeWeek;
    if (start.week > 0) start.daysFromData = source.daysFromData;
    return start;
}

}  // namespace rtcmstream
