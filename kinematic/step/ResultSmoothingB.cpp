// Engine B's result smoothing: the heading engine's results keep engine
// B's step position tied to them. Unlike engine A's, it neither averages
// runs of differences nor holds a long float: once a fix anchored the step
// position, later results only say what kind of solution it follows.
#include "step/StepFilter.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kWeekS = 604800.0;
constexpr double kHalfWeekS = 302400.0;
constexpr double kNoResultDistance = 999.999;
constexpr double kStaleStepS = 3.0;
constexpr double kBlendGapS = 5.0;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr int kDiffType = 2;
constexpr int kSingleType = 1;
constexpr int kSmoothFloat = 13;
constexpr int kHeldFloat = 14;
constexpr int kConfirmedCount = 9;
constexpr double kJumpM = 100.0;
constexpr double kNoSigma = 99.9;

double Wrapped(double dt) { return dt < -kHalfWeekS ? dt + kWeekS : dt; }

Vec3 Scaled(const Vec3& v, double k) { return Vec3{v.x * k, v.y * k, v.z * k}; }

}  // namespace

int CStepFilterB::SmoothResult(tag_RtkResult& r, int limitMm)
{
    CStepFilter& f = m_step;
    const Vec3 position{r.positionM[0], r.positionM[1], r.positionM[2]};
    const double norm2 = position.x * position.x + position.y * position.y + position.z * position.z;
    if (r.flags == 0 || norm2 <= 1e-20 || !(norm2 < 1e30) || !(r.timeS >= 0.0 && r.timeS <= kWeekS)) {
        if (Wrapped(f.m_lastStepTime - f.m_lastResultTime) > kStaleStepS)
            f.m_stepType = 0;
        f.m_resultDistance = kNoResultDistance;
        return 1;
    }
    f.m_resultCheckWords[0] = static_cast<int16_t>(r.checkWord1);
    f.m_resultCheckWords[1] = static_cast<int16_t>(r.checkWord2);
    f.m_resultRatioTenths = static_cast<int32_t>(r.ratio * 10.0f);
    f.m_resultFixLevel = r.fixCheckLevel;
    const Vec3 d = position.Minus(m_stepPosition);
    double gap = r.timeS - f.m_lastResultTime;
    if (gap < 0.0 || gap > kBlendGapS)
        gap = 0.0;
    f.m_resultDistance = d.Norm();
    f.ClearResultFlags();

    const int type = r.solutionType;
    const int exponent = r.smoothingExponent;
    const double divisor = exponent <= 0 ? 256.0 : std::ldexp(1.0, exponent < 1000 ? exponent : 1000);
    const double w = gap / divisor;
    if (type == kFixType) {
        AddToStepPosition(d);
        f.m_stepType = static_cast<uint8_t>(type);
        ++f.m_smoothCount;
    } else if (f.m_smoothCount != 0) {
        const double sum = f.m_resultCovariance[0] + f.m_resultCovariance[1] + f.m_resultCovariance[2];
        const double sigma = sum > 0.0 ? std::sqrt(sum) : kNoSigma;
        if (type < 2)
            f.m_stepType = kSmoothFloat;
        else if (f.m_smoothCount > kConfirmedCount && sigma < limitMm / 1000.0)
            f.m_stepType = kHeldFloat;
        else
            f.m_stepType = static_cast<uint8_t>(type);
    } else if (r.holdByte != 0) {
        f.m_holdCounter /= 2;
        if (f.m_holdCounter == 0)
            AddToStepPosition(d);
    } else if (f.m_resultDistance > kJumpM) {
        AddToStepPosition(d);
        f.m_stepType = static_cast<uint8_t>(type == kSingleType ? kSmoothFloat : type);
    } else {
        ++f.m_holdCounter;
        if (type == kSingleType || type == kFloatType || type == kDiffType) {
            const int follows = type == kSingleType ? kSmoothFloat : type;
            AddToStepPosition(f.m_stepType == follows ? Scaled(d, w) : d);
            f.m_stepType = static_cast<uint8_t>(follows);
        } else {
            AddToStepPosition(d);
            f.m_stepType = static_cast<uint8_t>(type);
        }
    }
    f.CopyResultCovariance(r);
    f.m_lastResultTime = r.timeS;
    return 1;
}

}  // namespace kinra
