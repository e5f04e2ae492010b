// The walk over the common epochs of a line's two files. The end file leads:
// each of its epochs that the interval admits is bracketed in the start
// file, and the kind of line picks the start epoch that goes with it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/LineEndFile.h"
#include "model/MyLine.h"
#include "model/Satellite.h"

namespace {

constexpr int kMaxPositions = 60;
constexpr int kLastSatIndex = 801;

// The system-mask bit of a satellite index; 0 for an index of no system.
uint32_t MaskBitOf(int id) {
    if (id >= 1 && id <= 37) return kMaskGps;
    if (id >= 38 && id <= 61) return kMaskGlonass;
    if (id >= 71 && id <= 106) return kMaskGalileo;
    if ((id >= 141 && id <= 343) || (id >= 401 && id <= kLastSatIndex)) return kMaskBds;
    return 0;
}

// BDS-3 and the further BDS signal sets are used without a satellite record
// of the line.
bool IsWithoutRecord(int id) { return id >= 159 && id <= 343; }

// The start file's answers to a bracket (LineEndFile::StartPairWalk).
constexpr int kWalkEndOfFile = 1;
constexpr int kWalkFound = 2;

}  // namespace

int64_t EpochTimeMs(const tag_StaticEpoch& epoch) {
    // Rounded, not truncated: a reader's second of week such as
    // 518789.99999999994 is the whole second 518790, and truncating it would
    // put the epoch off the interval grid and out of every exact pairing.
    return std::llround((static_cast<double>(epoch.gpsWeek) * 604800.0 + epoch.secondOfWeek) * 1000.0);
}

bool IsOnIntervalGrid(int64_t timeMs, int intervalMs) {
    // An interval of 0 or less admits every epoch rather than divide by it.
    if (intervalMs <= 0) return true;
    const int64_t offset = timeMs % intervalMs;
    return std::min(offset, intervalMs - offset) <= kSameEpochToleranceMs;
}

bool CMyLine::ReadNextEndEpoch() {
    if (m_endAheadRead) {
        m_endAheadRead = false;
        m_endHasData = m_endAheadHasData;
        if (m_endHasData) m_endEpoch = m_endAhead;
        return m_endHasData;
    }
    m_endHasData = m_endFile->ReadNextEpoch(m_endEpoch);
    return m_endHasData;
}

bool CMyLine::IsEndEpochOnInterval(int64_t t) {
    if (!IsOnIntervalGrid(t, m_intervalMs)) return false;
    if (m_intervalMs <= 0) return true;
    const int64_t offset = t % m_intervalMs;
    if (offset == 0) return true;
    const int64_t instant = offset <= m_intervalMs / 2 ? t - offset : t + (m_intervalMs - offset);
    if (!m_endAheadRead) {
        m_endAheadHasData = m_endFile->ReadNextEpoch(m_endAhead);
        m_endAheadRead = true;
    }
    return !m_endAheadHasData || std::llabs(EpochTimeMs(m_endAhead) - instant) >= std::llabs(t - instant);
}

const tag_StaticEpoch* SameInstantOf(int64_t timeMs, const tag_StaticEpoch& before, const tag_StaticEpoch& after) {
    const int64_t fromBefore = std::llabs(EpochTimeMs(before) - timeMs);
    const int64_t fromAfter = std::llabs(EpochTimeMs(after) - timeMs);
    if (std::min(fromBefore, fromAfter) > kSameEpochToleranceMs) return nullptr;
    return fromBefore <= fromAfter ? &before : &after;
}

bool CMyLine::FirstCommonEpoch(int intervalMs, tag_StaticEpoch& start, tag_StaticEpoch& end) {
    m_intervalMs = intervalMs;
    m_nextAllowedMs = 0;
    m_endAheadRead = false;
    m_hasFollowing = false;
    m_endHasData = m_endFile->ReadFirstEpoch(m_endEpoch);
    if (!m_endHasData) return false;
    // NextCommonEpoch brackets the end's first epoch again, which leaves the
    // start file where this first bracket put it.
    m_startFile->StartPairWalk(EpochTimeMs(m_endEpoch), m_startCurrent, m_startNext);
    return NextCommonEpoch(start, end);
}

