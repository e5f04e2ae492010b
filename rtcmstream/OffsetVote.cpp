/*
 * Keeps an offset in use beside two tallies, one of all meetings and one of the sure ones. Show
 * feeds them meeting by meeting. Agreed prefers the tallies and falls back on the offset in use.
 */
#include "rtcmstream/OffsetVote.h"

namespace rtcmstream {

void OffsetVote::Tally::Add(int64_t offset) {
    if (!first) first = offset;
    ++shown[offset];
}

std::optional<int64_t> OffsetVote::Tally::Most() const {
    if (!first) return std::nullopt;
    int64_t best = *first;
    for (const auto& [offset, count] : shown)
        if (count > shown.at(best)) best = offset;
    return best;
}

void OffsetVote::Show(int64_t offset, bool lossCouldMake) {
    m_all.Add(offset);
    if (!m_taken) {
        m_taken = offset;
        m_takenSure = !lossCouldMake;
        if (m_takenSure) m_sure.Add(offset);
        return;
    }
    if (offset == *m_taken) {
        // Shown again, an offset loss could have shown is no surer: the
        // same loss in every damaged instant shows it each time.
        if (m_takenSure) m_sure.Add(offset);
        m_otherRun = 0;
        return;
    }
    // A doubtful meeting at another offset neither extends nor breaks the run counted below.
    if (lossCouldMake) return;
    m_sure.Add(offset);
    m_otherRun = m_other == offset ? m_otherRun + 1 : 1;
    m_other = offset;
    // With a sure 14000 taken, four sure meetings in a row at 0 change nothing and the fifth takes
    // 0; an unsure 14000 yields to the first.
    if (m_takenSure && m_otherRun < kRetakeAfter) return;
    m_taken = offset;
    m_takenSure = true;
    m_otherRun = 0;
}

std::optional<int64_t> OffsetVote::Agreed() const {
    if (const std::optional<int64_t> sure = m_sure.Most()) return sure;
    if (const std::optional<int64_t> any = m_all.Most()) return any;
    return m_taken;
}

}  // namespace rtcmstream
