// The carrier jitter bank and the robust step solve of a step filter.
#include "KinraTrace.h"
#include "step/StepFilter.h"

#include <algorithm>
#include <cmath>

namespace kinra {

namespace {
// Prior variance of the clock state at a restart and its per-step noise.
constexpr double kClockVariance = 10.0;
// Observation variance (m^2) at unit weight.
constexpr double kObsVariance = 1e-6;
// Below this interval the step is no displacement worth solving.
constexpr double kMinStepDt = 0.001;
// Median absolute deviation to sigma.
constexpr double kMadToSigma = 0.6745;
}  // namespace

void CStepFilter::InitJitter()
{
    for (CarrierJitter& j : m_jitter)
        j.Reset();
}

void CStepFilter::SetJitterSlot(int index, int slot)
{
    if (!IsSatIndex(index))
        return;
    if (slot < 0)
        m_jitterMap[index] = -1;
    else if (slot < kJitterRecords)
        m_jitterMap[index] = static_cast<int8_t>(slot);
}

void CStepFilter::UpdateJitter(int index, double x, uint8_t& deviation, uint8_t& sigma)
{
    deviation = 0;
    sigma = 0;
    if (!IsSatIndex(index) || m_jitterMap[index] < 0)
        return;
    CarrierJitter& j = m_jitter[m_jitterMap[index]];
    deviation = j.Update(index, x);
    sigma = j.GetSigma();
}

uint8_t CStepFilter::JitterValueOf(int index) const
{
    if (!IsSatIndex(index) || m_jitterMap[index] < 0)
        return 0;
    return m_jitter[m_jitterMap[index]].lastDeviation;
}

uint8_t CStepFilter::JitterSigmaOf(int index) const
{
    if (!IsSatIndex(index) || m_jitterMap[index] < 0)
        return 0;
    return m_jitter[m_jitterMap[index]].GetSigma();
}

void CStepFilter::MulMatVec(const double* p, int r, int stride, const double* h, double* out)
{
    for (int i = 0; i < r; ++i) {
        double s = 0.0;
        for (int j = 0; j < r; ++j)
            s += p[i * stride + j] * h[j];
        out[i] = s;
    }
}

void CStepFilter::DownDateCov(double* p, int r, int stride, const double* ph, double s)
{
    for (int i = 0; i < r; ++i)
        for (int j = 0; j <= i; ++j) {
            const double v = p[i * stride + j] - ph[i] * ph[j] / s;
            p[i * stride + j] = v;
            p[j * stride + i] = v;
        }
}

double CStepFilter::MedianOf(const double* values, int n)
{
    if (n <= 0 || n > kMaxStepObservations)
        return 0.0;
    double sorted[kMaxStepObservations];
    std::copy(values, values + n, sorted);
    std::sort(sorted, sorted + n);
    return (n % 2) != 0 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
}

double CStepFilter::RobustWeight(double u)
{
    if (u < 1.0)
        return 1.0;
    return u < 3.5 ? (3.5 - u) / 2.5 : 1e-5;
}

double CStepFilter::SmoothedAccel(double dt, const double external[4])
{
    if (dt > 0.0 && dt < 5.0) {
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double v = external[k] / dt;
            d2 += (v - m_keptVelocity[k]) * (v - m_keptVelocity[k]);
            m_keptVelocity[k] = v;
        }
        const double acc = std::sqrt(d2) / dt;
        m_smoothedAccel = dt / 5.0 * acc + (1.0 - dt / 5.0) * m_smoothedAccel;
    }
    return m_smoothedAccel;
}

void CStepFilter::InitStepState(bool threeStates)
{
    for (double& v : m_stepState)
        v = 0.0;
    for (double& v : m_stepCov)
        v = 0.0;
    for (int i = 0; i < 3; ++i)
        m_stepCov[i * 4 + i] = 1.0;
    if (!threeStates)
        m_stepCov[3 * 4 + 3] = kClockVariance;
}

