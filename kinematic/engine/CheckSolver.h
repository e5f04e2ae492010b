// The small least-squares solver that the checks run beside the Kalman
// filter: up to 50 observations of up to 11 unknowns.
#pragma once

#include "KinraTypes.h"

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

    // Appends one observation (nothing once 50 are stored): kind 0 used,
    // 1 switched off, 2 excluded by the caller and only checked; the clock
    // index is kept for the satellite's system; rowLength coefficients are
    // copied into the design row.
    void AddObs(uint8_t sat, double observed, double computed, double weight, uint8_t kind, int clockIndex,
                int rowLength, const double* row);
    // Iterated least squares of observed - computed over n unknowns with
    // gross-error switching, readmission and the redundancy outlier test;
    // returns the number of observations switched off at the end.
    int Solve(int n);

    int GetObsCount() const { return m_count; }
    Vec3 GetPosition() const { return Vec3{m_solution[0], m_solution[1], m_solution[2]}; }
    double GetSolution(int i) const { return (i >= 0 && i < kMaxUnknowns) ? m_solution[i] : 0.0; }
    // Square root of the trace of the position block of the inverted normal
    // matrix (a PDOP); 99.99 when that trace is not within 0..10000.
    double GetSigma() const;
    // The position block of the inverse scaled by the variance factor
    // squared, row by row.
    void GetCovariance(double out[9]) const;
    // Clock of each system code 0..4 (0 when absent); returns the number of
    // systems that have one.
    int GetSystemClocks(double out[kSystems]) const;
    // Entry i; nothing is written when i is not below the count.
    void GetObsInfo(int i, uint8_t& sat, uint8_t& kind, int& clockIndex, double& residual) const;
    double GetWeightAt(int i) const { return (i >= 0 && i < m_count) ? m_weights[i] : 0.0; }
    double GetObsModel(int i) const { return (i >= 0 && i < m_count) ? m_computed[i] : 0.0; }
    // Design row i times the solution.
    double Dot(int i) const;
    // The first length coefficients of design row i; nothing for another i.
    void GetRow(int i, int length, double* out) const;
    double GetVariance() const { return m_varianceFactor; }
    int GetUnknowns() const { return m_unknowns; }
    int GetMinExtra() const { return m_minExtra; }
    int GetClockIndex(int system) const;

private:
    // The observation the redundancy test names as the outlier, or -1.
    int FindOutlier(int iteration, int n);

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
