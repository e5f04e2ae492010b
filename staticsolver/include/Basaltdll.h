// Basaltdll: the static baseline solver library.
//
// This is the library's only public header. The main program includes it and
// nothing else of the library: it declares the exported class CBasaltdll, the
// progress callback and every record that crosses the interface. Records the
// main program fills and the solver reads (epochs, ephemerides, precise-orbit
// blocks, the solve record) are defined here once.
//
// Layout rules: little-endian, fixed-width fields at their natural alignment;
// window handles and pointers inside records are 32-bit handle values so that
// the byte sizes hold on 64-bit Linux. Sizes and key offsets are checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#define BASALT_API __attribute__((visibility("default")))

// ---------------------------------------------------------------------------
// Records the main program fills and the solver reads
// ---------------------------------------------------------------------------

/// One station's observation epoch (16688 bytes). Signal arrays are
/// [slot][position]: 9 signal slots of 60 satellite positions; position i of
/// every array belongs to the satellite at position i of `satIndex`. A value
/// whose magnitude is 1e-20 or less counts as absent.
struct tag_StaticEpoch {
    int32_t headerCode;            // 0: header code of the source file
    uint8_t reserved4[20];         // 4
    double receiverState[4];       // 24: copied between epochs, not interpreted by the solver
    double epochSpacingS;          // 56: receiver-state value; the solver's difference records keep the epoch spacing here
    int32_t status64;              // 64
    int32_t status68;              // 68
    uint8_t reserved72[8];         // 72
    int32_t satCount;              // 80: 0-60
    int32_t gpsWeek;               // 84
    double secondOfWeek;           // 88: 0-604800
    double clockOffsetS;           // 96: receiver clock offset; the solver writes its estimate here
    uint8_t reserved104[16];       // 104
    double receiverXyzM[3];        // 120: the receiver's own ECEF solution (solver work field in its copies)
    double approxXyzM[3];          // 144: approximate ECEF position for a single point position
    uint8_t reserved168[20];       // 168
    uint8_t signalFlag[9][60];     // 188
    uint16_t satIndex[60];         // 728: 0 = empty
    double codeM[9][60];           // 848: pseudorange, metres
    double phaseCycles[9][60];     // 5168: carrier phase, cycles
    double modelValue[9][60];      // 9488: slots 0-2 get the range rate (m/s) from SinglePosition
    uint8_t cn0DbHz[9][60];        // 13808
    int32_t lockCount[9][60];      // 14348: a different count in two epochs means loss of lock
    uint16_t azimuthDeg[60];       // 16508: whole degrees, written by the solver
    uint8_t elevationDeg[60];      // 16628: whole degrees, written by the solver
};
static_assert(sizeof(tag_StaticEpoch) == 16688);
static_assert(offsetof(tag_StaticEpoch, receiverState) == 24);
static_assert(offsetof(tag_StaticEpoch, epochSpacingS) == 56);
static_assert(offsetof(tag_StaticEpoch, status64) == 64);
static_assert(offsetof(tag_StaticEpoch, satCount) == 80);
static_assert(offsetof(tag_StaticEpoch, gpsWeek) == 84);
static_assert(offsetof(tag_StaticEpoch, secondOfWeek) == 88);
static_assert(offsetof(tag_StaticEpoch, clockOffsetS) == 96);
static_assert(offsetof(tag_StaticEpoch, receiverXyzM) == 120);
static_assert(offsetof(tag_StaticEpoch, approxXyzM) == 144);
static_assert(offsetof(tag_StaticEpoch, signalFlag) == 188);
static_assert(offsetof(tag_StaticEpoch, satIndex) == 728);
static_assert(offsetof(tag_StaticEpoch, codeM) == 848);
static_assert(offsetof(tag_StaticEpoch, phaseCycles) == 5168);
static_assert(offsetof(tag_StaticEpoch, modelValue) == 9488);
static_assert(offsetof(tag_StaticEpoch, cn0DbHz) == 13808);
static_assert(offsetof(tag_StaticEpoch, lockCount) == 14348);
static_assert(offsetof(tag_StaticEpoch, azimuthDeg) == 16508);
static_assert(offsetof(tag_StaticEpoch, elevationDeg) == 16628);

