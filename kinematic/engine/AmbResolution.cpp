// Integer ambiguity resolution of engine A: the per-epoch statistics and
// counts that decide the solution type around the Kalman update, and the
// acceptance of the searched integers into the satellites' fixed values
// (the search itself: engine/AmbSearch.cpp).
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "ambiguity/Lambda.h"
#include "engine/WeekTime.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

constexpr int kDiffType = 2;
constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr int kGlonass = 4;
constexpr int kAmbKindL1 = 5;
constexpr int kAmbKindWide = 6;
constexpr double kNoValue = 1e99;
constexpr double kValueLimit = 1e20;
// A gap this long (ms) between solve epochs makes the next one due.
constexpr int kSolveGapMs = 1100;
constexpr int kShortStreak = 3;
// Builder row tables of the observation kinds.
constexpr int kTableCodeL1 = 0;
constexpr int kTableCodeL2 = 1;
constexpr int kTableCarrierL1 = 2;
constexpr int kTableCarrierL2 = 3;
constexpr int kTableCarrierL5 = 8;
// Fixed-row counters of a builder: second, first, wide lane, third.
constexpr int kFixedL2 = 0;
constexpr int kFixedL1 = 1;
constexpr int kFixedWide = 2;
constexpr int kFixedL5 = 3;
// Settings read here.
constexpr int kSettingRatioTenths = 74;
// Ionosphere (m on the first frequency) that a new fix may imply: between
// the fixed pair and the filter's estimate on a long baseline (the first
// limit, the second with the triple-frequency gate on, both taken three
// times), and in itself on a short one.
constexpr double kIonoLimit = 0.05;
constexpr double kIonoLimitTriple = 0.1;
constexpr double kShortIonoLimit = 0.05;
constexpr int kRejectedMark = 3;
constexpr double kMinStandAloneRatio = 2.0;
// A search with at least this ratio may leave the engine in Wide-Fix when
// too few L1 integers stand.
constexpr double kWideFixRatio = 2.0;
// Fix history kind of a replaced wide-lane value.
constexpr int kHistoryKindWide = 1;
constexpr int kFloatOverflowError = 402;
constexpr int kErrorLogLevel = 4;
constexpr double kDefaultFloatTimeLimitS = 300.0;
// Residuals (cycles) a new fix may leave in an engine already fixed: L1
// and wide lane, looser after a Wide-Fix on a long baseline.
constexpr double kL1ResidualCycles = 1.0;
constexpr double kWideResidualCycles = 0.3;
constexpr double kLongL1ResidualCycles = 2.0;
constexpr double kLongWideResidualCycles = 0.5;
// Statistics of ComputeSystemStats.
constexpr int kStatSystems = 0;
constexpr int kStatCode1 = 1;
constexpr int kStatCode2 = 2;
constexpr int kStatCarrier1 = 4;
constexpr int kStatCarrier12 = 5;

}  // namespace

int CRtkEngine::CountRows(int kind) const
{
    int table = -1;
    bool glonassToo = true;
    switch (kind) {
    case 2: table = kTableCodeL1; break;
    case 3: table = kTableCodeL2; break;
    case 5: table = kTableCarrierL1; break;
    case 6: table = kTableCarrierL2; break;
    case 14: table = kTableCarrierL5; glonassToo = false; break;
    default: return 0;
    }
    int n = 0;
    for (int system = 0; system < kBuilders; ++system) {
        if (system == kGlonass && !glonassToo)
            continue;
        n += m_builders[system].GetRowCount(table);
    }
    return n;
}

bool CRtkEngine::IsSolveEpoch(double t, int intervalMs)
{
    const int ms = static_cast<int>(std::lround(t * 1000.0));
    if (intervalMs > 0 && ms % intervalMs == 0)
        return true;
    if (FoldWeekMs(ms - m_solveEpochMs) > kSolveGapMs) {
        m_solveEpochMs = ms;
        return true;
    }
    return false;
}

bool CRtkEngine::IsStreakShort() const
{
    return m_systemStats[kStatCarrier1] - m_systemStats[kStatSystems] < kShortStreak &&
           m_systemStats[kStatCarrier12] - m_systemStats[kStatSystems] < kShortStreak;
}

void CRtkEngine::ComputeSystemStats()
{
    // Each builder counts its own satellites; the same pass keeps its
    // dual-frequency shortage flag, which tells the reference choice, the
    // row forming and the ambiguity-count check that the system carries
    // (almost) no second frequency.
    int32_t stats[7] = {};
    for (CSystemDDBuilder& b : m_builders) {
        if (b.CollectSatStats(this, m_epochTime, b.GetSystem()) <= 0)
            continue;
        ++stats[kStatSystems];
        for (int k = 0; k < 6; ++k)
            stats[kStatCode1 + k] += b.GetEpochCount(k);
    }
    SetSystemStats(stats);
    const int code1 = stats[kStatCode1];
    const int code2 = stats[kStatCode2];
    m_singleFrequency = (code1 >= 6 && code2 < 4 && code2 < code1 / 3) ? 1 : 0;
}

