// The filter's side of the integer ambiguity search: cutting the float
// ambiguities down to a subset, judging the search result, comparing fixed
// values between epochs and rotating the candidates of partial searches.
#include "engine/RtkKalman.h"

#include "RtkContext.h"
#include "ambiguity/AmbSearchResult.h"

#include <cmath>
#include <vector>

namespace kinra {
namespace {

constexpr int kFloat = 5;
constexpr int kFix = 4;
constexpr int kWideFix = 3;
constexpr int kFixLowCount = 14;
constexpr double kSuccessPercent = 99.0;
// Partial sets are accepted outright only when count x ratio exceeds this.
constexpr double kPartialStrength = 15.0;
constexpr double kSameFixedValue = 0.01;
constexpr double kNoValue = 1e99;

}  // namespace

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
        for (int j = 0; j < m; ++j)
            q[i * m + j] = q[keep[i] * stride + keep[j]];
    }
    Q->Resize(m, m, false);
    return m;
}

int CRtkKalman::SelectAmbSubset(CRtkContext* /*context*/, int m, const int indices[], int n,
                                StateDescriptor desc[], double floats[], CDMatrix* Q) const
{
    if (m <= 0 || n <= 0)
        return 0;
    for (int i = 0; i < m; ++i) {
        if (indices[i] < 0 || indices[i] >= n)
            return 0;   // an index outside the set selects nothing
    }
    const std::vector<StateDescriptor> descCopy(desc, desc + n);
    const std::vector<double> floatCopy(floats, floats + n);
    const int stride = Q->Cols();
    std::vector<double> block(static_cast<size_t>(m) * m);
    for (int i = 0; i < m; ++i) {
        desc[i] = descCopy[indices[i]];
        floats[i] = floatCopy[indices[i]];
        for (int j = 0; j < m; ++j)
            block[i * m + j] = Q->Data()[indices[i] * stride + indices[j]];
    }
    Q->Resize(m, m, false);
    for (int k = 0; k < m * m; ++k)
        Q->Data()[k] = block[k];
    return m;
}

int CRtkKalman::JudgeAmbReliability(int /*ignored*/, const CRtkContext* context, int solutionType, int count,
                                    uint8_t strict, AmbSearchResult* result) const
{
    if (result->verdict > 0)
        return result->verdict;
    int tenths1 = 0;
    context->Settings().Query(74, tenths1);
    const double t1 = tenths1 / 10.0;
    const double t2 = context->Settings().GetSecondWindow() / 10.0;
    const double ratio = result->ratio;
    int verdict = 0;
    if (solutionType == kFloat || solutionType == kFixLowCount) {
        if (result->successPercent >= kSuccessPercent) {
            if (strict && result->partial == 0 && ratio > t1)
                verdict = 1;
            else if (strict && result->partial == 1 && ratio > t1 && count * ratio > kPartialStrength)
                verdict = 1;
            else if (ratio > t2)
                verdict = 2;
        }
    } else if (solutionType == kWideFix || solutionType == kFix) {
        verdict = ratio > t1 ? 1 : 0;
    }
    result->verdict = verdict;
    return verdict;
}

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

void CRtkKalman::SetAmbCandidates(const StateDescriptor* items, int count)
{
    m_nAmbCand = 0;
    for (int i = 0; i < count && i < CStateList::kCapacity; ++i)
        m_AmbCand[m_nAmbCand++] = items[i];
}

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
    marks[sat] = n / 4;
    *counter = 2;
    m_AmbCand[best].spare2 &= ~0xFFFF;
}

}  // namespace kinra
