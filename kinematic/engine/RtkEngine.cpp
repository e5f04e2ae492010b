/*
 * Brings the positioning engine to its starting state and gives access to its satellite records,
 * per-system builders and a few options. A satellite is reached in two steps: m_satIndexMap turns
 * its number into a slot and m_slotPointer turns the slot into a record, whose satId tells whether
 * the slot really belongs to that satellite. ResetRover calls Reset, which begins with ResetState;
 * this leaves the map null, so lookups find nothing until a map is set.
 */
#include "engine/RtkEngine.h"

#include <cmath>
#include <cstring>

namespace kinra {
namespace {

// Builders are stored by system code 0, 1, 2, 4, 3.
constexpr int kBuilderSystems[CRtkEngine::kBuilders] = {0, 1, 2, 4, 3};

// One hour, which stands for the data age while no base data have come in.
constexpr int32_t kNoBaseDataMs = 3600000;
constexpr double kNoStepValue = 999.999;
constexpr uint8_t kNoRow = 255;

}  // namespace

void CRtkEngine::ResetState(uint8_t modeByte)
{
    m_modeByte = modeByte;
    m_longBaseline = 0;
    m_systemStatsFlag = 0;
    m_fastFixCounts[0] = m_fastFixCounts[1] = 0;
    m_shift = Vec3{};
    for (int32_t& c : m_stateCounters)
        c = 0;
    for (RtkSatState*& p : m_slotPointer)
        p = nullptr;
    m_satIndexMap = nullptr;
    m_stepCount[0] = m_stepCount[1] = 0;
    m_stepValue[0] = kNoStepValue;
    m_stepValue[1] = 0.0;
    m_stepPosition = Vec3{};
    for (double& c : m_stepCovariance)
        c = 0.0;
}

void CRtkEngine::Reset(CRtkContext* context, uint8_t modeByte, CSatModel* satModel,
                       double* kalmanScratch)
{
    // Has to come before the slot loop: ResetState nulls the slot pointers that the loop then
    // points at m_slots.
    ResetState(modeByte);
    m_context = context;
    m_satModel = satModel;
    m_log.Init();
    SetupBuilders(0);
    for (int i = 0; i < kSlots; ++i) {
        m_slots[i].Reset();
        // An id of -1 matches no valid index, so FindSatState returns null for a free slot and
        // GetOrCreateSatState claims it.
        m_slots[i].satId = -1;
        m_slotPointer[i] = &m_slots[i];
    }
    m_kalman.BindScratch(kalmanScratch);

    m_solutionType = kRestartType;
    m_lastProcessedTime = 0.0;
    m_sampleIntervalS = 0.0;
    m_lastIntervalS = 0.0;
    m_ageValue = 1200000;
    m_engineDouble = 10.0;
    m_engineIndex = -1;
    SetKnownLengthMm(0);
    std::memset(m_baseTrig, 0, sizeof m_baseTrig);
    m_pdopSatCount = 0;
    m_pdop = 99.9;
    std::memset(m_pdopList, 0, sizeof m_pdopList);
    m_gloBiasFlags[0] = m_gloBiasFlags[1] = 0;
    m_gloBiasValues[0] = m_gloBiasValues[1] = 0.0;
    std::memset(m_gloBiasSmoothing, 0, sizeof m_gloBiasSmoothing);
    m_pdopGate = 1;
    m_dynamics = modeByte != 0 ? 2 : 3;
    m_fixCheckLevel = 0;
    m_comparisonValue = 0.0;
    m_baseDistanceM = 0;
    m_dynamicElevMaskDeg = 10;
    m_comparisonCounter = 0;
    m_iCheck = 5;
    m_stepPositionSwitch = 1;
    m_comparisonTime = 0;
    m_fixCheckCounter = 0;
    for (int32_t& ref : m_savedRefs)
        ref = -1;
    m_fixCheckValue = 0.0;
    m_search = AmbSearchResult{};
    m_approxBaseline = Vec3{};
    m_baseCorrection = Vec3{};
    m_virtualBaseOffset = Vec3{};
    std::memset(m_baseMisfit, 0, sizeof m_baseMisfit);
    m_codeFilter = CCodeFilter{};
    m_knownRadius = 0.0;
    m_wideConsistencyScore = 0;
    m_knownRadiusCounter = 0;
    m_holdTick = 0;
    std::memset(m_holdCounter, 0, sizeof m_holdCounter);
    m_streamTime = 0.0;
    m_dataAgeMs = kNoBaseDataMs;
    m_baseIntervalMs = 0;
    m_lastBaseEpochMs = -1;
    m_lastBaseStepMs = 0;
    m_freshFixSinceRestart = false;
    m_baseLaid = false;
    m_lastFixTime = 0;
    m_floatEpochs = 0;
    m_fixEpochs = m_fixStreak = m_wideStreak = 0;
    m_epochDone = 0;
    m_lastFixCheckTime = 0.0;
    m_fixStartTime = -1.0;
    m_wideFixStartTime = -1.0;
    std::memset(m_solutionCovariance, 0, sizeof m_solutionCovariance);
    m_savedFixType = -1;
    m_savedAmbs.Clear();
    m_fastFix = 0;
    m_rtdCheck = 0;
    m_savedBaseline = 0;
    m_savedBaselineTimeMs = 0;
    m_rtdOffset = Vec3{};
    ClearEpochEvents();
}

void CRtkEngine::ResetRover(CRtkContext* context, EphemerisStore* store, double* kalmanScratch)
{
    // Reset only stores the address of the engine's own model; the model itself is set up by the
    // FullReset that follows.
    Reset(context, 0, &m_ownSatModel, kalmanScratch);
    m_ownSatModel.FullReset(store);
    m_lastCodeRms = 99.0;
    SetMeteo(2, 18.0, 1013.25, 50.0);
    std::memset(m_groupDelayMm, 0, sizeof m_groupDelayMm);
    m_ewPartner = 0;
    SetLimitCMm(0);
    m_codeFilterOn = 0;
    m_heightConstraintOn = 0;
    m_heightWeightTenths = 5;
    m_roverThreshold = 99999;
    m_roverDouble = 0.1;
    m_roverFlag = 1;
    m_roverIndex = -1;
}

void CRtkEngine::SetMeteo(int model, double tempC, double pressureHpa, double humidityPct)
{
    m_meteoModel = model;
    // Each value outside its open range is replaced by its own default; a NaN fails the
    // comparisons and is replaced too.
    m_temperatureC = (tempC > -50.0 && tempC < 100.0) ? tempC : 18.0;
    m_pressureHpa = (pressureHpa > 500.0 && pressureHpa < 2000.0) ? pressureHpa : 1013.25;
    m_humidityPct = (humidityPct > 0.0 && humidityPct < 100.0) ? humidityPct : 50.0;
}

int CRtkEngine::SlotOfSat(int index) const
{
    if (!IsSatIndex(index) || m_satIndexMap == nullptr)
        return -1;
    return m_satIndexMap[index];
}

RtkSatState* CRtkEngine::FindSatState(int index)
{
    const int slot = SlotOfSat(index);
    if (slot < 0 || slot >= kSlots)
        return nullptr;
    RtkSatState* state = m_slotPointer[slot];
    // The slot may still hold another satellite; the id test keeps that one's data from being
    // handed out as this one's.
    return (state != nullptr && state->satId == index) ? state : nullptr;
}

RtkSatState* CRtkEngine::GetOrCreateSatState(int index)
{
    const int slot = SlotOfSat(index);
    if (slot < 0 || slot >= kSlots || m_slotPointer[slot] == nullptr)
        return nullptr;
    RtkSatState* state = m_slotPointer[slot];
    // Claiming a slot wipes the record of the satellite that held it. The address stays the same,
    // so a pointer taken earlier for that satellite now shows the new one.
    if (state->satId != index) {
        state->Reset();
        state->satId = index;
    }
    return state;
}

RtkSatState* CRtkEngine::SlotPointerOf(int index, int& slot) const
{
    // Unlike FindSatState this does not compare the id, so the record may belong to another
    // satellite.
    slot = (index >= 0 && index < kSatTableSize && m_satIndexMap != nullptr) ? m_satIndexMap[index]
                                                                              : -1;
    return (slot >= 0 && slot < kSlots) ? m_slotPointer[slot] : nullptr;
}

void CRtkEngine::SetSlotPointer(int slot, RtkSatState* state)
{
    if (slot >= 0 && slot < kSlots)
        m_slotPointer[slot] = state;
}

int CRtkEngine::CountDDSats() const
{
    int total = 0;
    for (const CSystemDDBuilder& builder : m_builders)
        total += builder.GetSatCount();
    return total;
}

void CRtkEngine::ClearEpochEvents()
{
    m_eventListIndex = 0;
    m_eventRowCount = 0;
    std::memset(m_satRow, kNoRow, sizeof m_satRow);
    for (EpochEventList& list : m_events)
        list.Clear();
}

uint8_t CRtkEngine::GetRowOfSat(int index) const
{
    return (index >= 0 && index < kSatTableSize) ? m_satRow[index] : kNoRow;
}

void CRtkEngine::ClearSatSlotMarks()
{
    // Works on m_slots itself, so a record from elsewhere put in through SetSlotPointer is not
    // reached.
    for (RtkSatState& state : m_slots) {
        state.wlAmbValid = 0;
        state.l1AmbValid = 0;
        state.smoothedFixResidual = 0.0;
        state.fixResidualEpochs = 0;
    }
}

void CRtkEngine::SetupBuilders(int mode)
{
    if (mode != 0 && mode != 1)
        return;
    // Position and system code differ for the last two: position 3 holds system 4 and position 4
    // holds system 3, so an array position must not be used as a system code.
    for (int i = 0; i < kBuilders; ++i) {
        m_builders[i].Setup(kBuilderSystems[i], this, kBuilderCapacity, m_builderList[i],
                            m_builderSatBytes[i], m_builderTypeBytes[i], m_builderValues[i]);
    }
}

void CRtkEngine::ResetBuilders()
{
    for (CSystemDDBuilder& builder : m_builders)
        builder.ClearSats();
}

void CRtkEngine::ResetBuildersAndMarks()
{
    ClearSatSlotMarks();
    ResetBuilders();
}

void CRtkEngine::GetCarrierFreq(int index, int32_t* f1, int32_t* f2, int32_t* f3) const
{
    int32_t f[3];
    m_carriers.Get(index & 0xFF, f);
    if (f1 != nullptr)
        *f1 = f[0];
    if (f2 != nullptr)
        *f2 = f[1];
    if (f3 != nullptr)
        *f3 = f[2];
}

namespace {

// Lengths in millimetres above 100 and at most 99999999 switch a limit on.
bool LimitInRange(int valueMm)
{
    // 100 itself is off and 101 is on; zero and negative values switch the limit off as well.
    return valueMm > 100 && valueMm <= 99999999;
}

int LimitToMm(uint8_t on, double metres)
{
    // Rounding gives back the value that was set: 1234 mm is held as 1.234 m, and a product a hair
    // below 1234 would read 1233 if it were cut off.
    return on != 0 ? static_cast<int>(std::lround(metres * 1000.0)) : 0;
}

}  // namespace

void CRtkEngine::SetKnownLengthMm(int valueMm)
{
    m_knownLengthOn = LimitInRange(valueMm);
    m_knownLength = m_knownLengthOn != 0 ? valueMm / 1000.0 : 0.0;
}

int CRtkEngine::GetKnownLengthMm() const
{
    return LimitToMm(m_knownLengthOn, m_knownLength);
}

void CRtkEngine::SetLimitCMm(int valueMm)
{
    m_limitCOn = LimitInRange(valueMm);
    m_limitC = m_limitCOn != 0 ? valueMm / 1000.0 : 0.0;
}

int CRtkEngine::GetLimitCMm() const
{
    return LimitToMm(m_limitCOn, m_limitC);
}

void CRtkEngine::SetOption46(int value)
{
    // A value outside 0 to 2 is ignored and the earlier setting stays, whereas an out-of-range
    // length switches its limit off.
    if (value >= 0 && value <= 2)
        m_option46 = value;
}

void CRtkEngine::SetHeightWeightTenths(int value)
{
    // Counted in tenths, so the accepted values stand for 0.0 to 1.0; others leave the weight as
    // it was.
    if (value >= 0 && value <= 10)
        m_heightWeightTenths = value;
}

}  // namespace kinra
