#include "ambiguity/FloatAmbFilter.h"

#include "ambiguity/Lambda.h"
#include "CarrierMath.h"
#include "SatIndex.h"
#include "intake/EphemerisSlot.h"

#include <cmath>
#include <cstring>

namespace kinra {

namespace {

constexpr double kWeekS = 604800.0;
constexpr double kHalfWeekS = 302400.0;
constexpr double kEmpty = 1e-20;

bool IsEmpty(double v) { return std::fabs(v) < kEmpty; }

// The bridge keeps ambiguities only across short pauses.
constexpr double kRestartGapS = 2.0;

}  // namespace

void CFloatAmbFilter::Reset()
{
    m_status = 0;
    m_slotId = 0;
    m_slotTimeMs = 0;
    m_rowCount = 0;
    m_fixValue = 0;
    m_timeFactor = 0.0;
    m_lastTime = -1.0;
    m_rowStore = nullptr;
    // Sized for the bridge fix from the start, so that a fix reached before
    // any restart still updates its states.
    m_size = kStates;
    std::memset(m_satList, 0, sizeof m_satList);
    std::memset(m_satMap, 0, sizeof m_satMap);
    std::memset(m_age, 0, sizeof m_age);
    std::memset(m_countdown, 0, sizeof m_countdown);
}

void CFloatAmbFilter::Restart(int status, int n)
{
    if (n < 0 || n > kStates)
        n = kStates;
    m_lastTime = 0.0;
    m_timeFactor = 0.0;
    for (int i = 0; i < n; ++i) {
        m_x[i] = 0.0;
        m_dx[i] = 0.0;
        m_stateCount[i] = 0;
        for (int j = 0; j < n; ++j)
            m_P[i * kStates + j] = 0.0;
    }
    if (status == 0 || status == 1)
        m_status = static_cast<uint8_t>(status);
    m_size = n;
    m_failures = 0;
}

void CFloatAmbFilter::CheckRestart(int slotId, int slotTimeMs, double t)
{
    const double dt = FoldWeek(t - m_lastTime);
    if (slotId == m_slotId && slotTimeMs == m_slotTimeMs && dt < kRestartGapS)
        return;
    Restart(0, kStates);
    std::memset(m_satTable, 0, sizeof m_satTable);
    m_slotId = static_cast<uint8_t>(slotId);
    m_slotTimeMs = slotTimeMs;
}

void CFloatAmbFilter::Step(double t)
{
    if (m_lastTime > -0.1) {
        m_timeFactor = t - m_lastTime;
        if (m_timeFactor < -kHalfWeekS)
            m_timeFactor += kWeekS;
    } else {
        m_timeFactor = 0.0;
    }
    m_lastTime = t;
}

int CFloatAmbFilter::AddSatellite(int sat)
{
    if (!IsSatIndex(sat))
        return 1;
    const int slot = SlotOf(sat);
    if (slot > 0) {
        m_age[slot - 1] = 0;
        return 0;
    }
    for (int i = 0; i < kSatSlots; ++i) {
        if (m_satList[i] != 0)
            continue;
        m_satList[i] = static_cast<uint8_t>(sat);
        m_satMap[sat] = static_cast<uint8_t>(i + 1);
        m_age[i] = 0;
        return 0;
    }
    return 1;
}

void CFloatAmbFilter::AgeSatellites()
{
    for (int i = 0; i < kSatSlots; ++i) {
        if (m_satList[i] == 0)
            continue;
        const int age = m_age[i];
        ++m_age[i];
        if (age > kMaxAge)
            RemoveSatellite(m_satList[i]);
    }
}

void CFloatAmbFilter::RemoveSatellite(int sat)
{
    const int s = SlotOf(sat);
    if (s == 0)
        return;
    m_satMap[sat] = 0;
    m_satList[s - 1] = 0;
    m_age[s - 1] = 0;
    m_x[s + 2] = 0.0;
    m_x[s + 32] = 0.0;
    ClearRowCol(s + 2);
    ClearRowCol(s + 32);
}

void CFloatAmbFilter::ClearSatellite(int sat)
{
    const int s = SlotOf(sat);
    if (s == 0)
        return;
    m_x[s + 2] = 0.0;
    m_x[s + 32] = 0.0;
    ClearRowCol(s + 2);
    ClearRowCol(s + 32);
}

int CFloatAmbFilter::SlotOf(int sat) const
{
    if (sat <= 0 || sat >= kSatTableSize)
        return 0;
    const int s = m_satMap[sat];
    return s <= kSatSlots ? s : 0;
}

void CFloatAmbFilter::TickCountdowns()
{
    for (uint8_t& c : m_countdown) {
        if (c != 0)
            --c;
    }
}

void CFloatAmbFilter::ClearRowCol(int i)
{
    if (i < 0 || i >= kStates)
        return;
    for (int j = 0; j < kStates; ++j) {
        m_P[i * kStates + j] = 0.0;
        m_P[j * kStates + i] = 0.0;
    }
}

void CFloatAmbFilter::ClearCorrections()
{
    std::memset(m_dx, 0, sizeof m_dx);
}

double CFloatAmbFilter::CountWeight(int i) const
{
    if (i < 0 || i >= m_size)
        return 0.01;
    const int c = m_stateCount[i];
    return (c >= 1 && c <= 100) ? 1.0 / c : 0.01;
}

void CFloatAmbFilter::SetPosition(const Vec3& p, double variance)
{
    const double v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
        m_x[k] = v[k];
        ClearRowCol(k);
        m_P[k * kStates + k] = variance;
    }
}

