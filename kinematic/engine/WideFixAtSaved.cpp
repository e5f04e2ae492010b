// The extra-wide and wide lanes tried at the saved fixed position instead
// of the codes: the computed ranges are moved to that position, the
// extra-wide lanes are taken from them and checked by a plain position
// solution, and the wide lanes follow. Also the share of wide lanes that
// still fit at a position. No epoch step runs these.
#include "engine/LaneCheck.h"

#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/RtkEngine.h"

#include <cstdio>
#include <cstring>

namespace kinra {
namespace {

// Fixes extra-wide lanes from ranges computed at the saved position, solves for a position with
// them and hands the surviving satellites to the wide-lane check. The search lists satellites and
// ranges side by side, grouped by reference; the check at an offset then picks a reference per
// system, which reorders satellites, so ranges are found through an index table from there on.
// Separately, the wide lanes are tested against a given position, and the share that misses drives
// a score kept in the engine.
constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr int kFixType = 4;
constexpr int kGlonass = 4;
// GPS L2 and L5 lie 51.15 MHz apart and pass; L1 and L5, 398.97 MHz apart, do not.
constexpr double kMaxEwFreqGapHz = 100000000.0;
constexpr double kMaxEwRms = 0.5;
constexpr int kEwToleranceWavelengths = 20;
// A result at the saved position is kept with at least this share of the
// locked satellites and an rms under this factor of the best so far.
constexpr double kMinLockedShare = 0.8;
constexpr double kRmsGrowth = 1.5;
constexpr double kNoBestRms = 99.0;
// The wide-lane consistency at a position.
constexpr int kWideMinLock = 28;
// Cycles from the nearest integer. Deviations spread evenly between 0 and 0.5 would exceed this in
// 60 percent of cases, so a share near 0.6 is what unrelated ranges would give.
constexpr double kWideMissLimit = 0.2;
constexpr double kShareRaisingScore = 0.4;
constexpr double kShareScoreBase = 0.3;
constexpr int kScoreMinRows = 6;
constexpr int kLineSize = 1024;

// Gives a satellite whose carrier frequencies stand for the whole system, or 0 outside systems 0
// to 3.
int EwFrequencySat(int system)
{
    return system >= 0 && system < 4 ? lane::kEwFrequencySat[system] : 0;
}

}  // namespace

// Compacts sats to those with all three carriers and has the reference chosen by how well their
// range-free values agree. Returns the number left, or 0 when the frequency gap is unusable or no
// choice is made; sats may be changed even then.
int CRtkEngine::ChooseEWReferenceByRange(int n, double ewFreqDiff, const double* ranges, const uint8_t* rangeIndex,
                                         uint8_t* sats, uint8_t* flags)
{
    if (!(std::fabs(ewFreqDiff) > 0.0) || std::fabs(ewFreqDiff) > kMaxEwFreqGapHz)
        return 0;
    const int p = lane::PartnerOf(m_ewPartner);
    // The gap keeps its sign here, although the limits above use its magnitude, so that the
    // wavelength matches the order of the carrier difference below.
    const double lambdaE = kSpeedOfLight / ewFreqDiff;
    int kept = 0;
    double value[lane::kMaxEntries];
    for (int i = 0; i < n && kept < lane::kMaxEntries; ++i) {
        const RtkSatState* s = FindSatState(sats[i]);
        if (s == nullptr || !lane::Valid(*s, 0) || !lane::Valid(*s, 1) || !lane::Valid(*s, 2))
            continue;
        const uint8_t at = IsSatIndex(sats[i]) ? rangeIndex[sats[i]] : lane::kNoRange;
        sats[kept] = sats[i];
        flags[kept] = at == lane::kNoRange ? 1 : 0;
        // Cycles left after the range is removed: 58.61 m at a wavelength of 5.861 m takes off 10.
        // A satellite without a range keeps its full carrier difference and is flagged for it.
        value[kept] = (s->carrier[p] - s->carrier[2]) - (at == lane::kNoRange ? 0.0 : ranges[at] / lambdaE);
        ++kept;
    }
    return lane::ChooseByAgreement(kept, sats, flags, value) ? kept : 0;
}

// The position is solved as a correction to at; east and north go to the log line alone. sats and
// amb are overwritten just on success, so after a return of 0 the caller's list is intact.
int CRtkEngine::CheckEWAtOffset(int east, int north, const Vec3& at, int count, uint8_t* sats, const double* ranges,
                                double* amb, Vec3& pos, double& rms)
{
    rms = lane::kNoRms;
    const int p = lane::PartnerOf(m_ewPartner);
    const int n0 = count < lane::kMaxEntries ? count : lane::kMaxEntries;
    uint8_t rangeIndex[kSatTableSize];
    // Choosing a reference reorders satellites, so the table leads from a satellite to its place
    // in ranges. The fill value must therefore never be a real place.
    std::memset(rangeIndex, lane::kNoRange, sizeof rangeIndex);
    for (int i = 0; i < n0; ++i) {
        if (IsSatIndex(sats[i]))
            rangeIndex[sats[i]] = static_cast<uint8_t>(i);
    }
    // Each system's run of the list with its reference first.
    uint8_t list[lane::kMaxEntries];
    int listCount = 0;
    for (int i = 0; i < n0;) {
        const int system = SatSystemOf(sats[i]);
        int end = i + 1;
        // Satellites of one system must stand together in sats; a system split in two runs would
        // get a reference for each.
        while (end < n0 && SatSystemOf(sats[end]) == system)
            ++end;
        uint8_t block[lane::kMaxEntries];
        uint8_t flags[lane::kMaxEntries];
        int m = end - i;
        std::memcpy(block, sats + i, static_cast<size_t>(m));
        if (system == kGlonass || system < 0) {
            m = 0;
        } else if (m > 1) {
            int32_t f[3] = {};
            GetCarrierFreq(EwFrequencySat(system), &f[0], &f[1], &f[2]);
            m = ChooseEWReferenceByRange(m, static_cast<double>(f[p]) - f[2], ranges, rangeIndex, block, flags);
        }
        for (int k = 0; k < m; ++k)
            list[listCount++] = block[k];
        i = end;
    }

    lane::Entry entries[lane::kMaxEntries];
    lane::SystemColumns systems;
    double lambdaE[kSystemCount] = {};
    const int n = ExtraWideEntries(listCount, list, ranges, rangeIndex, entries, systems, lambdaE);

    const int unknowns = systems.Unknowns();
    CCheckSolver solver;
    const int flagged = lane::FillExtraWideSolver(solver, entries, n, unknowns);
    // At least two rows must remain beyond the unknowns: 10 rows with 5 unknowns and 4 flagged
    // leave 1 and are refused. rms then still holds kNoRms and pos is unchanged.
    if (n - unknowns - flagged < 2)
        return 0;
    const int bad = solver.Solve(unknowns);
    const Vec3 correction = solver.GetPosition();
    rms = solver.GetVariance();
    const double pdop = solver.GetSigma();
    pos = lane::Add(at, correction);

    uint8_t kept[lane::kMaxEntries];
    double keptAmb[lane::kMaxEntries];
    int keptCount = 0;
    int errors = 0;
    for (int i = 0; i < n; ++i) {
        int sat = 0;
        int kind = 0;
        int column = 0;
        double r = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &column, &r);
        // Twenty times a wavelength in metres, read as centimetres, is a fifth of the wavelength:
        // 5.861 m gives 117 cm.
        const int toleranceCm = TruncToInt(kEwToleranceWavelengths * lambdaE[entries[i].column]);
        const char mark = lane::Mark(kind != CCheckSolver::kUsed, TruncToInt(r * 100.0), toleranceCm);
        // Errors are counted for the log; acceptance below rests on PDOP and rms. Rows with a mark
        // between '!' and blank are neither errors nor kept.
        if (mark == '!')
            ++errors;
        if (mark == ' ') {
            kept[keptCount] = static_cast<uint8_t>(entries[i].sat);
            keptAmb[keptCount++] = entries[i].fixedDiff;
        }
    }
    char line[kLineSize];
    int used = std::snprintf(line, sizeof line,
                             "LE check, Sat:%2d, Sys:%d, Bad:%2d, Error:%2d, rms:%10.3lf, PDOP:%4.1lf, "
                             "Pos:%12.3lf,%12.3lf,%12.3lf,%8.3lf,%8.3lf,%8.3lf,%10.3lf",
                             n, unknowns, bad, errors, rms, pdop, pos.x, pos.y, pos.z, correction.x, correction.y,
                             correction.z, pos.EllipsoidalHeight());
    used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), ", Offset: %2d, %2d, Amb[%6.3lf]:",
                          east, north, systems.count > 0 ? lambdaE[0] : 0.0);
    // snprintf returns the length it wanted to write, so used can pass the end after a cut entry.
    // The margin of 16 ends the loop before the remaining size could go negative.
    for (int i = 0; i < keptCount && used < kLineSize - 16; ++i)
        used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " %3d(%.0lf)", kept[i],
                              keptAmb[i]);
    m_log.Printf(kLogLevel, "%s\n", line);
    // Judged after the log line, so refused attempts are logged too.
    if (pdop > CheckSetting(10, 10) || rms > kMaxEwRms)
        return 0;
    for (int i = 0; i < keptCount; ++i) {
        sats[i] = kept[i];
        if (amb != nullptr)
            amb[i] = keptAmb[i];
    }
    return keptCount;
}

