#include "epochline/LineSearch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "epochline/TimeLine.h"

namespace epochline {

namespace {

std::vector<std::pair<double, size_t>> JumpsOutOf(const FilePace& pace, std::span<const size_t> epochs) {
    std::vector<std::pair<double, size_t>> jumps;
    for (const size_t i : epochs)
        if (!std::isnan(pace.jumpOutS[i])) jumps.emplace_back(pace.jumpOutS[i], i);
    return jumps;
}

std::vector<size_t> FiniteByTime(std::span<const double> timesS) {
    std::vector<size_t> byTime;
    for (size_t i = 0; i < timesS.size(); ++i)
        if (std::isfinite(timesS[i])) byTime.push_back(i);
    std::stable_sort(byTime.begin(), byTime.end(), [&](size_t a, size_t b) { return timesS[a] < timesS[b]; });
    return byTime;
}

}  // namespace

LineSearch::LineSearch(std::span<const double> timesS)
    : m_times(timesS),
      m_pace(PaceOf(timesS)),
      m_byTime(FiniteByTime(timesS)),
      m_line(timesS.size()),
      m_before(timesS.size(), kNoEpoch),
      m_isOpen(timesS.size(), false),
      m_open(timesS.size()),
      m_leftOff(JumpsOutOf(m_pace, m_byTime), false),
      m_lastLeftOff({}, true) {}

std::vector<bool> LineSearch::Run() {
    for (size_t begin = 0; begin < m_byTime.size();) {
        const double t = m_times[m_byTime[begin]];
        size_t end = begin;
        while (end < m_byTime.size() && m_times[m_byTime[end]] == t) ++end;
        CloseOlderThanAWeek(begin, t);
        for (size_t g = begin; g < end; ++g) Extend(m_byTime[g]);
        for (size_t g = begin; g < end; ++g) CloseWhatTheFileMovesOnFrom(m_byTime[g]);
        for (size_t g = begin; g < end; ++g) Open(m_byTime[g]);
        KeepAsLastGroup(begin, end);
        begin = end;
    }
    return BestLine();
}

// An epoch where the file comes back to an epoch dated just before it
// follows one of those alone; any other follows the best open line that
// ends earlier in the file.
void LineSearch::Extend(size_t k) {
    const LineEnd from = ComesBackToLastGroup(k) ? BestOfLastGroupBefore(k) : m_open.BestBefore(k);
    if (from.count == 0) {
        m_line[k] = {1, k, k, k};
        return;
    }
    m_line[k] = {from.count + 1, from.first, from.placeSum + k, k};
    m_before[k] = from.at;
}

bool LineSearch::ComesBackToLastGroup(size_t k) const {
    if (m_lastEnd == m_lastBegin || std::isnan(m_pace.jumpInS[k])) return false;
    if (m_times[k] - m_times[m_byTime[m_lastBegin]] > kWeekS) return false;
    return m_lastLeftOff.FirstComingBackAt(m_pace.jumpInS[k], m_pace.toleranceS, MissedAtMostS(k)) < k;
}

// The epochs missed at the ends of a run lie in the time before `k` that
// the file holds no epoch in, and take at most a quarter of it: the run,
// with a step either side, fills the rest. Allowed more, more sessions
// joined out of order (a later day's between two earlier ones) would read
// as runs dated a day away. Jumps that cancel within the tolerance always
// come back.
double LineSearch::MissedAtMostS(size_t k) const {
    if (m_lastEnd == m_lastBegin) return m_pace.toleranceS;
    return std::max(m_pace.toleranceS, 0.25 * (m_times[k] - m_times[m_byTime[m_lastBegin]]));
}

// The members of the last group are in file order: those before `k` lead.
size_t LineSearch::LastGroupBefore(size_t k) const {
    const auto begin = m_byTime.begin() + static_cast<std::ptrdiff_t>(m_lastBegin);
    const auto end = m_byTime.begin() + static_cast<std::ptrdiff_t>(m_lastEnd);
    return static_cast<size_t>(std::lower_bound(begin, end, k) - begin);
}

LineEnd LineSearch::BestOfLastGroupBefore(size_t k) const { return m_lastBest[LastGroupBefore(k) - 1]; }

// Once the file has moved on from an epoch to the next in it, or come back
// to it after a jump, no line may pass over that point from it.
void LineSearch::CloseWhatTheFileMovesOnFrom(size_t k) {
    const size_t previous = m_pace.previous[k];
    if (previous != kNoEpoch && m_times[previous] < m_times[k]) Close(previous);
    if (std::isnan(m_pace.jumpInS[k])) return;
    const double missedS = MissedAtMostS(k);
    for (size_t i; (i = m_leftOff.FirstComingBackAt(m_pace.jumpInS[k], m_pace.toleranceS, missedS)) < k;) Close(i);
}

void LineSearch::CloseOlderThanAWeek(size_t begin, double t) {
    while (m_expired < begin && m_times[m_byTime[m_expired]] < t - kWeekS) Close(m_byTime[m_expired++]);
}

void LineSearch::Open(size_t k) {
    m_open.Set(k, m_line[k]);
    if (!std::isnan(m_pace.jumpOutS[k])) m_leftOff.TakeIn(k, m_pace.jumpOutS[k]);
    m_isOpen[k] = true;
}

void LineSearch::Close(size_t i) {
    if (!m_isOpen[i]) return;
    m_isOpen[i] = false;
    m_open.Set(i, LineEnd{});
    if (!std::isnan(m_pace.jumpOutS[i])) m_leftOff.LeaveOut(i, m_pace.jumpOutS[i]);
}

void LineSearch::KeepAsLastGroup(size_t begin, size_t end) {
    m_lastBegin = begin;
    m_lastEnd = end;
    m_lastBest.clear();
    for (size_t g = begin; g < end; ++g) {
        const LineEnd& line = m_line[m_byTime[g]];
        m_lastBest.push_back(m_lastBest.empty() || IsBetterLine(line, m_lastBest.back()) ? line : m_lastBest.back());
    }
    const std::span<const size_t> members(m_byTime.data() + begin, end - begin);
    m_lastLeftOff = LeftOffEpochs(JumpsOutOf(m_pace, members), true);
}

std::vector<bool> LineSearch::BestLine() const {
    std::vector<bool> on(m_times.size(), false);
    LineEnd best;
    for (const size_t k : m_byTime)
        if (IsBetterLine(m_line[k], best)) best = m_line[k];
    if (best.count == 0) return on;
    for (size_t k = best.at; k != kNoEpoch; k = m_before[k]) on[k] = true;
    return on;
}

}  // namespace epochline