int CFloatAmbFilter::ShiftAndAddAmbs(int count, const uint8_t flagsA[kSystemCount],
                                     const double offsetsA[kSystemCount], const uint8_t flagsB[kSystemCount],
                                     const double offsetsB[kSystemCount], const int* states, const double* values)
{
    for (int pos = 0; pos < kSatSlots; ++pos) {
        const int sat = m_satList[pos];
        if (!IsSatIndex(sat))
            continue;
        const int i = SlotOf(sat);
        const int g = SatSystemOf(sat);
        if (i == 0 || g < 0 || g >= kSystemCount)
            continue;
        if (!IsEmpty(m_x[i + 2]) && flagsA[g] != 0)
            m_x[i + 2] += offsetsA[g];
        if (!IsEmpty(m_x[i + 32]) && flagsB[g] != 0)
            m_x[i + 32] += offsetsB[g];
    }
    SeedOrInflate(count, states, values, 100.0, 0.25);
    return count;
}

void CFloatAmbFilter::AddAmbs(int count, const int* states, const double* values, const double* noiseScales)
{
    SeedOrInflate(count, states, values, 1.0, 1e-6, noiseScales);
}

void CFloatAmbFilter::AddAmbsLoose(int count, const int* states, const double* values)
{
    SeedOrInflate(count, states, values, 0.5, 2.5e-7);
}

void CFloatAmbFilter::AddSatStates(int count, const uint8_t* satellites)
{
    for (int e = 0; e < count; ++e) {
        // One state per satellite index after the position and system
        // states; indexes that would fall outside the 63 states have none.
        const int k = satellites[e] + 7;
        if (k >= kStates)
            continue;
        if (IsEmpty(m_x[k])) {
            m_x[k] = 0.01;
            ClearRowCol(k);
            m_P[k * kStates + k] = 0.01;
        } else {
            m_P[k * kStates + k] += 1e-4 * m_timeFactor;
        }
    }
}

void CFloatAmbFilter::SetSystemStates(const double valuesA[kSystemCount], const double valuesB[kSystemCount])
{
    for (int i = 0; i < kSystemCount; ++i) {
        const int a = 3 + i;
        const int b = 8 + i;
        m_x[a] = valuesA[i];
        ClearRowCol(a);
        m_P[a * kStates + a] = 1.0;
        m_x[b] = valuesB[i];
        ClearRowCol(b);
        m_P[b * kStates + b] = 1.0;
    }
}

void CFloatAmbFilter::InitSystemStates()
{
    for (int i = 0; i < kSystemCount; ++i) {
        const int k = 3 + i;
        m_x[k] = 0.01;
        for (int j = i; j < kStates; ++j) {
            const double v = j == k ? 1.0 : 0.0;
            m_P[j * kStates + k] = v;
            m_P[k * kStates + j] = v;
        }
    }
}

void CFloatAmbFilter::SeedOrInflate(int count, const int* states, const double* values, double variance,
                                    double noisePerSecond, const double* noiseScales)
{
    for (int e = 0; e < count; ++e) {
        const int k = states[e];
        if (k < 0 || k >= kStates)
            continue;
        if (IsEmpty(m_x[k])) {
            m_x[k] = values[e];
            ClearRowCol(k);
            m_P[k * kStates + k] = variance;
        } else {
            m_P[k * kStates + k] += noisePerSecond * m_timeFactor * (noiseScales != nullptr ? noiseScales[e] : 1.0);
        }
    }
}

