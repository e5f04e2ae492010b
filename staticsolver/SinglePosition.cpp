// Single point positioning of one station epoch, and the visibility counts of
// the observation quality check.
#include <cmath>
#include <cstring>
#include <numbers>

#include "Atmosphere.h"
#include "StaticModel.h"

namespace basalt {

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kAbsent = 1e-20;
constexpr int kErrNoSolution = -7004;
constexpr int kMaxObservations = 60;
constexpr int kMaxClocks = 4;               // GPS, BDS, GLONASS, Galileo: the system codes
constexpr double kSmoothingSpan = 600.0;    // s
constexpr double kIonoCheck = 50.0;         // m, largest plausible P2 - P1 term
// The outlier test weighs residuals against the spread of the fit before.
// While the position still moves by more than this, the residuals carry
// the linearisation's own error (tens of metres after a step of tens of
// kilometres) and would condemn good ranges.
constexpr double kSettledStepM = 100.0;

bool ApproxInRange(const Xyz& p)
{
    const double r = Norm(p);
    return r >= 3000000.0 && r <= 12000000.0;
}

// The atmosphere options are set aside while an approximate position is far
// from the earth's surface; every exit puts them back.
class OptionGuard {
public:
    OptionGuard(int32_t& iono, int32_t& tropo, bool clear) : m_iono(iono), m_tropo(tropo), m_i(iono), m_t(tropo)
    {
        if (clear) iono = tropo = 0;
    }
    ~OptionGuard()
    {
        m_iono = m_i;
        m_tropo = m_t;
    }
    OptionGuard(const OptionGuard&) = delete;
    OptionGuard& operator=(const OptionGuard&) = delete;

private:
    int32_t& m_iono;
    int32_t& m_tropo;
    int32_t m_i, m_t;
};

struct Observation {
    int sat;
    double code;
    int clock;           // column of its clock unknown
    bool ionoFree;       // the dual-frequency estimate already removed the ionosphere
};

}  // namespace

ElevationAzimuthResult CStaticModel::ElevationAzimuth(double t, const Xyz& receiver, int index)
{
    Xyz sat;
    if (!orbit.SatPosAt(index, t, leapSeconds, sat)) return {};
    return ElevationAzimuthOf(index, sat, receiver);
}

ElevationAzimuthResult CStaticModel::ElevationAzimuthOf(int index, const Xyz& satAtT, const Xyz& receiver)
{
    ElevationAzimuthResult r;
    r.ok = true;
    const Xyz sat = EarthRotation(FoldIndex(index), Norm(Minus(satAtT, receiver)), satAtT);
    const Xyz v = Minus(sat, receiver);
    if (Norm(v) < 1e-20) {
        r.elevation = r.azimuth = 0.0;
        return r;
    }
    const Neu neu = ToEnu(receiver, v);
    r.azimuth = std::atan(neu.e / neu.n);
    if (neu.n < 0.0 && neu.e < 0.0) r.azimuth -= std::numbers::pi;
    if (neu.n < 0.0 && neu.e > 0.0) r.azimuth += std::numbers::pi;
    if (neu.n == 0.0 && neu.e == 0.0) r.azimuth = 0.0;
    r.elevation = std::atan(neu.u / std::hypot(neu.n, neu.e));
    return r;
}

