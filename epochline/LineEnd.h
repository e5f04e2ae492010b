// The lines of epochs the search builds: how one is told better than
// another, and the best of those still open by where they end in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace epochline {

// The best line found that ends at an epoch.
struct LineEnd {
    size_t count = 0;  // 0: no line
    size_t first = 0;  // the place in the file of its first epoch
    uint64_t placeSum = 0;
    size_t at = 0;  // its last epoch
};

// The longer line; among lines as long, the one that starts first in the
// file, then the one whose epochs come first (a copy keeps its first).
bool IsBetterLine(const LineEnd& a, const LineEnd& b);

// The lines that may still go on, by the place in the file of their last
// epoch.
class OpenLines {
public:
    explicit OpenLines(size_t places);
    void Set(size_t place, const LineEnd& end);
    // The best of those ending before `place` (count 0 when none).
    LineEnd BestBefore(size_t place) const;

private:
    size_t m_places;
    std::vector<LineEnd> m_tree;
};

}  // namespace epochline
