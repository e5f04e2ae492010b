#include "step/CodeFilter.h"

#include "KinraTrace.h"
#include "SatIndex.h"

#include <cmath>
#include <cstring>

namespace kinra {

namespace {
// Position and clock variance (m^2) after a reset or a new clock.
constexpr double kOpenVariance = 99.9;
// Code variance (m^2) at unit weight.
constexpr double kObsVariance = 0.001;
constexpr double kWeekS = 604800.0;
}  // namespace

void CCodeFilter::Reset(const double reference[3], const double offset[3])
{
    m_n = 3;
    m_counter = 0;
    m_lastTime = 0.0;
    m_sigma = 1.0;
    for (int32_t& c : m_clockColumn)
        c = 0;
    std::memset(m_cov, 0, sizeof m_cov);
    std::memset(m_state, 0, sizeof m_state);
    for (int k = 0; k < 3; ++k) {
        m_cov[k * 3 + k] = kOpenVariance;
        m_state[k] = reference[k] + offset[k];
    }
}

void CCodeFilter::AddStates(double* cov, int& n, int k)
{
    if (k < 1 || n + k > kMaxStates)
        return;
    const int grown = n + k;
    double tmp[kMaxStates * kMaxStates] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            tmp[i * grown + j] = cov[i * n + j];
    std::memcpy(cov, tmp, sizeof(double) * grown * grown);
    n = grown;
}

double CCodeFilter::PredictCov(double* cov, int& n, int32_t columns[kSystemCount],
                               const int32_t available[kSystemCount], double q)
{
    for (int s = 0; s < kSystemCount; ++s) {
        if (columns[s] != 0 || available[s] < 0 || n >= kMaxStates)
            continue;
        columns[s] = n;
        AddStates(cov, n, 1);
    }
    for (int k = 0; k < 3; ++k)
        cov[k * n + k] += q;
    for (int s = 0; s < kSystemCount; ++s)
        if (columns[s] != 0)
            cov[columns[s] * n + columns[s]] = kOpenVariance;
    return cov[0] + cov[n + 1] + cov[2 * n + 2];
}

void CCodeFilter::MulMatVec(const double* p, int n, const double* h, double* out)
{
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s += p[i * n + j] * h[j];
        out[i] = s;
    }
}

void CCodeFilter::DownDateCov(double* p, int n, const double* ph, double s)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            const double v = p[i * n + j] - ph[i] * ph[j] / s;
            p[i * n + j] = v;
            p[j * n + i] = v;
        }
}

bool CCodeFilter::Update(CodeFilterInput& in)
{
    if (in.m <= 0 || in.m > CodeFilterInput::kMaxObs) {
        m_counter = 0;
        return false;
    }
    double dt = in.t - m_lastTime;
    if (dt < -kWeekS / 2)
        dt += kWeekS;
    double q = 0.001;
    if (m_counter == 0 || dt > 1.0)
        Reset(in.reference, in.offset);
    else
        q = (in.rate * dt) * (in.rate * dt);

    // The update works on copies: too few observations leave the filter as
    // it was, clock columns included.
    int n = m_n;
    int32_t columns[kSystemCount];
    std::memcpy(columns, m_clockColumn, sizeof columns);
    double x[kMaxStates];
    std::memcpy(x, m_state, sizeof x);
    double p[kMaxStates * kMaxStates];
    std::memcpy(p, m_cov, sizeof p);
    PredictCov(p, n, columns, in.clockAvailable, q);

    const double s = in.residualScale;
    for (int i = 0; i < in.m; ++i) {
        if (in.sat[i] == 0)
            continue;
        const double r = std::fabs(in.residual[i]);
        in.weight[i] = r < 0.002 ? 1.0 : (r > s - 0.002 ? 0.01 : 1.0 - r / s);
    }

    // Row and predicted value of observation i at state position d and
    // the given clock states.
    auto model = [&](int i, const double* state, double* h) {
        double pred = 0.0;
        for (int k = 0; k < kMaxStates; ++k)
            h[k] = 0.0;
        for (int k = 0; k < 3; ++k) {
            h[k] = in.los[i][k];
            pred += (state[k] - in.reference[k]) * h[k];
        }
        const int sys = SatSystemOf(in.sat[i]);
        if (in.kind[i] < 10 && sys >= 0 && sys < kSystemCount && columns[sys] != 0) {
            h[columns[sys]] = -1.0;
            pred -= state[columns[sys]];
        }
        return pred;
    };

    double dx[kMaxStates] = {};
    int used = 0;
    for (int i = 0; i < in.m; ++i) {
        if (in.sat[i] == 0)
            continue;
        double h[kMaxStates];
        const double v = in.obs[i] - model(i, x, h);
        double hdx = 0.0;
        for (int k = 0; k < n; ++k)
            hdx += h[k] * dx[k];
        double ph[kMaxStates];
        MulMatVec(p, n, h, ph);
        double s2 = kObsVariance / in.weight[i];
        for (int k = 0; k < n; ++k)
            s2 += h[k] * ph[k];
        if (s2 + 1.0 == 1.0) {
            s2 = kObsVariance / in.weight[i];
            TraceOut("Sigular Matrix: %d, %10.9lf\n", i, s2);
        }
        for (int k = 0; k < n; ++k)
            dx[k] += ph[k] * (v - hdx) / s2;
        DownDateCov(p, n, ph, s2);
        ++used;
    }
    if (used <= n) {
        m_counter = 0;
        return false;
    }

    for (int k = 0; k < n; ++k)
        x[k] += dx[k];
    double sum = 0.0;
    for (int i = 0; i < in.m; ++i) {
        if (in.sat[i] == 0)
            continue;
        double h[kMaxStates];
        in.residual[i] = in.obs[i] - model(i, x, h);
        sum += in.weight[i] * in.residual[i] * in.residual[i];
    }
    m_sigma = std::sqrt(sum / in.m);
    m_n = n;
    std::memcpy(m_clockColumn, columns, sizeof columns);
    std::memcpy(m_state, x, sizeof x);
    std::memcpy(m_cov, p, sizeof p);
    m_lastTime = in.t;

    const double d2 = dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2];
    // A non-finite solve is no solution.
    if (d2 <= 1e8 && std::isfinite(m_sigma)) {
        ++m_counter;
        return true;
    }
    m_counter = 0;
    return false;
}

}  // namespace kinra