/// Broadcast ephemeris of GPS, BDS, Galileo and QZSS (264 bytes; also stored
/// raw in the project file). Angles in radians, times in seconds.
struct tag_ServerEphemeris {
    uint16_t recordSize;           // 0
    uint8_t valid;                 // 2: 0 invalid, 1 classic elements, 2 BDS-3 elements
    uint8_t health;                // 3: 0 usable
    uint8_t satIndex;              // 4
    uint8_t auxKind;               // 5: 1 = aux holds ionosphere parameters (BDS decoder); BDS orbit kind for the kinematic library
    uint16_t sourceMessage;        // 6
    uint16_t reserved8;            // 8
    int16_t iodc;                  // 10
    int16_t uraIndex;              // 12
    uint16_t week;                 // 14
    int32_t iode;                  // 16
    int32_t toeInt;                // 20
    double toe;                    // 24
    double toc;                    // 32
    double af2;                    // 40
    double af1;                    // 48
    double af0;                    // 56
    double m0;                     // 64
    double deltaN;                 // 72
    double eccentricity;           // 80
    double sqrtA;                  // 88: BDS-3 elements: semi-major axis difference
    double omega0;                 // 96
    double i0;                     // 104
    double omega;                  // 112
    double omegaDot;               // 120
    double iDot;                   // 128
    double cuc;                    // 136
    double cus;                    // 144
    double crc;                    // 152
    double crs;                    // 160
    double cic;                    // 168
    double cis;                    // 176
    double tgd;                    // 184
    double tgd2;                   // 192: BDS TGD2, Galileo BGD E5b/E1
    double aux[8];                 // 200: ionosphere alpha0-3, beta0-3 (auxKind 1); BDS-3 elements: aux[3] rate of delta-n, aux[4] rate of A
};
static_assert(sizeof(tag_ServerEphemeris) == 264);
static_assert(offsetof(tag_ServerEphemeris, satIndex) == 4);
static_assert(offsetof(tag_ServerEphemeris, iodc) == 10);
static_assert(offsetof(tag_ServerEphemeris, week) == 14);
static_assert(offsetof(tag_ServerEphemeris, iode) == 16);
static_assert(offsetof(tag_ServerEphemeris, toe) == 24);
static_assert(offsetof(tag_ServerEphemeris, sqrtA) == 88);
static_assert(offsetof(tag_ServerEphemeris, tgd) == 184);
static_assert(offsetof(tag_ServerEphemeris, tgd2) == 192);
static_assert(offsetof(tag_ServerEphemeris, aux) == 200);

/// GLONASS broadcast ephemeris (160 bytes; also stored raw in the project
/// file). Positions km, velocities km/s, accelerations km/s^2 (PZ-90).
struct tag_TeshGloEphemeris {
    uint8_t reserved0[6];          // 0
    uint8_t satIndex;              // 6: 38-61 (slot + 37)
    uint8_t valid;                 // 7
    uint16_t reserved8;            // 8
    uint16_t health;               // 10: 0 usable
    uint16_t week;                 // 12
    uint8_t reserved14[6];         // 14
    uint16_t channelPlus7;         // 20: frequency channel k + 7
    uint16_t leapSeconds;          // 22
    uint8_t tkHours;               // 24
    uint8_t tkMinutes;             // 25
    uint8_t tkSeconds;             // 26
    uint8_t reserved27[5];         // 27
    double refTime;                // 32: GPS seconds of week
    uint8_t reserved40[4];         // 40
    int32_t tbS;                   // 44: seconds of the UTC(SU) day
    uint8_t satType;               // 48
    uint8_t bnTopBit;              // 49
    int16_t carried50;             // 50: carried through message 723 unchanged
    uint16_t nt;                   // 52
    uint8_t ft;                    // 54
    uint8_t en;                    // 55
    uint8_t p1;                    // 56
    uint8_t p2;                    // 57
    uint8_t p3;                    // 58
    uint8_t p4;                    // 59
    uint8_t reserved60;            // 60
    uint8_t source;                // 61: 4 when filled from message 792
    uint8_t reserved62[2];         // 62
    double gammaN;                 // 64
    double tauN;                   // 72: seconds
    double deltaTauN;              // 80
    double posKm[3];               // 88
    double velKmS[3];              // 112
    double accKmS2[3];             // 136
};
static_assert(sizeof(tag_TeshGloEphemeris) == 160);
static_assert(offsetof(tag_TeshGloEphemeris, satIndex) == 6);
static_assert(offsetof(tag_TeshGloEphemeris, valid) == 7);
static_assert(offsetof(tag_TeshGloEphemeris, health) == 10);
static_assert(offsetof(tag_TeshGloEphemeris, week) == 12);
static_assert(offsetof(tag_TeshGloEphemeris, channelPlus7) == 20);
static_assert(offsetof(tag_TeshGloEphemeris, refTime) == 32);
static_assert(offsetof(tag_TeshGloEphemeris, tbS) == 44);
static_assert(offsetof(tag_TeshGloEphemeris, gammaN) == 64);
static_assert(offsetof(tag_TeshGloEphemeris, tauN) == 72);
static_assert(offsetof(tag_TeshGloEphemeris, posKm) == 88);
static_assert(offsetof(tag_TeshGloEphemeris, velKmS) == 112);
static_assert(offsetof(tag_TeshGloEphemeris, accKmS2) == 136);

/// One precise-orbit epoch (51272 bytes = 6409 doubles). Arrays are indexed by
/// the position in the satellite list sent with block 0, not by satellite index.
struct tagEpochOrbit {
    double time;                   // seconds of GPS week
    double x[801];                 // metres
    double y[801];
    double z[801];
    double clockUs[801];           // microseconds; above 999999 = no clock
    double further[3204];          // not read by the static solver
};
static_assert(sizeof(tagEpochOrbit) == 51272);
static_assert(offsetof(tagEpochOrbit, x) == 8);
static_assert(offsetof(tagEpochOrbit, clockUs) == 8 + 3 * 801 * 8);

