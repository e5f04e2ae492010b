// Writing the epoch result record, the dilutions of precision and the
// PDOP gate.
#include "engine/RtkEngine.h"

#include "SatIndex.h"

#include <cmath>
#include <cstring>

namespace kinra {
namespace {

constexpr double kNoDop = 99.9;
// A reset PDOP of 99.9 lies above this, so SetResultPdop computes a real value after ResetPdop
// once satellites were added; a value of 20 or less is reused.
constexpr double kPdopRecomputeAbove = 20.0;
constexpr int kFixType = 4;
constexpr int kExtraWideType = 8;
constexpr int kUnconfirmedFixType = 14;
constexpr int kFloatType = 5;
constexpr int kConfirmedCheck = 5;
constexpr double kNoSigma = 0.999;
constexpr int kMaxDopColumns = 3 + kSystemCount;
constexpr int kGlonassSystem = 4;

// Status codes of the per-satellite frequency bytes.
constexpr uint8_t kMeaningful = 0x80;
constexpr uint8_t kL1Fixed = 14;
constexpr uint8_t kWideFixed = 22;
constexpr uint8_t kCheckedFixed = 6;
constexpr uint8_t kNotInSolution = 0x80 | 32;

// Gauss-Jordan inverse in place without pivoting (the normal matrices of
// the DOP are symmetric and positive on any usable geometry); false when
// a pivot vanishes against 1 in double precision (singular geometry).
bool InvertSymmetric(double* n, int m)
{
    for (int k = 0; k < m; ++k) {
        const double p = n[k * m + k];
        // Catches a pivot of roughly 1e-16 or smaller in size before the division by it. The
        // matrix is then left half changed and must not be used.
        if (p + 1.0 == 1.0)
            return false;
        // This cell takes the place of the unit matrix that an ordinary elimination carries
        // alongside, so input and inverse share one array. For the single value 4 the cell becomes
        // 1 and is then divided by 4, giving 0.25.
        n[k * m + k] = 1.0;
        for (int j = 0; j < m; ++j)
            n[k * m + j] /= p;
        for (int i = 0; i < m; ++i) {
            if (i == k)
                continue;
            const double f = n[i * m + k];
            // f has to be read first; the cell is then cleared so that the subtraction below
            // writes the inverse's value into it.
            n[i * m + k] = 0.0;
            for (int j = 0; j < m; ++j)
                n[i * m + j] -= f * n[k * m + j];
        }
    }
    return true;
}

// sqrt of the position trace of the inverse of a normal matrix, or the
// no-DOP value for a singular one.
double PositionDop(double* n, int m)
{
    if (!InvertSymmetric(n, m))
        return kNoDop;
    // The first three diagonal cells: for m = 5 these are 0, 6 and 12. The clock columns behind
    // them stay out of the sum.
    const double trace = n[0] + n[m + 1] + n[2 * m + 2];
    return trace > 0.0 ? std::sqrt(trace) : kNoDop;
}

void AddOuter(double* n, int m, const double* h)
{
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j)
            n[i * m + j] += h[i] * h[j];
    }
}

double CovarianceSigma(const double* c)
{
    // Adds the three variances only; an all-zero covariance gives 0.999 instead of a sigma of 0
    // that would look perfect.
    const double sum = c[0] + c[1] + c[2];
    return sum > 0.0 ? std::sqrt(sum) : kNoSigma;
}

}  // namespace

void CRtkEngine::ResetPdop()
{
    m_pdop = kNoDop;
    m_pdopSatCount = 0;
}

void CRtkEngine::AddPdopSat(int index)
{
    if (m_pdopSatCount < kMaxEpochSats)
        m_pdopList[m_pdopSatCount++] = static_cast<uint8_t>(index);
}

// Solves for three position unknowns and one clock unknown for each system present, so that
// offsets between the system clocks do not leak into the position part.
double CRtkEngine::ComputePdop(int count, const uint8_t* satellites)
{
    int column[kSystemCount];
    bool seen[kSystemCount] = {};
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        const int sys = SatSystemOf(satellites[i]);
        if (sys >= 0 && sys < kSystemCount)
            seen[sys] = true;
    }
    int m = 3;
    // Clock columns are handed out without gaps: with systems 0 and 2 present they get columns 3
    // and 4, m ends at 5, and a count below five gives no DOP.
    for (int s = 0; s < kSystemCount; ++s)
        column[s] = seen[s] ? m++ : -1;
    if (count < m)
        return kNoDop;
    double n[kMaxDopColumns * kMaxDopColumns] = {};
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        const RtkSatState* s = FindSatState(satellites[i]);
        const int sys = SatSystemOf(satellites[i]);
        if (s == nullptr || sys < 0 || sys >= kSystemCount)
            continue;
        double h[kMaxDopColumns] = {};
        for (int k = 0; k < 3; ++k)
            h[k] = s->timed.losPartial[k];
        h[column[sys]] = -1.0;
        AddOuter(n, m, h);
    }
    return PositionDop(n, m);
}

