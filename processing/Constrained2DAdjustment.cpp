#include "processing/Constrained2DAdjustment.h"

#include <algorithm>
#include <cmath>

#include "model/MyObjectSet.h"
#include "model/Station.h"
#include "model/Vector.h"

namespace {

constexpr int kMaxPasses = 8;
constexpr double kConvergedM = 0.001;
// Forward-difference step of the grid-to-Cartesian derivatives.
constexpr double kStepM = 0.1;
// Weight of a known coordinate entered without a precision.
constexpr double kExactWeight = 1e10;
constexpr double kNoPrecision = 1e-20;
// The known-station weights are sized against vectors of unit cofactors,
// whose weight is at most 1 / 0.001 m² (a row's covariance is its cofactors
// times at least 0.001). Vectors that weigh more (small cofactors, or a
// small project covariance scale) raise every known-station weight by the
// same factor: otherwise the known stations, whose corrections are never
// applied, would no longer hold the network and the other stations would
// be placed as if they had moved (metres off at a covariance of 1e-11 m²).
constexpr double kUnitVectorWeight = 1.0 / 0.001;

CStation* StationAt(CMyObjectSet& stations, int index) { return dynamic_cast<CStation*>(stations.GetAt(index)); }

bool IsKnownGrid(const CStation& s) {
    const int kind = s.GetKnownType();
    return kind == kKnownNE || kind == kKnownNEH;
}

struct KnownGrid {
    double N = 0, E = 0, sN = 0, sE = 0;
};

KnownGrid KnownOf(const CStation& s) {
    KnownGrid k;
    int kind = 0;
    double h = 0, sh = 0;
    s.GetKnownRecord(kind, k.N, k.sN, k.E, k.sE, h, sh);
    return k;
}

XYZ GridToXyz(double N, double E, double H) {
    BLH b;
    b.GridToGeodetic(NEH(N, E, H));
    return XYZ().FromBLH(b);
}

// Azimuth of (dN, dE) in -pi/2 .. 3pi/2, the quadrant taken from dN alone.
double Azimuth(double dN, double dE) {
    double a = std::atan(dE / dN);
    if (dN < 0) a += M_PI;
    return a;
}

// One station end of a vector in a pass: its Cartesian position and the
// derivatives of that position by its grid north, east and height.
struct EndPoint {
    double dN = 0, dE = 0, qN = 0, qE = 0;
    XYZ x0, DN, DE, DH;
};

EndPoint Evaluate(const NEH& p, const NEH& ref, double ct, double st, double k) {
    EndPoint e;
    e.dN = p.N - ref.N;
    e.dE = p.E - ref.E;
    e.qN = e.dN * ct - e.dE * st;
    e.qE = e.dE * ct + e.dN * st;
    const double n1 = ref.N + (1 + k) * e.qN, e1 = ref.E + (1 + k) * e.qE;
    e.x0 = GridToXyz(n1, e1, p.H);
    auto diff = [&](const XYZ& x) {
        const XYZ d = x - e.x0;
        return XYZ(d.X / kStepM, d.Y / kStepM, d.Z / kStepM);
    };
    e.DN = diff(GridToXyz(n1 + kStepM, e1, p.H));
    e.DE = diff(GridToXyz(n1, e1 + kStepM, p.H));
    e.DH = diff(GridToXyz(n1, e1, p.H + kStepM));
    return e;
}

double Component(const XYZ& v, int i) { return i == 0 ? v.X : (i == 1 ? v.Y : v.Z); }

}  // namespace

