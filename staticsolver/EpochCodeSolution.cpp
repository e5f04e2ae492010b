// Station clocks from code ranges, the rover position from single-difference
// codes, the worst-residual search that screens both, and the common-term
// check of between-epoch phase changes.
#include <cmath>
#include <cstring>

#include "Atmosphere.h"
#include "StaticModel.h"

namespace basalt {

namespace {

constexpr double kAbsent = 1e-20;
constexpr int kMaxClocks = 4;   // GPS, BDS, GLONASS, Galileo: the system codes
constexpr double kRoundingShare = 1e-4;   // standardized residuals closer than this share are equal

}  // namespace

int CStaticModel::EstimateStationClock(double x, double y, double z, tag_StaticEpoch* e)
{
    if (!e) return 0;
    // The ionosphere option is off while the clock is estimated.
    const int32_t savedIono = ionoOption, savedTropo = tropoOption;
    ionoOption = 0;
    const Xyz receiver{x, y, z};
    int result = 0;
    const int slots = e->satCount < kEpochSlots ? (e->satCount > 0 ? e->satCount : 0) : kEpochSlots;
    for (int system = 0; system <= 4 && result == 0; ++system) {
        int count = 0;
        double sum = 0.0, lo = 1e99, hi = -1e99;
        for (int k = 0; k < kEpochSlots; ++k) {
            const int s = e->satIndex[k];
            if (s == 0 || SystemOf(s) != system) continue;
            double& code = e->codeM[0][k];
            if (!(std::fabs(code) >= kAbsent && std::fabs(code) <= 1e10)) {
                code = 0.0;
                continue;
            }
            if (k >= slots) continue;
            const TransmitResult sat = orbit.SatPosAtTransmit(s, true, e->secondOfWeek, receiver, SqrtGm(), leapSeconds);
            if (!sat.ok) {
                e->satIndex[k] = 0;
                continue;
            }
            const double d = code - (sat.range - sat.clock);
            lo = std::fmin(lo, d);
            hi = std::fmax(hi, d);
            sum += d;
            ++count;
        }
        if (count >= 2 && hi - lo < 1000.0) {
            e->clockOffsetS = sum / kSpeedOfLight / count;
            result = count;
        }
    }
    if (result == 0) {
        e->clockOffsetS = 0.0;
        e->satCount = 0;
    }
    ionoOption = savedIono;
    tropoOption = savedTropo;
    return result;
}

int CStaticModel::SolveDifferentialCode(CEpoch* d, double* sigma, int* used, int* rejected, double bx, double by,
                                        double bz, double rx, double ry, double rz, double* position)
{
    if (!d || !sigma || !used || !rejected || !position) return -1;
    if (std::fabs(d->baseClock) > 100.0 || std::fabs(d->roverClock) > 100.0) return -1;
    tag_StaticEpoch& e = d->epoch;
    const double t = e.secondOfWeek;
    const Xyz base{bx, by, bz};
    *used = 0;
    *rejected = 0;
    *sigma = 9.99;
    position[0] = rx;
    position[1] = ry;
    position[2] = rz;

    int slotOf[kEpochSlots];
    int groupOf[kEpochSlots];
    int n = 0;
    bool present[kMaxClocks] = {};
    for (int k = 0; k < kEpochSlots; ++k) {
        const int s = e.satIndex[k];
        if (s == 0 || std::fabs(e.codeM[0][k]) < kAbsent || SystemOf(s) < 0) continue;
        if (!orbit.Covers(s, t, leapSeconds)) continue;
        slotOf[n] = k;
        groupOf[n++] = SystemOf(s);
        present[SystemOf(s)] = true;
    }
    int column[kMaxClocks] = {-1, -1, -1, -1};
    int clocks = 0;
    for (int g = 0; g < kMaxClocks; ++g)
        if (present[g]) column[g] = 3 + clocks++;
    const int u = 3 + clocks;
    if (n < 3 || clocks == 0) return -1;
    *used = n;

    Xyz pos{rx, ry, rz};
    const auto writeEpochPosition = [&] {
        e.receiverXyzM[0] = pos.x - bx;
        e.receiverXyzM[1] = pos.y - by;
        e.receiverXyzM[2] = pos.z - bz;
        e.approxXyzM[0] = pos.x;
        e.approxXyzM[1] = pos.y;
        e.approxXyzM[2] = pos.z;
    };
    writeEpochPosition();

    const TeshWeather& weather = orbit;
    const Blh baseGeo = XyzToBlh(base);
    double correction[3] = {}, clockEst[kMaxClocks] = {};
    double computed[kEpochSlots] = {}, v[kEpochSlots] = {}, w[kEpochSlots] = {};
    uint8_t excluded[kEpochSlots] = {};
    bool geometry = true;
    int sinceGeometry = 0;
    const double clockTerm = (d->roverClock - d->baseClock) * kSpeedOfLight;

    for (int iter = 0; iter < 8; ++iter) {
        MATRIX nm(u, u), q;
        VECTOR b(u);
        if (geometry) {
            pos.x += correction[0];
            pos.y += correction[1];
            pos.z += correction[2];
            correction[0] = correction[1] = correction[2] = 0.0;
            sinceGeometry = 0;
            std::memset(d->geometryReady, 0, sizeof d->geometryReady);
            const Blh roverGeo = XyzToBlh(pos);
            for (int i = 0; i < n; ++i) {
                const int k = slotOf[i];
                const int s = e.satIndex[k];
                double* row = rowStore[i];
                std::memset(row, 0, sizeof rowStore[i]);
                if (s == 0) continue;   // excluded earlier
                const TransmitResult sb =
                    orbit.SatPosAtTransmit(s, true, t - d->baseClock, base, SqrtGm(), leapSeconds);
                const TransmitResult sr =
                    orbit.SatPosAtTransmit(s, true, t + d->roverTagOffset - d->roverClock, pos, SqrtGm(), leapSeconds);
                if (!sb.ok || !sr.ok) {
                    excluded[i] = 1;
                    continue;
                }
                CarrierTriple f{};
                carriers.CarrierOf(s, f);
                const bool iono = ionoOption != 0;
                const AtmosphereResult ab =
                    AtmosphereDelays(weather, t, sb.position, base, baseGeo, kTropoHopfield, iono, f.f1Hz);
                const AtmosphereResult ar =
                    AtmosphereDelays(weather, t, sr.position, pos, roverGeo, kTropoHopfield, iono, f.f1Hz);
                d->sdRange[k] = (sr.range - sr.clock) - (sb.range - sb.clock);
                d->roverRange[k] = sr.range;
                d->baseFirstDelay[k] = ab.troposphereAndRelativity;
                d->roverFirstDelay[k] = ar.troposphereAndRelativity;
                d->baseSecondDelay[k] = ab.ionosphere;
                d->roverSecondDelay[k] = ar.ionosphere;
                d->satX[k] = sr.position.x;
                d->satY[k] = sr.position.y;
                d->satZ[k] = sr.position.z;
                d->roverMapping[k] = ar.mappingFactor > 20.0 ? 20.0 : ar.mappingFactor;
                d->geometryReady[k] = 1;
                computed[i] = d->sdRange[k] + ar.troposphereAndRelativity + ar.ionosphere -
                              (ab.troposphereAndRelativity + ab.ionosphere);
                row[0] = (pos.x - sr.position.x) / sr.range;
                row[1] = (pos.y - sr.position.y) / sr.range;
                row[2] = (pos.z - sr.position.z) / sr.range;
                row[column[groupOf[i]]] = -1.0;
            }
        }

        *rejected = 0;
        for (int i = 0; i < n; ++i) {
            const int k = slotOf[i];
            const double* row = rowStore[i];
            const int g = groupOf[i];
            const double moved = row[0] * correction[0] + row[1] * correction[1] + row[2] * correction[2];
            v[i] = e.codeM[0][k] - (computed[i] + moved - clockEst[g]) - clockTerm;
            if (std::fabs(v[i]) > 3000000.0) excluded[i] = 1;
            if (excluded[i]) {
                w[i] = 1e-20;
                e.satIndex[k] = 0;
                ++*rejected;
            } else {
                w[i] = 1.0;
            }
            AccumulateNormals(nm, b, u, w[i], v[i], -1, 0.0, row);
        }
        if (u >= n - *rejected) return 0;

        try {
            nm.Inverse(q);
        } catch (int) {
            return 0;   // the geometry gives no solution
        }
        const VECTOR dx = Multiply(q, b);
        for (int c = 0; c < 3; ++c) correction[c] += *dx[c];
        for (int g = 0; g < kMaxClocks; ++g)
            if (column[g] >= 0) clockEst[g] += *dx[column[g]];
        double sum = 0.0, largest = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < u; ++c) v[i] -= rowStore[i][c] * *dx[c];
            sum += w[i] * v[i] * v[i];
            if (!excluded[i]) largest = std::fmax(largest, std::fabs(v[i]));
        }
        *sigma = std::sqrt(sum / (n - u));
        const double step = std::fabs(*dx[0]) + std::fabs(*dx[1]) + std::fabs(*dx[2]);
        geometry = step > 10.0 && *sigma < 3.0;

