/*
 * Computes the quality figures of a GNSS observation file: signal strength, lost epochs, code
 * multipath with cycle slips, completeness, and code and phase noise. Multipath works satellite by
 * satellite through AnalyseSatelliteArcs, whose deviations feed both the satellite's and its
 * group's means. Noise works epoch by epoch: AddNoiseEpoch fills a window of four epochs,
 * ProcessNoiseWindow takes third differences over it and FinishNoise turns the sums into one value
 * per system and signal. ComputeMultipathStats must run before ComputeNoise on the same file,
 * because it gathers m_slipEpochs, at which the noise window is broken.
 */
#include "tools/quality/ObsQualityStats.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/Epoch.h"

#include "core/Satellites.h"
#include "obsio/ObsFileServices.h"

namespace {

// A code-minus-carrier deviation above this (m) is no multipath but a
// blunder or an undetected slip.
constexpr double kDeviationLimitM = 1000.0;
// Consecutive blunders after which the arc's rings are refilled.
constexpr int kOutlierLimit = 3;
// In metres, the unit of the combination: how far a sample may lie from the running mean before it
// counts as a slip.
constexpr double kMwSlipM = 6.88;
// In square metres. The variance is tested before the new sample joins, so a scatter that grows
// too large is reported at the following epoch.
constexpr double kMwVarianceLimit = 2.0;

// Running statistics of one arc. A mean of exactly 0.0 stands for "nothing yet", which
// AnalyseSatelliteArcs reads as the start of an arc.
struct MelbourneWubbena {
    double mean = 0.0;
    double variance = 0.0;
};

// True on a slip (the statistics restart); else the sample joins them.
bool TestMelbourneWubbena(MelbourneWubbena& mw, double value, int n) {
    // The distance test needs at least two samples behind the mean. With n = 0 the value simply
    // becomes the mean and the variance 0, whatever was there before, provided the old variance
    // was within its limit.
    if ((std::fabs(value - mw.mean) > kMwSlipM && n > 1) || mw.variance > kMwVarianceLimit) {
        mw = {};
        return true;
    }
    // Weighted update without stored samples: mean 10 with n = 1 and a value of 12 gives mean 11
    // and variance 0 + 1 / 2 = 0.5. The variance uses the new mean, so the mean must be computed
    // first.
    const double mean = mw.mean * n / (n + 1) + value / (n + 1);
    mw.variance = n * mw.variance / (n + 1) + (value - mean) * (value - mean) / (n + 1);
    mw.mean = mean;
    return false;
}

// True on a jump of the ionospheric residual beyond what dt seconds allow.
bool TestIonosphereJump(double& previous, double residual, double dt) {
    // The limit is in cycles of the first carrier and widens with the gap: 0.20 for 1 s, 1.65 for
    // 30 s. A previous value of 0.0 means there is none to compare with.
    const bool jump = previous != 0.0 && std::fabs(residual - previous) > 0.05 * dt + 0.15;
    previous = jump ? 0.0 : residual;
    return jump;
}

// Divides by the whole ring length, so it is correct only once the ring is full; the caller asks
// for it only when n has reached kArcRing.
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
    // Callers skip a negative group before using it as an array index.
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
        // GLONASS is summed over two signals, the other groups over three.
        const int signals = group == kQualityGlonass ? 2 : 3;
        for (const SatelliteSN& sn : sat->SignalToNoise()) {
            for (int j = 0; j < signals; ++j) {
                const int value = sn.cn0[j];
                // Zero means that no strength was recorded; counting it would pull the average and
                // the minimum down.
                if (value == 0) continue;
                SignalStrengthStats& s = m_strength[static_cast<size_t>(group)][static_cast<size_t>(j)];
                s.sum += value;
                ++s.count;
                // As zeros are skipped above, both limits at 0 can only mean that this is the
                // first value.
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
    // The interval comes in milliseconds and falls back to 1 s when the file gives none.
    const double interval = file.GetInterval() > 0 ? file.GetInterval() / 1000.0 : 1.0;
    // Both ends of the span are epochs: a complete 30 s hour holds 121.
    const int expected = static_cast<int>(std::lround(span / interval)) + 1;
    // A 60 s span at 15 s expects 5 epochs, so 4 found means 1 lost. More epochs than expected
    // give 0, not a negative number.
    m_lostEpochs = std::max(0, expected - file.GetEpochCount());
}

void ObsQualityStats::ComputeMultipathStats(CObsFile& file, const QualityCheckContext& context) {
    m_groups = {};
    m_satellites.assign(kSatelliteSlots, SatelliteQualityStats{});
    m_slipEpochs.clear();
    m_totalSlips = 0;
    m_overallMp1 = m_overallMp2 = 0.0;
    // Means per group, carried across the satellites of the loop; own12 and own13 start afresh for
    // each satellite.
    std::array<DeviationMeans, kQualitySystems> pair12{};
    std::array<DeviationMeans, kQualitySystems> pair13{};
    for (int i = 0; i < file.GetSatelliteCount(); ++i) {
        const CSatellite* sat = file.GetSatellite(i);
        if (!sat) continue;
        const int id = sat->GetId();
        const int group = QualityGroupOf(id);
        // The id is used as an index into m_satellites, so ids beyond its slots are left out
        // together with excluded satellites.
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
        // Only the third signal's value is kept from the pair (1, 3); the first signal's figures
        // stay those of the pair (1, 2).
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
        // Observations per slip. Without slips the observation count itself stands, which also
        // avoids a division by zero.
        g.slipRatio = g.slips > 0 ? g.observations / g.slips : g.observations;
        m_totalSlips += g.slips;
        // Weighted by samples, so a group with few deviations counts little: 300 samples at 0.30 m
        // and 100 at 0.50 m give (90 + 50) / 400 = 0.35 m.
        weighted1 += g.samples * g.mp1;
        weighted2 += g.samples * g.mp2;
        samples += g.samples;
    }
    if (samples > 0) {
        m_overallMp1 = weighted1 / samples;
        m_overallMp2 = weighted2 / samples;
    }
}

// Walks one satellite's records with carrier 1 and carrier k (2 or 3), cutting them into arcs at
// slips. Within an arc each multipath combination is compared with the mean of the kArcRing
// samples before it, and the absolute deviation goes into the running means. The slip counters may
// be null, yet the slip epochs are recorded even then.
void ObsQualityStats::AnalyseSatelliteArcs(const CSatellite& satellite, int k, DeviationMeans& group,
                                           DeviationMeans& own, int* groupSlips, int* satelliteSlips) {
    const int id = satellite.GetId();
    const double f1 = GetFrequencyBand1(id);
    const double fk = k == 2 ? GetFrequencyBand2(id) : GetFrequencyBand3(id);
    // Equal carriers would make alpha 1 and divide by zero in the combinations below.
    if (f1 <= 0.0 || fk <= 0.0 || f1 == fk) return;  // no such pair of carriers
    const double alpha = (f1 / fk) * (f1 / fk);
    const size_t slot = static_cast<size_t>(k - 1);

    MelbourneWubbena mw;
    // Samples in the current arc. It serves as the weight of the running mean, as the ring
    // position (modulo kArcRing) and as the sign that the rings are full.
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
        // Both carriers are needed; without one the record neither extends the arc nor ends it.
        if (l1 == 0.0 || lk == 0.0) continue;

        // Melbourne-Wübbena combination: wide-lane phase minus narrow-lane code, in metres.
        // Geometry and first-order ionosphere cancel, so within an arc it stays level apart from
        // noise, and a slip shows as a step.
        const double mwValue = kSpeedOfLight * (l1 - lk) / (f1 - fk) - (f1 * p1 + fk * pk) / (f1 + fk);
        // Geometry-free phase in cycles of the first carrier. What remains is ionosphere and
        // ambiguity, which change slowly between epochs unless a cycle is lost.
        const double residual = l1 - (f1 / fk) * lk;
        const double l1m = kSpeedOfLight / f1 * l1;
        const double lkm = kSpeedOfLight / fk * lk;
        // Geometry and first-order ionosphere cancel in both combinations, leaving code multipath,
        // noise and a constant from the ambiguities. For GPS L1/L2 alpha is (77 / 60)² = 1.647,
        // the factors are 4.09 and 3.09, and the range vanishes as 1 - 4.09 + 3.09 = 0.
        const double mp1 = p1 - (alpha + 1) / (alpha - 1) * l1m + 2 / (alpha - 1) * lkm;
        const double mpk = pk - 2 * alpha / (alpha - 1) * l1m + (alpha + 1) / (alpha - 1) * lkm;

        // Must be read before the two tests, which overwrite both values. At an arc's start their
        // verdicts are ignored, since there is nothing to compare with.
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
            // Either test may have fired alone, so the state of both is cleared here. The slip's
            // own sample is dropped, and the next usable record starts the new arc.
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
        // The rings are still filling: the sample is stored, but no deviation is formed yet.
        if (n < kArcRing) {
            ring1[static_cast<size_t>(n % kArcRing)] = mp1;
            ringK[static_cast<size_t>(n % kArcRing)] = mpk;
            ++n;
            continue;
        }
        // The means are taken before the new sample replaces the oldest, so it is not compared
        // with itself. This subtracts the arc's constant ambiguity part.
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
            // After a blunder the count stays 0, so the next deviation overwrites this one instead
            // of being averaged with it.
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
            // Running mean: 0.30 over 2 values and a new 0.60 give 0.30 + 0.30 / 3 = 0.40.
            group.first += (d1 - group.first) / group.count;
            group.second += (dk - group.second) / group.count;
            if (!seeded) {
                ++own.count;
                own.first += (d1 - own.first) / own.count;
                own.second += (dk - own.second) / own.count;
            }
        }
        // The fourth blunder in a row sets n to 0 and the rings are filled anew; any good
        // deviation before that resets the count. No slip is counted for this restart.
        if (outlier && ++outliers > kOutlierLimit) {
            n = 0;
            outliers = 0;
        }
    }
}

