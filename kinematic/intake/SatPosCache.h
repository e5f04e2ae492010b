// Satellite positions of the step solutions, kept per ephemeris-store slot
// for the current and the previous epoch.
#pragma once

#include "KinraTypes.h"
#include "engine/SatPosEntry.h"

namespace kinra {

class EphemerisStore;

class SatPosCache {
public:
    // Binds the cache to its store and empties it.
    void Reset(EphemerisStore* store);

    const EphemerisStore* Store() const { return m_store; }
    const SatPosEntry& Current(int slot) const { return m_currentBank[slot]; }
    const SatPosEntry& Previous(int slot) const { return m_previousBank[slot]; }

private:
    EphemerisStore* m_store = nullptr;
    double m_currentTime = 0.0;
    double m_previousTime = 0.0;
    SatPosEntry m_previousBank[kMaxEpochSats];
    SatPosEntry m_currentBank[kMaxEpochSats];
};

}  // namespace kinra
