// The observation file as the end of a line: the line reads and walks the
// solver's epoch records, which CObsFile's own reads deliver wrapped in
// CEpoch (or keep from the scan); these forward to them and copy the
// records out.
#include "obsio/ObsFile.h"

int CObsFile::GetFirstEphemerisWeek() const {
    return m_ephemerides.empty() ? -1 : static_cast<int>(m_ephemerides.front().week);
}

void CObsFile::CopyNavigationFilesFrom(const LineEndFile& other) {
    // Navigation files are named only by observation files; any other end
    // has none to give.
    if (const auto* file = dynamic_cast<const CObsFile*>(&other)) CopyNavigationFilesFrom(*file);
}

// A walk on kept epochs fills the line's record straight from them.
bool CObsFile::ReadFirstEpoch(tag_StaticEpoch& epoch) {
    CEpoch read;
    if (!ReadFirstEpoch(&read)) return false;
    epoch = read.Record();
    return true;
}

bool CObsFile::ReadNextEpoch(tag_StaticEpoch& epoch) {
    if (m_parsedWalk && m_parsedCursor < m_parsed->Count()) {
        m_parsed->Restore(m_parsedCursor++, epoch);
        return true;
    }
    CEpoch read;
    if (!ReadNextEpoch(&read)) return false;
    epoch = read.Record();
    return true;
}

// Both epochs of the pair are copied out as they stand, without a record
// of their own in between.
int CObsFile::StartPairWalk(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) {
    const CEpoch* pairNext = nullptr;
    const int result = StartPair(targetMs, pairNext);
    current = m_pairCurrent.Record();
    next = pairNext->Record();
    return result;
}

int CObsFile::ReadNextEpochs(int64_t targetMs, tag_StaticEpoch& current, tag_StaticEpoch& next) {
    const int result = AdvancePair(targetMs);
    current = m_pairCurrent.Record();
    next = m_pairNext.Record();
    return result;
}

bool CObsFile::PeekEpochAfterPair(tag_StaticEpoch& epoch) {
    // An epoch within the walks' tolerance of the one before it is that
    // instant again (a receiver that wrote it twice): the next instant's
    // lies past it. A few such are looked past.
    constexpr size_t kLookedPast = 4;
    int64_t lastMs = GetEpochTimeMs(m_pairNext);
    for (size_t i = 0; i <= kLookedPast; ++i) {
        if (i == m_pairAhead.size()) {
            CEpoch next;
            if (m_pairAheadEnded || !ReadNextEpoch(&next)) {
                m_pairAheadEnded = true;
                return false;
            }
            m_pairAhead.push_back(next);
        }
        const int64_t ms = GetEpochTimeMs(m_pairAhead[i]);
        if (ms - lastMs > kSameEpochToleranceMs) {
            epoch = m_pairAhead[i].Record();
            return true;
        }
        lastMs = ms;
    }
    return false;
}

void CObsFile::SubtractGlonassBias(tag_StaticEpoch& epoch) const { CEpoch::SubtractGlonassBias(epoch, GetGlonassBias()); }

void CObsFile::CompactEpoch(tag_StaticEpoch& epoch) const { CEpoch::SortBySystem(epoch); }