int CMyLine::BracketInStartFile(int64_t timeMs) {
    const int answer = m_startFile->ReadNextEpochs(timeMs, m_startCurrent, m_startNext);
    if (answer == kWalkFound) return answer;
    // Before its first epoch or past its last, the start file stands on the
    // one epoch nearest the time. It is still the same instant when tagged
    // within the tolerance: a start file that tags its epochs a few
    // milliseconds after the end's keeps its first common epoch, one that
    // ends on the end's instant its last.
    m_startNext = m_startCurrent;
    return std::llabs(EpochTimeMs(m_startCurrent) - timeMs) <= kSameEpochToleranceMs ? kWalkFound : answer;
}

bool CMyLine::NextCommonEpoch(tag_StaticEpoch& start, tag_StaticEpoch& end) {
    m_hasFollowing = false;
    while (m_endHasData) {
        const int64_t t = EpochTimeMs(m_endEpoch);
        // The epoch that ends a collected point is always taken.
        if (!m_endFile->HasPointEndingAt(m_endEpoch.secondOfWeek)) {
            if (t < m_nextAllowedMs - kSameEpochToleranceMs || !IsEndEpochOnInterval(t)) {
                ReadNextEndEpoch();
                continue;
            }
        }
        const int answer = BracketInStartFile(t);
        // The start file ended before this epoch: no later one is common.
        if (answer == kWalkEndOfFile) return false;
        // The start file begins after this epoch: a later one may be common.
        if (answer != kWalkFound ||
            !GetEpochPair(m_intervalMs, m_endEpoch, m_startCurrent, m_startNext, m_nextAllowedMs, start)) {
            ReadNextEndEpoch();
            continue;
        }
        if (m_windowFilterOn) {
            const int second = static_cast<int>(m_endEpoch.secondOfWeek);
            if (second < m_windowFirst) {
                ReadNextEndEpoch();
                continue;
            }
            if (second > m_windowLast) return false;
        }
        end = m_endEpoch;
        FilterEpochSatellites(start, m_systemMask, *m_startFile);
        FilterEpochSatellites(end, m_systemMask, *m_endFile);
        m_startFile->SubtractGlonassBias(start);
        m_endFile->SubtractGlonassBias(end);
        KeepFollowingStartEpoch(t, start);
        ReadNextEndEpoch();
        return true;
    }
    return false;
}

void CMyLine::KeepFollowingStartEpoch(int64_t endMs, const tag_StaticEpoch& start) {
    m_secondFollowingRead = false;
    const int64_t startMs = EpochTimeMs(start);
    m_hasFollowing = std::llabs(startMs - endMs) > kSameEpochToleranceMs && EpochTimeMs(m_startNext) > endMs;
    if (!m_hasFollowing) return;
    m_startFollowing = m_startNext;
    FilterEpochSatellites(m_startFollowing, m_systemMask, *m_startFile);
    m_startFile->SubtractGlonassBias(m_startFollowing);
}

const tag_StaticEpoch* CMyLine::SecondFollowingStartEpoch() {
    if (!m_hasFollowing) return nullptr;
    if (!m_secondFollowingRead) {
        m_secondFollowingRead = true;
        m_hasSecondFollowing = m_startFile->PeekEpochAfterPair(m_startSecondFollowing);
        if (m_hasSecondFollowing) {
            FilterEpochSatellites(m_startSecondFollowing, m_systemMask, *m_startFile);
            m_startFile->SubtractGlonassBias(m_startSecondFollowing);
        }
    }
    return m_hasSecondFollowing ? &m_startSecondFollowing : nullptr;
}

void CMyLine::FilterEpochSatellites(tag_StaticEpoch& epoch, uint32_t systemMask, const LineEndFile& file) const {
    const int n = std::clamp(epoch.satCount, 0, kMaxPositions);
    const auto second = static_cast<int64_t>(epoch.secondOfWeek);
    for (int i = 0; i < n; ++i) {
        const int id = epoch.satIndex[i];
        bool keep = false;
        if (id >= 1 && id <= kLastSatIndex && (MaskBitOf(id) & systemMask)) {
            const auto it = m_satelliteMap.find(id);
            keep = (it != m_satelliteMap.end() && !it->second->IsExcluded(second)) || IsWithoutRecord(id);
        }
        if (!keep) epoch.satIndex[i] = 0;
    }
    file.CompactEpoch(epoch);
}