int CFloatAmbFilter::ApplyDelta()
{
    for (int i = 0; i < m_size; ++i)
        m_x[i] += m_dx[i];
    return m_size;
}

void CFloatAmbFilter::Update(int k, const int* index, const double* h, double z, double r)
{
    const int n = m_size;
    // P h', each element summed over the row's entries in their order; the
    // column of a state is read above the diagonal, its row from there on.
    double pht[kStates];
    for (int i = 0; i < n; ++i)
        pht[i] = 0.0;
    for (int e = 0; e < k; ++e) {
        const int c = index[e];
        const double he = h[e];
        const int split = c < n ? c : n;
        for (int i = 0; i < split; ++i)
            pht[i] += he * m_P[i * kStates + c];
        const double* row = &m_P[c * kStates];
        for (int i = split; i < n; ++i)
            pht[i] += he * row[i];
    }
    double s = r;
    double predicted = 0.0;
    for (int e = 0; e < k; ++e) {
        s += h[e] * pht[index[e]];
        predicted += h[e] * m_dx[index[e]];
    }
    double gain[kStates];
    // The states the observation reaches: a zero of P h' (an empty state,
    // or one no observation has tied to these yet) has a zero gain.
    int reached[kStates];
    int m = 0;
    // x - x is 0 for every finite x and NaN for an infinite one or NaN.
    double notFinite = (s - s) + (s == 0.0 ? 1.0 : 0.0);
    for (int i = 0; i < n; ++i) {
        gain[i] = pht[i] / s;
        m_dx[i] += (z - predicted) * gain[i];
        if (pht[i] != 0.0)
            reached[m++] = i;
        notFinite += (pht[i] - pht[i]) + (gain[i] - gain[i]);
    }
    if (notFinite != 0.0) {
        Settle();
        for (int i = 0; i < n; ++i) {
            for (int j = i; j < n; ++j) {
                m_P[i * kStates + j] -= gain[i] * pht[j];
                m_P[j * kStates + i] = m_P[i * kStates + j];
            }
        }
        return;
    }
    // Where gain[i] or pht[j] is zero and the other finite, the term is a
    // zero and leaves the element as it is: the covariance holds no -0 (it
    // is only ever set to zeros, positive variances, copies of its own
    // elements, and their sums and differences, none of which gives -0).
    // Only the elements of two reached states change, by the same sums as
    // over the whole matrix. The upper triangle takes them, a run of
    // consecutive states at a time; the lower follows when it is read
    // (Settle).
    int runEnd[kStates];
    for (int a = m - 1; a >= 0; --a)
        runEnd[a] = (a + 1 < m && reached[a + 1] == reached[a] + 1) ? runEnd[a + 1] : reached[a] + 1;
    for (int a = 0; a < m; ++a) {
        const int i = reached[a];
        const double g = gain[i];
        double* row = &m_P[i * kStates];
        for (int b = a; b < m;) {
            int j = reached[b];
            const int end = runEnd[b];
            // In pairs, which the compiler turns into vector operations
            // with the same roundings.
            for (; j + 2 <= end; j += 2) {
                const double first = row[j] - g * pht[j];
                const double second = row[j + 1] - g * pht[j + 1];
                row[j] = first;
                row[j + 1] = second;
            }
            if (j < end)
                row[j] -= g * pht[j];
            b += end - reached[b];
        }
    }
    m_lowerStale = true;
}

void CFloatAmbFilter::Settle()
{
    if (!m_lowerStale)
        return;
    for (int i = 0; i < kStates; ++i)
        for (int j = i + 1; j < kStates; ++j)
            m_P[j * kStates + i] = m_P[i * kStates + j];
    m_lowerStale = false;
}

void CFloatAmbFilter::RateStates(int k, const int* index)
{
    double lo = 999.9;
    double hi = 0.0;
    for (int e = 0; e < k; ++e) {
        const double c = std::fabs(m_x[index[e]]);
        lo = std::fmin(lo, c);
        hi = std::fmax(hi, c);
    }
    for (int e = 0; e < k; ++e) {
        const double c = std::fabs(m_x[index[e]]);
        double d;
        if (c < 0.025)
            d = 1.0;
        else if (c > 0.25)
            d = 0.01;
        else
            d = (hi + 0.025 - c) / (hi + 0.025 - lo);
        const int target = TruncToInt(d * 100.0);
        uint8_t& count = m_stateCount[index[e]];
        if (count < target)
            ++count;
        else
            count = static_cast<uint8_t>(target);
    }
}