void CStepFilter::AddStepNoise(double* p, int r, double noiseScale, const double* x, const double external[4]) const
{
    double d2 = 0.0;
    for (int k = 0; k < r; ++k)
        d2 += (x[k] - external[k]) * (x[k] - external[k]);
    double q = 1e-10;
    if (d2 >= 1.0)
        q = 0.001;
    else if (d2 > 1e-7)
        q = 0.001 * d2;
    for (int k = 0; k < 3; ++k)
        p[k * 4 + k] += q;
    if (r == 4)
        p[3 * 4 + 3] += kClockVariance;
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < r; ++j)
            p[i * 4 + j] *= noiseScale;
}

bool CStepFilter::SmoothStep(bool threeStates, double noiseScale, double dt, const double external[4], int n,
                             int rowLength, const uint8_t* sats, const double* obs, const uint8_t* exclusion,
                             const double* firstWeights, double* residuals, const double* rows, double state[4])
{
    (void)sats;
    const int r = threeStates ? 3 : 4;
    if (n <= 0 || n > kMaxStepObservations || rowLength < r || !(dt >= kMinStepDt))
        return false;

    const double a = SmoothedAccel(dt, external);
    const double gate = 1.5 * a * dt * dt + 0.4;
    if (m_acceptedSteps < 1)
        InitStepState(threeStates);

    double x[4] = {};
    for (int k = 0; k < r; ++k)
        x[k] = m_stepState[k] * dt;
    double g2 = 0.0;
    for (int k = 0; k < 3; ++k)
        g2 += (x[k] - external[k]) * (x[k] - external[k]);
    if (g2 > gate * gate && m_acceptedSteps != 0) {
        for (int k = 0; k < 4; ++k)
            m_stepState[k] = external[k] / dt;
        return false;
    }

    double w[kMaxStepObservations];
    double scaled[kMaxStepObservations];
    double p[16];
    double sigma0 = 0.0;
    for (int pass = 0; pass < 3; ++pass) {
        std::copy(m_stepCov, m_stepCov + 16, p);
        AddStepNoise(p, r, noiseScale, x, external);
        double dx[4] = {};
        int used = 0;
        for (int i = 0; i < n; ++i) {
            if (exclusion[i] != 0)
                continue;
            const double* h = rows + static_cast<long>(i) * rowLength;
            double hx = 0.0;
            double hdx = 0.0;
            for (int k = 0; k < r; ++k) {
                hx += h[k] * x[k];
                hdx += h[k] * dx[k];
            }
            const double v = obs[i] - hx;
            if (pass == 0) {
                w[i] = firstWeights[i];
            } else {
                w[i] = RobustWeight(std::fabs(residuals[i] / sigma0));
            }
            double ph[4];
            MulMatVec(p, r, 4, h, ph);
            double s = kObsVariance / w[i];
            for (int k = 0; k < r; ++k)
                s += h[k] * ph[k];
            if (s + 1.0 == 1.0) {
                s = kObsVariance / w[i];
                TraceOut("Sigular Matrix: %d, %10.9lf\n", i, s);
            }
            for (int k = 0; k < r; ++k)
                dx[k] += ph[k] * (v - hdx) / s;
            DownDateCov(p, r, 4, ph, s);
            ++used;
        }
        if (used <= r)
            return false;
        for (int k = 0; k < r; ++k)
            x[k] += dx[k];
        for (int i = 0; i < n; ++i) {
            if (exclusion[i] != 0) {
                scaled[i] = 0.0;
                continue;
            }
            const double* h = rows + static_cast<long>(i) * rowLength;
            double hx = 0.0;
            for (int k = 0; k < r; ++k)
                hx += h[k] * x[k];
            residuals[i] = obs[i] - hx;
            scaled[i] = std::fabs(residuals[i]) * std::sqrt(w[i]);
        }
        sigma0 = MedianOf(scaled, n) / kMadToSigma;
        if (sigma0 < 0.01)
            break;
    }

    for (int k = 0; k < 4; ++k)
        state[k] = k < r ? x[k] : 0.0;
    if (dt > 0.005)
        for (int k = 0; k < r; ++k)
            m_stepState[k] = x[k] / dt;
    std::copy(p, p + 16, m_stepCov);

    bool finite = std::isfinite(sigma0);
    for (int k = 0; k < r; ++k)
        finite = finite && std::isfinite(x[k]);
    if (!finite)
        return false;
    return !(std::fabs(x[0]) + std::fabs(x[1]) + std::fabs(x[2]) > 1e8 || sigma0 > 0.1);
}

}  // namespace kinra
