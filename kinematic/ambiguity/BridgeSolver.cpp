/*
 * Keeps the bridge solver's bookkeeping: saved epochs, satellite lists, short-lived error
 * statistics and a map of integer ambiguities already bridged. Integers found in slot D reach the
 * map through CompareIntegers, which first ages the map, then checks the new integers against the
 * stored ones and stores or replaces them. The statistics run the other way: NoteStat and
 * SnapshotFloats write them, and StartingError reads them back through GetSatByte, which expires
 * old ones. Lists have to be grouped by system before they are rotated or turned into typed lists.
 * Reset detaches the log, so AttachLog has to follow it before Log writes anything.
 */
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "LogSink.h"
#include "SatIndex.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kinra {

namespace {

// A bridged integer that has not been confirmed for this many compares
// gives its slot back.
constexpr int kMaxIntegerAge = 199;
// Multipath statistics serve for 30 s.
constexpr int kMaxStatAgeS = 30;
// A statistic of 0 starts an error state at 0.01 cycle: a state of 0 counts
// as empty and would be seeded afresh on every epoch.
constexpr double kEmptyStatStart = 0.01;
// Whole seconds, because the statistics' times are integers; used to fold an age across the week
// change.
constexpr int kWeekWholeS = 604800;
constexpr int kHalfWeekWholeS = 302400;
// Room kept free at the end of the bridge's text buffer.
constexpr int kLogReserve = 256;

// Guards the arrays of kSystemCount elements before a satellite's system is used as their index.
bool IsSystemCode(int g) { return g >= 0 && g < kSystemCount; }

}  // namespace

void SatSlotMap::Reset()
{
    // Slot 0 is a real slot, so absence is marked by 0xFF rather than 0. The byte-wise fill works
    // because the elements are single bytes.
    std::memset(slotOfSat, kNoSlot, sizeof slotOfSat);
    std::memset(satOfSlot, 0, sizeof satOfSlot);
    std::memset(wlFlag, 0, sizeof wlFlag);
    std::memset(l1Flag, 0, sizeof l1Flag);
    // Age 0 is what marks a slot as free; StoreInteger looks for it when a satellite needs a slot.
    std::memset(age, 0, sizeof age);
    std::memset(wlInteger, 0, sizeof wlInteger);
    std::memset(l1Integer, 0, sizeof l1Integer);
    compareCount = 0;
}

BridgeSatEntry* BridgeEpochSlot::FindSat(int sat)
{
    // The cast only removes the const added here: the entry belongs to this non-const object.
    return const_cast<BridgeSatEntry*>(static_cast<const BridgeEpochSlot*>(this)->FindSat(sat));
}

const BridgeSatEntry* BridgeEpochSlot::FindSat(int sat) const
{
    if (!IsSatIndex(sat))
        return nullptr;
    const BridgeSatEntry* found = nullptr;
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        if (entries[i].satellite == sat)
            found = &entries[i];
    }
    return found;
}

void CBridgeSolver::ClearSlot(BridgeEpochSlot& slot)
{
    slot.state = 0;
    slot.statusMean = 0;
    slot.time = 0.0;
    // Runs before count is zeroed, since count bounds the loop. The positions, gapMs and stepCode
    // keep their old values, so a reader has to test count before using them.
    for (int i = 0; i < slot.count && i < kMaxEpochSats; ++i)
        slot.entries[i].Clear();
    slot.count = 0;
}

void CBridgeSolver::CopySlot(BridgeEpochSlot& dst, const BridgeEpochSlot& src, int stepCode)
{
    // The assignment below overwrites the whole struct, id included, so the destination's own id
    // is held aside and put back.
    const uint8_t id = dst.id;
    dst = src;
    dst.id = id;
    dst.state = 0;
    dst.stepCode = stepCode;
}

