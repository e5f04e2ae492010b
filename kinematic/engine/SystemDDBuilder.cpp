#include "engine/SystemDDBuilder.h"

#include "CarrierMath.h"
#include "KinraTypes.h"
#include "LogSink.h"
#include "SatIndex.h"
#include "engine/RtkEngine.h"
#include "engine/RtkKalman.h"
#include "engine/RtkSatState.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kinra {
namespace {

// Row-count slots: tables 20, 21, 6, 2, 3, 8, 7, 0, 1 and the third code.
constexpr int kNoSlot = -1;
constexpr double kPresent = 1e-20;
constexpr int kFixSolution = 4;
// A shortage counter that has run this many whole seconds starts over.
constexpr int kShortageRestart = 30;

bool Has(double v)
{
    return std::fabs(v) > kPresent;
}

bool IsIonoType(int type)
{
    return type == 12 || type == 20 || type == 21 || type == 26;
}

}  // namespace

void CSystemDDBuilder::Setup(int system, CRtkEngine* engine, int capacity, int32_t* listBuffer,
                             uint8_t* satBytes, uint8_t* typeBytes, double* values)
{
    m_engine = engine;
    m_system = system;
    m_capacity = capacity;
    m_count = 0;
    m_ref = -1;
    m_signalState = 0;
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

int CSystemDDBuilder::GetSatAt(int i) const
{
    return (i >= 0 && i < m_count && m_sats != nullptr) ? m_sats[i] : -1;
}

void CSystemDDBuilder::AddSat(int sat)
{
    if (m_sats == nullptr || m_count >= m_capacity || IndexOfSat(sat, m_count) >= 0)
        return;
    m_sats[m_count++] = sat;
}

void CSystemDDBuilder::AddSatState(const RtkSatState* state)
{
    if (state != nullptr && state->satId != m_ref)
        AddSat(state->satId);
}

void CSystemDDBuilder::RemoveSatAt(int i)
{
    if (i < 0 || i >= m_count || m_sats == nullptr)
        return;
    for (int k = i; k + 1 < m_count; ++k)
        m_sats[k] = m_sats[k + 1];
    --m_count;
    m_sats[m_count] = -1;
}

int CSystemDDBuilder::IndexOfSat(int sat, int n) const
{
    if (sat <= 0 || m_sats == nullptr)
        return -1;
    for (int i = 0; i < n && i < m_count; ++i) {
        if (m_sats[i] == sat)
            return i;
    }
    return -1;
}

int CSystemDDBuilder::FindInList(int sat, int n, const uint8_t* list)
{
    if (sat <= 0 || n <= 0 || list == nullptr)
        return -1;
    for (int i = 0; i < n; ++i) {
        if (list[i] == sat)
            return sat;
    }
    return -1;
}

void CSystemDDBuilder::BeginEpoch(uint8_t tropo, uint8_t iono, int kinCount)
{
    m_tropoFlag = tropo;
    m_ionoFlag = iono;
    m_kinematicCount = kinCount;
    for (int32_t& c : m_rowCount)
        c = 0;
    for (int32_t& c : m_fixedRows)
        c = 0;
}

int CSystemDDBuilder::CountSlot(int table)
{
    switch (table) {
    case 20: return 0;
    case 21: return 1;
    case 6: return 2;
    case 2:
    case 10: return 3;
    case 3: return 4;
    case 8:
    case 4: return 5;
    case 7: return 6;
    case 0:
    case 9: return 7;
    case 1: return 8;
    default: return kNoSlot;
    }
}

int CSystemDDBuilder::SatArrayOf(int table)
{
    switch (table) {
    case 0:
    case 9: return 0;
    case 1: return 1;
    case 2:
    case 10: return 3;
    case 3: return 4;
    case 8: return 5;
    case 7: return 6;
    case 6: return 7;
    default: return kNoSlot;
    }
}

int CSystemDDBuilder::TypeArrayOf(int table)
{
    switch (table) {
    case 2:
    case 10: return 0;
    case 3: return 1;
    case 8: return 2;
    case 6: return 3;
    default: return kNoSlot;
    }
}

void CSystemDDBuilder::StoreRow(int table, int pos, double value, uint8_t type, int sat)
{
    const int a = SatArrayOf(table);
    // Rows beyond the capacity have no storage; the row is dropped rather
    // than written into the next table.
    if (a == kNoSlot || pos < 0 || pos >= m_capacity || m_satArray[a] == nullptr || m_valueArray[a] == nullptr)
        return;
    m_satArray[a][pos] = static_cast<uint8_t>(sat);
    m_valueArray[a][pos] = value;
    const int ta = TypeArrayOf(table);
    if (ta != kNoSlot && m_typeArray[ta] != nullptr)
        m_typeArray[ta][pos] = type;
}

int CSystemDDBuilder::GetRowCount(int table) const
{
    const int slot = CountSlot(table);
    return slot == kNoSlot ? 0 : m_rowCount[slot];
}

void CSystemDDBuilder::IncrementRowCount(int table)
{
    const int slot = CountSlot(table);
    if (slot != kNoSlot && m_rowCount[slot] < m_capacity)
        ++m_rowCount[slot];
}

int CSystemDDBuilder::GetRow(int table, int kinCount, int biasSize, int biasIndex, int tropIndex, int pos,
                             int* sat, uint8_t* type, double* z, double* w, int idx[], double coef[]) const
{
    const int a = SatArrayOf(table);
    *type = kNoType;
    *sat = 0;
    if (a == kNoSlot || pos < 0 || pos >= m_capacity || m_satArray[a] == nullptr)
        return 0;
    *sat = m_satArray[a][pos];
    *z = m_valueArray[a][pos];
    const int ta = TypeArrayOf(table);
    if (ta != kNoSlot)
        *type = m_typeArray[ta] != nullptr ? m_typeArray[ta][pos] : kNoType;
    else
        *type = (table == 1) ? 3 : (table == 7 ? 13 : 2);

    int slot = -1;
    const RtkSatState* state = m_engine != nullptr ? m_engine->SlotPointerOf(*sat, slot) : nullptr;
    if (state == nullptr)
        return 0;
    *w = state->snrWeight;

    double dir[4];
    int count = 0;
    if (biasSize <= 0) {
        if (!state->DeltaFromPrevious(dir))
            return 0;   // no reference linked: the row has no geometry
        const bool iono = IsIonoType(*type);
        for (int i = 0; i < 3; ++i) {
            idx[count] = i;
            coef[count++] = iono ? 0.0 : dir[i];
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            dir[i] = state->timed.losPartial[i];
            idx[count] = i;
            coef[count++] = dir[i];
        }
        dir[3] = state->timed.clockPartial;
        if (table == 9) {
            *w = *w * *w;
            idx[count] = biasIndex;
            coef[count++] = -1.0;
        } else if (table == 10) {
            *w = *w * *w * m_factor;
            idx[count] = kinCount + biasSize;
            coef[count++] = -1.0;
        }
    }
    if (tropIndex > 0) {
        idx[count] = tropIndex;
        coef[count++] = dir[3];
    }
    return count;
}

bool CSystemDDBuilder::UpdateKalman(CRtkEngine* engine, CRtkKalman* filter, int tropIndex, int firstAmb,
                                    int /*stateCount*/, const CDVector& xRef, double* sumR, int* rows) const
{
    // The code, extra-wide-lane and ionosphere variances stay out of the
    // carrier rms that the caller forms from *sumR.
    double codeSum = 0.0;
    double ionoSum = 0.0;
    bool ok = true;
    auto update = [&](int table, double* sum) {
        ok = filter->UpdateRows(engine, this, table, tropIndex, m_ionoFlag, firstAmb, xRef, sum) && ok;
    };
    update(0, &codeSum);
    update(1, &codeSum);
    if (GetRowCount(7) > 0)
        update(7, &codeSum);
    if (GetRowCount(6) > 0)
        update(6, &ionoSum);
    update(2, sumR);
    update(3, sumR);
    update(8, sumR);
    if (GetRowCount(20) > 0)
        update(20, sumR);
    if (GetRowCount(21) > 0)
        update(21, sumR);
    if (rows != nullptr)
        *rows += GetRowCount(2) + GetRowCount(3) + GetRowCount(8);
    return ok;
}

int CSystemDDBuilder::CollectSatStats(CRtkEngine* engine, double t, int system)
{
    const int ms = RoundToInt(t * 1000.0);
    for (int32_t& c : m_epochCounts)
        c = 0;
    int n = 0;
    int fixedL1 = 0;
    int fixedWL = 0;
    for (int index = 0; index < kSatTableSize && engine != nullptr; ++index) {
        if (SatSystemOf(index) != system)
            continue;
        RtkSatState* s = engine->FindSatState(index);
        if (s == nullptr || !s->inUse)
            continue;
        ++n;
        bool has1 = false;
        bool has2 = false;
        if (Has(s->code[0])) {
            ++m_epochCounts[0];
            has1 = Has(s->carrier[0]);
        }
        if (Has(s->code[1])) {
            ++m_epochCounts[1];
            has2 = Has(s->carrier[1]);
        }
        if (Has(s->code[2]))
            ++m_epochCounts[2];
        if (has1) {
            ++m_epochCounts[3];
            if (s->l1AmbValid)
                ++fixedL1;
            if (!has2)
                s->wlAmbValid = 0;
        }
        if (has2) {
            if (!has1) {
                s->l1AmbValid = 0;
                s->wlAmbValid = 0;
            } else {
                ++m_epochCounts[4];
                if (s->wlAmbValid)
                    ++fixedWL;
            }
        }
        if (Has(s->carrier[2]) && has1 && has2)
            ++m_epochCounts[5];
    }
    if (n == 0)
        return 0;
    const int m = n > 3 ? 3 : n / 2;
    const int single = m_epochCounts[3];
    const int dual = m_epochCounts[4];
    if (engine->GetSolutionType() != kFixSolution) {
        m_l1Shortage = 0;
        m_dualShortage = dual < m ? 1 : 0;
        return n;
    }
    if (single < m && dual >= 5) {
        m_l1Shortage = 1;
        return n;
    }
    if (dual < m && single >= 5) {
        m_dualShortage = 1;
        return n;
    }
    if (ms % 1000 != 0)
        return n;
    // A shortage counts the whole seconds that the other frequency carries
    // the fix, and starts over after kShortageRestart of them.
    auto run = [&](int32_t& counter, int have, int fixedOwn, int fixedOther) {
        if (have < m)
            counter = 1;
        else if (fixedOwn >= m)
            counter = 0;
        else if (fixedOther >= m)
            counter = counter > kShortageRestart ? 0 : counter + 1;
        else
            counter = 0;
    };
    if (m_l1Shortage)
        run(m_l1Shortage, single, fixedL1, fixedWL);
    if (m_dualShortage)
        run(m_dualShortage, dual, fixedWL, fixedL1);
    return n;
}

int CSystemDDBuilder::PruneAndCountFixed(int /*ignored*/, int type)
{
    int fixed = 0;
    for (int i = m_count - 1; i >= 0; --i) {
        const RtkSatState* s = m_engine != nullptr ? m_engine->FindSatState(m_sats[i]) : nullptr;
        if (s == nullptr)
            continue;
        if (!s->inUse) {
            RemoveSatAt(i);
            continue;
        }
        if (type == 3 ? s->wlAmbValid != 0 : (s->l1AmbValid != 0 || s->wlAmbValid != 0))
            ++fixed;
    }
    return fixed;
}

void CSystemDDBuilder::AppendObsText(char* text, int label, int ambIndex, const CRtkKalman* filter, int mark,
                                     double value, double value2)
{
    static constexpr const char* kLabels[10] = {"F1", "I1", "F2", "I2", "F5", "I5", "Ex", "R1", "R2", "LW"};
    static constexpr char kMarks[4] = {'!', ' ', '*', ' '};
    if (text == nullptr || label < 0 || label > 9 || CLogSink::TextDropped())
        return;
    const char m = (mark >= 0 && mark <= 3) ? kMarks[mark] : ' ';
    const size_t used = strnlen(text, kTextCapacity - 1);
    const size_t left = kTextCapacity - used;
    if (ambIndex < 0 || filter == nullptr)
        std::snprintf(text + used, left, "%s,%c%6.2lf,%7.2lf; ", kLabels[label], m, value, value2);
    else
        std::snprintf(text + used, left, "%s,%c%6.2lf,%7.2lf,%5.2lf; ", kLabels[label], m, value, value2,
                      filter->AmbSigma(ambIndex));
}

void CSystemDDBuilder::AppendMark(char* text, const char* label, double value)
{
    if (text == nullptr || CLogSink::TextDropped())
        return;
    const size_t used = strnlen(text, kTextCapacity - 1);
    std::snprintf(text + used, kTextCapacity - used, " <%s, T:%10.3lf> ", label != nullptr ? label : "", value);
}

}  // namespace kinra
