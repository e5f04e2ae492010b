// The solution part of the solver object: result tables, usage markers, the
// report and the settings-derived values of one baseline.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Basaltdll.h"
#include "Epoch.h"
#include "SateMarker.h"
#include "SatelliteGroup.h"
#include "StaticModel.h"
#include "StaticTimeLoop.h"

namespace basalt {

/// SetParameter ids.
enum ParameterId : uint16_t {
    kParamCheck260 = 1, kParamCheck256 = 2, kParamCheck60 = 3, kParamCheck801 = 4, kParamCheck256b = 5,
    kParamAccept6 = 6, kParamAccept7 = 7, kParamSystemMask = 8,
    kParamThresholds1to3 = 10, kParamThresholds4to6 = 11, kParamThresholds10to11 = 12,
    kParamThresholds7to9 = 13, kParamSpare = 1000
};

enum CallbackKind : int { kCallbackWorkReleased = 1, kCallbackError = 2, kCallbackProgress = 3 };

class CStaticSolve : public CStaticModel, public CStaticTimeLoop {
public:
    CStaticSolve() = default;
    CStaticSolve(const CStaticSolve&) = delete;
    CStaticSolve& operator=(const CStaticSolve&) = delete;

    /// Takes a copy of the caller's settings and the values derived from it.
    void Configure(const tagSOLVEINFO& info, void* owner);

    int32_t SetParameter(uint16_t id, uint32_t value);
    /// Replaces the carriers of one index (integer hertz). Always 0, as the
    /// caller expects; an index outside 0..800 changes nothing.
    int SetStaticFreq(int sat, int f1Hz, int f2Hz, int f3Hz);
    /// One usage marker per listed index; 1 when at least one was made.
    int CreateSatArray(uint16_t n, const uint16_t* sats);
    /// The first marker listed for `sat` (compared as the full index); null when none.
    CSateMarker* FindSatelliteMarker(int sat);

    /// Appends a result row, or replaces the last row when its solution type is the same.
    void AddResult(const tag_ServerResult& row);
    /// Builds the result row of a solution from the antenna positions (ECEF,
    /// m) and heights and the position block of `covariance`, then adds it
    /// as AddResult does. Throws 30 when `covariance` is smaller than 3 x 3.
    void AddResultRow(int type, double baseAntennaHeight, double roverAntennaHeight, double baseX, double baseY,
                      double baseZ, double roverX, double roverY, double roverZ, double ratio, double sigma,
                      int iterations, int rejectedShare, const MATRIX& covariance);

    int GetResult(int i, tag_ServerResult* out) const;
    int GetResidual(int i, tag_ServerResidual* out) const;
    int GetResidualAbstract(int i) const;
    int GetPositionError(int i, tag_ServerPosition* out) const;
    int GetSatelliteUsedAbstract(int sat);
    int GetSatelliteUsedMsg(int sat, uint16_t* codes, uint32_t* values);

    /// Files one broadcast ephemeris; the running ephemeris count, or -7003
    /// (report error code and value set) when memory is lacking.
    int AddBroadcastEphemeris(const tag_ServerEphemeris& eph);
    /// Files one GLONASS ephemeris and sets the satellite's carriers; the
    /// running count, or -7003.
    int AddGlonassEphemeris(const tag_TeshGloEphemeris& eph);
    /// Stores one precise-orbit block; 1 when stored, 0 when refused.
    int SendEpochOrbit(int32_t index, uint16_t n, const uint16_t* sats, const tagEpochOrbit* block);
    /// 1 with the satellite's ECEF position at t; 0 when there is none.
    int GetSatellitePos(int sat, double t, double* x, double* y, double* z);

    /// Reports an ephemeris that found no memory: -7003, with its satellite in the report.
    int NoMemory(int satIndex);

    /// Calls the process-wide callback, when there is one, with this solver's owner.
    void Notify(int kind, uintptr_t a, uintptr_t b) const;

    // Result tables.
    std::vector<tag_ServerResult> results;
    std::vector<std::unique_ptr<CSateMarker>> markers;
    std::vector<std::unique_ptr<tag_ServerResidual>> residuals;
    std::vector<tag_ServerPosition> positions;
    tag_BaselineReport report{};

    void* owner = nullptr;
    int32_t storedEpochs = 0;          // epochs stored so far; the index the next one receives
    int32_t baseFileKind = 0;
    int32_t roverFileKind = 0;
    double stationBiasDiff = 0.0;      // m, subtracted from code single differences
    int32_t extraOptionFlag = 0;       // rover constraint switch
    double extraOptionValue = 0.0;     // its weight divisor, taken only when the switch is on
    int32_t spareParameter = -1;       // SetParameter 1000; not read
    int32_t ephemerisCount = 0;        // ephemerides of both kinds that got their memory
    int32_t orbitSatFlags[kSatTableSize] = {};   // 1: the index received an orbit

    // Epoch store and arcs.
    double vectorSum[3] = {};          // sum of the stored epochs' code baseline vectors, m
    int32_t vectorCount = 0;           // epochs in that sum
    CEpoch prevEpoch{};                // the last stored differenced epoch
    CEpoch deltaEpoch{};               // its differences from the one before
    SatelliteGroup groups[kGroupCount] = {SatelliteGroup(kSysGps), SatelliteGroup(kSysBds),
                                          SatelliteGroup(kSysGlonass), SatelliteGroup(kSysGalileo),
                                          SatelliteGroup(0)};
    double basePosition[3] = {};       // antenna reference points, ECEF m
    double roverPosition[3] = {};
    double roverStartPosition[3] = {}; // the rover's mark as given at start
    double baseAntennaHeight = 0.0;    // m
    double roverAntennaHeight = 0.0;
    double baselineLength = 0.0;       // m, at start
    int32_t solutionEpochs = 0;        // epochs of the solution: the count of the vector sum
    double weightScale = 0.0;          // scales the observation sigma of the float equations
    double tropoUnknown = 0.0;         // zenith troposphere unknown of the solution, m
};

}  // namespace basalt
