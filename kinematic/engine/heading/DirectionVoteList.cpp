/*
 * Finds the direction of a vector of known length from carrier phases whose whole cycles are
 * unknown. Init comes first, since it resets the list; AddSat then fills the entries. Search
 * intersects the cones of well separated couples for each possible integer pair, scores the
 * resulting points against all entries and turns an accepted direction into ranges. The points
 * decide there, while the grid is only voted and printed. SetCellSize sets the grid's shape, which
 * voting, reading and printing share, so it must precede them.
 */
#include "engine/heading/DirectionVoteList.h"

#include "CarrierMath.h"
#include "KinraTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kinra {
namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// Couples closer than this (degrees) intersect too flatly to place a
// direction.
constexpr double kMinCoupleDeg = 20.0;
// Candidates steeper than 45 degrees are not antenna vectors of a level set-up.
constexpr double kMaxSinElevation = 0.707;
constexpr double kIntersectTolerance = 1e-6;
constexpr int kMinEntries = 5;
constexpr double kMaxScale = 2.0;

// Brings an angle into one turn from 0. fmod keeps the sign of its input, so -0.5 needs the added
// turn and becomes about 5.78.
double FoldedAngle(double azRad)
{
    double a = std::fmod(azRad, kTwoPi);
    if (a < 0.0)
        a += kTwoPi;
    return a;
}

}  // namespace

// Mean score a best point must exceed to be considered at all. The level falls with every 8
// entries: 7 entries need 0.8, 10 need 0.7, and from 16 on it is 0.6.
double DirectionVoteList::RankLevel(int n)
{
    static constexpr double kLevels[6] = {0.8, 0.7, 0.6, 0.6, 0.6, 0.6};
    return kLevels[std::clamp(n / 8, 0, 5)];
}

// The final limit on the score, equal to RankLevel or stricter: 10 entries need 0.8 here against
// 0.7 there.
double DirectionVoteList::AcceptLevel(int n)
{
    static constexpr double kLevels[6] = {0.9, 0.8, 0.7, 0.6, 0.6, 0.6};
    return kLevels[std::clamp(n / 8, 0, 5)];
}

// Drops all entries and the grid shape before storing the new set-up. The carrier tables are kept
// as pointers and read on each wavelength lookup, so they must outlive their use here.
void DirectionVoteList::Init(int elevationRangeDeg, const int32_t* f1, const int32_t* f2, const int32_t* f3)
{
    *this = DirectionVoteList{};
    // A wider range than the grid holds would vote past its end.
    m_elevationRangeDeg = std::clamp(elevationRangeDeg, 0, kMaxElevationRangeDeg);
    m_carrierF1 = f1;
    m_carrierF2 = f2;
    m_carrierF3 = f3;
}

// Needed before each search because Vote only adds. It clears the whole array, whatever shape is
// in use.
void DirectionVoteList::ClearGrid()
{
    std::memset(m_grid, 0, sizeof m_grid);
}

// Angles are in radians and phases in cycles. The sines and cosines are stored because the scoring
// loops use them for each direction tried. A full list returns -1 and stays unchanged.
int DirectionVoteList::AddSat(int sat, double scale, double azimuth, double elevation, double l1Phase,
                              double wideLanePhase)
{
    if (m_count >= kMaxEntries)
        return -1;
    const int i = m_count++;
    m_sat[i] = static_cast<uint8_t>(sat);
    m_scale[i] = scale;
    m_azimuth[i] = azimuth;
    m_elevation[i] = elevation;
    m_l1Phase[i] = l1Phase;
    m_wideLanePhase[i] = wideLanePhase;
    m_sinAz[i] = std::sin(azimuth);
    m_cosAz[i] = std::cos(azimuth);
    m_sinEl[i] = std::sin(elevation);
    m_cosEl[i] = std::cos(elevation);
    return i;
}

// Gives 0 for an invalid satellite index or an absent table, which WavelengthOf turns into an
// unusable entry.
void DirectionVoteList::GetCarriers(int sat, int32_t* f1, int32_t* f2, int32_t* f3) const
{
    const bool ok = IsSatIndex(sat);
    *f1 = ok && m_carrierF1 != nullptr ? m_carrierF1[sat] : 0;
    *f2 = ok && m_carrierF2 != nullptr ? m_carrierF2[sat] : 0;
    *f3 = ok && m_carrierF3 != nullptr ? m_carrierF3[sat] : 0;
}