        bool accept = *sigma <= 3.5 && largest <= 6.0 && step <= 5.0;
        if (!accept) {
            const int worst = FindWorstResidual(sinceGeometry, &q, n, u, 3.0, excluded, w, v);
            if (worst < 0) accept = true;
            else excluded[worst] = 1;
        }
        if (accept) {
            // The epoch keeps the point its geometry was computed at; the
            // caller gets the corrected position.
            writeEpochPosition();
            position[0] = pos.x + correction[0];
            position[1] = pos.y + correction[1];
            position[2] = pos.z + correction[2];
            return 1;
        }
        ++sinceGeometry;
    }
    return 0;
}

int CStaticModel::FindWorstResidual(int pass, const MATRIX* cofactor, int rows, int unknowns, double threshold,
                                    const uint8_t* excluded, const double* weights, const double* residuals)
{
    if (rows < 1 || !cofactor || !excluded || !weights || !residuals) return -1;
    if (rows > kEpochSlots) rows = kEpochSlots;
    if (unknowns > kRowStoreColumns) unknowns = kRowStoreColumns;
    const MATRIX& q = *cofactor;
    for (int i = 0; i < rows; ++i) {
        if (pass == 0) {
            double aqa = 0.0;
            for (int r = 0; r < unknowns; ++r)
                for (int c = 0; c < unknowns; ++c) aqa += rowStore[i][r] * q[r][c] * rowStore[i][c];
            redundancy[i] = 1.0 - weights[i] * aqa;
            if (redundancy[i] < 1e-20) redundancy[i] = 1e-10;
        } else if (excluded[i]) {
            redundancy[i] = 1.0 / (weights[i] * updateTerm[i] + 1.0);
        }
    }
    // With one redundant observation every row has the same standardized
    // residual: a blunder shows but cannot be placed. Values equal but for
    // rounding are equal, so the first of them is taken, as exact arithmetic
    // would take it; the rounding of each end's geometry must not choose.
    int worst = 0;
    double worstValue = -1.0;
    for (int i = 0; i < rows; ++i) {
        const double value = std::fabs(residuals[i]) / std::sqrt(redundancy[i] / weights[i]);
        if (value > worstValue * (1.0 + kRoundingShare)) {
            worstValue = value;
            worst = i;
        }
    }
    if (threshold >= std::fabs(residuals[worst] / (redundancy[worst] * weights[worst]))) return -1;
    for (int i = 0; i < rows; ++i) updateTerm[i] = (1.0 - redundancy[i]) / (weights[i] * redundancy[i]);
    return worst;
}

