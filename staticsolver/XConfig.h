// Configuration values of the static solver, with their defaults.
#pragma once

#include <cstdint>

namespace basalt {

inline constexpr uint32_t kDefaultSystemMask = 0x80808080u;   // bit 31 GPS, 23 BDS, 15 GLONASS, 7 Galileo
inline constexpr int kSignalThresholdCount = 11;

struct XConfig {
    XConfig();
    virtual ~XConfig() = default;

    /// Speed of light (m/s); square root of the gravitational constant of the
    /// broadcast orbit and clock models (m^1.5/s); earth rotation rate (rad/s).
    double modelConstants[3];
    uint32_t systemMask = kDefaultSystemMask;
    /// Kept for the caller (SetParameter 10-13); no computation reads them.
    int32_t signalThresholds[kSignalThresholdCount] = {35, 15, 32, 35, 35, 32, 35, 35, 35, 35, 35};
    double bdsTimeOffset = 14.0;   // s, BDS time behind GPS time
    double galTimeOffset = 0.0;    // s
    double leapSeconds = 18.0;     // s, GPS minus UTC
};

}  // namespace basalt