void DirectionVoteList::SetCellSize(bool wideLane, double lengthM)
{
    // The wide lane's longer wavelength places a short vector only coarsely.
    if (!wideLane)
        m_cellDeg = 5;
    else if (lengthM < 0.5)
        m_cellDeg = 20;
    else if (lengthM < 1.0)
        m_cellDeg = 10;
    else
        m_cellDeg = 5;
    m_columns = 360 / m_cellDeg;
    // The row count is odd, so the middle row is elevation 0. A range of 45 degrees with 10 degree
    // cells gives 2 * 4 + 1 = 9 rows.
    m_rows = 2 * (m_elevationRangeDeg / m_cellDeg) + 1;
}

// Drops directions on or beyond the elevation range. Division cuts toward zero, so with 5 degree
// cells elevations -4 to 4 share the middle row, and -12 goes two rows below it. Azimuth 360 would
// fall past the last column and is dropped too.
void DirectionVoteList::Vote(int azDeg, int elDeg)
{
    if (elDeg <= -m_elevationRangeDeg || elDeg >= m_elevationRangeDeg)
        return;
    const int column = azDeg / m_cellDeg;
    const int row = m_rows / 2 + elDeg / m_cellDeg;
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return;
    ++m_grid[row * m_columns + column];
}

uint8_t DirectionVoteList::CellCount(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return 0;
    return m_grid[row * m_columns + column];
}

// Keeps the k couples whose sight lines are farthest apart, in no sorted order; first and second
// must have room for k indices. While a slot is empty its 0 keeps the threshold at 20 degrees,
// then it rises to the smallest kept. With k = 2, separations 30, 50 and 40 end as 40 and 50.
int DirectionVoteList::SelectCouples(int k, int* first, int* second) const
{
    k = std::clamp(k, 0, kMaxCouples);
    double separation[kMaxCouples] = {};
    double threshold = kMinCoupleDeg;
    int count = 0;
    for (int i = 0; i < m_count; ++i) {
        for (int j = i + 1; j < m_count; ++j) {
            const double dot = m_cosEl[i] * m_cosEl[j] * (m_cosAz[i] * m_cosAz[j] + m_sinAz[i] * m_sinAz[j]) +
                               m_sinEl[i] * m_sinEl[j];
            double theta = std::acos(std::clamp(dot, -1.0, 1.0)) * kDegPerRad;
            // A cone and its opposite give the same intersections.
            if (theta > 90.0)
                theta = 180.0 - theta;
            // Written as a negated comparison so that a NaN angle is rejected as well. The k == 0
            // test keeps min_element below from being read on an empty range.
            if (!(theta > threshold) || k == 0)
                continue;
            int slot = 0;
            double smallest = 90.0;
            for (int s = 0; s < k; ++s) {
                if (separation[s] < smallest) {
                    smallest = separation[s];
                    slot = s;
                }
            }
            separation[slot] = theta;
            first[slot] = i;
            second[slot] = j;
            ++count;
            const double least = *std::min_element(separation, separation + k);
            if (least > threshold)
                threshold = least;
        }
    }
    return std::min(count, k);
}

