// The float double-difference solution: rover position, optional zenith
// troposphere and real-valued ambiguities from all epochs at once, with one
// observable per satellite or with both carriers and ionosphere weighting.
#include "FloatSolution.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "XVectorSolve.h"

namespace basalt {

namespace {

// Threshold below which a value counts as nothing: an ambiguity this small has not been seeded
// yet, and an observation weight this small drops the observation.
constexpr double kAbsent = 1e-20;
constexpr double kPi = 3.14159265358979323846;
// Handed back as sigma when satellites were disabled. The gates scale with the incoming sigma, so
// a pass started from 99 accepts almost everything again.
constexpr double kRejectedSigma = 99.0;
constexpr double kSingleSigmaFloor = 0.03;   // m
constexpr double kIonoSigmaFloor = 0.02;     // m
// A weight of 0.01 means a code residual counts as if its sigma were ten times that of a phase.
constexpr double kCodeWeightShare = 0.01;
constexpr double kPhaseSigmaM = 0.003;          // a carrier phase, against which the prior is weighed
constexpr double kIonosphereGradient = 1e-6;    // a quiet ionosphere's double difference, per metre of baseline
constexpr double kIonosphereFloorM = 0.001;
constexpr double kRoverConstraintRadius = 3.0;   // m
constexpr double kCodeAgreement = 10.0;          // m, largest P2 - P1 of an ionosphere-free code

bool IsGlonassIndex(int sat) { return sat >= 38 && sat <= 61; }

// The iterations form the phase residual as (phase - N) * wavelength - (ionoCoefficient * iono +
// R), so these fields must all describe the same carrier or combination.
struct FloatObservable {
    double phase = 0.0;            // cycles
    double wavelength = 0.0;       // m
    double code = 0.0;             // m, 0 = none
    double ionoCoefficient = 0.0;  // of the first-carrier ionosphere model value
    bool usable = false;
    int biasMultiplier = 9;        // of the channel difference
};

/// The one observable of an epoch: the wide-lane-fixed combination, the
/// second carrier (mode 2) or the first carrier.
FloatObservable ChooseObservable(bool wideLaneFixed, int mode, const tag_ObsEntry& entry, const EntryValues& v,
                                 const double lambda[3], const double f[3])
{
    FloatObservable o;
    if (wideLaneFixed) {
        o.phase = entry.wideLane;
        // The wavelength belongs to the sum of the two frequencies, about 0.107 m for GPS L1 and
        // L2. ionoCoefficient stays 0 here, as the caller passes no ionosphere for this
        // combination.
        o.wavelength = kSpeedOfLight / (f[0] + f[1]);
        o.usable = (entry.flags & kWideLaneUsable) != 0;
        const double p1 = v.code[0], p2 = v.code[1];
        // Ionosphere-free code when the two codes agree; else the first alone.
        o.code = v.pair[0] && v.pair[1] && std::fabs(p2 - p1) < kCodeAgreement
                     ? p1 - f[1] * f[1] / (f[0] * f[0] - f[1] * f[1]) * (p2 - p1)
                     : p1;
    } else if (mode == 2) {
        o.phase = v.phase[1];
        o.wavelength = lambda[1];
        o.code = v.code[1];
        // A phase is advanced by the ionosphere, hence the minus sign, and the delay grows with
        // the square of the wavelength: for GPS L2 against L1 the coefficient is about -1.647.
        o.ionoCoefficient = -(lambda[1] / lambda[0]) * (lambda[1] / lambda[0]);
        o.usable = v.pair[1];
        o.biasMultiplier = 7;
    } else {
        o.phase = v.phase[0];
        o.wavelength = lambda[0];
        o.code = v.code[0];
        o.ionoCoefficient = -1.0;
        o.usable = v.pair[0];
    }
    return o;
}

}  // namespace

double ObservationWeight(int sat, uint8_t elevationDeg)
{
    // An elevation of 30 degrees gives 0.5 and one of 0 gives 0, which FloatIteration then skips
    // as an absent weight.
    double w = std::sin(elevationDeg * kPi / 180.0);
    if (sat > 38 && sat < 61) w *= 0.5;
    return w;
}

double IonosphereFloatWeight(double baselineM)
{
    // A baseline that is not finite is taken as zero length and so gets the floor. Up to 1 km the
    // delay is 1 mm and the weight 9; at 10 km it is 10 mm and the weight 0.09.
    const double length = std::isfinite(baselineM) ? baselineM : 0.0;
    const double delay = std::max(kIonosphereFloorM, kIonosphereGradient * length);
    return (kPhaseSigmaM / delay) * (kPhaseSigmaM / delay);
}

int16_t ResidualMark(double residual)
{
    // NaN has to be caught first: it would fail both comparisons below and reach the integer cast,
    // whose result is then undefined. The 3 m limit keeps the product inside 16 bits; 0.0123 m
    // becomes 123.
    if (std::isnan(residual)) return 0;
    if (residual > 3.0) return 30000;
    if (residual < -3.0) return -30000;
    return int16_t(residual * 10000.0);
}

int ChannelDifference(const CCarrierPlan& carriers, const CDimension& arc)
{
    // Both ends of the difference must be GLONASS, since a channel number exists for neither side
    // otherwise. The iterations multiply the result by 9 or 7 to fill biasFactors.
    if (!IsGlonassIndex(arc.sat) || !IsGlonassIndex(arc.refSat)) return 0;
    return carriers.GloChannel(arc.sat) - carriers.GloChannel(arc.refSat);
}

void AccumulateObservation2(MATRIX& N, VECTOR& b, int p, double w, double y, int c1, double k1, int c2, double k2,
                            const double* a)
{
    // The matrix is expected to be square, because an unknown's column index is also used as its
    // row index. Both checks come before the first write, so a throw leaves N and b unchanged.
    const int cols = N.Cols();
    if (p < 0 || p > cols || p > N.Rows()) throw kMatrixSizeError;
    if (b.Count() < cols) throw kVectorSizeError;
    for (int i = 0; i < p; ++i) {
        double* Ni = N[i];
        for (int j = 0; j < p; ++j) Ni[j] += w * a[i] * a[j];
        *b[i] += w * a[i] * y;
    }
    // Column p + c exists only below the column count.
    if ((c1 >= 0 && p + c1 >= cols) || (c2 >= 0 && p + c2 >= cols)) return;
    // Adds one further unknown: its coupling with the first p unknowns in both triangles, its
    // diagonal term and its right-hand side. The matrix stays symmetric.
    const auto extra = [&](int c, double k) {
        const int j = p + c;
        double* Nj = N[j];
        for (int i = 0; i < p; ++i) {
            N[i][j] += w * k * a[i];
            Nj[i] += w * k * a[i];
        }
        Nj[j] += w * k * k;
        *b[j] += w * k * y;
    };
    if (c1 >= 0) extra(c1, k1);
    if (c2 >= 0) extra(c2, k2);
    // The two extra unknowns also couple with each other. With w = 1, k1 = -1 and k2 = 0.19 the
    // diagonals gain 1 and 0.0361 and both mirrored cells gain -0.19.
    if (c1 >= 0 && c2 >= 0) {
        N[p + c1][p + c2] += w * k1 * k2;
        N[p + c2][p + c1] += w * k1 * k2;
    }
}

bool SolveNormals(const MATRIX& N, const VECTOR& b, VECTOR& x)
{
    MATRIX inverse;
    try {
        N.Inverse(inverse);
    } catch (int code) {
        // Only the size code is read as a singular matrix; other codes go on to the caller.
        if (code != kMatrixSizeError) throw;
        return false;   // a zero or non-finite pivot: nothing is solved
    }
    // x is overwritten even when the finite check then fails, so a caller must test the result
    // before using x. Both iterations return before applying it.
    x = Multiply(inverse, b);
    for (int i = 0; i < x.Count(); ++i)
        if (!std::isfinite(*x[i])) return false;
    return true;
}

double QuadraticForm(double sum, const VECTOR& b, const VECTOR& x)
{
    const double omega = sum + *b[0] * *x[0];
    return omega < 0.0 ? sum : omega;
}

int XVectorSolve::IterationSatellites()
{
    // Marks are cleared in all groups but the last.
    for (int g = 0; g < kGroupCount - 1; ++g) ClearGroupMarks(groups[g]);
    int n = 0;
    while (ArcAt(n)) ++n;
    // Satellites are numbered from 0 up to the first index without an arc. That index i also
    // selects the satellite's normal-equation column and its slots in the ambiguity and bias
    // arrays.
    return n;
}

void XVectorSolve::StartNormals(int unknowns, MATRIX& normal, VECTOR& rhs)
{
    normal.Resize(unknowns, unknowns);
    // Observations are only ever added in, so both must start from zero.
    normal.Fill(0.0);
    rhs.Resize(unknowns);
    rhs.Fill(0.0);
}

bool XVectorSolve::DisableSilentArcs(const std::vector<int>& perSatellite)
{
    bool any = false;
    // An arc without an accepted phase would leave an empty ambiguity column and a singular
    // matrix. The caller therefore abandons the pass instead of solving when this returns true.
    for (size_t i = 0; i < perSatellite.size(); ++i)
        if (perSatellite[i] == 0) {
            if (CDimension* arc = ArcAt(int(i))) arc->disabled = 1;
            any = true;
        }
    return any;
}

void XVectorSolve::ApplyPositionUpdate(int p, const VECTOR& x)
{
    // x holds corrections to the current values, not new values. Element 3 is the troposphere only
    // when p is 4; with p = 3 it belongs to the first satellite.
    for (int c = 0; c < 3; ++c) roverPosition[c] += *x[c];
    if (p == 4) tropoUnknown += *x[3];
}

void XVectorSolve::AddRoverConstraint(MATRIX& normal, VECTOR& rhs)
{
    if (extraOptionFlag == 0) return;
    double d2 = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double d = roverPosition[c] - roverStartPosition[c];
        d2 += d * d;
    }
    // The weight grows with the number of epochs, so the constraint keeps its share against the
    // observations of a longer session.
    const double w = solutionEpochs / extraOptionValue;
    // A divisor of zero would put an infinite weight into the equations.
    if (!(std::sqrt(d2) < kRoverConstraintRadius) || !std::isfinite(w) || !(w > 0.0)) return;
    for (int c = 0; c < 3; ++c) roverPosition[c] = roverStartPosition[c];
    const double row[3] = {1.0, 1.0, 1.0};
    AccumulateNormals(normal, rhs, 3, w, 0.0, -1, 0.0, row);
}

