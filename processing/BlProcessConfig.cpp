/*
 * Holds the settings of a baseline processing run, from their defaults through storage to the
 * solver. SetDefaults gives the fields their starting values, Serialize writes or reads most of
 * them through one shared sequence of calls, and FillSolveInfo copies them into the solver's
 * structure, replacing some out-of-range values on the way. The fields themselves are not
 * corrected, so a stored block keeps what was set. Since a load leaves some fields untouched,
 * defaults have to be set before it.
 */
#include "processing/BlProcessConfig.h"

#include <cmath>
#include <ctime>
#include <numbers>

#include "Basaltdll.h"
#include "platform/Archive.h"
#include "model/ArchiveFields.h"

namespace {

constexpr int32_t kDefaultSignalThreshold[11] = {35, 15, 32, 35, 35, 32, 35, 35, 35, 35, 35};
// Only the first 8 of the 11 thresholds have a place in the block; the last three keep their value
// from before a load.
constexpr int kStoredSignalThresholds = 8;

// The local midnight that starts today.
int64_t TodayMidnight() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // Lets mktime work out whether summer time holds at midnight; the flag for the current hour
    // would put the result an hour off on a day the clocks change.
    local.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&local);
    return midnight == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(midnight);
}

// An int the block keeps a place for: written as the given value, skipped on load.
void Placeholder(platform::Archive& ar, int32_t written) {
    if (ar.IsStoring()) {
        ar << written;
    } else {
        int32_t ignored = 0;
        ar >> ignored;
    }
}

using modelarchive::Value;

}  // namespace

void CBlProcessConfig::SetDefaults() {
    timeWindowOn = 0;
    windowStart = windowEnd = TodayMidnight();
    sampleIntervalMs = 5000;
    elevationMaskDeg = 10;
    refSatellite = 0;
    grossErrorFactor = 3.5;
    minEpochs = 5;
    maxEpochs = 9999;
    warningRatio = 2.0;
    tropoModel = 1;
    ionoModel = 1;
    temperatureC = 18.0;
    pressureMb = 1013.25;
    humidityPct = 50.0;
    strategy = kStrategyAutomatic;
    systemMask = kSystemBitGps | kSystemBitBds | kSystemBitGlonass | kSystemBitGalileo;
    bdsTimeOffsetS = 14.0;
    for (int i = 0; i < 11; ++i) signalThreshold[i] = kDefaultSignalThreshold[i];
    minDurationMin = 5;
    maxDistanceKm = 1000.0;
    lliCheck = 1;
    usePseudorange = 0;
    partialFixing = 1;
    kinClockCheck = 0;
    kinResultCheck = 0;
    kinDiffFile = 0;
    ratioThreshold = 2.0;
    rmsThreshold = 0.1;
    kinParamA = 1;
    kinParamB = 0;
    kinParamC = 0;
    kinematicThreshold = 3.0;
    kinParamD = 4;
    kinParamE = 0;
    kinMaxEpochs = 3600000;
    kinParamF = 100;
    kinParamG = 0;
}

// The calls below are the block's layout for both directions, so their order and types must stay
// as they are. Storing writes the full head whatever version is passed. Loading version 3, for
// example, starts at kinClockCheck and leaves kinDiffFile and kinResultCheck as they were. The
// time window and kinParamC are not stored at all.
void CBlProcessConfig::Serialize(platform::Archive& ar, int version) {
    // The head grew with the versions; older blocks lack its first values.
    const bool storing = ar.IsStoring();
    if (storing || version >= 5) Value(ar, kinDiffFile);
    if (storing || version >= 4) Value(ar, kinResultCheck);
    if (storing || version >= 3) Value(ar, kinClockCheck);
    if (storing || version >= 2) {
        Value(ar, usePseudorange);
        Value(ar, partialFixing);
    }
    Value(ar, kinParamG);
    Value(ar, kinParamE);
    Value(ar, kinParamF);
    Value(ar, kinMaxEpochs);
    Value(ar, kinematicThreshold);
    Value(ar, kinParamD);
    Value(ar, systemMask);
    Value(ar, bdsTimeOffsetS);
    Value(ar, lliCheck);
    Value(ar, warningRatio);
    Value(ar, minDurationMin);
    Value(ar, maxDistanceKm);
    // Placeholders hold a position in the sequence; without this one, a load would read each later
    // value from the wrong place.
    Placeholder(ar, 0);
    Value(ar, ratioThreshold);
    Value(ar, rmsThreshold);
    Placeholder(ar, 0);
    Placeholder(ar, 0);
    Value(ar, kinParamB);
    Placeholder(ar, 1);
    Value(ar, elevationMaskDeg);
    Value(ar, sampleIntervalMs);
    Value(ar, strategy);
    Value(ar, refSatellite);
    Value(ar, ionoModel);
    Value(ar, tropoModel);
    Value(ar, temperatureC);
    Value(ar, pressureMb);
    Value(ar, humidityPct);
    Value(ar, grossErrorFactor);
    Value(ar, maxEpochs);
    Value(ar, minEpochs);
    Value(ar, kinParamA);
    for (int i = 0; i < kStoredSignalThresholds; ++i) Value(ar, signalThreshold[i]);
}

