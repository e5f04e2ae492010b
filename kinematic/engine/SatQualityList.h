// The satellite quality list of a solver context: the code residuals of
// the satellites of the last checked epoch, one signed byte per frequency
// in whole metres so that the list stays small.
#pragma once

#include <cstdint>

namespace kinra {

class CSatQualityList {
public:
    static constexpr int kCapacity = 40;
    // Stored for a residual of exactly 0 dm: the frequency had no value.
    static constexpr int8_t kNoValue = -128;
    // Residuals beyond +-1000 dm are stored as +-100 m.
    static constexpr int kClampDm = 1000;
    static constexpr int8_t kClampM = 100;

    void Clear() { m_count = 0; }
    // Appends a satellite with its three code residuals (dm); ignored once
    // the list is full.
    void Push(int index, int16_t r1, int16_t r2, int16_t r3);

    int Count() const { return m_count; }
    int SatAt(int i) const { return i >= 0 && i < m_count ? m_sats[i] : 0; }
    // The stored byte of entry i and frequency f (0..2); kNoValue outside.
    int8_t ValueAt(int i, int f) const;
    // The byte a residual (dm) is stored as.
    static int8_t ToByte(int16_t dm);

private:
    int32_t m_count = 0;
    uint8_t m_sats[kCapacity] = {};
    int8_t m_values[3][kCapacity] = {};
};

}  // namespace kinra
