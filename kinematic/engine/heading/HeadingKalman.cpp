// The heading engine's Kalman step: prediction, fast fixes, the direction
// search on the known separation, the reference choice, the rows of the
// five systems, the filter update and the solution of the epoch.
#include "engine/heading/HeadingEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "engine/WeekTime.h"

#include <cmath>
#include <cstring>

namespace kinra {
namespace {

constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
// In this mode the known position replaces the predicted one, and both the filter update and the
// integer search are left out.
constexpr int kRoundedMode = 4;
constexpr int kSettingMode = 4;
constexpr int kSettingElevationRange = 26;
constexpr int kGlonass = 4;
// Separations the direction search can resolve (m), bounds excluded.
constexpr double kMinSearchLengthM = 0.1;
constexpr double kMaxSearchLengthM = 4.0;
// Set-up 3 is the fixed mount of known separation.
constexpr double kFixedMountLengthM = 0.238;
constexpr double kWideSearchLengthM = 1.0;
constexpr int kFastFixStepCount = 8;
constexpr int kFastFixSeconds = 10;
constexpr uint8_t kLengthKind = 18;
constexpr int kStateAgeMs = 60000;
// The integer search: once a second, with the position known to 5 m and
// at least 4 rows of first-frequency or wide-lane carriers.
constexpr int kSearchIntervalMs = 1000;
constexpr double kMaxSearchSigmaM = 5.0;
constexpr int kMinSearchRows = 4;
constexpr int kSearchLogLevel = 8;
// A search too large for the work block ends the stream.
constexpr int kOverflowResult = -202;
constexpr int kOverflowError = 406;
constexpr int kOverflowReturn = -6;
// Table of the row counts per observation kind.
int TableOfKind(int kind)
{
    // Kinds 4 and 14 share one table. An unknown kind gives -1, which CountRows turns into zero
    // rows.
    switch (kind) {
    case 2: return 0;
    case 3: return 1;
    case 5: return 2;
    case 6: return 3;
    case 4:
    case 14: return 8;
    default: return -1;
    }
}

// System bit of each system code in the settings' system mask.
constexpr uint32_t kSystemBit[kSystemCount] = {0x80000000u, 0x800000u, 0x800000u, 0x80u, 0x8000u};

}  // namespace

int CHeadingEngine::CountRows(int kind) const
{
    const int table = TableOfKind(kind);
    if (table < 0)
        return 0;
    // Rows of kinds 4 and 14 are counted without GLONASS; the other kinds take in all the
    // builders.
    const bool withGlonass = kind != 4 && kind != 14;
    int n = 0;
    for (const CSystemDDBuilder& b : m_builders) {
        if (!withGlonass && b.GetSystem() == kGlonass)
            continue;
        n += b.GetRowCount(table);
    }
    return n;
}

// Fills seven counters: systems with a satellite in use, codes on each of the three frequencies,
// then satellites with the first carrier, with the first two, and with all three. KalmanStep
// weighs the fifth against the sixth when it chooses between wide lane and first frequency.
void CHeadingEngine::ComputeSystemStats()
{
    int32_t stats[7] = {};
    for (int system = 0; system < kBuilders; ++system) {
        CSystemDDBuilder* b = BuilderOfSystem(system);
        int present = 0;
        auto count = [&](const RtkSatState* s) {
            if (s == nullptr || s->inUse == 0)
                return;
            ++present;
            for (int k = 0; k < 3; ++k)
                stats[1 + k] += std::fabs(s->code[k]) > 1e-20 ? 1 : 0;
            if (s->hasFreq[0] != 0)
                ++stats[4];
            if (s->hasFreq[0] != 0 && s->hasFreq[1] != 0)
                ++stats[5];
            if (s->hasFreq[0] != 0 && s->hasFreq[1] != 0 && s->hasFreq[2] != 0)
                ++stats[6];
        };
        for (int i = 0; i < b->GetSatCount(); ++i)
            count(FindSatState(b->GetSatAt(i)));
        // The reference is not in its builder's list.
        const RtkSatState* ref = FindSatState(b->GetRefIndex());
        // The list is searched first so that a reference which does appear in it is not counted
        // twice.
        if (ref != nullptr && b->IndexOfSat(ref->satId, b->GetSatCount()) < 0)
            count(ref);
        if (present > 0)
            ++stats[0];
    }
    SetSystemStats(stats);
    m_systemStatsFlag = 1;
    // Ten first codes against three second ones make the epoch single-frequency, since 9 is less
    // than 10. Nine against three do not. CheckAmbCounts then asks for fewer fixed rows.
    m_singleFrequency = (stats[1] > 5 && stats[2] < 4 && stats[2] * 3 < stats[1]) ? 1 : 0;
}

// Answers false only when there is a count, a streak above 3 and a distance beyond the limit, all
// together. The limit is a squared length, so 0.5 m is passed as 0.25.
bool CHeadingEngine::IsNearReference(int count, int streak, const Vec3& position, double limitSq) const
{
    const Vec3 d = position.Minus(m_stepPosition);
    return !(count > 0 && streak > 3 && d.x * d.x + d.y * d.y + d.z * d.z > limitSq);
}

// The square root of the summed variances. A sum of zero or less comes back unchanged, so the
// caller can get a value that is not a real sigma.
double CHeadingEngine::PositionSigma() const
{
    const double s = m_stepCovariance[0] + m_stepCovariance[1] + m_stepCovariance[2];
    return s > 0.0 ? std::sqrt(s) : s;
}

// Returns 1 when the solution may stand and a negative code when it may not. In the rounded mode a
// failure gives 0 instead, which lets KalmanStep finish the epoch without resetting the stream.
int CHeadingEngine::CheckWideTime(int solutionType, double rms, double t)
{
    m_lastCodeRms = rms;
    int code = 0;
    const double floatLimit = m_context != nullptr ? m_context->Settings().GetFloatTimeLimit() : 0.0;
    if (solutionType == kWideFixType) {
        // The time limit works only while no fix streak is running, a start time is set and the
        // setting is above zero. Age is tested before the residual, so an old wide fix with a
        // large rms reports 501 and not 502.
        if (m_fixStreak == 0 && m_wideFixStartTime >= 0.0 && floatLimit > 0.0 &&
            FoldWeekS(t - m_wideFixStartTime) > floatLimit)
            code = -501;
        else if (rms > 0.3)
            code = -502;
    } else if (solutionType == kFixType && rms > 0.5 && m_fixStreak > 0) {
        code = -401;
    }
    // A start time lives only as long as its own solution type. Clearing it before the log line
    // means that a failed full fix shows a wide time of 0.
    if (solutionType != kWideFixType)
        m_wideFixStartTime = -1.0;
    if (solutionType != kFixType)
        m_fixStartTime = -1.0;
    if (code == 0)
        return 1;
    const double wide = m_wideFixStartTime >= 0.0 ? FoldWeekS(t - m_wideFixStartTime) : 0.0;
    m_log.Printf(4, "E%04d, t = %10.1lf, Wide Time = %2.0lf, RmsP(C) = %5.3lf, \r\n", -code, t, wide, rms);
    return Setting(kSettingMode) == kRoundedMode ? 0 : code;
}

// KalmanStep calls this before its integer search, so the ratio and the search integer are those
// already held when the search begins. The return value is the position sigma that decides whether
// a search is due; the substitute 0.999 lies under the 5 m limit.
double CHeadingEngine::FillResultAmbInfo(tag_RtkResult& result) const
{
    result.ratio = static_cast<float>(m_resultSigma);
    result.searchInteger = m_searchInteger;
    result.covariance[0] = static_cast<float>(m_solutionCovariance[0]);
    result.covariance[1] = static_cast<float>(m_solutionCovariance[1]);
    result.covariance[2] = static_cast<float>(m_solutionCovariance[2]);
    const double s = m_solutionCovariance[0] + m_solutionCovariance[1] + m_solutionCovariance[2];
    return s > 0.0 ? std::sqrt(s) : 0.999;
}

void CHeadingEngine::SelectReferences(int type, int verify, int count, const uint8_t* list, int /*forceFlag*/)
{
    const uint32_t mask = m_context != nullptr ? m_context->Settings().GetSystemMask()
                                               : 0xFFFFFFFFu;
    for (int system = 0; system < kBuilders; ++system) {
        // A system outside the mask keeps its reference and its saved reference untouched.
        if ((mask & kSystemBit[system]) == 0)
            continue;
        CSystemDDBuilder* b = BuilderOfSystem(system);
        const int before = b->GetRefIndex();
        // The reference stays while it is sound; otherwise the best-fixed
        // candidate of the epoch's list takes over.
        const bool dual = b->GetValue188() == 0 && m_l1Only == 0;
        const int check = dual ? b->CheckReference(this, type, verify, count, list, 1.0)
                               : b->CheckReferenceL1(this, m_l1Only, type, verify, count, list);
        // A nonzero check asks for a new choice. If no candidate is found, pick stays at -1 and
        // the old reference remains.
        if (check != 0 || before <= 0) {
            uint8_t candidates[kMaxEpochSats] = {};
            const int n = b->ListCandidates(dual ? 1 : 0, this, type, kMaxEpochSats, candidates);
            int pick = -1;
            if (system == kGlonass)
                pick = CSystemDDBuilder::PickGloRef(m_context, 1, n, candidates);
            else if (n > 0)
                pick = candidates[0];
            if (pick > 0 && (before <= 0 || check != 10 || pick != before)) {
                // The old reference goes back into the list before the new one is taken out,
                // because a reference is held outside its builder's list. When both are the same
                // satellite, it is put in and removed again.
                if (before > 0 && FindSatState(before) != nullptr)
                    b->AddSat(before);
                const int at = b->IndexOfSat(pick, b->GetSatCount());
                if (at >= 0)
                    b->RemoveSatAt(at);
                b->SetRefIndex(pick);
            }
        }
        // Compared with the value at the start, so choosing the same satellite again does not
        // count as a change.
        if (b->GetRefIndex() != before && b->GetRefIndex() > 0)
            b->OnRefChanged(this);
        m_savedRefs[system] = b->GetRefIndex();
    }
}

// Returns 1 when the solution type may stand or was raised or stepped down to wide, 0 when it fell
// back to float, and -3 when too few rows remain and the builders were reset. GLONASS is not part
// of the fixed counts.
int CHeadingEngine::CheckAmbCounts(bool singleFrequency, double t, int* fixedL1, int* fixedWide)
{
    *fixedL1 = 0;
    *fixedWide = 0;
    int f = 0;
    for (int system = 0; system < kGlonass; ++system) {
        const CSystemDDBuilder* b = BuilderOfSystem(system);
        const int l1 = b->GetFixedRowCount(1);
        *fixedL1 += l1;
        *fixedWide += b->GetFixedRowCount(0);
        if (l1 > 0)
            ++f;
    }
    // With two systems holding first-frequency fixes the threshold is 5 for dual-frequency data
    // and 3 for single-frequency data.
    if (!singleFrequency)
        f += 3;
    else if (f < 3)
        f = 3;
    const int rows5 = CountRows(5);
    const int rows6 = CountRows(6);
    int result = 1;
    if (m_solutionType != kFixType) {
        // Entering a fix takes more rows than keeping one. At a threshold of 5, six fixed rows
        // raise the type, while five or fewer are cleared again; a solution already fixed stays so
        // with five.
        if (*fixedL1 > 0 && f < *fixedL1) {
            m_solutionType = kFixType;
        } else if (*fixedL1 > 0) {
            ClearFixKind(3);
            m_fixStreak = 0;
        }
        // The type is read again here, so a solution just raised to fixed skips the wide-lane
        // step.
        if (*fixedWide > 0 && m_solutionType == kFloatType) {
            if (f < *fixedWide) {
                SetWideFixState(t);
            } else {
                ClearFixKind(2);
                m_wideStreak = 0;
            }
        }
    } else if (*fixedL1 < f) {
        // A lost first-frequency fix falls to the wide fix if enough wide-lane rows hold, and to
        // float only when those are short as well.
        if (*fixedWide < f) {
            m_fixStreak = m_wideStreak = 0;
            m_solutionType = kFloatType;
            ClearFixKind(0);
            m_kalman.SetEpochTime(t);
            result = 0;
        } else {
            SetWideFixState(t);
        }
    }
    if (result != 0 && *fixedWide < f && m_solutionType == kWideFixType) {
        m_fixStreak = m_wideStreak = 0;
        m_solutionType = kFloatType;
        m_kalman.SetEpochTime(t);
        result = 0;
    }
    // Two first-frequency rows with three wide-lane rows go on, but no first-frequency row at all
    // resets the builders, however many wide-lane rows there are.
    if ((rows5 < 3 && rows6 < 3) || rows5 == 0) {
        ResetBuilders();
        return -3;
    }
    m_kalman.DropStaleStates(t - kStateAgeMs / 1000.0);
    return result;
}

// Runs one epoch on the satellites stored by TakeEpochObs. The order matters: prediction, fixes or
// direction search, references, rows, count check, filter update, result, integer search. Negative
// returns are -1 for too few rows, -8 for too few fixes, -4 for a failed update, -7 for a failed
// wide-time check and -6 for a search overflow, besides what AcceptAmbs returns.
int CHeadingEngine::KalmanStep(double* sigma, int* count, uint8_t* list, tag_RtkResult& result)
{
    const double t = m_epochTime;
    const long tms = std::lround(t * 1000.0);
    const bool wholeSecond = tms % 1000 == 0;
    DirectionVoteList search;
    std::memset(static_cast<void*>(&search), 0, sizeof search);
    const int elevationRange = Setting(kSettingElevationRange) > 0 ? Setting(kSettingElevationRange)
                                                                    : m_elevationRangeDeg;
    search.Init(elevationRange, CarrierTableF1(), CarrierTableF2(), CarrierTableF3());
    const int mode = Setting(kSettingMode);

    // Uses the reference position from before this prediction, cut to whole metres. The next
    // intake derives its elevation mask from it.
    m_baseDistanceM = static_cast<int>(m_referencePosition.Minus(m_basePos).Norm());
    PruneBuilders(m_dynamicElevMaskDeg, m_solutionType);
    // Prediction: the filter's vector carried to t with its velocity.
    const Vec3 p = m_kalman.GetPosition();
    m_referencePosition = Vec3{m_basePos.x + p.x, m_basePos.y + p.y, m_basePos.z + p.z};
    // The position moves only with six kinematic states and a positive time step within the
    // allowed gap. At 0.5 m/s over 0.2 s it shifts by 0.1 m; otherwise it stays at the filter's
    // last position.
    if (m_kalman.GetKinematicCount() >= 6) {
        const double dt = FoldWeekS(t - m_kalman.GetLastTime());
        const CDVector& x = m_kalman.GetStates();
        if (dt > 0.0 && dt <= m_kalman.GetSampledGap() && x.Count() >= 6) {
            m_referencePosition.x += x[3] * dt;
            m_referencePosition.y += x[4] * dt;
            m_referencePosition.z += x[5] * dt;
        }
    }
    if (mode == kRoundedMode && m_context != nullptr) {
        const SavedPosition& known = m_context->Settings().GetKnownBasePosition();
        m_referencePosition = Vec3{m_basePos.x + known.x, m_basePos.y + known.y, m_basePos.z + known.z};
    }
    m_checkedCount = 0;
    m_l1CheckedCount = 0;

    int verify = 0;
    if (!wholeSecond) {
        const Vec3 d = m_stepPosition.Minus(m_basePos);
        const double s = PositionSigma();
        if (m_solutionType == kFixType) {
            // The wide lane goes first and the first frequency follows, both starting from the
            // same step vector and sigma.
            FastFixLW(1, s, d.x, d.y, d.z);
            FastFixL1(1, 0, s, d.x, d.y, d.z);
        } else if (m_stepCount[1] > kFastFixStepCount &&
                   (static_cast<int>(t) - m_lastFixTime < kFastFixSeconds || m_solutionType == kWideFixType)) {
            FastFixLW(1, s, d.x, d.y, d.z);
            double rms = 0.0;
            verify = VerifyFix(1, rms, *count, list);
        }
    } else {
        // The toggle flips on whole seconds, so the direction search gets every other one and the
        // integer search can have those between.
        m_searchToggle = m_searchToggle != 0 ? 0 : 1;
    }

    if (m_solutionType != kFixType && wholeSecond && m_searchToggle == 1) {
        // Overwrites the stored length, which RoundSingles later compares with its own solution.
        if (m_setupCode == 3)
            m_knownLength = kFixedMountLengthM;
        const double length = m_knownLength;
        if (m_setupCode >= 2 && m_setupCode <= 4 && length > kMinSearchLengthM && length < kMaxSearchLengthM) {
            const int c1 = m_systemStats[4];
            const int c12 = m_systemStats[5];
            // From 1 m upward the wide lane is searched, unless most satellites have just the
            // first carrier. Ten first carriers against four pairs go to the first frequency, as
            // 10 is more than 8; eight against four do not.
            const bool wideLane = (c1 >= 6 && c1 > 2 * c12) ? false : length >= kWideSearchLengthM;
            const int pairs = CollectDirectionPairs(search, wideLane, m_baseGeodetic.latRad, m_baseGeodetic.lonRad, t,
                                                    *count, list);
            if (pairs >= 2) {
                double ranges[kMaxEpochSats] = {};
                uint8_t found[kMaxEpochSats] = {};
                const int n = search.Search(wideLane, length, found, ranges, &m_log);
                *count = n;
                for (int i = 0; i < n; ++i)
                    list[i] = found[i];
                if (n > 0) {
                    double rms = 0.0;
                    verify = CheckDirectionFix(count, list, ranges, &rms);
                }
            }
        } else {
            // Without a usable length there is no direction search, so the second is released to
            // the integer search, which does not run while the toggle is 1.
            m_searchToggle = 0;
        }
    }

    ++m_floatEpochs;
    // The references must be settled before the rows are built against them. The list and verify
    // code of the fixes above steer the choice.
    SelectReferences(m_solutionType, verify, *count, list, 1);

    InvalidateStaleStates(t);
    for (uint8_t& ref : m_refSats)
        ref = 0;
    m_kalman.ClearMarks();
    for (int k = 0; k < CRtkKalman::kKindCounts; ++k)
        m_kalman.SetKindCount(static_cast<uint8_t>(k), 0);
    for (int system = 0; system < kBuilders; ++system)
        BuilderOfSystem(system)->BeginEpoch(0, 0, m_kalman.GetKinematicCount());

    int systemsWithRef = 0;
    for (int system = 0; system < kGlonass; ++system) {
        if (AddSystemRows(BuilderOfSystem(system), t) == 0)
            ++systemsWithRef;
    }
    if (AddGlonassRows(1, BuilderOfSystem(kGlonass), t) == 0)
        ++systemsWithRef;

    const bool lengthOn = m_knownLengthOn != 0 && m_solutionType == kFixType;
    if (lengthOn)
        ApplyStoredLength(m_referencePosition, m_basePos);

    int fixedL1 = 0;
    int fixedWide = 0;
    const int counts = CheckAmbCounts(m_singleFrequency != 0, t, &fixedL1, &fixedWide);
    // A zero means the solution fell back to float, and the step goes on with that type. A
    // negative count result ends it.
    if (counts == 0) {
        m_log.Printf(4, "=== E021, t = %10.1lf, Kalman check error! AmbL1 = %d, AmbL2 = %d ===\r\n", t, fixedL1,
                     fixedWide);
    } else if (counts < 0) {
        m_log.Printf(4, "=== E029, t = %10.1lf, Kalman check error! nAmbL1 = %d, AmbL2 = %d ===\r\n", t, fixedL1,
                     fixedWide);
        return -1;
    }
    m_kalman.SetKindCount(5, fixedL1);
    m_kalman.SetKindCount(6, fixedWide);
    if (m_solutionType == kFloatType && fixedL1 >= 1 && fixedL1 <= 2 && fixedWide >= 1 && fixedWide <= 2) {
        m_log.Printf(4, "!!! t = %10.1lf, E028 !!!\r\n", t);
        return -8;
    }
    // Five fixed wide-lane rows raise a float solution at once, and the start time set here is
    // what CheckWideTime measures its limit from.
    if (fixedWide >= 5 && m_solutionType == kFloatType) {
        m_wideFixStartTime = t;
        m_solutionType = kWideFixType;
        SaveFixTime(m_solutionType, t);
    }

    double sum = 0.0;
    int rows = 0;
    if (mode != kRoundedMode) {
        const int firstAmb = m_kalman.FirstAmbIndex();
        const int nState = m_kalman.GetStateCount();
        bool ok = m_kalman.Predict(m_context, nullptr, -1, firstAmb, nState, t, m_solutionType, 0);
        double buffer[CRtkKalman::kStateBuffer];
        const CDVector x(buffer, m_kalman.GetStates());
        // The update stands to the left of ok, so each system's rows are still processed after
        // another system has failed.
        for (int system = 0; system < kBuilders; ++system)
            ok = BuilderOfSystem(system)->UpdateKalman(this, &m_kalman, -1, firstAmb, nState, x, &sum, &rows) && ok;
        if (lengthOn && m_lengthWeight > 0.0) {
            const double h[3] = {m_lengthUnit.x, m_lengthUnit.y, m_lengthUnit.z};
            ok = m_kalman.UpdatePosition(kLengthKind, h, m_lengthMisclosure, x, m_lengthWeight, &sum) && ok;
            ++rows;
        }
        // The step position always takes part: the antennas share a carrier.
        const uint8_t keep = m_stepPositionSwitch;
        // The switch is forced on for this one call and put back before the failure return, so the
        // configured value survives in both cases.
        m_stepPositionSwitch = 1;
        rows += AddStepPositionObs(x, &sum);
        m_stepPositionSwitch = keep;
        // Leaving here skips the update count and keeps the predicted reference position.
        if (!ok)
            return -4;
        m_kalman.CountUpdate();
        const Vec3 after = m_kalman.GetPosition();
        m_referencePosition = Vec3{m_basePos.x + after.x, m_basePos.y + after.y, m_basePos.z + after.z};
        m_kalman.LogMatrix(m_log, firstAmb);
    }
    // A sum of 0.09 over 9 rows gives 0.1. With no rows, as in the rounded mode, the sum stays 0
    // and no division takes place.
    if (rows > 0)
        sum = std::sqrt(sum / rows);

    const int nL1 = CountRows(5);
    const int nWide = CountRows(6);
    const int wide = CheckWideTime(m_solutionType, sum, t);
    *sigma = m_lastCodeRms;
    if (wide < 0) {
        ResetSolveStream(1, -wide);
        m_log.Printf(4, "E027, t = %10.1lf !!!\r\n", t);
        return -7;
    }
    SetStepVector(m_kalman.GetPosition());
    const double positionSigma = FillResultAmbInfo(result);
    // Each system whose rows were built adds its reference to the count: 12 rows over 3 systems
    // make 15 satellites.
    SetResultSolution(result, t, static_cast<uint8_t>(nL1 + systemsWithRef), static_cast<uint8_t>(m_solutionType),
                      m_resultSigma, *sigma, m_referencePosition);
    if (wide == 0)
        return 0;

    // The integer search of the filter's float ambiguities, once a second
    // and never on the seconds the direction search had its turn.
    const bool due = IsSolveEpoch(t, kSearchIntervalMs) && mode != kRoundedMode && m_context != nullptr &&
                     m_context->Settings().GetValue212() != 0 && positionSigma <= kMaxSearchSigmaM &&
                     (nL1 >= kMinSearchRows || nWide >= kMinSearchRows) && m_searchToggle != 1;
    if (!due) {
        // Clears the ratio of an earlier search, so the next result does not report it again.
        m_resultSigma = 0.0;
        return 0;
    }
    const int typeBefore = m_solutionType;
    m_search.Reset(positionSigma);
    double values[CStateList::kCapacity];
    const int r = ResolveAmbs(0, 1, 1, t, m_holdCounter, &m_rotationCounter, &m_search, values);
    int code = 0;
    if (r < 0) {
        m_searchInteger = 0;
        // Only the overflow resets the stream and gives an error code. Any other failed search is
        // logged and the epoch ends normally, with the filter's solution already in the result.
        if (r == kOverflowResult) {
            ResetSolveStream(1, kOverflowError);
            code = kOverflowReturn;
        }
        m_log.Printf(kSearchLogLevel, "Amb. Resolution Error: E%03d\n", -r);
        return code;
    }
    m_searchInteger = static_cast<int32_t>(m_search.successPercent);
    m_resultSigma = m_search.ratio;
    if (r == 1) {
        code = AcceptAmbs(1, 0, 0, typeBefore, values, m_holdCounter);
        // A code of 1 with the type still float means that no fix came of the attempt, so it is
        // undone. The code is still returned.
        if (code == 1 && m_solutionType == kFloatType) {
            UndoFixAttempt(t);
            m_log.Printf(kSearchLogLevel, ">>> Fix fail! iSetFixAmb(...), E4%02d <<<\n", code);
        }
    }
    return code;
}

}  // namespace kinra