/// A station block of the solve record (20272 bytes), filled from the
/// observation file and the line.
struct tag_SolveStation {
    uint8_t reserved0[8];          // 0
    int32_t readerType;            // 8: 1 raw, 2 RINEX, 5 RTCM 3, 14 single-difference file
    uint8_t reserved12[4];         // 12
    int32_t zero16;                // 16
    int32_t zero20;                // 20
    uint8_t reserved24[12];        // 24
    int32_t brandIndex;            // 36
    int32_t codeBias;              // 40: rover minus base, / 100, is the code offset in metres
    int32_t receiverCode;          // 44
    int32_t receiverCode2;         // 48
    int32_t role;                  // 52: 0 base, 1 rover
    int32_t one56;                 // 56
    int32_t frequencyClass;        // 60: 1 single, 2 dual frequency
    int32_t one64;                 // 64
    int32_t one68;                 // 68
    int32_t firstWeek;             // 72
    int32_t firstWeek2;            // 76
    int32_t firstSecond;           // 80
    int32_t lastSecond;            // 84
    uint8_t reserved88[196];       // 88
    int32_t navFileCount;          // 284
    uint8_t reserved288[8];        // 288
    char navFiles[8][260];         // 296
    char obsPath[260];             // 2376
    char markerName[512];          // 2636
    char receiverId[512];          // 3148
    char antennaType[512];         // 3660
    uint8_t reserved4172[8];       // 4172
    int32_t zero4180;              // 4180
    int32_t zero4184;              // 4184
    int32_t intervalMs;            // 4188
    double minusOne;               // 4192
    double antennaHeightM;         // 4200
    double markerXyzM[3];          // 4208
    int32_t satCountValue;         // 4232
    int32_t epochsL1;              // 4236
    int32_t epochsL2;              // 4240
    int32_t epochsL5;              // 4244
    uint8_t reserved4248[20272 - 4248];
};
static_assert(sizeof(tag_SolveStation) == 20272);
static_assert(offsetof(tag_SolveStation, readerType) == 8);
static_assert(offsetof(tag_SolveStation, codeBias) == 40);
static_assert(offsetof(tag_SolveStation, receiverCode) == 44);
static_assert(offsetof(tag_SolveStation, role) == 52);
static_assert(offsetof(tag_SolveStation, frequencyClass) == 60);
static_assert(offsetof(tag_SolveStation, firstSecond) == 80);
static_assert(offsetof(tag_SolveStation, navFileCount) == 284);
static_assert(offsetof(tag_SolveStation, navFiles) == 296);
static_assert(offsetof(tag_SolveStation, obsPath) == 2376);
static_assert(offsetof(tag_SolveStation, markerName) == 2636);
static_assert(offsetof(tag_SolveStation, receiverId) == 3148);
static_assert(offsetof(tag_SolveStation, antennaType) == 3660);
static_assert(offsetof(tag_SolveStation, intervalMs) == 4188);
static_assert(offsetof(tag_SolveStation, antennaHeightM) == 4200);
static_assert(offsetof(tag_SolveStation, markerXyzM) == 4208);
static_assert(offsetof(tag_SolveStation, epochsL5) == 4244);

