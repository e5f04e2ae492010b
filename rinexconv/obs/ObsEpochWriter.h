// RINEX 2 and 3 observation epochs.
#pragma once

#include <string>

#include "obs/EpochRecords.h"

namespace obsmill {

// Strength digit of a phase from its C/N0 in dB-Hz ('9' best, ' ' unknown).
char StrengthDigit(int cn0DbHz);

// '5' (lost lock, possible slip) or '4' for the phase of current.sats[j]
// judged by its comparison slot against the same satellite in previous.
// A satellite that the previous epoch lacks had no phase there: '5'.
char LossOfLockIndicator(int j, int compareSlot, tagCompactEpoch& previous, const tagCompactEpoch& current);

// Epoch time as written: a time a hair below a whole second is moved onto
// it, and times within 1e-4 of a centisecond are snapped to it.
void AdjustEpochTime(double& timeS, int& week);

// Both append one epoch to path and make it the store's previous epoch.
void WriteRinex2Epoch(const tagOutEpoch& out, tagEpochStore& store, const std::string& path);
void WriteRinex3Epoch(const tagOutEpoch& out, tagEpochStore& store, const std::string& path, int versionCode);

}  // namespace obsmill