void ObsQualityStats::ComputeCompleteness(const CObsFile& file) {
    for (int group = 0; group < kQualitySystems; ++group) {
        // A group with nothing expected gets 0.0 rather than a division by zero.
        const int expected = file.GetExpectedCount(group);
        m_completeness[static_cast<size_t>(group)] =
            expected > 0 ? static_cast<double>(file.GetObservedCount(group)) / expected : 0.0;
    }
    int observed = 0, expected = 0;
    // The third BDS set and the satellites of kQualityAbove400 have their own figures above but do
    // not enter the overall one.
    for (int group : {kQualityGps, kQualityBds, kQualityBdsSet2, kQualityGlonass, kQualityGalileo}) {
        observed += file.GetObservedCount(group);
        expected += file.GetExpectedCount(group);
    }
    const bool anyMain = file.GetExpectedCount(kQualityGps) + file.GetExpectedCount(kQualityBds) +
                             file.GetExpectedCount(kQualityGlonass) + file.GetExpectedCount(kQualityGalileo) >
                         0;
    m_overallCompleteness = anyMain && expected > 0 ? static_cast<double>(observed) / expected : 0.0;
}

void ObsQualityStats::ComputeNoise(CObsFile& file, const QualityCheckContext& context) {
    // Sums and results are cleared, but m_slipEpochs is kept, as it is input here.
    m_window.clear();
    m_skipNextNoiseEpoch = false;
    m_noise.assign(kSatelliteSlots, NoiseSums{});
    m_codeNoise = {};
    m_phaseNoise = {};
    CEpoch epoch;
    // The first epoch read is replaced by the next before it is used.
    if (!file.ReadFirstEpoch(&epoch)) return;
    while (file.ReadNextEpoch(&epoch)) {
        // On cancelling FinishNoise is not reached, so the noise values stay at zero instead of
        // showing part of the file.
        if (context.IsCancelled()) return;
        AddNoiseEpoch(epoch.Record());
    }
    FinishNoise();
}

