// The heading engine: an RTK engine without a satellite model that solves
// the vector between two antennas of known separation (setting 18).
#pragma once

#include "engine/RtkEngine.h"

#include <cstdint>

namespace kinra {

class CHeadingEngine : public CRtkEngine {
public:
    // The engine's base reset with mode byte 1, then its own defaults.
    void ResetHeading(CRtkContext* context, double* kalmanScratch);
    // Clears the four per-system offset tables (command 51).
    void ClearSystemOffsets();

    // Antenna set-up code (command 19): 1..3 always; 4 only while the known
    // separation lies strictly between 0.05 m and 0.5 m.
    void SetSetupCode(int value);
    int GetSetupCode() const { return m_setupCode; }
    int GetElevationRangeDeg() const { return m_elevationRangeDeg; }
    void SetElevationRangeDeg(int value) { m_elevationRangeDeg = value; }
    // Single-frequency option (command 44): set exactly when the value is 1.
    uint8_t GetOption44() const { return m_singleFrequency; }
    void SetOption44(int value) { m_singleFrequency = value == 1; }
    uint8_t IsActive() const { return m_engineActive; }
    void SetActive(bool on) { m_engineActive = on; }
    int GetSeededCount(int system) const;
    int GetAveragedCount(int system) const;

private:
    uint8_t m_engineActive = 0;        // command 45
    Blh m_baseGeodetic;
    int32_t m_elevationRangeDeg = 0;   // direction search covers -range..range
    int32_t m_setupCode = 0;           // 1..4
    uint8_t m_searchToggle = 0;
    uint8_t m_singleFrequency = 0;
    uint8_t m_clockJumpCounter = 0;
    uint8_t m_prevClockJumpCounter = 0;
    int32_t m_fixedCount[kSystemCount] = {};
    int32_t m_seededCount[kSystemCount] = {};
    double m_seededOffset[kSystemCount] = {};
    int32_t m_averagedCount[kSystemCount] = {};
    double m_averagedOffset[kSystemCount] = {};
};

}  // namespace kinra
