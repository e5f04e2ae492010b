// Kinradll: the kinematic (epoch-by-epoch RTK) solver library.
//
// The only public face is CKinradll. The main program creates one object per
// kinematic run, hands it the baseline settings, the carrier plan and a
// stream of framed raw receiver messages, and after each completed epoch asks
// for one step, whose result it reads from records that the library owns.
//
// This header compiles on its own with the standard headers only. Records the
// main program fills (baseline description, ephemerides, message bodies) are
// passed through by pointer and only declared here.
#ifndef VESTREL_KINRADLL_H
#define VESTREL_KINRADLL_H

#include <cstddef>
#include <cstdint>

#define KINRA_EXPORT __attribute__((visibility("default")))

// Filled by the main program; the library reads them through their pointers.
// tag_ServerEphemeris (264 bytes) is defined by Basaltdll.h, which takes the
// same record; this library reads its bytes by the documented offsets.
struct _KINRABaseline;
struct tag_ServerEphemeris;
struct __M918MesTotal;
struct __M919MesTotal;
struct __RTK_RESULT;

// One GLONASS broadcast ephemeris (152 bytes): the body of message 723
// shifted by 4 bytes, plus the valid word. Handed to SendOneGloEphemToKinra
// with the ephemeris time in milliseconds and tb as the 15-minute issue
// number; the call converts both in place to seconds.
struct __M723DATA {
    uint8_t  reserved0[4];
    uint16_t satNumber;            // 38..61
    uint16_t channelPlus7;         // frequency channel k + 7
    uint8_t  satType;
    uint8_t  reserved9;
    uint16_t week;
    uint32_t ephTime;              // GPS seconds of week (ms before intake)
    uint32_t timeOffset;
    uint16_t nt;
    uint8_t  reserved22[2];
    int32_t  tb;                   // s of the GLONASS day (issue before intake)
    uint32_t health;
    double   position[3];          // m, PZ-90, at tb
    double   velocity[3];          // m/s
    double   acceleration[3];      // m/s^2, luni-solar
    double   tauN;                 // s
    double   deltaTauN;            // s, inter-frequency delay
    double   gammaN;
    uint32_t tk;
    uint32_t p;
    uint32_t ft;
    uint32_t age;
    uint32_t flags;
    int32_t  valid;                // 1 after decoding
};
static_assert(sizeof(__M723DATA) == 152);
static_assert(offsetof(__M723DATA, satNumber) == 4);
static_assert(offsetof(__M723DATA, ephTime) == 12);
static_assert(offsetof(__M723DATA, tb) == 24);
static_assert(offsetof(__M723DATA, position) == 32);
static_assert(offsetof(__M723DATA, deltaTauN) == 112);
static_assert(offsetof(__M723DATA, tk) == 128);
static_assert(offsetof(__M723DATA, valid) == 148);

