// The record the observation analysis hands to the caller for one satellite
// against its reference at one epoch (through the progress callback, kind 1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace basalt {

struct PairAnalysisRecord {
    int32_t unset0;
    int32_t refSat;          // 4
    int32_t sat;             // 8
    int32_t unset12;
    double time;             // 16: s of week
    int32_t seconds;         // 24: since the analysis start
    int16_t kind;            // 28: 7 filled, 0 class not recognised
    int16_t unset30;
    int32_t codes[6];        // 32: signal code per value, 0 = none
    uint8_t unset56[16];
    double values[6];        // 72: code slots 0-2 (m), phase slots 0-2 (cycles)
    double zero120;          // 120
};
static_assert(sizeof(PairAnalysisRecord) == 128);
static_assert(offsetof(PairAnalysisRecord, refSat) == 4);
static_assert(offsetof(PairAnalysisRecord, time) == 16);
static_assert(offsetof(PairAnalysisRecord, seconds) == 24);
static_assert(offsetof(PairAnalysisRecord, kind) == 28);
static_assert(offsetof(PairAnalysisRecord, codes) == 32);
static_assert(offsetof(PairAnalysisRecord, values) == 72);
static_assert(offsetof(PairAnalysisRecord, zero120) == 120);

}  // namespace basalt