int CRtkEngine::CheckAmbCounts(double t, int* nL1, int* nL2, int* nL5, int* nWide)
{
    int l1 = 0, l2 = 0, l5 = 0, wide = 0, s = 0, a = 0, b = 0;
    for (int system = 0; system < kBuilders; ++system) {
        const CSystemDDBuilder& builder = m_builders[system];
        l1 += builder.GetFixedRowCount(kFixedL1);
        l2 += builder.GetFixedRowCount(kFixedL2);
        wide += builder.GetFixedRowCount(kFixedWide);
        if (builder.GetSystem() != kGlonass) {
            l5 += builder.GetFixedRowCount(kFixedL5);
            s += builder.GetFixedRowCount(kFixedL1) > 0 ? 1 : 0;
            a += builder.GetValue184();
            b += builder.GetValue188();
        }
    }
    *nL1 = l1;
    *nL2 = l2;
    *nL5 = l5;
    *nWide = wide;
    const int k2 = CountRows(2);
    const int k3 = CountRows(3);
    const int k5 = CountRows(5);
    const int k6 = CountRows(6);
    int result = 1;
    bool madeFix = false;
    if (m_solutionType == kFixType) {
        if (l1 < 4) {
            if (l2 >= 4 && a == 0) {
                SetWideFixState(t);
            } else if (l2 < 4) {
                m_wideStreak = m_fixStreak = 0;
                m_solutionType = kFloatType;
                ClearFixKind(0);
                m_kalman.SetEpochTime(t);
                result = 0;
            }
        }
    } else {
        const int need = s >= 2 ? 5 : 4;
        if (l1 >= need) {
            m_solutionType = kFixType;
            madeFix = true;
        } else if (wide >= need) {
            SetWideFixState(t);
        }
    }
    if (!madeFix)
        m_fastFix = 0;
    if (m_solutionType == kFloatType) {
        if (l1 > 0)
            ClearFixKind(3);
        if (wide > 0)
            ClearFixKind(2);
        m_wideStreak = m_fixStreak = 0;
    } else if (m_solutionType == kWideFixType && wide < 4) {
        m_wideStreak = m_fixStreak = 0;
        m_solutionType = kFloatType;
        m_kalman.SetEpochTime(t);
        result = 0;
    }
    if ((m_solutionType == kDiffType && k2 == 0) || (m_solutionType != kDiffType && k5 < 3 && k6 < 3) ||
        (a == 0 && b == 0 && (k2 == 0 || k3 == 0 || k5 == 0)) ||
        (a == 0 && b == 0 && m_solutionType != kWideFixType && k6 == 0)) {
        ResetBuilders();
        return -3;
    }
    m_kalman.DropStaleStates(t);
    return result;
}

double CRtkEngine::StandAloneRatio() const
{
    return std::max(Setting(kSettingRatioTenths) / 10.0, kMinStandAloneRatio);
}

bool CRtkEngine::HoldsAmbInteger(const StateDescriptor& d)
{
    const RtkSatState* s = FindSatState(d.sat);
    if (s == nullptr)
        return false;
    if (d.kind == kAmbKindL1)
        return s->l1AmbValid != 0;
    if (d.kind == kAmbKindWide)
        return s->wlAmbValid != 0;
    return false;
}

bool CRtkEngine::IonoOfNewFix(const RtkSatState& s, const RtkSatState& ref, double* iono) const
{
    int32_t f1 = 0;
    int32_t f2 = 0;
    GetCarrierFreq(s.satId, &f1, &f2, nullptr);
    return f1 != 0 && f2 != 0 && f1 != f2 && s.IonoDiff(ref, f1, f2, *iono);
}

bool CRtkEngine::IonoOfNewFixFails(const RtkSatState& s, const RtkSatState& ref, bool longBaseline,
                                   double ionoLimit) const
{
    double iono = 0.0;
    if (!IonoOfNewFix(s, ref, &iono))
        return false;
    if (longBaseline)
        return std::fabs(iono - s.kalmanIono) > 3.0 * ionoLimit;
    return std::fabs(iono) > kShortIonoLimit;
}

Vec3 CRtkEngine::AcceptPosition() const
{
    if (m_fixCandidateValid != 0)
        return m_fixCandidate;
    const CDVector& x = m_kalman.GetStates();
    return Vec3{m_basePos.x + x[0], m_basePos.y + x[1], m_basePos.z + x[2]};
}