void CBlProcessConfig::FillSolveInfo(tagSOLVEINFO& info, bool kinematic) const {
    // A limit outside 0 to 9999 becomes 9999 rather than the nearest bound, so -1 also gives 9999.
    info.maxEpochs = maxEpochs >= 0 && maxEpochs <= 9999 ? maxEpochs : 9999;
    info.minEpochs = minEpochs >= 0 && minEpochs <= 999 ? minEpochs : 5;
    info.humidityPct = humidityPct;
    info.pressureHpa = pressureMb;
    info.temperatureC = temperatureC;
    info.longBaselineFlag = kinParamA;
    info.sampleIntervalMs = sampleIntervalMs;
    // The mask is kept in degrees and handed over in radians: 10 becomes about 0.1745.
    info.elevationCutoffRad = elevationMaskDeg * std::numbers::pi / 180.0;
    info.refSatellite = refSatellite;
    info.ionoOption = ionoModel;
    info.tropoOption = tropoModel;
    info.processingMode = strategy;
    info.grossErrorFactor = grossErrorFactor;
    info.systemMask = systemMask;
    info.value80 = 100000;
    info.bdsTimeOffsetS = bdsTimeOffsetS;
    info.useCode = usePseudorange;
    info.partialFixing = partialFixing;
    info.roverConstraint = 0;
    info.roverConstraintDivisor = 0.03;
    if (kinematic) {
        // An interval of 0 can't reach the solver: it turns into 10 ms here and 60000 ms in the
        // other branch.
        if (info.sampleIntervalMs == 0) info.sampleIntervalMs = 10;
        info.runFlags = kinParamE;
        info.kinematicThreshold = kinematicThreshold;
        info.kinParamF = kinParamF;
        // Values below 3 are replaced by 5, not raised to 3; the default 4 passes unchanged.
        info.kinParamD = kinParamD < 3 ? 5 : kinParamD;
        info.kinParamG = kinParamG;
        // Replaces the limit set above and is not held to 9999, so the default 3600000 goes
        // through whole.
        info.maxEpochs = kinMaxEpochs;
        info.kinParamC = kinParamC;
    } else {
        if (info.sampleIntervalMs == 0) info.sampleIntervalMs = 60000;
        // Filled only for runs that are not kinematic; a kinematic one leaves the thresholds
        // already in info.
        for (int i = 0; i < 11; ++i) info.signalThresholds[i] = signalThreshold[i];
    }
}

// Answers 1 for a system switched on in the mask and 2 for one switched off or an unknown code, so
// the result must not be tested as a boolean. Codes 2 and 7 share one bit and switch together.
int CBlProcessConfig::GetSystemUse(int systemCode) const {
    uint32_t bit = 0;
    switch (systemCode) {
    case 1: bit = kSystemBitGps; break;
    case 2:
    case 7: bit = kSystemBitBds; break;
    case 3: bit = kSystemBitGlonass; break;
    case 4: bit = kSystemBitGalileo; break;
    default: return 2;
    }
    return (systemMask & bit) ? 1 : 2;
}
