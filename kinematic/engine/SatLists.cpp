// Satellite list operations of the engine: filters that never empty a
// list, grouping and rotation by system, and the per-epoch counts.
#include "engine/RtkEngine.h"

#include "SatIndex.h"
#include "engine/StepFields.h"

#include <cmath>
#include <cstdlib>

namespace kinra {
namespace {

constexpr int kGlonass = 4;
// Model ionosphere values further than this (m) from the model mean are
// dropped by the model filter.
constexpr double kModelValueLimitM = 0.2;

// Keeps the listed satellites that pass; a filter that would drop every
// satellite leaves the list as it was (a later stage needs satellites to
// work with).
template <typename Pass>
int KeepPassing(int n, uint8_t* list, Pass pass)
{
    // Passing entries are gathered aside, so list is untouched until it is known that at least one
    // passes. Their order is kept.
    uint8_t kept[kMaxEpochSats];
    int k = 0;
    for (int i = 0; i < n && i < kMaxEpochSats; ++i) {
        if (pass(list[i]))
            kept[k++] = list[i];
    }
    // A result equal to n can therefore mean that all passed or that none did; the caller cannot
    // tell which.
    if (k == 0)
        return n;
    for (int i = 0; i < k; ++i)
        list[i] = kept[i];
    return k;
}

int SystemOf(int index)
{
    return SatSystemOf(index);
}

// Writes the list grouped by system code 0..4, each group rotated so that
// its element (l + shift) mod k comes l-th.
int RotateGroups(int n, const uint8_t* list, uint8_t* out, int shift)
{
    // out must not overlap list, which is read again for each system. Satellites outside systems 0
    // to 4 are left out, so the result can be smaller than n.
    int written = 0;
    for (int sys = 0; sys < kSystemCount; ++sys) {
        uint8_t group[kMaxEpochSats];
        int k = 0;
        for (int i = 0; i < n && i < kMaxEpochSats; ++i) {
            if (SystemOf(list[i]) == sys)
                group[k++] = list[i];
        }
        if (k == 0)
            continue;
        // The second modulo brings a negative shift into range: with four satellites, -1 gives 3,
        // and 5 gives 1, so A B C D becomes B C D A.
        const int start = ((shift % k) + k) % k;
        for (int l = 0; l < k; ++l)
            out[written++] = group[(l + start) % k];
    }
    return written;
}

}  // namespace

int CRtkEngine::FilterByQuality(int n, uint8_t* list, int minimum)
{
    return KeepPassing(n, list, [&](int index) {
        const RtkSatState* s = FindSatState(index);
        // LoadEpochSats resets quality to 0 and sets it to 1 for the satellites it accepts.
        return s != nullptr && s->quality >= minimum;
    });
}

int CRtkEngine::FilterByModelValue(int n, uint8_t* list)
{
    if (m_satModel == nullptr)
        return n;
    const double modelValue = m_satModel->GetIonoC();
    return KeepPassing(n, list, [&](int index) {
        const RtkSatState* s = FindSatState(index);
        return s != nullptr && std::fabs(s->timed.rangeTerm - modelValue) < kModelValueLimitM;
    });
}

// Tests the two neighbouring integers at first and first + 1; both must be below limit in
// magnitude. FilterByLimit uses entries 0 and 1, FilterByLimit2 entries 2 and 3.
int CRtkEngine::FilterByCheckInts(int n, uint8_t* list, int first, int limit)
{
    return KeepPassing(n, list, [&](int index) {
        const RtkSatState* s = FindSatState(index);
        return s != nullptr && std::abs(s->freqInt[first]) < limit && std::abs(s->freqInt[first + 1]) < limit;
    });
}

int CRtkEngine::FilterByLimit(int n, uint8_t* list, double x)
{
    // The limit is scaled to thousandths and cut to an integer: 0.25 becomes 250.
    return FilterByCheckInts(n, list, 0, static_cast<int>(x * 1000.0));
}

int CRtkEngine::FilterByLimit2(int n, uint8_t* list, int limit)
{
    return FilterByCheckInts(n, list, 2, limit);
}

int CRtkEngine::FilterByAge(int n, uint8_t* list, int now, int minimum)
{
    return KeepPassing(n, list, [&](int index) {
        const RtkSatState* s = FindSatState(index);
        // The comparison is strict: with minimum 1000, a difference of exactly 1000 does not pass.
        return s != nullptr && minimum < now - s->lockValue;
    });
}

int CRtkEngine::RotateBySystem(int n, const uint8_t* list, uint8_t* out) const
{
    // As the counter goes up by one, each system's group starts one satellite later, so a
    // different satellite leads it.
    return RotateGroups(n, list, out, m_floatEpochs);
}

int CRtkEngine::RotateBySystemBy(double value, int n, const uint8_t* list, uint8_t* out)
{
    return RotateGroups(n, list, out, static_cast<int>(value));
}

// Removes satellites of systems with fewer than minimum members and returns how many systems reach
// it. Counts of 6, 1, 0, 4 and 2 with minimum 4 give 2 systems and kept = 10. With minimum 0,
// empty systems count too.
int CRtkEngine::CountSatsBySystem(int count, int& kept, uint8_t* list, double* values, int minimum)
{
    int perSystem[kSystemCount] = {};
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        const int sys = SystemOf(list[i]);
        if (sys >= 0 && sys < kSystemCount)
            ++perSystem[sys];
    }
    int systems = 0;
    for (int c : perSystem) {
        if (c >= minimum)
            ++systems;
    }
    int k = 0;
    for (int i = 0; i < count && i < kMaxEpochSats; ++i) {
        const int sys = SystemOf(list[i]);
        if (sys < 0 || sys >= kSystemCount || perSystem[sys] < minimum)
            continue;
        // Compacting in place works because k never runs ahead of i; values moves in step with
        // list so that the pairs stay together.
        list[k] = list[i];
        if (values != nullptr)
            values[k] = values[i];
        ++k;
    }
    kept = k;
    return systems;
}

