#include "ambiguity/BridgeSolver.h"

#include <cstring>

namespace kinra {

void SatSlotMap::Reset()
{
    std::memset(slotOfSat, kNoSlot, sizeof slotOfSat);
    std::memset(satOfSlot, 0, sizeof satOfSlot);
    std::memset(wlFlag, 0, sizeof wlFlag);
    std::memset(l1Flag, 0, sizeof l1Flag);
    std::memset(age, 0, sizeof age);
    std::memset(wlInteger, 0, sizeof wlInteger);
    std::memset(l1Integer, 0, sizeof l1Integer);
    compareCount = 0;
}

void CBridgeSolver::ClearSlot(BridgeEpochSlot& slot)
{
    slot.state = 0;
    slot.statusMean = 0;
    slot.time = 0.0;
    for (int i = 0; i < slot.count && i < kMaxEpochSats; ++i)
        slot.entries[i].Clear();
    slot.count = 0;
}

void CBridgeSolver::Reset(CRtkContext* context)
{
    m_context = context;
    m_logBuffer = nullptr;
    m_logUsed = 0;
    m_logCapacity = 0;
    m_state = 0;
    std::memset(m_flags, 0, sizeof m_flags);
    m_flags[4] = 1;
    m_flags[5] = 1;
    m_fixCounters[0] = m_fixCounters[1] = 0;
    m_matchCounter = 0;
    m_matchStepMode = 0;
    m_solveCounters[0] = m_solveCounters[1] = 0;
    m_staticCounter = 0;
    m_savedSigma = 0.0;
    ClearSlot(m_slotA);
    ClearSlot(m_slotB);
    ClearSlot(m_slotD);
    m_slotA.id = 1;
    m_slotB.id = 2;
    m_slotD.id = 3;
    std::memset(m_systemFlags, 0, sizeof m_systemFlags);
    m_satListCount = 0;
    std::memset(m_satList, 0, sizeof m_satList);
    std::memset(m_statCount, 0, sizeof m_statCount);
    std::memset(m_statValue, 0, sizeof m_statValue);
    std::memset(m_statTime, 0, sizeof m_statTime);
}

}  // namespace kinra
