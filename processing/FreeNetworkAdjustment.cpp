/*
 * Adjusts a network of station-to-station vectors by iterated least squares, leaving the
 * translation of the whole network free. Preparation turns marker names into station positions
 * that index the matrix blocks. The solver then repeats form, invert and correct on copied
 * coordinates, writes the stations, and derives the covariances from the inverse of the last pass.
 * Clearing the lists closes a run, since preparation only appends to them.
 */
#include "processing/FreeNetworkAdjustment.h"

#include <algorithm>
#include <cmath>

#include "core/Coordinates.h"
#include "core/MessageBox.h"
#include "core/Statistics.h"
#include "model/MyObjectSet.h"
#include "model/Station.h"
#include "model/Vector.h"
#include "platform/Text.h"
#include "processing/Graph.h"

namespace {

constexpr int kMaxPasses = 8;
constexpr double kConvergedM = 0.001;
constexpr double kMaxSigma0 = 100.0;
// WGS-84 first eccentricity squared (2f - f² for f = 1/298.2572235634),
// used for the rotation whatever the project ellipsoid.
constexpr double kWgs84E2 = 0.006694379990132355;

CStation* StationAt(CMyObjectSet& stations, int index) { return dynamic_cast<CStation*>(stations.GetAt(index)); }
CVector* VectorAt(CMyObjectSet& vectors, int index) { return dynamic_cast<CVector*>(vectors.GetAt(index)); }

int FindStationIndex(const CMyObjectSet& stations, const std::string& name) {
    for (int i = 0; i < stations.GetCount(); ++i)
        if (stations.GetAt(i) && stations.GetAt(i)->GetName() == name) return i;
    return -1;
}


// Rotation of Cartesian corrections into latitude, longitude (rad) and height.
MATRIX GeodeticRotation(const AdjustmentLists& lists, CMyObjectSet& stations, double a) {
    const int n = static_cast<int>(lists.stationIndex.size());
    MATRIX r(3 * n, 3 * n);
    for (int j = 0; j < n; ++j) {
        const BLH p = StationAt(stations, lists.stationIndex[j])->GetPosition();
        const double sB = std::sin(p.B), cB = std::cos(p.B), sL = std::sin(p.L), cL = std::cos(p.L);
        // w feeds both radii of curvature, m along the meridian and nr across it. At the equator w
        // is 1, so m is a(1 - e²), about 6335439 m for a = 6378137, and nr is a itself. The height
        // row needs no radius and stays in metres.
        const double w = 1.0 - kWgs84E2 * sB * sB;
        const double m = a * (1.0 - kWgs84E2) / std::pow(w, 1.5);
        const double nr = a / std::sqrt(w);
        const int k = 3 * j;
        r[k][k] = -sB * cL / m;
        r[k][k + 1] = -sB * sL / m;
        r[k][k + 2] = cB / m;
        r[k + 1][k] = -sL / (nr * cB);
        r[k + 1][k + 1] = cL / (nr * cB);
        r[k + 2][k] = cB * cL;
        r[k + 2][k + 1] = cB * sL;
        r[k + 2][k + 2] = sB;
    }
    return r;
}

}  // namespace

// Start and end indices change meaning here: they are set indices while the vectors are scanned
// and station positions after the last two loops. Nothing is cleared first, so the lists have to
// arrive empty.
void PrepareAdjustmentLists(AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors, int32_t mode) {
    for (int j = 0; j < stations.GetCount(); ++j)
        if (CStation* s = StationAt(stations, j)) s->SetInAdjustment(0);
    CheckNetworkConnectivity(stations, vectors, nullptr);
    for (int h = 0; h < vectors.GetCount() && h < 65536; ++h) {
        CVector* v = VectorAt(vectors, h);
        if (!v) continue;
        if (mode == 0) v->SetFreeAdjusted(0);
        if (mode == 2) v->Set2DAdjusted(0);
        if (!v->IsUsable()) continue;
        const int start = FindStationIndex(stations, v->GetStartMarkerName());
        const int end = FindStationIndex(stations, v->GetEndMarkerName());
        if (start < 0 || end < 0) {
            lists.leftOut.push_back(v->GetName());
            continue;
        }
        lists.vectorIndex.push_back(static_cast<uint16_t>(h));
        lists.startIndex.push_back(static_cast<uint16_t>(start));
        lists.endIndex.push_back(static_cast<uint16_t>(end));
        StationAt(stations, start)->SetInAdjustment(1);
        StationAt(stations, end)->SetInAdjustment(1);
    }
    for (int j = 0; j < stations.GetCount() && j < 65536; ++j)
        if (CStation* s = StationAt(stations, j); s && s->IsFixed()) lists.stationIndex.push_back(static_cast<uint16_t>(j));
    // With stationIndex {2, 5, 9}, set index 5 becomes position 1 and owns rows 3 to 5. A station
    // absent from the list would give 3, one past the last block, so every marker station has to
    // be listed.
    auto position = [&](uint16_t station) {
        const auto it = std::find(lists.stationIndex.begin(), lists.stationIndex.end(), station);
        return static_cast<uint16_t>(it - lists.stationIndex.begin());
    };
    for (uint16_t& s : lists.startIndex) s = position(s);
    for (uint16_t& e : lists.endIndex) e = position(e);
}

