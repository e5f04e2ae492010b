// The exceed gate of a fix that has just been taken: the position shift it
// causes, scaled by the search ratio and the redundancy, and the search's
// figures must stay within their limits.
#include "ambiguity/AmbSearchResult.h"
#include "engine/RtkEngine.h"

namespace kinra {
namespace {

constexpr int kDiffType = 2;
constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr int kConfidentCheck = 50;
constexpr double kWideShiftLimitM = 0.3;
constexpr int kPassedChecks = 5;
constexpr double kRdopLimit = 30.0;

}  // namespace

int AmbSearchResult::Judge(bool quick, int countLimit, double ratioLimit, double rdopLimit, double shiftLimit) const
{
    if (rdop > rdopLimit)
        return -3;
    if (quick) {
        if (otherCount == 0 && ratio < 3.0)
            return -5;
        return scaledShift > shiftLimit ? -6 : 0;
    }
    if (otherCount == 1 || otherCount == 2)
        return -4;
    if (otherCount == 0 && ratio < ratioLimit)
        return -5;
    if (scaledShift > shiftLimit)
        return -6;
    if (diff2 > countLimit)
        return -2;
    return 0;
}

int CRtkEngine::CheckExceed(const AmbSearchResult& search, int previousType, const Vec3& /*position*/,
                            int countLimit, double ratioLimit, double shiftLimit) const
{
    if (m_solutionType == kFixType && m_iCheck > kConfidentCheck)
        return 0;
    switch (previousType) {
    case kWideFixType: return search.scaledShift > kWideShiftLimitM ? -1 : 0;
    case kFloatType:
        if (m_fastFixCounts[1] >= kPassedChecks || m_fastFixCounts[0] >= kPassedChecks)
            return 0;
        return search.Judge(false, countLimit, ratioLimit, kRdopLimit, shiftLimit);
    case kDiffType:
    default: return search.scaledShift > shiftLimit ? -7 : 0;
    }
}

}  // namespace kinra