// Returns true when the epoch joined the window, false when it was left out.
bool ObsQualityStats::AddNoiseEpoch(const tag_StaticEpoch& r) {
    if (m_skipNextNoiseEpoch) {
        m_skipNextNoiseEpoch = false;
        return false;
    }
    // Rounded to the nearest second, as the slip epochs are looked up by whole seconds.
    const uint32_t time = static_cast<uint32_t>(std::floor(r.secondOfWeek + 0.5));
    if (m_slipEpochs.count(static_cast<int>(time))) {
        // The slip epoch and the one after it break the differences.
        m_window.clear();
        m_skipNextNoiseEpoch = true;
        return false;
    }
    EpochQC q;
    q.time = time;
    std::array<std::array<double, 3>, kNoiseSystems> codeMean{}, phaseMean{};
    std::vector<std::array<double, 3>> code, phase;
    // Keeps the loop within 60 satellites whatever count the record carries.
    const int count = std::clamp(r.satCount, 0, 60);
    bool anyOfTheSeven = false;
    for (int i = 0; i < count; ++i) {
        const int sat = r.satIndex[i];
        const int sys = GetSatSystem(sat);
        std::array<int, 3> present{};
        std::array<double, 3> p{}, l{};
        for (size_t j = 0; j < 3; ++j) {
            present[j] = r.cn0DbHz[j][i] != 0 ? 1 : 0;
            p[j] = r.codeM[j][i];
            l[j] = r.phaseCycles[j][i];
        }
        q.satellites.push_back(sat);
        q.system.push_back(sys);
        q.present.push_back(present);
        code.push_back(p);
        phase.push_back(l);
        if (sys < 0 || sys > 6) continue;  // the further satellites take no part
        anyOfTheSeven = true;
        for (size_t j = 0; j < 3; ++j) {
            // Only a signal with both code and phase enters the system's mean and its count.
            if (p[j] == 0.0 || l[j] == 0.0) continue;
            ++q.pairs[static_cast<size_t>(sys)][j];
            codeMean[static_cast<size_t>(sys)][j] += p[j];
            phaseMean[static_cast<size_t>(sys)][j] += l[j];
        }
    }
    // Such an epoch leaves the window as it is; windows that then span an uneven gap fail the
    // spacing test in ProcessNoiseWindow.
    if (!anyOfTheSeven) return false;
    for (size_t s = 0; s < kNoiseSystems; ++s)
        for (size_t j = 0; j < 3; ++j)
            if (q.pairs[s][j] > 0) {
                codeMean[s][j] /= q.pairs[s][j];
                phaseMean[s][j] /= q.pairs[s][j];
            }
    q.codeDev.assign(q.satellites.size(), {});
    q.phaseDev.assign(q.satellites.size(), {});
    for (size_t k = 0; k < q.satellites.size(); ++k) {
        const int sys = q.system[k];
        if (sys < 0 || sys > 6) continue;
        for (size_t j = 0; j < 3; ++j) {
            const int n = q.pairs[static_cast<size_t>(sys)][j];
            if (n == 0) continue;
            q.codeDev[k][j] = code[k][j] * (n - 1) / n - codeMean[static_cast<size_t>(sys)][j];
            q.phaseDev[k][j] = phase[k][j] * (n - 1) / n - phaseMean[static_cast<size_t>(sys)][j];
        }
    }
    m_window.push_back(std::move(q));
    while (m_window.size() > 4) m_window.pop_front();
    // The window slides by one epoch, so an epoch can take part in up to four windows.
    if (m_window.size() == 4) ProcessNoiseWindow();
    return true;
}

