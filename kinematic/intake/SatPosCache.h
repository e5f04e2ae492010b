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

    // A new epoch: the current bank becomes the previous one unless the
    // previous epoch time is the one already kept, then the current bank
    // starts empty.
    void BeginEpoch(double previousEpochTime, double newTime);
    // Recomputes the current entry of a satellite from its (new) orbit
    // table; an entry of another satellite in its slot is dropped.
    void Refresh(int satId, double range);
    bool LookupPrevious(int satId, double t, const Vec3& receiver, Vec3& direction, double& range) const;
    bool LookupCurrent(int satId, double t, const Vec3& receiver, Vec3& direction, double& range) const;
    bool GetDirectionAt(int satId, double t, double out[3]) const;
    bool GetDirection(int satId, Vec3& direction) const;

    // The current entry at a satellite's slot, for the step solutions to
    // fill; null without a slot.
    SatPosEntry* CurrentEntryOf(int satId);

    const EphemerisStore* Store() const { return m_store; }
    double CurrentTime() const { return m_currentTime; }
    double PreviousTime() const { return m_previousTime; }
    const SatPosEntry& Current(int slot) const { return m_currentBank[slot]; }
    const SatPosEntry& Previous(int slot) const { return m_previousBank[slot]; }

private:
    // The entry of bank at the satellite's slot when it belongs to it and is
    // used; null otherwise.
    const SatPosEntry* EntryOf(const SatPosEntry* bank, int satId) const;

    EphemerisStore* m_store = nullptr;
    double m_currentTime = 0.0;
    double m_previousTime = 0.0;
    SatPosEntry m_previousBank[kMaxEpochSats];
    SatPosEntry m_currentBank[kMaxEpochSats];
};

}  // namespace kinra
