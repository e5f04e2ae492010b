// The baseline-processing settings of one project: sampling, cut-off,
// reference satellite, outlier and epoch limits, ratio and RMS limits,
// atmosphere models, satellite systems, import rules and the static and
// kinematic switches. Stored in the project file; copied into the solve
// record before every processing run.
#pragma once

#include <cstdint>

struct tagSOLVEINFO;

namespace platform {
class Archive;
}

// Observable combinations (the strategy codes).
enum ProcessingStrategy : int32_t {
    kStrategyAutomatic = 0,
    kStrategyL1 = 1,
    kStrategyL2 = 2,
    kStrategyL5 = 3,
    kStrategyFastStatic = 4,
    kStrategyMelbourneWuebbena = 5,
    kStrategyIonosphereFree = 6,
    kStrategyTripleFrequency = 7,
    kStrategyIonosphereParam = 8,
    kStrategyB1cB2a = 9,
    kStrategyB1iB3i = 10,
    kStrategyB1aB3a = 11,
};

// Bits of the system mask.
inline constexpr uint32_t kSystemBitGps = 1u << 31;
inline constexpr uint32_t kSystemBitBds = 1u << 23;
inline constexpr uint32_t kSystemBitGlonass = 1u << 15;
inline constexpr uint32_t kSystemBitGalileo = 1u << 7;

class CBlProcessConfig {
public:
    CBlProcessConfig() { SetDefaults(); }
    virtual ~CBlProcessConfig() = default;

    void SetDefaults();

    // Storing always writes the newest form; loading reads the form of the
    // given version (that of the owner's block). Throws ArchiveError on a
    // block that ends early.
    void Serialize(platform::Archive& ar, int version);

    // Copies the settings into a prepared (cleared) solve record.
    void FillSolveInfo(tagSOLVEINFO& info, bool kinematic) const;

    // 1 when the system (1 GPS, 2 or 7 BDS, 3 GLONASS, 4 Galileo) is used, else 2.
    int GetSystemUse(int systemCode) const;

    int GetSampleIntervalMs() const { return sampleIntervalMs; }
    int GetElevationMask() const { return elevationMaskDeg; }
    int GetRefSatellite() const { return refSatellite; }
    double GetGrossErrorFactor() const { return grossErrorFactor; }
    int GetMinEpochs() const { return minEpochs; }
    int GetMaxEpochs() const { return maxEpochs; }
    double GetWarningRatio() const { return warningRatio; }
    int GetTropoModel() const { return tropoModel; }
    int GetIonoModel() const { return ionoModel; }
    double GetTemperature() const { return temperatureC; }
    double GetPressure() const { return pressureMb; }
    double GetHumidity() const { return humidityPct; }
    double GetBdsTimeOffset() const { return bdsTimeOffsetS; }
    int GetMinDurationMin() const { return minDurationMin; }
    double GetMaxDistanceKm() const { return maxDistanceKm; }
    int GetLliWarning() const { return lliCheck; }
    int GetUsePseudorange() const { return usePseudorange; }
    int GetPartialFixing() const { return partialFixing; }
    double GetRatioThreshold() const { return ratioThreshold; }
    double GetRmsThreshold() const { return rmsThreshold; }
    double GetKinematicThreshold() const { return kinematicThreshold; }
    int GetKinClockCheck() const { return kinClockCheck; }
    int GetKinResultCheck() const { return kinResultCheck; }
    int GetKinDiffFile() const { return kinDiffFile; }

    int32_t timeWindowOn;            // 1: static processing only within the window
    int64_t windowStart;             // seconds since 1970; only the time of day is used
    int64_t windowEnd;
    int32_t sampleIntervalMs;        // 0: the solver's default
    int32_t elevationMaskDeg;
    int32_t refSatellite;            // 0 automatic, else 1-801
    double grossErrorFactor;
    int32_t minEpochs;
    int32_t maxEpochs;               // fed to the static solver
    double warningRatio;             // a fixed solution below it is flagged
    int32_t tropoModel;              // 0 none, 1 improved Hopfield, 2 Saastamoinen
    int32_t ionoModel;               // 0 none, 1 automatic
    double temperatureC;
    double pressureMb;
    double humidityPct;
    int32_t strategy;                // ProcessingStrategy
    uint32_t systemMask;             // kSystemBit...
    double bdsTimeOffsetS;
    int32_t signalThreshold[11];     // static solver thresholds; only 8 stored
    int32_t minDurationMin;          // import rule
    double maxDistanceKm;            // import rule
    int32_t lliCheck;                // import rule: loss-of-lock warning
    int32_t usePseudorange;
    int32_t partialFixing;
    int32_t kinClockCheck;
    int32_t kinResultCheck;
    int32_t kinDiffFile;             // write the raw-message copy and log of a kinematic run
    double ratioThreshold;           // vector acceptance
    double rmsThreshold;             // vector acceptance, m
    int32_t kinParamA;
    int32_t kinParamB;               // stored only
    int32_t kinParamC;
    double kinematicThreshold;
    int32_t kinParamD;
    int32_t kinParamE;
    int32_t kinMaxEpochs;
    int32_t kinParamF;
    int32_t kinParamG;
};
