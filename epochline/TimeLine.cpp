#include "epochline/TimeLine.h"

#include <cmath>

#include "epochline/LineSearch.h"

namespace epochline {

std::vector<bool> OnTimeLine(std::span<const double> timesS) { return LineSearch(timesS).Run(); }

double DatedNextTo(double previousS, double secondOfWeek) {
    constexpr double kHalfWeekS = kWeekS / 2.0;
    double week = std::floor(previousS / kWeekS);
    const double ahead = secondOfWeek - (previousS - week * kWeekS);
    if (ahead < -kHalfWeekS) week += 1.0;
    if (ahead > kHalfWeekS) week -= 1.0;
    return week * kWeekS + secondOfWeek;
}

}  // namespace epochline