/// The solve record (41632 bytes): the processing settings, the two stations
/// and the run's control words. The solver copies it whole at CreateBaseline
/// and reads and writes only its copy.
struct tagSOLVEINFO {
    int32_t reserved0;             // 0
    uint32_t hNotifyWindow;        // 4: handle value of the window that gets progress messages
    int32_t reserved8;             // 8
    uint32_t systemMask;           // 12: bit 31 GPS, 23 BDS, 15 GLONASS, 7 Galileo
    int32_t processingKind;        // 16: 0 static; kinematic 1 or 2
    int32_t kinParamD;             // 20
    int32_t kinParamC;             // 24
    int32_t runFlags;              // 28
    int32_t maxEpochs;             // 32: 0..9999, else 9999
    int32_t minEpochs;             // 36: 0..999, else 5
    int32_t refSatellite;          // 40: 0 automatic
    int32_t sampleIntervalMs;      // 44
    int32_t baseFileKind;          // 48
    int32_t roverFileKind;         // 52
    int32_t leapSeconds;           // 56: GPS minus UTC
    int32_t reserved60;            // 60
    double bdsTimeOffsetS;         // 64
    double galTimeOffsetS;         // 72
    int32_t value80;               // 80: 100000
    int32_t reserved84;            // 84
    double elevationCutoffRad;     // 88
    int32_t reserved96;            // 96
    int32_t kinParamG;             // 100
    int32_t zero104;               // 104
    int32_t useCode;               // 108: 1 = code takes part in the float solution
    int32_t partialFixing;         // 112
    int32_t reserved116;           // 116
    double kinematicThreshold;     // 120
    int32_t kinParamF;             // 128
    int32_t one132;                // 132
    int32_t zero136;               // 136
    int32_t ionoOption;            // 140
    int32_t tropoOption;           // 144: 2 = estimate a zenith troposphere unknown
    int32_t processingMode;        // 148: 0, 9, 10, 11 automatic; 1-8 fixed modes
    int32_t signalThresholds[11];  // 152
    int32_t reserved196;           // 196
    double temperatureC;           // 200
    double pressureHpa;            // 208
    double humidityPct;            // 216
    double grossErrorFactor;       // 224
    int32_t longBaselineFlag;      // 232: overwritten by the solver in its copy
    int32_t roverConstraint;       // 236
    double roverConstraintDivisor; // 240
    tag_SolveStation base;         // 248
    tag_SolveStation rover;        // 20520
    char reportPath[784];          // 40792
    double baseAntennaXyzM[3];     // 41576: written by the solver
    int32_t cancelWord;            // 41600: non-zero = stop
    uint32_t hLine;                // 41604: handle value of the line being processed
    int32_t kinematicStrategy;     // 41608
    int32_t statusWord;            // 41612: written before every progress message
    int32_t firstTime;             // 41616: whole seconds of GPS week
    int32_t lastTime;              // 41620
    int32_t intervalMs;            // 41624: written by the solver
    int32_t reserved41628;         // 41628
};
static_assert(sizeof(tagSOLVEINFO) == 41632);
static_assert(offsetof(tagSOLVEINFO, hNotifyWindow) == 4);
static_assert(offsetof(tagSOLVEINFO, systemMask) == 12);
static_assert(offsetof(tagSOLVEINFO, maxEpochs) == 32);
static_assert(offsetof(tagSOLVEINFO, minEpochs) == 36);
static_assert(offsetof(tagSOLVEINFO, refSatellite) == 40);
static_assert(offsetof(tagSOLVEINFO, sampleIntervalMs) == 44);
static_assert(offsetof(tagSOLVEINFO, baseFileKind) == 48);
static_assert(offsetof(tagSOLVEINFO, roverFileKind) == 52);
static_assert(offsetof(tagSOLVEINFO, leapSeconds) == 56);
static_assert(offsetof(tagSOLVEINFO, bdsTimeOffsetS) == 64);
static_assert(offsetof(tagSOLVEINFO, galTimeOffsetS) == 72);
static_assert(offsetof(tagSOLVEINFO, value80) == 80);
static_assert(offsetof(tagSOLVEINFO, elevationCutoffRad) == 88);
static_assert(offsetof(tagSOLVEINFO, kinParamG) == 100);
static_assert(offsetof(tagSOLVEINFO, useCode) == 108);
static_assert(offsetof(tagSOLVEINFO, partialFixing) == 112);
static_assert(offsetof(tagSOLVEINFO, kinematicThreshold) == 120);
static_assert(offsetof(tagSOLVEINFO, kinParamF) == 128);
static_assert(offsetof(tagSOLVEINFO, ionoOption) == 140);
static_assert(offsetof(tagSOLVEINFO, tropoOption) == 144);
static_assert(offsetof(tagSOLVEINFO, processingMode) == 148);
static_assert(offsetof(tagSOLVEINFO, signalThresholds) == 152);
static_assert(offsetof(tagSOLVEINFO, temperatureC) == 200);
static_assert(offsetof(tagSOLVEINFO, pressureHpa) == 208);
static_assert(offsetof(tagSOLVEINFO, humidityPct) == 216);
static_assert(offsetof(tagSOLVEINFO, grossErrorFactor) == 224);
static_assert(offsetof(tagSOLVEINFO, longBaselineFlag) == 232);
static_assert(offsetof(tagSOLVEINFO, roverConstraint) == 236);
static_assert(offsetof(tagSOLVEINFO, roverConstraintDivisor) == 240);
static_assert(offsetof(tagSOLVEINFO, base) == 248);
static_assert(offsetof(tagSOLVEINFO, rover) == 20520);
static_assert(offsetof(tagSOLVEINFO, reportPath) == 40792);
static_assert(offsetof(tagSOLVEINFO, baseAntennaXyzM) == 41576);
static_assert(offsetof(tagSOLVEINFO, cancelWord) == 41600);
static_assert(offsetof(tagSOLVEINFO, hLine) == 41604);
static_assert(offsetof(tagSOLVEINFO, kinematicStrategy) == 41608);
static_assert(offsetof(tagSOLVEINFO, statusWord) == 41612);
static_assert(offsetof(tagSOLVEINFO, firstTime) == 41616);
static_assert(offsetof(tagSOLVEINFO, lastTime) == 41620);
static_assert(offsetof(tagSOLVEINFO, intervalMs) == 41624);

/// Whether a baseline of this length (m, between the two stations' marks of
/// the solve record) is one for fast static, the two-carrier short-baseline
/// mode: the solver's automatic choice takes it under 10 km, a float of both
/// carriers is trusted as far as one carrier's there only, and the caller
/// tries fast static again where nothing else fixed only on such lengths.
/// Beyond them the ionosphere no longer cancels between the stations, and
/// two carriers' integers taken together are least sure.
inline bool IsFastStaticLength(double baselineM) { return baselineM < 10000.0; }

// ---------------------------------------------------------------------------
// Records the solver fills for the caller
// ---------------------------------------------------------------------------

/// One solution row (144 bytes): one per run of equal solution types.
struct tag_ServerResult {
    int32_t unset0;                // 0
    int32_t solutionType;          // 4: 3 float, 5 fixed
    int32_t ratioX10;              // 8
    int32_t rejectedPct;           // 12
    int32_t iterations;            // 16
    int32_t unset20;               // 20
    double roverLatRad;            // 24: rover ground mark, WGS-84
    double roverLonRad;            // 32
    double roverHeightM;           // 40
    double rmsM;                   // 48
    double dXyzM[3];               // 56: rover minus base ground mark, ECEF
    double varXyz[3];              // 80: variances of dX, dY, dZ
    double covXY;                  // 104
    double covYZ;                  // 112
    double covXZ;                  // 120
    uint8_t unset128[16];          // 128
};
static_assert(sizeof(tag_ServerResult) == 144);
static_assert(offsetof(tag_ServerResult, solutionType) == 4);
static_assert(offsetof(tag_ServerResult, ratioX10) == 8);
static_assert(offsetof(tag_ServerResult, rejectedPct) == 12);
static_assert(offsetof(tag_ServerResult, iterations) == 16);
static_assert(offsetof(tag_ServerResult, roverLatRad) == 24);
static_assert(offsetof(tag_ServerResult, rmsM) == 48);
static_assert(offsetof(tag_ServerResult, dXyzM) == 56);
static_assert(offsetof(tag_ServerResult, varXyz) == 80);
static_assert(offsetof(tag_ServerResult, covXY) == 104);
static_assert(offsetof(tag_ServerResult, covXZ) == 120);