// Has no clock column: the 3 by 3 matrix is built from the first three values DeltaFromPrevious
// delivers, and a satellite for which it fails is left out.
double CRtkEngine::ComputeDop(int count, const uint8_t* satellites)
{
    if (count < 3)
        return kNoDop;
    double n[9] = {};
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        const RtkSatState* s = FindSatState(satellites[i]);
        double h[4];
        if (s == nullptr || !s->DeltaFromPrevious(h))
            continue;
        AddOuter(n, 3, h);
    }
    return PositionDop(n, 3);
}

void CRtkEngine::CopyCovariance(tag_RtkResult& result) const
{
    for (int i = 0; i < 6; ++i)
        result.covariance[i] = static_cast<float>(m_solutionCovariance[i]);
}

// Reads result.codeRmsM for the downgrade further down, so the code RMS has to be in the record
// before the call. It writes time, type and ratio as SetResultSolution does, and whichever runs
// later decides them.
void CRtkEngine::FillResultHeader(uint8_t flags, double t, const AmbSearchResult* search, tag_RtkResult& result,
                                  int rmsLimit)
{
    result.flags |= flags;
    result.timeS = t;
    result.dataAgeMs = m_dataAgeMs;
    result.engineMode = m_modeByte;
    result.reserved65[3] = 0;
    result.fixConfidence = static_cast<uint8_t>(m_iCheck);
    // A fix whose check value is still under 5 goes out as type 14 instead of 4; the engine's own
    // m_solutionType is not touched.
    result.solutionType = static_cast<uint8_t>(
        (m_solutionType == kFixType && m_iCheck < kConfirmedCheck) ? kUnconfirmedFixType : m_solutionType);
    result.fixCheckLevel = m_fixCheckLevel;
    ++result.headerFills;
    if (search != nullptr) {
        result.rdop = static_cast<float>(search->rdop);
        result.ratio = static_cast<float>(search->ratio);
        result.checkWord1 = search->checkWord1;
        result.checkWord2 = search->checkWord2;
        // The Kalman update keeps the ionosphere scale of its last
        // successful resolution there (0 after a failed one).
        result.ionoScale = static_cast<float>(search->first);
    } else {
        result.rdop = result.ratio = result.ionoScale = 0.0f;
        result.checkWord1 = result.checkWord2 = 0;
    }
    CopyCovariance(result);
    // rmsLimit is in millimetres: with 500, an unconfirmed fix whose code RMS is 0.62 m is
    // reported as a float, since 0.62 > 0.5. Confirmed fixes are not subject to it.
    if (result.solutionType == kUnconfirmedFixType && result.codeRmsM > rmsLimit / 1000.0)
        result.solutionType = kFloatType;
    // Receivers date their epochs milliseconds off the whole second: base
    // data that old are of the epoch's own time. Base data laid between
    // measured base epochs are of that time too, but carry the laying's
    // error: they confirm nothing. A run of fixes that starts anew (its
    // integers taken afresh, the last ones dropped) is confirmed by a fix
    // of its own on such data, not by one of an earlier run.
    if (result.solutionType == kFixType) {
        const bool fresh = m_dataAgeMs <= kEpochTagSlackS * 1000.0 && !m_baseLaid;
        // The first fix of a streak sets the flag either way; later ones can raise it but not
        // lower it.
        if (m_fixStreak <= 1)
            m_freshFixSinceRestart = fresh;
        else if (fresh)
            m_freshFixSinceRestart = true;
    }
    result.reserved65[0] = 0;
}

// The return value is always 0; the outcome of the gate is left in m_pdopGate.
int CRtkEngine::SetResultPdop(tag_RtkResult& result, int pdopLimit)
{
    CopyCovariance(result);
    if (m_pdop > kPdopRecomputeAbove && m_pdopSatCount > 0)
        m_pdop = static_cast<float>(ComputePdop(m_pdopSatCount, m_pdopList));
    result.pdop = static_cast<float>(m_pdop);
    // Type 8 is allowed twice the limit. With a limit of 4 and a PDOP of 6 other types fail while
    // type 8 passes, as 8 > 6. A PDOP equal to the bound fails.
    const bool passed = static_cast<float>(pdopLimit) > m_pdop ||
                        (result.solutionType == kExtraWideType && static_cast<float>(2 * pdopLimit) > m_pdop);
    m_pdopGate = passed ? 1 : 0;
    if (!passed)
        m_log.Printf(kEngineLogLevel, "\tPDOP is invalid! PDOP = %3.1lf\r\n", m_pdop);
    return 0;
}

