// RTCM 3 multiple signal messages: the MSM header of every system and the
// MSM4 observations (full pseudorange, full phase range, C/N0) of 1074
// (GPS), 1084 (GLONASS), 1094 (Galileo) and 1124 (BDS).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "obs/EpochRecords.h"
#include "spp/SppTypes.h"

namespace obsmill {

enum MsmSystem : int { kMsmGps = 1, kMsmGlonass = 2, kMsmGalileo = 3, kMsmBds = 4 };
inline constexpr int kMaxMsmCells = 64;

struct MsmHeader {
    int reserved = 0, clockSteering = 0, externalClock = 0, smoothing = 0, smoothingInterval = 0;
    int satCount = 0, signalCount = 0;
    int sats[64] = {};                 // satellite IDs 1-64 in mask order
    int signals[32] = {};              // signal IDs 1-32 in mask order
    uint8_t cells[kMaxMsmCells] = {};  // satellites x signals
    uint8_t satPresent[65] = {};
    uint8_t signalPresent[33] = {};
};

// frame: preamble to CRC, frameBytes long. Returns the number of set cells,
// or -1 when the masks give more than 64 cells; bitPos gets the position
// after the cell mask, epochS the epoch in GPS seconds of week (GLONASS:
// Moscow time less 3 h plus GPS-UTC, which is 18 s since 2017, a day of 7
// taken as Moscow's Sunday; BDS + 14 s; both within the GPS week).
int DecodeMsmHeader(const uint8_t* frame, size_t frameBytes, int system, int& multiple, int& iods,
                    MsmHeader& header, int& bitPos, double& epochS, int gpsUtcOffsetS = 18);

// Adds an MSM4 message to the range epoch. Returns the multiple-message bit
// (1: more messages of this epoch follow), or -1 for a message that is not
// whole.
int DecodeMsm4(const uint8_t* frame, size_t frameBytes, int system, tagRangeEpoch& epoch, int gpsUtcOffsetS = 18);

// GPS MSM4 for the positioning engine: one entry per accepted cell.
int DecodeMsm4Gps(const uint8_t* frame, size_t frameBytes, std::vector<SPP::SppObs>& entries, double& epochS);

// The satellite's entry (taken when new) and the slot of a signal code;
// false, nothing added, when no entry is free or the code has no slot.
bool FindSatSignalSlot(tagRangeEpoch& epoch, int satIndex, const char* code, int& entry, int& slot);
bool SignalSlot(const char* code, int& slot);

// The signal code of an MSM signal ID, nullptr when it has none.
const char* MsmSignalCode(int system, int signalId);

// Reference station position of 1005 and 1006 (m); 1006 adds the antenna
// height. False for a frame too short for its fields.
bool DecodeRtcm1005(const uint8_t* frame, size_t frameBytes, double& x, double& y, double& z);
bool DecodeRtcm1006(const uint8_t* frame, size_t frameBytes, double& x, double& y, double& z, double& height);

}  // namespace obsmill
