#include "processing/HeightFitting.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "coords/BufferCommunion.h"
#include "model/MyObjectSet.h"
#include "model/Station.h"

namespace {

constexpr int kMaxPasses = 8;
constexpr double kConvergedM = 0.0001;
// The offsets are scaled by this radius, whatever the ellipsoid.
constexpr double kOffsetRadiusM = 6378137.0;

CStation* StationAt(CMyObjectSet& stations, int index) { return dynamic_cast<CStation*>(stations.GetAt(index)); }

bool HasKnownHeight(const CStation& s) {
    const int kind = s.GetKnownType();
    return kind == 1 || kind == 2 || kind == 3;
}

void KnownHeight(const CStation& s, double& height, double& sigma) {
    int kind = 0;
    double k1, s1, k2, s2;
    s.GetKnownRecord(kind, k1, s1, k2, s2, height, sigma);
}

// The terms 1, x, y, x y, x x, y y of a station's north (x) and east (y)
// offsets from the reference.
void Terms(const BLH& p, const BLH& origin, double t[6]) {
    const double x = (p.B - origin.B) * kOffsetRadiusM;
    const double y = (p.L - origin.L) * kOffsetRadiusM * std::cos(origin.B);
    const double v[6] = {1.0, x, y, x * y, x * x, y * y};
    std::copy(v, v + 6, t);
}

// The known-height stations must spread over the plane for a surface with
// slopes: on one line (or one spot) the slope across it is not determined,
// yet rounding noise in the offsets would let the normal matrix pass the
// inversion and fit an absurd slope through millimetres of noise.
constexpr double kMinSpreadM = 0.001;

// A known height entered without a precision on a station whose free
// height has no variance (a network without redundancy) would weigh
// without bound. Its variance is floored at a share of the largest known
// one, never below the absolute floor: so it still counts as all but exact,
// yet beside heights with a precision the normal matrix stays invertible
// (an absolute floor of 1e-20 m² beside a precision of centimetres made a
// plane through known heights look singular).
constexpr double kNoVarianceM2 = 1e-20;
constexpr double kExactShare = 1e-10;

double VarianceFloor(const std::vector<double>& knownVariances) {
    double largest = 0.0;
    for (double v : knownVariances) largest = std::max(largest, v);
    return std::max(kNoVarianceM2, kExactShare * largest);
}

void RequireSpread(const std::vector<std::array<double, 2>>& xy) {
    double mx = 0, my = 0;
    for (const auto& p : xy) {
        mx += p[0];
        my += p[1];
    }
    mx /= xy.size();
    my /= xy.size();
    double sxx = 0, syy = 0, sxy = 0;
    for (const auto& p : xy) {
        sxx += (p[0] - mx) * (p[0] - mx);
        syy += (p[1] - my) * (p[1] - my);
        sxy += (p[0] - mx) * (p[1] - my);
    }
    // Smallest eigenvalue of the scatter: the spread across the best line.
    const double half = 0.5 * (sxx + syy);
    const double root = std::sqrt(0.25 * (sxx - syy) * (sxx - syy) + sxy * sxy);
    const double across = std::sqrt(std::max(half - root, 0.0) / xy.size());
    if (!(across >= kMinSpreadM)) throw kMatrixError;
}

}  // namespace

int HeightTermCount(int32_t heightModel, int knownCount) {
    if (knownCount < 3 || (heightModel != 1 && heightModel != 2)) return 1;
    if (heightModel == 2 && knownCount >= 6) return 6;
    return 3;
}

