// The screening after every Kalman update: the double-difference carrier
// residuals of the held (or float) ambiguities, the removal of satellites
// whose fixed integer no longer fits, and the judgement of a Wide-Fix held
// too long or a fix grown too noisy.
#include "engine/RtkEngine.h"

#include "engine/LaneCheck.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
// A position correction below 5 mm is not applied to the range changes.
constexpr double kMoveUsedSq = 2.5e-5;
// Residual limits in thousandths of a cycle: L1 and wide lane.
constexpr int kL1LimitMilli = 1000;
constexpr int kWideLimitMilli = 800;
// Added to a test code when its residual is rejected, so the event still shows which test failed:
// 4 becomes 132 and 6 becomes 134.
constexpr uint8_t kRemovedCode = 128;
constexpr int kResidualEvent = 9;
// Reported when no residual was counted. It lies above both rms limits below, so an epoch without
// residuals cannot pass the rms comparisons as a perfect zero.
constexpr double kNoRms = 0.99;
// Wide-Fix time limit (s) and the rms limits of Wide-Fix and Fix (cycles).
constexpr int kSettingWideLimit = 83;
constexpr int kDefaultWideLimitS = 10;
constexpr double kWideRmsLimit = 0.3;
constexpr double kFixRmsLimit = 0.5;
constexpr double kDefaultCovarianceFactor = 25.0;
constexpr int kSettingMode = 4;
constexpr int kLenientMode = 4;
constexpr int kWideLogLevel = 4;

}  // namespace

// Tests each usable satellite against its reference through CheckSlipByType and forms the rms from
// the residuals kept. With a fixed type an excessive residual also takes the satellite out; with
// other types nothing is removed and each residual with a nonzero code counts.
void CRtkEngine::RemoveResidualOutliers(uint8_t residualFlag, int type, uint8_t longBaseline, double t,
                                        const Vec3& change, double* rmsOut)
{
    const bool move = change.x * change.x + change.y * change.y + change.z * change.z > kMoveUsedSq;
    const bool fixedType = type == kWideFixType || type == kFixType;
    double sum = 0.0;
    int counted = 0;
    int l1Count = 0;
    int wideCount = 0;
    int clean = 0;
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == nullptr || ref == nullptr || s == ref || !lane::InDD(*s) ||
            !lane::InDD(*ref))
            continue;
        int32_t f1 = 0;
        int32_t f2 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, nullptr);
        // Without two distinct carriers there is no wide lane to test, so the satellite is skipped
        // and leaves no event.
        if (f1 == 0 || f2 == 0 || f1 == f2)
            continue;
        const double l1 = s->carrier[0] - ref->carrier[0];
        const double l2 = s->carrier[1] - ref->carrier[1];
        const double range = s->TimeDifference(move, change.x, change.y, change.z);
        uint8_t code1 = 0;
        uint8_t code2 = 0;
        double v1 = 0.0;
        double v2 = 0.0;
        s->CheckSlipByType(residualFlag != 0, ref, l1, l2, f1, f2, type, longBaseline != 0, range, code1, v1, code2,
                           v2);
        // (The residuals in thousandths stay in the state as the test wrote
        // them.)
        if (fixedType) {
            bool flagged = false;
            // The squares are collected per satellite first, because a failing wide lane must also
            // discard an L1 residual that has already passed.
            double satSum = 0.0;
            int satCounted = 0;
            if (code1 == 4) {
                // The cast cuts to whole thousandths before comparing, so 1.0005 cycles still
                // passes and 1.002 is removed.
                if (static_cast<int>(std::fabs(v1) * 1000.0) > kL1LimitMilli) {
                    s->l1Removed = 1;
                    code1 = static_cast<uint8_t>(code1 + kRemovedCode);
                    flagged = true;
                } else {
                    satSum += v1 * v1;
                    ++satCounted;
                    ++l1Count;
                }
            }
            if (code2 == 6) {
                if (static_cast<int>(std::fabs(v2) * 1000.0) > kWideLimitMilli) {
                    s->wlRemoved = 1;
                    code2 = static_cast<uint8_t>(code2 + kRemovedCode);
                    flagged = true;
                } else {
                    satSum += v2 * v2;
                    ++satCounted;
                    ++wideCount;
                }
            }
            if (flagged) {
                // A removed satellite's other residual says nothing about
                // the fix either: none of its residuals enter the rms.
                s->signal = 0;
                for (uint8_t& flag : s->obsFlags)
                    flag = 0;
                m_log.Printf(kEngineLogLevel, "ResK,  #%03d is removed, L1: %5.2lf, L2: %5.2lf\n", s->satId, v1, v2);
            } else {
                sum += satSum;
                counted += satCounted;
                if (satCounted > 0)
                    ++clean;
            }
        } else {
            if (code1 != 0) {
                sum += v1 * v1;
                ++counted;
            }
            if (code2 != 0) {
                sum += v2 * v2;
                ++counted;
            }
        }
        AddEpochEventB(kResidualEvent, s->satId, code1, v1, code2, v2);
    }
    *rmsOut = counted > 0 ? std::sqrt(sum / counted) : kNoRms;
    // Here the fix rests almost wholly on the wide lane. With five satellites passing it, two of
    // them also passing L1, clean is 5 and counted 7, so the state goes to Wide-Fix.
    if (type == kFixType && clean >= 4 && counted > 3 && wideCount > 4 && l1Count < 3)
        SetWideFixState(t);
}

