// The observation quality check of one file: per system and per satellite,
// how many signals the orbits say were above the elevation mask and how
// many the receiver actually observed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/Angle.h"
#include "obsio/ObsFile.h"
#include "obsio/ObsFileServices.h"

namespace {

// Walks the file's epochs, asks the solver at each which satellites stood above the mask, and sums
// expected and observed signals per system and per satellite. AnalyseObservations clears the sums,
// runs the walk and fills in for missed epochs; AddEpochCounts corrects and adds one epoch;
// DropExcludedSatellites finally takes out the satellites the user left out. The satellites' phase
// records are rebuilt in the same walk. The solver run stays open throughout and is closed at the
// end or on a cancel.
constexpr int kHighIndexFloor = 401;

// The result's six system counts in the order of the file's statistics
// (the above-400 slot is counted from the epoch itself).
constexpr std::array<int, 6> kResultSystems = {kQualityGps,     kQualityBds,     kQualityBdsSet2,
                                               kQualityBdsSet3, kQualityGlonass, kQualityGalileo};

// The order must match kResultSystems and ObservedCounts, since the three are paired by position
// alone.
std::array<int, 6> ExpectedCounts(const tag_SinglePosition& r) {
    return {r.gpsWithOrbit, r.bdsWithOrbit, r.bds159to198, r.bds159to203, r.gloAbove, r.galAbove};
}

// Returns pointers so that AddEpochCounts can lower a count in place; they are valid only as long
// as r is.
std::array<int16_t*, 6> ObservedCounts(tag_SinglePosition& r) {
    return {&r.gpsObserved, &r.bdsObserved, &r.bdsSet2Observed, &r.bdsSet3Observed, &r.gloObserved, &r.galObserved};
}

// The statistics slot of a satellite index; -1 for indexes no system owns.
int QualitySystemOf(int sat) {
    // The ranges leave gaps, such as 62 to 70, and end at 343, so indexes above 400 give -1 and
    // are counted separately.
    if (sat >= 1 && sat <= 37) return kQualityGps;
    if (sat >= 38 && sat <= 61) return kQualityGlonass;
    if (sat >= 71 && sat <= 106) return kQualityGalileo;
    if (sat >= 141 && sat <= 203) return kQualityBds;
    if (sat >= 211 && sat <= 273) return kQualityBdsSet2;
    if (sat >= 281 && sat <= 343) return kQualityBdsSet3;
    return -1;
}

// Position of a statistics slot among the result's six counts.
int ResultSlotOf(int system) {
    // kQualityGlonass gives 4, for example. A slot outside the list gives -1, so a result that
    // comes from a satellite index must be tested before it is used.
    const auto it = std::find(kResultSystems.begin(), kResultSystems.end(), system);
    return it == kResultSystems.end() ? -1 : static_cast<int>(it - kResultSystems.begin());
}

}  // namespace

