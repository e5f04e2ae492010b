// Error hooks and small numeric helpers of the buffer-backed vectors and
// matrices. Size and state errors leave as plain ints: 30 for matrix
// operations, 40 for vector operations; nothing in the library catches them.
#pragma once

namespace kinra {

inline constexpr int kMatrixError = 30;
inline constexpr int kVectorError = 40;

// Traces the code and throws it as an int.
[[noreturn]] void ThrowMathError(int code);

// Precondition hook: receives the result of a check and lets the operation
// go on whatever it says.
void DebugCheck(bool ok);

// The math-library error hook in the C runtime's error-record form. The
// library never installs it; the flag decides whether a domain error
// (kind 1) is rethrown as the int 1 or reported as handled.
struct MathErrorRecord {
    int type;
};
void SetMathErrorRethrow(bool on);
int MathErrorHandler(const MathErrorRecord* record);

void SwapDoubles(double& a, double& b);

// Upper 5 % points of F(infinity, n) for 2 <= n <= 30, from a table indexed
// by n directly; any n outside the table gives 1.0 rather than a read past
// its end.
double FTestCritical(int n);

}  // namespace kinra
