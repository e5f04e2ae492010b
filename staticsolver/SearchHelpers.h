// Numeric helpers of the integer ambiguity search. Matrices are n x n arrays
// of doubles owned by the caller, stored column by column: element (r, c)
// sits at index c * n + r. Nothing here allocates or throws.
#pragma once

namespace basalt {

/// Rounds half away from zero to a 32-bit integer, returned as a double
/// (2.5 -> 3, -2.5 -> -3, -0.0 -> 0). Values beyond the 32-bit range
/// saturate at its ends; NaN gives 0.
double RoundToWhole(double x);

/// m := n x n identity.
void SetIdentity(double* m, int n);

/// One integer Gauss transformation of the decorrelation: mu = floor(L(i, j)
/// + 0.5); unless mu is 0, column j of L loses mu times column i in rows
/// i..n-1 and column j of Z loses mu times column i in all rows.
void IntegerGaussStep(int n, double* L, double* Z, int i, int j);

}  // namespace basalt
