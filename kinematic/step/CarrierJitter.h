// Per-satellite carrier noise estimator: keeps a short window of the
// geometry-free carrier combination around a reference value and reports
// how far the newest value lies from the window mean (mm) and the window's
// spread. Bytes only, so the 40 records stay small.
#pragma once

#include <cstdint>

namespace kinra {

struct CarrierJitter {
    static constexpr int kWindow = 10;

    // Reference 0, restart flag 1, every other byte 0.
    void Reset();
    // Feeds value x (m) of satellite s; returns the deviation of x from the
    // window mean in mm (255 at most).
    uint8_t Update(int s, double x);
    uint8_t GetSigma() const { return sigma; }

    double reference;       // m
    uint8_t restart;        // 1 until the window has been filled once
    uint8_t sigma;          // window standard deviation + 1, mm
    uint8_t lastDeviation;  // mm
    uint8_t mean;           // in the +100 mm offset scale
    uint8_t satellite;
    uint8_t count;          // 0..10
    uint8_t samples[kWindow];  // (value - reference) in mm + 100
};
static_assert(sizeof(CarrierJitter) == 24);

}  // namespace kinra
