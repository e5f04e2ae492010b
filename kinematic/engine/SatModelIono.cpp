// The satellite model's single-layer ionosphere: pierce points on a thin
// shell 350 km up, a quadratic vertical delay around the model base, the
// day-time delay that de-biases the observables, the fit rows and the
// per-slot history of the base observables.
#include "engine/SatModel.h"

#include "SatIndex.h"
#include "engine/WeekTime.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 180.0 / kPi;
// Earth radius (Bessel semi-major axis, m) and shell height (m) of the
// single-layer model.
constexpr double kShellEarthRadiusM = 6377397.2;
constexpr double kShellHeightM = 350000.0;
// Smallest vertical delay the model hands out (m): a quiet night sky.
constexpr double kMinVerticalDelayM = 1.6237244751199469;
constexpr int kLongBaselineIonoDistance = 100000;
constexpr double kUnusableObservableM = 50.0;
// Delays beyond 1 m are kept out of the model statistics.
constexpr double kMaxKeptDelayM = 1.0;
constexpr int kMaxPierceAgeMs = 99999;
// Day-time TEC model (electrons/m^2) and the first-carrier delay factor.
constexpr double kNightTec = 1e17;
constexpr double kDayTecAmplitude = 3e17;
constexpr double kDelayPerTec = 40.3 / 2.4819481764e18;
constexpr char kSystemLetters[kSystemCount] = {'G', 'C', 'B', 'E', 'R'};

// History rules: ignore updates closer than this (ms), restart after a gap
// above this (ms), and smooth only steps of the raw reference below 3 cm.
constexpr int kMinUpdateGapMs = 1000;
// Also the longest averaging window of the smoothing weight in Update.
constexpr int kMaxUpdateGapMs = 100000;
constexpr double kMaxHistoryValueM = 200.0;
constexpr double kMaxReferenceStepM = 0.03;

}  // namespace

// Sine rule in the triangle of Earth centre, station and pierce point. From a station at height 0,
// elevation 90 degrees gives 0 and a mapping 1/cos(z) of 1; 20 degrees gives about 63 degrees and
// 2.2; the horizon gives about 71 degrees and 3.1, so the mapping stays finite.
double CSatModel::PierceZenith(double elevation, double heightM)
{
    const double r = kShellEarthRadiusM + heightM;
    double z = std::asin(r * std::cos(elevation) / (r + kShellHeightM));
    if (z > kPi / 2.0)
        z = kPi - z;
    return z;
}

void CSatModel::PierceOffsets(double /*t*/, double latRad, double lonRad, double azimuth, double elevation,
                              double pierceZenith, double& dB, double& dL) const
{
    // Angle at the Earth's centre between station and pierce point. At 20 degrees elevation it is
    // 90 - 20 - 63, about 7 degrees, so a line of sight due north pierces the shell 7 degrees
    // north of the station.
    const double psi = kPi / 2.0 - elevation - pierceZenith;
    const double phi = std::asin(std::sin(latRad) * std::cos(psi) + std::cos(latRad) * std::sin(psi) * std::cos(azimuth));
    const double lambda = lonRad + std::asin(std::sin(psi) * std::sin(azimuth) / std::cos(phi));
    double dLon = lambda - m_modelBase.lonRad;
    // Keeps the difference small across the 180 degree meridian: a pierce point at -179 degrees
    // and a model base at 179 give -358, which becomes 2.
    while (dLon > kPi)
        dLon -= 2.0 * kPi;
    while (dLon < -kPi)
        dLon += 2.0 * kPi;
    dB = (phi - m_modelBase.latRad) * kRadToDeg;
    dL = dLon * kRadToDeg;
}

double CSatModel::VerticalDelay(double dB, double dL) const
{
    // At the model base itself both offsets are 0 and only c[0] remains. With c[0] = 2, c[1] = 0.1
    // and the rest 0, a point 7 degrees north gets 2.7 m.
    const double* c = m_coefficients;
    return c[0] + c[1] * dB + c[2] * dL + c[3] * dB * dB + c[4] * dL * dL + c[5] * dB * dL;
}

double CSatModel::SlantDelay(double t, const Blh& station, double azimuth, double elevation, bool floored) const
{
    const double z = PierceZenith(elevation, station.heightM);
    double dB = 0.0;
    double dL = 0.0;
    PierceOffsets(t, station.latRad, station.lonRad, azimuth, elevation, z, dB, dL);
    // The floor applies to the vertical delay, before the mapping, so a low line of sight still
    // gets a proportionally larger slant delay.
    double vertical = VerticalDelay(dB, dL);
    if (floored && vertical < kMinVerticalDelayM)
        vertical = kMinVerticalDelayM;
    return vertical / std::cos(z);
}

