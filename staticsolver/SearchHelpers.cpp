#include "SearchHelpers.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace basalt {
namespace {

// Truncation toward zero to int32; out-of-range values saturate instead of
// invoking an undefined conversion.
double TruncToInt32(double x)
{
    if (std::isnan(x)) return 0.0;
    constexpr double lo = double(std::numeric_limits<int32_t>::min());
    constexpr double hi = double(std::numeric_limits<int32_t>::max());
    if (x <= lo) return lo;
    if (x >= hi) return hi;
    return double(int32_t(x));
}

}  // namespace

double RoundToWhole(double x)
{
    return TruncToInt32(x > 0.0 ? x + 0.5 : x - 0.5);
}

void SetIdentity(double* m, int n)
{
    for (int k = 0; k < n * n; ++k) m[k] = 0.0;
    for (int k = 0; k < n; ++k) m[k * n + k] = 1.0;
}

void IntegerGaussStep(int n, double* L, double* Z, int i, int j)
{
    const double mu = TruncToInt32(std::floor(L[j * n + i] + 0.5));
    if (mu == 0.0) return;
    for (int r = i; r < n; ++r) L[j * n + r] -= mu * L[i * n + r];
    for (int r = 0; r < n; ++r) Z[j * n + r] -= mu * Z[i * n + r];
}

}  // namespace basalt
