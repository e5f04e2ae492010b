/*
 * Ranks lines and keeps the open ones in a tree of winners, with leaves by place, where a default
 * LineEnd marks a place without a line.
 */
#include "epochline/LineEnd.h"

namespace epochline {

namespace {

const LineEnd& BetterLineOf(const LineEnd& a, const LineEnd& b) { return IsBetterLine(b, a) ? b : a; }

}  // namespace

bool IsBetterLine(const LineEnd& a, const LineEnd& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.first != b.first) return a.first < b.first;
    // For times 0, 30, 30, 60 the places 0, 1, 3 sum to 4 and beat 0, 2, 3 with 5.
    return a.placeSum < b.placeSum;
}

OpenLines::OpenLines(size_t places) : m_places(places), m_tree(2 * places) {}

void OpenLines::Set(size_t place, const LineEnd& end) {
    size_t node = place + m_places;
    m_tree[node] = end;
    for (node /= 2; node >= 1; node /= 2) m_tree[node] = BetterLineOf(m_tree[2 * node], m_tree[2 * node + 1]);
}

LineEnd OpenLines::BestBefore(size_t place) const {
    // Count 0 loses to any real line.
    LineEnd best;
    for (size_t left = m_places, right = place + m_places; left < right; left /= 2, right /= 2) {
        if (left & 1) best = BetterLineOf(best, m_tree[left++]);
        if (right & 1) best = BetterLineOf(best, m_tree[--right]);
    }
    return best;
}

}  // namespace epochline