int CStaticModel::CheckTimeDifferences(CEpoch* delta, int* rejected, double* sigma, double* common)
{
    if (!delta || !rejected || !sigma || !common) return 0;
    *rejected = 0;
    *sigma = 9.9;
    *common = 0.0;
    tag_StaticEpoch& e = delta->epoch;
    double observed[kEpochSlots], computed[kEpochSlots], w[kEpochSlots], v[kEpochSlots];
    uint8_t excluded[kEpochSlots] = {};
    int rows = 0;
    const int slots = e.satCount < kEpochSlots ? (e.satCount > 0 ? e.satCount : 0) : kEpochSlots;
    for (int k = 0; k < slots; ++k) {
        CarrierTriple f{};
        if (!carriers.CarrierOf(e.satIndex[k], f)) continue;
        const double p0 = e.phaseCycles[0][k], p1 = e.phaseCycles[1][k];
        bool slipped = false;
        if (std::fabs(p0) > kAbsent && std::fabs(p1) > kAbsent &&
            std::fabs(kSpeedOfLight * p0 / f.f1Hz - kSpeedOfLight * p1 / f.f2Hz) > 0.3) {
            e.lockCount[0][k] = 1;
            e.lockCount[1][k] = 1;
            slipped = true;
        }
        if (std::fabs(p0) >= kAbsent && delta->geometryReady[k] == 1) {
            observed[rows] = kSpeedOfLight * p0 / f.f1Hz;
            computed[rows] = delta->sdRange[k];
            w[rows] = 1.0;
            // A slip seen in the geometry-free change keeps the row out of the fit.
            excluded[rows] = slipped ? 1 : 0;
            for (int c = 0; c < kRowStoreColumns; ++c) rowStore[rows][c] = c == 0 ? 1.0 : 0.0;
            ++rows;
        }
    }
    if (rows <= 1) return 0;

    double x = 0.0;
    for (int counter = 0; counter < rows - 1;) {
        *rejected = 0;
        double nn = 0.0, bb = 0.0;
        for (int i = 0; i < rows; ++i) {
            v[i] = observed[i] - (computed[i] + x);
            if (std::fabs(v[i]) > 333333.99) excluded[i] = 1;
            if (excluded[i]) {
                ++*rejected;
                v[i] = 0.0;
                w[i] = 1e-20;
            } else {
                w[i] = 1.0;
            }
            nn += w[i];
            bb += w[i] * v[i];
        }
        if (rows - *rejected <= 1) break;
        const double dx = bb / nn;
        x += dx;
        double sum = 0.0, largest = 0.0;
        for (int i = 0; i < rows; ++i) {
            if (!excluded[i]) v[i] -= dx;
            sum += w[i] * v[i] * v[i];
            if (!excluded[i]) largest = std::fmax(largest, std::fabs(v[i]));
        }
        *sigma = std::sqrt(sum / (rows - 1));
        if (*sigma < 0.03 && largest < 0.05) break;
        MATRIX q(1, 1);
        q[0][0] = 1.0 / nn;
        const int worst = FindWorstResidual(counter, &q, rows, 1, 0.025, excluded, w, v);
        if (worst < 0) break;
        excluded[worst] = 1;
        ++counter;
    }
    *common = x;
    return rows - *rejected;
}

}  // namespace basalt
