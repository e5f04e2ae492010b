// The RTK engine's state of one satellite (one per satellite-state slot).
#pragma once

#include <cstdint>

namespace kinra {

// Timed values of the epoch geometry: valid for the epoch time they carry.
struct TimedSatRecord {
    // Stores the values for epoch time t unless they are already those of
    // t (then false): each satellite is processed once per epoch.
    bool Set(double t, double range, double term, const double los[3], double clock);
    // The values when t lies within 0.1 ms of their time; partials (four)
    // may be null.
    bool Get(double t, double& range, double& term, double* partials) const;

    double time = -1.0;            // seconds of week, -1.0 = unset
    double modelRange = 0.0;       // m, range minus satellite clock
    double rangeTerm = 0.0;        // m, model ionosphere value (0 when unused)
    double losPartial[3] = {};     // line-of-sight partials
    double clockPartial = 0.0;     // fourth partial (troposphere mapping)
    double moveCorrection = 0.0;   // m, last position-change correction
};

// Lock markers of frequencies 1..3 at the previous and the current epoch.
struct RtkSatObsFlags {
    // 1 when the frequency's lock marker changed since the previous epoch.
    int L1Changed() const { return prevLock[0] != lock[0] ? 1 : 0; }
    int L2Changed() const { return prevLock[1] != lock[1] ? 1 : 0; }
    bool IsL1Changed() const { return L1Changed() != 0; }
    bool IsL2Changed() const { return L2Changed() != 0; }

    uint8_t prevLock[3] = {};
    uint8_t lock[3] = {};
};

struct RtkSatState {
    RtkSatState() { Reset(); }

    // Clears the fix and continuity bookkeeping; keeps this epoch's
    // observations (carrier, code, signal, elevation, current locks).
    void Reset();

    // Fix score: over the fixed frequencies that are present, (signal - 20)
    // / 5 each; 0 without quality; halved on request.
    int FixScore(bool half) const;
    // Both first- and second-frequency lock markers as saved.
    bool IsLockUnchanged() const { return obs.L1Changed() == 0 && obs.L2Changed() == 0; }

    // The carrier of a frequency (kind 5, 6 or 14) from its whole-cycle
    // offset and the epoch's carrier; a GLONASS carrier is moved to the
    // nominal frequency by its channel term over the code (a + b, m).
    // Returns accept for GLONASS, else true.
    bool FormObservation(int system, int kind, bool accept, double a, double offset, double b);

    // Partials of this epoch minus those of the previous state (four).
    bool DeltaFromPrevious(double out[4]) const;
    // Change of the modelled range since the previous state, plus, with
    // move, the change of the partials applied to the position change
    // (stored in moveCorrection). 0 without a previous state.
    double TimeDifference(bool withMove, double dx, double dy, double dz);
    // Continuity tests of L1, wide lane and extra-wide lane against the
    // modelled range (m) and L1 ionosphere (m): a held ambiguity that no
    // longer fits the carriers is dropped.
    void CheckCarrierSlip(double phi1, double phi2, double phi3, int f1, int f2, int f3, double range,
                          double iono);
    // L1 ionospheric delay (m) from the fixed carriers of this state minus
    // other; false unless the L1 and wide-lane ambiguities are held.
    bool IonoDiff(const RtkSatState& other, int f1, int f2, double& out) const;
    // Residual test (solution types 3, 4) or fractional test (5, 11);
    // returns how many of the two values it produced.
    int CheckSlipByType(bool noIono, const void* unused, double phi1, double phi2, int f1, int f2,
                        int solutionType, bool useIono, double range, uint8_t& kind1, double& value1,
                        uint8_t& kind2, double& value2);