/// Residuals of one epoch and satellite group (556 bytes). Entries are
/// millimetres clamped to -30000..30000; an absent entry holds -32768.
struct tag_ServerResidual {
    int32_t recordSize;            // 0: 556
    int32_t timeMs;                // 4: milliseconds of GPS week
    uint8_t hasResiduals;          // 8: 4 when the record holds residuals
    uint8_t satCount;              // 9: at most 60
    uint8_t sats[60];              // 10
    uint8_t firstPresent;          // 70
    uint8_t secondPresent;         // 71
    uint8_t zero72;                // 72
    uint8_t unset73;               // 73
    int16_t firstMm[60];           // 74
    int16_t secondMm[60];          // 194
    int16_t thirdMm[60];           // 314: every entry -32768
    uint8_t unset434[122];         // 434
};
static_assert(sizeof(tag_ServerResidual) == 556);
static_assert(offsetof(tag_ServerResidual, timeMs) == 4);
static_assert(offsetof(tag_ServerResidual, hasResiduals) == 8);
static_assert(offsetof(tag_ServerResidual, satCount) == 9);
static_assert(offsetof(tag_ServerResidual, sats) == 10);
static_assert(offsetof(tag_ServerResidual, firstPresent) == 70);
static_assert(offsetof(tag_ServerResidual, zero72) == 72);
static_assert(offsetof(tag_ServerResidual, firstMm) == 74);
static_assert(offsetof(tag_ServerResidual, secondMm) == 194);
static_assert(offsetof(tag_ServerResidual, thirdMm) == 314);
static_assert(offsetof(tag_ServerResidual, unset434) == 434);

/// Position error of one epoch against the solution (48 bytes).
struct tag_ServerPosition {
    double zero0;                  // 0
    double timeS;                  // 8: seconds of GPS week
    double dLatRad;                // 16
    double dLonRad;                // 24
    double dHeightM;               // 32
    double rmsM;                   // 40
};
static_assert(sizeof(tag_ServerPosition) == 48);
static_assert(offsetof(tag_ServerPosition, timeS) == 8);
static_assert(offsetof(tag_ServerPosition, dLatRad) == 16);
static_assert(offsetof(tag_ServerPosition, dHeightM) == 32);
static_assert(offsetof(tag_ServerPosition, rmsM) == 40);

/// One satellite compared with its class reference at one epoch of the
/// observation analysis (128 bytes); its address reaches the caller through
/// the callback (kind 1) and is valid during that call only. Bytes marked
/// unset are not written.
struct PairAnalysisRecord {
    int32_t unset0;                // 0
    int32_t refSat;                // 4: satellite index of the reference
    int32_t sat;                   // 8: satellite index of the analysed satellite
    int32_t unset12;               // 12
    double time;                   // 16: seconds of GPS week
    int32_t seconds;               // 24: since the analysis start
    int16_t kind;                  // 28: 7 filled, 0 class not recognised
    int16_t unset30;               // 30
    int32_t codes[6];              // 32: signal code per value, 0 = none
    uint8_t unset56[16];           // 56
    double values[6];              // 72: codes of slots 0-2 (m), phases of slots 0-2 (cycles)
    double zero120;                // 120
};
static_assert(sizeof(PairAnalysisRecord) == 128);
static_assert(offsetof(PairAnalysisRecord, refSat) == 4);
static_assert(offsetof(PairAnalysisRecord, sat) == 8);
static_assert(offsetof(PairAnalysisRecord, time) == 16);
static_assert(offsetof(PairAnalysisRecord, seconds) == 24);
static_assert(offsetof(PairAnalysisRecord, kind) == 28);
static_assert(offsetof(PairAnalysisRecord, codes) == 32);
static_assert(offsetof(PairAnalysisRecord, values) == 72);
static_assert(offsetof(PairAnalysisRecord, zero120) == 120);

/// Single point position and visibility counts (1792 bytes). Bytes the
/// solver does not write keep what the caller put there.
struct tag_SinglePosition {
    uint8_t reserved0[4];          // 0
    int16_t satsUsed;              // 4
    int16_t gpsWithOrbit;          // 6
    int16_t bdsWithOrbit;          // 8: 141-203
    int16_t bds159to198;           // 10
    int16_t bds159to203;           // 12
    int16_t gloAbove;              // 14
    int16_t galAbove;              // 16
    int16_t gpsObserved;           // 18
    int16_t bdsObserved;           // 20: 141-203
    int16_t bdsSet2Observed;       // 22: 211-273
    int16_t bdsSet3Observed;       // 24: 281-343
    int16_t gloObserved;           // 26
    int16_t galObserved;           // 28
    int16_t gpsWeek;               // 30
    double secondOfWeek;           // 32
    double sigma0M;                // 40
    double reserved48;             // 48
    double qXX;                    // 56
    double qXY;                    // 64
    double qXZ;                    // 72
    double qYY;                    // 80
    double qYZ;                    // 88
    double qZZ;                    // 96
    double xyzM[3];                // 104
    double clockS[4];              // 128: one per clock unknown, in unknown order
    uint8_t reserved160[28];       // 160
    uint8_t aboveCutoff[801];      // 188: [s] = 1 when satellite s is above the cut-off
    uint8_t observed[801];         // 989: [s] = 1 when the epoch observed s above the cut-off
    uint8_t reserved1790[2];       // 1790
};
static_assert(sizeof(tag_SinglePosition) == 1792);
static_assert(offsetof(tag_SinglePosition, satsUsed) == 4);
static_assert(offsetof(tag_SinglePosition, gpsWithOrbit) == 6);
static_assert(offsetof(tag_SinglePosition, galObserved) == 28);
static_assert(offsetof(tag_SinglePosition, gpsWeek) == 30);
static_assert(offsetof(tag_SinglePosition, secondOfWeek) == 32);
static_assert(offsetof(tag_SinglePosition, sigma0M) == 40);
static_assert(offsetof(tag_SinglePosition, qXX) == 56);
static_assert(offsetof(tag_SinglePosition, qXY) == 64);
static_assert(offsetof(tag_SinglePosition, qXZ) == 72);
static_assert(offsetof(tag_SinglePosition, qYY) == 80);
static_assert(offsetof(tag_SinglePosition, qYZ) == 88);
static_assert(offsetof(tag_SinglePosition, qZZ) == 96);
static_assert(offsetof(tag_SinglePosition, xyzM) == 104);
static_assert(offsetof(tag_SinglePosition, clockS) == 128);
static_assert(offsetof(tag_SinglePosition, aboveCutoff) == 188);
static_assert(offsetof(tag_SinglePosition, observed) == 989);

