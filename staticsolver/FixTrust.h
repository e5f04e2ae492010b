// Whether a fixed solution may be reported as fixed. Before the integers are
// held, the float must be precise enough to carry them: the success rate of
// integer bootstrapping from the float covariance of the ambiguities. A
// ratio test alone passes integers picked from a float that is metres off
// and loose, for the ratio only compares two candidates with each other.
// After they are held, the fixed solution must stay where the float
// solution's own covariance allows.
#pragma once

#include "LambdaWorkspace.h"
#include "Matrix.h"

namespace basalt {

/// The float solution a fix is judged against.
struct FloatFix {
    double rover[3] = {};           // ECEF, m
    double covariance[3][3] = {};   // of the rover position, m^2
    bool usable = false;            // false: no covariance to judge by
};

/// Factor on the inverted normal matrix that gives a float covariance: the
/// float's sigma squared, the sigma at least that of a carrier phase (3 mm),
/// times the widening for epochs closer than 2 minutes, whose multipath
/// repeats (the normal equations count every epoch as an independent one).
/// `intervalS` is the epoch interval; 0 when sigma is not a number.
double FloatVarianceFactor(double sigma, double intervalS);

/// Factor on the inverted normal matrix that gives the float covariance of
/// the ambiguities a success rate is taken from: as FloatVarianceFactor,
/// but widened at most twofold. Wider, the dual-frequency fixes of 1 s
/// sessions of a minute that the whole session confirms would be refused;
/// unwidened, a 10 minute ionosphere-free fix of 30 s epochs a centimetre
/// off would pass. A float of one observable per satellite (one carrier,
/// or the ionosphere-free narrow lane) is judged with FloatVarianceFactor
/// itself.
double AmbiguityVarianceFactor(double sigma, double intervalS);

/// The float rover and its covariance: the position block of the inverted
/// normal matrix times FloatVarianceFactor and the number of carriers whose
/// phases the float counts as observations of their own, and at least 5 mm
/// on each axis, which antenna phase centres and multipath leave however
/// long the session. The float's position comes from the satellites'
/// motion, and each carrier sees that motion through the same troposphere,
/// orbits, antenna and most of the same multipath: two carriers put the
/// rover where one does (on the GEONET pair's minutes 40 to 50, 21 cm off
/// with the first alone and 20 cm with both), yet their normal equations
/// halve its variance. The solver counts two carriers so on the short
/// baselines of fast static only (IsFastStaticLength).
FloatFix KeepFloat(const double rover[3], const MATRIX& inverse, double sigma, double intervalS, int carriers);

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

/// Probability that integer bootstrapping in the decorrelated space finds
/// the right integers of the ambiguities whose `excluded` flag is 0, out of
/// the `count` ambiguities that start after `leading` parameters in the
/// inverted normal matrix, scaled by `varianceFactor` (cycles^2): the
/// product over the conditional variances d of 2 Phi(1 / (2 sqrt d)) - 1,
/// a lower bound of the success rate of the integer least-squares search.
/// 0 when the block cannot be factorised or is not finite; 1 with no
/// ambiguity included.
double BootstrapSuccessRate(LambdaWorkspace& lambda, const MATRIX& inverse, int leading, int count,
                            const int* excluded, double varianceFactor);

/// Probability that rounding finds the right integer of a value with this
/// standard deviation (cycles): 2 Phi(1 / (2 sigma)) - 1.
double RoundingSuccessRate(double sigma);

/// Least success rate of the integers a fixed solution holds, the carriers'
/// and, where the wide lane is fixed first, the wide lane's: one wrong fix in
/// a hundred, the rate the kinematic engine asks of its searches.
inline constexpr double kFixSuccessLimit = 0.99;

}  // namespace basalt
