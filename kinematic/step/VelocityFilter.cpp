#include "step/VelocityFilter.h"

#include <cmath>
#include <cstring>

namespace kinra {

namespace {
constexpr double kWeekS = 604800.0;
// A longer silence makes the kept motion meaningless.
constexpr double kMaxGapS = 60.0;
constexpr double kMinDtS = 0.005;
// A step covariance this large carries no information.
constexpr double kMaxStepVariance = 1e10;

// Element (i, j) of a 3 x 3 block starting at (row, col) of the 6 x 6.
inline int Blk(int row, int col, int i, int j) { return CStepVelocityFilter::StateIndex(row + i, col + j); }
}  // namespace

void CStepVelocityFilter::Reset()
{
    for (int k = 0; k < 3; ++k) {
        m_f.rawVelocity[k] = 0.0;
        m_f.measurement[k] = 0.0;
        m_f.residual[k] = 0.0;
    }
    m_f.lastTime = 0.0;
    for (int i = 0; i < kStates; ++i) {
        m_f.state[i] = 0.0;
        m_f.processNoise[i] = 0.1;
        for (int j = 0; j < kStates; ++j)
            m_f.covariance[StateIndex(i, j)] = i == j ? 1.0 : 0.0;
    }
}

void CStepVelocityFilter::SetProcessNoise(double, double qv, double qa)
{
    for (int k = 0; k < 3; ++k) {
        m_f.processNoise[k] = qv;
        m_f.processNoise[k + 3] = qa;
    }
}

double CStepVelocityFilter::GetVelocity(double velocity[3], double covariance[9]) const
{
    for (int i = 0; i < 3; ++i) {
        velocity[i] = m_f.state[i];
        for (int j = 0; j < 3; ++j)
            covariance[3 * i + j] = m_f.covariance[StateIndex(i, j)];
    }
    return std::sqrt(m_f.state[3] * m_f.state[3] + m_f.state[4] * m_f.state[4] + m_f.state[5] * m_f.state[5]);
}

void CStepVelocityFilter::PredictCovariance(double dt)
{
    double* p = m_f.covariance;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p[Blk(0, 0, i, j)] += dt * (p[Blk(3, 0, i, j)] + p[Blk(0, 3, i, j)]) + dt * dt * p[Blk(3, 3, i, j)];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p[Blk(0, 3, i, j)] += dt * p[Blk(3, 3, i, j)];
    for (int i = 1; i < kStates; ++i)
        for (int j = 0; j < i; ++j)
            p[StateIndex(i, j)] = p[StateIndex(j, i)];
    for (int i = 0; i < kStates; ++i)
        p[StateIndex(i, i)] += m_f.processNoise[i];
}

void CStepVelocityFilter::InnovationCovariance(double dt, const double r[9], double s[9]) const
{
    const double* p = m_f.covariance;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s[3 * i + j] = dt * dt *
                               (p[Blk(0, 0, i, j)] + dt / 2 * p[Blk(0, 3, i, j)] + dt / 2 * p[Blk(3, 0, i, j)] +
                                dt * dt / 4 * p[Blk(3, 3, i, j)]) +
                           r[3 * i + j];
}

void CStepVelocityFilter::CovarianceTimesH(double dt, double ph[18]) const
{
    const double* p = m_f.covariance;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            ph[3 * i + j] = dt * (p[Blk(0, 0, i, j)] + dt / 2 * p[Blk(0, 3, i, j)]);
            ph[3 * (i + 3) + j] = dt * (p[Blk(3, 0, i, j)] + dt / 2 * p[Blk(3, 3, i, j)]);
        }
}

void CStepVelocityFilter::MultiplyRowMajor(const double* a, const double* b, int rows, int inner, int cols,
                                           double* out)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            double s = 0.0;
            for (int k = 0; k < inner; ++k)
                s += a[i * inner + k] * b[k * cols + j];
            out[i * cols + j] = s;
        }
}

void CStepVelocityFilter::IdentityMinusKH(double dt, const double k[18], double ikh[36])
{
    for (int i = 0; i < kStates; ++i)
        for (int j = 0; j < 3; ++j) {
            ikh[StateIndex(i, j)] = -dt * k[3 * i + j];
            ikh[StateIndex(i, j + 3)] = -dt * dt / 2 * k[3 * i + j];
        }
    for (int i = 0; i < kStates; ++i)
        ikh[StateIndex(i, i)] += 1.0;
}

void CStepVelocityFilter::UpdateState(double dt, const double k[18], const double v[3])
{
    for (int i = 0; i < kStates; ++i)
        m_f.state[i] += k[3 * i] * v[0] + k[3 * i + 1] * v[1] + k[3 * i + 2] * v[2];
    for (int j = 0; j < 3; ++j)
        m_f.state[j] += dt * m_f.state[j + 3];
}

void CStepVelocityFilter::UpdateCovariance(const double ikh[36])
{
    double out[36];
    MultiplyRowMajor(ikh, m_f.covariance, kStates, kStates, kStates, out);
    std::memcpy(m_f.covariance, out, sizeof out);
}

bool CStepVelocityFilter::InvertSymmetric3(double s[9])
{
    const double a = s[0], b = s[3], c = s[4], d = s[6], e = s[7], f = s[8];
    const double g = c * f - e * e;
    const double h = b * e - d * c;
    const double det = g * a - (b * f - d * e) * b + h * d;
    // Not finite or not positive: no usable inverse.
    if (!(det > 0.0) || !std::isfinite(det)) {
        Reset();
        for (int i = 0; i < 9; ++i)
            s[i] = (i % 4 == 0) ? 1.0 : 0.0;
        return false;
    }
    s[0] = g / det;
    s[3] = s[1] = (d * e - b * f) / det;
    s[4] = (a * f - d * d) / det;
    s[6] = s[2] = h / det;
    s[7] = s[5] = (b * d - a * e) / det;
    s[8] = (a * c - b * b) / det;
    return true;
}

int CStepVelocityFilter::Update(double q, double t, double dt, double dx, double dy, double dz, const double r[9])
{
    if (!(dt >= kMinDtS))
        return 0;
    m_f.rawVelocity[0] = dx / dt;
    m_f.rawVelocity[1] = dy / dt;
    m_f.rawVelocity[2] = dz / dt;
    if (std::fabs(r[0]) + std::fabs(r[4]) + std::fabs(r[8]) > kMaxStepVariance)
        return 0;

    double gap = t - m_f.lastTime;
    if (gap < 0.0)
        gap += kWeekS;
    if (gap > kMaxGapS)
        Reset();
    SetProcessNoise(t, gap * q, q);
    m_f.lastTime = t;
    m_f.measurement[0] = dx;
    m_f.measurement[1] = dy;
    m_f.measurement[2] = dz;

    double v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = m_f.measurement[k] - (dt * m_f.state[k] + dt * dt / 2 * m_f.state[k + 3]);

    PredictCovariance(dt);
    double s[9];
    InnovationCovariance(dt, r, s);
    if (!InvertSymmetric3(s))
        return 0;
    double ph[18];
    CovarianceTimesH(dt, ph);
    double k[18];
    MultiplyRowMajor(ph, s, kStates, 3, 3, k);
    double ikh[36];
    IdentityMinusKH(dt, k, ikh);
    UpdateState(dt, k, v);
    for (int j = 0; j < 3; ++j)
        m_f.residual[j] = m_f.measurement[j] - (dt * m_f.state[j] + dt * dt / 2 * m_f.state[j + 3]);
    UpdateCovariance(ikh);
    return 0;
}

}  // namespace kinra