double CSatModel::IonoAtSat(double t, double baseElevation, double baseAzimuth, double roverElevation,
                            double roverAzimuth) const
{
    // The base side starts from the model base, not from the current base reference. With both
    // stations and their angles equal the difference is 0.
    return SlantDelay(t, m_rover, roverAzimuth, roverElevation, true) -
           SlantDelay(t, m_modelBase, baseAzimuth, baseElevation, true);
}

double CSatModel::TecToDelay(double t) const
{
    // Whole hours of the day plus the longitude as time, 12 hours for pi. For t = 100000 s the
    // day's remainder is 13600 s, hour 3; a longitude of pi/2 adds 6, so the local hour is 9.
    double hour = static_cast<int>(t) % 86400 / 3600 + m_modelBase.lonRad * 12.0 / kPi;
    while (hour < 0.0)
        hour += 24.0;
    while (hour >= 24.0)
        hour -= 24.0;
    double tec = kNightTec;
    // The cosine is 0 at hours 8 and 20 and 1 at 14, so the day part joins the night level without
    // a step. The delay runs from 1.62 m at night to 6.49 m at hour 14; hour 9 gives about 2.88 m.
    if (hour > 8.0 && hour < 20.0)
        tec += kDayTecAmplitude * std::cos((hour - 14.0) / 12.0 * kPi);
    return tec * kDelayPerTec;
}

double CSatModel::GetIonoScale() const
{
    return m_coefficients[0] > kMinVerticalDelayM ? m_coefficients[0] : kMinVerticalDelayM;
}

bool CSatModel::IsLongBaseline(int distanceM, int mode) const
{
    if (m_fixedAge == 1)
        return false;
    switch (mode) {
    case 0:
        if (distanceM > m_longBaselineM)
            return true;
        // A shorter baseline also counts as long under a strong ionosphere: 8000 m with a scale of
        // 13 m makes 104000 and passes the limit, with 12 m it makes 96000 and does not.
        return static_cast<int>(distanceM * GetIonoScale()) > kLongBaselineIonoDistance;
    case 2:
        return true;
    default:
        return false;
    }
}

void CSatModel::SetCoefficients(const double coefficients[6])
{
    for (int i = 0; i < 6; ++i)
        m_coefficients[i] = coefficients[i];
}

// The caller advances its row number only on true, so a rejected observable leaves the row free
// for the next satellite.
bool CSatModel::BuildModelRow(int index, int /*ms*/, int row, double baseAzimuth, double baseElevation, double v,
                              double* design, double systemMin, CLogSink* log)
{
    const int system = SatSystemOf(index);
    const double z = PierceZenith(baseElevation, m_modelBase.heightM);
    const double mapping = 1.0 / std::cos(z);
    double dB = 0.0;
    double dL = 0.0;
    PierceOffsets(0.0, m_modelBase.latRad, m_modelBase.lonRad, baseAzimuth, baseElevation, z, dB, dL);
    const double model = VerticalDelay(dB, dL) * mapping;
    if (row >= kMaxEpochSats)
        return false;
    const bool accepted = v < kUnusableObservableM;
    if (accepted) {
        m_fitSat[row] = static_cast<uint8_t>(index);
        // What the present model leaves unexplained: the fit therefore solves for corrections,
        // which FitIonoModel adds to the coefficients.
        m_fitResidual[row] = v - model;
        m_fitSystem[row] = system;
        double* d = design + 6 * row;
        // Derivatives of the slant delay by each coefficient, in the order of the terms in
        // VerticalDelay. The two orders must stay the same.
        d[0] = mapping;
        d[1] = mapping * dB;
        d[2] = mapping * dL;
        d[3] = mapping * dB * dB;
        d[4] = mapping * dL * dL;
        d[5] = mapping * dB * dL;
    }
    // A rejected observable is logged too; adding systemMin restores its value before the system's
    // minimum was taken off.
    if (log != nullptr)
        log->Printf(0, "ID:%3d, A:%4.0lf, E:%2.0lf, B:%7.3lf, L:%7.3lf, Z:%5.2lf, TEC: %5.1lf, M:%6.2lf,", index,
           baseAzimuth * kRadToDeg, baseElevation * kRadToDeg, dB, dL, mapping, v + systemMin, model);
    return accepted;
}

void CSatModel::PrintModel(int result, const double mins[kSystemCount], CLogSink* log) const
{
    if (log == nullptr)
        return;
    // Failures print as a positive number, -7010 as E7010; a fit skipped for its time gap prints
    // E0.
    if (result <= 0) {
        log->Printf(0, "VTEC E%d\n", -result);
        return;
    }
    if (m_badFitCount > 0) {
        log->Printf(0, "VTEC BAD: %d :", m_badFitCount);
        for (int i = 0; i < m_badFitCount && i < kMaxEpochSats; ++i)
            log->Printf(0, "%2d,", m_badFitSats[i]);
    }
    const double* c = m_coefficients;
    log->Printf(0, "VTEC, rms:%5.1lf, A:%6.2lf, ", m_modelRms, c[0]);
    log->Printf(0, "B:%6.2lf, C:%6.2lf, ", c[1], c[2]);
    log->Printf(0, " D:%6.2lf, E:%6.2lf, F:%6.2lf, ", c[3], c[4], c[5]);
    for (int s = 0; s < kSystemCount; ++s) {
        // A system without a current observable still holds the huge start value of its minimum
        // and is left out.
        if (mins[s] < 9999.0)
            log->Printf(0, "%c: %6.2lf,", kSystemLetters[s], mins[s]);
    }
    log->Printf(0, "\n");
}

