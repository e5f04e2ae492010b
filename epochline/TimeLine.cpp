#include "epochline/TimeLine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace epochline {

namespace {

constexpr double kHalfWeekS = kWeekS / 2.0;

// For each epoch, the most epochs a line starting with it can hold. Read
// from the end: heads[k] is the latest time at which a line of k + 1
// epochs found so far starts, so heads falls as k grows.
std::vector<size_t> LongestFromEach(std::span<const double> timesS) {
    std::vector<size_t> longest(timesS.size(), 0);
    std::vector<double> heads;
    for (size_t i = timesS.size(); i-- > 0;) {
        const double t = timesS[i];
        if (std::isnan(t)) continue;
        // The lines that may follow this epoch start strictly after it.
        const auto at = std::lower_bound(heads.begin(), heads.end(), t, std::greater<double>());
        const auto k = static_cast<size_t>(at - heads.begin());
        longest[i] = k + 1;
        if (at == heads.end())
            heads.push_back(t);
        else
            *at = t;
    }
    return longest;
}

// Of the epochs on the line, only the largest piece between gaps of more
// than a week stays.
void KeepLargestPiece(std::span<const double> timesS, std::vector<bool>& on) {
    struct Piece {
        size_t start = 0, count = 0;
    } best, piece;
    double previous = 0.0;
    for (size_t i = 0; i < on.size(); ++i) {
        if (!on[i]) continue;
        if (piece.count > 0 && timesS[i] - previous > kWeekS) {
            if (piece.count > best.count) best = piece;
            piece = {i, 0};
        }
        ++piece.count;
        previous = timesS[i];
    }
    if (piece.count > best.count) best = piece;
    size_t kept = 0;
    for (size_t i = 0; i < on.size(); ++i) {
        if (!on[i]) continue;
        on[i] = i >= best.start && kept < best.count;
        kept += on[i] ? 1 : 0;
    }
}

}  // namespace

std::vector<bool> OnTimeLine(std::span<const double> timesS) {
    const std::vector<size_t> longest = LongestFromEach(timesS);
    std::vector<bool> on(timesS.size(), false);
    size_t wanted = longest.empty() ? 0 : *std::max_element(longest.begin(), longest.end());
    // Each place on the line goes to the first epoch after the one before
    // that still starts a line long enough for the places left.
    double last = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < timesS.size() && wanted > 0; ++i) {
        if (longest[i] < wanted || !(timesS[i] > last)) continue;
        on[i] = true;
        last = timesS[i];
        --wanted;
    }
    KeepLargestPiece(timesS, on);
    return on;
}

double DatedNextTo(double previousS, double secondOfWeek) {
    double week = std::floor(previousS / kWeekS);
    const double ahead = secondOfWeek - (previousS - week * kWeekS);
    if (ahead < -kHalfWeekS) week += 1.0;
    if (ahead > kHalfWeekS) week -= 1.0;
    return week * kWeekS + secondOfWeek;
}

}  // namespace epochline