void ObsQualityStats::ProcessNoiseWindow() {
    const EpochQC& r0 = m_window[0];
    const EpochQC& r1 = m_window[1];
    const EpochQC& r2 = m_window[2];
    const EpochQC& r3 = m_window[3];
    // The lists must agree in order too, because index k has to mean the same satellite in all
    // four epochs.
    for (const EpochQC* r : {&r1, &r2, &r3})
        if (r->satellites != r0.satellites) return;
    // The times are unsigned, so they are subtracted as double. Over the end of the week, 604770
    // followed by 0 gives a negative step, and the window is rejected as uneven.
    const double d10 = double(r1.time) - r0.time, d21 = double(r2.time) - r1.time, d32 = double(r3.time) - r2.time;
    if (std::fabs(d21 - d10) > 0.001 || std::fabs(d32 - d21) > 0.001) return;
    const auto inAll = [&](size_t k, size_t j) {
        return r0.present[k][j] && r1.present[k][j] && r2.present[k][j] && r3.present[k][j];
    };
    for (size_t k = 0; k < r0.satellites.size(); ++k) {
        const int sys = r0.system[k];
        // A satellite without its first signal in all four epochs is passed over entirely, with
        // its other signals.
        if (sys < 0 || sys > 6 || !inAll(k, 0)) continue;
        const int sat = r0.satellites[k];
        if (sat < 0 || sat >= kSatelliteSlots) continue;
        for (size_t j = 0; j < 3; ++j) {
            if (!inAll(k, j)) continue;
            const int n = r0.pairs[static_cast<size_t>(sys)][j];
            if (n == 0) continue;
            // 20 is the sum of the squared factors 1, 3, 3, 1 of the third difference. With n = 5
            // satellites q is 80 / 5 = 16, so the difference is divided by 4; with n = 1 it is 0.
            const int q = (20 * n - 20) / n;
            if (q == 0) continue;  // one satellite alone has nothing to differ from
            const auto third = [&](const std::vector<std::array<double, 3>> EpochQC::*dev) {
                // A third difference over equal steps removes a constant, a linear and a quadratic
                // course, so smooth motion largely drops out and noise remains.
                return std::fabs((r3.*dev)[k][j] - 3 * (r2.*dev)[k][j] + 3 * (r1.*dev)[k][j] - (r0.*dev)[k][j]) /
                       std::sqrt(static_cast<double>(q));
            };
            const double sigmaP = third(&EpochQC::codeDev);
            const double sigmaL = third(&EpochQC::phaseDev);
            // Too large for noise, code in metres and phase in cycles. One value over its limit
            // discards both, so code and phase share one count.
            if (sigmaP > 10.0 || sigmaL > 0.5) continue;
            NoiseSums& sums = m_noise[static_cast<size_t>(sat)];
            ++sums.count[j];
            sums.code[j] += sigmaP * sigmaP;
            sums.phase[j] += sigmaL * sigmaL;
        }
    }
}

