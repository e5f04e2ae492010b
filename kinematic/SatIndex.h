// The kinematic satellite index 1..203 and its system codes.
#pragma once

#include <cstdint>

namespace kinra {

// System codes: 0 GPS (and QZSS, handled as GPS), 1 BDS-2, 2 BDS-3,
// 3 Galileo, 4 GLONASS; kNoSystem (read as -1) for unused and invalid indexes.
inline constexpr uint16_t kNoSystem = 0xFFFF;

// System code of a satellite index, as a signed 16-bit value: -1 (0xFFFF)
// for no system, including every index outside 1..203.
int16_t SatSystemOf(int index);

// Replaces the system code of an index 1..203; other indexes are ignored.
// The table is process-wide: every solver context numbers satellites alike.
void SetSatSystem(int index, uint16_t code);

// Low byte of an index's system code; 255 outside 1..203.
uint8_t SatSystemByte(int index);

// Restores the built-in index scheme (tests that rewrite entries use it).
void ResetSatSystemTable();

}  // namespace kinra
