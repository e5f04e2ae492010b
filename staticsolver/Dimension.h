// One satellite arc: a continuous stretch of one satellite's single
// differences, later its double differences against a reference satellite.
#pragma once

#include <cstdint>

#include "ObsRing.h"

namespace basalt {

struct EntryValues {
    bool pair[3] = {};     // both code and phase of carrier slot 0, 1, 2
    double code[3] = {};
    double phase[3] = {};
};

struct EntryGeometry {
    double sdRange = 0.0;
    double los[3] = {};        // line-of-sight difference, satellite minus reference
    double secondDelay = 0.0;  // rover minus base, m
    double firstDelay = 0.0;   // rover minus base, m
    double mapping = 0.0;
};

class CDimension {
public:
    explicit CDimension(int capacity) : ring(capacity) {}
    virtual ~CDimension() = default;
    CDimension(const CDimension&) = delete;
    CDimension& operator=(const CDimension&) = delete;

    /// Copies the arc's identity, span and counters; the entries only when
    /// this ring is at least as large as the other's.
    void CopyFrom(const CDimension& other);

    /// Stores code and phase of carrier slot s when both its flag bits are
    /// set (counting the slot's pairs), else zeroes both.
    void SetSlot(int s, int k, uint8_t flags, double code, double phase);
    /// Stores code and phase of slot s when both are present, else zeroes both.
    void SetPair(int s, int k, double code, double phase);
    void SetGeometry(int k, double sdRange, double roverRange, double baseSecond, double roverSecond,
                     double baseFirst, double roverFirst, double satX, double satY, double satZ,
                     double roverMapping);
    void SetFlags(int k, uint8_t flags);
    EntryValues ReadEntry(int k) const;
    /// Geometry of epoch k seen from `position` (ECEF m).
    EntryGeometry ReadGeometry(int k, double x, double y, double z) const;
    /// Type 1, 2, 3: drops the phase of carrier slot 0, 1, 2 at epoch k.
    void DropPhase(int type, int k);
    void ClearRange(int a, int b) { ring.ClearRange(a, b); }
    void ClearMarks() { ring.ClearMarks(); }

    /// The arc's first epoch and its usable epoch count for a processing
    /// mode; type - 1 for a mode it does not know.
    int ArcSpan(int type, int minEpochs, int* first, int* usable) const;

    /// Moves a value within 1e-20 of zero to (-1)^n n 2e-20.
    static void NudgeFromZero(double& x, int n);

    CObsRing ring;
    int32_t sat = 0;             // satellite index
    int32_t refSat = -1;         // reference satellite index, -1 = none
    int32_t firstEpoch = 0;      // inclusive
    int32_t lastEpoch = 0;       // inclusive
    int32_t disabled = 0;        // nonzero: the arc takes part in nothing
    // Geometry-free combinations of carrier slots 0/1 and 0/2 over the arc.
    double gfRange01 = 0.0, gfRate01 = 0.0;
    double gfRange02 = 0.0, gfRate02 = 0.0;
    // Integers the fixing passes settle for the arc.
    int32_t wideLaneInteger = 0;
    double fixedAmbiguity[2] = {};     // integer ambiguities of carriers 1 and 2, cycles
    // State of the double-difference iterations.
    double weight = 0.0;               // sin(elevation) of the last epoch used, halved for GLONASS
    int32_t kindWord = 0;              // 2: both carriers took part in a two-carrier solution
    int32_t modeWord = 0;              // processing mode of the last fixed-ambiguity iteration
};

}  // namespace basalt