void CBridgeSolver::Reset(CRtkContext* context)
{
    // The ambiguity map, the float filter, the carrier table and the satellite source are not
    // touched here; the map has its own ResetIntegers.
    m_context = context;
    m_logBuffer = nullptr;
    m_logUsed = 0;
    m_logCapacity = 0;
    m_state = 0;
    std::memset(m_flags, 0, sizeof m_flags);
    m_flags[4] = 1;
    m_flags[kFlagNotInMode4] = 1;
    m_fixedCheck = 0;
    m_matchMod3 = 0;
    // Zero lengths empty both typed lists; their old contents stay in memory but TypedListEntry no
    // longer reaches them.
    m_fixCounters[0] = m_fixCounters[1] = 0;
    m_matchCounter = 0;
    m_matchStepMode = 0;
    m_solveCounters[0] = m_solveCounters[1] = 0;
    m_staticCounter = 0;
    m_savedSigma = 0.0;
    ClearSlot(m_slotA);
    ClearSlot(m_slotB);
    ClearSlot(m_slotD);
    m_slotA.id = 1;
    m_slotB.id = 2;
    m_slotD.id = 3;
    std::memset(m_systemFlags, 0, sizeof m_systemFlags);
    m_satListCount = 0;
    std::memset(m_satList, 0, sizeof m_satList);
    std::memset(m_statCount, 0, sizeof m_statCount);
    std::memset(m_statValue, 0, sizeof m_statValue);
    std::memset(m_statTime, 0, sizeof m_statTime);
}

void CBridgeSolver::AttachLog(char* buffer, int capacity)
{
    // A capacity of zero or less detaches the log, which keeps the terminator write below inside
    // the buffer.
    m_logBuffer = capacity > 0 ? buffer : nullptr;
    m_logCapacity = m_logBuffer != nullptr ? capacity : 0;
    m_logUsed = 0;
    if (m_logBuffer != nullptr)
        m_logBuffer[0] = '\0';
}

void CBridgeSolver::Log(const char* format, ...)
{
    // The text goes on only into the engine's log: with no log to take it
    // (a run that keeps none) it is not formatted at all.
    if (m_logBuffer == nullptr || m_logUsed + kLogReserve >= m_logCapacity || CLogSink::TextDropped())
        return;
    // vsnprintf returns the length the full text would need. When the text is cut, only room - 1
    // characters are stored, so that much is counted and m_logUsed stays on the terminator, where
    // the next text continues.
    const int room = m_logCapacity - m_logUsed;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(m_logBuffer + m_logUsed, static_cast<size_t>(room), format, args);
    va_end(args);
    if (written > 0)
        m_logUsed += written < room ? written : room - 1;
}

// ---- satellite lists ------------------------------------------------------

void CBridgeSolver::SortBySystem(int n, uint8_t* satellites) const
{
    if (n <= 0)
        return;
    uint8_t sorted[kMaxEpochSats] = {};
    const int count = n < kMaxEpochSats ? n : kMaxEpochSats;
    int k = 0;
    // One pass per system keeps the input order within each system: systems 1, 0, 1 come out as 0,
    // 1, 1 with the two 1s in their old order. Places left by dropped indexes stay 0 from the
    // initializer and are copied back too.
    for (int g = 0; g < kSystemCount; ++g) {
        for (int i = 0; i < count; ++i) {
            const int sat = satellites[i];
            if (IsSatIndex(sat) && SatSystemOf(sat) == g)
                sorted[k++] = static_cast<uint8_t>(sat);
        }
    }
    std::memcpy(satellites, sorted, static_cast<size_t>(count));
}

// Varies which satellite leads its system from one match to the next. The list must already be
// grouped by system, or one system would be rotated as several separate runs. Each value moves
// with its satellite.
void CBridgeSolver::RotateBySystem(int n, uint8_t* satellites, double* values) const
{
    uint8_t sats[kMaxEpochSats];
    double vals[kMaxEpochSats];
    const int count = n < kMaxEpochSats ? n : kMaxEpochSats;
    int start = 0;
    while (start < count) {
        const int g = SatSystemOf(satellites[start]);
        int end = start + 1;
        while (end < count && SatSystemOf(satellites[end]) == g)
            ++end;
        const int c = end - start;
        for (int i = 0; i < c; ++i) {
            // With a counter of 4 and a run of 3 the shift is 1, so a, b, c becomes c, a, b. The
            // 64-bit sum cannot overflow when the counter is near the int limit.
            const int to = static_cast<int>((static_cast<int64_t>(m_matchCounter) + i) % c);
            sats[start + to] = satellites[start + i];
            vals[start + to] = values[start + i];
        }
        start = end;
    }
    std::memcpy(satellites, sats, static_cast<size_t>(count));
    std::memcpy(values, vals, sizeof(double) * static_cast<size_t>(count));
}

