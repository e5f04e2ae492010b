#include "obs/EpochRecords.h"

namespace obsmill {

SatSystem SystemOfIndex(int index) {
    if (index >= 1 && index <= 37) return SatSystem::Gps;
    if (index >= 38 && index <= 61) return SatSystem::Glonass;
    if (index >= 71 && index <= 106) return SatSystem::Galileo;
    if (index >= 141 && index <= 190) return SatSystem::Bds;
    if (index >= 193 && index <= 197) return SatSystem::Qzss;
    return SatSystem::None;
}

int RinexNumberOfIndex(int index) {
    switch (SystemOfIndex(index)) {
    case SatSystem::Gps: return index;
    case SatSystem::Glonass: return index - 37;
    case SatSystem::Galileo: return index - 70;
    case SatSystem::Bds: return index - 140;
    case SatSystem::Qzss: return index - 192;
    case SatSystem::None: break;
    }
    return 0;
}

char RinexLetter(SatSystem system) {
    switch (system) {
    case SatSystem::Gps: return 'G';
    case SatSystem::Glonass: return 'R';
    case SatSystem::Galileo: return 'E';
    case SatSystem::Bds: return 'C';
    case SatSystem::Qzss: return 'J';
    case SatSystem::None: break;
    }
    return ' ';
}

int tagCompactEpoch::Find(int satIndex) const {
    for (int j = 0; j < satCount && j < kEpochCapacity; ++j)
        if (sats[j] == satIndex) return j;
    return -1;
}

void ClearRangeEpoch(tagRangeEpoch& epoch) { epoch = tagRangeEpoch{}; }
void ClearCompactEpoch(tagCompactEpoch& epoch) { epoch = tagCompactEpoch{}; }

void ClearObsAccumulator(tagEpochStore& store) {
    store.marker = 0;
    for (auto& b : store.list) b = 0;
    for (auto& sat : store.obs)
        for (auto& sig : sat) sig = tagSignalObs{};
    store.lastWeek = 65535;
    store.lastTimeS = -1.0;
}

void FillOutEpoch(tagOutEpoch& out, const tagEpochStore& store, double timeS) {
    out.timeS = timeS;
    out.marker = store.marker;
    out.week = static_cast<uint16_t>(store.week);
    int n = 0;
    for (int i = 0; i < kStoreListSize && n < kEpochCapacity; ++i) {
        const int s = store.list[i];
        if (s == 0) continue;
        out.list[n++] = uint8_t(s);
        if (s < kSatIndexCount) {
            for (int k = 0; k < kSlotCount; ++k) out.obs[s][k] = store.obs[s][k];
            out.hasData = -1;
        }
    }
    out.satCount = n;
}

}  // namespace obsmill
