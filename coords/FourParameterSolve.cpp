#include "coords/FourParameterSolve.h"

#include <algorithm>
#include <cmath>

#include "coords/CurrentCoordSysGuard.h"
#include "coords/SolveLog.h"
#include "core/CoordSys.h"
#include "core/Matrix.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kMaxPasses = 10;

// Azimuth from north towards east, in (−π/2, 3π/2].
double Azimuth(double dNorth, double dEast) {
    double t = std::atan(dEast / dNorth);
    if (dNorth < 0) t += kPi;
    return t;
}

// k·R(α)·(Δx, Δy): the origin-relative source offset carried into the target grid.
NEH Carried(double k, double alpha, const NEH& s, const NEH& so) {
    const double dx = s.N - so.N;
    const double dy = s.E - so.E;
    return {k * (std::cos(alpha) * dx - std::sin(alpha) * dy),
            k * (std::sin(alpha) * dx + std::cos(alpha) * dy), 0.0};
}

void MakeCurrent(const TORVIN_DATUM& d) { SetCoordinateSystem(DatumToCoordSysParam(d)); }

}  // namespace

std::optional<FourParameterFit> FitFourParameters(const std::vector<NEH>& source,
                                                  const std::vector<NEH>& target,
                                                  const std::vector<uint8_t>& valid) {
    const int n = static_cast<int>(std::min({source.size(), target.size(), valid.size()}));
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (valid[i]) used.push_back(i);
    const int m = static_cast<int>(used.size());
    if (m < 2) return std::nullopt;

    // The pair farthest apart in the target grid; the first of equal pairs stays.
    FourParameterFit fit;
    double best = 0.0;
    for (int a = 0; a < m; ++a) {
        for (int b = a + 1; b < m; ++b) {
            const NEH& ti = target[used[a]];
            const NEH& tj = target[used[b]];
            const double d = std::sqrt((tj.E - ti.E) * (tj.E - ti.E) + (tj.N - ti.N) * (tj.N - ti.N));
            if (d > best) {
                best = d;
                fit.origin = used[a];
                fit.partner = used[b];
            }
        }
    }
    if (!(best > 0.0)) return std::nullopt;

    const NEH& so = source[fit.origin];
    const NEH& to = target[fit.origin];
    const NEH ds = source[fit.partner] - so;
    const NEH dt = target[fit.partner] - to;
    const double sourceDistance = std::sqrt(ds.E * ds.E + ds.N * ds.N);
    // Coincident source points would give an infinite scale and no azimuth.
    if (!(sourceDistance > 0.0)) return std::nullopt;
    fit.k = best / sourceDistance;
    fit.alpha = Azimuth(dt.N, dt.E) - Azimuth(ds.N, ds.E);
    if (fit.alpha > kPi)
        fit.alpha -= 2 * kPi;
    else if (fit.alpha < -kPi)
        fit.alpha += 2 * kPi;

    if (m >= 3) {
        const int rows = 2 * (m - 1);
        double vv = 0.0;
        try {
            for (int pass = 0; pass < kMaxPasses; ++pass) {
                MATRIX B(rows, 2), L(rows, 1);
                int r = 0;
                vv = 0.0;
                for (const int j : used) {
                    if (j == fit.origin) continue;
                    const NEH c = Carried(fit.k, fit.alpha, source[j], so);
                    B[r][0] = c.N;
                    B[r][1] = -c.E;
                    L[r][0] = target[j].N - to.N - c.N;
                    B[r + 1][0] = c.E;
                    B[r + 1][1] = c.N;
                    L[r + 1][0] = target[j].E - to.E - c.E;
                    vv += L[r][0] * L[r][0] + L[r + 1][0] * L[r + 1][0];
                    r += 2;
                }
                const MATRIX Bt = B.Transpose();
                MATRIX x;
                x = (Bt * B).Inverse() * (Bt * L);
                fit.k += x[0][0];
                fit.alpha += x[1][0];
                if (!(std::fabs(x[0][0]) + std::fabs(x[1][0]) >= 1e-10)) {
                    if (!std::isfinite(x[0][0]) || !std::isfinite(x[1][0])) return std::nullopt;
                    break;
                }
            }
        } catch (int) {
            // A singular normal matrix: the points fix neither scale nor rotation.
            return std::nullopt;
        }
        fit.rms = std::sqrt(vv / (2 * m - 4));
    }
    if (!std::isfinite(fit.k) || !std::isfinite(fit.alpha) || !std::isfinite(fit.rms))
        return std::nullopt;

    fit.residuals.assign(n, NEH());
    for (const int j : used) {
        const NEH c = Carried(fit.k, fit.alpha, source[j], so);
        fit.residuals[j] = NEH(target[j].N - to.N - c.N, target[j].E - to.E - c.E, 0.0);
    }
    return fit;
}

