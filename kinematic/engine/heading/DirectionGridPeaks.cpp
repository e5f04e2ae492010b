// The grid-peak variant of the direction search: the candidate directions
// of up to 20 couples are only voted into the grid, whose fullest cells
// (with their neighbours) are the peaks; the ambiguity function around the
// two best peaks decides. It takes the entries' sight lines as they stand
// (no scale) and per-system phase offsets. No step of the library runs it;
// it is kept for comparing the searches on recorded epochs.
#include "engine/heading/DirectionVoteList.h"

#include "CarrierMath.h"
#include "SatIndex.h"

#include <cmath>
#include <cstdlib>

namespace kinra {
namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr int kMinGridEntries = 7;
constexpr int kMaxGridCouples = 20;
constexpr int kMaxVotes = 1000;
constexpr int kSectors = 18;
constexpr int kScoreReachDeg = 5;
constexpr int kGlonass = 4;
constexpr double kFlatElevation = 1e-20;

}  // namespace

// Gives the metres to add to an entry's phase for its satellite system. An unknown system gets 0,
// which leaves the phase as it stands.
double DirectionVoteList::PhaseOffsetM(int entry, const double systemOffsetM[kSystemCount],
                                       double glonassOffsetM) const
{
    const int system = SatSystemOf(m_sat[entry]);
    if (system < 0 || system >= kSystemCount)
        return 0.0;
    return systemOffsetM[system] + (system == kGlonass ? glonassOffsetM : 0.0);
}

// Each entry adds the cosine of its distance from a whole cycle, so a direction that fits
// perfectly scores 1 per usable entry. The offset is in metres and is therefore divided by the
// wavelength together with the projected length. The sum is not a mean yet; ScoreAround divides
// it.
double DirectionVoteList::ScoreUnscaled(bool wideLane, double lengthM, const double systemOffsetM[kSystemCount],
                                        double glonassOffsetM, double azDeg, double elDeg) const
{
    const double az = azDeg / kDegPerRad;
    const double el = elDeg / kDegPerRad;
    const double sa = std::sin(az), ca = std::cos(az), se = std::sin(el), ce = std::cos(el);
    double sum = 0.0;
    for (int i = 0; i < m_count; ++i) {
        const double lambda = WavelengthOf(i, wideLane);
        if (lambda <= 0.0)
            continue;
        const double dot = m_sinEl[i] * se + m_cosEl[i] * ce * (m_cosAz[i] * ca + m_sinAz[i] * sa);
        const double phase = wideLane ? m_wideLanePhase[i] : m_l1Phase[i];
        sum += std::cos(kTwoPi * (phase + (PhaseOffsetM(i, systemOffsetM, glonassOffsetM) + lengthM * dot) / lambda));
    }
    return sum;
}

