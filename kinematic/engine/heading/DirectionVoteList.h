// Direction search of the heading engine: from one epoch of double-
// differenced carriers, find the direction of an antenna vector whose
// length is known. Each well-separated couple of pairs gives, for every
// admissible pair of integers, the directions where two cones around the
// pairs' sight-line differences meet; those directions are voted into an
// azimuth x elevation grid and ranked by the ambiguity function (the sum of
// the cosines of the carrier misfits). The winner predicts each pair's
// double-difference range, which the engine's rounding check turns into
// integers.
//
// Directions follow the sight-line differences the entries were built
// from: the heading engine turns them to point towards the satellites, so
// the direction found points from the base to the second antenna. The
// predicted ranges do not depend on that choice.
#pragma once

#include "KinraTypes.h"
#include "LogSink.h"

#include <cstdint>

namespace kinra {

class DirectionVoteList {
public:
    static constexpr int kMaxEntries = 40;
    static constexpr int kGridCells = 936;
    static constexpr int kMaxPoints = 1000;
    static constexpr int kMaxCouples = 5;
    // Antenna separations (m) the searches take on.
    static constexpr double kMinLengthM = 0.1;
    static constexpr double kMaxLengthM = 5.0;
    static constexpr double kDegPerRad = 57.29578;
    // 72 columns of 5 degrees fill the grid with 13 rows: +-34 degrees.
    static constexpr int kMaxElevationRangeDeg = 34;

    struct Point {
        int azDeg;
        int elDeg;
    };

    // Clears the record and keeps the elevation range (degrees, limited
    // to what the grid holds) and the three carrier tables (Hz by
    // satellite index, 204 entries each; may be null).
    void Init(int elevationRangeDeg, const int32_t* f1, const int32_t* f2, const int32_t* f3);
    void Clear() { m_count = 0; }
    void ClearGrid();
    int Count() const { return m_count; }

    // The entry's position, or -1 when the list is full. Angles in radians.
    int AddSat(int sat, double scale, double azimuth, double elevation, double l1Phase, double wideLanePhase);
    // The three carrier frequencies of a satellite (0 without tables).
    void GetCarriers(int sat, int32_t* f1, int32_t* f2, int32_t* f3) const;

    void SetCellSize(bool wideLane, double lengthM);
    int CellSize() const { return m_cellDeg; }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    // Counts a candidate direction in whole degrees when its elevation lies
    // strictly inside the range.
    void Vote(int azDeg, int elDeg);
    uint8_t CellCount(int row, int column) const;

    // The k best-separated couples of entries, all more than 20 degrees
    // apart; returns their number.
    int SelectCouples(int k, int* first, int* second) const;
    // Directions b (azimuth in [0, 2 pi), elevation, radians) with
    // b . u_i = ci and b . u_j = cj and |sin el| <= 0.707; returns their
    // number (at most 4).
    int Intersect(int i, int j, double ci, double cj, double* az, double* el) const;
    // The ambiguity function of a direction.
    double Score(bool wideLane, double lengthM, double sinAz, double cosAz, double sinEl, double cosEl) const;
    // Predicted double-difference range (m) of every entry for a direction
    // in degrees; returns the number written.
    int ComputeRanges(double lengthM, double azDeg, double elDeg, uint8_t* outSats, double* outRanges) const;
    // The full search; the number of satellites and ranges written (0 when
    // no direction is accepted). log may be null.
    int Search(bool wideLane, double lengthM, uint8_t* outSats, double* outRanges, CLogSink* log);

    // Ranking of the stored points: 1 with the best point's index, its
    // score per entry and the ratio to the second, else 0.
    int RankPoints(bool wideLane, double lengthM, const Point* points, int pointCount, int* best, double* score,
                   double* ratio) const;
    // Best L1 score per entry on a fine raster around (azDeg, elDeg), which
    // move to the best direction found.
    double Refine(double lengthM, double* azDeg, double* elDeg) const;

    // The grid-peak variant of the search, which no step runs: up to 20
    // couples voted into the grid with the entries' sight lines as they
    // stand (no scale) and the phases moved by the per-system offsets (m,
    // GLONASS by its own offset besides); systems switched off stay out.
    // 1 with the accepted direction (degrees), else 0.
    int SearchByGrid(bool wideLane, double lengthM, const uint8_t systemOn[kSystemCount],
                     const double systemOffsetM[kSystemCount], double glonassOffsetM, double* azDeg, double* elDeg,
                     CLogSink* log);
    // The two best peaks of the grid (each of 18 azimuth sectors' fullest
    // cell with its four neighbours, a second next to the first replaced
    // by the third): their sums, directions (degrees) and the sums' ratio;
    // the number of peaks, 0 on an empty grid.
    int PickPeaks(double* ratio, int peakAz[2], int peakEl[2], int sums[2]) const;
    // The best whole-degree offset (within 5 degrees both ways) of the
    // unscaled ambiguity function around a peak, which moves there; its
    // score per entry.
    double ScoreAround(bool wideLane, double lengthM, const double systemOffsetM[kSystemCount], double glonassOffsetM,
                       int* azDeg, int* elDeg) const;
    // Acceptance levels of the ranking and of the search by entry count.
    static double RankLevel(int n);
    static double AcceptLevel(int n);

private:
    double WavelengthOf(int entry, bool wideLane) const;
    void PrintGrid(CLogSink& log) const;
    double PhaseOffsetM(int entry, const double systemOffsetM[kSystemCount], double glonassOffsetM) const;
    double ScoreUnscaled(bool wideLane, double lengthM, const double systemOffsetM[kSystemCount],
                         double glonassOffsetM, double azDeg, double elDeg) const;
    double Score(bool wideLane, double lengthM, double azRad, double elRad) const;
    static bool IsNear(const Point* points, int best, int other, double otherScore, int tolDeg);

    const int32_t* m_carrierF1 = nullptr;
    const int32_t* m_carrierF2 = nullptr;
    const int32_t* m_carrierF3 = nullptr;
    int32_t m_elevationRangeDeg = 0;
    int32_t m_cellDeg = 5;
    int32_t m_columns = 72;
    int32_t m_rows = 1;
    uint8_t m_grid[kGridCells] = {};
    int32_t m_count = 0;
    uint8_t m_sat[kMaxEntries] = {};
    double m_l1Phase[kMaxEntries] = {};
    double m_wideLanePhase[kMaxEntries] = {};
    double m_scale[kMaxEntries] = {};
    double m_azimuth[kMaxEntries] = {};
    double m_elevation[kMaxEntries] = {};
    double m_sinAz[kMaxEntries] = {};
    double m_cosAz[kMaxEntries] = {};
    double m_sinEl[kMaxEntries] = {};
    double m_cosEl[kMaxEntries] = {};
};

}  // namespace kinra
