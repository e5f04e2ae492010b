// Whether a fixed solution may be reported as fixed: it must stay where the
// float solution's own covariance allows. Integers that pass the ratio test
// can still be wrong on short sessions, and then the fixed position leaves
// the float one by more than the float's uncertainty.
#pragma once

#include "Matrix.h"

namespace basalt {

/// The float solution a fix is judged against.
struct FloatFix {
    double rover[3] = {};           // ECEF, m
    double covariance[3][3] = {};   // of the rover position, m^2
    bool usable = false;            // false: no covariance to judge by
};

/// The float rover and its covariance: the position block of the inverted
/// normal matrix times the float's sigma squared, with the sigma at least
/// that of a carrier phase (3 mm), the matrix widened for epochs closer
/// than 2 minutes, whose multipath repeats (the normal equations count every
/// epoch as an independent one), and at least 5 mm on each axis, which
/// antenna phase centres and multipath leave however long the session.
/// `intervalS` is the epoch interval.
FloatFix KeepFloat(const double rover[3], const MATRIX& inverse, double sigma, double intervalS);

/// The chi-square statistic (3 degrees of freedom) of the fixed minus the
/// float rover against the float covariance; negative when the covariance
/// cannot be inverted.
double FixDeparture(const FloatFix& floatFix, const double fixedRover[3]);

/// The 99.9 % point of the chi-square distribution with 3 degrees of
/// freedom: a correct fix leaves the float by more once in a thousand.
inline constexpr double kFixDepartureLimit = 16.27;

/// Largest share of the fixed solution's epochs that the position series
/// may reject (an epoch alone more than 2e-6 x length + 25 mm away
/// horizontally, twice that in height): wrong integers show as epochs that
/// disagree with their own solution.
inline constexpr double kFixRejectedEpochLimit = 0.10;

}  // namespace basalt
