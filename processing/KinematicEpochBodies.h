// The kinematic run's epochs on their way into the kinematic library: the
// two repairs made to them first, and the bodies of the receiver messages
// that carry them (918 for a base epoch, 919 for a rover epoch with its
// single point solution), which the raw message encoder then frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Basaltdll.h"
#include "obsio/EpochMessages.h"

// Base epochs: where a system's second-band code runs a steady 10 to 1000 m
// from its first-band code, the first-band codes are moved by the mean, so
// both bands of a receiver that offsets one of them agree again.
void AlignCodes(tag_StaticEpoch& epoch);

// Rover epochs after their single point position: a receiver clock offset
// of 2 us up to 0.1 s (the clock value of largest magnitude under 0.1 s) is
// taken out of the clock values, codes and phases, which stay at the
// epoch's time.
void RepairClockJump(tag_StaticEpoch& epoch);

// Base epochs after their single point position: the same repair, and a
// base epoch tagged within the same-epoch tolerance (25 ms) of the rover
// epoch it serves has its codes and phases moved along their range rates
// to the rover's time, which it takes: receivers whose clocks drift tag
// the two epochs milliseconds apart. An older base epoch (a base of
// coarser rate) keeps its own time.
void RepairBaseClock(tag_StaticEpoch& epoch, double roverSecondOfWeek);

// Signals whose file gives no strength (0 dB-Hz: RINEX files without
// strength observations) are sent with a strong one, as the kinematic
// library refuses every signal below its minimum strength: the file says
// nothing against them, and all of them weigh alike.
inline constexpr uint8_t kUnknownStrengthDbHz = 45;
void FillUnknownStrengths(__M918MesTotal& body);
void FillUnknownStrengths(__M919MesTotal& body);

void BuildM918(const tag_StaticEpoch& epoch, __M918MesTotal& body);
// Also marks unset elevations (45; 0 for a satellite on or below the
// horizon of a positioned epoch) and azimuths (+360) in the epoch.
void BuildM919(tag_StaticEpoch& epoch, const tag_SinglePosition& position, __M919MesTotal& body);

// A phase in 1/256 cycles as the messages' 32-bit word: reduced modulo
// 2^32, rounded half away from zero.
uint32_t PhaseToRaw(double x);

// The framed messages fed to the kinematic library, each whole in the
// buffer; false when the buffer is too small or the body cannot be framed.
// They live apart from the library's calls: the library's header and the
// message readers each define the GLONASS message record.
bool FrameBaseEpoch(__M918MesTotal& body, std::span<uint8_t> buffer, int& length);
bool FrameRoverEpoch(__M919MesTotal& body, std::span<uint8_t> buffer, int& length);
// Message 71 (232 bytes) and 723 (184 bytes), stamped with the epoch's week
// and millisecond of week.
inline constexpr int kEphemerisFrameLength = 232;
inline constexpr int kGloEphemerisFrameLength = 184;
bool FrameEphemeris(uint16_t week, uint32_t ms, const tag_ServerEphemeris& eph, std::span<uint8_t> buffer);
bool FrameGloEphemeris(uint16_t week, uint32_t ms, const tag_TeshGloEphemeris& eph, std::span<uint8_t> buffer);
bool FrameCarrierPlan(std::span<uint8_t> buffer, int& length);
// The 152-byte message-723 record the library takes for a GLONASS record.
inline constexpr size_t kGloMessageRecordSize = 152;
void GloMessageRecord(const tag_TeshGloEphemeris& eph, uint8_t (&record)[kGloMessageRecordSize]);