/// The solver's report (68840 bytes), handed to the caller with every
/// progress message. Tables are a count followed by parallel columns of fixed
/// capacity; rows beyond the count are undefined.
struct tag_BaselineReport {
    int32_t reportKind;            // 0: 4
    int32_t statusCode;            // 4
    int32_t errorCode;             // 8
    int32_t errorValue;            // 12
    int32_t zero16;                // 16
    int32_t startTicks;            // 20
    int32_t procMode;              // 24
    int32_t tropoSetting;          // 28
    int32_t ionoSetting;           // 32
    int32_t firstTime;             // 36
    int32_t lastTime;              // 40
    int32_t timeSpan;              // 44
    double interval;               // 48
    char baseText[3][32];          // 56
    double baseAntennaHeightM;     // 152
    double baseMarkBlh[3];         // 160: lat, lon (rad), height (m)
    char roverText[3][32];         // 184
    double roverAntennaHeightM;    // 280
    double roverMarkBlh[3];        // 288
    int32_t zero312;               // 312
    uint8_t unwritten316[3600];    // 316

    int32_t arcRows;               // 3916: at most 60
    uint8_t arcSat[60];            // 3920
    int32_t arcFirst[60];          // 3980
    int32_t arcLast[60];           // 4220
    int32_t arcCount[60];          // 4460
    int32_t arcFirstTime[60];      // 4700
    int32_t arcLastTime[60];       // 4940
    int8_t gloSlots[24];           // 5180
    int8_t gloChannels[24];        // 5204
    uint8_t unwritten5228[20];     // 5228
    int32_t intakeCounters[4];     // 5248

    int32_t slipRows;              // 5264: at most 600
    uint8_t slipSat[600];          // 5268
    uint8_t slipRefSat[600];       // 5868
    uint8_t slipCarrier[600];      // 6468
    uint8_t slipPasses[600];       // 7068
    int32_t slipFirst[600];        // 7668
    int32_t slipLast[600];         // 10068
    int32_t slipUsable[600];       // 12468
    int32_t slipRepaired[600];     // 14868
    int32_t slipMarked[600];       // 17268
    double slipRmsCycles[600];     // 19672

    int32_t ionoRows;              // 24472: at most 600
    uint8_t ionoSat[600];          // 24476
    uint8_t ionoCombination[600];  // 25076
    uint8_t ionoRejected[600];     // 25676
    int32_t ionoFirst[600];        // 26276
    int32_t ionoLast[600];         // 28676
    double ionoRangeM[600];        // 31080
    double ionoRateMS[600];        // 35880

    int32_t summaryRows;           // 40680: at most 5
    int32_t summaryKind[5];        // 40684
    uint8_t unwritten40704[20];    // 40704
    int32_t summarySats[5];        // 40724
    int32_t summaryAccepted[5];    // 40744
    int32_t summaryRejected[5];    // 40764
    double summarySigma0M[5];      // 40784
    double summaryTropoM[5];       // 40824
    uint8_t unwritten40864[40];    // 40864
    double summaryDx[5];           // 40904
    double summaryDy[5];           // 40944
    double summaryDz[5];           // 40984
    double summaryLength[5];       // 41024
    double summaryBaseLat[5];      // 41064
    double summaryBaseLon[5];      // 41104
    double summaryBaseHeight[5];   // 41144
    double summaryRoverLat[5];     // 41184
    double summaryRoverLon[5];     // 41224
    double summaryRoverHeight[5];  // 41264
    double summaryBaseX[5];        // 41304
    double summaryBaseY[5];        // 41344
    double summaryBaseZ[5];        // 41384
    double summaryRoverX[5];       // 41424
    double summaryRoverY[5];       // 41464
    double summaryRoverZ[5];       // 41504
    double summaryQXX[5];          // 41544
    double summaryQXY[5];          // 41584
    double summaryQXZ[5];          // 41624
    double summaryQYY[5];          // 41664
    double summaryQYZ[5];          // 41704
    double summaryQZZ[5];          // 41744

