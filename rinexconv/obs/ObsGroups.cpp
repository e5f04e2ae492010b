#include "obs/ObsGroups.h"

#include "api/ConvertSettings.h"

namespace obsmill {

namespace {
constexpr ObsGroup kGroups[] = {
    {SatSystem::Gps, 0x1, 0, "1C", nullptr, false},
    {SatSystem::Gps, 0x2, 1, "2P", nullptr, false},
    {SatSystem::Gps, 0x4, 3, "2X", nullptr, true},
    {SatSystem::Gps, 0x8, 2, "5I", nullptr, false},
    {SatSystem::Glonass, 0x10, 0, "1C", nullptr, false},
    {SatSystem::Glonass, 0x20, 1, "2C", nullptr, false},
    {SatSystem::Bds, 0x40, 0, "1I", "2I", false},
    {SatSystem::Bds, 0x80, 1, "7I", nullptr, false},
    {SatSystem::Bds, 0x100, 2, "6I", nullptr, false},
    {SatSystem::Bds, 0x1000, 4, "1C", nullptr, false},
    {SatSystem::Bds, 0x2000, 5, "2A", nullptr, false},
    {SatSystem::Bds, 0x4000, -1, "2B", nullptr, false},
    {SatSystem::Galileo, 0x200, 0, "1X", nullptr, false},
    {SatSystem::Galileo, 0x400, 1, "7X", nullptr, false},
    {SatSystem::Galileo, 0x800, 2, "5X", nullptr, false},
    {SatSystem::Galileo, 0, 3, "8Q", nullptr, false},
    {SatSystem::Qzss, 0x1, 0, "1C", nullptr, false},
    {SatSystem::Qzss, 0x2, 1, "2L", nullptr, false},
    {SatSystem::Qzss, 0x8, 2, "5Q", nullptr, false},
};

constexpr uint32_t kRinex2FirstBits = 0x1 | 0x10 | 0x40 | 0x200;
constexpr uint32_t kRinex2SecondBits = 0x2 | 0x4 | 0x20 | 0x80 | 0x400;

char KindLetter(ObsKind k) {
    switch (k) {
    case ObsKind::Code: return 'C';
    case ObsKind::Phase: return 'L';
    case ObsKind::Strength: return 'S';
    case ObsKind::Doppler: return 'D';
    }
    return '?';
}
}  // namespace

bool IsSystemOn(SatSystem system, const CGlobalParam& p) {
    switch (system) {
    case SatSystem::Gps: return p.outputGps;
    case SatSystem::Glonass: return p.outputGlonass;
    case SatSystem::Galileo: return p.outputGalileo;
    case SatSystem::Bds: return p.outputBds;
    case SatSystem::Qzss: return p.outputQzss;
    case SatSystem::None: break;
    }
    return false;
}

std::vector<ObsType> Rinex3Types(SatSystem system, const CGlobalParam& p, bool l2c, int versionCode) {
    std::vector<ObsType> types;
    if (!IsSystemOn(system, p)) return types;
    for (const ObsGroup& g : kGroups) {
        if (g.system != system) continue;
        const bool always = g.maskBit == 0;   // the AltBOC group: every kind, whatever the switches
        if (!always && (p.obsTypeMask & g.maskBit) == 0) continue;
        if (g.needsL2c && !l2c) continue;
        const char* sig = (versionCode == kRinex301 && g.signal301) ? g.signal301 : g.signal;
        const std::pair<ObsKind, bool> kinds[] = {{ObsKind::Code, p.writePseudorange},
                                                  {ObsKind::Phase, p.writePhase},
                                                  {ObsKind::Strength, p.writeStrength},
                                                  {ObsKind::Doppler, p.writeDoppler}};
        for (const auto& [kind, on] : kinds)
            if (on || always) types.push_back({kind, &g, std::string(1, KindLetter(kind)) + sig});
    }
    return types;
}

bool Rinex3HasSlot(SatSystem system, int slot, bool l2c) {
    for (const ObsGroup& g : kGroups)
        if (g.system == system && g.slot == slot && (l2c || !g.needsL2c)) return true;
    return false;
}

std::vector<Rinex2Type> Rinex2Types(const CGlobalParam& p) {
    std::vector<Rinex2Type> types;
    if (p.obsTypeMask & kRinex2FirstBits) {
        if (p.writePseudorange) types.push_back({ObsKind::Code, 0, "C1"});
        if (p.writePhase) types.push_back({ObsKind::Phase, 0, "L1"});
        if (p.writeStrength) types.push_back({ObsKind::Strength, 0, "S1"});
        if (p.writeDoppler) types.push_back({ObsKind::Doppler, 0, "D1"});
    }
    if (p.obsTypeMask & kRinex2SecondBits) {
        if (p.writePhase) types.push_back({ObsKind::Phase, 1, "L2"});
        if (p.writeStrength) types.push_back({ObsKind::Strength, 1, "S2"});
        if (p.writeDoppler) types.push_back({ObsKind::Doppler, 1, "D2"});
        if (p.writePseudorange) types.push_back({ObsKind::Code, 1, "P2"});
    }
    return types;
}

}  // namespace obsmill