// Finds the unit vectors whose cosines to sight lines i and j are ci and cj. Writes up to four
// solutions in radians, azimuth from 0 to one turn, and returns their number; az and el need room
// for four.
int DirectionVoteList::Intersect(int i, int j, double ci, double cj, double* az, double* el) const
{
    // With X = cos el cos az and Y = cos el sin az both cone equations are
    // linear in X, Y for a given s = sin el; the unit length then gives a
    // quadratic in s.
    const double a1 = m_cosEl[i] * m_cosAz[i], b1 = m_cosEl[i] * m_sinAz[i];
    const double a2 = m_cosEl[j] * m_cosAz[j], b2 = m_cosEl[j] * m_sinAz[j];
    const double det = a1 * b2 - a2 * b1;
    // The determinant vanishes when both sight lines share or oppose their azimuth, or when one
    // points straight up. X and Y then cannot be solved from s.
    if (std::fabs(det) < 1e-12)
        return 0;
    const double x0 = (ci * b2 - cj * b1) / det, x1 = (m_sinEl[j] * b1 - m_sinEl[i] * b2) / det;
    const double y0 = (a1 * cj - a2 * ci) / det, y1 = (a2 * m_sinEl[i] - a1 * m_sinEl[j]) / det;
    // X = x0 + x1 * s and Y = y0 + y1 * s put into X * X + Y * Y + s * s = 1 give these
    // coefficients. qa is at least 1, so the division by it is sound.
    const double qa = x1 * x1 + y1 * y1 + 1.0;
    const double qb = 2.0 * (x0 * x1 + y0 * y1);
    const double qc = x0 * x0 + y0 * y0 - 1.0;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0)
        return 0;
    const double root = std::sqrt(disc);
    const double roots[2] = {(-qb + root) / (2.0 * qa), (-qb - root) / (2.0 * qa)};
    int n = 0;
    for (int r = 0; r < (disc > 0.0 ? 2 : 1); ++r) {
        const double s = roots[r];
        if (s < -kMaxSinElevation || s > kMaxSinElevation)
            continue;
        const double elevation = std::asin(s);
        const double c = std::cos(elevation);
        const double arg = (ci - s * m_sinEl[i]) / (c * m_cosEl[i]);
        if (!(std::fabs(arg) <= 1.0))
            continue;
        // The first cone leaves two azimuths, one on each side of sight line i. Only those that
        // also meet the second cone's cosine are kept.
        const double offset = std::acos(arg);
        for (double sign : {1.0, -1.0}) {
            const double azimuth = FoldedAngle(m_azimuth[i] - sign * offset);
            const double dj = s * m_sinEl[j] + c * m_cosEl[j] * std::cos(m_azimuth[j] - azimuth);
            if (std::fabs(dj - cj) < kIntersectTolerance && n < 4) {
                az[n] = azimuth;
                el[n] = elevation;
                ++n;
            }
        }
    }
    return n;
}

// With carriers in Hz, 1575.42 and 1227.60 MHz give about 0.19 m on L1 and 0.86 m on the wide
// lane. The wide lane needs f1 above f2, otherwise the result is 0.
double DirectionVoteList::WavelengthOf(int entry, bool wideLane) const
{
    int32_t f1 = 0, f2 = 0, f3 = 0;
    GetCarriers(m_sat[entry], &f1, &f2, &f3);
    const double f = wideLane ? static_cast<double>(f1) - f2 : static_cast<double>(f1);
    // A satellite without its carriers cannot be placed: 0 marks it.
    if (f1 <= 0 || (wideLane && f2 <= 0) || f <= 0.0)
        return 0.0;
    return kSpeedOfLight / f;
}

// Sums the cosine of each entry's distance from a whole cycle, with the vector length stretched by
// the entry's scale. The sum is at most the number of entries; callers divide by m_count, so an
// entry without a wavelength lowers the mean.
double DirectionVoteList::Score(bool wideLane, double lengthM, double sinAz, double cosAz, double sinEl,
                                double cosEl) const
{
    double sum = 0.0;
    for (int i = 0; i < m_count; ++i) {
        const double lambda = WavelengthOf(i, wideLane);
        if (lambda <= 0.0)
            continue;
        const double dot = m_sinEl[i] * sinEl + m_cosEl[i] * cosEl * (m_cosAz[i] * cosAz + m_sinAz[i] * sinAz);
        const double phase = wideLane ? m_wideLanePhase[i] : m_l1Phase[i];
        sum += std::cos(kTwoPi * (phase + m_scale[i] * lengthM * dot / lambda));
    }
    return sum;
}

double DirectionVoteList::Score(bool wideLane, double lengthM, double azRad, double elRad) const
{
    return Score(wideLane, lengthM, std::sin(azRad), std::cos(azRad), std::sin(elRad), std::cos(elRad));
}

// The minus sign matches the cone equation in Search: the range is the phase less its integer, in
// metres. All entries are written, even those without carriers, so both arrays need room for
// m_count values.
int DirectionVoteList::ComputeRanges(double lengthM, double azDeg, double elDeg, uint8_t* outSats,
                                     double* outRanges) const
{
    const double az = azDeg / kDegPerRad, el = elDeg / kDegPerRad;
    const double sa = std::sin(az), ca = std::cos(az), se = std::sin(el), ce = std::cos(el);
    for (int i = 0; i < m_count; ++i) {
        const double dot = m_sinEl[i] * se + m_cosEl[i] * ce * (m_cosAz[i] * ca + m_sinAz[i] * sa);
        outSats[i] = m_sat[i];
        outRanges[i] = -dot * m_scale[i] * lengthM;
    }
    return m_count;
}

