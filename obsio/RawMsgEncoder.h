// Raw messages the main program writes to feed the kinematic solver
// library: base and rover epochs, ephemerides and the carrier plan. Each
// operation fills the caller's buffer with a whole frame (28-byte header,
// body, CRC) and gives its length; a buffer too small for the frame is
// refused with false.
#pragma once

#include <cstdint>
#include <span>

#include "Basaltdll.h"
#include "obsio/EphemerisRecords.h"
#include "obsio/EpochMessages.h"

inline constexpr int kEncode919ClearedBytes = 2684;
inline constexpr int kCarrierPlanFrameLength = 103;

class CRawMsgEncoder {
public:
    // Writes the number of satellites encoded back into the record's count.
    // The frame carries the record's millisecond of week as it stands: a
    // base epoch tagged a millisecond before the whole second (a receiver
    // whose clock drifts) belongs to that time, not to the second before.
    static bool Encode918(__M918MesTotal& msg, std::span<uint8_t> buffer, int& frameLength);
    static bool Encode919(__M919MesTotal& msg, std::span<uint8_t> buffer, int& frameLength,
                          uint16_t messageId);
    // Frame lengths as the driver sends them: 184 for 723, 232 for 71.
    static bool Encode723(uint16_t week, uint32_t milliseconds, const __M723DATA& msg,
                          std::span<uint8_t> buffer, int frameLength);
    static bool Encode71(uint16_t week, uint32_t milliseconds, const tag_ServerEphemeris& eph,
                         std::span<uint8_t> buffer, int frameLength);
    static bool Encode1575(std::span<uint8_t> buffer, int& frameLength);
};

// The system whose mask a satellite follows when encoding (1-32 GPS, 38-61
// GLONASS, 71-106 Galileo, 141-202 BDS); other indexes are not encoded.
// Returns the satellite's slot bits, or -1 when it is left out.
int EncoderSlotMask(int satIndex, uint8_t maskA, uint8_t maskB);
