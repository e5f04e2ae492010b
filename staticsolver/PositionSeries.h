// The per-epoch position series of a fixed solution: each epoch's rover
// position is compared with the solution's, and epochs that stray beyond a
// threshold that grows with the baseline length are counted as rejected.
// Every judged epoch gives one row, accepted or not.
#pragma once

#include <vector>

#include "Basaltdll.h"
#include "Geodesy.h"

namespace basalt {

class PositionSeries {
public:
    /// Empties `rows`, which then receives one row per judged epoch.
    /// `baselineLengthM` is the length from base to rover antenna.
    PositionSeries(const Xyz& solutionRover, double baselineLengthM, std::vector<tag_ServerPosition>& rows);

    /// 2 mm per km of baseline plus 25 mm; the horizontal limit, half the
    /// vertical one.
    double ThresholdM() const { return m_threshold; }

    /// Appends the epoch's row (differences of latitude, longitude and
    /// height to the solution); true when the epoch is accepted.
    bool AddEpoch(double timeOfWeekS, const Xyz& epochRover, double sigmaM);

    int Accepted() const { return m_accepted; }
    int Rejected() const { return m_rejected; }
    /// Rejected over judged epochs; 1 when no epoch was judged.
    double RejectedShare() const;

private:
    Blh m_solution;
    double m_cosLat;
    double m_threshold;
    std::vector<tag_ServerPosition>& m_rows;
    int m_accepted = 0;
    int m_rejected = 0;
};

}  // namespace basalt
