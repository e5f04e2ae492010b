// The bridge solver: keeps snapshots of the satellites' carrier phases and
// ambiguity states while the rover stands still, so that integer
// ambiguities can be carried across an interruption.
#pragma once

#include "KinraTypes.h"

#include <cstdint>

namespace kinra {

class CRtkContext;

// Bridged integer ambiguities: satellite index -> one of 40 slots.
struct SatSlotMap {
    static constexpr uint8_t kNoSlot = 0xFF;

    uint8_t slotOfSat[kSatTableSize] = {};
    uint8_t satOfSlot[kMaxEpochSats] = {};
    uint8_t wlFlag[kMaxEpochSats] = {};
    uint8_t l1Flag[kMaxEpochSats] = {};
    uint16_t age[kMaxEpochSats] = {};
    int32_t wlInteger[kMaxEpochSats] = {};
    int32_t l1Integer[kMaxEpochSats] = {};
    int32_t compareCount = 0;

    void Reset();
};

struct BridgeSatEntry {
    uint8_t used = 0;
    uint8_t satellite = 0;
    uint8_t valid[3] = {};
    uint8_t signal[3] = {};
    uint8_t status[2] = {};
    uint8_t bridged[3] = {};          // EWL, WL, L1
    uint8_t fixed[3] = {};            // EWL, WL, L1
    double carrier[3] = {};           // cycles
    double code[3] = {};              // m
    double range = 0.0;
    double projection = 0.0;
    double lineOfSight[3] = {};
    double weight = 0.0;
    double wlValue = 0.0;
    double l1Value = 0.0;
    int32_t stateWords[2] = {};
    int32_t integers[3] = {};
    int32_t ewlInteger = 0;
    int32_t bridgedIntegers[3] = {};  // EWL, WL, L1

    void Clear() { *this = BridgeSatEntry{}; }
};

struct BridgeEpochSlot {
    uint8_t id = 0;                   // 1, 2 or 3; kept when the slot is cleared
    uint8_t count = 0;                // used entries, 0 = empty
    uint8_t dualCount = 0;
    uint8_t systems = 0;
    uint8_t fixedCount = 0;
    uint8_t state = 0;
    int32_t statusMean = 0;
    int32_t gapMs = 0;
    int32_t stepCode = 0;
    Vec3 roverPos;
    Vec3 basePos;
    double time = 0.0;
    BridgeSatEntry entries[kMaxEpochSats];
};

class CBridgeSolver {
public:
    static constexpr int kFlags = 6;

    CBridgeSolver()
    {
        m_ambMap.Reset();
        Reset(nullptr);
    }

    // Binds the bridge to its context and empties the saved epochs A, B and
    // D (ids 1, 2, 3); slot C keeps its content.
    void Reset(CRtkContext* context);
    void ClearSlot(BridgeEpochSlot& slot);

    void SetCarriers(int index, int32_t f1, int32_t f2, int32_t f3) { m_carriers.Set(index, f1, f2, f3); }
    void GetCarriers(int index, int32_t out[3]) const { m_carriers.Get(index, out); }

    CRtkContext* GetContext() const { return m_context; }
    uint8_t GetState() const { return m_state; }
    uint8_t GetFlag(int i) const { return (i >= 0 && i < kFlags) ? m_flags[i] : 0; }
    const BridgeEpochSlot& SlotA() const { return m_slotA; }
    const BridgeEpochSlot& SlotB() const { return m_slotB; }
    const BridgeEpochSlot& SlotC() const { return m_slotC; }
    const BridgeEpochSlot& SlotD() const { return m_slotD; }

private:
    SatSlotMap m_ambMap;
    CRtkContext* m_context = nullptr;
    CarrierTable m_carriers;
    int32_t m_fixCounters[2] = {};
    uint8_t m_statCount[2][kSatTableSize] = {};
    int16_t m_statValue[2][kSatTableSize] = {};
    int32_t m_statTime[kSatTableSize] = {};
    char* m_logBuffer = nullptr;
    int32_t m_logUsed = 0;
    int32_t m_logCapacity = 0;
    uint8_t m_state = 0;              // 4 makes the engine report a bridge fix
    uint8_t m_satListCount = 0;
    uint8_t m_satList[kMaxEpochSats] = {};
    uint8_t m_systemFlags[2][kSystemCount] = {};
    uint8_t m_flags[kFlags] = {};
    int32_t m_matchCounter = 0;
    int32_t m_matchStepMode = 0;
    int32_t m_solveCounters[2] = {};
    int32_t m_staticCounter = 0;
    double m_savedSigma = 0.0;
    Vec3 m_lastPosition;
    Vec3 m_solvePosition;
    Vec3 m_matchPosition;
    Vec3 m_referencePosition;
    BridgeEpochSlot m_slotA;
    BridgeEpochSlot m_slotB;
    BridgeEpochSlot m_slotC;
    BridgeEpochSlot m_slotD;
};

}  // namespace kinra
