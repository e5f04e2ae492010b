// The orbit store of the solver: broadcast ephemerides (GPS, Galileo, BDS,
// QZSS), GLONASS ephemerides and precise-orbit blocks, answering where a
// satellite is, what its clock error is and whether an orbit covers a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Atmosphere.h"
#include "Geodesy.h"
#include "OrbitEntry.h"
#include "PreciseOrbit.h"
#include "SatelliteNumbering.h"

namespace basalt {

struct TransmitResult {
    bool ok = false;
    Xyz position;          // earth-rotation corrected, ECEF m
    double range = 0.0;    // m, to the rotated position
    double clock = 0.0;    // satellite clock, m
};

class COrbit : public TeshWeather {
public:
    /// Files a broadcast entry in satellite, then toe, order. 1 when the store
    /// keeps it; 0 when not (the entry is then destroyed, never leaked).
    int InsertOrbitSorted(std::unique_ptr<tag_OrbitEntry> entry);
    /// Files a GLONASS entry in satellite, then time, order; 1 when kept.
    int InsertGloOrbitSorted(std::unique_ptr<tag_GloOrbitEntry> entry);
    /// Empties the broadcast and GLONASS lists.
    void ClearBroadcast();

    const tag_OrbitEntry* FindBroadcast(int index, double t) const;
    tag_GloOrbitEntry* FindGlonass(int index, double t);

    /// Broadcast clock of the nearest entry (with TGD), metres; 0 for other systems.
    double SatClock(int index, double t, double sqrtGm) const;
    /// GPS: TGD; Galileo and BDS: TGD - TGD2; seconds; 0 otherwise.
    double GroupDelay(int index, double t) const;

    bool Covers(int index, double t, double leapSeconds);
    bool HasUsableOrbit(int index, double t, double leapSeconds);

    /// Position at t without light time: precise, GLONASS or Kepler. False when no orbit.
    bool SatPosAt(int index, double t, double leapSeconds, Xyz& out);
    /// The position the exported query answers with: precise, else the
    /// broadcast table, else GLONASS. False when there is no position.
    bool SatellitePosition(int index, double t, double leapSeconds, Xyz& out);

    TransmitResult SatPosAtTransmit(int index, bool checkBdsAccuracy, double tRecv, const Xyz& receiver,
                                    double sqrtGm, double leapSeconds);
    /// Range change per second from t to t + 0.1 s, given the position at t
    /// that SatPosAt gave (the caller has it already), both from the record
    /// that gave it; false without an orbit at t + 0.1 s.
    bool RangeRate(int index, const Xyz& atT, double t, const Xyz& receiver, double leapSeconds, double& rate);

    /// Precise position at GPS time t.
    bool PrecisePos(int index, double t, Xyz& out) const;
    bool PreciseCovers(int index, double t) const { return precise.Covers(index, t); }
    /// The periodic relativistic clock term of a precise orbit at t, metres.
    double PreciseRelativity(int index, double t) const;

    const std::vector<std::unique_ptr<tag_OrbitEntry>>& Broadcast() const { return m_broadcast; }
    const std::vector<std::unique_ptr<tag_GloOrbitEntry>>& Glonass() const { return m_glonass; }

    CPreciseOrbit precise;
    // System time offsets (s behind GPS time) that new BDS and Galileo
    // broadcast entries take; until the settings give them, these.
    double preciseBdsOffset = 14.0000026;
    double preciseGalOffset = 0.0;
    int32_t currentWeek = 0;                // week of the last broadcast entry appended
    int32_t glonassWeek = 0;                // week of the last GLONASS entry appended
    Xyz posCache[kSatTableSize];            // last transmit-time position per index

private:
    /// SatPosBroadcast of an entry of the store, remembered: each pass of a
    /// single point positioning, and the base's and the rover's positioning
    /// at one epoch, ask again for the positions at the epoch's time, a
    /// tenth of a second after it, and at the start of the light time.
    Xyz BroadcastPosition(const tag_OrbitEntry& entry, double t);
    /// SatClock(index, t, sqrtGm) where entry is FindBroadcast(index, t),
    /// remembered as the positions are: every pass asks for it again.
    double BroadcastClock(int index, const tag_OrbitEntry& entry, double t, double sqrtGm);

    std::vector<std::unique_ptr<tag_OrbitEntry>> m_broadcast;
    std::vector<std::unique_ptr<tag_GloOrbitEntry>> m_glonass;

    // A position is a function of the entry and the time alone, so one
    // found here for the same entry and the same time (to the bit) is the
    // one SatPosBroadcast gives; a clock likewise. Emptied whenever the
    // store frees entries.
    struct KnownPosition {
        const tag_OrbitEntry* entry = nullptr;
        uint64_t timeBits = 0;
        Xyz position;
    };
    static constexpr size_t kKnownPositions = 512;
    std::array<KnownPosition, kKnownPositions> m_knownPositions{};
    struct KnownClock {
        const tag_OrbitEntry* entry = nullptr;
        uint64_t timeBits = 0;
        uint64_t gmBits = 0;
        double clock = 0.0;
    };
    static constexpr size_t kKnownClocks = 128;
    std::array<KnownClock, kKnownClocks> m_knownClocks{};
};

/// Rotates a position about Z by the earth's turn during the signal's flight.
Xyz EarthRotation(int index, double range, const Xyz& p);

}  // namespace basalt
