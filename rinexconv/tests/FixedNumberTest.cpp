// The fixed-point numbers of the observation records are written without
// printf; every byte must still be what printf writes, ties and signs
// included, or converted files would change.
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "obs/RinexText.h"

using obsmill::AppendFixed;

namespace {

std::string Printf(double v, int width, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    return buf;
}

std::string Fixed(double v, int width, int decimals) {
    std::string out = "x";  // appended, never replaced
    AppendFixed(out, v, width, decimals);
    return out.substr(1);
}

TEST(AppendFixed, WritesWhatPrintfWritesAtTheEdges) {
    const double denormal = std::numeric_limits<double>::denorm_min();
    const double cases[] = {0.0, -0.0, 0.0005, -0.0005, 0.0015, 0.0625, 0.1875, 2.5, -2.5, 0.5, 1.5,
                            0.0004999999, 1e-300, -1e-300, denormal, -denormal, 999999999999.9995,
                            22966954.375, -1234.56789, 123456789012.0625, 9.999e14, 1e15, -1e15, 1e17, 4.5e15, 9.5e17, 3e20,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double v : cases)
        for (int decimals : {0, 1, 3, 4, 7, 8})
            for (int width : {0, 6, 14, 30}) EXPECT_EQ(Fixed(v, width, decimals), Printf(v, width, decimals)) << v;
}

// Random values over the magnitudes of ranges, phases, Dopplers and
// strengths, plus values that sit exactly on a rounding tie.
TEST(AppendFixed, WritesWhatPrintfWritesForRandomValues) {
    std::mt19937_64 rng(38);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> power(-12, 19);
    std::uniform_int_distribution<int> decimals(0, 8);
    std::uniform_int_distribution<long long> units(-(1LL << 40), 1LL << 40);
    int mismatches = 0;
    for (int i = 0; i < 200000 && mismatches < 10; ++i) {
        const int d = decimals(rng);
        const double v = i % 4 == 0 ? std::ldexp(double(units(rng)) + 0.5, -(d + 1))
                                    : mantissa(rng) * std::pow(10.0, power(rng));
        const std::string want = Printf(v, 14, d);
        if (Fixed(v, 14, d) != want) {
            ++mismatches;
            ADD_FAILURE() << v << " decimals " << d << ": " << Fixed(v, 14, d) << " against " << want;
        }
    }
}

}  // namespace
