/*
 * Ties the caption's hit codes to satellite systems and flips a system's state in the project
 * configuration, where 2 means hidden and any other value counts as shown.
 */
#include "shell/frame/SystemSelect.h"

#include "core/Satellites.h"
#include "model/VestrelConfig.h"

namespace syssel {

const std::array<Switch, 4>& Switches() {
    static const std::array<Switch, 4> switches = {{
        {122, kSysGps, "G"},
        {123, kSysBds, "C"},
        {124, kSysGlonass, "R"},
        {125, kSysGalileo, "E"},
    }};
    return switches;
}

int SystemOfHit(int hit) {
    for (const Switch& s : Switches())
        if (s.hit == hit) return s.system;
    return 0;
}

bool Toggle(CVestrelConfig& config, int system) {
    const bool wasShown = config.IsSystemShown(system) != 2;
    config.SetSystemShown(system, wasShown ? 2 : 1);
    // Read back from the configuration, so the caller learns the state it really holds.
    return config.IsSystemShown(system) != 2;
}

bool IsShown(const CVestrelConfig* config, int system) { return !config || config->IsSystemShown(system) != 2; }

}  // namespace syssel
