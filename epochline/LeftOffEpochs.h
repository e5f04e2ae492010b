// Epochs the file jumped away from, by how far it jumped: where the file
// comes back to one of them, the jump into the epoch there goes the other
// way (TimeLine.h).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "epochline/FilePace.h"

namespace epochline {

class LeftOffEpochs {
public:
    // `jumps` holds each epoch's jump out of it; the epochs start left
    // out, or all taken in.
    LeftOffEpochs(std::vector<std::pair<double, size_t>> jumps, bool takenIn);
    void TakeIn(size_t epoch, double jumpOutS);
    void LeaveOut(size_t epoch, double jumpOutS);
    // The first in the file of the epochs taken in that a jump in by
    // `jumpInS` comes back to (kNoEpoch if none): their jumps out go the
    // other way, the forward one of the two longer than the one back by
    // -`shortS` to `missedS`.
    size_t FirstComingBackAt(double jumpInS, double shortS, double missedS) const;

private:
    size_t PlaceOf(size_t epoch, double jumpOutS) const;
    void Set(size_t place, size_t epoch);

    std::vector<std::pair<double, size_t>> m_byJump;
    std::vector<size_t> m_first;  // a tree of the first epoch taken in, over m_byJump
};

}  // namespace epochline
