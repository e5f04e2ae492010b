#include "RtkSettings.h"

#include "SatIndex.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kinra {
namespace {

// System-mask bit of a system code; BDS-2 and BDS-3 share one bit.
uint32_t SystemBit(int code)
{
    switch (code) {
    case 0: return 0x80000000u;
    case 1:
    case 2: return 0x800000u;
    case 3: return 0x80u;
    case 4: return 0x8000u;
    default: return 0;
    }
}

// Base-check value that command 15 writes into both checks.
constexpr int32_t kBaseCheckMarker = -3597;

// Millimetres of a value that was stored as millimetres / 1000. Rounded,
// not truncated: truncation turns some values (e.g. -2097140 mm) into the
// next millimetre because metres x 1000 lands just inside it.
int MetresToMm(double metres)
{
    return static_cast<int>(std::lround(metres * 1000.0));
}

}  // namespace

void RtkSettings::Reset(int mode)
{
    m_headerByte = 0;
    m_setting17 = 0;
    m_processingMode = 1;
    m_dataProfile = mode;
    m_systemMask = 0x80808080u;
    m_leapSeconds = 17;
    m_resetDouble = 14.0;
    m_knownBase.Set(0, 0.0, 0.0, 0.0);
    m_setting33 = 1;
    m_setting35 = 30;
    m_setting34 = 0;
    m_setting57 = 0;
    m_flagByte = 0;
    m_setting23 = 8;
    m_maxDataAgeSec = 1200;
    m_setting14 = 20;
    m_setting25 = 100;
    m_setting10 = 10;
    m_setting73 = 8;
    m_setting72 = 10;
    m_elevationMaskDeg = 5;
    m_setting62 = 0;
    m_ambAcceptFlag = 1;
    m_setting52 = 100;
    m_setting79 = 60;
    m_resetInt25 = 25;
    SetAmbWindow(15);
    m_refResidualLimit = 0.5;
    m_floatTimeLimitS = 300;
    m_setting83 = 10;
    m_setting27 = 28;
    m_setting69 = 28;
    std::memset(m_setting75, 0, sizeof m_setting75);
    m_setting28 = 1000;
    m_setting29 = 1000;
    m_setting30 = 0;
    m_setting67 = 0;
    m_setting76 = 200;
    m_setting82 = 200;
    m_setting85 = 0;
    m_setting86 = 1;
    m_setting87 = 1;
    m_setting53 = 1;
    std::memset(m_satByte, 0, sizeof m_satByte);
    m_resetIntMinus1 = -1;
    m_setting80 = 1;
    m_setting2 = 0;
    m_baseCheckA = 0;
    m_baseCheckB = 0;
    m_setting49 = 100000;
}

void RtkSettings::SetAmbWindow(int value)
{
    m_setting74 = value;
    int window = m_processingMode != 0 ? value : value * 3 / 2;
    m_secondWindow = window < 20 ? 20 : window;
}

void RtkSettings::SetProcessingMode(int value)
{
    m_processingMode = (value >= 0 && value <= 5) ? value : 0;
    // The raw value picks the window and the reference residual limit, so
    // an out-of-range mode still gets the general branch.
    if (value == 1) {
        m_refResidualLimit = 0.5;
        SetAmbWindow(15);
    } else if (value == 5) {
        m_refResidualLimit = 0.5;
        SetAmbWindow(11);
    } else {
        m_refResidualLimit = 0.1;
        SetAmbWindow(15);
    }
}

void RtkSettings::SetSystemReference(int value)
{
    if (value == 0) {
        std::memset(m_setting75, 0, sizeof m_setting75);
    } else if (IsSatIndex(value)) {
        const int code = SatSystemOf(value);
        if (code >= 0 && code < kSystemCount)
            m_setting75[code] = static_cast<uint8_t>(value);
    } else if (value >= 204 && value <= 208) {
        m_setting75[value - 204] = 0;
    }
}

bool RtkSettings::SetSingleFrequency(int value)
{
    if (value == m_setting2)
        return false;
    m_setting2 = value;
    return true;
}

bool RtkSettings::SetBaseCheckB(int value)
{
    if (value < -29999 || value > 29999 || value == m_baseCheckB)
        return false;
    m_baseCheckB = value;
    return true;
}

bool RtkSettings::SetBaseCheckA(int value)
{
    if (value < -29999 || value > 29999 || value == m_baseCheckA)
        return false;
    m_baseCheckA = value;
    return true;
}

void RtkSettings::MarkBaseChecks()
{
    m_baseCheckA = kBaseCheckMarker;
    m_baseCheckB = kBaseCheckMarker;
}