// One epoch package of the message-driven step solution (5184 bytes). The
// library fills it while AddOneMsg runs and sets epochReady when a step waits
// for AddOneStep; the main program tests epochReady.
struct tag_StepModel {
    uint8_t  reserved0[4];
    uint8_t  systemStatus[4];      // GPS/QZSS, BDS, GLONASS, Galileo; 4 = base corrections present
    uint8_t  clockJumpCounter;
    uint8_t  reserved9[2];
    uint8_t  epochReady;           // non-zero: a complete step waits for AddOneStep
    int32_t  stepMode;             // 4 = fixed step
    uint8_t  reserved16[4];
    uint32_t callerWord;           // kept unchanged when the library clears the record
    int32_t  stepCountA;           // copied to result offset 20
    int32_t  stepCountB;           // copied to result offset 24
    uint8_t  reserved32[16];
    float    floatSigmaM;
    uint8_t  reserved52[4];
    double   epochTimeS;           // GPS seconds of week, 0 = no epoch
    double   stepSigmaM;
    double   stepValue[2];         // the first gates code pseudo-observations
    uint8_t  reserved88[8];
    float    stepCovariance[6];    // xx, yy, zz, xy, xz, yz (m^2)
    uint8_t  reserved120[24];
    double   basePosM[3];          // ECEF X, Y, Z; copied to result offset 104
    double   roverApproxPosM[3];   // copied to result offset 32
    uint8_t  reserved192[16];
    int32_t  satCount;             // 0..40
    uint8_t  reserved212[4];
    double   codeTimeOffsetS;
    uint8_t  satIndex[40];         // kinematic satellite indexes 1..203
    uint8_t  elevationDeg[40];
    int32_t  azimuthDeg[40];
    uint8_t  perSatellite[4720];   // further per-satellite blocks of the step solution
};
static_assert(sizeof(tag_StepModel) == 5184);
static_assert(offsetof(tag_StepModel, systemStatus) == 4);
static_assert(offsetof(tag_StepModel, clockJumpCounter) == 8);
static_assert(offsetof(tag_StepModel, epochReady) == 11);
static_assert(offsetof(tag_StepModel, stepMode) == 12);
static_assert(offsetof(tag_StepModel, callerWord) == 20);
static_assert(offsetof(tag_StepModel, stepCountA) == 24);
static_assert(offsetof(tag_StepModel, stepCountB) == 28);
static_assert(offsetof(tag_StepModel, floatSigmaM) == 48);
static_assert(offsetof(tag_StepModel, epochTimeS) == 56);
static_assert(offsetof(tag_StepModel, stepSigmaM) == 64);
static_assert(offsetof(tag_StepModel, stepValue) == 72);
static_assert(offsetof(tag_StepModel, stepCovariance) == 96);
static_assert(offsetof(tag_StepModel, basePosM) == 144);
static_assert(offsetof(tag_StepModel, roverApproxPosM) == 168);
static_assert(offsetof(tag_StepModel, satCount) == 208);
static_assert(offsetof(tag_StepModel, codeTimeOffsetS) == 216);
static_assert(offsetof(tag_StepModel, satIndex) == 224);
static_assert(offsetof(tag_StepModel, elevationDeg) == 264);
static_assert(offsetof(tag_StepModel, azimuthDeg) == 304);
static_assert(offsetof(tag_StepModel, perSatellite) == 464);

// The per-epoch result of the RTK engine (528 bytes); cleared before every
// step. Solution types: 1 Single, 2 Diff, 3 Wide-Fix, 4 Fix, 5 Float,
// 6 Iono-Fix, 8 Extra-Wide, 14 Fix not yet confirmed, 21 bridge fix.
struct tag_RtkResult {
    uint8_t  flags;                // 16 = engine A filled the header; 0 = no solution
    uint8_t  solutionType;
    uint8_t  engineMode;
    uint8_t  holdByte;             // code-solution byte
    uint8_t  fixCheckLevel;        // 0..3
    uint8_t  reserved5[3];
    uint16_t checkWord2;
    uint16_t checkWord1;           // usable satellites x 256 plus check codes
    int32_t  searchInteger;
    int32_t  smoothingExponent;
    int32_t  stepCountA;           // from the step record's offset 24
    int32_t  stepCountB;           // from the step record's offset 28
    uint8_t  reserved28[4];
    double   roverApproxPosM[3];
    int32_t  headerFills;
    int32_t  dataAgeMs;            // 3600000 = no base data yet
    uint8_t  satCount;
    uint8_t  reserved65[4];
    uint8_t  fixConfidence;
    uint8_t  reserved70[2];
    float    codeRmsM;
    float    pdop;
    float    rdop;
    float    ratio;
    float    ionoScale;
    uint8_t  reserved92[4];
    double   timeS;                // GPS seconds of week
    double   basePosM[3];
    double   positionM[3];         // rover solution, ECEF
    uint8_t  reserved152[24];
    float    covariance[6];        // xx, yy, zz, xy, xz, yz (m^2)
    uint8_t  satIndex[40];
    uint8_t  freqStatus[3][40];
    uint8_t  reserved360[40];
    uint8_t  carrierListCount[3];
    uint8_t  carrierList[3][40];
    uint8_t  reserved523[5];
};
static_assert(sizeof(tag_RtkResult) == 528);
static_assert(offsetof(tag_RtkResult, holdByte) == 3);
static_assert(offsetof(tag_RtkResult, fixCheckLevel) == 4);
static_assert(offsetof(tag_RtkResult, checkWord2) == 8);
static_assert(offsetof(tag_RtkResult, checkWord1) == 10);
static_assert(offsetof(tag_RtkResult, smoothingExponent) == 16);
static_assert(offsetof(tag_RtkResult, stepCountA) == 20);
static_assert(offsetof(tag_RtkResult, stepCountB) == 24);
static_assert(offsetof(tag_RtkResult, roverApproxPosM) == 32);
static_assert(offsetof(tag_RtkResult, headerFills) == 56);
static_assert(offsetof(tag_RtkResult, dataAgeMs) == 60);
static_assert(offsetof(tag_RtkResult, satCount) == 64);
static_assert(offsetof(tag_RtkResult, fixConfidence) == 69);
static_assert(offsetof(tag_RtkResult, codeRmsM) == 72);
static_assert(offsetof(tag_RtkResult, ratio) == 84);
static_assert(offsetof(tag_RtkResult, timeS) == 96);
static_assert(offsetof(tag_RtkResult, basePosM) == 104);
static_assert(offsetof(tag_RtkResult, positionM) == 128);
static_assert(offsetof(tag_RtkResult, covariance) == 176);
static_assert(offsetof(tag_RtkResult, satIndex) == 200);
static_assert(offsetof(tag_RtkResult, freqStatus) == 240);
static_assert(offsetof(tag_RtkResult, carrierListCount) == 400);
static_assert(offsetof(tag_RtkResult, carrierList) == 403);

