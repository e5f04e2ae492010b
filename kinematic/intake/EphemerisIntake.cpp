// Ephemerides offered by the exports and by messages 41, 71 and 723: the
// satellite and system checks, the slot choice, the orbit tables, the
// per-satellite settings byte, the group delays and the GLONASS carriers.
#include "RtkContext.h"

#include "SatIndex.h"

#include <cmath>
#include <cstring>

namespace kinra {
namespace {

constexpr int kTaken = 1;
constexpr int kRefused = -301;
constexpr int kNoSlot = -302;
constexpr int kAlreadyHeld = -303;
constexpr int kSlotLost = -304;
constexpr int kSatIndexEnd = 204;
constexpr int kFirstBdsIndex = 141;
constexpr int kBdsAccuracyLimit = 3;
constexpr int kHealthOffset = 3;
constexpr int kSatIndexOffset = 4;
constexpr int kOrbitKindOffset = 5;
constexpr double kSameRefTimeS = 0.1;

int RoundHalfAway(double v)
{
    return static_cast<int>(v < 0.0 ? v - 0.5 : v + 0.5);
}

}  // namespace

int CRtkContext::AddEphemeris(const uint8_t* eph)
{
    if (eph == nullptr)
        return kRefused;
    const int sat = eph[kSatIndexOffset];
    if (sat == 0 || sat >= kSatIndexEnd || !m_settings.IsSystemEnabled(SatSystemOf(sat)))
        return kRefused;
    double toe = 0.0;
    std::memcpy(&toe, eph + offsetof(BroadcastEphemeris, toe), sizeof toe);
    EphemerisSlot* slot = m_store.SelectSlot(sat, toe);
    if (slot == nullptr)
        return kNoSlot;
    const bool held = slot->IsUsed() && slot->satId == sat;
    const double old = held ? slot->refTime : 0.0;
    int16_t iodc = 0;
    int32_t iode = 0;
    int timeOffset = 0;
    if (sat >= kFirstBdsIndex) {
        std::memcpy(&iodc, eph + offsetof(BroadcastEphemeris, iodc), sizeof iodc);
        std::memcpy(&iode, eph + offsetof(BroadcastEphemeris, iode), sizeof iode);
        timeOffset = RoundHalfAway(RtkSettings::GetBdsTimeOffset());
    }
    int result = kAlreadyHeld;
    if (!held || std::fabs(old - toe) > kSameRefTimeS) {
        if (iodc <= kBdsAccuracyLimit && iode <= kBdsAccuracyLimit && eph[kHealthOffset] == 0) {
            std::memmove(&m_workEph, eph, BroadcastEphemeris::kOfferedBytes);
            if (m_workEph.BuildOrbitTable(m_settings.GetDataProfile(), timeOffset, RtkSettings::GetMuRoot(sat), slot)) {
                if (CSatModel* model = m_engineA.GetSatModel())
                    model->Compute(static_cast<uint8_t>(sat), 0.0);
                m_posCache.Refresh(sat, 0.0);
            }
        }
        m_settings.SetSatByte(sat, eph[kOrbitKindOffset]);
        double tgd[2] = {};
        std::memcpy(tgd, eph + offsetof(BroadcastEphemeris, tgd), sizeof tgd);
        m_engineA.SetGroupDelays(sat, tgd[0], tgd[1]);
        result = kTaken;
    }
    if (!m_store.StoreUpdate(sat, toe, slot))
        return kSlotLost;
    return result;
}

bool CRtkContext::BuildGloTable(int sat, EphemerisSlot* slot)
{
    if (!m_workGlo.BuildOrbitTable(slot, m_settings.GetLeapSeconds()))
        return false;
    if (CSatModel* model = m_engineA.GetSatModel())
        model->Compute(static_cast<uint8_t>(sat), 0.0);
    m_posCache.Refresh(sat, 0.0);
    return true;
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
    const double t = eph->ephTime;
    EphemerisSlot* slot = m_store.SelectSlot(sat, t);
    if (slot == nullptr)
        return kNoSlot;
    const bool held = slot->IsUsed() && slot->satId == sat;
    int result = kAlreadyHeld;
    if (!held || std::fabs(slot->refTime - t) > kSameRefTimeS) {
        m_workGlo.eph = *eph;
        SetGlonassChannel(sat, eph->channelPlus7, eph->tb, static_cast<int>(eph->ephTime), eph->deltaTauN);
        BuildGloTable(sat, slot);
        result = kTaken;
    }
    if (!m_store.StoreUpdate(sat, t, slot))
        return kSlotLost;
    return result;
}

}  // namespace kinra
