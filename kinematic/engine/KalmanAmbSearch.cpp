// The filter's side of the integer ambiguity search: cutting the float
// ambiguities down to a subset, judging the search result, comparing fixed
// values between epochs and rotating the candidates of partial searches.
#include "engine/RtkKalman.h"

#include "RtkContext.h"
#include "ambiguity/AmbSearchResult.h"
#include "SatIndex.h"
#include "ambiguity/Lambda.h"
#include "engine/WeekTime.h"

#include <cmath>

namespace kinra {
namespace {

// The same 5 serves as a solution type in JudgeAmbReliability and as the descriptor kind that the
// subset, search and comparison methods single out.
constexpr int kFloat = 5;
constexpr int kFix = 4;
constexpr int kWideFix = 3;
constexpr int kFixLowCount = 14;
constexpr double kSuccessPercent = 99.0;
// Partial sets are accepted outright only when count x ratio exceeds this.
constexpr double kPartialStrength = 15.0;
constexpr double kSameFixedValue = 0.01;
constexpr double kNoValue = 1e99;
constexpr int kGlonass = 4;

}  // namespace

// Gives the run's length in whole seconds, cut off and not rounded: 12700 ms gives 12. A run that
// is too short, longer than half a week or has at most one epoch gives 0.
int CRtkKalman::SearchableAge(int minAgeMs) const
{
    const int ageMs = FoldWeekMs(m_nLastMs - m_nStartMs);
    if (ageMs < minAgeMs || ageMs > kHalfWeekMs || m_nEpochCount <= 1)
        return 0;
    return ageMs / 1000;
}

// Relies on the ageMs that AgeAmbStates stores in the descriptors, so that method has to run first
// in the epoch. The elevation limit is inclusive, the tracking time must be exceeded.
int CRtkKalman::CountLongTracked(int count, int minElev, uint8_t noGlonass, int minTrackedMs) const
{
    int n = 0;
    for (int i = 0; i < count && i < m_lstAmb.Count(); ++i) {
        const StateDescriptor& d = m_lstAmb.GetAt(i);
        if (noGlonass != 0 && SatSystemOf(d.sat) == kGlonass)
            continue;
        if (d.elev >= minElev && d.ageMs > minTrackedMs)
            ++n;
    }
    return n;
}

// Drops the entries of kind 5 and packs descriptors, floats and covariance to the m that remain,
// returning m.
int CRtkKalman::SolveAmbSubset(CRtkContext* /*context*/, int n, StateDescriptor desc[], double floats[],
                               CDMatrix* Q) const
{
    // Kept entries move only towards the front, so the compaction can run
    // in place in increasing order.
    int keep[CStateList::kCapacity];
    int m = 0;
    for (int i = 0; i < n && i < CStateList::kCapacity; ++i) {
        if (desc[i].kind != kFloat)
            keep[m++] = i;
    }
    double* q = Q->Data();
    const int stride = Q->Cols();
    for (int i = 0; i < m; ++i) {
        desc[i] = desc[keep[i]];
        floats[i] = floats[keep[i]];
        // The target never lies behind its source, since i <= keep[i] and m <= stride, so no
        // element is overwritten before it is read. With n = 4 and entries 1 and 3 kept, element
        // 15 moves to 3.
        for (int j = 0; j < m; ++j)
            q[i * m + j] = q[keep[i] * stride + keep[j]];
    }
    // The values are already packed with m columns, so Resize may change the dimensions only after
    // the loop and must leave the buffer's contents alone.
    Q->Resize(m, m, false);
    return m;
}

// Unlike SolveAmbSubset, the indices may come in any order, so a target can overwrite a source
// still needed; the method therefore works from copies. A return of 0 leaves the set as it was.
int CRtkKalman::SelectAmbSubset(CRtkContext* context, int m, const int indices[], int n, StateDescriptor desc[],
                                double floats[], CDMatrix* Q) const
{
    if (m <= 0 || n <= 0 || n > CStateList::kCapacity || m > n)
        return 0;
    // All indices are checked before the block is taken and before anything is written, so a
    // refusal has nothing to undo or free.
    for (int i = 0; i < m; ++i) {
        if (indices[i] < 0 || indices[i] >= n)
            return 0;   // an index outside the set selects nothing
    }
    double* block = context->Lambda().AllocBlock(m * m);
    if (block == nullptr)
        return 0;
    StateDescriptor descCopy[CStateList::kCapacity];
    double floatCopy[CStateList::kCapacity];
    for (int i = 0; i < n; ++i) {
        descCopy[i] = desc[i];
        floatCopy[i] = floats[i];
    }
    const int stride = Q->Cols();
    for (int i = 0; i < m; ++i) {
        desc[i] = descCopy[indices[i]];
        floats[i] = floatCopy[indices[i]];
        for (int j = 0; j < m; ++j)
            block[i * m + j] = Q->Data()[indices[i] * stride + indices[j]];
    }
    Q->Resize(m, m, false);
    for (int k = 0; k < m * m; ++k)
        Q->Data()[k] = block[k];
    context->Lambda().FreeBlock(block);
    return m;
}

// Needs room for 2n values in out: the best candidate fills the first n, the second best the next
// n. Returns what the search found, 0 for an empty set and -1 for one above the search's limit.
int CRtkKalman::SearchAmbs(CRtkContext* context, const CDMatrix* Q, const StateDescriptor desc[], int /*ignored*/,
                           AmbSearchResult* result, const double floats[], double out[], int n)
{
    result->ratio = 0.0;
    result->searchCount = 0;
    if (n < 1)
        return 0;
    if (n > CLambda::kMaxAmbs)
        return -1;
    double work[2 * CLambda::kMaxAmbs];
    for (int i = 0; i < n; ++i)
        work[i] = out[i] = floats[i];
    // Q is symmetric, so its row order is also the column order the search
    // reads.
    const int found = context->Lambda().SearchBest2(out, n, work, Q->Data(), *result);
    int others = 0;
    double diff1 = 0.0;
    double diff2 = 0.0;
    if (found == n) {
        int l1 = 0;
        for (int i = 0; i < n; ++i) {
            // The second candidate is kept in the filter, as out belongs to the caller.
            m_dAmbSecond[i] = out[n + i];
            if (desc[i].kind != kFloat) {
                ++others;
                continue;
            }
            ++l1;
            // For kind 5 only, diff1 averages the distance from float to best candidate and diff2
            // the distance between the two candidates. The other kinds are just counted.
            diff1 += std::fabs(out[i] - floats[i]);
            diff2 += std::fabs(out[i] - out[n + i]);
        }
        if (l1 > 0) {
            diff1 /= l1;
            diff2 /= l1;
        }
    }
    result->otherCount = others;
    // The averages lose their fraction here: 2.7 is stored as 2. If the search did not return n,
    // they stay 0.
    result->diff1 = static_cast<int32_t>(diff1);
    result->diff2 = static_cast<int32_t>(diff2);
    return found;
}

// Verdict 1 is the stronger acceptance, 2 the weaker one and 0 none. A positive verdict already in
// the result is returned unchanged, so a new search needs it cleared to be judged again.
int CRtkKalman::JudgeAmbReliability(int /*ignored*/, const CRtkContext* context, int solutionType, int count,
                                    uint8_t strict, AmbSearchResult* result) const
{
    if (result->verdict > 0)
        return result->verdict;
    int tenths1 = 0;
    context->Settings().Query(74, tenths1);
    // Both ratio limits are held in tenths, so a setting of 25 means a ratio of 2.5.
    const double t1 = tenths1 / 10.0;
    const double t2 = context->Settings().GetSecondWindow() / 10.0;
    const double ratio = result->ratio;
    int verdict = 0;
    if (solutionType == kFloat || solutionType == kFixLowCount) {
        if (result->successPercent >= kSuccessPercent) {
            // With a limit of 3.0, a partial set of 4 at ratio 3.5 reaches only 14 and falls
            // through to the weaker test, while a set of 5 reaches 17.5 and gets verdict 1.
            if (strict && result->partial == 0 && ratio > t1)
                verdict = 1;
            else if (strict && result->partial == 1 && ratio > t1 && count * ratio > kPartialStrength)
                verdict = 1;
            else if (ratio > t2)
                verdict = 2;
        }
    } else if (solutionType == kWideFix || solutionType == kFix) {
        // These solution types are judged by the ratio alone, without the success rate, and never
        // get verdict 2.
        verdict = ratio > t1 ? 1 : 0;
    }
    result->verdict = verdict;
    return verdict;
}

// Pairs the entries by satellite and returns true if no pair differs, which includes the case of
// no common satellite. The share of differing pairs goes out in tenths, rounded down: 2 of 3 gives
// 6.
bool CRtkKalman::CompareFixedAmbs(int n, const StateDescriptor desc[], const double values[], int m,
                                  const StateDescriptor desc2[], const double values2[], int* tenths) const
{
    int pairs = 0;
    int differing = 0;
    for (int i = 0; i < n; ++i) {
        if (desc[i].kind == kFloat)
            continue;
        for (int j = 0; j < m; ++j) {
            if (desc2[j].sat != desc[i].sat)
                continue;
            ++pairs;
            if (std::fabs(values[i] - values2[j]) > kSameFixedValue)
                ++differing;
        }
    }
    if (tenths != nullptr)
        *tenths = pairs > 0 ? differing * 10 / pairs : 0;
    return differing == 0;
}

// Brings values into the order of the filter's own ambiguity list, matching satellite and kind; a
// state without a match gets 1e99. n must not exceed the list's length.
void CRtkKalman::GatherAmbValues(int n, int m, const StateDescriptor items[], const double src[],
                                 double dst[]) const
{
    for (int i = 0; i < n; ++i) {
        const StateDescriptor& own = m_lstAmb.GetAt(i);
        dst[i] = kNoValue;
        for (int j = 0; j < m; ++j) {
            if (items[j].sat == own.sat && items[j].kind == own.kind) {
                dst[i] = src[j];
                break;
            }
        }
    }
}

// Picks the candidate that has waited longest, at every second call once a pick has set the
// counter to 2. Without a pick the counter stays at or below zero, so the next call tries again.
void CRtkKalman::RotateAmbCandidate(int n, int marks[kSatTableSize], int* counter)
{
    --*counter;
    if (*counter > 0)
        return;
    if (n > CStateList::kCapacity)
        n = CStateList::kCapacity;
    int best = -1;
    int bestWait = 0;
    for (int i = 0; i < n; ++i) {
        // The waiting counter is the low 16 bits of the first spare word.
        const int wait = static_cast<uint16_t>((m_AmbCand[i].spare2 & 0xFFFF) + 1);
        // Only the low 16 bits change; the upper half of the word is preserved. On equal waits the
        // earlier entry wins.
        m_AmbCand[i].spare2 = (m_AmbCand[i].spare2 & ~0xFFFF) | wait;
        if (best < 0 || wait > bestWait) {
            best = i;
            bestWait = wait;
        }
    }
    if (best < 0)
        return;
    const int sat = m_AmbCand[best].sat;
    // marks holds satellite indexes 0..203: an index of 204 would write
    // past it.
    if (sat < 1 || sat >= kSatTableSize)
        return;
    // Integer division: 10 candidates give a mark of 2, fewer than 4 give 0.
    marks[sat] = n / 4;
    *counter = 2;
    // The picked candidate starts waiting anew, which lets the others have their turn.
    m_AmbCand[best].spare2 &= ~0xFFFF;
}

}  // namespace kinra
