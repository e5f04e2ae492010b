#include "model/SurveySpec.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr double kTable[SurveySpecTable::kValueCount] = {
    // 0-5: fixed error mm, ppm, mean distance km
    3, 0.01, 1000,  5, 0.1, 300,  8, 1, 70,  10, 5, 15,  10, 10, 10,  10, 20, 5,
    // 6-9: horizontal mm, vertical mm, mean distance km
    5, 10, 50,  10, 20, 20,  20, 40, 5,  20, 40, 3,
    // 10-27: fixed error mm, ppm, mean distance km, weakest side 1/N
    2, 1, 40, 800000,   5, 2, 9, 120000,    5, 2, 5, 80000,     10, 5, 2, 45000,
    10, 5, 1, 20000,    10, 5, 0.5, 10000,  5, 2, 9, 120000,    5, 2, 5, 80000,
    10, 5, 2, 45000,    10, 5, 1, 20000,    10, 5, 0.5, 10000,  10, 10, 0.3, 6000,
    10, 10, 0.2, 4000,  5, 1, 3, 100000,    5, 2, 2, 70000,     5, 3, 1, 35000,
    10, 3, 0.5, 20000,  10, 5, 0.3, 10000,
    // 28-33: fixed error mm, ppm, azimuth arc-seconds, weakest side 1/N
    5, 1, 0.5, 1000000,  5, 1, 1, 250000,  5, 1, 1.3, 180000,  5, 1, 1.7, 100000,
    5, 2, 2, 60000,      10, 2, 3, 30000,
    // 34-38: fixed error mm, ppm, azimuth arc-seconds, constrained side 1/N, weakest side 1/N
    5, 1, 0.9, 500000, 250000,  5, 1, 1.3, 250000, 180000,  5, 1, 1.7, 180000, 100000,
    5, 2, 2, 100000, 70000,     10, 2, 3, 70000, 40000,
};

}  // namespace

SurveySpecTable::SurveySpecTable() { std::copy(std::begin(kTable), std::end(kTable), m_values); }

int SurveySpecTable::ValueCount(int code) {
    if (code < 0 || code >= kGrades) return 0;
    return code <= 9 ? 3 : code <= 33 ? 4 : 5;
}

int SurveySpecTable::FirstValue(int code) {
    int first = 0;
    for (int c = 0; c < code; ++c) first += ValueCount(c);
    return first;
}

void SurveySpecTable::GetSpecValues(int code, double& v1, double& v2, double& v3, double& v4,
                                    double& v5) const {
    const int n = ValueCount(code);
    const double* p = m_values + FirstValue(code);
    double* const out[5] = {&v1, &v2, &v3, &v4, &v5};
    for (int i = 0; i < n; ++i) *out[i] = p[i];
}

uint32_t SetLevelStep(int reset) {
    static constexpr uint32_t kLevels[5] = {0, 64, 128, 192, 255};
    static int s = 0, r = 0, g = 0, b = 0;
    if (reset != 0) {
        s = 4;
        r = g = b = 0;
    } else if (r == 0 && g == 0 && b == 0 && s >= 2) {
        s /= 2;
    }
    s = std::min(s, 4);
    r = std::min(r, 4);
    g = std::min(g, 4);
    b = std::min(b, 4);
    if (b == 4) {
        b = 0;
        if (g == 4) {
            g = 0;
            r = r == 4 ? 0 : r + s;
        } else {
            g += s;
        }
    } else {
        b += s;
    }
    // the step only changes while all digits are 0, so they stay multiples of it and within 0-4
    return kLevels[r] | kLevels[g] << 8 | kLevels[b] << 16;
}
