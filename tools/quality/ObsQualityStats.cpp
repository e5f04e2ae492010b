#include "tools/quality/ObsQualityStats.h"

#include <cmath>

#include "core/Satellites.h"
#include "obsio/ObsFileServices.h"

namespace {

// A code-minus-carrier deviation above this (m) is no multipath but a
// blunder or an undetected slip.
constexpr double kDeviationLimitM = 1000.0;
// Consecutive blunders after which the arc's rings are refilled.
constexpr int kOutlierLimit = 3;
constexpr double kMwSlipM = 6.88;
constexpr double kMwVarianceLimit = 2.0;

struct MelbourneWubbena {
    double mean = 0.0;
    double variance = 0.0;
};

// True on a slip (the statistics restart); else the sample joins them.
bool TestMelbourneWubbena(MelbourneWubbena& mw, double value, int n) {
    if ((std::fabs(value - mw.mean) > kMwSlipM && n > 1) || mw.variance > kMwVarianceLimit) {
        mw = {};
        return true;
    }
    const double mean = mw.mean * n / (n + 1) + value / (n + 1);
    mw.variance = n * mw.variance / (n + 1) + (value - mean) * (value - mean) / (n + 1);
    mw.mean = mean;
    return false;
}

// True on a jump of the ionospheric residual beyond what dt seconds allow.
bool TestIonosphereJump(double& previous, double residual, double dt) {
    const bool jump = previous != 0.0 && std::fabs(residual - previous) > 0.05 * dt + 0.15;
    previous = jump ? 0.0 : residual;
    return jump;
}

double RingMean(const std::array<double, ObsQualityStats::kArcRing>& ring) {
    double sum = 0.0;
    for (double v : ring) sum += v;
    return sum / ObsQualityStats::kArcRing;
}

}  // namespace

int QualityGroupOf(int satIndex) {
    switch (GetSatSystem(satIndex)) {
    case kSysGps: return kQualityGps;
    case kSysBds: return kQualityBds;
    case kSysBds2: return kQualityBdsSet2;
    case kSysBds3: return kQualityBdsSet3;
    case kSysFurther: return kQualityAbove400;
    case kSysGlonass: return kQualityGlonass;
    case kSysGalileo: return kQualityGalileo;
    default: return -1;
    }
}

void ObsQualityStats::ComputeSignalStrengthStats(CObsFile& file, const QualityCheckContext& context) {
    m_strength = {};
    for (int i = 0; i < file.GetSatelliteCount(); ++i) {
        const CSatellite* sat = file.GetSatellite(i);
        if (!sat || context.IsExcluded(sat->GetId())) continue;
        const int group = QualityGroupOf(sat->GetId());
        if (group < 0) continue;
        const int signals = group == kQualityGlonass ? 2 : 3;
        for (const SatelliteSN& sn : sat->SignalToNoise()) {
            for (int j = 0; j < signals; ++j) {
                const int value = sn.cn0[j];
                if (value == 0) continue;
                SignalStrengthStats& s = m_strength[static_cast<size_t>(group)][static_cast<size_t>(j)];
                s.sum += value;
                ++s.count;
                if (s.minimum == 0 && s.maximum == 0) {
                    s.minimum = s.maximum = value;
                } else {
                    if (value < s.minimum) s.minimum = value;
                    if (value > s.maximum) s.maximum = value;
                }
            }
        }
    }
    for (auto& group : m_strength)
        for (SignalStrengthStats& s : group)
            if (s.count > 0) s.average = static_cast<int>(static_cast<float>(s.sum) / static_cast<float>(s.count));
}

void ObsQualityStats::ComputeLostEpochs(const CObsFile& file) {
    const int span = file.GetDuration();
    const double interval = file.GetInterval() > 0 ? file.GetInterval() / 1000.0 : 1.0;
    const int expected = static_cast<int>((span + 1) / interval);
    m_lostEpochs = std::max(0, expected - file.GetEpochCount());
}

