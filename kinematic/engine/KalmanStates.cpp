// The ionosphere and ambiguity states of the engine's Kalman filter: each
// state has a descriptor in its list, and the list, the state vector and
// the covariance always change together.
#include "engine/RtkKalman.h"

#include "CarrierMath.h"
#include "LogSink.h"
#include "SatIndex.h"

#include <cmath>
#include <cstdio>

namespace kinra {
namespace {

// Ticks a state survives without being found: FindAmbState sets the age back to 10, and the
// eleventh TickAmbStates call without a find removes the state.
constexpr int16_t kFreshAge = 10;
constexpr double kHalfWeekMs = 302400000.0;
constexpr double kWeekMs = 604800000.0;
// A state read at this epoch has lastMs within this of the epoch.
constexpr double kReadToleranceMs = 10.0;
constexpr double kStaleMs = 60000.0;
constexpr int kGlonass = 4;
constexpr int kMatrixTextLimit = 2048;

int ToMs(double t)
{
    // Rounding matters because a decimal time times 1000 can land just below the whole
    // millisecond, and cutting it off would lose one.
    return RoundToInt(t * 1000.0);
}

double FoldWeekMs(double ms)
{
    // Only a difference across the week's end is folded: a start at 604799000 ms seen at 1000 ms
    // gives -604798000, which becomes 2000.
    return ms < -kHalfWeekMs ? ms + kWeekMs : ms;
}

}  // namespace

// Changes only the vector and the covariance; the caller updates the descriptor list or the
// troposphere index to match. The variance is written last because its diagonal cell exists only
// once both row and column are in.
void CRtkKalman::InsertState(int index, double value, double variance)
{
    m_vecX.InsertAt(index);
    m_vecX[index] = value;
    m_matQ.InsertRow(index);
    m_matQ.InsertColumn(index);
    m_matQ.At(index, index) = variance;
}

void CRtkKalman::RemoveState(int index)
{
    m_vecX.RemoveAt(index);
    m_matQ.RemoveRow(index);
    m_matQ.RemoveColumn(index);
}

int CRtkKalman::AddIonoState(double t, int sat, int kind, double value)
{
    // A full list or a covariance at its size limit refuses the state, so
    // the list, the vector and the matrix stay in step.
    if (kind != kIonoKind || m_lstIono.Count() >= CStateList::kCapacity || !CanGrow() ||
        m_matQ.Data() == nullptr)
        return -1;
    StateDescriptor d;
    d.sat = static_cast<uint8_t>(sat);
    d.kind = kIonoKind;
    d.startMs = d.lastMs = ToMs(t);
    // The new state ends the ionosphere block, in front of the first ambiguity. The index is taken
    // before the descriptor is added, as the ambiguities then start one place later.
    const int index = FirstAmbIndex();
    m_lstIono.Add(d);
    InsertState(index, value, m_dP0Iono);
    // This is the position in the list, as the other ionosphere methods expect it, not the index
    // in the state vector.
    return m_lstIono.Count() - 1;
}

int CRtkKalman::AddAmbState(int sat, int kind, double t, double value, uint8_t elev, uint8_t level,
                            uint8_t flag)
{
    if (m_lstAmb.Count() >= CStateList::kCapacity || !CanGrow() || m_matQ.Data() == nullptr)
        return -1;
    StateDescriptor d;
    d.sat = static_cast<uint8_t>(sat);
    d.kind = static_cast<uint8_t>(kind);
    d.elev = elev;
    d.level = level;
    d.flag = flag;
    d.age = kFreshAge;
    d.startMs = d.lastMs = ToMs(t);
    // Ambiguities are appended behind all other states, so no existing index moves.
    const int index = GetStateCount();
    m_lstAmb.Add(d);
    InsertState(index, value, m_dP0Amb);
    return m_lstAmb.Count() - 1;
}

int CRtkKalman::FindIonoState(int sat) const
{
    for (int i = 0; i < m_lstIono.Count(); ++i) {
        if (m_lstIono.GetAt(i).sat == sat)
            return i;
    }
    return -1;
}

// More than a lookup: a hit renews the state's age and so protects it from TickAmbStates. An
// elevation of 0 keeps the stored one.
int CRtkKalman::FindAmbState(int sat, int kind, uint8_t elev)
{
    for (int i = 0; i < m_lstAmb.Count(); ++i) {
        StateDescriptor& d = m_lstAmb.GetAt(i);
        if (d.sat == sat && d.kind == kind) {
            d.age = kFreshAge;
            if (elev != 0)
                d.elev = elev;
            return i;
        }
    }
    return -1;
}

void CRtkKalman::RemoveAmbState(int i)
{
    if (i < 0 || i >= m_lstAmb.Count())
        return;
    // The list position becomes a vector index by adding the start of the block; list, vector and
    // covariance then lose the same state.
    const int index = FirstAmbIndex() + i;
    m_lstAmb.RemoveAt(i);
    RemoveState(index);
}

void CRtkKalman::RemoveIonoStateAt(int i)
{
    if (i < 0 || i >= m_lstIono.Count())
        return;
    const int index = IonoBase() + i;
    m_lstIono.RemoveAt(i);
    RemoveState(index);
}

void CRtkKalman::RemoveIonoState(int sat)
{
    // A satellite without a state gives -1, which RemoveIonoStateAt ignores.
    RemoveIonoStateAt(FindIonoState(sat));
}

// Restarts the ambiguity from the given value with the start variance, whereas SetIonoValue leaves
// the variance alone.
void CRtkKalman::SetAmbValue(int i, double value)
{
    if (i < 0 || i >= m_lstAmb.Count())
        return;
    const int index = FirstAmbIndex() + i;
    m_vecX[index] = value;
    m_matQ.At(index, index) = m_dP0Amb;
}

double CRtkKalman::GetAmbEstimate(double t, int i, uint8_t flag)
{
    if (i < 0 || i >= m_lstAmb.Count())
        return 0.0;
    StateDescriptor& d = m_lstAmb.GetAt(i);
    // Reading marks the state as used in this epoch. AgeAmbStates removes the ones not read within
    // 10 ms of its time, so the estimates must be read before it runs.
    d.lastMs = ToMs(t);
    d.flag = flag;
    return m_vecX[FirstAmbIndex() + i];
}

double CRtkKalman::GetIonoEstimate(double t, int i)
{
    if (i < 0 || i >= m_lstIono.Count())
        return 0.0;
    // This stamp keeps the state from being removed by DropStaleStates, which allows 60 s without
    // a read.
    m_lstIono.GetAt(i).lastMs = ToMs(t);
    return m_vecX[IonoBase() + i];
}

void CRtkKalman::SetIonoValue(int i, double value)
{
    if (i >= 0 && i < m_lstIono.Count())
        m_vecX[IonoBase() + i] = value;
}

double CRtkKalman::AmbSigma(int i) const
{
    if (i < 0 || i >= m_lstAmb.Count())
        return 0.0;
    const int index = FirstAmbIndex() + i;
    // Rounding can leave a tiny negative variance, whose root would be NaN; the absolute value
    // prevents that.
    return std::sqrt(std::fabs(m_matQ.At(index, index)));
}

double CRtkKalman::IonoSigma(int i) const
{
    if (i < 0 || i >= m_lstIono.Count())
        return 0.0;
    const int index = IonoBase() + i;
    return std::sqrt(std::fabs(m_matQ.At(index, index)));
}

void CRtkKalman::SetAmbStartTime(int sat, int kind, double t)
{
    for (int i = 0; i < m_lstAmb.Count(); ++i) {
        StateDescriptor& d = m_lstAmb.GetAt(i);
        if (d.sat == sat && d.kind == kind) {
            // AgeAmbStates measures the tracking time from here, so a later start makes the
            // ambiguity count as younger.
            d.startMs = ToMs(t);
            return;
        }
    }
}

void CRtkKalman::MarkAmbSearchedFixed(int i)
{
    if (i >= 0 && i < m_lstAmb.Count())
        m_lstAmb.GetAt(i).searchedFixed = 1;
}

void CRtkKalman::TickAmbStates(CRtkContext* context, uint8_t fullReset)
{
    if (fullReset) {
        ResetStates(context, -1, 1);
        return;
    }
    // Walking backwards keeps the positions still to be visited valid when a state is removed.
    for (int i = m_lstAmb.Count() - 1; i >= 0; --i) {
        StateDescriptor& d = m_lstAmb.GetAt(i);
        const int16_t noted = d.age;
        d.age = static_cast<int16_t>(noted - 1);
        if (noted <= 0)
            RemoveAmbState(i);
    }
}

// Stores the age of the first n ambiguities, removes those not belonging to this epoch and returns
// how many of the n remain. The satellite and system counts cover only states older than minAgeMs,
// and each output pointer may be null.
int CRtkKalman::AgeAmbStates(double t, int n, int minAgeMs, int* satCount, int* systemCount, int* markedL1,
                             int* glonassCount)
{
    int marked = 0;
    int perSat[kSatTableSize] = {};
    if (n > m_lstAmb.Count())
        n = m_lstAmb.Count();
    const double nowMs = t * 1000.0;
    for (int i = n - 1; i >= 0; --i) {
        StateDescriptor& d = m_lstAmb.GetAt(i);
        if (d.kind == 5 && GetSatMark(d.sat) == 1)
            ++marked;
        const double ageMs = FoldWeekMs(nowMs - d.startMs);
        const double sinceMs = FoldWeekMs(nowMs - d.lastMs);
        d.ageMs = static_cast<int32_t>(ageMs);
        // A start more than 10 ms ahead means that time went back, and an old lastMs that nothing
        // read the state this epoch; either removes it.
        if (ageMs < -kReadToleranceMs || sinceMs > kReadToleranceMs) {
            RemoveAmbState(i);
            --n;
        } else if (ageMs > minAgeMs) {
            // Counting per satellite makes two ambiguities of one satellite add a single satellite
            // to the totals below.
            ++perSat[d.sat];
        }
    }
    int sats = 0;
    int glonass = 0;
    bool systems[kSystemCount] = {};
    for (int s = 1; s < kSatTableSize; ++s) {
        if (perSat[s] == 0)
            continue;
        ++sats;
        const int system = SatSystemOf(s);
        if (system == kGlonass)
            ++glonass;
        if (system >= 0 && system < kSystemCount)
            systems[system] = true;
    }
    int systemsSeen = 0;
    for (bool seen : systems)
        systemsSeen += seen ? 1 : 0;
    if (satCount != nullptr)
        *satCount = sats;
    if (systemCount != nullptr)
        *systemCount = systemsSeen;
    if (markedL1 != nullptr)
        *markedL1 = marked;
    if (glonassCount != nullptr)
        *glonassCount = glonass;
    return n;
}

void CRtkKalman::DropStaleStates(double t)
{
    const double nowMs = t * 1000.0;
    for (int i = m_lstIono.Count() - 1; i >= 0; --i) {
        if (nowMs - m_lstIono.GetAt(i).lastMs > kStaleMs)
            RemoveIonoStateAt(i);
    }
    for (int i = m_lstAmb.Count() - 1; i >= 0; --i) {
        if (nowMs - m_lstAmb.GetAt(i).lastMs > kStaleMs)
            RemoveAmbState(i);
    }
}

void CRtkKalman::ResetStates(CRtkContext* /*context*/, int system, uint8_t full)
{
    // A negative system or the full flag resets the whole filter; otherwise only the states of the
    // given system go.
    if (system < 0 || full) {
        ResetToKinematic(full != 0);
        return;
    }
    // Removing the states one by one keeps the remaining rows and columns
    // (and their covariances) in their order.
    for (int i = m_lstAmb.Count() - 1; i >= 0; --i) {
        if (SatSystemOf(m_lstAmb.GetAt(i).sat) == system)
            RemoveAmbState(i);
    }
    for (int i = m_lstIono.Count() - 1; i >= 0; --i) {
        if (SatSystemOf(m_lstIono.GetAt(i).sat) == system)
            RemoveIonoStateAt(i);
    }
}

void CRtkKalman::LogKalmanResult(const Vec3& rover, CLogSink& log) const
{
    Blh blh;
    blh.FromXyz(rover.x, rover.y, rover.z);
    log.Printf(CLogSink::kEngineLevel,
               "Kalman Result: %13.3lf, %13.3lf, %13.3lf;    %13.10lf, %13.10lf, %13.3lf\r\n", rover.x, rover.y,
               rover.z, blh.latRad, blh.lonRad, blh.heightM);
}

void CRtkKalman::LogMatrix(CLogSink& log, int firstAmb) const
{
    // Leaves before the text is built when the log would not keep it.
    if (!log.Keeps(CLogSink::kEngineLevel))
        return;
    char text[kMatrixTextLimit + 1];
    int used = 0;
    auto append = [&](const char* format, auto... args) {
        if (used >= kMatrixTextLimit)
            return;
        const int n = std::snprintf(text + used, static_cast<size_t>(kMatrixTextLimit + 1 - used), format, args...);
        // snprintf returns the length it wanted, not what fitted. With 2040 used and 20 wanted,
        // the sum of 2060 is capped at 2048 and later calls append nothing.
        if (n > 0)
            used = used + n < kMatrixTextLimit ? used + n : kMatrixTextLimit;
    };
    text[0] = '\0';
    append("%s", "Kalman Matrix: (X, P)\r\n");
    for (int i = 0; i < m_nKin && i < m_vecX.Count(); ++i)
        append("%13.3lf %7.3lf;  ", m_vecX[i], StateSigma(i));
    append("%s", "\r\n");
    // Troposphere and ionosphere states lie between the kinematic block and the first ambiguity,
    // so this part is skipped when firstAmb leaves no gap.
    if (m_nKin < firstAmb) {
        if (m_nTropIdx >= 0 && m_nTropIdx < m_vecX.Count())
            append("Trop: %13.3lf %7.3lf;  ", m_vecX[m_nTropIdx], StateSigma(m_nTropIdx));
        for (int i = 0; i < m_lstIono.Count(); ++i)
            append("I%03d %6.3lf %6.3lf | ", static_cast<int>(m_lstIono.GetAt(i).sat), m_vecX[IonoBase() + i],
                   IonoSigma(i));
        append("%s", "\r\n");
    }
    log.Printf(CLogSink::kEngineLevel, "%s", text);
}

}  // namespace kinra
