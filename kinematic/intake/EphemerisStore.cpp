#include "intake/EphemerisStore.h"

#include "SatIndex.h"
#include "intake/RawFrame.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kinra {
namespace {

// Broadcast ionosphere coefficients used until a navigation message brings
// its own: alpha 0..3 (s, s/sc, s/sc^2, s/sc^3), beta 0..3 (s, ...).
constexpr double kDefaultIono[8] = {1.1176e-8, 1.4901e-8, -5.9605e-8, -5.9605e-8,
                                    88064.0,   16384.0,   -196610.0,  -131070.0};

constexpr int k840Head = 3;
constexpr int k840Entry = 118;
constexpr int k961Head = 2;
constexpr int k961Short = 8;
constexpr int k961Long = 17;
constexpr uint8_t k961LongFlag = 0x80;

constexpr double kSpeedOfLight = 299792458.0;
constexpr double kSameRefTimeS = 0.1;
constexpr double kLongRangeHintM = 1e7;
constexpr double kRangeHintToleranceM = 300000.0;
constexpr int kTravelTimeIterations = 10;
constexpr double kTravelTimeTolerance = 3e-13;
constexpr double kSeenTickS = 0.999;
constexpr double kMaxRateIncrement = 0.008;
constexpr int kMaxRateIntervalMs = 3600000;
constexpr long long kHalfWeekMs = 302400000;
constexpr long long kWeekMs = 604800000;
constexpr double kLowRate = 0.01;

// Appends formatted text at *at within size bytes; never writes past them.
void Append(char* text, int size, int& at, const char* format, ...) __attribute__((format(printf, 4, 5)));
void Append(char* text, int size, int& at, const char* format, ...)
{
    if (at >= size - 1)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + at, static_cast<size_t>(size - at), format, args);
    va_end(args);
    if (n > 0)
        at = (at + n < size) ? at + n : size - 1;
}

}  // namespace

void EphemerisStore::Reset()
{
    std::memcpy(m_ionoCoeffs, kDefaultIono, sizeof m_ionoCoeffs);
    m_ionoValid = 1;
    for (int i = 0; i < kSatTableSize; ++i) {
        m_slotOfSat[i] = -1;
        m_seenCount[i] = kProtectSeconds;
    }
    for (EphemerisSlot& slot : m_slots)
        slot.ClearHeader();
    std::memset(m_slotRecords, 0, sizeof m_slotRecords);
    ClearList();
    m_lastSeenTime = 0.0;
    m_rateFresh = 1;
    std::memset(m_rateTime, 0, sizeof m_rateTime);
    std::memset(m_slotRate, 0, sizeof m_slotRate);
}

int EphemerisStore::SlotOf(int index) const
{
    if (!IsSatIndex(index))
        return -1;
    const int slot = m_slotOfSat[index];
    return (slot >= 0 && slot < kSlots) ? slot : -1;
}

int EphemerisStore::RemoveSat(int index)
{
    const int slot = SlotOf(index);
    if (slot < 0)
        return -1;
    m_slots[slot].used = 0;
    m_slots[slot].refTime = 0;
    m_slotOfSat[index] = -1;
    return slot;
}

int EphemerisStore::SeenCount(int index) const
{
    return (index >= 0 && index < kSatTableSize) ? m_seenCount[index] : 0;
}

int EphemerisStore::SlotRecordsLength(const uint8_t* body, int length)
{
    if (length < k840Head)
        return 0;
    return k840Head + body[1] * k840Entry;
}

