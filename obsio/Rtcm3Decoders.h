// RTCM 3 message decoders: MSM observations into an epoch, broadcast
// ephemerides into the ephemeris records, and the station messages. Each
// decoder is given one whole frame (preamble to the end of the message,
// CRC excluded) and reads nothing beyond it: bits past its end read as 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Basaltdll.h"

class CEpoch;
struct XYZ;

inline constexpr double kLightMillisecondM = 299792.458;

// MSM system codes.
inline constexpr int kMsmGps = 1;
inline constexpr int kMsmGlonass = 2;
inline constexpr int kMsmGalileo = 3;
inline constexpr int kMsmBds = 4;

// The CEpoch slot of an MSM signal name, -1 for a name that has none.
int MsmSignalToSlot(const std::string& name);
// The signal name of an RTCM signal id (1-32) of a system; empty when unnamed.
std::string MsmSignalName(int system, int signalId);

struct MsmHeader {
    // GPS second of week, as rtcmstream/MsmTime.h gives it (a GLONASS day
    // of 7 taken as Moscow's Sunday); the reader dates its epochs by the
    // messages of each instant together.
    double epochTime = 0.0;
    int multipleMessage = 0;
    std::vector<int> satellites;  // ids 1-64
    std::vector<int> signals;     // ids 1-32
    std::vector<uint8_t> cells;   // satellite-major
    size_t nextBit = 0;
};
// The number of set cells.
int DecodeMsmHeader(std::span<const uint8_t> frame, int system, int leapSeconds, MsmHeader& header);

// Add the message's signals to the epoch; return the multiple-message bit.
// A message announcing more than 64 cells (beyond the standard) adds no
// signal.
int DecodeMsm4(std::span<const uint8_t> frame, int system, CEpoch& epoch, int leapSeconds);
int DecodeMsm5(std::span<const uint8_t> frame, int system, CEpoch& epoch, int leapSeconds);
int DecodeMsm7(std::span<const uint8_t> frame, int system, CEpoch& epoch, int leapSeconds);

// 1019. The 10-bit week becomes the full week nearest `nearWeek`; with no
// week known (0 or below) it is taken as lying in 2019-2038 (plus 2048).
void DecodeGpsEphemeris(std::span<const uint8_t> frame, tag_ServerEphemeris& eph, int nearWeek = 0);
// 1042 and 63.
void DecodeBdsEphemeris(std::span<const uint8_t> frame, tag_ServerEphemeris& eph);
// 1045 and 1046.
void DecodeGalFnavEphemeris(std::span<const uint8_t> frame, tag_ServerEphemeris& eph);
void DecodeGalInavEphemeris(std::span<const uint8_t> frame, tag_ServerEphemeris& eph);
// 1020; false (record untouched) when NT lies outside 1-1461.
bool DecodeGloEphemeris(std::span<const uint8_t> frame, tag_TeshGloEphemeris& eph, int leapSeconds);
// The calendar date of GLONASS day NT (1-1461) of the four-year interval N4.
bool GloDateFromN4Nt(int n4, int nt, int& year, int& month, int& day);

// 1005 and 1006: the antenna reference point (and height), metres.
void DecodeStationArp(std::span<const uint8_t> frame, XYZ& xyz);
void DecodeStationArpHeight(std::span<const uint8_t> frame, XYZ& xyz, double& heightM);

// 1033: marker text from the station id; antenna and receiver types only
// when their descriptors are non-empty (at most 31 characters kept).
void DecodeAntennaReceiverInfo(std::span<const uint8_t> frame, std::string& marker, std::string& receiverType,
                               std::string& antennaType);

// 1230: the four GLONASS code-phase biases in metres (L1 C/A, L1 P, L2 C/A,
// L2 P); absent or unavailable ones are 0.
std::array<double, 4> DecodeGloBiases(std::span<const uint8_t> frame);
