/*
 * Finds the earliest epoch in the file whose jump out a given jump in undoes. The jumps are sorted
 * once and keep their places; a tree of minimums over them records which epochs are taken in, so
 * updates and queries take O(log n).
 */
#include "epochline/LeftOffEpochs.h"

#include <algorithm>

namespace epochline {

LeftOffEpochs::LeftOffEpochs(std::vector<std::pair<double, size_t>> jumps, bool takenIn)
    : m_byJump(std::move(jumps)), m_first(2 * m_byJump.size(), kNoEpoch) {
    std::sort(m_byJump.begin(), m_byJump.end());
    if (!takenIn) return;
    const size_t n = m_byJump.size();
    for (size_t i = 0; i < n; ++i) m_first[n + i] = m_byJump[i].second;
    // Counting down fills both children before their parent; kNoEpoch, the largest size_t, loses
    // to every real epoch.
    for (size_t node = n; node-- > 1;) m_first[node] = std::min(m_first[2 * node], m_first[2 * node + 1]);
}

void LeftOffEpochs::TakeIn(size_t epoch, double jumpOutS) { Set(PlaceOf(epoch, jumpOutS), epoch); }

void LeftOffEpochs::LeaveOut(size_t epoch, double jumpOutS) { Set(PlaceOf(epoch, jumpOutS), kNoEpoch); }

// The jumps out that a jump in comes back from lie in one stretch of those
// by length: of the other sign, from its opposite less `shortS` to its
// opposite and `missedS`.
size_t LeftOffEpochs::FirstComingBackAt(double jumpInS, double shortS, double missedS) const {
    const auto below = [](const std::pair<double, size_t>& entry, double jump) { return entry.first < jump; };
    const auto above = [](double jump, const std::pair<double, size_t>& entry) { return jump < entry.first; };
    const auto begin = m_byJump.begin(), end = m_byJump.end();
    const size_t n = m_byJump.size();
    size_t left = static_cast<size_t>(std::lower_bound(begin, end, -jumpInS - shortS, below) - begin);
    size_t right = static_cast<size_t>(std::upper_bound(begin, end, -jumpInS + missedS, above) - begin);
    // A large `missedS` reaches past zero into jumps of the same sign: 100 in with 250 missed
    // would end at 150.
    if (jumpInS > 0.0) right = std::min(right, static_cast<size_t>(std::lower_bound(begin, end, 0.0, below) - begin));
    size_t first = kNoEpoch;
    for (left += n, right += n; left < right; left /= 2, right /= 2) {
        // An odd left node is a right child: its parent also covers places before the stretch.
        if (left & 1) first = std::min(first, m_first[left++]);
        if (right & 1) first = std::min(first, m_first[--right]);
    }
    return first;
}

// The pair must be one given at construction, its jump unchanged, or the wrong leaf is set; the
// epoch tells equal jumps apart.
size_t LeftOffEpochs::PlaceOf(size_t epoch, double jumpOutS) const {
    return static_cast<size_t>(std::lower_bound(m_byJump.begin(), m_byJump.end(), std::make_pair(jumpOutS, epoch)) -
                               m_byJump.begin());
}

void LeftOffEpochs::Set(size_t place, size_t epoch) {
    size_t node = place + m_byJump.size();
    m_first[node] = epoch;
    for (node /= 2; node >= 1; node /= 2) m_first[node] = std::min(m_first[2 * node], m_first[2 * node + 1]);
}

}  // namespace epochline