double FormVectorNormals(const AdjustmentLists& lists, CMyObjectSet& vectors, const std::vector<XYZ>& positions,
                         double covarianceScale, MATRIX& N, MATRIX& U) {
    N.Fill(0.0);
    U.Fill(0.0);
    double omega = 0.0;
    MATRIX C(3, 3);
    for (size_t k = 0; k < lists.vectorIndex.size(); ++k) {
        const int s = lists.startIndex[k], e = lists.endIndex[k];
        const CVector* v = VectorAt(vectors, lists.vectorIndex[k]);
        double rms = 0, d[3] = {0, 0, 0};
        // Every listed vector enters, whatever the acceptance of its row.
        v->IsResultRowAccepted(rms, d[0], d[1], d[2], C);
        // A project scale of 2 and a vector factor of 1.5 give 3, so the covariance grows ninefold
        // and the weight W falls to a ninth.
        const double scale = covarianceScale * v->GetVarianceFactor();
        C *= scale * scale;
        const XYZ& xs = positions[s];
        const XYZ& xe = positions[e];
        const double l[3] = {xe.X - xs.X - d[0], xe.Y - xs.Y - d[1], xe.Z - xs.Z - d[2]};
        const MATRIX W = C.Inverse();
        // A has +I at the end station and -I at the start: A'WA and A'Wl
        // touch only the four 3x3 blocks of the two stations.
        for (int i = 0; i < 3; ++i) {
            double wl = 0.0;
            for (int c = 0; c < 3; ++c) {
                wl += W[i][c] * l[c];
                // The added and subtracted blocks cancel along each row, so moving every station
                // by the same amount changes nothing. That is the translation defect, and it
                // leaves N singular as it stands.
                N[3 * e + i][3 * e + c] += W[i][c];
                N[3 * s + i][3 * s + c] += W[i][c];
                N[3 * e + i][3 * s + c] -= W[i][c];
                N[3 * s + i][3 * e + c] -= W[i][c];
            }
            U[3 * e + i][0] += wl;
            U[3 * s + i][0] -= wl;
            omega += l[i] * wl;
        }
    }
    return omega;
}

double NormalSize(const MATRIX& N) {
    double size = 0.0;
    // std::max keeps its first argument when a comparison with NaN fails, so a NaN diagonal is
    // passed over; an infinite one reaches the return and gives 1.
    for (int i = 0; i < N.Rows() && i < N.Columns(); ++i) size = std::max(size, std::fabs(N[i][i]));
    return size > 0.0 && std::isfinite(size) ? size : 1.0;
}

void StationCovariance(const MATRIX& q, int j, double cov[6]) {
    const int k = 3 * j;
    const double v[6] = {q[k][k], q[k + 1][k + 1], q[k + 2][k + 2], q[k][k + 1], q[k][k + 2], q[k + 1][k + 2]};
    std::copy(v, v + 6, cov);
}

void CrossCovariance(const MATRIX& q, int start, int end, double cov[6]) {
    const int s = 3 * start, e = 3 * end;
    // The upper triangle of the block row by row, an order different from that of
    // StationCovariance; the three values below the diagonal are not kept.
    const double v[6] = {q[s][e], q[s][e + 1], q[s][e + 2], q[s + 1][e + 1], q[s + 1][e + 2], q[s + 2][e + 2]};
    std::copy(v, v + 6, cov);
}

void EndAdjustmentLists(AdjustmentLists& lists) {
    lists.vectorIndex.clear();
    lists.startIndex.clear();
    lists.endIndex.clear();
    lists.stationIndex.clear();
    lists.leftOut.clear();
}