void CFloatAmbFilter::StoreRow(int row, int width, int k, const int* index, const double* h, double first,
                               double second)
{
    if (width <= 3 || row < 0 || row >= kMaxRows || m_rowStore == nullptr)
        return;
    m_rowValues[0][row] = first;
    m_rowValues[1][row] = second;
    for (int e = 0; e < k; ++e) {
        if (index[e] >= 0 && index[e] < width)
            m_rowStore[row * width + index[e]] = h[e];
    }
    m_rowCount = row + 1;
}

void CFloatAmbFilter::ClearRows(int rows, int width)
{
    if (m_rowStore == nullptr)
        return;
    for (int i = 0; i < rows * width; ++i)
        m_rowStore[i] = 0.0;
}

void CFloatAmbFilter::DifferencedValues(int k, const int* i1, const int* i2, double* out) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = m_x[i];
    for (int j = 0; j < k; ++j)
        out[3 + j] = m_x[i1[j]] - m_x[i2[j]];
}

void CFloatAmbFilter::DifferencedCovariance(int k, const int* i1, const int* i2)
{
    Settle();
    const int m = k + 3;
    // Row r of D P: a position row of P, or the difference of two rows.
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < kStates; ++c) {
            m_ddWork[r * kStates + c] = r < 3 ? m_P[r * kStates + c]
                                              : m_P[i1[r - 3] * kStates + c] - m_P[i2[r - 3] * kStates + c];
        }
    }
    // (D P) D': the same combination of columns.
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c) {
            const double* row = &m_ddWork[r * kStates];
            m_ddCov[r * m + c] = c < 3 ? row[c] : row[i1[c - 3]] - row[i2[c - 3]];
        }
    }
}

void CFloatAmbFilter::CopyBlock(int row0, int col0, int rows, int cols, int stride, double* out) const
{
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j)
            out[i * cols + j] = m_ddCov[(row0 + i) * stride + col0 + j];
    }
}

void CFloatAmbFilter::FilterBySystem(int& count, uint8_t* satellites, int refIndex[kSystemCount],
                                     const int perSystemCount[kSystemCount], const uint8_t reference[kSystemCount])
{
    for (int g = 0; g < kSystemCount; ++g)
        refIndex[g] = -1;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const int sat = satellites[i];
        const int g = SatSystemOf(sat);
        if (g < 0 || g >= kSystemCount || perSystemCount[g] <= 1 || reference[g] == 0)
            continue;
        if (sat == reference[g])
            refIndex[g] = kept;
        satellites[kept++] = static_cast<uint8_t>(sat);
    }
    for (int i = kept; i < count; ++i)
        satellites[i] = 0;
    count = kept;
}

void CFloatAmbFilter::MatMul(const char* tr, int n, int k, int m, double alpha, const double* A, const double* B,
                             double beta, double* C)
{
    // A row-order matrix read in column order is its transpose, so the row
    // product op(A) op(B) is the column product op(B)' op(A)'.
    const char swapped[3] = {tr[1], tr[0], '\0'};
    CLambda::MatMul(swapped, k, n, m, alpha, B, A, beta, C);
}

int CFloatAmbFilter::InvertInPlace(double* A, int n)
{
    // The search's inversion with a pivot floor: inverting a row-order
    // matrix as if it were column order inverts its transpose, which is the
    // row-order inverse.
    if (n <= 0 || n >= 64)
        return -1;
    return CLambda::Invert(A, m_invWork, n, 1e-12);
}

void CFloatAmbFilter::StartAccumulator(const Vec3& p)
{
    m_accSum[0] = p.x;
    m_accSum[1] = p.y;
    m_accSum[2] = p.z;
    m_accCount = 1;
}

void CFloatAmbFilter::Accumulate(double x, double y, double z)
{
    if (m_accCount == 0)
        return;
    m_accSum[0] += x;
    m_accSum[1] += y;
    m_accSum[2] += z;
    if (m_accCount < kAccumulatorCap)
        ++m_accCount;
}

}  // namespace kinra