// One epoch of one receiver's observations for up to 40 satellites (3184
// bytes). Arrays of 40 are indexed by entry 0..satCount-1.
struct tag_RtkEpoch_V3 {
    uint8_t  sysMask1;             // bits 0-2 GPS f1-f3, 3-5 BDS f1-f3, 6-7 GLONASS f1-f2
    uint8_t  sysMask2;             // bits 0-2 Galileo f1-f3
    uint8_t  epochFlags;           // bit 0 time fraction present, bit 2 discard epoch, bit 4 (918) laid between measured base epochs
    uint8_t  epochAux;
    uint8_t  sysSignal[4];         // GPS, BDS, GLONASS, Galileo
    uint8_t  reserved8[4];
    int16_t  msgId;                // 918, 919 or 924
    int16_t  msgWord;
    int16_t  sourceKind;
    uint8_t  reserved18[2];
    int16_t  week;
    uint8_t  reserved22[2];
    double   clockTerms[4];
    double   timeGapS;
    int32_t  timeMs;
    int32_t  satCount;             // 0..40
    double   timeOfWeekS;
    uint8_t  reserved80[8];
    double   velocity[3];
    double   basePosM[3];
    int32_t  approxPos[3];
    uint8_t  reserved148[4];
    double   extraValues[3];
    uint8_t  reserved176[4];
    uint8_t  satId[40];            // 0 = entry dropped by a filter
    uint8_t  satReserved[40];
    uint8_t  sigFlags[3][40];
    int32_t  codeMetres[40];
    uint8_t  reserved540[4];
    double   code[3][40];          // m, 0 = absent
    double   carrier[3][40];       // message carrier units, 0 = absent
    uint8_t  snr[3][40];
    uint8_t  sigAux[3][40];
    uint8_t  baseSatByte[40];
    int16_t  baseSatWord[40];
    uint16_t lockCount[3][40];
    uint16_t satWord[40];
    int8_t   satElevation[40];     // whole degrees
};
static_assert(sizeof(tag_RtkEpoch_V3) == 3184);
static_assert(offsetof(tag_RtkEpoch_V3, msgId) == 12);
static_assert(offsetof(tag_RtkEpoch_V3, week) == 20);
static_assert(offsetof(tag_RtkEpoch_V3, clockTerms) == 24);
static_assert(offsetof(tag_RtkEpoch_V3, timeMs) == 64);
static_assert(offsetof(tag_RtkEpoch_V3, satCount) == 68);
static_assert(offsetof(tag_RtkEpoch_V3, timeOfWeekS) == 72);
static_assert(offsetof(tag_RtkEpoch_V3, velocity) == 88);
static_assert(offsetof(tag_RtkEpoch_V3, basePosM) == 112);
static_assert(offsetof(tag_RtkEpoch_V3, approxPos) == 136);
static_assert(offsetof(tag_RtkEpoch_V3, extraValues) == 152);
static_assert(offsetof(tag_RtkEpoch_V3, satId) == 180);
static_assert(offsetof(tag_RtkEpoch_V3, sigFlags) == 260);
static_assert(offsetof(tag_RtkEpoch_V3, codeMetres) == 380);
static_assert(offsetof(tag_RtkEpoch_V3, code) == 544);
static_assert(offsetof(tag_RtkEpoch_V3, carrier) == 1504);
static_assert(offsetof(tag_RtkEpoch_V3, snr) == 2464);
static_assert(offsetof(tag_RtkEpoch_V3, sigAux) == 2584);
static_assert(offsetof(tag_RtkEpoch_V3, baseSatByte) == 2704);
static_assert(offsetof(tag_RtkEpoch_V3, baseSatWord) == 2744);
static_assert(offsetof(tag_RtkEpoch_V3, lockCount) == 2824);
static_assert(offsetof(tag_RtkEpoch_V3, satWord) == 3064);
static_assert(offsetof(tag_RtkEpoch_V3, satElevation) == 3144);