// Returns -1 without a positive interval, before the solver is opened, and 0 otherwise. That
// includes a cancel, after which the sums cover only the epochs read and still contain the
// excluded satellites.
int CObsFile::AnalyseObservations(QualityCheckContext& context, const SolveSettings& settings,
                                  StaticSolverPort* solver, float elevationMaskDeg) {
    m_expectedBySystem = {};
    m_observedBySystem = {};
    std::fill(m_expectedBySatellite.begin(), m_expectedBySatellite.end(), 0);
    std::fill(m_observedBySatellite.begin(), m_observedBySatellite.end(), 0);
    // The interval divides the gaps below, so zero must not get past this point.
    if (m_intervalMs <= 0) return -1;

    // The solve record takes radians: a mask of 10 degrees becomes about 0.1745.
    const double maskRad = elevationMaskDeg * kPi / 180;
    const int loaded = OpenRun(settings, solver, RunOptions{0, nullptr, &maskRad});
    m_satellites.ClearPhaseRecords();
    const bool highIndexes = m_satellites.GetHighestIndex() >= kHighIndexFloor;
    // Without ephemerides the walk still runs if the file has indexes from 401 up, because those
    // are counted from the epoch record and not from the solver's result.
    if (loaded > 0 || highIndexes) {
        auto result = std::make_unique<tag_SinglePosition>();
        auto previous = std::make_unique<tag_SinglePosition>();
        std::memset(previous.get(), 0, sizeof *previous);
        double previousTime = -1;
        int epochs = 0;
        CEpoch epoch;
        for (bool ok = ReadFirstEpoch(&epoch); ok; ok = ReadNextEpoch(&epoch)) {
            ++epochs;
            if (context.IsCancelled()) {
                CloseSolverRun(solver);
                return 0;
            }
            context.SetProgress(epochs);
            const double time = epoch.GetSecondsOfWeek();
            double dt = time - previousTime;
            // Seconds of week start again at the week's end: from 604790 to 20 is -604770, which
            // becomes 30.
            if (dt < -static_cast<double>(kHalfWeek)) dt += kSecondsPerWeek;
            // An epoch that goes back in time is left out and previousTime stays, so the next gap
            // is measured from the last epoch taken.
            if (dt < 0) continue;
            m_satellites.AddPhaseRecords(epoch.Record());
            const int gapMs = static_cast<int>(dt * 1000);
            // At a 30 s interval a 90 s gap gives 90000 / 30000 - 1 = 2 missed epochs, and a 45 s
            // gap gives none. The starting value of -1 keeps the first epoch from counting as a
            // gap.
            if (gapMs > m_intervalMs && previousTime > 0) {
                // Epochs the receiver missed were expected like the one before.
                const int missed = gapMs / m_intervalMs - 1;
                const std::array<int, 6> before = ExpectedCounts(*previous);
                for (int system : {kQualityGps, kQualityGlonass, kQualityBds, kQualityGalileo, kQualityBdsSet2})
                    m_expectedBySystem[static_cast<size_t>(system)] += missed * before[ResultSlotOf(system)];
                for (size_t s = 0; s < m_expectedBySatellite.size(); ++s)
                    m_expectedBySatellite[s] += missed * previous->aboveCutoff[s];
            }
            previousTime = time;
            std::memset(result.get(), 0, sizeof *result);
            // The solver decides which satellites stand above the cut-off
            // from the station's position; without one it sees none.
            const XYZ station = GetAntennaXyz();
            epoch.Record().approxXyzM[0] = station.X;
            epoch.Record().approxXyzM[1] = station.Y;
            epoch.Record().approxXyzM[2] = station.Z;
            const int r = solver->SinglePositionForAnalyse(&epoch, result.get());
            if (r > 0 || highIndexes) {
                m_satellites.MarkUnusedPhases(epoch.Record(), *result);
                AddEpochCounts(epoch, *result);
            }
            // Swapping the buffers saves a copy: this epoch's counts become the ones a following
            // gap is filled from.
            std::swap(result, previous);
        }
    }
    DropExcludedSatellites(context);
    CloseSolverRun(solver);
    return 0;
}

void CObsFile::AddEpochCounts(const CEpoch& epoch, const tag_SinglePosition& counts) {
    // Works on a copy, because the caller keeps its own result for filling gaps.
    tag_SinglePosition result = counts;
    const tag_StaticEpoch& record = epoch.Record();
    const std::array<int16_t*, 6> observed = ObservedCounts(result);
    const int satCount = std::clamp(record.satCount, 0, kEpochMaxSatellites);
    // A satellite without a carrier phase on its first signal was not
    // observed, whatever the code measurements say.
    for (int i = 0; i < satCount; ++i) {
        const int sat = record.satIndex[i];
        if (sat <= 0 || sat >= static_cast<int>(m_observedBySatellite.size())) continue;
        if (std::fabs(record.phaseCycles[0][i]) > 1e-20 || !result.observed[sat]) continue;
        // Clearing the flag also keeps a satellite listed twice from being subtracted twice. For
        // satellite 150 the count lowered is bdsObserved.
        result.observed[sat] = 0;
        const int slot = ResultSlotOf(QualitySystemOf(sat));
        if (slot >= 0) --*observed[static_cast<size_t>(slot)];
    }
    const std::array<int, 6> expected = ExpectedCounts(result);
    for (size_t k = 0; k < kResultSystems.size(); ++k) {
        m_observedBySystem[static_cast<size_t>(kResultSystems[k])] += *observed[k];
        m_expectedBySystem[static_cast<size_t>(kResultSystems[k])] += expected[k];
    }
    // No orbit-based expectation exists for these indexes here, so the same number goes to both
    // sides.
    const int above400 = CountIdsAbove400(record);
    m_observedBySystem[kQualityAbove400] += above400;
    m_expectedBySystem[kQualityAbove400] += above400;
    for (size_t s = 0; s < m_expectedBySatellite.size(); ++s) {
        m_expectedBySatellite[s] += result.aboveCutoff[s];
        m_observedBySatellite[s] += result.observed[s];
    }
}

// Has to follow the walk, since it subtracts finished sums: a satellite with 100 expected and 90
// observed lowers its system by just those. Zeroing its own entries makes a second call subtract
// nothing more.
void CObsFile::DropExcludedSatellites(const QualityCheckContext& context) {
    for (int sat = 1; sat < static_cast<int>(m_expectedBySatellite.size()); ++sat) {
        const int system = QualitySystemOf(sat);
        if (system < 0 || !context.IsExcluded(sat)) continue;
        const auto s = static_cast<size_t>(sat);
        m_expectedBySystem[static_cast<size_t>(system)] -= m_expectedBySatellite[s];
        m_observedBySystem[static_cast<size_t>(system)] -= m_observedBySatellite[s];
        m_expectedBySatellite[s] = 0;
        m_observedBySatellite[s] = 0;
    }
}
