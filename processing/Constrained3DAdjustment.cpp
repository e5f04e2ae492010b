#include "processing/Constrained3DAdjustment.h"

#include <cmath>

#include "model/MyObjectSet.h"
#include "model/Station.h"
#include "model/Vector.h"

namespace {

constexpr int kMaxPasses = 8;
constexpr double kConvergedM = 0.001;

CStation* StationAt(CMyObjectSet& stations, int index) { return dynamic_cast<CStation*>(stations.GetAt(index)); }

// Conditions of a known-coordinate kind: latitude, longitude, height.
struct Conditions {
    bool latitude = false, longitude = false, height = false;
    int Count() const { return int(latitude) + int(longitude) + int(height); }
};

Conditions ConditionsOf(const CStation& s) {
    switch (s.GetKnownType()) {
    case 2: return {false, false, true};
    case 3: return {true, true, true};
    case 4: return {true, true, false};
    default: return {};  // grid coordinates (0, 1) hold nothing in 3D
    }
}

// A condition enters in metres along the station's north, east or up
// direction, its row and column multiplied by the size of the normal
// matrix: the bordered matrix then has rows of one size whatever the
// vectors' weights. A vector covariance of 1e-9 m² (small cofactors from
// the solver, or a small project covariance scale) weighs 1e9 per m², and
// beside it a condition in radians per metre looked negligible to the pivot
// test and made a well-held network singular. Only the multipliers change
// with this scaling, never the corrections.
void SetConditionRow(MATRIX& K, MATRIX& b, int row, int j, const double direction[3], double misfitM,
                     double size) {
    for (int i = 0; i < 3; ++i) {
        K[row][3 * j + i] = size * direction[i];
        K[3 * j + i][row] = size * direction[i];
    }
    b[row][0] = size * misfitM;
}

}  // namespace

int32_t AdjustConstrained3D(const AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors,
                            const FreeAdjustmentSettings& settings, double flattening,
                            FreeAdjustmentResult& freeResult, Constrained3DResult& result) {
    const int n = static_cast<int>(lists.stationIndex.size());
    const int m = static_cast<int>(lists.vectorIndex.size());
    MATRIX q;
    if (!SolveFreeNetwork(lists, stations, vectors, settings, freeResult, q)) return 0;

    std::vector<BLH> position(n);
    int c = 0;
    for (int j = 0; j < n; ++j) {
        const CStation* s = StationAt(stations, lists.stationIndex[j]);
        position[j] = s->GetPosition();
        c += ConditionsOf(*s).Count();
    }
    if (c == 0) {
        result.done = 0;
        return 1;
    }

    if (settings.progress) settings.progress->SetText("解算3D约束网平差");
    const double a = settings.semiMajorAxis;
    const double e2 = 2.0 * flattening - flattening * flattening;
    MATRIX N(3 * n, 3 * n), U(3 * n, 1);
    double omega = 0.0;
    result.iterations = 1;
    for (;;) {
        std::vector<XYZ> xyz;
        for (const BLH& p : position) xyz.push_back(XYZ().FromBLH(p));
        // The shared form's misclosure is (Xe - Xs) - observed; here the
        // right-hand side is its negation, so that K y = b gives corrections.
        omega = FormVectorNormals(lists, vectors, xyz, settings.covarianceScale, N, U);
        MATRIX K(3 * n + c, 3 * n + c), b(3 * n + c, 1);
        const double size = NormalSize(N);
        for (int i = 0; i < 3 * n; ++i) {
            for (int k = 0; k < 3 * n; ++k) K[i][k] = N[i][k];
            b[i][0] = -U[i][0];
        }
        int row = 3 * n;
        for (int j = 0; j < n; ++j) {
            const CStation* s = StationAt(stations, lists.stationIndex[j]);
            const Conditions cond = ConditionsOf(*s);
            if (cond.Count() == 0) continue;
            int kind = 0;
            double knownB = 0, knownL = 0, knownH = 0;
            s->GetKnown(kind, knownB, knownL, knownH);
            const BLH& p = position[j];
            const double sB = std::sin(p.B), cB = std::cos(p.B), sL = std::sin(p.L), cL = std::cos(p.L);
            const double w = 1.0 - e2 * sB * sB;
            const double mr = a * (1.0 - e2) / std::pow(w, 1.5);
            const double nr = a / std::sqrt(w);
            // The latitude and longitude conditions times their radii of
            // curvature: the north and east directions, the misfits in metres.
            if (cond.latitude) {
                const double north[3] = {-sB * cL, -sB * sL, cB};
                SetConditionRow(K, b, row++, j, north, (knownB - p.B) * (mr + p.H), size);
            }
            if (cond.longitude) {
                const double east[3] = {-sL, cL, 0.0};
                SetConditionRow(K, b, row++, j, east, (knownL - p.L) * (nr + p.H) * cB, size);
            }
            if (cond.height) {
                const double up[3] = {cB * cL, cB * sL, sB};
                SetConditionRow(K, b, row++, j, up, knownH - p.H, size);
            }
        }
        const MATRIX y = K.Inverse() * b;
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            XYZ x = XYZ().FromBLH(position[j]);
            x += XYZ(y[3 * j][0], y[3 * j + 1][0], y[3 * j + 2][0]);
            sum += std::fabs(y[3 * j][0]) + std::fabs(y[3 * j + 1][0]) + std::fabs(y[3 * j + 2][0]);
            position[j] = BLH(x);
        }
        if (!std::isfinite(sum)) throw kMatrixError;
        if (sum < kConvergedM) break;
        if (result.iterations++ >= kMaxPasses) break;
    }
    if (settings.progress) settings.progress->StepIt();

    omega = std::max(omega, 0.0);
    const int r = 3 * (m - n + 1);
    result.sigma0 = r >= 1 ? std::sqrt(omega / r) : 0.0;
    if (settings.progress) settings.progress->StepIt();
    q *= result.sigma0 * result.sigma0;
    double cov[6];
    for (int j = 0; j < n; ++j) {
        StationCovariance(q, j, cov);
        StationAt(stations, lists.stationIndex[j])->Set3DResult(position[j], cov);
    }
    for (int k = 0; k < m; ++k) {
        CrossCovariance(q, lists.startIndex[k], lists.endIndex[k], cov);
        dynamic_cast<CVector*>(vectors.GetAt(lists.vectorIndex[k]))->SetConstrained3DCovariance(cov);
    }
    result.done = 1;
    return 1;
}