int32_t SolveFreeNetwork(const AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors,
                         const FreeAdjustmentSettings& settings, FreeAdjustmentResult& result, MATRIX& q) {
    const int n = static_cast<int>(lists.stationIndex.size());
    if (n == 0) return 0;  // nothing to adjust (and no matrix of size 0 exists)
    if (settings.progress) settings.progress->SetText("解算WGS-84下自由网平差");
    SetCoordinateSystem(settings.wgs84);
    const int m = static_cast<int>(lists.vectorIndex.size());
    // Each vector gives three equations and each station three unknowns, less three for the free
    // translation: 4 vectors on 3 stations leave 6, while 2 vectors on 4 stations give -3 and
    // raise the question.
    const int r = 3 * (m - n + 1);
    if (r < 0 && ShowMessageBox("不能经行网平差", 1, true, false) == 1) return 0;

    MATRIX N(3 * n, 3 * n), U(3 * n, 1), G(3 * n, 3);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < 3; ++i) G[3 * j + i][i] = 1.0;
    const MATRIX GGt = G * G.Transpose();
    // The translation directions are bordered at the size of the normal
    // matrix (see NormalSize); the covariance below removes them at the
    // same size, so the scaling leaves the solution and q as they are.
    double datumSize = 1.0;
    // The passes work on a copy: a singular pass throws before any station
    // has been moved.
    std::vector<BLH> current(n);
    for (int j = 0; j < n; ++j) current[j] = StationAt(stations, lists.stationIndex[j])->GetPosition();
    double omega = 0.0;
    result.iterations = 1;
    for (;;) {
        std::vector<XYZ> positions;
        for (const BLH& p : current) positions.push_back(XYZ().FromBLH(p));
        for (int k = 0; k < m; ++k) VectorAt(vectors, lists.vectorIndex[k])->SetFreeAdjusted(1);
        omega = FormVectorNormals(lists, vectors, positions, settings.covarianceScale, N, U);
        datumSize = NormalSize(N);
        // U has no component along the common translation, so the added term makes the matrix
        // invertible without moving the solution. From here N holds the inverse; the next pass
        // refills it, and after the last pass the covariance step reads it.
        N = (N + GGt * datumSize).Inverse();
        const MATRIX x = (N * U).Negate();
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            XYZ p = positions[j];
            p += XYZ(x[3 * j][0], x[3 * j + 1][0], x[3 * j + 2][0]);
            sum += std::fabs(x[3 * j][0]) + std::fabs(x[3 * j + 1][0]) + std::fabs(x[3 * j + 2][0]);
            current[j] = BLH(p);
        }
        if (!std::isfinite(sum)) throw kMatrixError;
        // The sum runs over all stations, so the limit applies to the network as a whole. A second
        // pass always checks the first, and pass 8 is the last, converged or not.
        if (result.iterations >= 2 && sum < kConvergedM) break;
        if (result.iterations++ >= kMaxPasses) break;
    }

    // fixedPoint counts from 1, so 3 means set index 2. The whole network takes the shift that
    // returns this station to its approximate position: adjusted to 52.30 m against 50.00 m, it
    // lowers every station by 2.30 m.
    if (settings.fixedPoint >= 1 && settings.fixedPoint <= stations.GetCount()) {
        const CStation* fixed = StationAt(stations, settings.fixedPoint - 1);
        BLH c = fixed->GetPosition();
        for (int j = 0; j < n; ++j)
            if (lists.stationIndex[j] == settings.fixedPoint - 1) c = current[j];
        const BLH a = fixed->GetApproxPosition();
        const BLH shift(a.B - c.B, a.L - c.L, a.H - c.H);
        for (BLH& p : current) p = p + shift;
    }
    for (int j = 0; j < n; ++j) StationAt(stations, lists.stationIndex[j])->SetKnown(current[j].B, current[j].L, current[j].H);
    if (settings.progress) settings.progress->StepIt();

    // Takes the bordering out of the inverse again. For two stations in one dimension with unit
    // weight, N is [1 -1; -1 1], the bordered inverse has 0.5 on the diagonal, and q becomes [0.25
    // -0.25; -0.25 0.25]: no variance is left in the common translation.
    q = N - N * (GGt * datumSize) * N;
    result.degreesOfFreedom = r;
    if (r >= 1) {
        double lower = 0.0, upper = 0.0;
        ChiSquareBounds(r, lower, upper);
        // Two-sided: an omega too small for the redundancy fails as well as one too large.
        result.chiSquarePassed = omega / upper < 1.0 && omega / lower > 1.0 ? 1 : 0;
    } else {
        result.chiSquarePassed = kChiSquareNotTested;  // no redundancy: the bounds do not exist
    }
    omega = std::max(omega, 0.0);
    // An omega of 12 with r = 3 gives 2, and q is multiplied by 4 below. Without redundancy sigma0
    // is 0, and the stored covariances become zero.
    result.sigma0 = r >= 1 ? std::sqrt(omega / r) : 0.0;
    if (result.sigma0 > kMaxSigma0) {
        const std::string text = "自由网平差RMS值超限(RMS= " + platform::Format("%.4lf", result.sigma0) + "),取消?\n";
        if (ShowMessageBox(text, 1, true, false) == 1) return 0;
    }

    const MATRIX R = GeodeticRotation(lists, stations, settings.semiMajorAxis);
    q = R * q * R.Transpose();
    if (settings.progress) settings.progress->StepIt();
    q *= result.sigma0 * result.sigma0;
    double cov[6];
    for (int j = 0; j < n; ++j) {
        StationCovariance(q, j, cov);
        StationAt(stations, lists.stationIndex[j])->SetFreeCovariance(cov);
    }
    for (int k = 0; k < m; ++k) {
        CrossCovariance(q, lists.startIndex[k], lists.endIndex[k], cov);
        VectorAt(vectors, lists.vectorIndex[k])->SetFreeCovariance(cov);
    }
    result.done = 1;
    return 1;
}
