#include "coords/SevenParameterSolve.h"

#include <algorithm>
#include <cmath>

#include "coords/CurrentCoordSysGuard.h"
#include "coords/SolveLog.h"
#include "core/CoordSys.h"
#include "core/Matrix.h"

namespace {

// Points closer than this to one line leave the rotation about that line
// undetermined; typed coordinates carry nothing finer.
constexpr double kLineToleranceM = 1e-6;

void MakeCurrent(const TORVIN_DATUM& d) { SetCoordinateSystem(DatumToCoordSysParam(d)); }

// True when the points span a plane: two of them apart and a third off their line.
bool SpanPlane(const std::vector<XYZ>& pts, const std::vector<int>& used) {
    double best = 0.0;
    int a = -1, b = -1;
    for (size_t i = 0; i < used.size(); ++i) {
        for (size_t j = i + 1; j < used.size(); ++j) {
            const double d = (pts[used[j]] - pts[used[i]]).Length();
            if (d > best) {
                best = d;
                a = used[i];
                b = used[j];
            }
        }
    }
    if (!(best > kLineToleranceM)) return false;
    const XYZ u = pts[b] - pts[a];
    for (const int i : used) {
        const XYZ v = pts[i] - pts[a];
        const XYZ c(u.Y * v.Z - u.Z * v.Y, u.Z * v.X - u.X * v.Z, u.X * v.Y - u.Y * v.X);
        if (c.Length() / best > kLineToleranceM) return true;
    }
    return false;
}

}  // namespace

std::optional<SevenParameterFit> FitSevenParameters(const std::vector<XYZ>& source,
                                                    const std::vector<XYZ>& target,
                                                    const std::vector<uint8_t>& valid) {
    const int n = static_cast<int>(std::min({source.size(), target.size(), valid.size()}));
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (valid[i]) used.push_back(i);
    const int m = static_cast<int>(used.size());
    if (m < 3 || !SpanPlane(source, used)) return std::nullopt;

    // The rotation and scale columns are taken about the centroid of the
    // source points. Earth-centred coordinates as they stand make the normal
    // matrix so ill-conditioned that exact points of a 2 km network leave
    // centimetre residuals and a 500 m network cannot be inverted at all;
    // about the centroid the least-squares solution is the same, and the
    // shifts are carried back to the earth's centre below.
    XYZ c;
    for (const int j : used) c += source[j];
    c /= m;
    MATRIX A(3 * m, 7), L(3 * m, 1);
    int r = 0;
    for (const int j : used) {
        const XYZ& t = target[j];
        L[r][0] = source[j].X - t.X;
        L[r + 1][0] = source[j].Y - t.Y;
        L[r + 2][0] = source[j].Z - t.Z;
        const XYZ s = source[j] - c;
        const double rows[3][7] = {{1, 0, 0, 0, -s.Z, s.Y, s.X},
                                   {0, 1, 0, s.Z, 0, -s.X, s.Y},
                                   {0, 0, 1, -s.Y, s.X, 0, s.Z}};
        for (int q = 0; q < 3; ++q)
            for (int col = 0; col < 7; ++col) A[r + q][col] = rows[q][col];
        r += 3;
    }

    SevenParameterFit fit;
    double vv = 0.0;
    MATRIX x;
    try {
        const MATRIX At = A.Transpose();
        const MATRIX AtL = At * L;
        const MATRIX N = At * A;
        const MATRIX Ni = N.Inverse();
        const MATRIX negNi = Ni.Negate();
        x = negNi * AtL;
        vv = ((L.Transpose() * L) + (AtL.Transpose() * x))[0][0];
    } catch (int) {
        return std::nullopt;                        // singular normal matrix
    }
    const double ex = x[3][0], ey = x[4][0], ez = x[5][0], scale = x[6][0];
    fit.dX = x[0][0] - (ez * c.Y - ey * c.Z + scale * c.X);
    fit.dY = x[1][0] - (ex * c.Z - ez * c.X + scale * c.Y);
    fit.dZ = x[2][0] - (ey * c.X - ex * c.Y + scale * c.Z);
    fit.eX = x[3][0] * kArcSecondsPerRadian;
    fit.eY = x[4][0] * kArcSecondsPerRadian;
    fit.eZ = x[5][0] * kArcSecondsPerRadian;
    fit.k = x[6][0];
    fit.rms = vv >= 0 ? std::sqrt(vv / (3 * m - 7)) : 0.0;
    for (const double v : {fit.dX, fit.dY, fit.dZ, fit.eX, fit.eY, fit.eZ, fit.k, fit.rms})
        if (!std::isfinite(v)) return std::nullopt;

    const double rho = kArcSecondsPerRadian;
    fit.residuals.assign(n, XYZ());
    for (const int j : used) {
        const XYZ& s = source[j];
        const XYZ carried((1 + fit.k) * s.X + fit.dX + fit.eZ * s.Y / rho - fit.eY * s.Z / rho,
                          (1 + fit.k) * s.Y + fit.dY - fit.eZ * s.X / rho + fit.eX * s.Z / rho,
                          (1 + fit.k) * s.Z + fit.dZ + fit.eY * s.X / rho - fit.eX * s.Y / rho);
        fit.residuals[j] = target[j] - carried;
    }
    return fit;
}