int EphemerisStore::StoreSlotRecords(const uint8_t* body, int length)
{
    const int need = SlotRecordsLength(body, length);
    if (need == 0 || need > length)
        return 0;
    m_head840[0] = body[0];
    m_head840[1] = body[2];
    int stored = 0;
    for (int e = 0; e < body[1]; ++e) {
        const uint8_t* entry = body + k840Head + e * k840Entry;
        const int slot = SlotOf(entry[0]);
        if (slot < 0)
            continue;
        uint8_t* r = m_slotRecords[slot];
        r[0] = entry[0];
        r[1] = entry[1];
        r[48] = entry[2];
        r[72] = entry[3];
        r[49] = entry[4];
        r[50] = entry[5];
        std::memcpy(r + 8, entry + 6, 4);
        std::memcpy(r + 16, entry + 10, 32);
        std::memcpy(r + 56, entry + 42, 4);
        std::memcpy(r + 64, entry + 46, 8);
        std::memcpy(r + 80, entry + 54, 48);
        std::memcpy(r + 128, entry + 102, 8);
        std::memcpy(r + 136, entry + 110, 8);
        ++stored;
    }
    return stored;
}

int EphemerisStore::SlotFlagsLength(const uint8_t* body, int length)
{
    if (length < k961Head)
        return 0;
    int at = k961Head;
    for (int e = 0; e < body[0]; ++e) {
        // The flag byte decides the entry's length; it must be there too.
        if (at + 2 > length)
            return 0;
        at += (body[at + 1] & k961LongFlag) != 0 ? k961Long : k961Short;
        if (at > length)
            return 0;
    }
    return at;
}

void EphemerisStore::ClearSlotFlags()
{
    std::memset(m_slotRecords, 0, sizeof m_slotRecords);
    std::memset(m_slotSat961, 0, sizeof m_slotSat961);
    std::memset(m_slotFlags961, 0, sizeof m_slotFlags961);
    std::memset(m_slotExtra961, 0, sizeof m_slotExtra961);
    std::memset(m_slotWords961, 0, sizeof m_slotWords961);
}

int EphemerisStore::StoreSlotFlags(const uint8_t* body, int length)
{
    if (SlotFlagsLength(body, length) == 0)
        return 0;
    ClearSlotFlags();
    int stored = 0;
    int at = k961Head;
    for (int e = 0; e < body[0]; ++e) {
        const uint8_t* entry = body + at;
        const bool isLong = (entry[1] & k961LongFlag) != 0;
        at += isLong ? k961Long : k961Short;
        if (SlotOf(entry[0]) < 0)
            continue;
        SetSlotFlags(entry[0], entry[0], entry[1], ReadI16(entry + 2), ReadI16(entry + 4), ReadI16(entry + 6),
                     isLong ? entry[8] : 0, isLong ? ReadI16(entry + 9) : 0, isLong ? ReadI16(entry + 11) : 0,
                     isLong ? ReadI16(entry + 13) : 0, isLong ? ReadI16(entry + 15) : 0);
        ++stored;
    }
    return stored;
}

void EphemerisStore::SetSlotFlags(int satId, uint8_t sat, uint8_t flags, int16_t p, int16_t q, int16_t r,
                                  uint8_t extra, int16_t e, int16_t f, int16_t g, int16_t h)
{
    const int slot = SlotOf(satId);
    if (slot < 0)
        return;
    m_slotSat961[slot] = sat;
    m_slotFlags961[slot] = flags;
    m_slotWords961[6][slot] = p;
    m_slotWords961[5][slot] = q;
    m_slotWords961[4][slot] = r;
    if ((flags & k961LongFlag) == 0)
        return;
    m_slotExtra961[slot] = extra;
    m_slotWords961[1][slot] = e;
    m_slotWords961[2][slot] = f;
    m_slotWords961[3][slot] = g;
    m_slotWords961[0][slot] = h;
}

EphemerisSlot* EphemerisStore::FindSlot(int satId)
{
    if (!IsSatIndex(satId))
        return nullptr;
    const int i = m_slotOfSat[satId];
    if (i < 0 || i >= kSlots)
        return nullptr;
    EphemerisSlot& slot = m_slots[i];
    if (slot.IsUsed() && slot.satId == satId)
        return &slot;
    m_slotOfSat[satId] = -1;
    slot.Clear();
    return nullptr;
}

