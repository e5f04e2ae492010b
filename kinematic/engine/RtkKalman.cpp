// Start, time update and sequential measurement update of the engine's
// Kalman filter. The state bookkeeping (adding, finding, ageing and removing
// ionosphere and ambiguity states) is in KalmanStates.cpp.
#include "engine/RtkKalman.h"

#include "CarrierMath.h"
#include "engine/RtkEngine.h"
#include "engine/SystemDDBuilder.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

// A prediction after a seeded restart keeps the time base (and so the
// velocity) when the gap lies in [-0.01, 3.0) s.
constexpr double kSeededGapLowS = -0.01;
constexpr double kSeededGapHighS = 3.0;
// The filter's maximum gap spans this many of the data's own intervals, up
// to an hour.
constexpr double kGapIntervals = 2.0;
constexpr double kMaxSampledGapS = 3600.0;
// A break in the data up to this long (s) is carried, whatever the data's
// interval: the states stay, the ambiguities loosen with the time, and the
// first epoch after the break puts the held integers to the fix checks,
// where a slip the receiver flagged or one its carriers show is caught.
// Started again after every break, a filter loses fixes the data still
// carry: with six satellites in view a new first fix can take half an hour.
constexpr int kCarriedBreakS = 600;
// The longest span (s) of ambiguity noise between two regular epochs.
constexpr double kAmbNoiseEpochS = 1.0;

constexpr double kHalfWeekS = 302400.0;
constexpr double kWeekS = 604800.0;
// Covariance guard: a trace above this is replaced by 0.001 I.
constexpr double kTraceLimit = 1e6;
constexpr double kTraceResetVariance = 0.001;
// An ambiguity block of at least five states whose variances sum below
// this has collapsed and is re-inflated by the start variance.
constexpr int kCollapsedAmbMin = 5;
constexpr double kCollapsedAmbSum = 1e-7;
// A baseline beyond this (sum of the absolute coordinates) has diverged.
constexpr double kDivergedPositionM = 1e8;
// Variance density of the ionosphere states at every prediction.
constexpr double kPredictQIono = 1e-6;

}  // namespace

CRtkKalman::CRtkKalman()
{
    m_vecX.SetBuffer(m_xBuffer);
}

CRtkKalman::CRtkKalman(double* covarianceBuffer) : CRtkKalman()
{
    BindScratch(covarianceBuffer);
}

void CRtkKalman::BindScratch(double* block)
{
    m_scratch = block;
    m_matQ.SetBuffer(block);
}

void CRtkKalman::Init(int kinCount, int intervalMs, double p0Pos, double p0Vel, double p0Acc,
                      double p0Amb, double sigPos, double sigVel, double sigAcc, double sigAmb)
{
    m_bRestart = 1;
    m_nAmbCand = 0;
    m_nSearchCalls = 0;
    m_nTropIdx = -1;
    m_nIntervalMs = intervalMs;
    m_lstIono.Clear();
    m_lstAmb.Clear();
    m_nKin = kinCount;

    m_dP0Pos = p0Pos;
    m_dP0Vel = p0Vel;
    m_dP0Acc = p0Acc;
    m_dP0Amb = p0Amb;
    m_dQPos = sigPos * sigPos;
    m_dQVel = sigVel * sigVel;
    m_dQAcc = sigAcc * sigAcc;
    m_dQAmb = sigAmb * sigAmb;

    // Intervals over a second: the atmosphere moves between epochs, so it
    // gets process noise and looser ionosphere observations.
    if (intervalMs > 1000) {
        static constexpr double kSlow[kSigmaCount] = {0.003, 0.011, 0.201, 0.6, 0.8, 1.0};
        m_dP0Trop = 0.01;
        m_dP0Iono = 100.0;
        m_dQTrop = 1e-4;
        m_dQIono = 1.0;
        for (int i = 0; i < kSigmaCount; ++i)
            m_dSig[i] = kSlow[i];
    } else {
        static constexpr double kFast[kSigmaCount] = {0.003, 0.01, 0.2, 0.6, 0.8, 0.003};
        m_dP0Trop = 0.0;
        m_dP0Iono = 0.0;
        m_dQTrop = 0.0;
        m_dQIono = 0.0;
        for (int i = 0; i < kSigmaCount; ++i)
            m_dSig[i] = kFast[i];
    }
    m_nEpochCount = 0;
    m_nStartMs = m_nLastMs = 0;
    m_dLastDt = 0.0;
    ResetToKinematic(true);
}