std::optional<SevenParameterResult> SolveSevenParameterTransform(
    const std::vector<CommonPoint>& points, const TORVIN_DATUM& systemA,
    const TORVIN_DATUM& systemB, const std::string& logPath) {
    const size_t n = points.size();
    std::vector<XYZ> source(n), target(n);
    std::vector<uint8_t> valid(n);
    const CurrentCoordSysGuard restore;
    MakeCurrent(systemA);
    for (size_t i = 0; i < n; ++i) {
        const CommonPoint& p = points[i];
        source[i] = CommonPointCartesian(p.kindA, p.a1, p.a2, p.a3);
        valid[i] = p.valid;
    }
    MakeCurrent(systemB);
    for (size_t i = 0; i < n; ++i) {
        const CommonPoint& p = points[i];
        target[i] = CommonPointCartesian(p.kindB, p.b1, p.b2, p.b3);
    }
    const std::optional<SevenParameterFit> fit = FitSevenParameters(source, target, valid);
    if (!fit) return std::nullopt;

    std::string log;
    AppendFormat(log, "%30s %30s\n", systemA.name.c_str(), systemB.name.c_str());
    for (size_t i = 0; i < n; ++i) {
        const CommonPoint& p = points[i];
        log += std::string(67, '-') + "\n";
        AppendFormat(log, "%s    ;", CommonPointLogName(p.name).c_str());
        log += p.valid ? "VALID  " : "INVALID    ";
        log += std::string(CommonPointKindWord(p.kindA)) + "    ";
        log += std::string(CommonPointKindWord(p.kindB)) + "    \n";
        AppendFormat(log, "%30s %30s\n", p.a1.c_str(), p.b1.c_str());
        AppendFormat(log, "%30s %30s\n", p.a2.c_str(), p.b2.c_str());
        AppendFormat(log, "%30s %30s\n", p.a3.c_str(), p.b3.c_str());
    }
    log += std::string(69, '=') + "\n";
    for (size_t j = 0; j < n; ++j) {
        if (!valid[j]) continue;
        const XYZ& v = fit->residuals[j];
        AppendFormat(log, "%s\n", CommonPointLogName(points[j].name).c_str());
        AppendFormat(log, "XA: %13.3lf    dx = %10.3lf\n", source[j].X, v.X);
        AppendFormat(log, "YA: %13.3lf    dy = %10.3lf\n", source[j].Y, v.Y);
        AppendFormat(log, "ZA: %13.3lf    dz = %10.3lf\n", source[j].Z, v.Z);
        log += "\n";
    }
    AppendFormat(log, " rms=%.20lf m\n", fit->rms);
    AppendFormat(log, " Dx =%.20lf m\n", fit->dX);
    AppendFormat(log, " Dy =%.20lf m\n", fit->dY);
    AppendFormat(log, " Dz =%.20lf m\n", fit->dZ);
    AppendFormat(log, " Ex =%.20lf s\n", fit->eX);
    AppendFormat(log, " Ey =%.20lf s\n", fit->eY);
    AppendFormat(log, " Ez =%.20lf s\n", fit->eZ);
    AppendFormat(log, "\u3000k =%.20lf\n", fit->k);

    SevenParameterResult r;
    r.fit = *fit;
    r.logWritten = WriteTextModeFile(logPath, log);
    return r;
}

std::vector<std::string> SevenParameterResultTexts(const SevenParameterFit& f) {
    std::vector<std::string> t(8);
    AppendFormat(t[0], "%.20lf m", f.dX);
    AppendFormat(t[1], "%.20lf m", f.dY);
    AppendFormat(t[2], "%.20lf m", f.dZ);
    AppendFormat(t[3], "%.20lf s", f.eX);
    AppendFormat(t[4], "%.20lf s", f.eY);
    AppendFormat(t[5], "%.20lf s", f.eZ);
    AppendFormat(t[6], "%.20lf", f.k);
    AppendFormat(t[7], "%.20lf m", f.rms);
    return t;
}