EphemerisSlot* EphemerisStore::SelectSlot(int satId, double time)
{
    if (!IsSatIndex(satId))
        return nullptr;
    if (EphemerisSlot* own = FindSlot(satId))
        return own;
    int chosen = -1;
    // Free slots first, and slots whose satellite has already moved on.
    for (int i = 0; i < kSlots && chosen < 0; ++i) {
        EphemerisSlot& slot = m_slots[i];
        if (!slot.IsUsed()) {
            UnmapSlot(i);
            chosen = i;
        } else if (SlotOf(slot.satId) != i) {
            slot.Clear();
            chosen = i;
        }
    }
    // Then slots of satellites no epoch has seen for 30 s.
    for (int i = 0; i < kSlots && chosen < 0; ++i) {
        if (m_slots[i].IsUsed() && SeenCount(m_slots[i].satId) == 0) {
            UnmapSlot(i);
            m_slots[i].Clear();
            chosen = i;
        }
    }
    // Last, tables too old for the time of the newcomer.
    for (int i = 0; i < kSlots && chosen < 0; ++i) {
        if (!m_slots[i].IsFresh(time)) {
            UnmapSlot(i);
            m_slots[i].Clear();
            chosen = i;
        }
    }
    if (chosen < 0)
        return nullptr;
    m_slotOfSat[satId] = chosen;
    return &m_slots[chosen];
}

bool EphemerisStore::StoreUpdate(int satId, double refTime, const EphemerisSlot* slot)
{
    if (slot != nullptr && slot->IsUsed() && std::fabs(slot->refTime - refTime) < kSameRefTimeS)
        return true;
    UnmapSat(satId);
    return false;
}

void EphemerisStore::UnmapSat(int satId)
{
    if (IsSatIndex(satId))
        m_slotOfSat[satId] = -1;
}

void EphemerisStore::UnmapSlot(int slot)
{
    for (int32_t& mapped : m_slotOfSat)
        if (mapped == slot)
            mapped = -1;
}

void EphemerisStore::AgeOut(double time)
{
    for (int i = 0; i < kSlots; ++i)
        if (m_slots[i].AgeOutAt(time))
            UnmapSlot(i);
}

void EphemerisStore::MarkSeen(double time, int n, const uint8_t* satIds)
{
    if (std::fabs(time - m_lastSeenTime) >= kSeenTickS) {
        m_lastSeenTime = time;
        for (int32_t& count : m_seenCount)
            if (count > 0)
                --count;
    }
    for (int k = 0; k < n; ++k)
        if (IsSatIndex(satIds[k]))
            m_seenCount[satIds[k]] = kProtectSeconds;
}

int EphemerisStore::AddToList(int satId)
{
    if (m_listCount >= kListCapacity)
        return 0;
    for (int k = 0; k < m_listCount; ++k)
        if (m_satList[k] == satId)
            return 0;
    m_satList[m_listCount++] = static_cast<uint8_t>(satId);
    return 1;
}

void EphemerisStore::ClearList()
{
    m_listCount = 0;
    std::memset(m_satList, 0, sizeof m_satList);
}

double EphemerisStore::TimeFromToeOfSlot(int slot, double time) const
{
    if (slot < 0 || slot >= kSlots)
        return 0.0;
    return m_slots[slot].TimeFromToe(time);
}

void EphemerisStore::UpdateSlotRate(bool restart, int slot, int timeMs, int intervalMs, double increment,
                                    int windowSec)
{
    if (slot < 0 || slot >= kSlots)
        return;
    if (intervalMs < 1 || intervalMs > kMaxRateIntervalMs || !(std::fabs(increment) <= kMaxRateIncrement))
        return;
    // Wide arithmetic: the window and the times come from the caller.
    const long long window = static_cast<long long>(windowSec) * 1000;
    const double rate = increment * 1000.0 / intervalMs;
    long long gap = static_cast<long long>(timeMs) - m_rateTime[slot];
    if (gap < -kHalfWeekMs)
        gap += kWeekMs;
    if (gap >= 10 * window) {
        m_rateTime[slot] = timeMs;
        m_slotRate[slot] = 0.0;
        gap = 0;
    }
    if (restart) {
        m_rateFresh = 1;
        if (gap <= 0)
            return;
    } else if (m_rateFresh != 0) {
        if (gap <= 3 * window)
            return;
        m_rateFresh = 0;
    }
    if (gap > window || intervalMs > window) {
        m_slotRate[slot] = rate;
    } else {
        const double a = static_cast<double>(intervalMs) / static_cast<double>(window);
        m_slotRate[slot] = (1.0 - a) * m_slotRate[slot] + a * rate;
    }
    m_rateTime[slot] = timeMs;
}