std::optional<FourParameterResult> SolveFourParameterTransform(
    const std::vector<CommonPoint>& points, const TORVIN_DATUM& systemA,
    const TORVIN_DATUM& systemB, const std::string& logPath) {
    const size_t n = points.size();
    std::vector<NEH> source(n), target(n);
    std::vector<BLH> sourceGeodetic(n);
    std::vector<uint8_t> valid(n);

    const CurrentCoordSysGuard restore;
    MakeCurrent(systemA);
    for (size_t i = 0; i < n; ++i) {
        const CommonPoint& p = points[i];
        source[i] = CommonPointGrid(p.kindA, p.a1, p.a2, p.a3);
        valid[i] = p.valid;
    }
    MakeCurrent(systemB);
    for (size_t i = 0; i < n; ++i) {
        const CommonPoint& p = points[i];
        target[i] = CommonPointGrid(p.kindB, p.b1, p.b2, p.b3);
    }
    const std::optional<FourParameterFit> fit = FitFourParameters(source, target, valid);
    if (!fit) return std::nullopt;
    // The origin's geographic position belongs to system A's grid.
    MakeCurrent(systemA);
    sourceGeodetic[fit->origin].GridToGeodetic(source[fit->origin]);

    FourParameterResult r;
    r.fit = *fit;
    const int o = fit->origin;
    r.originName = points[o].name;
    r.originX = source[o].N;
    r.originY = source[o].E;
    r.originLatitude = sourceGeodetic[o].LatitudeText(5);
    r.originLongitude = sourceGeodetic[o].LongitudeText(5);
    r.dx = target[o].N - source[o].N;
    r.dy = target[o].E - source[o].E;
    r.kPpm = (fit->k - 1) * 1000000;
    r.aDegrees = -fit->alpha * 180 / kPi;

    std::string log;
    AppendFormat(log, "%30s %30s\n", systemA.name.c_str(), systemB.name.c_str());
    for (size_t i = 0; i < n; ++i) {
        const CommonPoint& p = points[i];
        log += std::string(67, '-') + "\n";
        AppendFormat(log, "%10s", CommonPointLogName(p.name).c_str());
        log += p.valid ? "    ;VALID" : "    ;INVALID";
        log += std::string(CommonPointKindWord(p.kindA)) + "    ";
        AppendFormat(log, "%31s\r\n", CommonPointKindWord(p.kindB));
        AppendFormat(log, "%30s %30s\r\n", p.a1.c_str(), p.b1.c_str());
        AppendFormat(log, "%30s %30s\r\n", p.a2.c_str(), p.b2.c_str());
        AppendFormat(log, "%30s %30s\r\n", p.a3.c_str(), p.b3.c_str());
    }
    log += std::string(69, '=') + "\n";
    for (size_t j = 0; j < n; ++j) {
        if (!valid[j]) continue;
        AppendFormat(log, "%s\n", CommonPointLogName(points[j].name).c_str());
        AppendFormat(log, "XA: %13.3lf    dx = %10.3lf\r\n", source[j].N, fit->residuals[j].N);
        AppendFormat(log, "YA: %13.3lf    dy = %10.3lf\r\n", source[j].E, fit->residuals[j].E);
        log += "\n";
    }
    AppendFormat(log, "Convert Org. Point: %s \r\n", CommonPointLogName(r.originName).c_str());
    AppendFormat(log, "Org. x: %10.3lf m, Latitude:  %s\r\n", r.originX, r.originLatitude.c_str());
    AppendFormat(log, "Org. y: %10.3lf m, Longitude: %s\r\n", r.originY, r.originLongitude.c_str());
    log += "\r\n";
    AppendFormat(log, " rms \uFF1D %.3lf m\r\n", fit->rms);
    AppendFormat(log, " dx  \uFF1D %.3lf m\r\n", r.dx);
    AppendFormat(log, " dy  \uFF1D %.3lf m\r\n", r.dy);
    AppendFormat(log, "  k  \uFF1D %.3lf ppm\r\n", r.kPpm);
    AppendFormat(log, "  a  \uFF1D %.9lf degree\r\n", r.aDegrees);
    r.logWritten = WriteTextModeFile(logPath, log);
    return r;
}

std::vector<std::string> FourParameterResultTexts(const FourParameterResult& r) {
    std::vector<std::string> t(8);
    AppendFormat(t[0], "Convert Org. Point: %s", r.originName.c_str());
    AppendFormat(t[1], "Org. x: %10.3lf m, Latitude:  %s", r.originX, r.originLatitude.c_str());
    AppendFormat(t[2], "Org. y: %10.3lf m, Longitude: %s", r.originY, r.originLongitude.c_str());
    AppendFormat(t[3], "%.3lf m", r.fit.rms);
    AppendFormat(t[4], "%.4lf m", r.dx);
    AppendFormat(t[5], "%.4lf m", r.dy);
    AppendFormat(t[6], "%.9lf degree", r.aDegrees);
    AppendFormat(t[7], "%.3lfppm", r.kPpm);
    return t;
}