int32_t FitHeights(const AdjustmentLists& lists, CMyObjectSet& stations, CMyObjectSet& vectors,
                   const HeightFitSettings& settings, FreeAdjustmentResult& freeResult, HeightFitResult& result) {
    Buffer_Communion geoid;
    const bool haveGeoid = geoid.Load(settings.geoidPath) == 1;
    MATRIX q;
    if (!SolveFreeNetwork(lists, stations, vectors, settings.free, freeResult, q)) return 0;
    const int n = static_cast<int>(lists.stationIndex.size());

    if (settings.free.progress) {
        settings.free.progress->SetText("解算高程拟合");
        settings.free.progress->StepIt();
    }
    const XYZ shift = settings.originShift ? settings.originShift() : XYZ(0.0, 0.0, 0.0);
    std::vector<double> variance(n), fitted(n), sigma(n), base(n);
    std::vector<int> known;  // station positions with a known height, in list order
    double meanDifference = 0.0, knownVariance = 0.0;
    for (int i = 0; i < n; ++i) {
        const CStation* s = StationAt(stations, lists.stationIndex[i]);
        variance[i] = q[3 * i + 2][3 * i + 2];
        SetCoordinateSystem(settings.free.wgs84);
        const BLH p = s->GetPosition();
        XYZ x = XYZ().FromBLH(p);
        SetCoordinateSystem(settings.local);
        x.SevenParamTransform(settings.datum);
        x += shift;
        fitted[i] = haveGeoid ? geoid.Interpolate(p.B, p.L, p.H, Buffer_Communion::kRadians) : BLH(x).H;
        sigma[i] = std::sqrt(variance[i]);
        if (!HasKnownHeight(*s)) continue;
        double h = 0, sh = 0;
        KnownHeight(*s, h, sh);
        meanDifference += h - fitted[i];
        knownVariance += sh * sh;
        known.push_back(i);
    }
    const int c = static_cast<int>(known.size());
    if (c >= 1) {
        meanDifference /= c;
        knownVariance /= double(c) * c;
        for (int i = 0; i < n; ++i) base[i] = fitted[i] += meanDifference;
    }
    if (settings.free.progress) settings.free.progress->StepIt();
    SetCoordinateSystem(settings.local);
    if (c == 0) {
        result.coefficientCount = 0;
        for (int i = 0; i < n; ++i) StationAt(stations, lists.stationIndex[i])->SetFittedHeight(fitted[i], sigma[i]);
        return 1;
    }

    const int p = HeightTermCount(settings.heightModel, c);
    result.coefficientCount = p;
    result.iterations = 1;
    std::fill(result.coefficients, result.coefficients + 6, 0.0);
    const CStation* origin = StationAt(stations, lists.stationIndex[known.front()]);
    result.referenceStation = origin->GetName();
    const BLH o = origin->GetPosition();
    auto termsOf = [&](int i, double t[6]) { Terms(StationAt(stations, lists.stationIndex[i])->GetPosition(), o, t); };

    double t[6];
    if (p > 1) {
        std::vector<std::array<double, 2>> xy;
        for (int i : known) {
            termsOf(i, t);
            xy.push_back({t[1], t[2]});
        }
        RequireSpread(xy);
    }
    // Each known height's variance: its free height's plus its own.
    std::vector<double> rowVariance(c);
    for (int r = 0; r < c; ++r) {
        double h = 0, sh = 0;
        KnownHeight(*StationAt(stations, lists.stationIndex[known[r]]), h, sh);
        rowVariance[r] = variance[known[r]] + sh * sh;
    }
    const double varianceFloor = VarianceFloor(rowVariance);
    MATRIX A(c, p), l(c, 1), P(c, c), Ninv;
    for (;;) {
        P.Fill(0.0);
        for (int r = 0; r < c; ++r) {
            const int i = known[r];
            double h = 0, sh = 0;
            KnownHeight(*StationAt(stations, lists.stationIndex[i]), h, sh);
            termsOf(i, t);
            for (int k = 0; k < p; ++k) A[r][k] = t[k];
            l[r][0] = h - fitted[i];
            P[r][r] = std::max(rowVariance[r], varianceFloor);
        }
        P = P.Inverse();
        const MATRIX At = A.Transpose();
        Ninv = (At * P * A).Inverse();
        const MATRIX x = Ninv * (At * P * l);
        const double omega = std::max((l.Transpose() * P * l)[0][0], 0.0);
        result.referenceFactor = c == p ? 0.0 : omega / (c - p);
        for (int k = 0; k < p; ++k) result.coefficients[k] += x[k][0];
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            termsOf(i, t);
            double h = base[i];
            for (int k = 0; k < p; ++k) h += result.coefficients[k] * t[k];
            sum += std::fabs(h - fitted[i]);
            fitted[i] = h;
        }
        if (sum < kConvergedM) break;
        if (result.iterations++ >= kMaxPasses) break;
    }

    double knownO = 0, sigmaO = 0;
    KnownHeight(*origin, knownO, sigmaO);
    result.coefficients[0] = knownO - (haveGeoid ? geoid.Interpolate(o.B, o.L, o.H, Buffer_Communion::kRadians) : o.H);

    if (settings.free.progress) settings.free.progress->StepIt();
    const double confidence = 0.5 * (settings.confidenceLevel + 1);
    for (int i = 0; i < n; ++i) {
        termsOf(i, t);
        double qt = 0.0;
        for (int a = 0; a < p; ++a)
            for (int b = 0; b < p; ++b) qt += t[a] * Ninv[a][b] * t[b];
        sigma[i] = std::sqrt(qt * result.referenceFactor + sigma[i] * sigma[i] + knownVariance) * confidence;
        StationAt(stations, lists.stationIndex[i])->SetFittedHeight(fitted[i], sigma[i]);
    }
    return 1;
}
