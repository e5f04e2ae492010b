// The heading engine's wide-lane fixed solve of a Wide-Fix epoch: the
// antenna vector from the fixed wide lanes with one clock per system.
#include "engine/heading/HeadingEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "math/DMatrix.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kErrorLevel = 4;
constexpr int kLineLevel = 8;
constexpr int kSettingOutlier = 25;
constexpr double kOutlierBase = 300000.0;
constexpr double kNearPredictedM = 0.6;
constexpr double kResidualLimitM = 0.15;
constexpr double kBadResidualM = 0.2;
constexpr int kLineSize = 512;

struct WideEntry {
    int sat = 0;
    int system = 0;
    double value = 0.0;   // wide-lane range minus computed range (m)
    double los[3] = {};
    bool reference = false;
};

}  // namespace

int CHeadingEngine::FixWideIono(int mode, Vec3& position, Vec3& correction, double* rms, double* pdop,
                                double clocks[kSystemCount])
{
    *pdop = 99.9;
    for (int s = 0; s < kSystemCount; ++s)
        clocks[s] = 0.0;
    const double ionoLimit = m_kalmanTripleFlag == 1 ? 0.2 : 0.1;
    if (m_solutionType != kWideFixType && m_solutionType != kFixType)
        return 0;
    const double gross = Setting(kSettingOutlier) + kOutlierBase;
    const double t = m_epochTime;

    WideEntry entries[kMaxEpochSats];
    int n = 0;
    int score = 0;
    const int rows = CountDDSats();
    int lastRef = -1;
    bool refOk = false;
    for (int i = 0; i < rows && n < kMaxEpochSats; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref || s->inUse == 0 || s->wlAmbValid == 0)
            continue;
        const int system = SatSystemOf(s->satId);
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            refOk = false;
            int32_t f1 = 0, f2 = 0, f3 = 0;
            GetCarrierFreq(ref->satId, &f1, &f2, &f3);
            double range = 0.0, term = 0.0, los[4] = {};
            if (f1 != f2 && std::fabs(ref->carrier[0]) > 1e-20 && std::fabs(ref->carrier[1]) > 1e-20 &&
                ref->timed.Get(t, range, term, los)) {
                const double w = (ref->carrier[0] - ref->carrier[1]) * kSpeedOfLight / (static_cast<double>(f1) - f2);
                if (std::fabs(w - range) <= gross && n < kMaxEpochSats) {
                    WideEntry& e = entries[n++];
                    e.sat = ref->satId;
                    e.system = system;
                    e.value = w - range;
                    e.reference = true;
                    for (int k = 0; k < 3; ++k)
                        e.los[k] = los[k];
                    score += ref->FixScore(false);
                    refOk = true;
                }
            }
        }
        if (!refOk)
            continue;
        int32_t f1 = 0, f2 = 0, f3 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, &f3);
        double range = 0.0, term = 0.0, los[4] = {};
        if (s->hasFreq[0] == 0 || s->hasFreq[1] == 0 || f1 == f2 || std::fabs(s->carrier[0]) <= 1e-20 ||
            std::fabs(s->carrier[1]) <= 1e-20 || !s->timed.Get(t, range, term, los))
            continue;
        double iono = 0.0;
        if (mode != 1) {
            if (m_solutionType == kFixType) {
                if (s->l1AmbValid == 0)
                    continue;
                const double dL1 = s->carrier[0] - ref->carrier[0];
                const double dL2 = s->carrier[1] - ref->carrier[1];
                iono = ((dL1 - s->ambL1) / f1 - (dL2 - s->ambL1 + s->ambWL) / f2) * kSpeedOfLight * IonoFactor(f1, f2);
            } else {
                iono = s->kalmanIono;
                if (std::fabs(iono) > ionoLimit)
                    s->wlRestartFlag = 1;
            }
        }
        const double computed = range + static_cast<double>(f1) / f2 * iono;
        const double w = (s->carrier[0] - s->carrier[1] - s->ambWL) * kSpeedOfLight / (static_cast<double>(f1) - f2);
        if (std::fabs(w - computed) > gross)
            continue;
        WideEntry& e = entries[n++];
        e.sat = s->satId;
        e.system = system;
        e.value = w - computed;
        for (int k = 0; k < 3; ++k)
            e.los[k] = los[k];
        score += s->FixScore(false);
    }

    int perSystem[kSystemCount] = {};
    for (int i = 0; i < n; ++i)
        ++perSystem[entries[i].system];
    int column[kSystemCount] = {-1, -1, -1, -1, -1};
    int systems = 0;
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (perSystem[entries[i].system] < 2)
            continue;
        if (column[entries[i].system] < 0)
            column[entries[i].system] = systems++;
        entries[kept++] = entries[i];
    }
    n = kept;
    const int unknowns = 3 + systems;
    CCheckSolver solver;
    solver.Reset(unknowns, 1, gross, 0.15, 0.03, 0.06, 0.15);
    for (int i = 0; i < n; ++i) {
        double row[CCheckSolver::kMaxUnknowns] = {entries[i].los[0], entries[i].los[1], entries[i].los[2]};
        row[3 + column[entries[i].system]] = -1.0;
        const RtkSatState* s = FindSatState(entries[i].sat);
        solver.AddObs(entries[i].sat, entries[i].value, 0.0, s != nullptr ? s->snrWeight : 1.0, 0,
                      column[entries[i].system], unknowns, row);
    }
    if (n < unknowns + 1)
        return 0;
    const int bad = solver.Solve(unknowns);
    correction = solver.GetPosition();
    *rms = solver.GetVariance();
    *pdop = solver.GetSigma();
    solver.GetSystemClocks(clocks);
    if (*pdop > 20.0 || *rms > 0.1 || *rms * *pdop > 0.4) {
        m_log.Printf(kLineLevel, "E0741, LW Check, nSat=%d, nSystem=%d, nBad=%d, PDOP%%=%5.1lf, RMS=%5.3lf\n", n,
                     unknowns, bad, *pdop, *rms);
        return 0;
    }
    const Vec3 origin = mode == 0 ? m_referencePosition : m_basePos;
    position = Vec3{origin.x + correction.x, origin.y + correction.y, origin.z + correction.z};
    int code = 0;
    if (mode == 1 && m_knownLengthOn != 0) {
        const double length = correction.Norm();
        const double dev = length - m_knownLength;
        if (std::fabs(dev) > 0.1) {
            m_log.Printf(kLineLevel, "E0742, LW Check, Vector length is error\xef\xbc\x8c" "dis: %6.3lf, V-Res: %6.3lf\n",
                         length, dev);
            code = -736;
            m_iCheck = m_wideStreak != 0 ? m_iCheck - 1 : m_iCheck / 2;
            if (m_iCheck <= 10)
                m_knownLengthOn = 0;
        }
    }
    double cov[9];
    solver.GetCovariance(cov);
    double buffer[9];
    CDMatrix block(buffer, 3, 3, false);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            block.At(r, c) = cov[r * 3 + c];
    const double sigma = SetPositionCovariance(*rms * *rms, block);
    int errors = 0;
    double distance = 0.0;
    if (!(m_stepCount[1] >= 1 && position.Minus(m_referencePosition).Norm() < kNearPredictedM)) {
        for (int i = 0; i < solver.GetObsCount(); ++i) {
            int sat = 0, kind = 0, clock = 0;
            double residual = 0.0;
            solver.GetObsInfo(i, &sat, &kind, &clock, &residual);
            if (std::fabs(residual) <= kResidualLimitM || !IsSatIndex(sat))
                continue;
            m_holdCounter[sat] = 1;
            errors += entries[i].reference ? 10 : 1;
        }
        distance = position.Minus(m_referencePosition).Norm();
    }
    bool ionoOk = true;
    if (m_kalmanTripleFlag == 1 && (*rms > 0.03 || errors > 0))
        ionoOk = false;
    if (sigma > 0.5 || n < 5 * errors) {
        m_log.Printf(kLineLevel, "E0743, LW Check, nSat=%d, nSystem=%d, nBad=%d, Error=%d, dSigma=%10.3lf\n", n,
                     unknowns, bad, errors, sigma);
        return 0;
    }
    for (int i = 0; i < solver.GetObsCount(); ++i) {
        int sat = 0, kind = 0, clock = 0;
        double residual = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &clock, &residual);
        RtkSatState* s = FindSatState(sat);
        if (s != nullptr && kind != 0 && std::fabs(residual) > kBadResidualM) {
            s->wlAmbValid = s->l1AmbValid = 0;
            s->inDD = 0;
            m_holdCounter[sat] = 1;
        }
        AddEpochEventC(6, sat, kind != 0, residual);
    }
    char line[kLineSize];
    FormatCheckLine(line, kLineSize, ionoOk ? 'w' : 'W', n, unknowns, bad, errors, *rms, *pdop, correction.x,
                    correction.y, correction.z, position.EllipsoidalHeight(), clocks);
    m_log.Printf(kLineLevel, "%s", line);
    m_search.checkWord2 = static_cast<uint16_t>(score);
    const double f = m_search.ratio > 2.0 ? 2.0 / m_search.ratio : 1.0;
    const int redundancy = n - bad - unknowns;
    if (m_knownLengthOn != 0)
        distance *= f;
    else
        distance *= redundancy < 3 ? 2.5 * f : 6.0 / redundancy * f;
    m_search.scaledShift = distance;
    m_search.rdop = *pdop;
    if (code < 0) {
        m_log.Printf(kErrorLevel, "E0744, Wide Fix fail! error = %d\r\n", code);
        return code;
    }
    return distance > 0.05 ? 2 : 1;
}

}  // namespace kinra