    TimedSatRecord timed;
    RtkSatState* prevState = nullptr;  // same satellite at the previous epoch; not owned
    int32_t satId = 0;                 // 1..203; -1 or 0 = slot free
    uint8_t l1CheckDue = 0;
    uint8_t wlCheckDue = 0;
    uint8_t ewCheckDue = 0;
    uint8_t wlAmbValid = 0;            // wide-lane fixed
    uint8_t ewAmbValid = 0;            // third-frequency fixed
    uint8_t l1AmbValid = 0;            // L1 fixed
    uint8_t checkByte[2] = {};         // fixed-ambiguity residual tests of frequencies 1, 2
    uint8_t obsFlags[3] = {};          // usable when any bit of 0x81 is set
    double ambL1 = 0.0;                // cycles
    double ambWL = 0.0;                // N1 - N2, cycles
    int32_t ambEWL = 0;                // N2 - N5, whole cycles
    int32_t residualMilli[3] = {};     // thousandths of a cycle: L1, wide lane, third
    int32_t freqInt[4] = {};           // the four check ints the satellite filters compare
    double smoothedFixResidual = 0.0;
    int32_t fixResidualEpochs = 0;
    uint8_t hasFreq[3] = {};           // code and carrier present this epoch
    uint8_t baseCarrierLost = 0;       // bit k: the base check lost frequency k's base carrier this epoch
    uint8_t fastFixMarker[3] = {};     // extra-wide lane, wide lane, L1
    int32_t carrierOffset[3] = {};     // whole cycles
    int32_t fixCount = 0;
    int32_t lockValue = 0;
    double ionoL1 = 0.0;               // m
    double snrWeight = 0.0;
    // Double-difference and fix-check bookkeeping of the engine.
    uint8_t inDD = 0;                  // takes part in the double differences
    uint8_t signal = 0;                // signal-quality byte, compared with the engine's minimum
    uint8_t l1Removed = 0;
    uint8_t wlRemoved = 0;
    uint8_t newL1Fix = 0;
    uint8_t fastFixHold = 0;           // one call after a fast wide-lane fix
    uint8_t ewFixed = 0;               // extra-wide lane fixed from a known position
    uint8_t wlRestartFlag = 0;         // a lock change hit a wide-lane-fixed satellite
    uint8_t l1FixSuspect = 0;          // the L1 fix awaits a residual check
    int32_t ewAmb = 0;
    // Fixes that the lane checks confirmed this epoch (besides ewFixed):
    // wide lane and L1, with their ambiguity differences to the reference.
    uint8_t wlFixed = 0;
    uint8_t l1Fixed = 0;
    int32_t wlAmb = 0;
    int32_t l1Amb = 0;
    int32_t wlAmbDD = 0;               // wide-lane ambiguity difference to the reference
    int32_t ewResidualCm = 0;
    int32_t codeResDeci[3] = {};       // code residuals per frequency, dm
    double kalmanIono = 0.0;           // m, the filter's ionosphere estimate
    // The carriers' geometry-free combination with the held integers taken
    // out (m), at the last fixed epoch (time -1.0: none), for the test of
    // the integers across a break.
    double heldGeometryFreeM = 0.0;
    double heldGeometryFreeTime = -1.0;
    // After a break: the held integers are in doubt (a slip), with the
    // geometry-free move over the break (m) when it is known.
    uint8_t slipSuspect = 0;
    uint8_t slipMoveKnown = 0;
    double slipMoveM = 0.0;
    // A carrier that did not continue by whole cycles since the last
    // epoch (half a cycle, or a jump on one carrier): bit 0 the base's, as
    // the base check found it, bit 1 the rover's, as its geometry-free
    // carriers show it; the held integers no longer hold. With the jump:
    // the base carrier's fraction of a cycle off the whole count, or the
    // rover's geometry-free jump (m).
    uint8_t carrierJumped = 0;
    double carrierJump = 0.0;
    // The geometry-free moves against the other satellites' from one fixed
    // epoch to the next, summed with a memory of some seconds (m): a jump
    // spread over the epochs of a base span shows in the sum.
    double geometryFreeDriftM = 0.0;
    uint8_t inUse = 0;                 // takes part in the epoch's solution
    uint8_t quality = 0;
    uint8_t updated = 0;
    uint8_t elevationDeg = 0;
    double carrier[3] = {};            // cycles
    double code[3] = {};               // m
    uint8_t snr[3] = {};               // dB-Hz
    uint8_t signalByte[2] = {};        // the step's two per-satellite signal bytes
    uint16_t azimuthWord = 0;          // low 16 bits of the step's azimuth word
    int16_t channelWord = 0;           // GLONASS frequency channel k
    RtkSatObsFlags obs;
};

}  // namespace kinra