    int32_t ambRows5;              // 41784: at most 300
    uint8_t unwritten41788[12];    // 41788
    uint8_t amb5Sat[300];          // 41800
    uint8_t amb5Flag[300];         // 42100
    int32_t amb5Best[300];         // 42400: best minus rounded float
    int32_t amb5Second[300];       // 43600: second-best minus rounded float
    int32_t amb5BestInt[300];      // 44800
    double amb5Float[300];         // 46000
    double amb5Sigma[300];         // 48400
    int32_t ambRows;               // 50800: at most 600
    uint8_t ambLastKind;           // 50804
    uint8_t unwritten50805[19];    // 50805
    uint8_t ambSat[600];           // 50824
    uint8_t ambFlag[600];          // 51424
    int32_t ambBest[600];          // 52024
    int32_t ambSecond[600];        // 54424
    int32_t ambBestInt[600];       // 56824
    double ambFloat[600];          // 59224
    double ambSigma[600];          // 64024
    double gloBias;                // 68824
    int32_t seriesAccepted;        // 68832
    int32_t seriesRejected;        // 68836
};
static_assert(sizeof(tag_BaselineReport) == 68840);
static_assert(offsetof(tag_BaselineReport, statusCode) == 4);
static_assert(offsetof(tag_BaselineReport, errorCode) == 8);
static_assert(offsetof(tag_BaselineReport, errorValue) == 12);
static_assert(offsetof(tag_BaselineReport, startTicks) == 20);
static_assert(offsetof(tag_BaselineReport, procMode) == 24);
static_assert(offsetof(tag_BaselineReport, firstTime) == 36);
static_assert(offsetof(tag_BaselineReport, timeSpan) == 44);
static_assert(offsetof(tag_BaselineReport, interval) == 48);
static_assert(offsetof(tag_BaselineReport, baseText) == 56);
static_assert(offsetof(tag_BaselineReport, baseAntennaHeightM) == 152);
static_assert(offsetof(tag_BaselineReport, baseMarkBlh) == 160);
static_assert(offsetof(tag_BaselineReport, roverText) == 184);
static_assert(offsetof(tag_BaselineReport, roverAntennaHeightM) == 280);
static_assert(offsetof(tag_BaselineReport, roverMarkBlh) == 288);
static_assert(offsetof(tag_BaselineReport, zero312) == 312);
static_assert(offsetof(tag_BaselineReport, arcRows) == 3916);
static_assert(offsetof(tag_BaselineReport, arcSat) == 3920);
static_assert(offsetof(tag_BaselineReport, arcFirst) == 3980);
static_assert(offsetof(tag_BaselineReport, arcLast) == 4220);
static_assert(offsetof(tag_BaselineReport, arcCount) == 4460);
static_assert(offsetof(tag_BaselineReport, arcFirstTime) == 4700);
static_assert(offsetof(tag_BaselineReport, arcLastTime) == 4940);
static_assert(offsetof(tag_BaselineReport, gloSlots) == 5180);
static_assert(offsetof(tag_BaselineReport, gloChannels) == 5204);
static_assert(offsetof(tag_BaselineReport, intakeCounters) == 5248);
static_assert(offsetof(tag_BaselineReport, slipRows) == 5264);
static_assert(offsetof(tag_BaselineReport, slipSat) == 5268);
static_assert(offsetof(tag_BaselineReport, slipRefSat) == 5868);
static_assert(offsetof(tag_BaselineReport, slipCarrier) == 6468);
static_assert(offsetof(tag_BaselineReport, slipPasses) == 7068);
static_assert(offsetof(tag_BaselineReport, slipFirst) == 7668);
static_assert(offsetof(tag_BaselineReport, slipLast) == 10068);
static_assert(offsetof(tag_BaselineReport, slipUsable) == 12468);
static_assert(offsetof(tag_BaselineReport, slipRepaired) == 14868);
static_assert(offsetof(tag_BaselineReport, slipMarked) == 17268);
static_assert(offsetof(tag_BaselineReport, slipRmsCycles) == 19672);
static_assert(offsetof(tag_BaselineReport, ionoRows) == 24472);
static_assert(offsetof(tag_BaselineReport, ionoSat) == 24476);
static_assert(offsetof(tag_BaselineReport, ionoCombination) == 25076);
static_assert(offsetof(tag_BaselineReport, ionoRejected) == 25676);
static_assert(offsetof(tag_BaselineReport, ionoFirst) == 26276);
static_assert(offsetof(tag_BaselineReport, ionoLast) == 28676);
static_assert(offsetof(tag_BaselineReport, ionoRangeM) == 31080);
static_assert(offsetof(tag_BaselineReport, ionoRateMS) == 35880);
static_assert(offsetof(tag_BaselineReport, summaryRows) == 40680);
static_assert(offsetof(tag_BaselineReport, summaryKind) == 40684);
static_assert(offsetof(tag_BaselineReport, summarySats) == 40724);
static_assert(offsetof(tag_BaselineReport, summaryAccepted) == 40744);
static_assert(offsetof(tag_BaselineReport, summaryRejected) == 40764);
static_assert(offsetof(tag_BaselineReport, summarySigma0M) == 40784);
static_assert(offsetof(tag_BaselineReport, summaryTropoM) == 40824);
static_assert(offsetof(tag_BaselineReport, summaryDx) == 40904);
static_assert(offsetof(tag_BaselineReport, summaryDy) == 40944);
static_assert(offsetof(tag_BaselineReport, summaryDz) == 40984);
static_assert(offsetof(tag_BaselineReport, summaryLength) == 41024);
static_assert(offsetof(tag_BaselineReport, summaryBaseLat) == 41064);
static_assert(offsetof(tag_BaselineReport, summaryRoverLat) == 41184);
static_assert(offsetof(tag_BaselineReport, summaryBaseX) == 41304);
static_assert(offsetof(tag_BaselineReport, summaryRoverX) == 41424);
static_assert(offsetof(tag_BaselineReport, summaryRoverZ) == 41504);
static_assert(offsetof(tag_BaselineReport, summaryQXX) == 41544);
static_assert(offsetof(tag_BaselineReport, summaryQZZ) == 41744);
static_assert(offsetof(tag_BaselineReport, ambRows5) == 41784);
static_assert(offsetof(tag_BaselineReport, amb5Sat) == 41800);
static_assert(offsetof(tag_BaselineReport, amb5Flag) == 42100);
static_assert(offsetof(tag_BaselineReport, amb5Best) == 42400);
static_assert(offsetof(tag_BaselineReport, amb5Second) == 43600);
static_assert(offsetof(tag_BaselineReport, amb5BestInt) == 44800);
static_assert(offsetof(tag_BaselineReport, amb5Float) == 46000);
static_assert(offsetof(tag_BaselineReport, amb5Sigma) == 48400);
static_assert(offsetof(tag_BaselineReport, ambRows) == 50800);
static_assert(offsetof(tag_BaselineReport, ambLastKind) == 50804);
static_assert(offsetof(tag_BaselineReport, ambSat) == 50824);
static_assert(offsetof(tag_BaselineReport, ambFlag) == 51424);
static_assert(offsetof(tag_BaselineReport, ambBest) == 52024);
static_assert(offsetof(tag_BaselineReport, ambSecond) == 54424);
static_assert(offsetof(tag_BaselineReport, ambBestInt) == 56824);
static_assert(offsetof(tag_BaselineReport, ambFloat) == 59224);
static_assert(offsetof(tag_BaselineReport, ambSigma) == 64024);
static_assert(offsetof(tag_BaselineReport, gloBias) == 68824);
static_assert(offsetof(tag_BaselineReport, seriesAccepted) == 68832);
static_assert(offsetof(tag_BaselineReport, seriesRejected) == 68836);

