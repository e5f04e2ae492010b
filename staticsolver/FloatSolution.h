// Building blocks shared by the double-difference least-squares iterations
// (float, wide-lane and fixed-ambiguity): observation weights, residual
// marks, the two-column normal-equation accumulation and the solve step.
#pragma once

#include <cstdint>

#include "Matrix.h"

namespace basalt {

class CCarrierPlan;
class CDimension;

inline constexpr int kMaxIterationSatellites = 150;
inline constexpr int kAmbiguitySlots = 300;
inline constexpr int kBiasFactorSlots = 600;

/// sin(elevation) in whole degrees, halved for the GLONASS indexes 39-60.
double ObservationWeight(int sat, uint8_t elevationDeg);

/// A residual (m) as a ring-entry mark in 0.1 mm, held at +-30000 beyond 3 m;
/// 0 for a residual that is not a number.
int16_t ResidualMark(double residual);

/// GLONASS frequency channel of the arc's satellite minus its reference's;
/// 0 outside GLONASS.
int ChannelDifference(const CCarrierPlan& carriers, const CDimension& arc);

/// Adds an observation with design row `a` over the first p unknowns and up
/// to two further unknowns p + c1 (coefficient k1) and p + c2 (k2); a
/// negative c leaves that column out. When either column lies outside the
/// matrix only the position block is added. Throws 30 when p exceeds the
/// matrix, 40 when b is shorter than the matrix.
void AccumulateObservation2(MATRIX& N, VECTOR& b, int p, double w, double y, int c1, double k1, int c2, double k2,
                            const double* a);

/// x = N^-1 b; false when N is singular or the solution is not finite.
bool SolveNormals(const MATRIX& N, const VECTOR& b, VECTOR& x);

/// A posteriori sigma from the weighted square sum and the solve:
/// Omega = sum + b0 x0 (the sum alone when that is negative).
double QuadraticForm(double sum, const VECTOR& b, const VECTOR& x);

/// Weight, relative to a phase observation (3 mm), of the one
/// pseudo-observation that holds a satellite's double-differenced
/// ionosphere (first carrier) to nothing in the two-carrier float: a quiet
/// ionosphere's 1 mm per km of baseline, at least 1 mm. A delay held only
/// loosely leaves each satellite's two integers to the satellites' motion;
/// held, the two carriers tell them apart in every epoch.
double IonosphereFloatWeight(double baselineM);

/// Weight, per epoch and relative to a phase observation, of the
/// pseudo-observation that holds a fixed iteration's ionosphere unknown to
/// the float's value: (30 km / baseline)^2, between 0.01 and 100.
double IonosphereConstraintWeight(double baselineM);

}  // namespace basalt