void CBridgeSolver::BuildTypedList(int type, int n, const uint8_t* satellites, const uint8_t reference[kSystemCount],
                                   const double* values)
{
    if (type != 1 && type != 2)
        return;
    const int list = type - 1;
    int length = 0;
    int previous = -1;
    for (int i = 0; i < n && length < kTypedListMax; ++i) {
        const int g = SatSystemOf(satellites[i]);
        if (!IsSystemCode(g))
            continue;
        // A change of system opens a new group with its reference at 0. With reference 5 and
        // satellites 7 and 9 valued 3.2 and -1.9, the list is (5, 0), (7, 3), (9, -2). Ungrouped
        // input would repeat references.
        if (g != previous) {
            m_typedSat[list][length] = reference[g];
            m_typedValue[list][length++] = 0;
            previous = g;
            // The reference may have taken the last place, and the loop condition is not tested
            // again before the satellite is written.
            if (length == kTypedListMax)
                break;
        }
        m_typedSat[list][length] = satellites[i];
        m_typedValue[list][length++] = RoundToInt(values[i]);
    }
    m_fixCounters[list] = length;
}

void CBridgeSolver::TypedListEntry(int type, int i, int& sat, int& value) const
{
    // Set first, so that an invalid type or index returns satellite 0 with value 0.
    sat = 0;
    value = 0;
    if ((type != 1 && type != 2) || i < 0 || i >= m_fixCounters[type - 1])
        return;
    sat = m_typedSat[type - 1][i];
    value = m_typedValue[type - 1][i];
}

// ---- per-satellite statistics ----------------------------------------------

void CBridgeSolver::NoteStat(int kind, int time, int sat, int cap, int value)
{
    if (!IsSatIndex(sat))
        return;
    m_statValue[kind][sat] = static_cast<int16_t>(value);
    uint8_t& count = m_statCount[kind][sat];
    // The count saturates at cap, and a smaller cap than before pulls it down: 8 with a cap of 5
    // becomes 5.
    if (count < cap)
        ++count;
    else
        count = static_cast<uint8_t>(cap);
    // One time serves both kinds, so noting either one also renews the other.
    m_statTime[sat] = time;
}

void CBridgeSolver::SnapshotFloats(int time, bool both)
{
    for (int sat = 1; sat <= kMaxSatIndex; ++sat) {
        const int s = m_filter.SlotOf(sat);
        if (s == 0)
            continue;
        // SlotOf counts from 1, so these states start at index 3, after the three position states,
        // and the second frequency's at 33. 0.1234 cycle is kept as 123; anything below 0.001
        // becomes 0 and reads as no statistic.
        m_statValue[0][sat] = static_cast<int16_t>(TruncToInt(m_filter.GetState(s + 2) * 1000.0));
        if (both)
            m_statValue[1][sat] = static_cast<int16_t>(TruncToInt(m_filter.GetState(s + 32) * 1000.0));
        m_statTime[sat] = time;
    }
}

int16_t CBridgeSolver::GetSatByte(int time, int sat, int type, int& counter)
{
    counter = 0;
    if (!IsSatIndex(sat))
        return 0;
    int16_t value = 0;
    if (type == 1 || type == 2) {
        value = m_statValue[type - 1][sat];
        counter = m_statCount[type - 1][sat];
    }
    // Noted at 604790 and read at 5, the raw age is -604785; adding a week gives 15 s, so the
    // statistic still serves.
    int age = time - m_statTime[sat];
    if (age < -kHalfWeekWholeS)
        age += kWeekWholeS;
    if (age > kMaxStatAgeS) {
        // Both kinds are cleared whatever type was asked for, because they share the one time.
        // Reading therefore changes state.
        m_statValue[0][sat] = m_statValue[1][sat] = 0;
        m_statCount[0][sat] = m_statCount[1][sat] = 0;
        m_statTime[sat] = 0;
        return 0;
    }
    return value;
}

double CBridgeSolver::StartingError(double t, int sat, int type)
{
    int counter = 0;
    const int16_t value = GetSatByte(RoundToInt(t), sat, type, counter);
    // A stored 25 gives 0.025 cycle.
    return value != 0 ? value * 0.001 : kEmptyStatStart;
}

// ---- ambiguity map --------------------------------------------------------

