#include "PositionSeries.h"

#include <cmath>
#include <numbers>

namespace basalt {

PositionSeries::PositionSeries(const Xyz& solutionRover, double baselineLengthM, std::vector<tag_ServerPosition>& rows)
    : m_solution(XyzToBlh(solutionRover)),
      m_cosLat(std::cos(m_solution.lat)),
      m_threshold(2e-6 * baselineLengthM + 0.025),
      m_rows(rows)
{
    m_rows.clear();
}

bool PositionSeries::AddEpoch(double timeOfWeekS, const Xyz& epochRover, double sigmaM)
{
    const Blh p = XyzToBlh(epochRover);
    const double dB = p.lat - m_solution.lat;
    // Folded so that a station at the antimeridian is not 2 pi away from itself.
    const double dL = std::remainder(p.lon - m_solution.lon, 2.0 * std::numbers::pi);
    const double dH = p.h - m_solution.h;
    const bool rejected = std::fabs(dB) * kWgs84A > m_threshold ||
                          std::fabs(dL) * kWgs84A * m_cosLat > m_threshold || std::fabs(dH) > 2.0 * m_threshold;
    ++(rejected ? m_rejected : m_accepted);
    m_rows.push_back({0.0, timeOfWeekS, dB, dL, dH, sigmaM});
    return !rejected;
}

double PositionSeries::RejectedShare() const
{
    const int judged = m_accepted + m_rejected;
    return judged == 0 ? 1.0 : double(m_rejected) / double(judged);
}

}  // namespace basalt