// An index of -1 marks an unfilled place. A neighbour counts only with a mean score above 0.6.
bool DirectionVoteList::IsNear(const Point* points, int best, int other, double otherScore, int tolDeg)
{
    if (other < 0 || otherScore <= 0.6)
        return false;
    int d = points[best].azDeg - points[other].azDeg;
    if (d > 180)
        d -= 180;
    else if (d < -180)
        d += 180;
    return std::abs(d) < tolDeg && std::abs(points[best].elDeg - points[other].elDeg) < tolDeg;
}

// Keeps the three best points and returns 1 if the first exceeds RankLevel, else 0 with the
// outputs untouched. The places start at 0, so only positive scores enter. A direction found by
// two couples is two points, and the second can confirm the first.
int DirectionVoteList::RankPoints(bool wideLane, double lengthM, const Point* points, int pointCount, int* best,
                                  double* score, double* ratio) const
{
    double top[3] = {};
    int index[3] = {-1, -1, -1};
    int entered = 0;
    for (int p = 0; p < pointCount; ++p) {
        const double s = Score(wideLane, lengthM, points[p].azDeg / kDegPerRad, points[p].elDeg / kDegPerRad);
        if (s > top[0]) {
            top[2] = top[1], index[2] = index[1];
            top[1] = top[0], index[1] = index[0];
            top[0] = s, index[0] = p;
        } else if (s > top[1]) {
            top[2] = top[1], index[2] = index[1];
            top[1] = s, index[1] = p;
        } else if (s > top[2]) {
            top[2] = s, index[2] = p;
        } else {
            continue;
        }
        ++entered;
    }
    const int n = m_count;
    if (n <= 0)
        return 0;
    for (double& t : top)
        t /= n;
    if (!(top[0] > RankLevel(n)))
        return 0;
    double r = (entered > 1 && top[1] != 0.0) ? top[0] / top[1] : 1.0;
    double b = top[0];
    // Neighbours of the best point that score well confirm it.
    const int tolDeg = TruncToInt((wideLane ? 0.1 : 0.05) / (lengthM * M_PI / 180.0));
    // The tolerance is an arc of 5 cm on L1 or 10 cm on the wide lane, cut to whole degrees: 2 or
    // 5 degrees at 1 m. At 3 m on L1 it is 0 and nothing confirms. Two neighbours raise 0.8 to
    // 1.152, so the score is no longer a mean.
    for (int k = 1; k < 3; ++k) {
        if (IsNear(points, index[0], index[k], top[k], tolDeg)) {
            b *= 1.2;
            r += 1.0;
        }
    }
    *best = index[0];
    *score = b;
    *ratio = r;
    return 1;
}

// Scores 12 by 12 directions on L1, in steps of 5 cm of arc at the vector's end, reaching 30 cm
// one way and 25 cm the other. The centre is copied first because the angles are overwritten as
// better ones are found. They stay unchanged if no score is positive.
double DirectionVoteList::Refine(double lengthM, double* azDeg, double* elDeg) const
{
    const double step = 0.05 / lengthM;
    const double az0 = *azDeg / kDegPerRad, el0 = *elDeg / kDegPerRad;
    double best = 0.0;
    for (int k = -6; k < 6; ++k) {
        for (int m = -6; m < 6; ++m) {
            const double az = az0 + k * step, el = el0 + m * step;
            const double s = Score(false, lengthM, az, el);
            if (s > best) {
                best = s;
                *azDeg = az * kDegPerRad;
                *elDeg = el * kDegPerRad;
            }
        }
    }
    return m_count > 0 ? best / m_count : 0.0;
}

void DirectionVoteList::PrintGrid(CLogSink& log) const
{
    for (int r = 0; r < m_rows; ++r) {
        // Three characters per cell for the 72 columns of the finest, 5 degree cells.
        char line[3 * 72 + 2];
        int pos = 0;
        for (int c = 0; c < m_columns; ++c) {
            const uint8_t v = m_grid[r * m_columns + c];
            const char* blank = r == m_rows / 2 ? "---" : "   ";
            if (v != 0)
                pos += std::snprintf(line + pos, sizeof line - pos, "%2d ", v);
            else
                pos += std::snprintf(line + pos, sizeof line - pos, "%s", blank);
        }
        log.Printf(CLogSink::kEngineLevel, "%s\n", line);
    }
}