void ObsQualityStats::ComputeMultipathStats(CObsFile& file, const QualityCheckContext& context) {
    m_groups = {};
    m_satellites.assign(kSatelliteSlots, SatelliteQualityStats{});
    m_slipEpochs.clear();
    m_totalSlips = 0;
    m_overallMp1 = m_overallMp2 = 0.0;
    std::array<DeviationMeans, kQualitySystems> pair12{};
    std::array<DeviationMeans, kQualitySystems> pair13{};
    for (int i = 0; i < file.GetSatelliteCount(); ++i) {
        const CSatellite* sat = file.GetSatellite(i);
        if (!sat) continue;
        const int id = sat->GetId();
        const int group = QualityGroupOf(id);
        if (group < 0 || id >= kSatelliteSlots || context.IsExcluded(id)) continue;
        GroupQualityStats& g = m_groups[static_cast<size_t>(group)];
        SatelliteQualityStats& s = m_satellites[static_cast<size_t>(id)];
        g.observations += static_cast<int>(sat->PhaseRecords().size());

        DeviationMeans own12;
        AnalyseSatelliteArcs(*sat, 2, pair12[static_cast<size_t>(group)], own12, &g.slips, &s.slips);
        s.mp1 = own12.first;
        s.mp2 = own12.second;
        if (group == kQualityBdsSet3) continue;  // no third signal
        DeviationMeans own13;
        // The second BDS set's third-signal slips repeat those of its pair (1, 2).
        const bool countSlips = group != kQualityBdsSet2;
        AnalyseSatelliteArcs(*sat, 3, pair13[static_cast<size_t>(group)], own13, countSlips ? &g.slips : nullptr,
                             countSlips ? &s.slips : nullptr);
        s.mp5 = own13.second;
    }
    double weighted1 = 0.0, weighted2 = 0.0;
    int samples = 0;
    for (size_t group = 0; group < m_groups.size(); ++group) {
        GroupQualityStats& g = m_groups[group];
        g.mp1 = pair12[group].first;
        g.mp2 = pair12[group].second;
        g.samples = pair12[group].count;
        g.mp5 = pair13[group].second;
        g.slipRatio = g.slips > 0 ? g.observations / g.slips : g.observations;
        m_totalSlips += g.slips;
        weighted1 += g.samples * g.mp1;
        weighted2 += g.samples * g.mp2;
        samples += g.samples;
    }
    if (samples > 0) {
        m_overallMp1 = weighted1 / samples;
        m_overallMp2 = weighted2 / samples;
    }
}