// The tests run from the strongest state to the weakest and the first hit gives the code. For a
// satellite in use the first frequency yields 128 + 14 = 142 with its own integer fixed, 128 + 22
// = 150 with only the wide-lane one, 134 with the check bit and 128 otherwise.
uint8_t CRtkEngine::FrequencyStatus(const RtkSatState& s, int f) const
{
    // Only the first frequency carries the not-in-solution code, 128 + 32 = 160; the other two
    // read 0.
    if (s.inUse == 0)
        return f == 0 ? kNotInSolution : 0;
    if (s.hasFreq[f] == 0)
        return 0;
    switch (f) {
    case 0:
        if (s.l1AmbValid != 0)
            return kMeaningful | kL1Fixed;
        if (s.wlAmbValid != 0)
            return kMeaningful | kWideFixed;
        return (s.checkByte[0] & 1) ? (kMeaningful | kCheckedFixed) : kMeaningful;
    case 1:
        if (s.wlAmbValid != 0)
            return kMeaningful | kWideFixed;
        return (s.checkByte[1] & 1) ? (kMeaningful | kCheckedFixed) : kMeaningful;
    default:
        return s.ewAmbValid != 0 ? (kMeaningful | kWideFixed) : kMeaningful;
    }
}

void CRtkEngine::FillResultSats(int count, const uint8_t* satellites, tag_RtkResult& result)
{
    std::memset(result.satIndex, 0, sizeof result.satIndex);
    std::memset(result.freqStatus, 0, sizeof result.freqStatus);
    int k = 0;
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        if (satellites[i] == 0)
            continue;
        const RtkSatState* s = FindSatState(satellites[i]);
        if (s == nullptr)
            continue;
        result.satIndex[k] = satellites[i];
        for (int f = 0; f < 3; ++f)
            result.freqStatus[f][k] = FrequencyStatus(*s, f);
        // Moves on only for satellites that have a state, so satIndex and the three status rows
        // stay aligned without gaps, with the zeros from the clearing above behind the last entry.
        ++k;
    }
    result.satCount = static_cast<uint8_t>(k);
    result.reserved65[2] = 0;
    std::memset(result.reserved360, 0, sizeof result.reserved360);
}

// Appends the satellites of one row table to one carrier list of the result. Each builder adds
// behind what the previous ones wrote, so the counts have to be zeroed once before the first call,
// as FillResultAmbInfo does.
void CSystemDDBuilder::ExportUsedSats(tag_RtkResult& result, int type) const
{
    int table = 0;
    int list = 0;
    switch (type) {
    case 5: table = 2; list = 0; break;
    case 6: table = 3; list = 1; break;
    case 14: table = 8; list = 2; break;
    default: return;
    }
    const int a = SatArrayOf(table);
    if (a < 0 || m_satArray[a] == nullptr)
        return;
    const int rows = GetRowCount(table);
    uint8_t& count = result.carrierListCount[list];
    for (int i = 0; i < rows && i < m_capacity && count < kMaxEpochSats; ++i)
        result.carrierList[list][count++] = m_satArray[a][i];
}

double CRtkEngine::FillResultAmbInfo(tag_RtkResult& result)
{
    result.ratio = static_cast<float>(m_resultSigma);
    result.searchInteger = m_searchInteger;
    std::memset(result.carrierListCount, 0, sizeof result.carrierListCount);
    // Builder by builder in system order; the third-frequency list leaves
    // GLONASS out (it has no third carrier rows).
    for (int system = 0; system < kBuilders; ++system)
        BuilderOfSystem(system)->ExportUsedSats(result, 5);
    for (int system = 0; system < kBuilders; ++system)
        BuilderOfSystem(system)->ExportUsedSats(result, 6);
    for (int system = 0; system < kBuilders; ++system) {
        if (system != kGlonassSystem)
            BuilderOfSystem(system)->ExportUsedSats(result, 14);
    }
    for (int i = 0; i < 3; ++i)
        result.covariance[i] = static_cast<float>(m_solutionCovariance[i]);
    return CovarianceSigma(m_solutionCovariance);
}

// Stores the three variances first and then the cross terms (1,0), (2,0) and (2,1), each times
// factor. CovarianceSigma relies on that order, since it adds the first three.
double CRtkEngine::SetPositionCovariance(double factor, const CDMatrix& q)
{
    m_solutionCovariance[0] = factor * q.At(0, 0);
    m_solutionCovariance[1] = factor * q.At(1, 1);
    m_solutionCovariance[2] = factor * q.At(2, 2);
    m_solutionCovariance[3] = factor * q.At(1, 0);
    m_solutionCovariance[4] = factor * q.At(2, 0);
    m_solutionCovariance[5] = factor * q.At(2, 1);
    return CovarianceSigma(m_solutionCovariance);
}

void CRtkEngine::SetResultSolution(tag_RtkResult& result, double t, uint8_t satCount, uint8_t type, double ratio,
                                   double codeRms, const Vec3& position)
{
    result.solutionType = type;
    result.timeS = t;
    result.ratio = static_cast<float>(ratio);
    result.satCount = satCount;
    result.reserved65[1] = 0;
    result.codeRmsM = static_cast<float>(codeRms);
    SetResultPosition(result, position);
}

void CRtkEngine::SetResultPosition(tag_RtkResult& result, const Vec3& position)
{
    result.positionM[0] = position.x;
    result.positionM[1] = position.y;
    result.positionM[2] = position.z;
}

}  // namespace kinra