// Takes the fullest cell of each azimuth sector, adds its neighbours and ranks the sums. Returns
// the number of peaks, 0 to 2. Allowing one candidate per 20 degrees keeps a single broad peak
// from filling all three places.
int DirectionVoteList::PickPeaks(double* ratio, int peakAz[2], int peakEl[2], int sums[2]) const
{
    struct Peak {
        int sum = -1;
        int row = 0;
        int column = 0;
    };
    Peak best[3];
    for (int sector = 0; sector < kSectors; ++sector) {
        // With 5 degree cells the 72 columns give 4 per sector; with 20 degree cells the 18
        // columns give 1, so no sector is empty.
        const int from = sector * m_columns / kSectors;
        const int to = (sector + 1) * m_columns / kSectors;
        Peak peak;
        int fullest = -1;
        for (int r = 0; r < m_rows; ++r) {
            for (int c = from; c < to; ++c) {
                if (m_grid[r * m_columns + c] > fullest) {
                    fullest = m_grid[r * m_columns + c];
                    peak.row = r;
                    peak.column = c;
                }
            }
        }
        if (fullest <= 0)
            continue;
        // The neighbours' counters join in 8 bits, as the grid counts.
        uint8_t sum = static_cast<uint8_t>(fullest);
        // The first and last rows lack a neighbour on one side, so a peak there keeps its own
        // count alone. Columns wrap because azimuth is a circle: left of column 0 is (0 + 72 - 1)
        // % 72 = 71.
        if (peak.row > 0 && peak.row < m_rows - 1) {
            const int left = (peak.column + m_columns - 1) % m_columns;
            const int right = (peak.column + 1) % m_columns;
            sum = static_cast<uint8_t>(sum + m_grid[(peak.row - 1) * m_columns + peak.column] +
                                       m_grid[(peak.row + 1) * m_columns + peak.column] +
                                       m_grid[peak.row * m_columns + left] + m_grid[peak.row * m_columns + right]);
        }
        peak.sum = sum;
        for (int k = 0; k < 3; ++k) {
            if (peak.sum > best[k].sum) {
                for (int m = 2; m > k; --m)
                    best[m] = best[m - 1];
                best[k] = peak;
                break;
            }
        }
    }
    if (best[0].sum <= 0)
        return 0;
    // Adjacent sectors can split one peak between them. A runner-up within two cells in both row
    // and column counts as the same peak, and the third moves up.
    if (std::abs(best[0].row - best[1].row) <= 2 && std::abs(best[0].column - best[1].column) <= 2)
        best[1] = best[2];
    for (int k = 0; k < 2; ++k) {
        sums[k] = best[k].sum < 0 ? 0 : best[k].sum;
        peakAz[k] = best[k].column * m_cellDeg;
        // The middle row is elevation 0: with 19 rows of 5 degrees, row 11 gives (11 - 9) * 5 = 10
        // degrees.
        peakEl[k] = (best[k].row - m_rows / 2) * m_cellDeg;
    }
    *ratio = sums[1] > 0 ? static_cast<double>(sums[0]) / sums[1] : static_cast<double>(sums[0]);
    // Without a second peak the ratio is the first sum itself, so a sum of 3 already exceeds the
    // ratio limit of 2 in SearchByGrid.
    return sums[1] > 0 ? 2 : 1;
}

// Tries 11 by 11 directions in 1 degree steps and moves the given angles to the best one. Returns
// the mean per entry; an entry without a wavelength adds nothing but still counts in the divisor.
// The azimuth is not folded, so a peak at 0 may come back as -3.
double DirectionVoteList::ScoreAround(bool wideLane, double lengthM, const double systemOffsetM[kSystemCount],
                                      double glonassOffsetM, int* azDeg, int* elDeg) const
{
    double best = -1e300;
    int bestAz = *azDeg;
    int bestEl = *elDeg;
    for (int da = -kScoreReachDeg; da <= kScoreReachDeg; ++da) {
        for (int de = -kScoreReachDeg; de <= kScoreReachDeg; ++de) {
            const double s = ScoreUnscaled(wideLane, lengthM, systemOffsetM, glonassOffsetM, *azDeg + da, *elDeg + de);
            if (s > best) {
                best = s;
                bestAz = *azDeg + da;
                bestEl = *elDeg + de;
            }
        }
    }
    *azDeg = bestAz;
    *elDeg = bestEl;
    return m_count > 0 ? best / m_count : 0.0;
}

