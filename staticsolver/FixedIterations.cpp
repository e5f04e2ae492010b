// The wide-lane iteration (position and real wide-lane ambiguities from code
// and wide-lane phase) and the fixed-ambiguity iteration (position,
// troposphere, GLONASS channel bias and optional ionosphere from phases with
// integer ambiguities), with the troposphere differences it refreshes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "AmbiguityBook.h"
#include "Atmosphere.h"
#include "FloatSolution.h"
#include "XVectorSolve.h"

namespace basalt {

namespace {

constexpr double kAbsent = 1e-20;
constexpr double kRejectedSigma = 99.0;
constexpr double kSigmaScale = 3.5;
constexpr double kSigmaFloor = 0.02;        // m
constexpr double kCodeWeightShare = 0.01;
constexpr double kCodeAgreement = 10.0;     // m, largest P1 - P2 of a usable wide lane
constexpr double kUnsolvedSigma = 0.999;
constexpr double kIonoWeightLoose = 0.01;     // per epoch: ten times a phase's sigma
constexpr double kIonoWeightKnown = 100.0;    // the delay as good as known
constexpr double kIonoWeightLengthM = 30000.0;

bool IsGlonassIndex(int sat) { return sat >= 38 && sat <= 61; }

int32_t TenthMillimetres(double metres)
{
    const double v = std::trunc(metres * 10000.0);
    if (!std::isfinite(v)) return 0;
    return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

}  // namespace

double IonosphereConstraintWeight(double baselineM)
{
    // The double-differenced delay grows with the distance between the
    // stations: held almost known on short baselines, down to a hundredth
    // of a phase's weight on long ones, where the two carriers decide.
    if (!(baselineM > 0.0)) return kIonoWeightKnown;
    const double w = (kIonoWeightLengthM / baselineM) * (kIonoWeightLengthM / baselineM);
    return std::clamp(w, kIonoWeightLoose, kIonoWeightKnown);
}

int XVectorSolve::WideLaneIteration(int& accepted, double& sigma, int* biasFactors, int& positionUnknowns,
                                    MATRIX& normal, VECTOR& rhs, double* wideLane, int& rejected)
{
    const int n = IterationSatellites();
    if (2 * n > kAmbiguitySlots) return -1;
    const int p = settings.tropoOption == 2 ? 4 : 3;
    positionUnknowns = p;
    const int u = p + n;
    StartNormals(u, normal, rhs);
    const double s = std::max(kSigmaScale * sigma, kSigmaFloor);
    accepted = rejected = 0;
    double sum = 0.0;
    std::fill(biasFactors, biasFactors + kBiasFactorSlots, 0);
    std::vector<int> perSatellite(size_t(n), 0);

    for (int e = 0; e < solutionEpochs; ++e) {
        for (int i = 0; i < n; ++i) {
            CDimension* arc = ArcAt(i);
            if (!arc || e < arc->firstEpoch || e > arc->lastEpoch) continue;
            tag_ObsEntry* entry = arc->ring.At(e);
            double lambda[3], f[3];
            if (!entry || !Wavelengths(arc->sat, lambda, f)) continue;
            const double w = ObservationWeight(arc->sat, entry->elevation);
            arc->weight = w;
            const EntryValues v = arc->ReadEntry(e);
            if (!v.pair[0] || !v.pair[1] || std::fabs(v.code[0] - v.code[1]) > kCodeAgreement) continue;
            biasFactors[i] = ChannelDifference(carriers, *arc) * 2;
            const double lambdaW = kSpeedOfLight / (f[0] - f[1]);
            const double k = -(1.0 - (lambda[1] / lambda[0]) * (lambda[1] / lambda[0]));
            const DdRow dd = DdGeometryRow(true, *arc, e);
            const double R = dd.computed, I = dd.secondDelay;
            const double gate = 100.0 * s + 0.5;

            const double r1 = v.code[0] - (R - I);
            if (!(std::fabs(r1) <= gate)) {
                ++rejected;
                continue;
            }
            AccumulateNormals(normal, rhs, p, kCodeWeightShare * w, r1, -1, 0.0, dd.row);
            const double r2 = v.code[1] - (R - k * I);
            if (!(std::fabs(r2) <= gate)) {
                ++rejected;
                continue;
            }
            AccumulateNormals(normal, rhs, p, kCodeWeightShare * w, r2, -1, 0.0, dd.row);

            double& NW = wideLane[i];
            double r = (v.phase[0] - v.phase[1] - NW) * lambdaW - (k * I + R);
            if (std::fabs(NW) <= kAbsent) {
                NW = r / lambdaW;
                r -= (r / lambdaW) * lambdaW;
            }
            if (!(std::fabs(r) <= s)) {
                ++rejected;
                continue;
            }
            entry->mark[0] = ResidualMark(r);
            sum += r * r;
            AccumulateNormals(normal, rhs, p, w, r, i, lambdaW, dd.row);
            ++perSatellite[size_t(i)];
            ++accepted;
        }
    }

    if (accepted < u) return -1;
    if (DisableSilentArcs(perSatellite)) {
        sigma = kRejectedSigma;
        std::fill(wideLane, wideLane + kAmbiguitySlots, 0.0);
        return 1;
    }
    VECTOR x;
    if (!SolveNormals(normal, rhs, x)) return -1;
    ApplyPositionUpdate(p, x);
    for (int i = 0; i < n; ++i) wideLane[i] += *x[p + i];
    const double omega = QuadraticForm(sum, rhs, x);
    sigma = accepted - u < 1 ? std::sqrt(omega) : std::sqrt(omega / (accepted - u));
    return 0;
}

bool XVectorSolve::FixedIonosphereUnknowns(int kind) const
{
    const int mode = settings.processingMode;
    return (mode == kModeTwoCarriers && settings.longBaselineFlag == 1) || (mode == kModeIonoParam && kind == 1);
}

bool XVectorSolve::FixedCarriersApart(int kind) const
{
    // Within 3 km the double-differenced ionosphere is nil, as the
    // two-carrier strategy takes it there: the ionosphere-free sum of two
    // held carriers would only carry their antenna and multipath errors
    // about three times over.
    return settings.processingMode == kModeTwoCarriers || FixedIonosphereUnknowns(kind) ||
           (kind == 1 && settings.longBaselineFlag == 0);
}

int XVectorSolve::FixedIteration(int kind, MATRIX& normal, double& sigma, double& glonassBias, int& accepted,
                                 int& rejected, double* ionosphere, const double* ionosphereFloat)
{
    const int n = IterationSatellites();
    if (2 * n > kAmbiguitySlots) return -1;
    const int p = settings.tropoOption == 2 ? 4 : 3;
    const int mode = settings.processingMode;
    bool anyGlonass = false;
    for (int i = 0; i < n; ++i) anyGlonass = anyGlonass || IsGlonassIndex(ArcAt(i)->sat);
    // Receivers of one kind share their channel biases: they cancel.
    const bool sameReceivers = baseFileKind != 0 && baseFileKind == roverFileKind;
    const int biasColumns = anyGlonass && !sameReceivers ? 1 : 0;
    // The ionosphere unknowns are never free: a free delay per satellite
    // leaves the position to the ionosphere-free combination, which
    // multiplies every carrier-dependent error (antenna phase centres,
    // multipath) by about 2.5 on short sessions. Each carries the float
    // solution's constraint instead, epoch by epoch as the float does:
    // towards the float's value (0 where it has none), weighted by the
    // baseline length.
    const int m = FixedIonosphereUnknowns(kind) ? n : 0;
    // Integers fixed after the wide lane hold both carriers (the second
    // from the wide lane): the ionosphere-parameter strategy, and the
    // others within 3 km, solve them apart, like the two-carrier strategy,
    // rather than through their ionosphere-free sum.
    const bool bothCarriers = FixedCarriersApart(kind);
    const double ionoWeight = m > 0 ? IonosphereConstraintWeight(Norm(Minus(Xyz{roverPosition[0], roverPosition[1], roverPosition[2]},
                                                           Xyz{basePosition[0], basePosition[1], basePosition[2]}))) : 0.0;
    const int known = p + biasColumns;   // unknowns carried by the design row
    const int u = known + m;
    VECTOR rhs;
    StartNormals(u, normal, rhs);
    const double s = std::max(kSigmaScale * sigma, kSigmaFloor);
    const double rover[3] = {roverPosition[0], roverPosition[1], roverPosition[2]};
    const Blh geo = XyzToBlh(Xyz{rover[0], rover[1], rover[2]});
    accepted = rejected = 0;
    double sum = 0.0;

    for (int e = 0; e < solutionEpochs; ++e) {
        for (int i = 0; i < n; ++i) {
            CDimension* arc = ArcAt(i);
            if (!arc || e < arc->firstEpoch || e > arc->lastEpoch) continue;
            tag_ObsEntry* entry = arc->ring.At(e);
            double lambda[3], f[3];
            if (!entry || !Wavelengths(arc->sat, lambda, f)) continue;
            const int dk = ChannelDifference(carriers, *arc);
            const EntryValues v = arc->ReadEntry(e);
            double phase, wavelength, N;
            bool usable;
            if (kind == 1 && !bothCarriers) {
                phase = entry->wideLane;
                wavelength = kSpeedOfLight / (f[0] + f[1]);
                N = arc->fixedAmbiguity[0];
                usable = (entry->flags & kWideLaneUsable) != 0;
            } else if (mode == 2) {
                phase = v.phase[1];
                wavelength = lambda[1];
                N = arc->fixedAmbiguity[1];
                usable = v.pair[1];
            } else {
                phase = v.phase[0];
                wavelength = lambda[0];
                N = arc->fixedAmbiguity[0];
                usable = v.pair[0];
            }
            StoreTroposphereDifferences(kind, *arc, e, EpochTime(e), f[0], rover, geo.lat, geo.lon, geo.h);
            const DdRow dd = DdGeometryRow(true, *arc, e);
            const double R = dd.computed;
            arc->modeWord = mode;
            const double Ii = m > 0 ? ionosphere[i] : 0.0;
            double row[5] = {dd.row[0], dd.row[1], dd.row[2], dd.row[3], 0.0};
            if (biasColumns) row[p] = IsGlonassIndex(arc->sat) ? dk : 0.0;
            const int ionoColumn = m > 0 ? i : -1;

            if (usable) {
                const double r = (phase - N) * wavelength - R - glonassBias * dk - Ii;
                if (!(std::fabs(r) <= s)) {
                    ++rejected;
                } else {
                    entry->mark[0] = ResidualMark(r);
                    sum += r * r;
                    AccumulateNormals(normal, rhs, known, 1.0, r, ionoColumn, 1.0, row);
                    ++accepted;
                }
            } else {
                entry->mark[0] = 0;
            }

            if (bothCarriers && v.pair[1]) {
                const double gamma = (lambda[1] / lambda[0]) * (lambda[1] / lambda[0]);
                const double r2 = (v.phase[1] - arc->fixedAmbiguity[1]) * lambda[1] - R - glonassBias * dk - gamma * Ii;
                arc->kindWord = 2;
                if (!(std::fabs(r2) <= s)) {
                    ++rejected;
                } else {
                    entry->mark[1] = ResidualMark(r2);
                    sum += r2 * r2;
                    AccumulateNormals(normal, rhs, known, 1.0, r2, ionoColumn, gamma, row);
                    ++accepted;
                    if (m > 0) {
                        const double prior = ionosphereFloat ? ionosphereFloat[i] : 0.0;
                        const double none[4] = {};
                        AccumulateNormals(normal, rhs, known, ionoWeight, prior - Ii, i, 1.0, none);
                    }
                }
            } else {
                entry->mark[1] = 0;
            }
        }
    }

    if (accepted < n) return -1;
    VECTOR x;
    if (!SolveNormals(normal, rhs, x)) return -1;
    ApplyPositionUpdate(p, x);
    if (biasColumns) glonassBias += *x[p];
    for (int i = 0; i < m; ++i) ionosphere[i] += *x[known + i];
    const double omega = QuadraticForm(sum, rhs, x);
    const int redundancy = accepted - u;
    sigma = redundancy >= 1 && omega > 0.0 ? std::sqrt(omega / redundancy) : kUnsolvedSigma;
    return 0;
}

int XVectorSolve::StoreTroposphereDifferences(int /*kind*/, CDimension& arc, int epoch, double time,
                                              double frequencyHz, const double rover[3], double latitude,
                                              double longitude, double height)
{
    tag_ObsEntry* e = arc.ring.At(epoch);
    // An unpaired entry has no reference position to difference against.
    if (!e || e->refRange == 0.0) return 0;
    const Xyz receiver{rover[0], rover[1], rover[2]};
    const Blh geo{latitude, longitude, height};
    const bool iono = ionoOption != 0;
    const AtmosphereResult own =
        AtmosphereDelays(orbit, time, Xyz{e->satX, e->satY, e->satZ}, receiver, geo, kTropoHopfield, iono, frequencyHz);
    const AtmosphereResult ref =
        AtmosphereDelays(orbit, time, Xyz{e->refX, e->refY, e->refZ}, receiver, geo, kTropoHopfield, iono, frequencyHz);
    e->roverFirst = TenthMillimetres(own.troposphereAndRelativity - ref.troposphereAndRelativity);
    e->roverSecond = TenthMillimetres(own.ionosphere - ref.ionosphere);
    return 0;
}

}  // namespace basalt
