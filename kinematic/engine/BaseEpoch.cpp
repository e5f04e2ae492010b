// Engine A's intake of a base epoch (message 918): the two base values of
// the record, the base position with its move bookkeeping in the
// satellite model.
#include "engine/RtkEngine.h"

namespace kinra {
namespace {

// The record's 16-bit base value counts in 0.02 steps from -3597.
constexpr int kBaseValueZero = -3597;
constexpr double kBaseValueStep = 0.02;
constexpr int kMaxBaseValue = 30000;
constexpr int kBaseMoveLogLevel = 4;
// Base mode of command 7 that moves the base with every record.
constexpr int kMovingBaseMode = 1;
// A base record laid between two measured base epochs (epoch flags).
constexpr uint8_t kLaidBaseFlag = 0x10;

double BaseValue(int value)
{
    return (value - kBaseValueZero) * kBaseValueStep;
}

}  // namespace

bool CRtkEngine::SetBasePosition(const tag_RtkEpoch_V3& record, int value1, int value2, const Vec3& offset)
{
    m_baseCorrection = Vec3{};
    if (m_satModel == nullptr || record.satCount <= 1)
        return false;
    if (value1 != 0 || value2 != 0)
        m_satModel->SetBaseValues(true, BaseValue(value1), BaseValue(value2));
    else if (record.msgWord >= -kMaxBaseValue && record.msgWord <= kMaxBaseValue)
        m_satModel->SetBaseValues(true, BaseValue(record.msgWord), BaseValue(record.msgWord));
    else
        m_satModel->SetBaseValues(false, 0.0, 0.0);

    const Vec3 base{record.basePosM[0], record.basePosM[1], record.basePosM[2]};
    bool moved = false;
    if (m_satModel->SetBaseReference(base.x, base.y, base.z) || m_satModel->GetBaseMode() == kMovingBaseMode) {
        // An ordinary base that moved invalidates the satellites' base data.
        if (m_satModel->SetBaseOffset(true, base, offset) == 0) {
            m_satModel->ClearSatTable();
            moved = true;
            m_log.Printf(kBaseMoveLogLevel, "Base position was modified!\n");
        }
    } else {
        m_satModel->SetBaseOffset(false, Vec3{}, offset);
    }
    m_satModel->SetBasePosition(record.timeOfWeekS, base.x, base.y, base.z);
    // A record laid between two measured base epochs at a rover epoch's
    // time holds data of that time, but the base did not log it: the base's
    // interval is that of its own epochs (a laid record at every rover
    // epoch had made older data look a gap's), and only its own epochs
    // confirm what a fix learnt.
    m_baseLaid = (record.epochFlags & kLaidBaseFlag) != 0;
    if (!m_baseLaid)
        TakeBaseEpochTime(record.timeOfWeekS);
    CheckBaseCorrection(m_satModel->GetBaseMode() != 0, record);
    return moved;
}

}  // namespace kinra
