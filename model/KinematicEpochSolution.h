// One solved epoch as the kinematic processing driver hands it to a
// baseline: the solver's position, quality and satellite lists. The driver
// zeroes it before filling it; the epoch solution record copies from it.
#pragma once

#include <cstdint>

inline constexpr int kMaxEpochSatellites = 40;

struct KinematicEpochSolution {
    // Low 16 bits: the solver's solution type; high 16 bits: the number of
    // satellites used (both signed).
    int32_t typeAndCount = 0;
    uint16_t week = 0;
    double secondOfWeek = 0.0;
    float pdop = 0.0f;
    uint8_t usedCounts[3] = {};
    uint8_t usedLists[3][kMaxEpochSatellites] = {};
    int16_t entryCount = 0;
    int16_t satelliteIds[kMaxEpochSatellites] = {};
    uint8_t signalStrength[3][kMaxEpochSatellites] = {};
    uint8_t elevations[kMaxEpochSatellites] = {};   // degrees
    int16_t azimuths[kMaxEpochSatellites] = {};     // degrees
    double rms = 0.0;                               // m
    double latitude = 0.0;                          // rad
    double longitude = 0.0;                         // rad
    double reserved[2] = {};
    double height = 0.0;                            // m, ellipsoidal
    int32_t speed[3] = {};                          // ECEF, mm/s
    // Residuals (mm) of the entries' satellites on L1, L2 and the
    // ionosphere-free combination; -32768 where a satellite has none. The
    // driver sets every entry it hands over.
    int16_t residuals[3][kMaxEpochSatellites] = {};
};
