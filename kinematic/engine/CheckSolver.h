// The small least-squares solver that the checks run beside the Kalman
// filter: up to 50 observations of up to 11 unknowns. Its solves are
// iteratively reweighted: gross errors are switched off, the worst
// observation by its normalised residual is removed one at a time, and
// switched-off observations that fit again are readmitted.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

class CCheckSolver {
public:
    static constexpr int kMaxObs = 50;
    static constexpr int kMaxUnknowns = 11;
    static constexpr int kSystems = 5;
    // Observation kinds.
    static constexpr uint8_t kUsed = 0;
    static constexpr uint8_t kOff = 1;
    static constexpr uint8_t kExcluded = 2;

    CCheckSolver();

    // Empties the observation list and stores the solve parameters.
    void Reset(int unknowns, int minExtra, double grossLimit, double outlierThreshold,
               double sigmaFloor, double rmsLimit, double residualLimit);
    // Stores one observation (a 51st is dropped); the clock index belongs
    // to the satellite's system.
    void AddObs(int sat, double observed, double computed, double weight, uint8_t kind, int clockIndex,
                int rowLength, const double* row);

    // Design rows.
    void SetRow(int i, int length, const double* values);
    void GetRow(int i, int length, double* out) const;
    void CopyRow(int to, int from, int length);
    void SetRowDifference(int i, int length, const double* a, const double* b);
    double DotVector(int i, int length, const double* vector) const;
    double Dot(int i) const { return DotSolutionN(i, m_unknowns); }
    double DotSolutionN(int i, int length) const;

    // Solves over n unknowns; the number of observations switched off.
    int Solve(int n);
    // As Solve; observations that fit again after subtracting their jump
    // are readmitted that way and listed (by position) in list.
    int SolveWeighted(int n, const double* jumps, int* listCount, int* list);
    // One common value of all observed - computed differences into x[0];
    // -1 when fewer than two observations stay.
    int SolveSequence();
    // Down-weights by the normalised residual (Huber-like); the number of
    // observations weighted to zero.
    int SolveRobust(int n);

    // The first n unknowns of one least-squares solve over the
    // observations in use after a solve, each at its weight times its
    // factor (one factor per observation, in the order they were added):
    // the same observations, weighed otherwise, nothing switched off. False
    // when the normal equations are singular.
    bool SolveScaled(int n, const double* factors, double* out) const;

    // Results.
    int GetObsCount() const { return m_count; }
    int ObsCount() const { return m_count; }
    double GetVariance() const { return m_varianceFactor; }
    double GetMeanSigma() const { return m_meanSigma; }
    int GetUnknowns() const { return m_unknowns; }
    int GetMinExtra() const { return m_minExtra; }
    int GetClockIndex(int system) const;
    Vec3 GetPosition() const { return Vec3{m_solution[0], m_solution[1], m_solution[2]}; }
    double GetSolution(int i) const { return i >= 0 && i < kMaxUnknowns ? m_solution[i] : 0.0; }
    int GetSolutionAll(double* out) const;
    double GetSigma() const;
    void GetCovariance(double out[9]) const;
    int GetSystemClocks(double out[kSystems]) const;
    void GetObsInfo(int i, int* sat, int* kind, int* clockIndex, double* residual) const;
    void GetObsAt(int i, int* sat, int* kind, int* clockIndex, double* weight, double* residual) const;
    // The computed value stored with observation i; 0 beyond the count.
    double GetObsModel(int i) const { return (i >= 0 && i < m_count) ? m_computed[i] : 0.0; }
    // The observed value stored with observation i; 0 beyond the count.
    double GetObsValue(int i) const { return (i >= 0 && i < m_count) ? m_observed[i] : 0.0; }
    void ListRejected(int length, uint8_t* out) const;
    void ExportResiduals(uint8_t* sats, uint8_t* kinds, int16_t* values) const;

private:
    bool RowIndex(int i) const { return i >= 0 && i < kMaxObs; }
    // Normal equations of the present weights and residuals over n
    // unknowns, inverted in place; false when N is singular.
    bool NormalSolve(int n);
    double QuadForm(int i, int n) const;
    // Residual of observation i at the present solution with the shared
    // switch-off rules: a used one beyond the gross limit goes off; a
    // switched-off one comes back when readmit allows and it fits, else
    // its residual is zeroed beyond zeroBeyond. Counts the off ones.
    void ScreenObs(int i, int n, bool readmit, double entryWeight, double zeroBeyond, int& off);
    // Normal equations when enough observations are used; else the
    // short-data variance factor and false.
    bool SolveStep(int n, int off);
    // Residuals less the correction; the largest used residual, the
    // weighted square sum (of the used ones only, or all) and their count.
    void ApplyCorrection(int n, bool usedOnly, double* maxResidual, double* sum, int* used);
    int FindOutlier(int tests, int n, double threshold);
    int UsedCount() const;
    void ClockIndexOfSat(int sat, int clockIndex);

    double m_design[kMaxObs][kMaxUnknowns] = {};
    double m_redundancy[kMaxObs] = {};
    double m_errorFactor[kMaxObs] = {};
    double m_normal[kMaxUnknowns * kMaxUnknowns] = {};
    double m_correction[kMaxUnknowns] = {};
    double m_rhs[kMaxUnknowns] = {};
    int32_t m_count = 0;
    int32_t m_minExtra = 0;
    int32_t m_unknowns = 0;
    int32_t m_solvedUnknowns = 0;      // size of the inverse in m_normal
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
