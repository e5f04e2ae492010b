#include "spp/SppTypes.h"

#include <cmath>

namespace obsmill::SPP {

SppTime SppTimeAdd(const SppTime& t, double seconds) {
    double sow = t.secondOfWeek + seconds;
    const double weeks = std::floor(sow / kSecondsPerWeek);
    sow -= weeks * kSecondsPerWeek;
    SppTime r;
    r.week = uint32_t(int64_t(t.week) + int64_t(weeks));
    r.secondOfWeek = sow;
    return r;
}

SppTime SppTimeSub(const SppTime& t, double seconds) { return SppTimeAdd(t, -seconds); }

void SppEpoch::Set(const SppTime& epochTime, const SppObs* source, int count) {
    time = epochTime;
    obs.assign(count > 0 ? size_t(count) : 0, SppObs{});
    for (size_t i = 0; i < obs.size(); ++i) obs[i] = source[i];
    // Selection sort: a strictly smaller PRN replaces the candidate.
    for (size_t i = 0; i < obs.size(); ++i) {
        size_t best = i;
        for (size_t j = i + 1; j < obs.size(); ++j)
            if (obs[j].prn < obs[best].prn) best = j;
        if (best != i) std::swap(obs[i], obs[best]);
    }
}

}  // namespace obsmill::SPP