bool CRtkEngine::NewFixFitsCarriers(const RtkSatState& s, const RtkSatState& ref, const Vec3& at, double iono,
                                    bool withWide, double l1Limit, double wideLimit) const
{
    int32_t f1 = 0;
    int32_t f2 = 0;
    GetCarrierFreq(s.satId, &f1, &f2, nullptr);
    double range = 0.0;
    double term = 0.0;
    double row[4] = {};
    double refRange = 0.0;
    double refTerm = 0.0;
    double refRow[4] = {};
    if (f1 == 0 || !s.timed.Get(m_epochTime, range, term, row) || !ref.timed.Get(m_epochTime, refRange, refTerm, refRow))
        return true;   // nothing to test against
    // The cached ranges belong to the predicted position: move them along
    // their lines of sight to the position tested.
    const Vec3 shift = at.Minus(m_predictedPos);
    const double rangeDD = range + row[0] * shift.x + row[1] * shift.y + row[2] * shift.z -
                           (refRange + refRow[0] * shift.x + refRow[1] * shift.y + refRow[2] * shift.z);
    const double l1DD = s.carrier[0] - ref.carrier[0];
    const double r1 = l1DD - s.ambL1 - ((rangeDD + term) - iono) * f1 / kSpeedOfLight;
    if (std::fabs(r1) > l1Limit)
        return false;
    if (!withWide || f2 == 0 || f1 == f2)
        return true;
    const double l2DD = s.carrier[1] - ref.carrier[1];
    const double rw = (l1DD - l2DD) - s.ambWL -
                      (static_cast<double>(f1) / f2 * iono + rangeDD + term) * (static_cast<double>(f1) - f2) /
                          kSpeedOfLight;
    return !(std::fabs(rw) > wideLimit);
}

double CRtkEngine::FloatSeconds(double t) const
{
    return FoldWeekMs(static_cast<int>(std::lround(t * 1000.0)) - m_kalman.GetStartMs()) / 1000.0;
}

double CRtkEngine::FloatTimeLimit() const
{
    return m_context != nullptr ? m_context->Settings().GetFloatTimeLimit() : kDefaultFloatTimeLimitS;
}

