// The success rate of the integers a float solution can carry, and the
// fixed-against-float test of a fixed solution.
#include "FixTrust.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace basalt {

namespace {

constexpr double kPhaseSigmaFloor = 0.003;     // m
constexpr double kIndependentSpacing = 120.0;  // s
constexpr double kPositionFloor = 0.005;       // m
constexpr double kAmbiguityWideningLimit = 2.0;

}  // namespace

double FloatVarianceFactor(double sigma, double intervalS)
{
    // Caught here because std::max would hand a NaN sigma straight through. The 0 returned instead
    // makes BootstrapSuccessRate answer 0, so such a float carries no integers.
    if (!std::isfinite(sigma)) return 0.0;
    const double s = std::max(sigma, kPhaseSigmaFloor);
    // Epochs 30 s apart give 120 / 30 = 4, epochs 1 s apart give 120. An interval of 0 or less, or
    // of 120 s and more, leaves the variance as it is.
    const double widening = intervalS > 0.0 && intervalS < kIndependentSpacing ? kIndependentSpacing / intervalS : 1.0;
    return s * s * widening;
}

double AmbiguityVarianceFactor(double sigma, double intervalS)
{
    // Interval 0 yields the unwidened variance, so the cap takes effect below 60 s: at 30 s the
    // factor 4 becomes 2, while at 90 s the 1.33 stands.
    return std::min(FloatVarianceFactor(sigma, intervalS), kAmbiguityWideningLimit * FloatVarianceFactor(sigma, 0.0));
}

FloatFix KeepFloat(const double rover[3], const MATRIX& inverse, double sigma, double intervalS, int carriers)
{
    FloatFix f;
    // Copied ahead of the checks: FinalFixPass puts this rover back when it refuses a fix, even
    // where `usable` stayed false.
    for (int c = 0; c < 3; ++c) f.rover[c] = rover[c];
    if (inverse.Rows() < 3 || inverse.Cols() < 3 || !std::isfinite(sigma)) return f;
    const double s2 = FloatVarianceFactor(sigma, intervalS) * std::max(carriers, 1);
    bool finite = true;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            f.covariance[r][c] = inverse[r][c] * s2;
            finite = finite && std::isfinite(f.covariance[r][c]);
        }
    // Added as a variance, not applied as a minimum: an axis with a sigma of 10 mm ends at about
    // 11.2 mm.
    for (int c = 0; c < 3; ++c) f.covariance[c][c] += kPositionFloor * kPositionFloor;
    f.usable = finite;
    return f;
}

double FixDeparture(const FloatFix& floatFix, const double fixedRover[3])
{
    // A negative result never exceeds kFixDepartureLimit, so FixTrusted does not refuse a fix for
    // want of a covariance.
    if (!floatFix.usable) return -1.0;
    const double(&C)[3][3] = floatFix.covariance;
    // The inverse of the symmetric 3 x 3 covariance by its cofactors.
    const double a = C[1][1] * C[2][2] - C[1][2] * C[2][1];
    const double b = C[0][2] * C[2][1] - C[0][1] * C[2][2];
    const double c = C[0][1] * C[1][2] - C[0][2] * C[1][1];
    const double det = C[0][0] * a + C[1][0] * b + C[2][0] * c;
    // Written as a negated comparison so that a NaN determinant is turned away too.
    if (!(det > 0.0) || !std::isfinite(det)) return -1.0;
    const double inv[3][3] = {
        {a / det, b / det, c / det},
        {(C[1][2] * C[2][0] - C[1][0] * C[2][2]) / det, (C[0][0] * C[2][2] - C[0][2] * C[2][0]) / det,
         (C[0][2] * C[1][0] - C[0][0] * C[1][2]) / det},
        {(C[1][0] * C[2][1] - C[1][1] * C[2][0]) / det, (C[0][1] * C[2][0] - C[0][0] * C[2][1]) / det,
         (C[0][0] * C[1][1] - C[0][1] * C[1][0]) / det},
    };
    const double d[3] = {fixedRover[0] - floatFix.rover[0], fixedRover[1] - floatFix.rover[1],
                         fixedRover[2] - floatFix.rover[2]};
    // With 1 cm on each axis and no correlation, a fix 3 cm off along one axis gives 9 and passes
    // the limit; 5 cm gives 25 and fails.
    double t = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c2 = 0; c2 < 3; ++c2) t += d[r] * inv[r][c2] * d[c2];
    return t;
}

double RoundingSuccessRate(double sigma)
{
    // Zero spread rounds with certainty, while NaN fails the comparison and gets 0. For scale, 0.1
    // cycles gives nearly 1, but 0.2 gives about 0.988, already under kFixSuccessLimit.
    if (!(sigma > 0.0)) return std::isfinite(sigma) ? 1.0 : 0.0;
    // 2 Phi(x) - 1 = erf(x / sqrt 2) with x = 1 / (2 sigma).
    return std::erf(1.0 / (2.0 * std::sqrt(2.0) * sigma));
}

double BootstrapSuccessRate(LambdaWorkspace& lambda, const MATRIX& inverse, int leading, int count,
                            const int* excluded, double varianceFactor)
{
    // Positions within the ambiguity block, so that the compact n x n matrix below can find its
    // rows in `inverse`.
    std::vector<int> kept;
    for (int k = 0; k < count; ++k)
        if (!excluded[k]) kept.push_back(k);
    const int n = int(kept.size());
    if (n == 0) return 1.0;
    // Sized by `count`, not n, as the last ambiguity of the block may be among the kept ones.
    if (n > kMaxAmbiguities || leading < 0 || inverse.Rows() < leading + count || inverse.Cols() < leading + count ||
        !(varianceFactor > 0.0))
        return 0.0;
    const size_t cells = size_t(n) * size_t(n);
    std::vector<double> Q(cells), L(cells, 0.0), Z(cells, 0.0), D(size_t(n), 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            Q[size_t(i + j * n)] = inverse[leading + kept[size_t(i)]][leading + kept[size_t(j)]] * varianceFactor;
    if (lambda.FactorLtDL(n, Q.data(), L.data(), D.data()) != 0) return 0.0;
    for (int i = 0; i < n; ++i) Z[size_t(i + i * n)] = 1.0;
    // The decorrelated conditional variances: bootstrapping there comes
    // closest to the search's own success rate.
    LambdaWorkspace::Reduce(n, L.data(), D.data(), Z.data());
    double p = 1.0;
    // A variance that is not positive counts as failure here, since RoundingSuccessRate would take
    // a sigma of 0 as certain. The product falls with each uncertain ambiguity: three at 0.997
    // give 0.991, four give 0.988.
    for (int i = 0; i < n; ++i) p *= D[size_t(i)] > 0.0 ? RoundingSuccessRate(std::sqrt(D[size_t(i)])) : 0.0;
    return p;
}

}  // namespace basalt