int CStaticModel::SinglePosition(tag_StaticEpoch& epoch, tag_SinglePosition& out)
{
    const double t = epoch.secondOfWeek;
    double dt = t - sppLastTime;
    if (dt < -302400.0) dt += 604800.0;
    // An epoch older than the last one restarts the smoothing as a long gap
    // does: its weights would fall outside 0..1.
    if (dt > kSmoothingSpan || dt < 0.0) {
        dt = 0.0;
        std::memset(sppIonoDelay, 0, sizeof sppIonoDelay);
    }
    sppLastTime = t;

    const Xyz x0{epoch.approxXyzM[0], epoch.approxXyzM[1], epoch.approxXyzM[2]};
    OptionGuard options(ionoOption, tropoOption, !ApproxInRange(x0));
    if (epoch.satCount <= 0) return -1;

    const bool haveApprox = x0.x != 0.0 && x0.y != 0.0 && x0.z != 0.0;
    const double cutoffDeg = settings.elevationCutoffRad * kRadToDeg;
    Observation obs[kMaxObservations];
    int m = 0;
    const int slots = epoch.satCount < kMaxObservations ? epoch.satCount : kMaxObservations;
    for (int k = 0; k < slots; ++k) {
        const int s = epoch.satIndex[k];
        CarrierTriple f{};
        if (!carriers.CarrierOf(s, f)) continue;
        if (!orbit.Covers(s, t, leapSeconds) || std::fabs(epoch.codeM[0][k]) < kAbsent) continue;
        if (haveApprox) {
            // The position at t serves the elevation and the range rate alike.
            Xyz atT;
            const bool known = orbit.SatPosAt(s, t, leapSeconds, atT);
            const ElevationAzimuthResult ea = known ? ElevationAzimuthOf(s, atT, x0) : ElevationAzimuthResult{};
            int az = int(ea.azimuth * kRadToDeg);
            if (az < 0) az += 360;   // the record holds 0..359
            epoch.elevationDeg[k] = uint8_t(int8_t(ea.elevation * kRadToDeg));
            epoch.azimuthDeg[k] = uint16_t(az);
            double rate = 0.0;
            if (known && orbit.RangeRate(s, atT, t, x0, leapSeconds, rate))
                for (int slot = 0; slot < 3; ++slot)
                    if (std::fabs(epoch.codeM[slot][k]) >= kAbsent) epoch.modelValue[slot][k] = rate;
            if (ea.elevation * kRadToDeg < cutoffDeg) continue;
        }
        double code = epoch.codeM[0][k];
        const double gamma = f.f1Hz * f.f1Hz / (f.f2Hz * f.f2Hz);
        double groupDelay = orbit.GroupDelay(s, t) * kSpeedOfLight;
        if (SystemOf(s) == kSysGps) groupDelay *= (1.0 - gamma);
        const double p2 = epoch.codeM[1][k];
        bool ionoFree = false;
        if (std::fabs(p2) >= kAbsent && IsTableIndex(s)) {
            if (std::fabs(p2 - code + groupDelay) < kIonoCheck) {
                double iono = f.f2Hz * f.f2Hz / (f.f1Hz * f.f1Hz - f.f2Hz * f.f2Hz) * (p2 - code + groupDelay);
                if (dt != 0.0 && sppIonoDelay[s] != 0.0)
                    iono = (1.0 - dt / kSmoothingSpan) * sppIonoDelay[s] + dt / kSmoothingSpan * iono;
                sppIonoDelay[s] = iono;
            }
            if (sppIonoDelay[s] == 0.0) continue;
            code -= sppIonoDelay[s];
            ionoFree = true;
        }
        obs[m++] = {s, code, -1, ionoFree};
    }
    if (m <= 4) return -1;

    // One clock per system present, numbered GPS, BDS, GLONASS, Galileo.
    int column[kMaxClocks] = {-1, -1, -1, -1};
    int clocks = 0;
    for (int g = 0; g < kMaxClocks; ++g)
        for (int k = 0; k < m; ++k)
            if (SystemOf(obs[k].sat) == g && std::fabs(obs[k].code) >= kAbsent) {
                column[g] = 3 + clocks++;
                break;
            }
    int kept = 0;
    for (int k = 0; k < m; ++k) {
        const int g = SystemOf(obs[k].sat);
        if (g < 0 || column[g] < 0) continue;
        obs[k].clock = column[g];
        obs[kept++] = obs[k];
    }
    m = kept;
    const int u = 3 + clocks;
    if (m < u || clocks == 0) return kErrNoSolution;

    Xyz x = Norm(x0) > 2e7 ? Xyz{} : x0;
    double clock[kMaxClocks] = {};
    double sigma = 9e9;
    double lastStep = 1e30;
    bool rejected[kMaxObservations] = {};
    MATRIX n(u, u), q;
    VECTOR b(u);
    double design[kMaxObservations][3 + kMaxClocks] = {};
    double v[kMaxObservations] = {};
    const TeshWeather& weather = orbit;
    try {
        for (int pass = 0; pass < 8; ++pass) {
            const Blh geo = XyzToBlh(x);
            n.Fill(0.0);
            b.Fill(0.0);
            int active = 0;
            for (int k = 0; k < m; ++k) {
                Observation& o = obs[k];
                const TransmitResult sat = orbit.SatPosAtTransmit(o.sat, true, t, x, SqrtGm(), leapSeconds);
                CarrierTriple f{};
                carriers.CarrierOf(o.sat, f);
                const AtmosphereResult atm =
                    AtmosphereDelays(weather, t, sat.position, x, geo, kTropoHopfield, !o.ionoFree, f.f1Hz);
                const double model = sat.range - sat.clock + atm.troposphereAndRelativity + atm.ionosphere;
                v[k] = o.code - model - clock[o.clock - 3];
                if (rejected[k] || !sat.ok || std::fabs(o.code) < kAbsent || std::fabs(v[k]) > 6.4e7 ||
                    (lastStep < kSettledStepM && std::fabs(v[k]) > 30.0 * sigma)) {
                    rejected[k] = true;
                    o.code = 0.0;
                    v[k] = 0.0;
                    continue;
                }
                double* a = design[k];
                for (int c = 0; c < u; ++c) a[c] = 0.0;
                a[0] = (x.x - sat.position.x) / sat.range;
                a[1] = (x.y - sat.position.y) / sat.range;
                a[2] = (x.z - sat.position.z) / sat.range;
                a[o.clock] = 1.0;
                AccumulateNormals(n, b, u, 1.0, v[k], -1, 0.0, a);
                ++active;
            }
            // Too few ranges left to fix the unknowns: the estimate so far is
            // no position.
            if (active < u) {
                sigma = -1.0;
                break;
            }
            n.Inverse(q);
            const VECTOR dx = Multiply(q, b);
            x.x += *dx[0];
            x.y += *dx[1];
            x.z += *dx[2];
            for (int c = 0; c < clocks; ++c) clock[c] += *dx[3 + c];
            if (u >= m) {
                sigma = 100.0;
                break;
            }
            double sum = 0.0;
            for (int k = 0; k < m; ++k) {
                if (rejected[k]) continue;
                double fit = v[k];
                for (int c = 0; c < u; ++c) fit -= design[k][c] * *dx[c];
                sum += fit * fit;
            }
            const int dof = active - clocks - 3;
            sigma = dof > 0 ? std::sqrt(sum / dof) : std::sqrt(sum);
            const double step = std::sqrt(*dx[0] * *dx[0] + *dx[1] * *dx[1] + *dx[2] * *dx[2]);
            lastStep = step;
            if (step < 1.0 && sigma < 10.0) break;
            const double r = Norm(x);
            if (pass >= 3 && (r < 6000000.0 || r > 7000000.0)) break;
        }
    } catch (int) {
        sigma = -1.0;   // a singular geometry has no solution
    }

    if (!(sigma >= 0.0 && sigma <= 100.0) || q.Rows() != u) {
        std::memset(&out, 0, sizeof out);
        return kErrNoSolution;
    }
    out.satsUsed = int16_t(m);
    out.gpsWeek = int16_t(epoch.gpsWeek);
    out.secondOfWeek = t;
    out.sigma0M = sigma;
    out.qXX = q[0][0];
    out.qXY = q[0][1];
    out.qXZ = q[0][2];
    out.qYY = q[1][1];
    out.qYZ = q[1][2];
    out.qZZ = q[2][2];
    out.xyzM[0] = x.x;
    out.xyzM[1] = x.y;
    out.xyzM[2] = x.z;
    for (int c = 0; c < clocks; ++c) out.clockS[c] = clock[c] / kSpeedOfLight;
    return 1;
}