// Returns 1 when the solution may stand, a negative code when not, and 0 when the lenient mode
// waives that code. The screening must run first because it supplies the rms. The type is a copy,
// so a switch to Wide-Fix made there does not change the branch taken here.
int CRtkEngine::CheckWideTime(uint8_t residualFlag, int type, uint8_t longBaseline, double kalmanRms, double t,
                              const Vec3& change, double* rmsOut)
{
    int limit = CheckSetting(kSettingWideLimit, kDefaultWideLimitS);
    if (m_kalmanTripleFlag != 0)
        limit *= 2;
    double rms = 0.0;
    RemoveResidualOutliers(residualFlag, type, longBaseline, t, change, &rms);
    *rmsOut = rms;
    int result = 1;
    double wideTime = 0.0;
    if (type == kWideFixType) {
        // Zero and negative both mean that no Wide-Fix period is running. The first epoch only
        // starts the clock, and wideTime stays 0. A Fix epoch leaves this clock untouched; the
        // last branch sets it back to -1.
        if (m_wideFixStartTime < 1e-20) {
            m_wideFixStartTime = t;
        } else {
            wideTime = t - m_wideFixStartTime;
            if (m_fixEpochs == 0 && wideTime > limit)
                result = -501;
        }
        // Checked after the time limit, so -502 replaces -501 when both apply.
        if (rms > kWideRmsLimit)
            result = -502;
    } else if (type == kFixType) {
        if (m_fixStartTime < 0.0)
            m_fixStartTime = t;
        if (rms > kFixRmsLimit && m_fixEpochs > 0)
            result = -401;
    } else {
        m_wideFixStartTime = -1.0;
    }
    // A Fix noisier than kalmanRms gets the squared ratio: 0.06 against 0.02 gives 9. Other cases
    // take 25.
    const double factor =
        (type == kFixType && rms > kalmanRms && kalmanRms > 0.0) ? (rms / kalmanRms) * (rms / kalmanRms)
                                                                 : kDefaultCovarianceFactor;
    const CDMatrix& q = m_kalman.GetCovariance();
    if (q.Rows() >= 3 && q.Cols() >= 3)
        SetPositionCovariance(factor, q);
    if (result < 0) {
        // Logged before the lenient mode clears the code, so the reason is kept; -501 prints as
        // E0501.
        m_log.Printf(kWideLogLevel, "E%04d, t = %10.1lf, Wide Time = %2.0lf, RmsP(C) = %5.3lf, \r\n", -result, t,
                     wideTime, rms);
        if (Setting(kSettingMode) == kLenientMode)
            result = 0;
    }
    return result;
}

}  // namespace kinra
