// The settings record of one solver context: one numbered vocabulary shared
// by commands (id + integer value) and queries (id -> integer). The ids that
// address the engines, the satellite model or the context itself are
// dispatched by the context; this record answers the rest.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

class RtkSettings {
public:
    // Restores the reset values; mode becomes the data profile (query 6).
    // Fields without a reset value (setting 63, the channel words) stay.
    void Reset(int mode);

    // Executes a command that only touches this record. Returns false when
    // the id is not one of those (the context handles it or ignores it).
    bool Command(int id, int value);
    // Answers a query that this record holds; false when it holds none.
    bool Query(int id, int& answer) const;

    // Command 2: stores setting 2, returns whether it changed.
    bool SetSingleFrequency(int value);
    // Commands 9 and 12: a base-check value within -29999..29999 that
    // differs from the stored one is taken; returns whether it changed.
    bool SetBaseCheckB(int value);
    bool SetBaseCheckA(int value);
    // Command 15: both base checks to the fixed marker value.
    void MarkBaseChecks();

    // Setting 74 and the second window derived from it.
    void SetAmbWindow(int value);
    int GetSecondWindow() const { return m_secondWindow; }

    // Whether every system-mask bit of a system code is set.
    bool IsSystemEnabled(int code) const;
    // Age in milliseconds within the data-age limit (5 ms with a fixed-age
    // satellite model, else setting 24 seconds).
    bool DataAgeOk(int fixedAge, int ageMs) const;

    void SetChannelWord(int index, int16_t k);
    int16_t GetWordAt(int index) const;
    void SetSatByte(int index, uint8_t b);
    uint8_t GetSatByte(int index) const;
    // Setting 75's user reference satellite of a system code 0..4, else 0.
    int GetSystemByte(int code) const;

    int GetValue912() const { return m_setting2; }
    // Ambiguity resolution on (no command changes it).
    int GetValue212() const { return m_resolveAmbs; }
    int GetValue200() const { return m_elevationMaskDeg; }
    int GetValue8() const { return m_processingMode; }
    int GetValue188() const { return m_setting10; }
    int GetValue180() const { return m_setting14; }
    int GetValue280() const { return m_setting76; }
    int GetValue256() const { return m_setting27; }
    int GetOption49() const { return m_setting49; }
    int GetOption72() const { return m_setting72; }
    void SetOption25(int value) { m_setting25 = value; }
    void SetOption48(int value) { m_knownBase.flag = value != 0 ? 1 : 0; }
    // Square root of the Earth's gravitational parameter that a satellite's
    // broadcast orbit is defined with, m^1.5/s: GPS's 3.986005e14 m^3/s^2,
    // and for Galileo and BDS their own 3.986004418e14 (Galileo OS SIS ICD,
    // BDS ICD). GPS's value for those would move them up to 1.3 m along the
    // orbit 80 minutes from the reference time.
    static double GetMuRoot(int satIndex)
    {
        const bool galileo = satIndex >= 71 && satIndex <= 106;
        const bool bds = satIndex >= 141 && satIndex <= 203;
        return galileo || bds ? 19964980.385665298 : 19964981.843217388;
    }
    // BDS time runs this far behind GPS time (s); no command changes it.
    static double GetBdsTimeOffset() { return 14.0; }
    int GetLeapSeconds() const { return m_leapSeconds; }
    void SetLeapSeconds(int value) { m_leapSeconds = value; }
    int GetDataProfile() const { return m_dataProfile; }
    void SetDataProfile(int value) { m_dataProfile = value; }
    uint32_t GetSystemMask() const { return m_systemMask; }
    double GetRefResidualLimit() const { return m_refResidualLimit; }
    int GetFloatTimeLimit() const { return m_floatTimeLimitS; }
    void SetFloatTimeLimit(int seconds) { m_floatTimeLimitS = seconds; }
    // Whether a position lies within limitSq (m²) of the known base; never
    // in mode 4. A known base that the position has left is switched off.
    bool IsNearKnownBase(int mode, const Vec3& position, double limitSq);
    const SavedPosition& GetKnownBasePosition() const { return m_knownBase; }
    SavedPosition& KnownBasePosition() { return m_knownBase; }
    int GetBaseCheckA() const { return m_baseCheckA; }
    int GetBaseCheckB() const { return m_baseCheckB; }

private:
    void SetProcessingMode(int value);
    void SetSystemReference(int value);

    uint8_t m_headerByte = 0;          // query 32
    int32_t m_setting17 = 0;           // long-baseline mode
    int32_t m_processingMode = 0;      // 0..5
    int32_t m_dataProfile = 0;
    uint32_t m_systemMask = 0;         // GPS 0x80000000, BDS 0x800000, GLONASS 0x8000, Galileo 0x80
    int32_t m_leapSeconds = 0;         // GPS - UTC
    double m_resetDouble = 0.0;        // set by the reset only
    SavedPosition m_knownBase;         // flag: setting 48; X, Y, Z: settings 64-66 (m)
    int32_t m_setting33 = 0;           // code pseudo-observation switch
    int32_t m_setting35 = 0;
    uint8_t m_setting34 = 0;
    int32_t m_setting57 = 0;
    uint8_t m_flagByte = 0;
    int32_t m_setting23 = 0;           // code solution range check
    int32_t m_maxDataAgeSec = 0;       // setting 24
    int32_t m_setting14 = 0;           // age (s) after which a Fix becomes Float
    int32_t m_setting25 = 0;
    int32_t m_setting10 = 0;           // PDOP limit
    int32_t m_setting73 = 0;
    int32_t m_setting72 = 0;
    int32_t m_elevationMaskDeg = 0;    // setting 3
    int32_t m_setting62 = 0;           // azimuth window: first x 1000 + second (degrees)
    int32_t m_setting63 = 0;
    uint8_t m_ambAcceptFlag = 0;
    int32_t m_setting52 = 0;
    int32_t m_setting79 = 0;           // minimum fix score of a first fix
    int32_t m_resetInt25 = 0;
    int32_t m_setting74 = 0;
    int32_t m_secondWindow = 0;
    uint8_t m_resolveAmbs = 1;
    double m_refResidualLimit = 0.0;   // m, set with the processing mode
    int32_t m_floatTimeLimitS = 0;
    int32_t m_setting83 = 0;           // Wide-Fix time limit (s)
    uint8_t m_setting27 = 0;           // minimum signal (dB-Hz)
    uint8_t m_setting69 = 0;
    uint8_t m_setting75[kSystemCount] = {};  // user reference satellite per system
    int32_t m_setting28 = 0;
    int32_t m_setting29 = 0;
    uint8_t m_setting30 = 0;
    int32_t m_setting67 = 0;
    int32_t m_setting76 = 0;           // code rms limit (mm)
    int32_t m_setting82 = 0;           // ambiguity-resolution tick (ms)
    uint8_t m_setting85 = 0;
    uint8_t m_setting86 = 0;           // bridge switch
    uint8_t m_setting87 = 0;           // multipath-check switch
    uint8_t m_setting53 = 0;
    uint8_t m_satByte[kSatTableSize] = {};
    int32_t m_resetIntMinus1 = 0;
    int16_t m_channelWord[kSatTableSize] = {};  // GLONASS channel k by satellite index
    uint8_t m_setting80 = 0;
    int32_t m_setting2 = 0;            // single-frequency flag
    int32_t m_baseCheckA = 0;
    int32_t m_baseCheckB = 0;
    int32_t m_setting49 = 0;
};

}  // namespace kinra
