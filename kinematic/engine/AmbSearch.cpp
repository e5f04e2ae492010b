// The integer search of engine A's float ambiguities: which states take
// part (settled, high enough, not held back), in which search mode, whether
// the geometry of the chosen satellites can carry a fix, and the verdict on
// the searched integers.
#include "engine/RtkEngine.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "ambiguity/Lambda.h"
#include "engine/SatModel.h"
#include "engine/WeekTime.h"

#include <algorithm>
#include <cmath>

namespace kinra {
namespace {

constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr int kGlonass = 4;
constexpr int kAmbKindL1 = 5;
constexpr int kAmbKindWide = 6;
constexpr double kMaxSearchVariance = 10.0;
// Settings read here.
constexpr int kSettingMinFloatAgeMs = 28;
constexpr int kSettingSearchIntervalMs = 82;
constexpr int kSettingMinTrackedMs = 29;
constexpr int kSettingRatioTenths = 74;
// A Fix engine re-searches with states tracked this long (ms) and lets at
// most this many states join that it does not hold as integers yet.
constexpr int kFixMinTrackedMs = 400;
constexpr int kFixNewAllowance = 4;
constexpr int kNewAllowance = 40;
// A search list holds at most this many states.
constexpr int kMaxSearchList = 40;
// Lowest elevation (degrees) of a searched state; with many satellites a
// float engine searches only the higher ones.
constexpr int kMinSearchElev = 10;
constexpr int kHighElev = 30;
constexpr int kMidElev = 20;
constexpr int kLowElev = 15;
// Satellites (GLONASS not counted) from which the float engine searches
// without GLONASS, and from which it searches only the higher satellites.
constexpr int kSpreadSats = 6;
constexpr int kFloatNoGlonassSats = 10;
constexpr int kHighOnlySats = 12;
constexpr int kHighStatesAll = 18;
constexpr double kMaxSearchPdop = 20.0;
// A float run this long without a fix (s) and a search this weak restart
// the filter's states.
constexpr int kOverflowFound = 4;
constexpr double kOverflowRatio = 2.0;

// Solves A x = b in place for a small symmetric positive system (n x n,
// row-major); false on a failed pivot.
bool SolveSmall(int n, double* a, double* b)
{
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        for (int i = k + 1; i < n; ++i) {
            if (std::fabs(a[i * n + k]) > std::fabs(a[pivot * n + k]))
                pivot = i;
        }
        if (!(std::fabs(a[pivot * n + k]) > 1e-15))
            return false;
        if (pivot != k) {
            for (int j = 0; j < n; ++j)
                std::swap(a[k * n + j], a[pivot * n + j]);
            std::swap(b[k], b[pivot]);
        }
        for (int i = k + 1; i < n; ++i) {
            const double f = a[i * n + k] / a[k * n + k];
            for (int j = k; j < n; ++j)
                a[i * n + j] -= f * a[k * n + j];
            b[i] -= f * b[k];
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        double s = b[k];
        for (int j = k + 1; j < n; ++j)
            s -= a[k * n + j] * b[j];
        b[k] = s / a[k * n + k];
    }
    return true;
}

// Whether the solution type keeps the counts of the eligible states.
bool CountsEligible(int type)
{
    return type == kWideFixType || type == kFixType || type == kFloatType;
}

}  // namespace

int CRtkEngine::ChooseSearchMode(uint8_t resolvable, uint8_t spread, uint8_t modeFlag, int tracked, int wideCount,
                                 int l1Flagged, int corrected) const
{
    auto limitOf = [](int count) { return count < 12 ? 5 : count / 2; };
    switch (m_solutionType) {
    case kWideFixType:
        if (2 * l1Flagged < tracked)
            return 2;
        if (l1Flagged > 5 && resolvable != 0)
            return spread != 0 && corrected > limitOf(l1Flagged) ? 3 : 1;
        return modeFlag != 0 ? 2 : 0;
    case kFloatType:
        if (modeFlag != 1)
            return 0;
        return spread != 0 && corrected > limitOf(wideCount) ? 13 : 11;
    case kFixType:
        if (modeFlag != 1)
            return 0;
        return wideCount < 4 ? 1 : 2;
    default:
        return 0;
    }
}

int CRtkEngine::SelectSearchAmbs(double t, int mode, int first, int count, int l1Flagged, int maxNew,
                                 const char* eligible, int* indices)
{
    const CStateList& ambs = m_kalman.AmbList();
    const CDVector& x = m_kalman.GetStates();
    StateDescriptor* list = m_kalman.SearchEntries();
    double* floats = m_kalman.SearchFloats();
    uint8_t l1Sats[kMaxSearchList + kBuilders];
    uint8_t otherSats[kMaxSearchList + kBuilders];
    int l1Count = 0;
    int otherCount = 0;
    bool systemTaken[kSystemCount] = {};
    int n = 0;
    int newCount = 0;
    m_log.Printf(kEngineLogLevel, "Amb Accept:");
    for (int i = 0; i < count && n < kMaxSearchList; ++i) {
        if (eligible[i] == 0)
            continue;
        const StateDescriptor& d = ambs.GetAt(i);
        const bool wideFixed = m_kalman.GetSatMark(d.sat) == 1;
        const bool fresh = m_context != nullptr && m_context->HasFreshSatCorrection(t, d.sat);
        if ((mode == 1 && !wideFixed) || (mode == 2 && d.kind == kAmbKindL1) || (mode == 3 && (!wideFixed || !fresh)))
            continue;
        const bool take = mode == 11   ? d.kind != kAmbKindL1
                          : mode == 13 ? d.kind != kAmbKindL1 && fresh
                                       : true;
        if (!take)
            continue;
        // A state the engine does not hold as an integer yet is new; a
        // search may bring in only so many of them at once. A fixed engine
        // holds its integers outside the filter, so its lists hold nothing
        // but such states: one that took part in one of its searches
        // counts as old, or no list could ever reach the five integers the
        // wide compare asks of it, and a satellite left out of the first
        // fix (the low ones, when many satellites are in view) would never
        // join.
        const bool isNew = !HoldsAmbInteger(d) && !(m_solutionType == kFixType && d.searchedFixed != 0);
        if (isNew && newCount >= maxNew)
            break;
        newCount += isNew ? 1 : 0;
        const int32_t rotationAge = list[n].spare2 & 0xFFFF;
        list[n] = d;
        list[n].spare2 = (d.spare2 & ~0xFFFF) | rotationAge;
        floats[n] = x[first + i];
        indices[n] = first + i;
        ++n;
        if (d.kind == kAmbKindL1)
            l1Sats[l1Count++] = d.sat;
        else
            otherSats[otherCount++] = d.sat;
        const int system = SatSystemOf(d.sat);
        if (system >= 0 && system < kSystemCount)
            systemTaken[system] = true;
        m_log.Printf(kEngineLogLevel, " %d", d.sat);
    }
    m_kalman.SetSearchCount(n);
    m_log.Printf(kEngineLogLevel, "\nnSatL1 %d, nSatLW %d\n", l1Count, otherCount);
    if (newCount == 0)
        return -205;

    // The geometry of the larger list, each of its systems with its
    // reference satellite, must carry a position.
    uint8_t* sats = l1Count > otherCount ? l1Sats : otherSats;
    const int m = l1Count > otherCount ? l1Count : otherCount;
    int extended = m;
    for (int system = 0; system < kBuilders; ++system) {
        const uint8_t ref = GetRefSat(system);
        if (!IsSatIndex(ref))
            continue;
        const bool present = std::any_of(sats, sats + m, [&](uint8_t sat) { return SatSystemOf(sat) == system; });
        if (present && std::find(sats, sats + extended, ref) == sats + extended)
            sats[extended++] = ref;
    }
    const double pdop = ComputePdop(extended, sats);
    int systems = 0;
    for (bool taken : systemTaken)
        systems += taken ? 1 : 0;
    if (m_solutionType == kFloatType) {
        if (m < systems + 3 || m < 5 || pdop > kMaxSearchPdop)
            return -206;
        return n;
    }
    if (m_solutionType == kWideFixType) {
        if (mode != 11 && mode != 2)
            return (m < systems + 3 || l1Flagged / 2 >= m || pdop > kMaxSearchPdop) ? -208 : n;
        return n < 2 ? -208 : n;
    }
    return n < 3 ? -209 : n;
}

int CRtkEngine::ResolveAmbs(uint8_t modeFlag, uint8_t keepGlonass, uint8_t resolvable, double t, int* marks,
                            int* rotationCounter, AmbSearchResult* result, double* values)
{
    if (m_context == nullptr)
        return -201;
    if (m_kalman.SearchableAge(Setting(kSettingMinFloatAgeMs)) == 0)
        return -201;
    const int nowMs = static_cast<int>(std::lround(t * 1000.0));
    if (FoldWeekMs(nowMs - m_lastSearchMs) < Setting(kSettingSearchIntervalMs))
        return -201;
    const int first = m_kalman.FirstAmbIndex();

    // States not read in this epoch leave the filter here, and each state's
    // tracked duration is brought up to t; a state tracked for less than the
    // minimum has not yet shown that its float value settled.
    const bool fixed = m_solutionType == kFixType;
    const int minTrackedMs = fixed ? kFixMinTrackedMs : Setting(kSettingMinTrackedMs);
    const int maxNew = fixed ? kFixNewAllowance : kNewAllowance;
    int tracked = 0;
    int trackedSystems = 0;
    int l1Flagged = 0;
    int trackedGlonass = 0;
    const int count = m_kalman.AgeAmbStates(t, m_kalman.AmbList().Count(), minTrackedMs, &tracked, &trackedSystems,
                                            &l1Flagged, &trackedGlonass);
    if (count < 0)
        return -204;
    const int nonGlonass = tracked - trackedGlonass;
    const uint8_t spread = nonGlonass < kSpreadSats ? 0 : 1;
    m_lastSearchMs = nowMs;
    int minElev = kMinSearchElev;
    const bool twoWithGlonass = trackedSystems == 2 && trackedGlonass > 0;

    // GLONASS carries inter-channel biases: without the base's values it
    // stays out, and with enough other satellites it sits out every third
    // search, and every float search.
    bool noGlonass = false;
    if (keepGlonass == 0 && m_satModel != nullptr) {
        double b1 = 0.0;
        double b2 = 0.0;
        noGlonass = !m_satModel->GetBaseValues(b1, b2);
        const int calls = m_kalman.NextSearchCall();
        if (calls >= 3 && nonGlonass >= kSpreadSats && !twoWithGlonass && calls % 3 == 0)
            noGlonass = true;
        if (m_solutionType == kFloatType) {
            if (nonGlonass >= kFloatNoGlonassSats)
                noGlonass = true;
            if (nonGlonass >= kHighOnlySats) {
                minElev = kHighElev;
                const int high = m_kalman.CountLongTracked(count, kHighElev, noGlonass ? 1 : 0, minTrackedMs);
                if (high < kHighOnlySats)
                    minElev = kLowElev;
                else if (high < kHighStatesAll)
                    minElev = kMidElev;
            }
        }
    }

    const CStateList& ambs = m_kalman.AmbList();
    const CDMatrix& q = m_kalman.GetCovariance();
    char eligible[CStateList::kCapacity] = {};
    int wideCount = 0;
    int corrected = 0;
    m_log.Printf(kEngineLogLevel, "Amb Select:");
    for (int i = 0; i < count; ++i) {
        const StateDescriptor& d = ambs.GetAt(i);
        const int system = SatSystemOf(d.sat);
        m_log.Printf(kEngineLogLevel, " %d", d.sat);
        if (marks != nullptr && IsSatIndex(d.sat) && marks[d.sat] > 0) {
            m_log.Printf(kEngineLogLevel, "[1]");
            continue;
        }
        // A GLONASS state without a GLONASS reference has no double
        // difference to stand on.
        if (system == kGlonass && (noGlonass || (keepGlonass == 0 && !IsSatIndex(GetRefSat(kGlonass)))))
            continue;
        if (d.elev < minElev) {
            m_log.Printf(kEngineLogLevel, "[2]");
            continue;
        }
        const double variance = q.At(first + i, first + i);
        if (d.ageMs < minTrackedMs || !(variance >= 0.0) || variance > kMaxSearchVariance) {
            m_log.Printf(kEngineLogLevel, "[3]");
            continue;
        }
        eligible[i] = 1;
        if (!CountsEligible(m_solutionType))
            continue;
        wideCount += d.kind == kAmbKindWide ? 1 : 0;
        const int correctedKind = m_solutionType == kWideFixType ? kAmbKindL1 : kAmbKindWide;
        if (d.kind == correctedKind && m_context->HasFreshSatCorrection(t, d.sat))
            ++corrected;
    }
    m_log.Printf(kEngineLogLevel, "\n");

    const int mode = ChooseSearchMode(resolvable, spread, modeFlag, tracked, wideCount, l1Flagged, corrected);
    int indices[CStateList::kCapacity];
    int n = SelectSearchAmbs(t, mode, first, count, l1Flagged, maxNew, eligible, indices);
    if (n <= 0)
        return n;
    if (m_solutionType == kFixType) {
        for (int i = 0; i < n; ++i)
            m_kalman.MarkAmbSearchedFixed(indices[i] - first);
    }
    m_log.Printf(kEngineLogLevel, "Amb Resolution, N:%d, Mode: %d\n", n, mode);

    double* block = m_context->Lambda().AllocBlock(n * n);
    if (block == nullptr)
        return -217;
    CDMatrix qa(block, n, n, false);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            qa.At(i, j) = q.At(indices[i], indices[j]);
    StateDescriptor* list = m_kalman.SearchEntries();
    double* floats = m_kalman.SearchFloats();
    double* best = m_kalman.SearchBest();
    uint8_t full = 0;
    if (m_solutionType == kWideFixType && mode == 1) {
        full = 1;
        const int found = m_kalman.SearchAmbs(m_context, &qa, list, 0, result, floats, best, n);
        result->partial = 0;
        PrintSearchReport(found, n, list, floats, *result, qa, best);
        if (found < 1)
            n = 0;
        if (result->ratio < Setting(kSettingRatioTenths) / 10.0 && marks != nullptr && rotationCounter != nullptr)
            m_kalman.RotateAmbCandidate(n, marks, rotationCounter);
    } else {
        n = WideCompare(mode, n, &qa, result, marks, rotationCounter, &full);
    }

    int answer = -219;
    if (n < 1) {
        answer = -203;
    } else {
        const int verdict = m_kalman.JudgeAmbReliability(0, m_context, m_solutionType, n, full, result);
        if (verdict == 1 || verdict == 2) {
            m_kalman.GatherAmbValues(count, n, list, best, values);
            KeepFixCandidate(n, list, floats, best);
            answer = 1;
        } else if (FloatSeconds(t) > FloatTimeLimit() && n > kOverflowFound && result->ratio < kOverflowRatio &&
                   m_solutionType != kFixType) {
            // A float run that has gone on too long without one search
            // worth taking starts again from the kinematic states.
            m_kalman.ResetStates(m_context, -1, full);
            m_kalman.SetEpochTime(t);
            answer = -202;
        }
    }
    m_context->Lambda().FreeBlock(block);
    return answer;
}

void CRtkEngine::KeepFixCandidate(int n, const StateDescriptor* list, const double* floats, const double* best)
{
    // The position that the integers imply: the float baseline moved by its
    // covariance with the ambiguities times their correction.
    m_fixCandidateValid = 0;
    const CStateList& ambs = m_kalman.AmbList();
    const int first = m_kalman.FirstAmbIndex();
    const CDVector& x = m_kalman.GetStates();
    const CDMatrix& q = m_kalman.GetCovariance();
    int index[CLambda::kMaxAmbs];
    for (int i = 0; i < n; ++i) {
        index[i] = -1;
        for (int k = 0; k < ambs.Count(); ++k) {
            if (ambs.GetAt(k).sat == list[i].sat && ambs.GetAt(k).kind == list[i].kind)
                index[i] = first + k;
        }
        if (index[i] < 0)
            return;
    }
    double a[CLambda::kMaxAmbs * CLambda::kMaxAmbs];
    double r[CLambda::kMaxAmbs];
    for (int i = 0; i < n; ++i) {
        r[i] = floats[i] - best[i];
        for (int j = 0; j < n; ++j)
            a[i * n + j] = q.At(index[i], index[j]);
    }
    if (!SolveSmall(n, a, r))
        return;
    double b[3] = {x[0], x[1], x[2]};
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < n; ++i)
            b[axis] -= q.At(axis, index[i]) * r[i];
    m_fixCandidate = Vec3{m_basePos.x + b[0], m_basePos.y + b[1], m_basePos.z + b[2]};
    m_fixCandidateValid = 1;
}

}  // namespace kinra