void CRtkKalman::ResetToKinematic(bool zeroStates)
{
    m_nTropIdx = -1;
    m_lstIono.Clear();
    m_lstAmb.Clear();
    const int n = m_nKin + SysBiasCount();
    m_vecX.Resize(n, zeroStates);
    m_matQ.Resize(n, n, true);
    m_matQ.SetIdentity();
    for (int i = 0; i < n; ++i) {
        double p0 = m_dP0Pos;
        if (i >= m_nKin)
            p0 = m_dP0Bias;
        else if (i >= 6)
            p0 = m_dP0Acc;
        else if (i >= 3)
            p0 = m_dP0Vel;
        m_matQ.At(i, i) *= p0;
    }
}

void CRtkKalman::SetStartState(const Vec3& baseline, const Vec3& velocity)
{
    m_bSeeded = 1;
    m_nEpochCount = 0;
    const double values[6] = {baseline.x, baseline.y, baseline.z, velocity.x, velocity.y, velocity.z};
    const int n = m_vecX.Count() < 6 ? m_vecX.Count() : 6;
    for (int i = 0; i < n; ++i)
        m_vecX[i] = values[i];
}

int CRtkKalman::GetStateCount() const
{
    return FirstAmbIndex() + m_lstAmb.Count();
}

bool CRtkKalman::Predict(CRtkContext* /*context*/, CRtkEngine* /*engine*/, int tropIndex, int firstAmb,
                         int stateCount, double t, int /*solutionType*/, uint8_t /*force*/)
{
    m_dQIono = kPredictQIono;
    const int tMs = RoundToInt(t * 1000.0);
    if (m_bRestart == 1) {
        bool keepTimeBase = false;
        if (m_bSeeded == 1) {
            const double gap = t - m_nLastMs / 1000.0;
            keepTimeBase = gap >= kSeededGapLowS && gap < kSeededGapHighS;
            if (!keepTimeBase) {
                for (int i = 3; i < m_nKin && i < m_vecX.Count(); ++i)
                    m_vecX[i] = 0.0;
            }
        }
        if (!keepTimeBase)
            m_nLastMs = tMs;
        m_nStartMs = tMs;
        m_bRestart = 0;
        m_nAmbCand = 0;
    }

    double dt = t - m_nLastMs / 1000.0;
    m_nLastMs = tMs;
    if (dt < -kHalfWeekS)
        dt += kWeekS;
    m_dLastDt = dt;
    if (!SpansGap(dt)) {
        m_bRestart = 1;
        return false;
    }

    const int n = m_vecX.Count();
    if (m_matQ.Rows() != n || m_matQ.Cols() != n)
        return false;
    PropagateKinematics(dt);

    int next = m_nKin;
    if (m_bSysBias) {
        for (int j = next; j < next + kBiasStates; ++j) {
            m_matQ.At(j, j) += m_dQBias * dt;
            if (std::fabs(m_matQ.At(j, j)) > 1e6)
                m_matQ.At(j, j) = m_dP0Bias;
        }
        next += kBiasStates;
    }
    if (tropIndex >= 3 && tropIndex < n) {
        m_matQ.At(tropIndex, tropIndex) += m_dQTrop * dt;
        ++next;
    }
    for (int i = next; i < firstAmb && i < n; ++i)
        m_matQ.At(i, i) += m_dQIono * dt;

    double trace = 0.0;
    for (int i = 0; i < n; ++i)
        trace += std::fabs(m_matQ.At(i, i));
    if (trace > kTraceLimit) {
        m_matQ.SetIdentity();
        m_matQ.Scale(kTraceResetVariance);
    }

    const int ambEnd = stateCount < n ? stateCount : n;
    if (firstAmb < 0 || firstAmb >= ambEnd)
        return true;
    double ambSum = 0.0;
    for (int j = firstAmb; j < ambEnd; ++j)
        ambSum += std::fabs(m_matQ.At(j, j));
    const bool collapsed = ambEnd - firstAmb >= kCollapsedAmbMin && ambSum < kCollapsedAmbSum;
    const double ambSpan = AmbNoiseSpan(dt);
    for (int j = firstAmb; j < ambEnd; ++j)
        m_matQ.At(j, j) += collapsed ? m_dP0Amb : m_dQAmb * ambSpan;
    return true;
}

