// The heading engine's fixed solve: the antenna vector once more from the
// fixed ambiguities alone, its length against the known separation, the
// exceed gate against the previous epoch and the per-system offsets.
#include "engine/heading/HeadingEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "math/DMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kinra {
namespace {

constexpr int kLineLevel = 64;
constexpr int kSearchLevel = 32;
constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kFloatType = 5;
constexpr int kDiffType = 2;
constexpr int kGlonass = 4;
constexpr double kGrossLimitM = 333333.3333;
constexpr double kFailedSigma = 0.999;
constexpr double kOffsetPdopLimit = 4.0;
constexpr double kAverageRmsLimit = 0.04;
constexpr double kSeedRmsLimit = 0.01;
constexpr double kNearStepSq = 0.25;
constexpr int kMaxConfidence = 99;
constexpr int kLineSize = 512;

Vec3 Sum(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}

double Dot(const Vec3& a, const double* b)
{
    return a.x * b[0] + a.y * b[1] + a.z * b[2];
}

struct FixedObs {
    int sat = 0;
    int system = 0;
    double rangeM = 0.0;
    bool doubtful = false;
    bool reference = false;
};

}  // namespace

bool CHeadingEngine::SolveFix(double t, const Vec3& /*rover*/, int /*count*/, const uint8_t* /*list*/,
                              Vec3& fixedPosition, Vec3& fixedVector, double* sigma, tag_RtkResult& result)
{
    const double shiftLimit = m_search.ambCount > 4 ? 3.0 : 1.0;
    int unseededFixed = 0;
    if (m_solutionType == kFixType) {
        for (int s = 0; s < kGlonass; ++s) {
            if (m_seededCount[s] < 1) {
                m_seededOffset[s] = 0.0;
                if (m_fixedCount[s] > 0)
                    ++unseededFixed;
            }
        }
    }
    double rms = 0.0;
    double pdop = 99.9;
    double clocks[kSystemCount] = {};
    double wideOffsets[kSystemCount] = {};
    int solved = 0;
    if (m_solutionType == kFixType)
        solved = CheckFixedSolution(m_singleFrequency != 0, fixedPosition, fixedVector, &rms, &pdop, clocks,
                                    wideOffsets);
    else
        solved = FixWideIono(1, fixedPosition, fixedVector, &rms, &pdop, wideOffsets);
    if (solved > 0 && pdop < kOffsetPdopLimit && rms < kAverageRmsLimit)
        AverageOffsets(wideOffsets);
    if (solved <= 0) {
        *sigma = kFailedSigma;
        if ((m_solutionType == kFixType && m_fixStreak == 0) || (m_solutionType == kWideFixType && m_wideStreak == 0)) {
            UndoFixAttempt(t);
            ClearSatSlotMarks();
        }
        m_solutionType = kFloatType;
        SetResultType(result, kFloatType);
        m_log.Printf(kLineLevel, ">>> E0301: Fix solve fail. t = %10.1lf, rms = %7.3lf <<<\n", t, m_search.checkRms);
        return false;
    }
    *sigma = rms;
    if (m_solutionType != m_prevSolutionType && m_knownLengthOn == 0) {
        const int e = JudgeShift(m_search, m_prevSolutionType, shiftLimit);
        if (e < 0) {
            UndoFixAttempt(t);
            m_solutionType = kDiffType;
            m_log.Printf(kLineLevel, ">>> Exceed%02d! shift = %4.2lf, RDOP = %4.2lf <<<\n", -e, m_search.scaledShift,
                         m_search.rdop);
            return false;
        }
    }
    const double ratio = pdop * rms;
    m_resultSigma = ratio;
    if (unseededFixed > 0 && pdop < kOffsetPdopLimit && rms < kSeedRmsLimit)
        SeedOffsets(clocks);
    SetResultCodeRms(result, ratio);
    if (m_solutionType == kFixType) {
        m_lastFixTime = static_cast<int>(t);
        SetResultPosition(result, fixedPosition);
        if (!IsNearReference(m_stepCount[1], m_fixStreak, fixedPosition, kNearStepSq)) {
            m_solutionType = kFloatType;
            m_wideStreak = m_fixStreak = 0;
            return false;
        }
        if (m_fixStreak == 0) {
            SetResultType(result, kFixType);
            ClearShift();
            m_kalman.SetPositionStates(fixedPosition.Minus(m_basePos));
        }
        m_referencePosition = fixedPosition;
        FastFixLW(1, ratio, fixedVector.x, fixedVector.y, fixedVector.z);
        FastFixL1(1, 0, ratio, fixedVector.x, fixedVector.y, fixedVector.z);
        ++m_fixStreak;
        ++m_fixEpochs;
        return true;
    }
    if (m_fixStreak == 0)
        m_kalman.SetPositionStates(fixedPosition.Minus(m_basePos));
    SetResultPosition(result, fixedPosition);
    if (m_stepCount[1] > 8) {
        m_referencePosition = fixedPosition;
        FastFixLW(0, ratio, fixedVector.x, fixedVector.y, fixedVector.z);
    }
    ++m_wideStreak;
    ++m_fixEpochs;
    return true;
}

