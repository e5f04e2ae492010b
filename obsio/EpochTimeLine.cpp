/*
 * Turns the per-epoch line flags into the dropped-epochs note by counting false ones.
 */
#include "obsio/EpochTimeLine.h"

#include <algorithm>

std::string OutOfOrderEpochsNote(const std::vector<bool>& onLine) {
    const auto dropped = std::count(onLine.begin(), onLine.end(), false);
    return dropped > 0 ? std::to_string(dropped) + kOutOfOrderEpochsText : std::string();
}
