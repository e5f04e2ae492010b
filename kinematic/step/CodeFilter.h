// Sequential least-squares filter of the receiver position and one clock
// per satellite system, fed one epoch of code-type observations at a time.
// The ambiguity fix checks use its validity, residuals and sigma.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

// The argument block of one update.
struct CodeFilterInput {
    static constexpr int kMaxObs = 3 * kMaxEpochSats;

    double t = 0.0;                  // GPS seconds of week
    double reference[3] = {};        // linearisation point (m)
    double offset[3] = {};           // added to the reference at a reset
    double rate = 0.0;               // process noise (m/s)
    int32_t m = 0;                   // observations, 0..kMaxObs
    int32_t clockAvailable[kSystemCount] = {};   // negative = no clock
    uint8_t sat[kMaxObs] = {};
    uint8_t kind[kMaxObs] = {};      // below 10: carries its system's clock
    double obs[kMaxObs] = {};        // m
    double weight[kMaxObs] = {};     // written by the update
    double residual[kMaxObs] = {};   // previous residual in, new one out
    double los[kMaxObs][3] = {};
    double residualScale = 1.0;      // m
};

class CCodeFilter {
public:
    static constexpr int kMaxStates = 8;

    CCodeFilter() { Reset(kZero, kZero); }

    void Reset(const double reference[3], const double offset[3]);
    // One epoch; true when the solution is valid. On too few observations
    // state and covariance stay as they were.
    bool Update(CodeFilterInput& in);
    int Counter() const { return m_counter; }

    // Gives every system with a clock and no column yet the next column,
    // adds q to the position variances and sets every clock variance to
    // 99.9; returns the sum of the three position variances. cov is n x n
    // with row length n and room for kMaxStates^2 values.
    static double PredictCov(double* cov, int& n, int32_t columns[kSystemCount], const int32_t available[kSystemCount],
                             double q);
    // Grows the n x n matrix by k zero rows and columns (n + k <= 8).
    static void AddStates(double* cov, int& n, int k);
    static void MulMatVec(const double* p, int n, const double* h, double* out);
    static void DownDateCov(double* p, int n, const double* ph, double s);

    double Sigma() const { return m_sigma; }
    int StateCount() const { return m_n; }
    int ClockColumn(int system) const { return (system >= 0 && system < kSystemCount) ? m_clockColumn[system] : 0; }
    double State(int i) const { return (i >= 0 && i < kMaxStates) ? m_state[i] : 0.0; }
    double Cov(int i, int j) const { return (i >= 0 && j >= 0 && i < m_n && j < m_n) ? m_cov[i * m_n + j] : 0.0; }

private:
    static constexpr double kZero[3] = {0.0, 0.0, 0.0};

    double m_sigma = 1.0;
    double m_lastTime = 0.0;
    int32_t m_counter = 0;
    int32_t m_n = 3;
    int32_t m_clockColumn[kSystemCount] = {};
    double m_state[kMaxStates] = {};
    double m_cov[kMaxStates * kMaxStates] = {};
};

}  // namespace kinra
