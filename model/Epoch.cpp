#include "model/Epoch.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <memory>

#include "core/Satellites.h"

namespace {

constexpr double kAbsent = 1e-20;

// Satellite index ranges in the order the solvers expect them.
constexpr int kSortRanges[][2] = {{1, 37},   {141, 158}, {159, 203}, {71, 106},
                                  {38, 61},  {211, 273}, {281, 343}, {401, 801}};

void CopyPosition(tag_StaticEpoch& to, int toPos, const tag_StaticEpoch& from, int fromPos) {
    to.satIndex[toPos] = from.satIndex[fromPos];
    to.azimuthDeg[toPos] = from.azimuthDeg[fromPos];
    to.elevationDeg[toPos] = from.elevationDeg[fromPos];
    for (int s = 0; s < kEpochSignalSlots; ++s) {
        to.signalFlag[s][toPos] = from.signalFlag[s][fromPos];
        to.codeM[s][toPos] = from.codeM[s][fromPos];
        to.phaseCycles[s][toPos] = from.phaseCycles[s][fromPos];
        to.modelValue[s][toPos] = from.modelValue[s][fromPos];
        to.cn0DbHz[s][toPos] = from.cn0DbHz[s][fromPos];
        to.lockCount[s][toPos] = from.lockCount[s][fromPos];
    }
}

void ClearPosition(tag_StaticEpoch& r, int pos) {
    r.satIndex[pos] = 0;
    r.azimuthDeg[pos] = 0;
    r.elevationDeg[pos] = 0;
    for (int s = 0; s < kEpochSignalSlots; ++s) {
        r.signalFlag[s][pos] = 0;
        r.codeM[s][pos] = 0;
        r.phaseCycles[s][pos] = 0;
        r.modelValue[s][pos] = 0;
        r.cn0DbHz[s][pos] = 0;
        r.lockCount[s][pos] = 0;
    }
}

}  // namespace

void CEpoch::Clear() { std::memset(&m_record, 0, sizeof m_record); }

int CEpoch::FindOrAddSatellite(int satIndex) {
    const int count = m_record.satCount;
    for (int i = 0; i < count && i < kEpochMaxSatellites; ++i)
        if (m_record.satIndex[i] == satIndex) return i;
    if (count >= kEpochMaxSatellites || count < 0) return -1;
    m_record.satIndex[count] = static_cast<uint16_t>(satIndex);
    m_record.satCount = count + 1;
    return count;
}

void CEpoch::StoreSignal(unsigned slot, int pos, double pr, double ph, int cn0, int lockTime) {
    if (slot >= kEpochSignalSlots) return;
    // The first complete observation of a slot wins, except in slot 1 where
    // a receiver delivers its preferred L2 signal last.
    if (slot != 1 && m_record.codeM[slot][pos] > kAbsent && m_record.phaseCycles[slot][pos] > kAbsent &&
        m_record.cn0DbHz[slot][pos] != 0)
        return;
    m_record.signalFlag[slot][pos] = 0;
    m_record.codeM[slot][pos] = pr;
    m_record.phaseCycles[slot][pos] = ph;
    m_record.cn0DbHz[slot][pos] = static_cast<uint8_t>(cn0);
    m_record.lockCount[slot][pos] = lockTime;
}

void CEpoch::MarkLockLost(int position, unsigned slot) {
    if (position < 0 || position >= kEpochMaxSatellites || slot >= kEpochSignalSlots) return;
    m_record.signalFlag[slot][position] |= kSignalLockLost;
}

int CEpoch::SetSignal(int satIndex, unsigned slot, double pr, double ph, int cn0, int lockTime) {
    const int pos = FindOrAddSatellite(satIndex);
    if (pos < 0) return -1;
    StoreSignal(slot, pos, pr, ph, cn0, lockTime);
    return pos;
}

void CEpoch::SetThreeSignalsAt(int position, int satIndex, double pr0, double ph0, int cn0, double pr1,
                               double ph1, int cn1, double pr2, double ph2, int cn2) {
    if (position < 0 || position >= kEpochMaxSatellites) return;
    m_record.satIndex[position] = static_cast<uint16_t>(satIndex);
    StoreSignal(0, position, pr0, ph0, cn0, 0);
    StoreSignal(1, position, pr1, ph1, cn1, 0);
    StoreSignal(2, position, pr2, ph2, cn2, 0);
}

void CEpoch::SetThreeSignals(int satIndex, double pr0, double ph0, int cn0, double pr1, double ph1,
                             int cn1, double pr2, double ph2, int cn2) {
    const int pos = FindOrAddSatellite(satIndex);
    if (pos < 0) return;
    SetThreeSignalsAt(pos, satIndex, pr0, ph0, cn0, pr1, ph1, cn1, pr2, ph2, cn2);
}

void CEpoch::SetSatelliteCount(int count) {
    m_record.satCount = count < 0 ? 0 : (count > kEpochMaxSatellites ? kEpochMaxSatellites : count);
}

bool CEpoch::IsSameEpoch(const CEpoch& other) const {
    return std::fabs(m_record.secondOfWeek - other.m_record.secondOfWeek) < 1e-7 &&
           m_record.gpsWeek == other.m_record.gpsWeek && m_record.satCount == other.m_record.satCount;
}

void CEpoch::SubtractGlonassBias(tag_StaticEpoch& record, float biasM) {
    const int count = record.satCount < kEpochMaxSatellites ? record.satCount : kEpochMaxSatellites;
    for (int i = 0; i < count; ++i) {
        if (GetSatSystem(record.satIndex[i]) != kSysGlonass) continue;
        for (int s = 0; s < 3; ++s)
            if (record.codeM[s][i] > kAbsent) record.codeM[s][i] -= biasM;
    }
}

void CEpoch::SortBySystem(tag_StaticEpoch& record) {
    // The place of every kept satellite in the order: its range, its index
    // and where it stands now. The ranges do not overlap.
    struct Key {
        int range, index, position;
    } keys[kEpochMaxSatellites];
    const int count = record.satCount < kEpochMaxSatellites ? record.satCount : kEpochMaxSatellites;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const int index = record.satIndex[i];
        for (int g = 0; g < int(std::size(kSortRanges)); ++g) {
            if (index < kSortRanges[g][0] || index > kSortRanges[g][1]) continue;
            keys[n++] = {g, index, i};
            break;
        }
    }
    std::stable_sort(keys, keys + n, [](const Key& a, const Key& b) {
        return a.range != b.range ? a.range < b.range : a.index < b.index;
    });
    // A satellite listed twice keeps its first place only.
    n = int(std::unique(keys, keys + n, [](const Key& a, const Key& b) { return a.index == b.index; }) - keys);
    bool inPlace = true;
    for (int k = 0; k < n && inPlace; ++k) inPlace = keys[k].position == k;
    // Most epochs are in order already: then only the places behind them are cleared.
    if (!inPlace) {
        const auto from = std::make_unique<tag_StaticEpoch>(record);
        for (int k = 0; k < n; ++k) CopyPosition(record, k, *from, keys[k].position);
    }
    for (int pos = n; pos < kEpochMaxSatellites; ++pos) ClearPosition(record, pos);
}
