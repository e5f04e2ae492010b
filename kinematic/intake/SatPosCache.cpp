#include "intake/SatPosCache.h"

namespace kinra {

void SatPosCache::Reset(EphemerisStore* store)
{
    m_store = store;
    m_currentTime = 0.0;
    m_previousTime = 0.0;
    for (int i = 0; i < kMaxEpochSats; ++i) {
        m_previousBank[i].Clear();
        m_currentBank[i].Clear();
    }
}

}  // namespace kinra