void ObsQualityStats::FinishNoise() {
    std::array<NoiseSums, kNoiseSystems> bySystem{};
    for (int sat = 1; sat < kSatelliteSlots; ++sat) {
        const NoiseSums& s = m_noise[static_cast<size_t>(sat)];
        const int sys = GetSatSystem(sat);
        if (sys < 0 || sys >= kNoiseSystems) continue;
        for (size_t j = 0; j < 3; ++j) {
            // Sums are pooled rather than satellite means averaged, so every sample weighs the
            // same however long its satellite was tracked.
            bySystem[static_cast<size_t>(sys)].count[j] += s.count[j];
            bySystem[static_cast<size_t>(sys)].code[j] += s.code[j];
            bySystem[static_cast<size_t>(sys)].phase[j] += s.phase[j];
        }
    }
    for (size_t sys = 0; sys < kNoiseSystems; ++sys)
        for (size_t j = 0; j < 3; ++j) {
            const NoiseSums& s = bySystem[sys];
            if (s.count[j] == 0) continue;
            // Root mean square times a fixed factor: squares summing to 8 over 2 samples give 2 *
            // 0.5 = 1.0. A signal without samples keeps the 0 set by ComputeNoise.
            m_codeNoise[sys][j] = std::sqrt(s.code[j] / s.count[j]) * 0.5;
            m_phaseNoise[sys][j] = std::sqrt(s.phase[j] / s.count[j]) * 0.1;
        }
}