// One linearised pass over all epochs. Returns 0 after applying the corrections, 1 when arcs were
// disabled and the ambiguities cleared so that a new pass is needed, and -1 when nothing could be
// solved. sigma is read as the gate scale and rewritten on success.
int XVectorSolve::FloatIteration(int wideLaneFixed, int& accepted, int& rejected, double& sigma, int* biasFactors,
                                 int& positionUnknowns, MATRIX& normal, VECTOR& rhs, double* ambiguities)
{
    const int n = IterationSatellites();
    // The caller's arrays hold 300 ambiguities: more satellites cannot be solved.
    if (2 * n > kAmbiguitySlots) return -1;
    const int p = settings.tropoOption == 2 ? 4 : 3;
    positionUnknowns = p;
    // Position, optional troposphere, then one ambiguity per satellite: 10 satellites with
    // troposphere make 14 unknowns.
    const int u = p + n;
    StartNormals(u, normal, rhs);
    const double s = std::max(weightScale * sigma, kSingleSigmaFloor);
    accepted = rejected = 0;
    double sum = 0.0;
    std::fill(biasFactors, biasFactors + kBiasFactorSlots, 0);
    std::vector<int> perSatellite(size_t(n), 0);
    const int mode = settings.processingMode;

    // Runs ahead of the epoch loop because it may move roverPosition, the point to which the
    // solved corrections are added.
    AddRoverConstraint(normal, rhs);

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
            // Mode 2 works on the second carrier and may go on without a first-carrier pair.
            if (w < kAbsent || (!v.pair[0] && mode != 2)) continue;
            const DdRow dd = DdGeometryRow(true, *arc, e);
            const int dk = ChannelDifference(carriers, *arc);
            const FloatObservable o = ChooseObservable(wideLaneFixed == 1, mode, *entry, v, lambda, f);
            biasFactors[i] = dk * o.biasMultiplier;
            const double iono = wideLaneFixed == 1 ? 0.0 : dd.secondDelay;
            const double R = dd.computed;
            // Code rows carry no ambiguity column and enter neither sum nor accepted, so the later
            // redundancy test counts phases alone. At the 0.03 m floor the gate is 2 m.
            if (settings.useCode == 1 && o.code != 0.0) {
                const double r = o.code - (R - iono);
                if (std::fabs(r) < 50.0 * s + 0.5)
                    AccumulateNormals(normal, rhs, p, kCodeWeightShare * w, r, -1, 0.0, dd.row);
            }
            if (!o.usable) continue;
            double& N = ambiguities[i];
            double r = (o.phase - N) * o.wavelength - (o.ionoCoefficient * iono + R);
            // The first usable phase seeds an unset ambiguity with its whole residual: 1.9 m at
            // 0.19 m per cycle gives 10 cycles. Its residual then falls to about zero and passes
            // the gate; later epochs are measured against that seed.
            if (std::fabs(N) <= kAbsent) {
                N = r / o.wavelength;
                r -= (r / o.wavelength) * o.wavelength;
            }
            // A low weight widens the gate: at s = 0.03 m it is about 0.042 m for weight 1 and
            // 0.06 m for weight 0.5. A NaN residual fails the comparison and is rejected.
            if (w * r * r < 2.0 * s * s) {
                sum += w * r * r;
                entry->mark[0] = ResidualMark(r);
                AccumulateNormals(normal, rhs, p, w, r, i, o.wavelength, dd.row);
                ++perSatellite[size_t(i)];
                ++accepted;
            } else {
                ++rejected;
            }
        }
    }

    if (accepted < u) return -1;
    if (DisableSilentArcs(perSatellite)) {
        sigma = kRejectedSigma;
        std::fill(ambiguities, ambiguities + kAmbiguitySlots, 0.0);
        return 1;
    }
    VECTOR x;
    if (!SolveNormals(normal, rhs, x)) return -1;
    ApplyPositionUpdate(p, x);
    for (int i = 0; i < n; ++i) ambiguities[i] += *x[p + i];
    const double omega = QuadraticForm(sum, rhs, x);
    // Without redundancy the division would be by zero, so the plain root is used. With 100
    // accepted, 14 unknowns and omega 0.0086, sigma is 0.01 m.
    sigma = accepted - u < 1 ? std::sqrt(omega) : std::sqrt(omega / (accepted - u));
    return 0;
}

