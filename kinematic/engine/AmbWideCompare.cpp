// The integer search with its wide-lane cross-check: the whole list is
// searched, and where the wide-lane states alone form a searchable subset
// they are searched too; the two answers must agree, or the better one
// stands. Also the level-32 report of each search.
#include "engine/ObsKindName.h"
#include "engine/RtkEngine.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "ambiguity/Lambda.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

namespace kinra {
namespace {

// Runs the integer ambiguity search over the filter's current list and, where enough entries are
// not L1, a second search over a reduced copy of that list. WideCompare weighs the two answers by
// their ratios and by how far their integers agree, then keeps the full answer, writes the
// subset's over it, or returns 0. The lists are the filter's own, reached through pointers, so the
// order of steps matters: the subset works on copies until a replacement is decided. Each search
// is reported right after it has run.
constexpr int kAmbKindL1 = 5;
constexpr int kAmbKindWide = 6;
constexpr int kSearchLogLevel = 32;
constexpr int kSettingRatioTenths = 74;
// A search over fewer integers than this stands only as a full set: a
// handful of L1 integers alone is too easily matched by a wrong vector.
constexpr int kMinSearchFound = 5;
// Tenths of the compared satellites that may differ between the two
// searches before the full search is distrusted outright.
constexpr int kDifferTenths = 3;
// Best and second-best integers further apart than this are flagged.
constexpr double kCandidateSpread = 0.5;

// Indexed by the kind number, so the order is fixed: 5 gives ObsL1 and 6 gives ObsL2.
const char* const kKindNames[] = {"ObsAuto", "ObsLW", "ObsR1", "ObsR2", "ObsR5", "ObsL1", "ObsL2"};

}  // namespace

// A kind outside the table yields an empty string, and a name longer than the buffer is cut but
// still terminated.
void ObsKindName(int kind, char* out, int size)
{
    if (out == nullptr || size <= 0)
        return;
    const char* name = kind >= 0 && kind < static_cast<int>(std::size(kKindNames)) ? kKindNames[kind] : "";
    std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

// Writes the summary line for every search, the per-satellite lines only when something was found.
// best must hold 2n values: the best integers first, the second-best from index n on.
void CRtkEngine::PrintSearchReport(int found, int n, const StateDescriptor* entries, const double* floats,
                                   const AmbSearchResult& result, const CDMatrix& q, const double* best)
{
    m_log.Printf(kSearchLogLevel,
                 "t = %10.1lf, Nt: %2d, Na: %2d, ratio: %.2lf,Search = %6d, Adop = %5.3lf, Precent = %4.1lf%%, "
                 "first = %5.1lf, second = %5.1lf, Diff1 = %d, Diff2 = %d\n",
                 m_lastFixTime * 1.0, found, n, result.ratio, result.searchCount, result.adop,
                 result.successPercent, result.first, result.second, result.diff1, result.diff2);
    if (found <= 0)
        return;
    const CDMatrix& filterQ = m_kalman.GetCovariance();
    std::string text;
    char line[256];
    for (int i = 0; i < n; ++i) {
        const StateDescriptor& d = entries[i];
        char name[16];
        ObsKindName(d.kind, name, sizeof name);
        const double second = best[n + i];
        // Integers of 12 and 13 differ by 1.0, above 0.5, and get the '!'; equal ones get a blank.
        std::snprintf(line, sizeof line, "%3d, %s, %10.2lf,%10.2lf, %c;  ", d.sat, name, best[i], second,
                      std::fabs(best[i] - second) > kCandidateSpread ? '!' : ' ');
        text += line;
        double iono = 0.0;
        double ionoSigma = 0.0;
        const int k = m_kalman.FindIonoState(d.sat);
        if (k >= 0) {
            // The ionosphere states lie directly before the ambiguities: with the first ambiguity
            // at 20 and 8 ionosphere states, k = 2 is state 14.
            const int index = m_kalman.FirstAmbIndex() - m_kalman.IonoList().Count() + k;
            iono = m_kalman.GetStates()[index];
            // The absolute value keeps a slightly negative diagonal from turning the root into
            // NaN.
            ionoSigma = std::sqrt(std::fabs(filterQ.At(index, index)));
        }
        std::snprintf(line, sizeof line, "T:%10.2lf;  I:%6.3lf,  Qi:%6.3lf;  N:%10.2lf, Qa:%6.3lf;\n",
                      (d.lastMs - d.startMs) / 1000.0, iono, ionoSigma, floats[i],
                      std::sqrt(std::fabs(q.At(i, i))));
        text += line;
    }
    m_log.Append(kSearchLogLevel, text.c_str());
}

// Returns how many entries of the search lists stand, or 0 when no answer does. In modes 2, 11 and
// 13 it returns n whatever the ratio and skips the subset. n must not exceed
// CStateList::kCapacity, the size of the local copies.
int CRtkEngine::WideCompare(int mode, int n, CDMatrix* q, AmbSearchResult* result, int* marks,
                            int* rotationCounter, uint8_t* full)
{
    *full = (mode == 2 || mode == 11 || mode == 13) ? 1 : 0;
    // Copied before the first search writes to *result, so both searches start from the same input
    // values.
    AmbSearchResult work = *result;
    // The setting is in tenths: 30 means a ratio of 3.0.
    const double x = Setting(kSettingRatioTenths) / 10.0;
    const double xc = StandAloneRatio();
    StateDescriptor* list = m_kalman.SearchEntries();
    double* floats = m_kalman.SearchFloats();
    double* best = m_kalman.SearchBest();
    auto rotate = [&] {
        if (marks != nullptr && rotationCounter != nullptr)
            m_kalman.RotateAmbCandidate(n, marks, rotationCounter);
    };

    const int found = m_kalman.SearchAmbs(m_context, q, list, 0, result, floats, best, n);
    int answer = n;
    // Four found integers give 0, five give n. The subset is still tried after a 0 and may replace
    // it.
    if (*full == 0 && found < kMinSearchFound)
        answer = 0;
    PrintSearchReport(found, n, list, floats, *result, *q, best);
    if (*full != 0) {
        result->partial = 1;
        if (found > 0 && result->ratio < x)
            rotate();
        return n;
    }

    // The wide-lane states alone: more reliable integers, so a search over
    // them, where it can carry a fix, checks the full one.
    bool systemHasWide[kSystemCount] = {};
    for (int i = 0; i < n; ++i) {
        const int system = SatSystemOf(list[i].sat);
        if (list[i].kind == kAmbKindWide && system >= 0 && system < kSystemCount)
            systemHasWide[system] = true;
    }
    int s = 0;
    for (bool has : systemHasWide)
        s += has ? 1 : 0;
    // Copies, because the reduction and search change their input while the full answer is still
    // needed for the comparison and as the fallback.
    StateDescriptor subList[CStateList::kCapacity];
    double subFloats[CStateList::kCapacity];
    double subBest[2 * CStateList::kCapacity];
    for (int i = 0; i < n; ++i) {
        subList[i] = list[i];
        subFloats[i] = floats[i];
    }
    int b = 0;
    for (int i = 0; i < n; ++i)
        b += list[i].kind != kAmbKindL1 ? 1 : 0;
    int subFound = 0;
    bool subSearched = false;
    // The subset must be a real reduction, hold at least six entries and exceed the wide-lane
    // systems by three: six entries pass with two systems (6 >= 5) but not with four (6 < 7).
    if (b != n && b >= s + 3 && b > kMinSearchFound) {
        double* block = m_context->Lambda().AllocBlock(n * n);
        if (block != nullptr) {
            CDMatrix subQ(block, n, n, false);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    subQ.At(i, j) = q->At(i, j);
            // From here b is the count the reduction returned, no longer the count of entries that
            // are not L1.
            b = m_kalman.SolveAmbSubset(m_context, n, subList, subFloats, &subQ);
            subFound = m_kalman.SearchAmbs(m_context, &subQ, subList, 0, &work, subFloats, subBest, b);
            PrintSearchReport(subFound, b, subList, subFloats, work, subQ, subBest);
            // Freed only after the report, which still reads subQ's diagonal from this block.
            m_context->Lambda().FreeBlock(block);
            subSearched = true;
        }
    }
    auto replace = [&] {
        for (int i = 0; i < b; ++i) {
            // The low 16 bits stay with the list position, the rest comes from the subset:
            // 0x00020005 and 0x00030001 give 0x00030005.
            const int32_t rotationAge = list[i].spare2 & 0xFFFF;
            list[i] = subList[i];
            list[i].spare2 = (subList[i].spare2 & ~0xFFFF) | rotationAge;
            floats[i] = subFloats[i];
            best[i] = subBest[i];
            // The second-best integers now start at b instead of n, matching the shorter list.
            best[b + i] = subBest[b + i];
        }
        m_kalman.SetSearchCount(b);
        *result = work;
        // Set after the copy from work, which would otherwise overwrite it.
        result->partial = 1;
        *full = 1;
        return b;
    };

    // Both searches clear the stricter test here, so their integers decide: agreement accepts the
    // full answer, three tenths or more differing zeroes its ratio, and anything less lets the
    // subset replace it.
    if (found > 0 && subFound > 0 && result->ratio > x && work.ratio > x) {
        int tenths = 0;
        if (m_kalman.CompareFixedAmbs(n, list, best, b, subList, subBest, &tenths)) {
            result->accepted = 1;
            result->partial = 0;
            *full = 1;
            return answer;
        }
        if (tenths >= kDifferTenths) {
            result->ratio = 0.0;
            result->partial = 1;
            *full = 0;
            return answer;
        }
        result->accepted = 0;
        m_log.Printf(kEngineLogLevel, "*** Wide compare is fail! wide ratio = %.1lf ***\n", work.ratio);
        return replace();
    }
    // With no subset answer, the full search has to reach the stand-alone ratio by itself.
    if (!subSearched || subFound < 1) {
        if (found < 1)
            return 0;
        if (result->ratio < xc) {
            rotate();
            return 0;
        }
        return answer;
    }
    // At least one search missed the ratio x or the full one found nothing, so a subset above the
    // stand-alone ratio takes precedence, even over a full search with a higher ratio.
    if (work.ratio > xc)
        return replace();
    if (result->ratio <= xc && found > 0) {
        rotate();
        return 0;
    }
    // Reached with a full ratio above xc, or with nothing found, in which case answer is already
    // 0.
    return answer;
}

}  // namespace kinra