int CRtkEngine::AcceptAmbs(uint8_t /*stream*/, uint8_t tripleFlag, uint8_t longBaseline, int typeBefore,
                           const double* values, int* marks)
{
    const double ionoLimit = tripleFlag == 1 ? kIonoLimitTriple : kIonoLimit;
    const double t = m_epochTime;
    SaveFixTime(m_solutionType, t);
    const bool wasFixed = typeBefore == kWideFixType || typeBefore == kFixType;
    const bool wideBefore = typeBefore == kWideFixType && longBaseline != 0;
    const double l1Limit = wideBefore ? kLongL1ResidualCycles : kL1ResidualCycles;
    const double wideLimit = wideBefore ? kLongWideResidualCycles : kWideResidualCycles;
    const Vec3 at = AcceptPosition();
    const CStateList& ambs = m_kalman.AmbList();
    int wideFixed = 0;
    int l1Fixed = 0;
    int failures = 0;
    int ionoFailures = 0;
    int ionoCount = 0;
    double ionoSquares = 0.0;
    bool lastShortage = false;
    for (int system = 0; system < kBuilders; ++system) {
        CSystemDDBuilder& b = m_builders[system];
        RtkSatState* ref = FindSatState(b.GetRefIndex());
        if (ref == nullptr || b.GetSatCount() == 0)
            continue;
        lastShortage = b.GetValue188() != 0;
        ref->ambWL = 0.0;
        ref->ambL1 = 0.0;
        ref->wlAmbValid = lastShortage ? 0 : 1;
        ref->l1AmbValid = 1;
        for (int i = 0; i < b.GetSatCount(); ++i) {
            RtkSatState* s = FindSatState(b.GetSatAt(i));
            if (s == nullptr || s->inUse == 0)
                continue;
            auto valueOf = [&](int kind) {
                for (int k = 0; k < ambs.Count(); ++k) {
                    if (ambs.GetAt(k).sat == s->satId && ambs.GetAt(k).kind == kind)
                        return values[k];
                }
                return kNoValue;
            };
            if (s->wlAmbValid != 0) {
                ++wideFixed;
            } else {
                const double v = valueOf(kAmbKindWide);
                if (std::fabs(v) < kValueLimit) {
                    AddSavedAmb(s->satId, kHistoryKindWide, s->ambWL);
                    s->ambWL = v;
                    s->wlAmbValid = 1;
                    ++wideFixed;
                }
            }
            if (s->l1AmbValid != 0) {
                ++l1Fixed;
                continue;
            }
            const double v = valueOf(kAmbKindL1);
            if (!(std::fabs(v) < kValueLimit))
                continue;
            AddSavedAmb(s->satId, kAmbKindL1, s->ambL1);
            s->ambL1 = v;
            s->l1AmbValid = 1;
            s->newL1Fix = 1;
            double iono = 0.0;
            bool ionoFails = false;
            const bool ionoFormed = IonoOfNewFix(*s, *ref, &iono);
            // In an engine that was already fixed the new integers must fit
            // the carriers at the position the search implies.
            if (wasFixed && !NewFixFitsCarriers(*s, *ref, at, ionoFormed ? iono : 0.0, ionoFormed, l1Limit, wideLimit))
                ionoFails = true;
            if (ionoFormed) {
                // The two integers of the satellite disagree on the
                // ionosphere: at least one of them is wrong.
                const bool fails = IonoOfNewFixFails(*s, *ref, longBaseline != 0, ionoLimit);
                ionoFailures += fails ? 1 : 0;
                ionoFails = ionoFails || fails;
                ionoSquares += (iono - s->kalmanIono) * (iono - s->kalmanIono);
                ++ionoCount;
            }
            if (ionoFails) {
                s->l1AmbValid = s->wlAmbValid = 0;
                s->newL1Fix = 0;
                --wideFixed;
                if (marks != nullptr && IsSatIndex(s->satId))
                    marks[s->satId] = kRejectedMark;
                // A Wide-Fix engine restarts the tracked duration of the
                // satellite's states, so they stay out of the next searches
                // until they have settled again.
                if (m_solutionType == kWideFixType) {
                    m_kalman.SetAmbStartTime(s->satId, kAmbKindL1, t);
                    m_kalman.SetAmbStartTime(s->satId, kAmbKindWide, t);
                }
                ++failures;
            } else {
                ++l1Fixed;
            }
        }
    }
    auto clearAll = [&] {
        ClearFixKind(0);
        m_fixCandidateValid = 0;
    };
    if (wideFixed < 2) {
        if (l1Fixed > 3) {
            // A system short of second-frequency data fixes on L1 alone.
            if (lastShortage) {
                if (failures > 0) {
                    UndoFixAttempt(t);
                    m_fixCandidateValid = 0;
                } else {
                    m_solutionType = kFixType;
                }
            }
            return 1;
        }
        if (FloatSeconds(t) > FloatTimeLimit()) {
            ResetSolveStream(0, kFloatOverflowError);
            m_log.Printf(kErrorLogLevel, "E402, t = % 8.1lf, Float time is overflow! LW: % 2d, L1 : % 2d\n", t,
                         wideFixed, l1Fixed);
            m_fixCandidateValid = 0;
            return -2;
        }
        clearAll();
        return 1;
    }
    // Together the new fixes' ionosphere must stay within the limit too:
    // several moderate misfits point at a wrong set of integers.
    bool ionoRmsFails = false;
    if (ionoCount > 4) {
        const double rms = std::sqrt(ionoSquares / (ionoCount - 1));
        if (rms > ionoLimit) {
            ionoRmsFails = true;
            m_log.Printf(kEngineLogLevel, "IonoTest Fail, SatNum:%2d, IonoDelay: %5.3lf\n", ionoCount, rms);
        }
    }
    if (failures > l1Fixed) {
        UndoFixAttempt(t);
        m_fixCandidateValid = 0;
        if (m_solutionType == kWideFixType) {
            ClearFixKind(1);
            m_solutionType = kFloatType;
        }
        m_log.Printf(kEngineLogLevel, "FixFail: %d, AmbL1: %d\n", failures, l1Fixed);
    } else if (l1Fixed <= 3) {
        if (m_solutionType == kWideFixType) {
            if (l1Fixed >= 1)
                clearAll();
        } else if (m_search.ratio > kWideFixRatio && wideFixed >= 4 && typeBefore != kFixType) {
            SetWideFixState(t);
        } else {
            clearAll();
        }
    } else if (ionoRmsFails) {
        if (m_savedFixType == kWideFixType || m_savedFixType == kFixType) {
            UndoFixAttempt(t);
            m_fixCandidateValid = 0;
        } else {
            clearAll();
        }
        m_log.Printf(kEngineLogLevel, "IonoTest Fail!\n");
    } else if (ionoFailures > ionoCount / 3 && ionoFailures > 2 && tripleFlag != 0 &&
               m_solutionType == kWideFixType) {
        UndoFixAttempt(t);
        m_fixCandidateValid = 0;
        m_log.Printf(kEngineLogLevel, "IonoError: %d of %d\n", ionoFailures, ionoCount);
    } else {
        m_solutionType = kFixType;
    }
    return 1;
}

}  // namespace kinra