double CRtkKalman::AmbNoiseSpan(double dt) const
{
    // A carrier's integer does not drift with time: between two of the
    // data's epochs an ambiguity state takes the noise of one second at
    // most. Taken for every second of data sampled every 30 s, the noise
    // (30 cycles² an epoch) undid each epoch's measurement: the float
    // ambiguities never settled below the code's level, a low satellite's
    // stayed above the search's limit, and after a lost fix the five
    // satellites left in a search of GEONET's six could not make a first
    // fix for the rest of the hour. Over a break the states loosen with
    // the whole span, as a slip may lie in it.
    const bool regular = m_sampleIntervalS > 0.0 && dt <= m_sampleIntervalS + kEpochTagSlackS;
    return regular ? std::min(dt, kAmbNoiseEpochS) : dt;
}

int CRtkKalman::GetMaxGap() const
{
    return std::max(GetSampledGap(), kCarriedBreakS);
}

int CRtkKalman::GetSampledGap() const
{
    const double sampled = kGapIntervals * m_sampleIntervalS;
    return sampled > m_nMaxGap && sampled < kMaxSampledGapS ? static_cast<int>(std::ceil(sampled)) : m_nMaxGap;
}

void CRtkKalman::PropagateKinematics(double dt)
{
    if (m_nKin != 6 && m_nKin != 9)
        return;
    const int n = m_vecX.Count();
    CDMatrix& P = m_matQ;
    const double h = dt * dt / 2.0;
    // P <- Phi P Phi': rows first, then columns. Position rows are moved
    // before the velocity rows so that both read the old velocity rows.
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < n; ++c) {
            P.At(i, c) += dt * P.At(i + 3, c);
            if (m_nKin == 9)
                P.At(i, c) += h * P.At(i + 6, c);
        }
        if (m_nKin == 9) {
            for (int c = 0; c < n; ++c)
                P.At(i + 3, c) += dt * P.At(i + 6, c);
        }
    }
    for (int j = 0; j < 3; ++j) {
        for (int r = 0; r < n; ++r) {
            P.At(r, j) += dt * P.At(r, j + 3);
            if (m_nKin == 9)
                P.At(r, j) += h * P.At(r, j + 6);
        }
        if (m_nKin == 9) {
            for (int r = 0; r < n; ++r)
                P.At(r, j + 3) += dt * P.At(r, j + 6);
        }
    }

    CDVector& x = m_vecX;
    if (m_nKin == 6) {
        const double qP = m_dQPos;
        const double qV = m_dQVel;
        for (int i = 0; i < 3; ++i) {
            P.At(i, i) += qP * dt + qV * dt * dt * dt / 3.0;
            P.At(i + 3, i + 3) += qV * dt;
            P.At(i, i + 3) += qV * dt * dt / 2.0;
            P.At(i + 3, i) += qV * dt * dt / 2.0;
            x[i] += dt * x[i + 3];
        }
        return;
    }
    // The 9-state noise is the exact noise of a white jerk over the step
    // whose density is q per step (q / dt per second): position, velocity
    // and acceleration take q dt^4/20, q dt^2/3 and q. Its position-
    // acceleration term is q dt^2/6 with the others; the per-second
    // density's dt^3/6 among them makes the matrix indefinite for every
    // step outside 0.96 to 1.29 s, and over a reference station's 30 s the
    // variances turned negative and the velocity ran off to km/s.
    const double q = m_dQAcc;
    const double dt2 = dt * dt;
    const double dt3 = dt2 * dt;
    const double dt4 = dt3 * dt;
    for (int i = 0; i < 3; ++i) {
        P.At(i, i) += q * dt4 / 20.0;
        P.At(i, i + 3) += q * dt3 / 8.0;
        P.At(i + 3, i) += q * dt3 / 8.0;
        P.At(i + 3, i + 3) += q * dt2 / 3.0;
        P.At(i, i + 6) += q * dt2 / 6.0;
        P.At(i + 6, i) += q * dt2 / 6.0;
        P.At(i + 3, i + 6) += q * dt / 2.0;
        P.At(i + 6, i + 3) += q * dt / 2.0;
        P.At(i + 6, i + 6) += q;
        x[i] += dt * x[i + 3] + h * x[i + 6];
        x[i + 3] += dt * x[i + 6];
    }
}

