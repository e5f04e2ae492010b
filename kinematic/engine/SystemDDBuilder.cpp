#include "engine/SystemDDBuilder.h"

namespace kinra {

void CSystemDDBuilder::Setup(int system, CRtkEngine* engine, int capacity, int32_t* listBuffer,
                             uint8_t* satBytes, uint8_t* typeBytes, double* values)
{
    m_engine = engine;
    m_system = system;
    m_capacity = capacity;
    m_count = 0;
    m_ref = -1;
    m_spare = 0;
    m_l1Shortage = 0;
    m_dualShortage = 0;
    for (int32_t& c : m_epochCounts)
        c = 0;
    m_factor = 1.0;
    m_sats = listBuffer;
    if (m_sats != nullptr) {
        for (int i = 0; i < capacity; ++i)
            m_sats[i] = -1;
    }
    for (int i = 0; i < kSatArrays; ++i)
        m_satArray[i] = satBytes != nullptr ? satBytes + i * capacity : nullptr;
    for (int i = 0; i < kTypeArrays; ++i)
        m_typeArray[i] = typeBytes != nullptr ? typeBytes + i * capacity : nullptr;
    for (int i = 0; i < kValueArrays; ++i)
        m_valueArray[i] = values != nullptr ? values + i * capacity : nullptr;
}

void CSystemDDBuilder::ClearSats()
{
    m_count = 0;
    m_ref = -1;
}

}  // namespace kinra