int XVectorSolve::FloatIterationIono(int /*flag*/, int& accepted, int& rejected, double& sigma, int* biasFactors,
                                     int& positionUnknowns, MATRIX& normal, VECTOR& rhs, double* ambiguities,
                                     double* ionosphere)
{
    const int n = IterationSatellites();
    if (2 * n > kAmbiguitySlots) return -1;
    const int p = settings.tropoOption == 2 ? 4 : 3;
    positionUnknowns = p;
    // Column order after the position block is n delays, n first-carrier ambiguities, n
    // second-carrier ambiguities. With p = 3 and n = 5 they start at 3, 8 and 13, and u is 18.
    const int u = p + 3 * n;
    StartNormals(u, normal, rhs);
    const double s = std::max(weightScale * sigma, kIonoSigmaFloor);
    accepted = rejected = 0;
    double sum = 0.0;
    std::fill(biasFactors, biasFactors + kBiasFactorSlots, 0);
    std::vector<int> perSatellite(size_t(n), 0);
    std::vector<bool> secondCarrier(size_t(n), false);
    const double none[4] = {};

    for (int e = 0; e < solutionEpochs; ++e) {
        for (int i = 0; i < n; ++i) {
            CDimension* arc = ArcAt(i);
            if (!arc || e < arc->firstEpoch || e > arc->lastEpoch) continue;
            tag_ObsEntry* entry = arc->ring.At(e);
            double lambda[3], f[3];
            if (!entry || !Wavelengths(arc->sat, lambda, f)) continue;
            const EntryValues v = arc->ReadEntry(e);
            if (!v.pair[0] || !v.pair[1]) continue;
            const DdRow dd = DdGeometryRow(true, *arc, e);
            const double R = dd.computed;
            const double I = ionosphere[i];
            const double gamma = (lambda[1] / lambda[0]) * (lambda[1] / lambda[0]);

            double& N1 = ambiguities[i];
            double d1 = (v.phase[0] - N1) * lambda[0] - (R - I);
            if (std::fabs(N1) <= kAbsent) {
                N1 = d1 / lambda[0];
                d1 -= (d1 / lambda[0]) * lambda[0];
            }
            // The negated form also rejects a NaN residual. Rows here have weight 1, so the gate
            // does not depend on elevation.
            if (!(std::fabs(d1) <= s)) {
                ++rejected;   // the epoch's second carrier goes with it
                continue;
            }
            sum += d1 * d1;
            entry->mark[0] = ResidualMark(d1);
            AccumulateObservation2(normal, rhs, p, 1.0, d1, i, -1.0, n + i, lambda[0], dd.row);
            ++perSatellite[size_t(i)];
            ++accepted;
            arc->kindWord = 2;
            const int dk = ChannelDifference(carriers, *arc);
            biasFactors[i] = dk * 9;
            biasFactors[n + i] = dk * 7;

            double& N2 = ambiguities[n + i];
            // Both carriers share the one delay, scaled by gamma on the second. This is what lets
            // the solution separate the delay from the two ambiguities.
            double d2 = (v.phase[1] - N2) * lambda[1] - (-gamma * I + R);
            if (std::fabs(N2) <= kAbsent) {
                N2 = d2 / lambda[1];
                d2 -= (d2 / lambda[1]) * lambda[1];
            }
            if (!(std::fabs(d2) <= s)) {
                ++rejected;
                continue;
            }
            sum += d2 * d2;
            entry->mark[1] = ResidualMark(d2);
            AccumulateObservation2(normal, rhs, p, 1.0, d2, i, -gamma, 2 * n + i, lambda[1], dd.row);
            ++perSatellite[size_t(i)];
            ++accepted;
            secondCarrier[size_t(i)] = true;
        }
    }
    // Each satellite's delay is one unknown of the whole session: it takes
    // its prior once, not once an epoch.
    const double prior = IonosphereFloatWeight(
        Norm(Minus(Xyz{roverPosition[0], roverPosition[1], roverPosition[2]},
                   Xyz{basePosition[0], basePosition[1], basePosition[2]})));
    // The row reads -dI = I, which pulls the corrected delay I + dI towards zero. The all-zero
    // design row keeps it off position and troposphere, and it is not counted in accepted or sum.
    for (int i = 0; i < n; ++i)
        if (secondCarrier[size_t(i)])
            AccumulateObservation2(normal, rhs, p, prior, ionosphere[i], i, -1.0, -1, 0.0, none);

    if (accepted < u) return -1;
    if (DisableSilentArcs(perSatellite)) {
        sigma = kRejectedSigma;
        std::fill(ambiguities, ambiguities + kAmbiguitySlots, 0.0);
        return 1;
    }
    VECTOR x;
    if (!SolveNormals(normal, rhs, x)) return -1;
    ApplyPositionUpdate(p, x);
    // The caller's array keeps first-carrier ambiguities in slots 0 to n-1 and second-carrier ones
    // from n on, while x has the delays in front of both.
    for (int i = 0; i < n; ++i) {
        ionosphere[i] += *x[p + i];
        ambiguities[i] += *x[p + n + i];
        ambiguities[n + i] += *x[p + 2 * n + i];
    }
    const double omega = QuadraticForm(sum, rhs, x);
    sigma = accepted - u < 1 ? std::sqrt(omega) : std::sqrt(omega / (accepted - u));
    return 0;
}

}  // namespace basalt
