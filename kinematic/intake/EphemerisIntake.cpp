// Ephemerides offered by the exports and by messages 41, 71 and 723: the
// satellite and system checks, the working records, the per-satellite
// settings byte and the GLONASS carriers.
#include "RtkContext.h"

#include "SatIndex.h"

#include <cstring>

namespace kinra {
namespace {

constexpr int kRefused = -301;
constexpr int kTaken = 1;
constexpr int kSatIndexEnd = 204;
constexpr int kFirstBdsIndex = 141;
constexpr int kBdsAccuracyLimit = 3;
constexpr int kHealthOffset = 3;
constexpr int kSatIndexOffset = 4;
constexpr int kOrbitKindOffset = 5;

}  // namespace

int CRtkContext::AddEphemeris(const uint8_t* eph)
{
    if (eph == nullptr)
        return kRefused;
    const int sat = eph[kSatIndexOffset];
    if (sat == 0 || sat >= kSatIndexEnd || !m_settings.IsSystemEnabled(SatSystemOf(sat)))
        return kRefused;
    int16_t iodc = 0;
    int32_t iode = 0;
    if (sat >= kFirstBdsIndex) {
        std::memcpy(&iodc, eph + offsetof(BroadcastEphemeris, iodc), sizeof iodc);
        std::memcpy(&iode, eph + offsetof(BroadcastEphemeris, iode), sizeof iode);
    }
    if (iodc <= kBdsAccuracyLimit && iode <= kBdsAccuracyLimit && eph[kHealthOffset] == 0)
        std::memmove(&m_workEph, eph, BroadcastEphemeris::kOfferedBytes);
    m_settings.SetSatByte(sat, eph[kOrbitKindOffset]);
    return kTaken;
}

int CRtkContext::AddGloEphemeris(__M723DATA* eph)
{
    if (eph == nullptr)
        return kRefused;
    const int sat = eph->satNumber;
    if (sat == 0 || sat >= kSatIndexEnd || !m_settings.IsSystemEnabled(SatSystemOf(sat)))
        return kRefused;
    eph->ephTime /= 1000u;
    eph->tb = static_cast<int32_t>(static_cast<uint32_t>(eph->tb) * 900u);
    m_workGlo = *eph;
    SetGlonassChannel(sat, eph->channelPlus7, eph->tb, static_cast<int>(eph->ephTime), eph->deltaTauN);
    return kTaken;
}

}  // namespace kinra