void CBridgeSolver::StoreInteger(int sat, int value, int kind)
{
    // Here kind 1 is L1 and 2 is wide lane, the reverse of kKindWl = 1 and kKindL1 = 2, so the
    // enum values must not be passed in.
    if (!IsSatIndex(sat))
        return;
    int slot = m_ambMap.slotOfSat[sat];
    if (slot == SatSlotMap::kNoSlot) {
        slot = -1;
        for (int s = 0; s < kMaxEpochSats; ++s) {
            if (m_ambMap.age[s] == 0) {
                slot = s;
                break;
            }
        }
        // With all slots taken the integer is dropped without notice, and stored ones are left
        // alone.
        if (slot < 0)
            return;
        m_ambMap.age[slot] = 1;
        m_ambMap.slotOfSat[sat] = static_cast<uint8_t>(slot);
        m_ambMap.satOfSlot[slot] = static_cast<uint8_t>(sat);
    }
    if (kind == 1) {
        m_ambMap.l1Flag[slot] = 1;
        m_ambMap.l1Integer[slot] = value;
    } else if (kind == 2) {
        m_ambMap.wlFlag[slot] = 1;
        m_ambMap.wlInteger[slot] = value;
    }
}

void CBridgeSolver::AgeIntegers()
{
    for (int s = 0; s < kMaxEpochSats; ++s) {
        if (m_ambMap.age[s] == 0)
            continue;
        // A new slot starts at age 1, so the 199th call after that brings it to 200 and frees it.
        if (++m_ambMap.age[s] <= kMaxIntegerAge)
            continue;
        m_ambMap.age[s] = 0;
        const int sat = m_ambMap.satOfSlot[s];
        // Both directions of the map are undone together; otherwise the satellite would still
        // point at a slot that another may take.
        if (IsSatIndex(sat))
            m_ambMap.slotOfSat[sat] = SatSlotMap::kNoSlot;
        m_ambMap.satOfSlot[s] = 0;
        m_ambMap.wlFlag[s] = 0;
        m_ambMap.l1Flag[s] = 0;
    }
}

void CBridgeSolver::ResetIntegers()
{
    m_flags[kFlagL1Resolve] = 0;
    m_ambMap.Reset();
}

void CBridgeSolver::CompareIntegers()
{
    // Ageing comes first so that expired integers take no part in the comparison.
    AgeIntegers();
    // Within a system all bridged integers may differ from the stored ones
    // only by one common offset (a reference change).
    bool agree = true;
    bool seen[2][kSystemCount] = {};
    int offset[2][kSystemCount] = {};
    for (int i = 0; i < m_slotD.count; ++i) {
        const BridgeSatEntry& e = m_slotD.entries[i];
        const int sat = e.satellite;
        const int g = SatSystemOf(sat);
        if (!IsSatIndex(sat) || !IsSystemCode(g))
            continue;
        const int slot = m_ambMap.slotOfSat[sat];
        if (slot == SatSlotMap::kNoSlot)
            continue;
        // A difference counts only when both sides hold an integer of that kind; with none to
        // compare, agree stays true and slot D is simply stored.
        const bool have[2] = {e.bridged[kKindWl] != 0 && m_ambMap.wlFlag[slot] != 0,
                              e.bridged[kKindL1] != 0 && m_ambMap.l1Flag[slot] != 0};
        const int diff[2] = {e.bridgedIntegers[kKindWl] - m_ambMap.wlInteger[slot],
                             e.bridgedIntegers[kKindL1] - m_ambMap.l1Integer[slot]};
        for (int k = 0; k < 2; ++k) {
            if (!have[k])
                continue;
            // The first satellite of a system sets the offset for its kind. Stored 10 and 20
            // against bridged 13 and 23 give 3 and 3 and agree; 13 and 24 give 3 and 4 and fail.
            if (!seen[k][g]) {
                seen[k][g] = true;
                offset[k][g] = diff[k];
            } else if (offset[k][g] != diff[k]) {
                agree = false;
            }
        }
    }
    auto storeSlotD = [this] {
        for (int i = 0; i < m_slotD.count; ++i) {
            const BridgeSatEntry& e = m_slotD.entries[i];
            if (e.bridged[kKindWl])
                StoreInteger(e.satellite, e.bridgedIntegers[kKindWl], 2);
            if (e.bridged[kKindL1])
                StoreInteger(e.satellite, e.bridgedIntegers[kKindL1], 1);
        }
    };
    if (agree) {
        Log("-- Compare OK!\n");
        storeSlotD();
        CountCompare();
    } else {
        Log("-- Compare Fail");
        // After two or more counted compares, one failure leaves the stored integers in place and
        // only drops the count to 1. A second failure in a row then finds the count below 2 and
        // replaces the map with slot D's integers.
        if (m_ambMap.compareCount < 2) {
            Log("(N)");
            m_ambMap.Reset();
            storeSlotD();
        }
        Log("\n");
        m_ambMap.compareCount = 1;
    }
    m_flags[kFlagL1Resolve] = 1;
}

}  // namespace kinra