double CRtkKalman::ObsVariance(int type, double invWeight) const
{
    double s = 1.0;
    double v = invWeight;
    switch (type) {
    case 1: s = m_dSig[1]; break;
    case 2: s = m_dSig[3]; break;
    case 3:
    case 4: s = m_dSig[4]; break;
    case 5:
    case 6:
    case 11:
    case 14:
    case 24: s = m_dSig[0]; break;
    case 8:
    case 9:
    case 15:
    case 16: s = m_dSig[0]; v *= 0.1; break;
    case 12:
    case 26: s = m_dSig[5]; v *= 0.001; break;
    case 13: s = m_dSig[2]; break;
    case 17:
    case 18:
    case 22:
    case 23: s = 1.0; break;
    case 20: s = m_dSig[5]; v = 1000.0; break;
    case 21: s = m_dSig[5]; v = 10.0; break;
    case 25: s = m_dSig[0]; v *= 0.001; break;
    default: break;
    }
    return s * s * v;
}

double CRtkKalman::IonoCoefficient(int type, double a, double b, double c)
{
    switch (type) {
    case 2:
    case 12:
    case 20:
    case 21:
    case 26: return 1.0;
    case 3: return a;
    case 4: return b;
    case 5:
    case 8: return -1.0;
    case 6:
    case 9:
    case 11:
    case 19: return -a;
    case 13: return c;
    case 14:
    case 15:
    case 16:
    case 24: return -b;
    default: return 0.0;
    }
}

int CRtkKalman::AddRowStates(CRtkEngine* engine, int sat, uint8_t type, int kinCount, int tropIndex,
                             uint8_t ionoOn, int firstAmb, int idx[], double coef[])
{
    int32_t f1 = 0, f2 = 0, f3 = 0;
    if (engine != nullptr)
        engine->GetCarrierFreq(sat, &f1, &f2, &f3);
    const double F1 = f1, F2 = f2, F3 = f3;
    // A ratio or wavelength of a missing carrier is 0, never infinite.
    auto ratio = [](double num, double den) { return den != 0.0 ? num / den : 0.0; };
    auto lambda = [](double f) { return f != 0.0 ? kSpeedOfLight / f : 0.0; };

    int count = 0;
    if (ionoOn > 0) {
        const int i = FindIonoState(sat);
        if (i >= 0) {
            idx[count] = kinCount + (tropIndex > 0 ? 1 : 0) + i;
            coef[count] = IonoCoefficient(type, ratio(F1 * F1, F2 * F2), ratio(F1 * F1, F3 * F3),
                                          ratio(F1 * F1, F2 * F3));
            ++count;
        }
    }
    auto column = [&](int kind, double c) {
        const int j = FindAmbState(sat, kind, 0);
        if (j < 0 || c == 0.0)
            return;
        idx[count] = firstAmb + j;
        coef[count] = c;
        ++count;
    };
    switch (type) {
    case 5: column(5, lambda(F1)); break;
    case 6:
        column(5, lambda(F2));
        column(6, -lambda(F2));
        break;
    case 11: column(5, lambda(F2)); break;
    case 14:
        column(5, lambda(F3));
        column(6, -lambda(F3));
        break;
    case 16:
    case 24: column(5, lambda(F3)); break;
    case 19: column(19, lambda(F2)); break;
    case 25: column(5, lambda(F1 + F2)); break;
    default: break;
    }
    return count;
}

void CRtkKalman::BeginUpdate(const CDVector& xRef, double* d) const
{
    for (int i = 0; i < m_vecX.Count(); ++i)
        d[i] = m_vecX[i] - xRef[i];
}

bool CRtkKalman::FinishUpdate(const CDVector& xRef, const double* d)
{
    for (int i = 0; i < m_vecX.Count(); ++i)
        m_vecX[i] = xRef[i] + d[i];
    if (std::fabs(m_vecX[0]) + std::fabs(m_vecX[1]) + std::fabs(m_vecX[2]) > kDivergedPositionM) {
        m_bRestart = 1;
        return false;
    }
    return true;
}

void CRtkKalman::ScalarUpdate(int count, const int idx[], const double coef[], double z, uint8_t type,
                              double w, double* d, double* sumR)
{
    // A weight of 0 (or a negative or NaN one) carries no information: the
    // limit of the update is no update, where 1/w would put an infinite
    // variance into the rms sum.
    if (!(w > 0.0))
        return;
    const int n = m_vecX.Count();
    double ph[kStateBuffer];
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
            sum += m_matQ.At(i, idx[j]) * coef[j];
        ph[i] = sum;
    }
    double s = 0.0;
    double hd = 0.0;
    for (int j = 0; j < count; ++j) {
        s += coef[j] * ph[idx[j]];
        hd += coef[j] * d[idx[j]];
    }
    const double innovation = z - hd;
    const double r = ObsVariance(type, 1.0 / w);
    if (sumR != nullptr)
        *sumR += r;
    double total = s + r;
    if (total + 1.0 == 1.0)
        total = r;
    const double gain = innovation / total;
    for (int i = 0; i < n; ++i)
        d[i] += ph[i] * gain;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            const double v = m_matQ.At(i, j) - ph[i] * ph[j] / total;
            m_matQ.At(i, j) = v;
            m_matQ.At(j, i) = v;
        }
    }
}