// Returns 1 when the extra-wide lanes were accepted, whether or not the wide lanes then held; the
// log line tells the latter.
int CRtkEngine::SearchWideFixAtSaved()
{
    const Vec3 saved = lane::Add(m_basePos, m_savedFixedBaseline);
    const Vec3 shift = saved.Minus(m_predictedPos);
    // The satellites with both first carriers, references first, and
    // their ranges at the saved position.
    uint8_t list[lane::kMaxEntries];
    double ranges[lane::kMaxEntries];
    int listed = 0;
    int lastRef = -1;
    // Appends to list and ranges together, so that an index means the same satellite in both. The
    // range is moved from the predicted to the saved position along its row.
    auto add = [&](const RtkSatState& s) {
        double range = 0.0;
        double row[4] = {};
        if (listed >= lane::kMaxEntries || !lane::Valid(s, 0) || !lane::Valid(s, 1) ||
            !lane::Cache(s, m_epochTime, range, row))
            return;
        list[listed] = static_cast<uint8_t>(s.satId);
        ranges[listed++] = range + lane::Dot3(shift, row);
    };
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref)
            continue;
        // Rows sharing a reference are expected next to each other: the reference is added once,
        // ahead of its satellites.
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            add(*ref);
        }
        add(*s);
    }
    const int locked = CountLockedSats(listed, list, CheckSetting(27, 28));

    // The search grid holds the saved position alone.
    static constexpr int kGrid[1][2] = {{0, 0}};
    uint8_t best[lane::kMaxEntries];
    double bestAmb[lane::kMaxEntries];
    int bestCount = 0;
    double bestRms = kNoBestRms;
    for (const auto& offset : kGrid) {
        uint8_t sats[lane::kMaxEntries];
        double amb[lane::kMaxEntries];
        // A fresh copy for each attempt, because a successful check replaces the list by its
        // survivors.
        std::memcpy(sats, list, static_cast<size_t>(listed));
        Vec3 pos;
        double rms = lane::kNoRms;
        const int k = CheckEWAtOffset(offset[0], offset[1], saved, listed, sats, ranges, amb, pos, rms);
        // With 10 locked satellites at least 8 must be kept. The starting rms of 99 lets a first
        // result pass up to 148.5; after a best of 0.10 a larger set would need less than 0.15.
        if (k > bestCount && k >= kMinLockedShare * locked && rms < kRmsGrowth * bestRms) {
            bestCount = k;
            bestRms = rms;
            std::memcpy(best, sats, static_cast<size_t>(k));
            std::memcpy(bestAmb, amb, sizeof(double) * static_cast<size_t>(k));
        }
    }
    if (bestCount > 0) {
        int count = 0;
        CountSatsBySystem(bestCount, count, best, bestAmb, 2);
        Vec3 pos;
        double rms = lane::kNoRms;
        if (CheckLWPlain(count, best, bestAmb, pos, rms) > 0)
            m_log.Printf(kLogLevel, "LW fixed!!\n");
    }
    if (m_context != nullptr)
        m_context->Settings().SetOption48(0);
    return bestCount > 0 ? 1 : 0;
}

