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

#include "LogSink.h"

#include <cstdint>

namespace kinra {

class DirectionVoteList {
public:
    static constexpr int kMaxEntries = 40;
    static constexpr int kGridCells = 936;
    static constexpr int kMaxPoints = 1000;
    static constexpr int kMaxCouples = 5;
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

    // Acceptance levels of the ranking and of the search by entry count.
    static double RankLevel(int n);
    static double AcceptLevel(int n);

private:
    double WavelengthOf(int entry, bool wideLane) const;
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