bool CRtkKalman::UpdatePosition(uint8_t type, const double h[3], double z, const CDVector& xRef, double w,
                                double* sumR)
{
    double d[kStateBuffer];
    BeginUpdate(xRef, d);
    static constexpr int kPos[3] = {0, 1, 2};
    ScalarUpdate(3, kPos, h, z, type, w, d, sumR);
    return FinishUpdate(xRef, d);
}

bool CRtkKalman::UpdateState(uint8_t type, int index, double z, const CDVector& xRef, double w,
                             double* sumR)
{
    if (index < 0 || index >= m_vecX.Count())
        return true;
    double d[kStateBuffer];
    BeginUpdate(xRef, d);
    const double one = 1.0;
    ScalarUpdate(1, &index, &one, z, type, w, d, sumR);
    return FinishUpdate(xRef, d);
}

bool CRtkKalman::UpdateRows(CRtkEngine* engine, const CSystemDDBuilder* builder, int table, int tropIndex,
                            uint8_t ionoOn, int firstAmb, const CDVector& xRef, double* sumR)
{
    const int rows = builder->GetRowCount(table);
    if (rows <= 0)
        return true;
    double d[kStateBuffer];
    BeginUpdate(xRef, d);
    const int biasSize = SysBiasCount();
    const int biasIndex = m_nKin + builder->GetSystem();
    for (int pos = 0; pos < rows; ++pos) {
        int idx[kMaxRowColumns];
        double coef[kMaxRowColumns];
        int sat = 0;
        uint8_t type = 0;
        double z = 0.0;
        double w = 0.0;
        int count = builder->GetRow(table, m_nKin, biasSize, biasIndex, tropIndex, pos, &sat, &type, &z, &w,
                                    idx, coef);
        if (count <= 0)
            continue;   // no state for the satellite: no columns, no update
        count += AddRowStates(engine, sat, type, m_nKin, tropIndex, ionoOn, firstAmb, idx + count,
                              coef + count);
        ScalarUpdate(count, idx, coef, z, type, w, d, sumR);
    }
    return FinishUpdate(xRef, d);
}

void CRtkKalman::SetKindCount(uint8_t kind, int count)
{
    if (kind < kKindCounts)
        m_nKindCount[kind] = count;
}

void CRtkKalman::ClearMarks()
{
    for (uint8_t& m : m_btSatMark)
        m = 0;
    for (int32_t& c : m_nKindCount)
        c = 0;
}

void CRtkKalman::SetSatMark(int sat, uint8_t value)
{
    if (sat >= 0 && sat < kSatTableSize)
        m_btSatMark[sat] = value;
}

Vec3 CRtkKalman::GetPosition() const
{
    if (m_vecX.Count() < 3)
        return Vec3{};
    return Vec3{m_vecX[0], m_vecX[1], m_vecX[2]};
}

void CRtkKalman::SetPositionStates(const Vec3& p)
{
    if (m_vecX.Count() < 3)
        return;
    m_vecX[0] = p.x;
    m_vecX[1] = p.y;
    m_vecX[2] = p.z;
}

void CRtkKalman::SetMotionStates(const Vec3& velocity)
{
    if (m_nKin < 6 || m_vecX.Count() < m_nKin)
        return;
    m_vecX[3] = velocity.x;
    m_vecX[4] = velocity.y;
    m_vecX[5] = velocity.z;
    for (int i = 6; i < m_nKin; ++i)
        m_vecX[i] = 0.0;
}

void CRtkKalman::SetEpochTime(double t)
{
    m_nStartMs = m_nLastMs = RoundToInt(t * 1000.0);
}

void CRtkKalman::SetStartTime(double t)
{
    m_nStartMs = RoundToInt(t * 1000.0);
}

void CRtkKalman::SetLastTime(double t)
{
    m_nLastMs = RoundToInt(t * 1000.0);
}

double CRtkKalman::StateSigma(int i) const
{
    if (i < 0 || i >= m_matQ.Rows())
        return 0.0;
    const double p = m_matQ.At(i, i);
    return p >= 0.0 ? std::sqrt(p) : -std::sqrt(-p);
}

}  // namespace kinra