void ObsQualityStats::AnalyseSatelliteArcs(const CSatellite& satellite, int k, DeviationMeans& group,
                                           DeviationMeans& own, int* groupSlips, int* satelliteSlips) {
    const int id = satellite.GetId();
    const double f1 = GetFrequencyBand1(id);
    const double fk = k == 2 ? GetFrequencyBand2(id) : GetFrequencyBand3(id);
    if (f1 <= 0.0 || fk <= 0.0 || f1 == fk) return;  // no such pair of carriers
    const double alpha = (f1 / fk) * (f1 / fk);
    const size_t slot = static_cast<size_t>(k - 1);

    MelbourneWubbena mw;
    int n = 0;
    double previousResidual = 0.0;
    std::array<double, kArcRing> ring1{};
    std::array<double, kArcRing> ringK{};
    int outliers = 0;
    double previousTime = 0.0;
    for (const SatellitePhase& e : satellite.PhaseRecords()) {
        if (!e.used && id <= 400) continue;
        const double dt = std::fabs(e.time - previousTime);
        previousTime = e.time;
        const double p1 = e.pseudorange[0], l1 = e.phase[0];
        const double pk = e.pseudorange[slot], lk = e.phase[slot];
        if (l1 == 0.0 || lk == 0.0) continue;

        const double mwValue = kSpeedOfLight * (l1 - lk) / (f1 - fk) - (f1 * p1 + fk * pk) / (f1 + fk);
        const double residual = l1 - (f1 / fk) * lk;
        const double l1m = kSpeedOfLight / f1 * l1;
        const double lkm = kSpeedOfLight / fk * lk;
        const double mp1 = p1 - (alpha + 1) / (alpha - 1) * l1m + 2 / (alpha - 1) * lkm;
        const double mpk = pk - 2 * alpha / (alpha - 1) * l1m + (alpha + 1) / (alpha - 1) * lkm;

        const bool arcStart = mw.mean == 0.0 || previousResidual == 0.0;
        const bool mwSlip = TestMelbourneWubbena(mw, mwValue, n);
        const bool ionoSlip = TestIonosphereJump(previousResidual, residual, dt);
        if (arcStart) {
            ring1[static_cast<size_t>(n % kArcRing)] = mp1;
            ringK[static_cast<size_t>(n % kArcRing)] = mpk;
            ++n;
            continue;
        }
        if (mwSlip || ionoSlip) {
            mw = {};
            previousResidual = 0.0;
            n = 0;
            outliers = 0;
            ring1 = {};
            ringK = {};
            if (groupSlips) ++*groupSlips;
            if (satelliteSlips) ++*satelliteSlips;
            m_slipEpochs.insert(static_cast<int>(e.time));
            continue;
        }
        if (n < kArcRing) {
            ring1[static_cast<size_t>(n % kArcRing)] = mp1;
            ringK[static_cast<size_t>(n % kArcRing)] = mpk;
            ++n;
            continue;
        }
        const double m1 = RingMean(ring1);
        const double mk = RingMean(ringK);
        ring1[static_cast<size_t>(n % kArcRing)] = mp1;
        ringK[static_cast<size_t>(n % kArcRing)] = mpk;
        ++n;
        const double d1 = std::fabs(mp1 - m1);
        const double dk = std::fabs(mpk - mk);
        const bool blunder = d1 > kDeviationLimitM || dk > kDeviationLimitM;
        bool outlier = false;
        // The satellite's first deviation seeds its means; counting it again
        // below would weigh it twice in the mean.
        const bool seeded = own.count == 0;
        if (seeded) {
            own.first = d1;
            own.second = dk;
            if (!blunder) own.count = 1;
        }
        if (group.count == 0) {
            group.first = d1;
            group.second = dk;
            if (!blunder) {
                group.count = 1;
                outliers = 0;
            } else {
                outlier = true;
            }
        } else if (blunder) {
            outlier = true;
        } else {
            outliers = 0;
            ++group.count;
            group.first += (d1 - group.first) / group.count;
            group.second += (dk - group.second) / group.count;
            if (!seeded) {
                ++own.count;
                own.first += (d1 - own.first) / own.count;
                own.second += (dk - own.second) / own.count;
            }
        }
        if (outlier && ++outliers > kOutlierLimit) {
            n = 0;
            outliers = 0;
        }
    }
}

void ObsQualityStats::ComputeCompleteness(const CObsFile& file) {
    for (int group = 0; group < kQualitySystems; ++group) {
        const int expected = file.GetExpectedCount(group);
        m_completeness[static_cast<size_t>(group)] =
            expected > 0 ? static_cast<double>(file.GetObservedCount(group)) / expected : 0.0;
    }
    int observed = 0, expected = 0;
    for (int group : {kQualityGps, kQualityBds, kQualityBdsSet2, kQualityGlonass, kQualityGalileo}) {
        observed += file.GetObservedCount(group);
        expected += file.GetExpectedCount(group);
    }
    const bool anyMain = file.GetExpectedCount(kQualityGps) + file.GetExpectedCount(kQualityBds) +
                             file.GetExpectedCount(kQualityGlonass) + file.GetExpectedCount(kQualityGalileo) >
                         0;
    m_overallCompleteness = anyMain && expected > 0 ? static_cast<double>(observed) / expected : 0.0;
}
