#include "math/MathError.h"

#include "KinraTrace.h"

namespace kinra {
namespace {

bool g_rethrowMathErrors = false;

constexpr int kDomainError = 1;

// Denominator degrees of freedom 1..25, then 30, 40, 60, 120, infinity.
constexpr double kFCritical[30] = {254.0, 19.5, 8.53, 5.63, 4.36, 3.67, 3.23, 2.93, 2.71, 2.54,
                                   2.40,  2.30, 2.21, 2.13, 2.07, 2.01, 1.96, 1.92, 1.88, 1.84,
                                   1.81,  1.78, 1.76, 1.73, 1.71, 1.62, 1.51, 1.39, 1.25, 1.00};

}  // namespace

void ThrowMathError(int code)
{
    TraceOut("Math Exception: %d\n", code);
    throw code;
}

void DebugCheck(bool)
{
}

void SetMathErrorRethrow(bool on)
{
    g_rethrowMathErrors = on;
}

int MathErrorHandler(const MathErrorRecord* record)
{
    TraceOut("<<<====== Math error! ======>>>\n");
    if (record == nullptr || record->type != kDomainError)
        return 0;
    if (g_rethrowMathErrors)
        throw kDomainError;
    return 1;
}

void SwapDoubles(double& a, double& b)
{
    const double t = a;
    a = b;
    b = t;
}

double FTestCritical(int n)
{
    if (n >= 2 && n <= 30)
        return kFCritical[n - 1];
    return 1.0;
}

}  // namespace kinra