int32_t AdjustConstrained2D(const AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors,
                            const Constrained2DSettings& settings, FreeAdjustmentResult& freeResult,
                            Constrained2DResult& result) {
    const int model = (settings.model >= 0 && settings.model <= 2) ? settings.model : 0;
    result.model = model;
    result.scale = 1.0;
    result.rotation = result.translationNorth = result.translationEast = 0.0;
    MATRIX freeQ;
    if (!SolveFreeNetwork(lists, stations, vectors, settings.free, freeResult, freeQ)) return 0;

    const int n = static_cast<int>(lists.stationIndex.size());
    const int m = static_cast<int>(lists.vectorIndex.size());
    std::vector<CStation*> station(n);
    for (int i = 0; i < n; ++i) station[i] = StationAt(stations, lists.stationIndex[i]);

    // The reference: the known grid station of the smallest variance sum.
    int R = -1;
    double smallest = 1e99;
    for (int i = 0; i < n; ++i) {
        if (!IsKnownGrid(*station[i])) continue;
        const KnownGrid k = KnownOf(*station[i]);
        const double sum = k.sN * k.sN + k.sE * k.sE;
        if (sum < smallest) {
            smallest = sum;
            R = i;
        }
    }
    if (settings.free.progress) {
        settings.free.progress->SetText("解算2D约束网平差...");
        settings.free.progress->StepIt();
    }
    if (R < 0) {
        result.done = 0;
        return 1;
    }
    const KnownGrid kR = KnownOf(*station[R]);
    const double vRN = kR.sN * kR.sN, vRE = kR.sE * kR.sE;

    // The free network in the local datum, on the grid.
    const XYZ shift = settings.originShift ? settings.originShift() : XYZ(0.0, 0.0, 0.0);
    std::vector<NEH> grid(n);
    int K2 = 0, F = -1;
    double farthest = 1e-20;
    for (int i = 0; i < n; ++i) {
        SetCoordinateSystem(settings.free.wgs84);
        XYZ x = XYZ().FromBLH(station[i]->GetPosition());
        SetCoordinateSystem(settings.local);
        x.SevenParamTransform(settings.datum);
        x += shift;
        const BLH b(x);
        grid[i].GeodeticToGrid(b.B, b.L, b.H);
        if (!IsKnownGrid(*station[i])) continue;
        ++K2;
        const KnownGrid k = KnownOf(*station[i]);
        const double d2 = (k.N - kR.N) * (k.N - kR.N) + (k.E - kR.E) * (k.E - kR.E);
        if (d2 > farthest) {
            farthest = d2;
            F = i;
        }
    }
    const NEH g = grid[R];

    // Initial similarity of the known frame onto the grid, from R and F.
    double s0 = 1.0, r0 = 0.0;
    if (F >= 0) {
        const KnownGrid kF = KnownOf(*station[F]);
        const double gN = grid[F].N - g.N, gE = grid[F].E - g.E;
        const double kN = kF.N - kR.N, kE = kF.E - kR.E;
        if (model != 2) {
            r0 = Azimuth(gN, gE) - Azimuth(kN, kE);
            if (r0 > M_PI) r0 -= 2 * M_PI;
            if (r0 < -M_PI) r0 += 2 * M_PI;
        }
        if (model != 1) s0 = std::sqrt((gN * gN + gE * gE) / (kN * kN + kE * kE));
    }

    // The known coordinates carried onto the free network's grid.
    std::vector<double> varN(n), varE(n);
    {
        const double c = s0 * std::cos(r0), s = s0 * std::sin(r0);
        for (int i = 0; i < n; ++i) {
            if (!IsKnownGrid(*station[i])) continue;
            const KnownGrid k = KnownOf(*station[i]);
            const double dN = k.N - kR.N, dE = k.E - kR.E;
            grid[i].N = g.N + c * dN - s * dE;
            grid[i].E = g.E + s * dN + c * dE;
            const double vN = k.sN * k.sN + vRN, vE = k.sE * k.sE + vRE;
            varN[i] = c * c * vN + s * s * vE;
            varE[i] = s * s * vN + c * c * vE;
        }
    }

    const int u = K2 > 2 ? (model == 0 ? 3 * n - 1 : 3 * n - 2) : 3 * n - 3;
    auto column = [R](int i) { return i < R ? 3 * i : (i > R ? 3 * (i - 1) : -1); };
    const int scaleColumn = K2 > 2 ? (model == 0 ? u - 2 : (model == 2 ? u - 1 : -1)) : -1;
    const int rotationColumn = K2 > 2 && model != 2 ? u - 1 : -1;

    MATRIX N(u, u), U(u, 1), x(u, 1), A(3, u), l(3, 1), C(3, 3), W(3, 3), Qx(u, u);
    MATRIX A2, P2;
    if (K2 > 1) {
        A2 = MATRIX(2 * K2 - 2, u);
        P2 = MATRIX(2 * K2 - 2, 2 * K2 - 2);
    }
    double k = 0.0, t = 0.0;
    result.iterations = 1;
    for (;;) {
        N.Fill(0.0);
        U.Fill(0.0);
        double omega = 0.0, vectorWeight = 0.0;
        const double ct = std::cos(t), st = std::sin(t);
        for (int v = 0; v < m; ++v) {
            const int s = lists.startIndex[v], e = lists.endIndex[v];
            CVector* vec = dynamic_cast<CVector*>(vectors.GetAt(lists.vectorIndex[v]));
            A.Fill(0.0);
            vec->Set2DAdjusted(1);
            double rms = 0, d[3] = {0, 0, 0};
            // Every listed vector enters, whatever the acceptance of its row.
            vec->IsResultRowAccepted(rms, d[0], d[1], d[2], C);
            const double scale = settings.free.covarianceScale * vec->GetVarianceFactor();
            C *= scale * scale;
            const EndPoint ends[2] = {Evaluate(grid[s], g, ct, st, k), Evaluate(grid[e], g, ct, st, k)};
            const int at[2] = {s, e};
            for (int side = 0; side < 2; ++side) {
                const EndPoint& p = ends[side];
                const double sign = side == 1 ? 1.0 : -1.0;
                if (at[side] == R) continue;
                const int c = column(at[side]);
                for (int i = 0; i < 3; ++i) {
                    const double dn = Component(p.DN, i), de = Component(p.DE, i);
                    A[i][c] += sign * (ct * dn + st * de);
                    A[i][c + 1] += sign * (ct * de - st * dn);
                    A[i][c + 2] += sign * Component(p.DH, i);
                    if (scaleColumn >= 0) A[i][scaleColumn] += sign * (p.qN * dn + p.qE * de);
                    if (rotationColumn >= 0)
                        A[i][rotationColumn] +=
                            sign * ((p.dN * ct - p.dE * st) * de - (p.dN * st + p.dE * ct) * dn);
                }
            }
            const XYZ diff = ends[1].x0 - ends[0].x0;
            // The positions already carry the similarity found so far, so
            // the misclosure takes no further share of it: adding A times
            // the parameters again would count them twice and make every
            // other pass undo the last one.
            for (int i = 0; i < 3; ++i) l[i][0] = Component(diff, i) - d[i];
            W = C.Inverse();
            vectorWeight = std::max(vectorWeight, NormalSize(W));
            const MATRIX AtW = A.Transpose() * W;
            N += AtW * A;
            U += AtW * l;
            omega += (l.Transpose() * W * l)[0][0];
        }
        MATRIX Ninv;
        if (K2 > 1) {
            A2.Fill(0.0);
            P2.Fill(0.0);
            const double hold = std::max(1.0, vectorWeight / kUnitVectorWeight);
            int r = 0;
            for (int i = 0; i < n; ++i) {
                if (i == R || !IsKnownGrid(*station[i])) continue;
                const KnownGrid kn = KnownOf(*station[i]);
                const int c = column(i);
                A2[r][c] = 1.0;
                A2[r + 1][c + 1] = 1.0;
                // Squared variances: the known stations are meant to stay
                // all but fixed (their corrections are not applied).
                P2[r][r] = hold * (kn.sN < kNoPrecision ? kExactWeight : 1.0 / (varN[i] * varN[i]));
                P2[r + 1][r + 1] = hold * (kn.sE < kNoPrecision ? kExactWeight : 1.0 / (varE[i] * varE[i]));
                r += 2;
            }
            const MATRIX A2t = A2.Transpose();
            Ninv = (N + A2t * P2 * A2).Inverse();
            x = -(Ninv * U);
            Qx = Ninv - Ninv * A2t * A2 * Ninv;
        } else {
            Ninv = N.Inverse();
            x = -(Ninv * U);
            Qx = Ninv;
        }
        omega = std::max(omega, 0.0);
        const int f = 3 * m - u;
        result.sigma0 = f >= 1 ? std::sqrt(omega / f) : 0.0;

        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            if (i == R) continue;
            const int c = column(i);
            if (!IsKnownGrid(*station[i])) {
                grid[i].N += x[c][0];
                grid[i].E += x[c + 1][0];
                sum += std::fabs(x[c][0]) + std::fabs(x[c + 1][0]);
            }
            grid[i].H += x[c + 2][0];
        }
        if (scaleColumn >= 0) k += x[scaleColumn][0];
        if (rotationColumn >= 0) t += x[rotationColumn][0];
        if (result.iterations++ >= kMaxPasses || sum <= kConvergedM) break;
    }

    // Back into the frame of the known coordinates.
    const double i0 = 1.0 / s0, cr = std::cos(-r0), sr = std::sin(-r0);
    result.translationNorth = kR.N - g.N;
    result.translationEast = kR.E - g.E;
    for (NEH& p : grid) {
        const double dN = p.N - g.N, dE = p.E - g.E;
        p.N = kR.N + i0 * cr * dN - i0 * sr * dE;
        p.E = kR.E + i0 * sr * dN + i0 * cr * dE;
    }
    MATRIX T(u, u);
    for (int i = 0; i < n; ++i) {
        if (i == R) continue;
        const int c = column(i);
        T[c][c] = i0 * cr;
        T[c][c + 1] = -i0 * sr;
        T[c + 1][c] = i0 * sr;
        T[c + 1][c + 1] = i0 * cr;
        T[c + 2][c + 2] = 1.0;
    }
    Qx = T * Qx * T.Transpose();

    const double s2 = result.sigma0 * result.sigma0;
    for (int i = 0; i < n; ++i) {
        if (i == R) {
            station[i]->Set2DResult(grid[i], vRN, vRE, 0.0);
            continue;
        }
        const int c = column(i);
        station[i]->Set2DResult(grid[i], std::fabs(s2 * Qx[c][c] + vRN),
                                std::fabs(s2 * Qx[c + 1][c + 1] + vRE), s2 * Qx[c][c + 1]);
    }
    for (int v = 0; v < m; ++v) {
        const int s = lists.startIndex[v], e = lists.endIndex[v];
        double cov[3] = {0, 0, 0};
        if (s != R && e != R) {
            const int p = column(s), q = column(e);
            cov[0] = s2 * Qx[p][q];
            cov[1] = s2 * Qx[p][q + 1];
            cov[2] = s2 * Qx[p + 1][q + 1];
        }
        dynamic_cast<CVector*>(vectors.GetAt(lists.vectorIndex[v]))->Set2DCovariance(cov);
    }
    // The similarity stored is the grid-to-known one, as the translations
    // and the carrying back above are; the adjusted parts k and t belong
    // to the known-to-grid direction and are inverted with r0 and s0.
    result.scale = i0 / (1.0 + k);
    result.rotation = -(r0 + t);
    result.done = 1;
    return 1;
}
