// The fifteen report-section switches of the network adjustment report
// settings dialog, packed into and out of the project's section mask.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct AdjustReportSetForm {
    // One switch per mask bit 0-14; all on until the mask is loaded.
    std::array<int, 15> flags{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    void Load(uint32_t mask);
    // Bits above 14 are dropped: the mask is rebuilt from the switches.
    uint32_t Mask() const;
};

// The check box of each mask bit.
inline constexpr std::array<int, 15> kAdjustReportBoxIds = {1318, 1319, 1320, 1321, 1322, 1323, 1324, 1325,
                                                            1331, 1332, 1326, 1327, 1328, 1329, 1330};
