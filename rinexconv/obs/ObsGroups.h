// Observation groups: one bit of the observation-type mask per signal of one
// system. The header's type lists and the records both come from here, so
// they always agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/GlobalParam.h"
#include "obs/EpochRecords.h"

namespace obsmill {

enum class ObsKind { Code, Phase, Strength, Doppler };

struct ObsGroup {
    SatSystem system;
    uint32_t maskBit;       // 0: always written
    int slot;               // -1: no slot, its values are blank
    const char* signal;     // band and attribute, e.g. "1C"
    const char* signal301;  // RINEX 3.01 name where it differs, else nullptr
    bool needsL2c;
};

struct ObsType {
    ObsKind kind;
    const ObsGroup* group;
    std::string code;       // "C1C" (RINEX 3) or "C1" (RINEX 2)
};

bool IsSystemOn(SatSystem system, const CGlobalParam& param);
// RINEX 3 types of a system in writing order; empty when the system is off.
std::vector<ObsType> Rinex3Types(SatSystem system, const CGlobalParam& param, bool l2c, int versionCode);
// Whether a RINEX 3 file has types of the system for the slot's signal,
// whatever the mask and the kinds switched on.
bool Rinex3HasSlot(SatSystem system, int slot, bool l2c);

// RINEX 2 types, the same for every system.
struct Rinex2Type {
    ObsKind kind;
    int slot;
    const char* code;
};
std::vector<Rinex2Type> Rinex2Types(const CGlobalParam& param);

}  // namespace obsmill