// Returns 1 and writes the angles only when a peak is accepted; on 0 they stay as the caller left
// them. The cell size and the cleared grid must be in place before the first vote.
int DirectionVoteList::SearchByGrid(bool wideLane, double lengthM, const uint8_t systemOn[kSystemCount],
                                    const double systemOffsetM[kSystemCount], double glonassOffsetM, double* azDeg,
                                    double* elDeg, CLogSink* log)
{
    if (m_count < kMinGridEntries || lengthM < kMinLengthM || lengthM > kMaxLengthM)
        return 0;
    SetCellSize(wideLane, lengthM);
    ClearGrid();
    int first[kMaxGridCouples] = {}, second[kMaxGridCouples] = {};
    const int couples = SelectCouples(kMaxGridCouples, first, second);
    int votes = 0;
    int used = 0;
    for (int c = 0; c < couples && votes <= kMaxVotes; ++c) {
        const int pair[2] = {first[c], second[c]};
        double lambda[2], phaseM[2];
        int lo[2], hi[2];
        bool usable = true;
        for (int e = 0; e < 2 && usable; ++e) {
            const int i = pair[e];
            // A practically zero elevation ends the whole search, not just this couple.
            if (std::fabs(m_elevation[i]) < kFlatElevation)
                return 0;
            const int system = SatSystemOf(m_sat[i]);
            lambda[e] = WavelengthOf(i, wideLane);
            usable = lambda[e] > 0.0 && system >= 0 && system < kSystemCount && systemOn[system] != 0;
            if (!usable)
                break;
            phaseM[e] = (wideLane ? m_wideLanePhase[i] : m_l1Phase[i]) * lambda[e] +
                        PhaseOffsetM(i, systemOffsetM, glonassOffsetM);
            // Only integers within one vector length of the phase can have a cone. With phaseM
            // 0.1, length 1 and wavelength 0.19 the bounds are -4.74 and 5.79, so ni runs from -4
            // to 5. An integer let in just outside the bounds finds no intersection.
            lo[e] = TruncToInt((phaseM[e] - lengthM) / lambda[e]);
            hi[e] = TruncToInt((phaseM[e] + lengthM) / lambda[e]);
        }
        if (!usable)
            continue;
        int found = 0;
        for (int ni = lo[0]; ni <= hi[0]; ++ni) {
            // The cosine between vector and sight line that makes phaseM + lengthM * cosine equal
            // to ni wavelengths, which is where the term in ScoreUnscaled reaches 1.
            const double ci = -(phaseM[0] - ni * lambda[0]) / lengthM;
            for (int nj = lo[1]; nj <= hi[1]; ++nj) {
                const double cj = -(phaseM[1] - nj * lambda[1]) / lengthM;
                double az[4], el[4];
                const int k = Intersect(pair[0], pair[1], ci, cj, az, el);
                for (int m = 0; m < k; ++m) {
                    int a = TruncToInt(az[m] * kDegPerRad);
                    if (a < 0)
                        a += 360;
                    Vote(a, TruncToInt(el[m] * kDegPerRad));
                }
                found += k;
            }
        }
        // Counts intersections, including those Vote drops. The limit is tested between couples
        // only, so the last one may carry the total past it.
        votes += found;
        ++used;
        if (log != nullptr)
            log->Printf(CLogSink::kEngineLevel, used % 10 == 0 ? "%3d:%3d -> %d; \n" : "%3d:%3d -> %d; ",
                        m_sat[pair[0]], m_sat[pair[1]], found);
    }
    if (log != nullptr) {
        log->Printf(CLogSink::kEngineLevel, "Couple: %d\n", used);
        PrintGrid(*log);
    }

    double ratio = 0.0;
    int peakAz[2] = {}, peakEl[2] = {}, sums[2] = {};
    const int peaks = PickPeaks(&ratio, peakAz, peakEl, sums);
    if (log != nullptr)
        log->Printf(CLogSink::kEngineLevel, ">>>>> Sat: %d, Sum:%d, ratio:%4.1lf, Couple:%d; ", m_count, sums[0], ratio,
                    used);
    if (peaks == 0)
        return 0;
    double score[2] = {};
    for (int k = 0; k < peaks; ++k)
        score[k] = ScoreAround(wideLane, lengthM, systemOffsetM, glonassOffsetM, &peakAz[k], &peakEl[k]);
    if (log != nullptr)
        log->Printf(CLogSink::kEngineLevel, "[FIRST: %d, %5.3lf, %d, %d]; [SECOND: %d, %5.3lf, %d, %d]<<<<<\n", sums[0],
                    score[0], peakAz[0], peakEl[0], sums[1], score[1], peakAz[1], peakEl[1]);
    const bool close = std::abs(peakAz[0] - peakAz[1]) + std::abs(peakEl[0] - peakEl[1]) < kScoreReachDeg;
    // A strong first score needs one further sign: a clear vote ratio, a weak second score or a
    // second peak close by. A middling one is held to more: 0.7 with ratio 1.5 passes against a
    // second score of 0.3 but not against 0.4. With a single peak score[1] stays 0.
    const bool accepted = (score[0] > 0.9 && (ratio > 2.0 || score[1] < 0.6 || close)) ||
                          (score[0] > 0.66 && score[0] <= 0.9 && (ratio > 2.0 || score[0] >= 2.0 * score[1]));
    if (!accepted)
        return 0;
    *azDeg = peakAz[0];
    *elDeg = peakEl[0];
    return 1;
}

}  // namespace kinra
