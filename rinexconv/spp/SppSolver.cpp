#include "spp/SppSolver.h"

#include <algorithm>
#include <cmath>

#include "spp/SppMatrix.h"
#include "spp/SppOrbit.h"

namespace obsmill::SPP {

namespace {
constexpr int kMaxLightTimePasses = 10;
constexpr int kMaxIterations = 20;
constexpr double kConvergedM = 1e-6;
constexpr double kOutlierM = 100.0;
constexpr size_t kMinKept = 5;

struct Used {
    const SppObs* obs;
    const SppEphemeris* eph;
    double clockS = 0.0;   // satellite clock term of the previous pass
    double sat[3] = {0.0, 0.0, 0.0};
    double rho = 0.0;
};

// Light-time iteration: satellite position at transmission, rotated into
// the frame of the reception time, and the geometric range to pos.
bool RangeToSatellite(Used& u, const SppTime& epochTime, const double pos[3], double dtr) {
    double tau = u.obs->pseudorangeM / kLightSpeed - dtr + u.clockS;
    for (int pass = 0; pass < kMaxLightTimePasses; ++pass) {
        const SatPosition s = SatellitePosition(*u.eph, SppTimeSub(epochTime, tau));
        const double ang = kEarthRotation * tau;
        const double c = std::cos(ang), sn = std::sin(ang);
        u.sat[0] = s.xyz[0] * c + s.xyz[1] * sn;
        u.sat[1] = s.xyz[1] * c - s.xyz[0] * sn;
        u.sat[2] = s.xyz[2];
        const double dx = pos[0] - u.sat[0], dy = pos[1] - u.sat[1], dz = pos[2] - u.sat[2];
        u.rho = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double next = u.rho / kLightSpeed;
        const bool settled = std::fabs(next - tau) < 1e-12;
        tau = next;
        if (settled) {
            const double dt = SecondsFromToe(*u.eph, epochTime.week, epochTime.secondOfWeek);
            u.clockS = u.eph->af0 + u.eph->af1 * dt + u.eph->af2 * dt * dt + s.relativityS - u.eph->tgd;
            return u.rho > 0.0;
        }
    }
    return false;
}
}  // namespace

bool SolveEpoch(SppSolution& result, const SppEpoch& epoch, const SppEphemeris* ephs, int count) {
    result = SppSolution{};
    std::vector<Used> used;
    for (const SppObs& o : epoch.obs) {
        if (o.prn == 0) break;
        int chosen = -1;
        if (SelectEphemeris(ephs, count, o.prn, chosen, epoch.time.week, epoch.time.secondOfWeek))
            used.push_back(Used{&o, &ephs[chosen]});
    }
    const int n = int(used.size());
    if (n < 4) return false;

    double pos[3] = {0.0, 0.0, 0.0};
    double dtr = 0.0;
    CMatrixf8 a(n, 4), v(n, 1);
    for (int iter = 0; iter < kMaxIterations; ++iter) {
        for (int i = 0; i < n; ++i) {
            Used& u = used[size_t(i)];
            if (!RangeToSatellite(u, epoch.time, pos, dtr)) return false;
            v(i, 0) = u.obs->pseudorangeM + kLightSpeed * u.clockS - kLightSpeed * dtr - u.rho;
            for (int k = 0; k < 3; ++k) a(i, k) = (pos[k] - u.sat[k]) / u.rho;
            a(i, 3) = 1.0;
        }
        const CMatrixf8 at = a.Transpose();
        const CMatrixf8 normalInverse = (at * a).Inverse();
        if (normalInverse.Empty()) return false;   // no correction can be made
        const CMatrixf8 dx = normalInverse * (at * v);
        for (int k = 0; k < 3; ++k) pos[k] += dx(k, 0);
        dtr += dx(3, 0) / kLightSpeed;
        if (std::fabs(dx(0, 0)) < kConvergedM && std::fabs(dx(1, 0)) < kConvergedM &&
            std::fabs(dx(2, 0)) < kConvergedM) {
            result.solved = true;
            for (int k = 0; k < 3; ++k) result.xyz[k] = pos[k];
            result.clockBiasS = dtr;
            for (const Used& u : used) {
                const double ex = pos[0] - u.sat[0], ey = pos[1] - u.sat[1], ez = pos[2] - u.sat[2];
                result.usedPrns.push_back(u.obs->prn);
                result.rangesM.push_back(std::sqrt(ex * ex + ey * ey + ez * ez));
            }
            return true;
        }
    }
    return false;
}

bool RobustMeanPosition(const std::vector<Xyz>& solved, Xyz& mean) {
    if (solved.size() < kMinKept) return false;
    double median[3];
    for (int k = 0; k < 3; ++k) {
        std::vector<double> axis;
        for (const Xyz& p : solved) axis.push_back(p.v[k]);
        std::sort(axis.begin(), axis.end());
        const size_t h = axis.size() / 2;
        median[k] = axis.size() % 2 ? axis[h] : 0.5 * (axis[h - 1] + axis[h]);
    }
    Xyz sum;
    size_t kept = 0;
    for (const Xyz& p : solved) {
        bool near = true;
        for (int k = 0; k < 3; ++k) near = near && std::fabs(p.v[k] - median[k]) <= kOutlierM;
        if (!near) continue;
        for (int k = 0; k < 3; ++k) sum.v[k] += p.v[k];
        ++kept;
    }
    if (kept < kMinKept) return false;
    for (int k = 0; k < 3; ++k) mean.v[k] = sum.v[k] / double(kept);
    return true;
}

}  // namespace obsmill::SPP
