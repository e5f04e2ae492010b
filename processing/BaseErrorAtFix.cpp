#include "processing/BaseErrorAtFix.h"

#include <cmath>
#include <limits>
#include <map>

#include "core/Matrix.h"
#include "core/Satellites.h"

double BaseErrorInPosition(const std::vector<SatBaseError>& satellites) {
    std::map<int, int> clockColumn;
    for (const SatBaseError& s : satellites) clockColumn.emplace(GetSatSystem(s.satIndex), 0);
    int column = 3;
    for (auto& [system, c] : clockColumn) c = column++;
    const int unknowns = column;
    const int rows = static_cast<int>(satellites.size());
    if (rows < unknowns) return std::numeric_limits<double>::infinity();
    MATRIX a(rows, unknowns);
    std::vector<double> weight(rows), variance(rows);
    for (int r = 0; r < rows; ++r) {
        const SatBaseError& s = satellites[r];
        const double ce = std::cos(s.elevationRad);
        // East, north, up of the line of sight; its error's sign is the
        // range's.
        a[r][0] = -ce * std::sin(s.azimuthRad);
        a[r][1] = -ce * std::cos(s.azimuthRad);
        a[r][2] = -std::sin(s.elevationRad);
        a[r][clockColumn[GetSatSystem(s.satIndex)]] = 1.0;
        const double se = std::sin(s.elevationRad);
        weight[r] = se * se + 0.3 * ce * ce;
        variance[r] = s.errorM * s.errorM;
    }
    MATRIX n(unknowns, unknowns), m(unknowns, unknowns);
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < unknowns; ++i)
            for (int j = 0; j < unknowns; ++j) {
                n[i][j] += a[r][i] * weight[r] * a[r][j];
                m[i][j] += a[r][i] * weight[r] * variance[r] * weight[r] * a[r][j];
            }
    if (n.InvertSymmetric() != 1) return std::numeric_limits<double>::infinity();
    const MATRIX cov = n * m * n;
    const double trace = cov[0][0] + cov[1][1] + cov[2][2];
    return trace > 0.0 ? std::sqrt(trace) : 0.0;
}