// Returns the number of ranges written, or 0 without touching the arrays when no direction is
// accepted. RankPoints chooses among the stored points, and AcceptLevel has the last word.
int DirectionVoteList::Search(bool wideLane, double lengthM, uint8_t* outSats, double* outRanges, CLogSink* log)
{
    if (lengthM < kMinLengthM || lengthM > kMaxLengthM || m_count < kMinEntries)
        return 0;
    SetCellSize(wideLane, lengthM);
    ClearGrid();
    int first[kMaxCouples] = {}, second[kMaxCouples] = {};
    const int couples = SelectCouples(kMaxCouples, first, second);

    Point points[kMaxPoints];
    int stored = 0;
    int candidates = 0;
    for (int c = 0; c < couples && stored < kMaxPoints; ++c) {
        const int pair[2] = {first[c], second[c]};
        double lambda[2], phase[2];
        int lo[2], hi[2];
        bool usable = true;
        for (int e = 0; e < 2; ++e) {
            const int i = pair[e];
            lambda[e] = WavelengthOf(i, wideLane);
            phase[e] = wideLane ? m_wideLanePhase[i] : m_l1Phase[i];
            // Differences of unit sight lines are at most 2 long; anything
            // else would only widen the integer loops.
            if (lambda[e] <= 0.0 || !(m_scale[i] > 0.0 && m_scale[i] <= kMaxScale)) {
                usable = false;
                break;
            }
            // Integers whose cone exists: |b . u| <= 1.
            const double reach = lengthM * m_scale[i] / lambda[e];
            lo[e] = TruncToInt(phase[e] - reach);
            if (lo[e] > 0)
                ++lo[e];
            hi[e] = TruncToInt(phase[e] + reach);
            if (hi[e] < 0)
                --hi[e];
        }
        if (!usable)
            continue;
        const int i = pair[0], j = pair[1];
        for (int ni = lo[0]; ni <= hi[0]; ++ni) {
            // The cosine at which phase + scale * length * cosine / wavelength equals ni, so the
            // true integer makes this entry's term in Score equal to 1.
            const double ci = -(lambda[0] * phase[0] - ni * lambda[0]) / (lengthM * m_scale[i]);
            for (int nj = lo[1]; nj <= hi[1]; ++nj) {
                const double cj = -(lambda[1] * phase[1] - nj * lambda[1]) / (lengthM * m_scale[j]);
                double az[4], el[4];
                const int found = Intersect(i, j, ci, cj, az, el);
                for (int k = 0; k < found; ++k) {
                    int azDeg = TruncToInt(az[k] * kDegPerRad);
                    if (azDeg < 0)
                        azDeg += 360;
                    const int elDeg = TruncToInt(el[k] * kDegPerRad);
                    Vote(azDeg, elDeg);
                    // Uses the same elevation limits as Vote, so a direction the grid refuses is
                    // not scored either. Once the list is full the remaining candidates are still
                    // voted and counted.
                    if (elDeg > -m_elevationRangeDeg && elDeg < m_elevationRangeDeg && stored < kMaxPoints)
                        points[stored++] = Point{azDeg, elDeg};
                }
                candidates += found;
            }
        }
    }

    if (log != nullptr) {
        log->Printf(CLogSink::kEngineLevel, "Couple: %d, Point: %d, Solve: %d\n", couples, candidates, stored);
        PrintGrid(*log);
    }

    int result = 0;
    if (stored > 0) {
        char marker = '*';
        int best = -1;
        double score = 0.0, ratio = 0.0, azDeg = 0.0, elDeg = 0.0;
        if (RankPoints(wideLane, lengthM, points, stored, &best, &score, &ratio) == 1) {
            azDeg = points[best].azDeg;
            elDeg = points[best].elDeg;
            // The wide lane only finds the neighbourhood; L1 places it.
            if (wideLane)
                score = Refine(lengthM, &azDeg, &elDeg);
            // Ten entries with an L1 mean of 0.75 pass RankLevel but fail here, unless one
            // confirming neighbour lifts the score to 0.9. After the wide lane the refined L1 mean
            // is judged instead, without that bonus.
            if (score > AcceptLevel(m_count)) {
                marker = ' ';
                result = ComputeRanges(lengthM, azDeg, elDeg, outSats, outRanges);
            }
        }
        if (log != nullptr)
            log->Printf(CLogSink::kEngineLevel, "[Max: %c %5.3lf, Ratio: %3.1lf, N: %d, Solve:%d, %5.1lf, %5.1lf]\n",
                        marker, score, ratio, m_count, stored, azDeg, elDeg);
    }
    return result;
}

}  // namespace kinra
