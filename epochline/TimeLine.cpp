/*
 * Runs the search on the times given, or on a copy with the undated ones blanked, and separately
 * dates a second of week from the time before it.
 */
#include "epochline/TimeLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "epochline/LineSearch.h"

namespace epochline {

std::vector<bool> OnTimeLine(std::span<const double> timesS) { return LineSearch(timesS).Run(); }

std::vector<bool> OnTimeLineOfOwnWeeks(std::span<const double> timesS) {
    const auto isDated = [](double t) { return t >= kWeekS && std::isfinite(t); };
    if (std::none_of(timesS.begin(), timesS.end(), isDated)) return OnTimeLine(timesS);
    // An undated epoch is as one whose time is no number: never on the line.
    std::vector<double> dated(timesS.begin(), timesS.end());
    // Blanked rather than erased, so the result keeps the file's indices.
    for (double& t : dated)
        if (!isDated(t)) t = std::numeric_limits<double>::quiet_NaN();
    return OnTimeLine(dated);
}

double DatedNextTo(double previousS, double secondOfWeek) {
    constexpr double kHalfWeekS = kWeekS / 2.0;
    double week = std::floor(previousS / kWeekS);
    const double ahead = secondOfWeek - (previousS - week * kWeekS);
    // From second 604799 to 0.2, `ahead` is -604798.8 and the week goes up; exactly half a week
    // either way leaves it.
    if (ahead < -kHalfWeekS) week += 1.0;
    if (ahead > kHalfWeekS) week -= 1.0;
    return week * kWeekS + secondOfWeek;
}

}  // namespace epochline