double EphemerisStore::GetSlotRate(int satId) const
{
    const int slot = SlotOf(satId);
    return slot < 0 ? 0.0 : m_slotRate[slot];
}

int EphemerisStore::KeepLowRateSats(int n, uint8_t* satIds) const
{
    uint8_t low[kSatTableSize];
    uint8_t rest[kSatTableSize];
    int nLow = 0;
    int nRest = 0;
    if (n <= 0 || n > kSatTableSize)
        return n;
    for (int k = 0; k < n; ++k) {
        if (GetSlotRate(satIds[k]) < kLowRate)
            low[nLow++] = satIds[k];
        else
            rest[nRest++] = satIds[k];
    }
    if (nLow == 0)
        return n;
    std::memcpy(satIds, low, static_cast<size_t>(nLow));
    std::memcpy(satIds + nLow, rest, static_cast<size_t>(nRest));
    return nLow;
}

bool EphemerisStore::ComputeSatPosition(int satId, const Vec3& receiver, double t, double rangeHint,
                                        Vec3& direction, double& range)
{
    if (satId == 0)
        return false;
    range = 0.0;
    const EphemerisSlot* slot = FindSlot(satId);
    if (slot == nullptr || !slot->InWindow(t))
        return false;
    const double clock = slot->InterpolateClock(t);
    Vec3 pos;
    if (rangeHint > kLongRangeHintM) {
        pos = slot->InterpolatePosition(t - rangeHint / kSpeedOfLight);
    } else {
        double ts = t;
        double previous = t;
        for (int k = 0; k < kTravelTimeIterations; ++k) {
            pos = slot->InterpolatePosition(ts);
            const double rho = pos.Minus(receiver).Norm() - clock;
            const double next = t - rho / kSpeedOfLight;
            const bool settled = std::fabs(next - previous) < kTravelTimeTolerance;
            previous = next;
            ts = next;
            if (settled)
                break;
        }
    }
    // A table without an orbit (zero nodes, or no numbers from a corrupt
    // record) has no satellite to range to.
    if ((pos.x == 0.0 && pos.y == 0.0 && pos.z == 0.0) || !std::isfinite(pos.Norm()))
        return false;
    EphemerisSlot::RotateEarth(receiver, pos);
    const Vec3 line = receiver.Minus(pos);
    range = line.Norm();
    direction = Vec3{line.x / range, line.y / range, line.z / range};
    range -= clock;
    if (rangeHint < kLongRangeHintM)
        return true;
    return std::fabs(range - rangeHint) < kRangeHintToleranceM;
}

void EphemerisStore::FormatSlotMap(char* text, int size) const
{
    if (text == nullptr || size <= 0)
        return;
    text[0] = '\0';
    int at = 0;
    auto group = [&](int system, const char* after) {
        Append(text, size, at, "[");
        for (int s = 1; s <= kMaxSatIndex; ++s)
            if (SatSystemOf(s) == system && SlotOf(s) >= 0)
                Append(text, size, at, "%3d/%2d ", s, SlotOf(s));
        Append(text, size, at, "]%s", after);
    };
    group(0, "; ");
    group(3, "; ");
    group(4, "\n");
    group(1, "; ");
    group(2, "\n");
    Append(text, size, at, "[%2d: ", m_listCount);
    for (int k = 0; k < m_listCount; ++k)
        Append(text, size, at, "%3d ", m_satList[k]);
    Append(text, size, at, "]\n");
}

}  // namespace kinra