// ---------------------------------------------------------------------------
// The exported class and its callback
// ---------------------------------------------------------------------------

/// Progress and error callback. kind 1: work memory released (a = 0), or an
/// analysed satellite record (a = its address); kind 2: a solve ended with the
/// negative error code a (two's complement: read it as (intptr_t)a); a step
/// that ends it before any result row gives -1001 (arc screening), -1002
/// (wide-lane pass) or -1003 (final pass); kind 3:
/// a = 50300, b = address of the solver's tag_BaselineReport, valid during
/// the call only. The address arguments are pointer-sized so that no address
/// is cut on a 64-bit system. The result is ignored.
using SolveCallback = int (*)(void* owner, int kind, uintptr_t a, uintptr_t b);

namespace basalt { class XVectorSolve; }

/// The static baseline solver: one baseline at a time. Records handed in are
/// copied; results are copied into caller buffers. Every method returns 0 when
/// no baseline exists. Exceptions leaving a method are ints only.
class BASALT_API CBasaltdll {
public:
    CBasaltdll() = default;
    // The object owns its solver; a copy would delete it twice.
    CBasaltdll(const CBasaltdll&) = delete;
    CBasaltdll& operator=(const CBasaltdll&) = delete;
    virtual ~CBasaltdll();

    bool CreateBaseline(void* owner, const tagSOLVEINFO* info, SolveCallback cb);
    int RemoveBaseline();
    int SolveBaseline(uint16_t type, tag_StaticEpoch* epoch);
    int32_t SetParameter(uint16_t id, uint32_t value);
    int32_t GetParameter(uint16_t id);
    int SetStaticFreq(int sat, int f1Hz, int f2Hz, int f3Hz);
    int CreateSatArray(uint16_t n, const uint16_t* sats);
    int AddEphemeris(const tag_ServerEphemeris* eph);
    int AddEphemerisGLO(const tag_TeshGloEphemeris* eph);
    int SendEpochOrbit(int32_t index, uint16_t n, const uint16_t* sats, const tagEpochOrbit* block);
    int AddEpoch(uint16_t type, tag_StaticEpoch* base, tag_StaticEpoch* rover);
    int AddEpochDiff(uint16_t type, tag_StaticEpoch* epoch);
    int AnalyseTwoEpoch(uint16_t type, tag_StaticEpoch* first, tag_StaticEpoch* second);
    int SinglePosition(uint16_t type, tag_StaticEpoch* epoch, tag_SinglePosition* out);
    int SinglePositionForAnalyse(uint16_t type, tag_StaticEpoch* epoch, tag_SinglePosition* out);
    int GetResult(int i, tag_ServerResult* out);
    int GetResidual(int i, tag_ServerResidual* out);
    int GetResidualAbstract(int i);
    int GetPositionError(int i, tag_ServerPosition* out);
    int GetSatelliteUsedAbstract(int sat);
    int GetSatelliteUsedMsg(int sat, uint16_t* codes, uint32_t* values);
    int GetSatellitePos(uint8_t sat, double t, double* x, double* y, double* z);
    int GetBaselineReport(tag_BaselineReport* out);

private:
    basalt::XVectorSolve* m_solver = nullptr;
};