bool RtkSettings::Command(int id, int value)
{
    switch (id) {
    case 3: m_elevationMaskDeg = value; break;
    case 4: SetProcessingMode(value); break;
    case 10: m_setting10 = value; break;
    case 11: m_leapSeconds = value; break;
    case 14: m_setting14 = value; break;
    case 17: m_setting17 = value; break;
    case 21: m_systemMask |= SystemBit(value); break;
    case 22: m_systemMask &= ~SystemBit(value); break;
    case 23:
        if (value >= 1 && value <= 19)
            m_setting23 = value;
        break;
    case 24: m_maxDataAgeSec = value; break;
    case 25: m_setting25 = value; break;
    case 27: m_setting27 = static_cast<uint8_t>(value & 0xFF); break;
    case 28:
        if (value >= 0)
            m_setting28 = value;
        break;
    case 29:
        if (value >= 0)
            m_setting29 = value;
        break;
    case 30: m_setting30 = value != 0; break;
    case 33: m_setting33 = value; break;
    case 34: m_setting34 = value != 0; break;
    case 35: m_setting35 = value > 0 ? value : 30; break;
    case 48: m_knownBase.flag = value != 0; break;
    case 49:
        if (value >= 0 && value < 200000)
            m_setting49 = value;
        break;
    case 52: m_setting52 = value; break;
    case 53: m_setting53 = value > 0; break;
    case 57: m_setting57 = value; break;
    case 62: {
        // Two azimuths in degrees packed as first x 1000 + second.
        const int first = value / 1000;
        const int second = value % 1000;
        const bool ok = first >= 0 && first <= 360 && second >= 0 && second <= 360;
        m_setting62 = ok ? value : 0;
        break;
    }
    case 63: m_setting63 = value; break;
    case 64: m_knownBase.x = value / 1000.0; break;
    case 65: m_knownBase.y = value / 1000.0; break;
    case 66: m_knownBase.z = value / 1000.0; break;
    case 67: m_setting67 = value; break;
    case 69: m_setting69 = static_cast<uint8_t>(value & 0xFF); break;
    case 72: m_setting72 = value; break;
    case 73: m_setting73 = value; break;
    case 74: SetAmbWindow(value); break;
    case 75: SetSystemReference(value); break;
    case 76: m_setting76 = value; break;
    case 79: m_setting79 = value; break;
    case 80: m_setting80 = value != 0; break;
    case 82:
        if (value >= 1 && value <= 5000)
            m_setting82 = value;
        break;
    case 83:
        if (value >= 0 && value <= 30)
            m_setting83 = value;
        break;
    case 85:
        if (value != 0)
            m_setting85 = 1;  // no command clears it
        break;
    case 86: m_setting86 = value != 0; break;
    case 87: m_setting87 = value != 0; break;
    default: return false;
    }
    return true;
}

bool RtkSettings::Query(int id, int& answer) const
{
    switch (id) {
    case 2: answer = m_setting2; break;
    case 3: answer = m_elevationMaskDeg; break;
    case 4: answer = m_processingMode; break;
    case 6: answer = m_dataProfile; break;
    case 9: answer = m_baseCheckB; break;
    case 10: answer = m_setting10; break;
    case 12: answer = m_baseCheckA; break;
    case 14: answer = m_setting14; break;
    case 15: answer = m_baseCheckA != 0 ? 1 : 0; break;
    case 17: answer = m_setting17; break;
    case 21:
    case 22: answer = static_cast<int>(m_systemMask); break;
    case 23: answer = m_setting23; break;
    case 24: answer = m_maxDataAgeSec; break;
    case 25: answer = m_setting25; break;
    case 27: answer = m_setting27; break;
    case 28: answer = m_setting28; break;
    case 29: answer = m_setting29; break;
    case 30: answer = m_setting30; break;
    case 32: answer = m_headerByte; break;
    case 33: answer = m_setting33; break;
    case 34: answer = m_setting34; break;
    case 35: answer = m_setting35; break;
    case 48: answer = m_knownBase.flag; break;
    case 49: answer = m_setting49; break;
    case 52: answer = m_setting52; break;
    case 53: answer = m_setting53; break;
    case 57: answer = m_setting57; break;
    case 62: answer = m_setting62; break;
    case 63: answer = m_setting63; break;
    case 64: answer = MetresToMm(m_knownBase.x); break;
    case 65: answer = MetresToMm(m_knownBase.y); break;
    case 66: answer = MetresToMm(m_knownBase.z); break;
    case 67: answer = m_setting67; break;
    case 69: answer = m_setting69; break;
    case 72: answer = m_setting72; break;
    case 73: answer = m_setting73; break;
    case 74: answer = m_setting74; break;
    case 75: answer = m_setting75[0]; break;
    case 76: answer = m_setting76; break;
    case 79: answer = m_setting79; break;
    case 80: answer = m_setting80; break;
    case 82: answer = m_setting82; break;
    case 83: answer = m_setting83; break;
    case 86: answer = m_setting86; break;
    case 87: answer = m_setting87; break;
    default: return false;
    }
    return true;
}

bool RtkSettings::IsSystemEnabled(int code) const
{
    const uint32_t bit = SystemBit(code);
    return bit != 0 && (m_systemMask & bit) == bit;
}

bool RtkSettings::DataAgeOk(int fixedAge, int ageMs) const
{
    const long long limit = fixedAge != 0 ? 5LL : static_cast<long long>(m_maxDataAgeSec) * 1000;
    return std::llabs(static_cast<long long>(ageMs)) <= limit;
}

void RtkSettings::SetChannelWord(int index, int16_t k)
{
    if (index >= 0 && index < kSatTableSize)
        m_channelWord[index] = k;
}

int16_t RtkSettings::GetWordAt(int index) const
{
    return (index >= 0 && index < kSatTableSize) ? m_channelWord[index] : 0;
}

void RtkSettings::SetSatByte(int index, uint8_t b)
{
    if (IsSatIndex(index))
        m_satByte[index] = b;
}

uint8_t RtkSettings::GetSatByte(int index) const
{
    return IsSatIndex(index) ? m_satByte[index] : 0;
}

int RtkSettings::GetSystemByte(int code) const
{
    return (code >= 0 && code < kSystemCount) ? m_setting75[code] : 0;
}

bool RtkSettings::IsNearKnownBase(int mode, const Vec3& position, double limitSq)
{
    if (mode == 4 || m_knownBase.flag == 0)
        return false;
    const Vec3 d{position.x - m_knownBase.x, position.y - m_knownBase.y, position.z - m_knownBase.z};
    if (d.x * d.x + d.y * d.y + d.z * d.z < limitSq)
        return true;
    m_knownBase.flag = 0;
    return false;
}

}  // namespace kinra
