#include "epochline/FilePace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace epochline {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The step between two neighbours is the middle of the paces around them:
// a gap, a jump or a copy among them moves it no more than a rate change a
// few epochs away does.
constexpr size_t kStepsEachSide = 7;

double MiddleOf(std::vector<double>& steps) {
    if (steps.empty()) return 0.0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

// How fast the file goes forward from each epoch: the time to the epoch
// it goes on to, per place between them. That is the first after it in
// the file dated after it, or a later one among the next few dated after
// it less than half as far as the nearest of those before it: the file
// has gone on past epochs dated ahead out of their place, the time into
// which is a jump, not a step. So an epoch dated ahead makes no pace where
// the file comes back from it, and three epochs whose middle one is two
// hours late go at the pace of the other two, where the one step forward
// is the jump. An epoch passed over less far beyond (a step or two out of
// place) leaves the pace to the first epoch dated after. paceS[j] is the
// pace from the (j-1)th finite epoch, 0 where no later one is near.
std::vector<double> PacesForward(std::span<const double> timesS, const std::vector<size_t>& finite) {
    std::vector<double> paceS(finite.size(), 0.0);
    for (size_t j = 1; j < finite.size(); ++j) {
        const double from = timesS[finite[j - 1]];
        double nearestS = std::numeric_limits<double>::infinity();
        for (size_t k = j; k < finite.size() && k < j + kStepsEachSide; ++k) {
            const double aheadS = timesS[finite[k]] - from;
            if (!(aheadS > 0.0)) continue;
            if (nearestS > 2.0 * aheadS) paceS[j] = aheadS / static_cast<double>(k - j + 1);
            nearestS = std::min(nearestS, aheadS);
        }
    }
    return paceS;
}

// paceS[j] is the pace from the (j-1)th finite epoch; the file's step from
// it to the jth, from the paces around it (the whole file's where none lies
// near). The paces around slide along in order.
std::vector<double> LocalSteps(const std::vector<double>& paceS) {
    std::vector<double> forward;
    for (const double d : paceS)
        if (d > 0.0) forward.push_back(d);
    const double fileStep = MiddleOf(forward);
    std::vector<double> local(paceS.size(), fileStep);
    std::vector<double> around;  // in order
    const auto take = [&](double d) {
        if (d > 0.0) around.insert(std::upper_bound(around.begin(), around.end(), d), d);
    };
    const auto drop = [&](double d) {
        if (d > 0.0) around.erase(std::lower_bound(around.begin(), around.end(), d));
    };
    size_t from = 1, to = 1;  // the paces around, [from, to)
    for (size_t j = 1; j < paceS.size(); ++j) {
        for (; to < std::min(paceS.size(), j + kStepsEachSide + 1); ++to) take(paceS[to]);
        for (; from + kStepsEachSide < j; ++from) drop(paceS[from]);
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
    const std::vector<double> step = LocalSteps(PacesForward(timesS, finite));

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
