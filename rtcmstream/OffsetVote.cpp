#include "rtcmstream/OffsetVote.h"

namespace rtcmstream {

void OffsetVote::Show(int64_t offset) {
    if (!m_firstShown) m_firstShown = offset;
    ++m_shown[offset];
    if (!m_taken || offset == *m_taken) {
        m_taken = offset;
        m_otherRun = 0;
        return;
    }
    m_otherRun = m_other == offset ? m_otherRun + 1 : 1;
    m_other = offset;
    if (m_otherRun < kRetakeAfter) return;
    m_taken = offset;
    m_otherRun = 0;
}

std::optional<int64_t> OffsetVote::Agreed() const {
    if (!m_firstShown) return m_taken;
    int64_t best = *m_firstShown;
    for (const auto& [offset, count] : m_shown)
        if (count > m_shown.at(best)) best = offset;
    return best;
}

}  // namespace rtcmstream
