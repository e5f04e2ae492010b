// The carrier residuals of one epoch of a solved line: one value per
// satellite and signal, keyed by (satellite index << 8) | signal code
// (106 L1, 107 L2, 108 L5, 109 ionosphere). Lines keep one per epoch.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/RuntimeClass.h"

namespace platform {
class Canvas;
}

// A residual entry that holds no value.
inline constexpr int16_t kNoResidual = -32768;

class CResidual : public platform::Serializable {
    VESTREL_DECLARE_SERIAL(CResidual)

public:
    CResidual() = default;

    int32_t GetTime() const { return m_timeMs; }
    // Epoch time in milliseconds of the GPS week.
    void SetTime(int32_t timeMs) { m_timeMs = timeMs; }
    // Appends one entry; a key may appear more than once.
    void Add(uint16_t key, int16_t valueMm);
    // True when an entry with the key holds a value.
    bool HasKey(uint16_t key) const;

    // One point of the key's residual polyline: x from the epoch time
    // (folded forward over the week end), y = baseY + the value in mm. A
    // first point moves the pen; later ones draw a line unless they repeat
    // the last point (one last point for all series). Without a value for
    // the key nothing is drawn and value is left as it was.
    void DrawPoint(uint16_t key, platform::Canvas* dc, int x0, int baseY, int t0, double pixelsPerSecond, bool first,
                   int16_t& value) const;

    void Serialize(platform::Archive& ar) override;

    const std::vector<uint16_t>& Keys() const { return m_keys; }
    const std::vector<int16_t>& Values() const { return m_values; }

private:
    int32_t m_timeMs = 0;
    std::vector<uint16_t> m_keys;
    std::vector<int16_t> m_values;  // millimetres, parallel to m_keys
};

// The legend of residual series `number` (nothing for 0): satellite, band,
// number, maximum and minimum on a white box centred on centreX.
void DrawResidualLegend(int number, uint16_t key, platform::Canvas* dc, int centreX, double maximum, double minimum);
