// The small least-squares solver that the checks run beside the Kalman
// filter: up to 50 observations of up to 11 unknowns.
#pragma once

#include <cstdint>

namespace kinra {

class CCheckSolver {
public:
    static constexpr int kMaxObs = 50;
    static constexpr int kMaxUnknowns = 11;
    static constexpr int kSystems = 5;

    CCheckSolver();

    // Empties the observation list and stores the solve parameters.
    void Reset(int unknowns, int minExtra, double grossLimit, double outlierThreshold,
               double sigmaFloor, double rmsLimit, double residualLimit);

    int GetObsCount() const { return m_count; }
    double GetVariance() const { return m_varianceFactor; }
    int GetUnknowns() const { return m_unknowns; }
    int GetMinExtra() const { return m_minExtra; }
    int GetClockIndex(int system) const;

private:
    int32_t m_debug = 0;
    double m_design[kMaxObs][kMaxUnknowns] = {};
    double m_redundancy[kMaxObs] = {};
    double m_errorFactor[kMaxObs] = {};
    double m_normal[kMaxUnknowns * kMaxUnknowns] = {};
    double m_correction[kMaxUnknowns] = {};
    double m_rhs[kMaxUnknowns] = {};
    int32_t m_count = 0;
    int32_t m_minExtra = 0;
    int32_t m_unknowns = 0;
    double m_grossLimit = 0.0;
    double m_outlierThreshold = 0.0;
    double m_rmsLimit = 0.0;
    double m_sigmaFloor = 0.0;
    double m_residualLimit = 0.0;
    double m_varianceFactor = 0.0;
    double m_meanSigma = 0.0;
    uint8_t m_sats[kMaxObs] = {};
    uint8_t m_kinds[kMaxObs] = {};     // 0 used, 1 switched off, 2 excluded by the caller
    double m_observed[kMaxObs] = {};
    double m_computed[kMaxObs] = {};
    double m_residuals[kMaxObs] = {};
    double m_weights[kMaxObs] = {};
    double m_solution[kMaxUnknowns] = {};
    int32_t m_clockIndex[kSystems] = {};
};

}  // namespace kinra