int CStaticModel::SinglePositionForAnalyse(const tag_StaticEpoch& epoch, tag_SinglePosition& out)
{
    const double t = epoch.secondOfWeek;
    const Xyz x0{epoch.approxXyzM[0], epoch.approxXyzM[1], epoch.approxXyzM[2]};
    OptionGuard options(ionoOption, tropoOption, !ApproxInRange(x0));
    const bool haveApprox = !IsZero(x0);
    const double cutoffDeg = settings.elevationCutoffRad * kRadToDeg;
    const auto above = [&](int index) {
        if (!haveApprox) return false;
        const ElevationAzimuthResult ea = ElevationAzimuth(t, x0, index);
        return ea.ok && ea.elevation * kRadToDeg >= cutoffDeg;
    };

    struct Range { int first, last; int16_t* count; };
    const Range visible[] = {{1, 37, &out.gpsWithOrbit}, {38, 61, &out.gloAbove}, {141, 203, &out.bdsWithOrbit},
                             {71, 106, &out.galAbove}};
    for (const Range& r : visible)
        for (int i = r.first; i <= r.last; ++i) {
            if (!orbit.Covers(i, t, leapSeconds) || !above(i)) continue;
            ++*r.count;
            out.aboveCutoff[i] = 1;
            if (i >= 159 && i <= 198) {
                ++out.bds159to198;
                out.aboveCutoff[i + 70] = 1;
            }
            if (i >= 159 && i <= 203) {
                ++out.bds159to203;
                out.aboveCutoff[i + 140] = 1;
            }
        }

    const int slots = epoch.satCount < kMaxObservations ? epoch.satCount : kMaxObservations;
    for (int k = 0; k < slots; ++k) {
        const int p = epoch.satIndex[k];
        const int o = FoldIndex(p);
        const bool hasCode = std::fabs(epoch.codeM[0][k]) >= kAbsent || std::fabs(epoch.codeM[1][k]) >= kAbsent ||
                             std::fabs(epoch.codeM[2][k]) >= kAbsent;
        if (!IsTableIndex(p) || !hasCode || !orbit.HasUsableOrbit(o, t, leapSeconds) || !above(o)) continue;
        int16_t* count = nullptr;
        if (p >= 1 && p <= 37) count = &out.gpsObserved;
        else if (p >= 38 && p <= 61) count = &out.gloObserved;
        else if (p >= 141 && p <= 203) count = &out.bdsObserved;
        else if (p >= 71 && p <= 106) count = &out.galObserved;
        else if (p >= 211 && p <= 273) count = &out.bdsSet2Observed;
        else if (p >= 281 && p <= 343) count = &out.bdsSet3Observed;
        if (count) ++*count;
        out.observed[p] = 1;
    }
    return 1;
}

}  // namespace basalt
