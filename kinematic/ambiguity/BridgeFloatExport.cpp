// Sets the bridge's float filter up for a least-squares solution outside
// the library: position and one offset per system over slot D, one design
// row per satellite, and the float positions accumulated against the
// saved rover position.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "SatIndex.h"

#include <cmath>
#include <cstring>

namespace kinra {

namespace {

constexpr double kAbsent = 1e-20;
constexpr int kSignalFloor = 31;              // dB-Hz, exclusive
constexpr double kGeometryFreeLimitM = 0.05;  // an ionosphere-quiet satellite
constexpr double kPositionVariance = 10.0;
constexpr double kRowVariance = 0.0004;
constexpr int kRowStoreWidth = CFloatAmbFilter::kStates;

bool Absent(double v) { return std::fabs(v) < kAbsent; }

}  // namespace

// Stores one row per satellite and leaves the solving to the outside solution; no row is applied
// to the filter here. Returns 0 with too few satellites, 1 once the epoch is accumulated.
int CBridgeSolver::ExportFloatFilter()
{
    CFloatAmbFilter& f = m_filter;
    if (f.GetAccumulatorCount() != 0) {
        // Times are seconds of the week: from 604799.5 to 0.5 the difference is -604799, which
        // becomes 1 s and matches a gapMs of 1000. An interval other than the gap restarts the
        // filter and the sums.
        double dt = m_slotD.time - f.ExportTime();
        if (dt < -302400.0)
            dt += 604800.0;
        if (RoundToInt(dt * 1000.0) != m_slotD.gapMs) {
            f.ClearAccumulator();
            f.Restart(0, CFloatAmbFilter::kStates);
        }
    }
    f.ClearAccumulatorFlag();
    f.TickCountdowns();

    const BridgeSatEntry* listed[kMaxEpochSats];
    int count = 0;
    int perSystem[kSystemCount] = {};
    for (int i = 0; i < m_slotD.count; ++i) {
        const BridgeSatEntry& e = m_slotD.entries[i];
        if (!e.used || !e.valid[0] || Absent(e.carrier[0]) || Absent(e.code[0]) || Absent(e.carrier[1]) ||
            Absent(e.code[1]) || e.signal[0] <= kSignalFloor || e.signal[1] <= kSignalFloor)
            continue;
        const int g = SatSystemOf(e.satellite);
        int32_t fr[3];
        GetCarriers(e.satellite, fr);
        if (g < 0 || g >= kSystemCount || fr[0] == 0 || fr[1] == 0)
            continue;
        const double gf = (e.carrier[0] / fr[0] - e.carrier[1] / fr[1]) * kSpeedOfLight;
        // The combination itself is limited here, not its change since the epoch before as in
        // AdmitForFix.
        if (std::fabs(gf) > kGeometryFreeLimitM)
            continue;
        listed[count++] = &e;
        ++perSystem[g];
    }
    int systemState[kSystemCount] = {};
    int present = 0;
    for (int g = 0; g < kSystemCount; ++g) {
        // A system with one satellite gets no state, as its own offset would absorb the whole
        // measurement. Counts of 5, 1 and 3 give states 3, 0 and 4, where 0 means none.
        if (perSystem[g] > 1)
            systemState[g] = 3 + present++;
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (perSystem[SatSystemOf(listed[i]->satellite)] > 1)
            listed[kept++] = listed[i];
    }
    // The unknowns are 3 coordinates and one offset per system, so two systems need at least 6
    // rows for 5 unknowns.
    if (kept < present + 4)
        return 0;

    f.Step(m_slotD.time);
    f.SetPosition(m_matchPosition, kPositionVariance);
    f.InitSystemStates();
    int active[CFloatAmbFilter::kStates];
    int column[CFloatAmbFilter::kStates];
    int nActive = 0;
    for (int i = 0; i < CFloatAmbFilter::kStates; ++i) {
        // column leads from a filter state to its dense column, or -1 if inactive, and active
        // leads back. The rows use dense columns, so the states are packed in the same order
        // below.
        column[i] = -1;
        if (std::fabs(f.GetState(i)) > kAbsent && f.GetCov(i, i) > kAbsent) {
            column[i] = nActive;
            active[nActive++] = i;
        }
    }
    f.SetFixValue(nActive);
    f.ClearRows(CFloatAmbFilter::kMaxRows, kRowStoreWidth);

    for (int r = 0; r < kept; ++r) {
        const BridgeSatEntry& e = *listed[r];
        int32_t fr[3];
        GetCarriers(e.satellite, fr);
        const double lambda1 = kSpeedOfLight / fr[0];
        const int index[4] = {column[0], column[1], column[2],
                              column[systemState[SatSystemOf(e.satellite)]]};
        const double h[4] = {e.lineOfSight[0], e.lineOfSight[1], e.lineOfSight[2], 1.0};
        f.StoreRow(r, nActive, 4, index, h, lambda1 * e.carrier[0] - e.range, kRowVariance);
    }

    // The active states, packed densely, for the outside solution.
    double* dense = f.DifferencedMatrix();
    std::memset(dense, 0, sizeof(double) * CFloatAmbFilter::kStates * CFloatAmbFilter::kStates);
    double values[CFloatAmbFilter::kStates];
    for (int i = 0; i < nActive; ++i) {
        // Values and covariances are all copied out before any is written back: state 4 may move
        // to place 3, and writing at once could overwrite an element still to be read.
        values[i] = f.GetState(active[i]);
        for (int j = 0; j < nActive; ++j)
            dense[i * CFloatAmbFilter::kStates + j] = f.GetCov(active[i], active[j]);
    }
    for (int i = 0; i < nActive; ++i) {
        f.SetValue(i, values[i]);
        for (int j = 0; j < nActive; ++j) {
            const double v = dense[i * CFloatAmbFilter::kStates + j];
            f.SetCovariance(i, j, v);
            f.SetCovariance(j, i, v);
        }
    }

    const double d[3] = {f.GetState(0) - m_referencePosition.x, f.GetState(1) - m_referencePosition.y,
                         f.GetState(2) - m_referencePosition.z};
    if (f.GetAccumulatorCount() == 0)
        f.StartAccumulator(m_referencePosition);
    f.Accumulate(d[0], d[1], d[2]);
    f.SetAccumulatorFlag();
    // Recorded only for an accumulated epoch, so one that returned 0 shows as a longer interval in
    // the next call and, if gapMs is unchanged, restarts the sums.
    f.ExportTime() = m_slotD.time;
    return 1;
}

}  // namespace kinra
