// Compressed range observations (message 140, the NovAtel compressed range
// log with the maker's system and signal codes) into one epoch record.
#pragma once

#include <cstdint>

#include "model/Epoch.h"
#include "obsio/RawFrame.h"

inline constexpr int kRangeRecordSize = 24;
inline constexpr uint32_t kRangeMaxRecords = 256;

// The status-word part of the record test: tracking, lock bits, system and
// signal type. On acceptance gives the signal slot and the satellite
// system code of the status word.
bool AcceptRangeRecord(uint32_t statusWord, int& slot, int& systemCode);

// True when DecodeRangeMessage stores a record of the frame: the message is
// an epoch of the file, whatever epoch it is decoded into.
bool IsRangeEpoch(const RawFrame& frame);

// Decodes one message 140 into the epoch. True when the frame's time was
// accepted and at least one record was stored. A body that does not hold
// the records its count announces is refused whole.
bool DecodeRangeMessage(const RawFrame& frame, CEpoch& epoch);
