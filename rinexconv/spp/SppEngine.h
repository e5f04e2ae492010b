// The approximate-position engine of a conversion's first pass: it keeps up
// to 30 GPS ephemerides and 30 epochs of GPS L1 C/A observations and
// averages the positions of the first ten epochs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "spp/SppTypes.h"

namespace obsmill::SPP {

inline constexpr size_t kMaxEphemerides = 30;
inline constexpr size_t kMaxEpochs = 30;
inline constexpr size_t kEpochsSolved = 10;

// The full week of a 10-bit broadcast week: the one nearest the reference
// week (the data's own time).
uint32_t ResolveGpsWeek(uint32_t week10, uint32_t referenceWeek);

class CSppEngine {
public:
    // Message 41 body (PRN, then subframes 1-3 at offsets 12, 42, 72):
    // -1 when the store is full or the body is too short, else 1.
    int AddRawEphemeris(const uint8_t* body, size_t bodyLength, uint32_t referenceWeek);
    // RTCM 3 message 1019 (frame from its preamble, frameBytes long): -1
    // when the store is full or the frame too short, else 1 with the
    // record's week and whole seconds of toe.
    int AddRtcmEphemeris(const uint8_t* frame, size_t frameBytes, int& week, int& toe);
    // GPS MSM4 frame of an RTCM first pass: its epoch time (seconds of week)
    // for the interval; the engine keeps no RTCM epochs. 0 when the frame
    // is not a whole MSM4 message, else 1.
    int AddMsmEpoch(const uint8_t* frame, size_t frameBytes, double& epochS) const;
    // Stores an ephemeris decoded elsewhere; -1 when the store is full.
    int AddEphemeris(const SppEphemeris& eph);
    // Message 140 body; the epoch is kept with five usable GPS L1 C/A
    // observations.
    void AddRangeEpoch(const uint8_t* body, size_t bodyLength, uint32_t week, uint32_t milliseconds);
    // Stores a decoded epoch when it has five observations or more; false
    // when the store is full.
    bool AddEpoch(const SppTime& time, const std::vector<SppObs>& obs);

    // -1: no ephemeris or fewer than ten epochs; 0: no position (nothing
    // written); 1: xyz written.
    int ComputeApproxPosition(double& x, double& y, double& z) const;

    const std::vector<SppEphemeris>& Ephemerides() const { return m_ephs; }
    const std::vector<SppEpoch>& Epochs() const { return m_epochs; }

private:
    std::vector<SppEphemeris> m_ephs;
    std::vector<SppEpoch> m_epochs;
};

}  // namespace obsmill::SPP