// The exported solver object. Copies share one solver context; the context
// is released when the last object that shares it is destroyed. Construction
// throws std::bad_alloc when the context cannot be allocated; otherwise only
// ints (30, 40: vector and matrix errors) leave the exports.
class KINRA_EXPORT CKinradll {
public:
    CKinradll();
    CKinradll(const CKinradll& other);
    virtual ~CKinradll();
    CKinradll& operator=(const CKinradll& other);

    // Offers one framed raw receiver message (only the low 16 bits of len
    // are used); may fill step and set its ready byte.
    void AddOneMsg(tag_StepModel* step, unsigned char* msg, int len, char* log, int logSize);
    // Sends the elevation mask (whole degrees at byte offset 24) as command 3.
    void AddOneKINRABaseline(_KINRABaseline* baseline);
    void AddOneStep(tag_StepModel* step, tag_RtkResult* result, char* log, int logSize);
    void EncodeKinraHeader(unsigned char* buffer, unsigned int a, unsigned int b,
                           unsigned short c, double d);
    // The three carriers (Hz) held for satellite index sat; nothing when
    // freqs is null or sat lies outside 1..203.
    void GetBaselineFreq(unsigned char sat, int* freqs);
    // ">>> Kinra Version: 8.5.1.2651 <<<", truncated to size - 1 characters.
    void GetKinraVersion(char* buf, int size);
    tag_RtkEpoch_V3* QGetEpochHandle();
    tag_RtkResult* QGetResultHandle();
    tag_StepModel* QGetStepHandle();
    void SendCommandToKinra(int id, int value);
    void SendOneEphemerisToKinra(tag_ServerEphemeris* eph);
    void SendOneEpochToKinra(__M919MesTotal* epoch, __RTK_RESULT* result, char* log, int logSize);
    void SendOneGloEphemToKinra(__M723DATA* eph);
    void SendOneM918ToKinra(__M918MesTotal* base);
    // Sets the carriers (Hz) of satellite index sat (1..203; others ignored).
    void SetBaselineFreq(unsigned char sat, int f1, int f2, int f3);
    void SetKINRALogEnable(bool on);
    void SetKinraLogEnable(bool on);
    void SetKINRAViewEnable(bool on);
    void SetKinraViewEnable(bool on);
    void SetKINRAOutputFormat(int format);
    void SetKinraOutputFormat(int format);
    void SetupKinra(int a, int b);
    int TestAPI();
    // Value of query id 0..87; any other id gives 0.
    int iGetCommandOfKinra(int id);
    int iGetKinraSetup(int id);

private:
    void* m_context;               // opaque solver context, shared by copies
};

#endif