// Returns the share of missing wide lanes in tenths, 0 to 10: 3 of 8 give 4. A return of 0 can
// also mean that no satellite could be tested.
int CRtkEngine::WideConsistencyAt(const Vec3& pos)
{
    const Vec3 shift = pos.Minus(m_predictedPos);
    auto usable = [](const RtkSatState& s) {
        return lane::Valid(s, 0) && lane::Valid(s, 1) && lane::Lock(s, 0) >= kWideMinLock &&
               lane::Lock(s, 1) >= kWideMinLock;
    };
    int counted = 0;
    int missed = 0;
    const int rows = CountDDSats();
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        // Both satellites of a pair need long locks on both carriers, as a fault in the reference
        // would show in all its pairs.
        if (!GetSatAtIndex(i, s, ref) || s == ref || !usable(*s) || !usable(*ref))
            continue;
        int32_t f1 = 0;
        int32_t f2 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, nullptr);
        double range = 0.0;
        double refRange = 0.0;
        double row[4] = {};
        double refRow[4] = {};
        if (f1 == f2 || !lane::Cache(*s, m_epochTime, range, row) || !lane::Cache(*ref, m_epochTime, refRange, refRow))
            continue;
        const double lambdaW = kSpeedOfLight / (static_cast<double>(f1) - f2);
        // Both ranges are moved to pos before differencing, so v is near a whole number when pos
        // fits: 7.1 fits and 7.25 misses.
        const double moved = (range + lane::Dot3(shift, row)) - (refRange + lane::Dot3(shift, refRow));
        const double v = (s->carrier[0] - s->carrier[1]) - (ref->carrier[0] - ref->carrier[1]) - moved / lambdaW;
        ++counted;
        if (std::fabs(v - RoundToInt(v)) > kWideMissLimit)
            ++missed;
    }
    const double share = counted > 0 ? static_cast<double>(missed) / counted : 0.0;
    if (m_solutionType == kFixType && counted > kScoreMinRows) {
        // The score needs a fixed solution and at least 7 pairs. A share of 0.5 adds 2 and a full
        // miss adds 7, while a share up to 0.4 takes off 1 per call down to 0, so bad epochs
        // outweigh good ones.
        if (share > kShareRaisingScore)
            m_wideConsistencyScore += RoundToInt((share - kShareScoreBase) * 10.0);
        else if (m_wideConsistencyScore > 0)
            --m_wideConsistencyScore;
    }
    return RoundToInt(share * 10.0);
}

}  // namespace kinra