int CRtkEngine::SortSatsBySystem(const tag_StepModel& step, uint8_t* out)
{
    const int n = step::SatCount(step);
    int written = 0;
    for (int sys = 0; sys < kSystemCount; ++sys) {
        for (int i = 0; i < n; ++i) {
            const uint8_t index = step.satIndex[i];
            // Index 0 is an entry blanked by DropGlonassWhenEnough.
            if (index != 0 && SystemOf(index) == sys)
                out[written++] = index;
        }
    }
    return written;
}

// Counts non-GLONASS satellites whose system byte is 0, that carry no bad mark and have code and
// carrier together on the first or second frequency. Returns the number of GLONASS entries
// removed.
int CRtkEngine::DropGlonassWhenEnough(tag_StepModel& step, int mode, int minimum)
{
    // Status bytes of the step record by system code (GPS/QZSS at 4, BDS at
    // 5, Galileo at 7); GLONASS is not counted.
    auto systemByteOf = [&](int sys) -> int {
        switch (sys) {
        case 0: return step.systemStatus[0];
        case 1:
        case 2: return step.systemStatus[1];
        case 3: return step.systemStatus[3];
        default: return -1;
        }
    };
    auto completePair = [&](int f, int i) {
        return std::fabs(step::Code(step, f, i)) > 1e-20 && std::fabs(step::Carrier(step, f, i)) > 1e-20;
    };
    const int n = step::SatCount(step);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int sys = SystemOf(step.satIndex[i]);
        if (sys < 0 || sys == kGlonass || systemByteOf(sys) != 0)
            continue;
        if (step::Int(step, step::kBadMark, i) < 0)
            continue;
        if (completePair(0, i) || completePair(1, i))
            ++count;
    }
    // The count must exceed the minimum: with 15, fifteen satellites keep GLONASS and sixteen drop
    // it.
    if (mode != 5 || count <= minimum)
        return 0;
    int removed = 0;
    for (int i = 0; i < n; ++i) {
        if (SystemOf(step.satIndex[i]) == kGlonass) {
            // The entry is blanked rather than taken out, so the other per-satellite fields, read
            // by the same position i, stay aligned.
            step.satIndex[i] = 0;
            ++removed;
        }
    }
    return removed;
}

// The counts overlap: a satellite with all three frequencies adds to each. The call also changes
// engine state, as it zeroes the fast-fix counts, clears the markers while m_fastFix is 0 and
// decides m_singleFrequency.
void CRtkEngine::CountFrequencies(int n, const uint8_t* list, int& c23, int& c12, int& c1)
{
    c23 = c12 = c1 = 0;
    m_fastFixCounts[0] = m_fastFixCounts[1] = 0;
    for (int i = 0; i < n && i < kMaxEpochSats; ++i) {
        RtkSatState* s = FindSatState(list[i]);
        if (s == nullptr || s->inUse == 0)
            continue;
        if (m_fastFix == 0) {
            for (uint8_t& marker : s->fastFixMarker)
                marker = 0;
        }
        if (s->hasFreq[0] != 0)
            ++c1;
        if (s->hasFreq[0] != 0 && s->hasFreq[1] != 0)
            ++c12;
        if (s->hasFreq[1] != 0 && s->hasFreq[2] != 0)
            ++c23;
    }
    // The division is an integer one: c1 = 12 with c12 = 3 gives 3 < 4 and sets the flag, while c1
    // = 9 with c12 = 3 gives 3 < 3 and clears it.
    m_singleFrequency = (c1 > 5 && c12 < 4 && c12 < c1 / 3) ? 1 : 0;
}

}  // namespace kinra
