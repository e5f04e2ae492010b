// The observation records on their way from the receiver's range messages
// to the RINEX writers: one message (tagRangeEpoch), the conversion's store
// indexed by satellite (tagEpochStore), the epoch handed to the writers
// (tagOutEpoch) and the compact copy of a written epoch kept for the
// loss-of-lock indicator (tagCompactEpoch). Internal records: no fixed layout.
//
// Satellite index (one byte): GPS 1-32, GLONASS 38-61 (slot + 37), Galileo
// 71-106 (PRN + 70), BDS 141-190 (PRN + 140), QZSS 193-197 (PRN + 192).
// Signal slots 0-5: see AssignSignalSlot.
#pragma once

#include <cstdint>

namespace obsmill {

inline constexpr int kSlotCount = 6;
inline constexpr int kEpochCapacity = 60;     // satellites per message and per written epoch
inline constexpr int kStoreListSize = 256;
inline constexpr int kSatIndexCount = 250;    // indexes 0-249
inline constexpr uint16_t kRecordMarker = 5500;

enum class SatSystem { None, Gps, Glonass, Galileo, Bds, Qzss };

SatSystem SystemOfIndex(int index);
// RINEX satellite number within its system ("G05" carries 5).
int RinexNumberOfIndex(int index);
char RinexLetter(SatSystem system);

// One signal of one satellite; zero means "not observed".
struct tagSignalObs {
    double pseudorangeM = 0.0;
    double phaseCycles = 0.0;     // sign as in RINEX
    double dopplerHz = 0.0;
    uint16_t lockTimeS = 0;
    uint8_t cn0DbHz = 0;
};

struct tagRangeEpoch {
    uint16_t marker = 0;
    uint16_t messageId = 0;
    int32_t satCount = 0;
    uint32_t week = 0;
    double timeOfWeekS = 0.0;
    uint8_t sats[kEpochCapacity] = {};
    tagSignalObs obs[kEpochCapacity][kSlotCount] = {};
};

struct tagCompactEpoch {
    int32_t hasData = 0;
    double timeS = 0.0;
    uint16_t week = 0;
    uint16_t satCount = 0;
    uint8_t sats[kEpochCapacity] = {};
    tagSignalObs obs[kEpochCapacity][kSlotCount] = {};

    // Position of a satellite in this epoch, -1 when absent.
    int Find(int satIndex) const;
};

struct tagEpochStore {
    uint16_t marker = 0;
    uint8_t list[kStoreListSize] = {};
    tagSignalObs obs[kSatIndexCount][kSlotCount] = {};
    int32_t week = 0;
    double lastTimeS = -1.0;
    uint16_t lastWeek = 65535;
    tagCompactEpoch previous;     // the last written epoch
    // The time of the last epoch kept (week below 0: none yet), which every
    // later epoch must follow, and how many epochs were dropped for not
    // following the epochs before them. They last the whole conversion.
    int32_t keptWeek = -1;
    double keptTimeS = 0.0;
    int32_t outOfOrderEpochs = 0;
};

struct tagOutEpoch {
    double timeS = 0.0;
    uint16_t marker = 0;
    uint16_t week = 0;
    uint8_t list[kStoreListSize] = {};
    tagSignalObs obs[kSatIndexCount][kSlotCount] = {};
    int32_t satCount = 0;
    int32_t hasData = 0;          // -1 when at least one satellite was copied
    bool l2c = false;
};

void ClearRangeEpoch(tagRangeEpoch& epoch);
void ClearCompactEpoch(tagCompactEpoch& epoch);
// Resets the per-message part of the store before every observation message;
// the week and the previous written epoch survive.
void ClearObsAccumulator(tagEpochStore& store);
// Builds the writers' epoch from the store; keeps up to the record capacity.
void FillOutEpoch(tagOutEpoch& out, const tagEpochStore& store, double timeS);

}  // namespace obsmill
