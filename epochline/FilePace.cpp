#include "epochline/FilePace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace epochline {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The step between two neighbours is the middle of the steps forward
// around them: a gap, a jump or a copy among them moves it no more than a
// rate change a few epochs away does.
constexpr size_t kStepsEachSide = 7;

double MiddleOf(std::vector<double>& steps) {
    if (steps.empty()) return 0.0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

// timeToS[j] is the time from the (j-1)th finite epoch to the jth; the
// file's step there, from the steps forward around it (the whole file's
// where none lies near). The steps around slide along in order.
std::vector<double> LocalSteps(const std::vector<double>& timeToS) {
    std::vector<double> forward;
    for (const double d : timeToS)
        if (d > 0.0) forward.push_back(d);
    const double fileStep = MiddleOf(forward);
    std::vector<double> local(timeToS.size(), fileStep);
    std::vector<double> around;  // in order
    const auto take = [&](double d) {
        if (d > 0.0) around.insert(std::upper_bound(around.begin(), around.end(), d), d);
    };
    const auto drop = [&](double d) {
        if (d > 0.0) around.erase(std::lower_bound(around.begin(), around.end(), d));
    };
    size_t from = 1, to = 1;  // the steps around, [from, to)
    for (size_t j = 1; j < timeToS.size(); ++j) {
        for (; to < std::min(timeToS.size(), j + kStepsEachSide + 1); ++to) take(timeToS[to]);
        for (; from + kStepsEachSide < j; ++from) drop(timeToS[from]);
        if (!around.empty()) local[j] = around[around.size() / 2];
    }
    return local;
}

}  // namespace

FilePace PaceOf(std::span<const double> timesS) {
    FilePace pace;
    pace.previous.assign(timesS.size(), kNoEpoch);
    pace.jumpInS.assign(timesS.size(), kNaN);
    pace.jumpOutS.assign(timesS.size(), kNaN);
    std::vector<size_t> finite;
    for (size_t i = 0; i < timesS.size(); ++i)
        if (std::isfinite(timesS[i])) finite.push_back(i);

    std::vector<double> timeToS(finite.size(), 0.0);
    for (size_t j = 1; j < finite.size(); ++j) timeToS[j] = timesS[finite[j]] - timesS[finite[j - 1]];
    const std::vector<double> step = LocalSteps(timeToS);

    double shortest = std::numeric_limits<double>::infinity();
    for (size_t j = 1; j < finite.size(); ++j) {
        const size_t from = finite[j - 1], to = finite[j];
        pace.previous[to] = from;
        const double d = timeToS[j];
        if (step[j] > 0.0) shortest = std::min(shortest, step[j]);
        if (step[j] > 0.0 && d >= 0.5 * step[j] && d <= 1.5 * step[j]) continue;
        pace.jumpInS[to] = d - step[j];
        pace.jumpOutS[from] = pace.jumpInS[to];
    }
    if (std::isfinite(shortest)) pace.toleranceS = 0.25 * shortest;
    return pace;
}

}  // namespace epochline