int CHeadingEngine::CheckFixedSolution(bool singleFrequency, Vec3& fixedPosition, Vec3& fixedVector, double* rms,
                                       double* pdop, double clockOffsets[kSystemCount],
                                       double wideOffsets[kSystemCount])
{
    const double t = m_epochTime;
    *pdop = 99.9;
    *rms = 0.0;
    fixedPosition = m_basePos;
    fixedVector = Vec3{};
    bool consistent[kSystemCount] = {};
    bool drifted[kSystemCount] = {};
    int jump[kSystemCount] = {};
    for (int s = 0; s < kSystemCount; ++s)
        clockOffsets[s] = wideOffsets[s] = 0.0;
    const Vec3 d = m_stepPosition.Minus(m_basePos);
    const bool useSeeded = singleFrequency && m_fixStreak > 1;

    // Observations: each reference with its carrier range, then its fixed
    // satellites.
    FixedObs obs[kMaxEpochSats + kSystemCount];
    int nObs = 0;
    const int rows = CountDDSats();
    int lastRef = -1;
    bool refOk = false;
    for (int i = 0; i < rows && nObs < kMaxEpochSats; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref || s->inUse == 0)
            continue;
        const int system = SatSystemOf(s->satId);
        int32_t f1 = 0, f2 = 0, f3 = 0;
        GetCarrierFreq(ref->satId, &f1, &f2, &f3);
        if (ref->satId != lastRef || !refOk) {
            lastRef = ref->satId;
            refOk = false;
            double range = 0.0, term = 0.0, los[4] = {};
            if (f1 == 0 || std::fabs(ref->carrier[0]) <= 1e-20 || !ref->timed.Get(t, range, term, los))
                continue;
            const double g = ref->carrier[0] * kSpeedOfLight / f1;
            if (std::fabs(g) > kGrossLimitM)
                continue;
            if (useSeeded && system != kGlonass && m_seededCount[system] > 0) {
                const double lambda1 = kSpeedOfLight / f1;
                const double y = (m_seededOffset[system] + g - Dot(d, los)) / lambda1;
                const int n = RoundToInt(y);
                if (n != 0) {
                    m_seededOffset[system] -= n * lambda1;
                    jump[system] = n;
                }
                if (std::fabs(y - n) < 0.2)
                    consistent[system] = true;
            }
            refOk = true;
            FixedObs& o = obs[nObs++];
            o.sat = ref->satId;
            o.system = system;
            o.rangeM = g;
            o.reference = true;
        }
        int32_t s1 = 0, s2 = 0, s3 = 0;
        GetCarrierFreq(s->satId, &s1, &s2, &s3);
        if (s->hasFreq[0] == 0 || s->l1AmbValid == 0 || std::fabs(s->carrier[0]) <= 1e-20 || s1 == 0)
            continue;
        double range = 0.0, term = 0.0, los[4] = {};
        if (!s->timed.Get(t, range, term, los))
            continue;
        const double S = (s->carrier[0] - s->ambL1) * kSpeedOfLight / s1;
        double iono = 0.0;
        if (s->wlAmbValid != 0 && s2 != 0 && f2 != 0) {
            const double own = S - (s->carrier[1] - s->ambL1 + s->ambWL) * kSpeedOfLight / s2;
            const double refIono =
                ref->carrier[0] * kSpeedOfLight / f1 - ref->carrier[1] * kSpeedOfLight / f2;
            iono = own - refIono;
        }
        if (std::fabs(S) > kGrossLimitM)
            continue;
        FixedObs& o = obs[nObs++];
        o.sat = s->satId;
        o.system = system;
        o.rangeM = S;
        o.doubtful = s->elevationDeg == 0 || std::fabs(iono) > 0.05;
    }

    // Systems with at least two observations keep theirs.
    int perSystem[kSystemCount] = {};
    for (int i = 0; i < nObs; ++i)
        ++perSystem[obs[i].system];
    int kept = 0;
    int column[kSystemCount] = {-1, -1, -1, -1, -1};
    int systems = 0;
    for (int i = 0; i < nObs; ++i) {
        if (perSystem[obs[i].system] < 2)
            continue;
        if (column[obs[i].system] < 0)
            column[obs[i].system] = systems++;
        obs[kept++] = obs[i];
    }
    nObs = kept;
    const int unknowns = 3 + systems;
    const int clockGroup = unknowns < 5 ? 1 : 2;
    CCheckSolver solver;
    solver.Reset(unknowns, clockGroup, kGrossLimitM, 0.02, 0.004, 0.02, 0.03);
    for (int i = 0; i < nObs; ++i) {
        const RtkSatState* s = FindSatState(obs[i].sat);
        double range = 0.0, term = 0.0, los[4] = {};
        if (s == nullptr || !s->timed.Get(t, range, term, los))
            continue;
        double row[CCheckSolver::kMaxUnknowns] = {los[0], los[1], los[2]};
        row[3 + column[obs[i].system]] = -1.0;
        solver.AddObs(obs[i].sat, obs[i].rangeM, 0.0, s->snrWeight, obs[i].doubtful ? CCheckSolver::kOff : 0,
                      column[obs[i].system], unknowns, row);
    }
    const int recorded = solver.GetObsCount();
    int codeRows = 0;
    int offsetRows = 0;
    if (m_fixStreak > 1) {
        if (m_stepPositionSwitch == 1) {
            const double values[3] = {d.x, d.y, d.z};
            const int variance[3] = {0, 2, 5};
            for (int axis = 0; axis < 3; ++axis) {
                double row[CCheckSolver::kMaxUnknowns] = {};
                row[axis] = 1.0;
                const double v = m_stepCovariance[variance[axis]];
                const double w = std::clamp(v > 0.0 ? 0.001 / std::sqrt(v) : 1.0, 0.2, 1.0);
                solver.AddObs(0, values[axis], 0.0, w, 0, 0, unknowns, row);
                ++codeRows;
            }
        }
        for (int s = 0; s < kGlonass; ++s) {
            if (column[s] < 0 || m_seededCount[s] <= 99 || !consistent[s])
                continue;
            double row[CCheckSolver::kMaxUnknowns] = {};
            row[3 + column[s]] = 1.0;
            solver.AddObs(0, m_seededOffset[s], 0.0, std::min(m_seededCount[s] / 100.0, 100.0), 0, column[s],
                          unknowns, row);
            ++offsetRows;
        }
    }
    if (recorded + offsetRows + codeRows < unknowns + clockGroup)
        return 0;
    const int bad = solver.SolveRobust(unknowns);
    const int n = solver.GetObsCount();
    const Vec3 vector = solver.GetPosition();
    *rms = solver.GetVariance();
    *pdop = solver.GetSigma();
    for (int s = 0; s < kSystemCount; ++s)
        clockOffsets[s] = column[s] >= 0 ? solver.GetSolution(3 + column[s]) : 0.0;
    const double rmsLimit = offsetRows > 0 ? 0.04 : 0.02;
    if (*pdop > 20.0 || *rms > rmsLimit || *rms * *pdop > 0.2) {
        m_log.Printf(kLineLevel, "E0762, V1 Check, Obs=%d, Bad=%d, System=%d, sigma = %6.3lf, PDOP = %5.1lf\n", n,
                     bad, unknowns, *rms, *pdop);
        return 0;
    }

    fixedVector = vector;
    fixedPosition = Sum(m_basePos, vector);
    const double dist = vector.Norm();
    const double dev = std::fabs(dist - m_knownLength);
    int& z = m_iCheck;
    auto lengthError = [&]() {
        m_log.Printf(kLineLevel, "E0763, V1 Check, Vector length is error\xef\xbc\x8c dis: %6.3lf, V-Res: %6.3lf\n",
                     dist, dev);
        return -763;
    };
    if (m_setupCode == 3 || m_setupCode == 4) {
        if (dev < 0.03) {
            z = std::min(z + 1, kMaxConfidence);
        } else if (dev > 0.1 || z < 90) {
            --z;
            return lengthError();
        }
    } else if (dev < 0.05) {
        z = std::min(z + 1, kMaxConfidence);
        if (m_knownLengthOn == 0 && z > 98)
            m_knownLengthOn = 1;
        m_knownLength = 0.01 * dist + 0.99 * m_knownLength;
    } else if (dev < 0.1) {
        if (m_knownLengthOn != 0) {
            if (z >= 0)
                --z;
            if (z < 1) {
                m_knownLengthOn = 0;
                return -736;
            }
        } else {
            m_knownLength = dist;
        }
    } else if (m_knownLengthOn != 0) {
        if (z >= 0)
            z = m_fixStreak == 0 ? z / 2 : z - 1;
        if (z <= 10)
            m_knownLengthOn = 0;
        return lengthError();
    } else {
        if (m_knownLength < 0.01)
            m_knownLength = dist;
        if (z < 0)
            m_knownLength = 0.0;
        if (z > 90) {
            --z;
            return lengthError();
        }
        if (m_fixStreak == 0) {
            --z;
            m_knownLength = 0.0;
            return -763;
        }
        m_knownLength = dist;
    }

    bool confirmedBySaved = false;
    if (m_fixStreak == 0) {
        const int r = CompareWithSaved(1, n, t, nullptr, fixedPosition);
        if (r < 0) {
            ClearSatSlotMarks();
            m_log.Printf(kSearchLevel, "First fix check error: E%03d", -r);
            return 0;
        }
        if (r > 0) {
            m_fixCheckCounter = 0;
            z = kMaxConfidence;
            confirmedBySaved = true;
        }
    }
    double cov[9];
    solver.GetCovariance(cov);
    double buffer[9];
    CDMatrix block(buffer, 3, 3, false);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            block.At(r, c) = cov[r * 3 + c];
    const double positionSigma = SetPositionCovariance(*rms * *rms, block);

    if (!confirmedBySaved) {
        int above = 0;
        for (int i = 0; i < n; ++i) {
            int sat = 0, kind = 0, clock = 0;
            double residual = 0.0;
            solver.GetObsInfo(i, &sat, &kind, &clock, &residual);
            if (sat != 0 && std::fabs(residual) > 0.1)
                ++above;
            if (sat == 0 && i >= recorded && i < recorded + codeRows && std::fabs(residual) > 0.1) {
                m_log.Printf(kLineLevel,
                             "E0764, V1 Check, Vector length is error\xef\xbc\x8c dis: %6.3lf, V-Res: %6.3lf\n", dist,
                             residual);
                return -764;
            }
        }
        if (m_fixStreak == 0 && m_knownLengthOn == 0) {
            if (positionSigma > 0.1 || above > 0) {
                m_log.Printf(kLineLevel, "E0764, V1 Check, Obs=%d, Bad=%d, System=%d, Error=%d, Sigma=%10.3lf\n", n,
                             bad, unknowns, above, positionSigma);
                return 0;
            }
            if (bad > 0 && unknowns + 1 >= n - bad) {
                m_log.Printf(kLineLevel, "E0765, V1 Check, Obs=%d, Bad=%d, System=%d\n", n, bad, unknowns);
                return 0;
            }
        }
    }

    // Per satellite: slips of the bad ones, wide-lane residuals of the rest.
    double wideSum[kSystemCount] = {};
    double wideMin[kSystemCount] = {};
    double wideMax[kSystemCount] = {};
    int wideCount[kSystemCount] = {};
    for (int i = 0; i < recorded; ++i) {
        int sat = 0, kind = 0, clock = 0;
        double residual = 0.0;
        solver.GetObsInfo(i, &sat, &kind, &clock, &residual);
        RtkSatState* s = FindSatState(sat);
        if (s == nullptr)
            continue;
        AddEpochEventC(4, sat, kind != 0, residual);
        if (kind != 0 && std::fabs(residual) > 0.02) {
            s->l1CheckDue = s->wlCheckDue = 1;
            continue;
        }
        const int system = SatSystemOf(sat);
        int32_t f1 = 0, f2 = 0, f3 = 0;
        GetCarrierFreq(sat, &f1, &f2, &f3);
        if (s->hasFreq[1] == 0 || s->wlAmbValid == 0 || f1 == f2 || system < 0)
            continue;
        double range = 0.0, term = 0.0, los[4] = {};
        if (!s->timed.Get(t, range, term, los))
            continue;
        const double lambdaW = kSpeedOfLight / (static_cast<double>(f1) - f2);
        double w = Dot(vector, los) + range - (s->carrier[0] - s->carrier[1] - s->ambWL) * lambdaW;
        bool keep = true;
        if (m_averagedCount[system] >= 1) {
            const double y = w - m_averagedOffset[system];
            const int nw = RoundToInt(y / lambdaW);
            keep = std::fabs(y - nw * lambdaW) < 0.2;
            if (keep)
                m_averagedOffset[system] += nw * lambdaW;
        }
        if (!keep)
            continue;
        if (wideCount[system] == 0)
            wideMin[system] = wideMax[system] = w;
        wideMin[system] = std::min(wideMin[system], w);
        wideMax[system] = std::max(wideMax[system], w);
        wideSum[system] += w;
        ++wideCount[system];
    }

    for (int s = 0; s < kGlonass; ++s) {
        if (column[s] < 0 || m_seededCount[s] <= 0)
            continue;
        const double dv = std::fabs(m_seededOffset[s] - clockOffsets[s]);
        if (dv > 0.1) {
            --m_seededCount[s];
            if (consistent[s])
                drifted[s] = true;
        } else if (consistent[s] && m_seededCount[s] > 99) {
            m_seededOffset[s] = clockOffsets[s];
        } else {
            const double w = std::min(m_seededCount[s] / 100.0, 1.0);
            m_seededOffset[s] = w * m_seededOffset[s] + (1.0 - w) * clockOffsets[s];
        }
        ++m_seededCount[s];
        m_log.Printf(kLineLevel, "K%d, %d, %d, %d, %6.3lf; ", s, jump[s], consistent[s] ? 1 : 0, m_seededCount[s], dv);
    }
    if (*rms < 0.01 && *pdop < 4.0 && m_fixStreak > 5) {
        for (int s = 0; s < kSystemCount; ++s) {
            if (drifted[s]) {
                if (m_seededCount[s] > 99) {
                    m_seededCount[s] /= 2;
                } else {
                    m_seededCount[s] = 0;
                    m_seededOffset[s] = 0.0;
                }
            } else if (m_seededCount[s] < 0) {
                m_seededCount[s] = 0;
                m_seededOffset[s] = 0.0;
            }
        }
        for (int s = 0; s < kSystemCount; ++s) {
            if (wideCount[s] > 1 && wideMax[s] - wideMin[s] < 0.3) {
                wideOffsets[s] = wideSum[s] / wideCount[s];
                m_log.Printf(kLineLevel, "W%d, n:%d, %d, %10.3lf, %10.3lf; ", s, wideCount[s], m_averagedCount[s],
                             wideOffsets[s], m_averagedOffset[s]);
            }
        }
    }
    m_log.Printf(kLineLevel, "\n");
    char line[kLineSize];
    FormatCheckLine(line, kLineSize, '1', n, unknowns, bad, 0, *rms, *pdop, vector.x, vector.y, vector.z,
                    fixedPosition.EllipsoidalHeight(), clockOffsets);
    m_log.Printf(kLineLevel, "%s", line);

    int score = 0;
    for (int i = 0; i < nObs; ++i) {
        const RtkSatState* s = FindSatState(obs[i].sat);
        if (s != nullptr && !obs[i].reference)
            score += s->FixScore(obs[i].doubtful);
    }
    // The search result's two check words go into the result header.
    m_search.checkWord1 = static_cast<uint16_t>(m_search.checkWord1 + rows);
    m_search.checkWord2 = static_cast<uint16_t>(score);
    m_search.checkRms = *rms;

    const double shift = fixedPosition.Minus(m_referencePosition).Norm();
    const double f = m_search.ratio > 2.0 ? 2.0 / m_search.ratio : 1.0;
    if (m_knownLengthOn != 0) {
        m_search.scaledShift = shift * f;
    } else {
        const int redundancy = n - bad - unknowns;
        m_search.scaledShift = redundancy < 3 ? shift * 2.5 * f : shift * f * 6.0 / redundancy;
    }
    m_search.rdop = *pdop;
    m_lastFixCheckTime = t;
    return m_search.scaledShift > 0.03 ? 2 : 1;
}

}  // namespace kinra
