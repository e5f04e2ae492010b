// The kinematic run's hold on the kinematic solver library: it owns the
// run's solver object, describes the baseline to it from the solve record,
// gives it the leap seconds and the BeiDou carriers, lets through only the
// ephemerides of the run's systems, and forwards the message and step calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Basaltdll.h"
#include "Kinradll.h"

// The baseline description the library takes (504 bytes). It crosses into
// the library, so its layout is fixed; the library reads the elevation mask.
struct _KINRABaseline {
    uint32_t systemMask;           // 0
    int32_t value4;                // 4: the record's +104
    int32_t strategy;              // 8
    int32_t strategy2;             // 12
    uint8_t zero16;                // 16
    uint8_t reserved17[3];
    int32_t zero20;                // 20
    int32_t elevationMaskDeg;      // 24
    uint8_t reserved28[4];
    double grossErrorFactor;       // 32
    float ten40;                   // 40
    uint8_t reserved44[4];
    double one48;                  // 48
    uint8_t tropoModel;            // 56
    uint8_t ionoModel;             // 57
    uint8_t reserved58[6];
    double zero64;                 // 64
    int32_t five72;                // 72
    int32_t zero76;                // 76
    int32_t zero80;                // 80
    uint8_t reserved84[4];
    uint8_t zero88[16];            // 88
    int32_t zero104;               // 104
    uint8_t reserved108[4];
    double zero112;                // 112
    uint8_t zero120;               // 120
    uint8_t reserved121[23];
    int32_t kinParamD;             // 144: the record's +20
    int32_t kinParamC;             // 148: the record's +24
    int32_t maxEpochs;             // 152
    int32_t minEpochs;             // 156
    int32_t refSatellite;          // 160
    int32_t sampleIntervalMs;      // 164
    double bdsTimeOffsetS;         // 168
    int32_t value176;              // 176: the record's +80
    uint8_t reserved180[4];
    int32_t kinParamG;             // 184: the record's +100
    uint8_t reserved188[4];
    double kinematicThreshold;     // 192
    int32_t kinParamF;             // 200: the record's +128
    uint8_t reserved204[12];
    double temperatureC;           // 216
    double pressureHpa;            // 224
    double humidityPct;            // 232
    int32_t longBaselineFlag;      // 240: the record's +232
    char reportPath[260];          // 244
};
static_assert(sizeof(_KINRABaseline) == 504);
static_assert(offsetof(_KINRABaseline, elevationMaskDeg) == 24);
static_assert(offsetof(_KINRABaseline, grossErrorFactor) == 32);
static_assert(offsetof(_KINRABaseline, tropoModel) == 56);
static_assert(offsetof(_KINRABaseline, kinParamD) == 144);
static_assert(offsetof(_KINRABaseline, bdsTimeOffsetS) == 168);
static_assert(offsetof(_KINRABaseline, kinematicThreshold) == 192);
static_assert(offsetof(_KINRABaseline, temperatureC) == 216);
static_assert(offsetof(_KINRABaseline, humidityPct) == 232);
static_assert(offsetof(_KINRABaseline, longBaselineFlag) == 240);
static_assert(offsetof(_KINRABaseline, reportPath) == 244);

// The description of the record's run.
void FillKinraBaseline(const tagSOLVEINFO& info, _KINRABaseline& baseline);

class CKinraWrapper {
public:
    CKinraWrapper();
    ~CKinraWrapper();
    CKinraWrapper(const CKinraWrapper&) = delete;
    CKinraWrapper& operator=(const CKinraWrapper&) = delete;

    // Makes the library object for the record's run; false when it cannot
    // be made. Called once per wrapper.
    bool Create(const tagSOLVEINFO* info);
    void SetBdsFrequencies();
    // The library's settings 0..79, five to a line.
    std::string DumpConfig();

    void SendEphemeris(tag_ServerEphemeris* eph);
    bool AcceptsEphemeris(const tag_ServerEphemeris* eph) const;
    void SendGloEphemeris(__M723DATA* eph);

    void AddOneMsg(tag_StepModel* step, unsigned char* msg, int length, char* log, int logSize);
    void AddOneStep(tag_StepModel* step, tag_RtkResult* result, char* log, int logSize);
    void GetBaselineFreq(unsigned char sat, int* freqs);
    tag_RtkEpoch_V3* QGetEpochHandle();
    tag_RtkResult* QGetResultHandle();
    tag_StepModel* QGetStepHandle();
    void SendOneM918(__M918MesTotal* base);
    void SendOneEpoch(__M919MesTotal* epoch, __RTK_RESULT* result, char* log, int logSize);
    // The library object lives until the wrapper goes.
    void Release() {}

    bool HasSolver() const { return m_solver != nullptr; }
    // The library's setting (0 without a library object).
    int GetSetting(int id);

private:
    std::unique_ptr<CKinradll> m_solver;
    uint32_t m_systemMask = 0;
};
