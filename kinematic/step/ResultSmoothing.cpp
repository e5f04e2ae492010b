// Engine A's result smoothing: after every AddOneStep the RTK result pulls
// the dead-reckoned step position of the carrier steps back onto the
// solution, so that the step position never drifts far from what the
// caller was told.
#include "step/StepFilter.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kWeekS = 604800.0;
constexpr double kHalfWeekS = 302400.0;
constexpr double kNoResultDistance = 999.999;
// A step position older than this (s) than the last result loses its type.
constexpr double kStaleStepS = 3.0;
// Results further apart (s) than this start the blending afresh.
constexpr double kBlendGapS = 5.0;
constexpr int kFixType = 4;
constexpr int kWideFixType = 3;
constexpr int kFloatType = 5;
constexpr int kDiffType = 2;
constexpr int kSingleType = 1;
constexpr int kBridgeFixType = 21;
constexpr int kSmoothFloat = 13;   // the step position follows a float
constexpr int kHeldFloat = 14;     // the step position holds still
constexpr int kHoldAfterCount = 8;
constexpr int kHoldCounterCap = 20;
constexpr double kWideFixPull = 0.01;
constexpr double kWideFixNearM = 0.4;
constexpr double kNoSigma = 99.9;
constexpr double kJumpM = 10.0;
constexpr int kAverageSamples = 60;

double Wrapped(double dt)
{
    return dt < -kHalfWeekS ? dt + kWeekS : dt;
}

Vec3 Scaled(const Vec3& v, double k)
{
    return Vec3{v.x * k, v.y * k, v.z * k};
}

Vec3 ResultPosition(const tag_RtkResult& r)
{
    return Vec3{r.positionM[0], r.positionM[1], r.positionM[2]};
}

}  // namespace

void CStepFilter::ClearResultFlags()
{
    for (int16_t& f : m_resultFlags)
        f = 0;
}

void CStepFilter::CopyResultCovariance(const tag_RtkResult& r)
{
    for (int k = 0; k < 6; ++k)
        m_resultCovariance[k] = r.covariance[k];
}

int CStepFilterA::SmoothResult(tag_RtkResult& r, int limitMm)
{
    CStepFilter& f = m_step;
    const Vec3 position = ResultPosition(r);
    const double norm2 = position.x * position.x + position.y * position.y + position.z * position.z;
    // A result time outside the week is no usable result either.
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
    if (r.solutionType == kFixType)
        AnchorFix(r, d);
    else if (f.m_smoothCount >= kHoldAfterCount)
        HoldFloat(r, limitMm, d);
    else
        BlendFloat(r, gap, d);
    f.m_lastResultTime = r.timeS;
    return 1;
}

void CStepFilterA::AnchorFix(const tag_RtkResult& r, const Vec3& d)
{
    CStepFilter& f = m_step;
    AddToStepPosition(d);
    if (f.m_stepType != r.solutionType && f.m_stepType != kHeldFloat)
        f.m_smoothCount = 0;
    f.CopyResultCovariance(r);
    f.m_stepType = r.solutionType;
    ++f.m_smoothCount;
}

void CStepFilterA::HoldFloat(const tag_RtkResult& r, int limitMm, const Vec3& d)
{
    CStepFilter& f = m_step;
    const double sum = f.m_resultCovariance[0] + f.m_resultCovariance[1] + f.m_resultCovariance[2];
    const double sigma = sum > 0.0 ? std::sqrt(sum) : kNoSigma;
    if (!(sigma < limitMm / 1000.0)) {
        f.m_stepType = r.solutionType < 2 ? kSmoothFloat : r.solutionType;
        f.m_smoothCount = 0;
    } else if (r.solutionType == kWideFixType && f.m_resultDistance < kWideFixNearM) {
        AddToStepPosition(Scaled(d, kWideFixPull));
        ++f.m_smoothCount;
    } else {
        f.m_stepType = kHeldFloat;
    }
}

void CStepFilterA::BlendFloat(tag_RtkResult& r, double gap, const Vec3& d)
{
    CStepFilter& f = m_step;
    const int exponent = r.smoothingExponent;
    // An exponent beyond the double range would only make the weight 0.
    const double divisor = exponent <= 0 ? 256.0 : std::ldexp(1.0, exponent < 1000 ? exponent : 1000);
    double w = gap >= divisor ? 1.0 : gap / divisor;

    Vec3 average;
    const bool jump = AverageDiff(r.solutionType, r.timeS, d, average);
    if (r.solutionType == kBridgeFixType)
        r.solutionType = kHeldFloat;
    const int type = r.solutionType;
    Vec3 pending = d;
    if (jump) {
        AddToStepPosition(average);
        w = 0.0;
        pending = Vec3{};
        f.m_holdCounter = 0;
    }
    if (type != kSingleType && r.holdByte != 0) {
        if (--f.m_holdCounter == 0) {
            AddToStepPosition(pending);
            pending = Vec3{};
        }
        w = 0.0;
    } else if (!jump) {
        if (++f.m_holdCounter > kHoldCounterCap)
            f.m_holdCounter = kHoldCounterCap;
    }

    const int kept = f.m_stepType;
    if (type == kFloatType || type == kDiffType) {
        AddToStepPosition((kept <= 1 || kept == kSmoothFloat) ? pending : Scaled(pending, w));
        f.m_stepType = static_cast<uint8_t>(type);
    } else if (type == kSingleType) {
        AddToStepPosition(kept <= 1 ? pending : Scaled(pending, w));
        f.m_stepType = kSmoothFloat;
    } else {
        AddToStepPosition(pending);
        f.m_stepType = static_cast<uint8_t>(type);
    }
    f.CopyResultCovariance(r);
}

bool CStepFilterA::AverageDiff(int type, double time, const Vec3& d, Vec3& average)
{
    const double limit = type > 1 ? 5.0 : 20.0;
    const int second = static_cast<int>(time);
    int elapsed = second - m_avgSecond;
    if (elapsed < -static_cast<int>(kHalfWeekS))
        elapsed += static_cast<int>(kWeekS);
    auto clear = [this] {
        m_avgSum = Vec3{};
        m_avgCount = 0;
    };
    if (type == kBridgeFixType) {
        average = d;
        clear();
        return true;
    }
    if (d.Norm() > kJumpM) {
        average = d;
        clear();
        m_avgType = static_cast<uint8_t>(type);
        return true;
    }
    if (elapsed > 1 || type != m_avgType) {
        m_avgSecond = second;
        m_avgSum = d;
        m_avgCount = 1;
        m_avgType = static_cast<uint8_t>(type);
        return false;
    }
    if (elapsed != 1)
        return false;
    m_avgSecond = second;
    m_avgSum.x += d.x;
    m_avgSum.y += d.y;
    m_avgSum.z += d.z;
    if (++m_avgCount < kAverageSamples)
        return false;
    average = Scaled(m_avgSum, 1.0 / m_avgCount);
    clear();
    return average.Norm() > limit;
}

}  // namespace kinra
