#include "ambiguity/Lambda.h"

#include <cstring>

namespace kinra {

void CLambda::ResetPool()
{
    m_peakBlocks = 0;
    m_usedBlocks = 0;
    std::memset(m_usedFlag, 0, sizeof m_usedFlag);
    std::memset(m_runLength, 0, sizeof m_runLength);
}

}  // namespace kinra
