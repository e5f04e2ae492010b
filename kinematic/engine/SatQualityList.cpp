#include "engine/SatQualityList.h"

namespace kinra {

int8_t CSatQualityList::ToByte(int16_t dm)
{
    if (dm == 0)
        return kNoValue;
    if (dm < -kClampDm)
        return static_cast<int8_t>(-kClampM);
    if (dm > kClampDm)
        return kClampM;
    // Whole metres toward zero.
    return static_cast<int8_t>(dm / 10);
}

void CSatQualityList::Push(int index, int16_t r1, int16_t r2, int16_t r3)
{
    if (m_count >= kCapacity)
        return;
    m_sats[m_count] = static_cast<uint8_t>(index);
    m_values[0][m_count] = ToByte(r1);
    m_values[1][m_count] = ToByte(r2);
    m_values[2][m_count] = ToByte(r3);
    ++m_count;
}

int8_t CSatQualityList::ValueAt(int i, int f) const
{
    if (i < 0 || i >= m_count || f < 0 || f > 2)
        return kNoValue;
    return m_values[f][i];
}

}  // namespace kinra