int CSatModel::PierceStats(int timeMs)
{
    const double t = timeMs / 1000.0;
    int counted = 0;
    int kept = 0;
    double delays[kMaxEpochSats];
    double lo = 0.0;
    double hi = 0.0;
    for (int slot = 0; slot < kMaxEpochSats; ++slot) {
        if (m_history.sat[slot] == 0 || m_geometryTimeMs[slot] != timeMs)
            continue;
        const int age = FoldWeekMs(timeMs - m_history.timeMs[slot]);
        if (age < 1 || age > kMaxPierceAgeMs)
            continue;
        // The delay is stored for GetSlotModelDelay before the filters below, so low satellites
        // and large delays have one as well.
        const double delay =
            IonoAtSat(t, m_baseElevation[slot], m_baseAzimuth[slot], m_roverElevation[slot], m_roverAzimuth[slot]);
        m_slotModelDelay[slot] = delay;
        // Low satellites count in the return value but stay out of the mean and spread.
        if (m_baseElevation[slot] <= kMinModelElevation) {
            ++counted;
            continue;
        }
        if (std::fabs(delay) > kMaxKeptDelayM)
            continue;
        lo = kept == 0 ? delay : (delay < lo ? delay : lo);
        hi = kept == 0 ? delay : (delay > hi ? delay : hi);
        delays[kept++] = delay;
        ++counted;
    }
    if (kept == 0)
        return counted;
    double mean = 0.0;
    for (int i = 0; i < kept; ++i)
        mean += delays[i];
    mean /= kept;
    // The spread of the central third: a few far pierce points would
    // otherwise dominate it.
    const double band = (hi - lo) / 3.0;
    double sum = 0.0;
    int j = 0;
    for (int i = 0; i < kept; ++i) {
        // Delays of 0.1, 0.2, 0.3 and 0.7 have mean 0.325 and band 0.2; only 0.2 and 0.3 lie
        // inside, giving a spread of about 0.13.
        const double d = delays[i] - mean;
        if (std::fabs(d) <= band) {
            sum += d * d;
            ++j;
        }
    }
    // The mean covers all kept delays, the spread only those in the band. With fewer than two in
    // the band C and B keep their previous values; two differing delays always end so, each lying
    // half the range from the mean.
    if (j > 1)
        SetIonoBC(mean, std::sqrt(sum / (j - 1)));
    return counted;
}

void SlotHistory::Update(int slot, int kind, int nowMs, double value, double ref)
{
    if (slot < 0 || slot >= kMaxEpochSats)
        return;
    const int d = FoldWeekMs(nowMs - timeMs[slot]);
    const int e = FoldWeekMs(nowMs - startMs[slot]);
    if (d < kMinUpdateGapMs)
        return;
    // The kind argument is the satellite number held in sat. A start later than the last update (e
    // < d) cannot come from one continuous run, so it restarts as well.
    if (d > kMaxUpdateGapMs || e < d || kind != sat[slot]) {
        sat[slot] = static_cast<uint8_t>(kind);
        startMs[slot] = nowMs;
        smoothed[slot] = value;
    } else if (std::fabs(value) > 1e-20 && std::fabs(value) < kMaxHistoryValueM &&
               std::fabs(ref - reference[slot]) < kMaxReferenceStepM) {
        // Zero stands for no value yet, as after a restart with a zero observable.
        if (smoothed[slot] == 0.0) {
            smoothed[slot] = value;
        } else {
            // A running mean at first, then a fixed window: with updates every 30 s the weights
            // are 1, 1/2, 1/3 and from 100 s on 0.3. The old value is first carried along by the
            // change of the reference: with w = 0.5, value 4.0, smoothed 3.9 and a step of 0.02
            // the result is 3.96.
            const double w = static_cast<double>(d) / (e < kMaxUpdateGapMs ? e : kMaxUpdateGapMs);
            smoothed[slot] = w * value + (1.0 - w) * (ref - reference[slot] + smoothed[slot]);
        }
    }
    // Moves on even when the step was too large to smooth, so the next step is measured from here
    // and the jump itself never enters the smoothed value.
    reference[slot] = ref;
    timeMs[slot] = nowMs;
}

}  // namespace kinra
