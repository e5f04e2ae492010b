// The check solve of a Fix or Wide-Fix epoch: the fixed ambiguities become
// carrier ranges, a small least-squares solution over them (with the code
// position, the stored baseline length and the known height as
// pseudo-observations) gives the rover position, and a chain of tests
// decides whether the fix stands.
#include "engine/LaneCheck.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "ambiguity/BridgeSolver.h"
#include "engine/CheckSolver.h"
#include "engine/RtkEngine.h"

namespace kinra {
namespace {

constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr int kSearchLogLevel = 32;
constexpr int kErrorLogLevel = 4;
constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr int kGlonass = 4;
constexpr int kMaxRows = 37;
constexpr int kWideRowFlag = 10;
constexpr int kConfirmedWideRowFlag = 11;
constexpr double kPdopLimit = 20.0;
// The first fix's DOP limits: wider while the bridge holds a fix of the
// epoch, whose position then judges the first fix.
constexpr double kFirstFixPdopLimit = 20.0;
constexpr double kBridgedFirstFixPdopLimit = 40.0;
constexpr uint8_t kBridgeFixedState = 4;
// Squared distances (m²) of the first fix from the bridge's position that
// confirm it, and beyond which it is refused; a running fix this far from
// the bridge's position is logged.
constexpr double kBridgeConfirmSq = 0.01;
constexpr double kBridgeRefuseSq = 0.05;
constexpr double kBridgeDisagreeSq = 0.04;
constexpr int kBridgeRefusedCode = -105;
constexpr double kRmsLimit = 0.2;
// The rms (m) a fixed first-frequency solution may have on a baseline
// without ionosphere terms, the limit of the L1 lane check: one wrong
// integer among ten satellites leaves every residual under 0.1 m but
// lifts the rms to some 4 cm, while a true fix stays at millimetres.
constexpr double kFixedL1RmsLimit = 0.03;
constexpr int kGlonassDropRows = 15;
constexpr int kConfirmedCheck = 99;
constexpr int kMaxRaisedCheck = 95;
constexpr int kLengthViolated = -6;
constexpr double kSteadyShiftM = 0.03;
constexpr int kLineSize = 512;
// A step shorter than this (m) is a rover standing still.
constexpr double kStillStepM = 0.02;
// Residual scale (m) of the code filter over the check observations.
constexpr double kCodeFilterScale = 0.2;

struct FixRow {
    uint8_t sat = 0;
    uint8_t flag = 0;
    double value = 0.0;
    double iono = 0.0;
};

// Ranges (m) of the fixed carriers: L1, L2 and the wide lane.
struct FixedRanges {
    double l1 = 0.0;
    double l2 = 0.0;
    double wide = 0.0;
};

FixedRanges RangesOf(const RtkSatState& s, int32_t f1, int32_t f2)
{
    const double c1 = s.carrier[0] - s.ambL1;
    const double c2 = s.carrier[1] - (s.ambL1 - s.ambWL);
    return FixedRanges{c1 * kSpeedOfLight / f1, c2 * kSpeedOfLight / f2,
                       (c1 - c2) * kSpeedOfLight / (static_cast<double>(f1) - f2)};
}

}  // namespace

int CRtkEngine::CompareWideSaved(double limitSq, double t, const Vec3& p) const
{
    if (std::fabs(m_fixTimeMs - t * 1000.0) >= 1.0)
        return 0;
    return lane::Dist2(p, m_fixPosition) > limitSq ? -1 : 1;
}

int CRtkEngine::CompareExtraSaved(double limitSq, double t, const Vec3& p) const
{
    if (std::fabs(m_ewCheckTimeMs - t * 1000.0) >= 1.0)
        return 0;
    return lane::Dist2(p, m_ewCheckPos) > limitSq ? -1 : 1;
}

bool CRtkEngine::InitKnownRadius(double stepValue, double radius)
{
    if (std::fabs(stepValue) > 0.1)
        return false;
    if (std::fabs(m_knownRadius) < 1e-20 || std::fabs(m_knownRadius - radius) > 0.3) {
        m_knownRadius = radius;
        m_knownRadiusCounter = 0;
    }
    return true;
}

bool CRtkEngine::UpdateKnownRadius(double stepValue, double radius)
{
    if (std::fabs(stepValue) > 0.05)
        return false;
    const double c = std::fabs(m_knownRadius - radius);
    double d = c / 0.2;
    d = d < 0.01 ? 0.01 : (d > 1.0 ? 1.0 : d);
    m_knownRadiusCounter = c > 0.15 ? m_knownRadiusCounter + 1 : 0;
    if (m_knownRadiusCounter > 10) {
        m_knownRadius = radius;
        return false;
    }
    if (d < 1.0) {
        m_knownRadius = (1.0 - d) * m_knownRadius + d * radius;
        return true;
    }
    return false;
}

bool CRtkEngine::FilterCheckPosition(const CCheckSolver& solver, const Vec3& position, const Vec3& correction,
                                     const uint8_t* kinds, Vec3& out)
{
    CodeFilterInput in;
    in.t = m_epochTime;
    in.reference[0] = position.x;
    in.reference[1] = position.y;
    in.reference[2] = position.z;
    in.offset[0] = correction.x;
    in.offset[1] = correction.y;
    in.offset[2] = correction.z;
    in.rate = m_roverVelocity.Norm();
    in.residualScale = kCodeFilterScale;
    for (int32_t& available : in.clockAvailable)
        available = -1;
    const int n = solver.GetObsCount();
    for (int i = 0; i < n && in.m < CodeFilterInput::kMaxObs; ++i) {
        int sat = 0;
        int kind = 0;
        int column = 0;
        double weight = 0.0;
        double residual = 0.0;
        solver.GetObsAt(i, &sat, &kind, &column, &weight, &residual);
        const int k = in.m++;
        in.sat[k] = static_cast<uint8_t>(sat);
        in.kind[k] = kinds[i];
        in.obs[k] = solver.GetObsValue(i) - solver.GetObsModel(i);
        in.weight[k] = weight;
        in.residual[k] = residual;
        double row[3] = {};
        solver.GetRow(i, 3, row);
        for (int c = 0; c < 3; ++c)
            in.los[k][c] = row[c];
        const int system = SatSystemOf(sat);
        if (sat != 0 && kinds[i] < kWideRowFlag && system >= 0 && system < kSystemCount)
            in.clockAvailable[system] = 0;
    }
    if (!m_codeFilter.Update(in))
        return false;
    out = Vec3{m_codeFilter.State(0), m_codeFilter.State(1), m_codeFilter.State(2)};
    return true;
}

int CRtkEngine::CheckFix(double stepRms, Vec3& position, Vec3& correction, double& rms, double& pdop,
                         double clocks[5], tag_RtkResult& result)
{
    const double t = m_epochTime;
    const bool longBase = m_satModel != nullptr && m_satModel->ReachesThreshold(m_baseDistanceM);
    const double ionoLimit = longBase ? (m_largeIono != 0 ? 0.4 : 0.2) : 0.1;
    const double outlierLimit = CheckSetting(25, 100) + 300000.0;
    const CBridgeSolver* bridge = m_context != nullptr ? &m_context->Bridge() : nullptr;
    const bool bridgeFixed = bridge != nullptr && bridge->GetState() == kBridgeFixedState;
    const double firstFixPdopLimit = bridgeFixed ? kBridgedFirstFixPdopLimit : kFirstFixPdopLimit;
    // The epoch's ranges are computed at the predicted position: the
    // correction is relative to it.
    position = m_predictedPos;
    correction = Vec3{};
    for (int i = 0; i < kSystemCount; ++i)
        clocks[i] = 0.0;
    pdop = lane::kNoRms;
    rms = lane::kNoRms;

    // Pass 1: count the fixed carriers. The fixed flag alone says whether
    // a satellite is fixed: a double-difference integer of 0 is a fix like
    // any other (simulated carriers fix to 0 throughout), so a zero value
    // must not undo it.
    const int rows = CountDDSats();
    int nL1 = 0;
    int nL12 = 0;
    for (int i = 0; i < rows; ++i) {
        RtkSatState* s = GetSatByIndex(i);
        if (s == nullptr || !lane::InDD(*s))
            continue;
        if (s->l1AmbValid != 0 && lane::Valid(*s, 0))
            ++nL1;
        if (s->l1AmbValid != 0 && s->wlAmbValid != 0 && lane::Valid(*s, 1))
            ++nL12;
    }
    const bool dual = nL1 >= 4 && nL12 >= 4 && nL1 / nL12 < 2;

    // Pass 2: one row per satellite and per new reference.
    FixRow list[kMaxRows + 2];
    int nRows = 0;
    int refRows = 0;
    bool glonassRef = false;
    int epochScore = 0;
    int ionoErrors = 0;
    int ionoGood = 0;
    double ionoSum = 0.0;
    int lastRef = -1;
    int lastRowRef = -1;
    bool refOk = false;
    FixedRanges refRanges;
    double refComputed = 0.0;
    for (int i = 0; i < rows && nRows < kMaxRows; ++i) {
        RtkSatState* s = nullptr;
        RtkSatState* ref = nullptr;
        if (!GetSatAtIndex(i, s, ref) || s == ref || !lane::InDD(*s) || s->l1AmbValid == 0)
            continue;
        int32_t f1 = 0;
        int32_t f2 = 0;
        GetCarrierFreq(s->satId, &f1, &f2, nullptr);
        double range = 0.0;
        double row[4] = {};
        if (f1 == 0 || f2 == 0 || f1 == f2 || !lane::Cache(*s, t, range, row))
            continue;
        const double computed = range + row[3] * m_fourthTermScale;
        const FixedRanges ranges = RangesOf(*s, f1, f2);
        if (ref->satId != lastRef) {
            lastRef = ref->satId;
            int32_t g1 = 0;
            int32_t g2 = 0;
            GetCarrierFreq(ref->satId, &g1, &g2, nullptr);
            double refRange = 0.0;
            double refRow[4] = {};
            refOk = ref->l1AmbValid != 0 && (!dual || ref->wlAmbValid != 0) && g1 != g2 && g2 != 0 &&
                    lane::Cache(*ref, t, refRange, refRow);
            if (refOk) {
                refRanges = RangesOf(*ref, g1, g2);
                refComputed = refRange + refRow[3] * m_fourthTermScale;
                epochScore += ref->FixScore(false);
            }
        }
        if (!refOk)
            continue;
        double iono = 0.0;
        bool good = false;
        if (lane::Valid(*s, 0) && lane::Valid(*s, 1)) {
            iono = ((ranges.l1 - refRanges.l1) - (ranges.l2 - refRanges.l2)) * IonoFactor(f1, f2);
            if (std::fabs(iono) < ionoLimit) {
                good = true;
                ionoSum += iono * iono;
                ++ionoGood;
            } else {
                ++ionoErrors;
                m_log.Printf(kLogLevel, "Fix-Iono*: %03d, I: %6.3lf\n", s->satId, iono);
            }
        }
        if (longBase && !good && !lane::Valid(*s, 1))
            continue;
        uint8_t flag = 0;
        if (lane::Valid(*s, 0)) {
            if (ref->satId != lastRowRef && nRows < kMaxRows) {
                lastRowRef = ref->satId;
                list[nRows++] = FixRow{static_cast<uint8_t>(ref->satId), 0, refRanges.l1 - refComputed, 0.0};
                ++refRows;
                glonassRef = glonassRef || SatSystemOf(ref->satId) == kGlonass;
            }
            flag = s->elevationDeg < m_dynamicElevMaskDeg ? 1 : 0;
            const double value = ranges.l1 - computed + (longBase ? iono : 0.0);
            list[nRows++] = FixRow{static_cast<uint8_t>(s->satId), flag, value, longBase ? iono : 0.0};
        } else {
            flag = 3;
        }
        if (flag != 0 && lane::Valid(*s, 1) && nRows < kMaxRows + 2) {
            const uint8_t wideFlag =
                (m_fixStreak + m_wideStreak) > 0 && s->wlFixed != 0 ? kConfirmedWideRowFlag : kWideRowFlag;
            const double value = (ranges.wide - refRanges.wide) - (computed - refComputed) -
                                 (longBase ? static_cast<double>(f1) * iono / f2 : 0.0);
            list[nRows++] = FixRow{static_cast<uint8_t>(s->satId), wideFlag, value, longBase ? iono : 0.0};
        }
        epochScore += s->FixScore(flag != 0);
    }
    if (ionoGood > 0 && m_fastFix != 0 && m_fastFixCounts[1] > 5)
        m_log.Printf(kLogLevel, "FastFixMode, Iono Check Error: %d, %5.3lf\n", ionoGood,
                     std::sqrt(ionoSum / ionoGood));
    int l1Rows = 0;
    for (int i = 0; i < nRows; ++i)
        l1Rows += list[i].flag < kWideRowFlag ? 1 : 0;
    int params = refRows + 3;
    const bool dropGlonass = glonassRef && l1Rows >= kGlonassDropRows;
    if (dropGlonass)
        --params;

    CCheckSolver solver;
    solver.Reset(params, (m_solutionType == kFixType && params > 5) ? 2 : 1, outlierLimit, 0.5, 0.03, 0.2, 0.5);
    const double qualityLimit = (m_solutionType == kFixType && m_fastFix == 0) ? 0.1 : 0.2;
    int slot = -1;
    int lastSystem = -1;
    int l1Obs = 0;
    uint8_t l1Sats[kMaxRows + 2];
    for (int i = 0; i < nRows; ++i) {
        const FixRow& r = list[i];
        const int system = SatSystemOf(r.sat);
        if (dropGlonass && system == kGlonass)
            continue;
        RtkSatState* s = FindSatState(r.sat);
        if (s == nullptr)
            continue;
        m_log.Printf(kLogLevel, ">%3d, %3d %3d;", r.sat, static_cast<uint16_t>(s->fixResidualEpochs), s->elevationDeg);
        if (r.flag < kWideRowFlag && system != lastSystem) {
            lastSystem = system;
            ++slot;
        }
        double range = 0.0;
        double h[4] = {};
        if (!lane::Cache(*s, t, range, h)) {
            m_log.Printf(kLogLevel, "\n");
            continue;
        }
        double row[CCheckSolver::kMaxUnknowns] = {};
        if (r.flag < kWideRowFlag) {
            for (int k = 0; k < 3; ++k)
                row[k] = h[k];
            if (3 + slot < params)
                row[3 + slot] = -1.0;
            const uint8_t slip = r.flag == 1 ? 1 : 0;
            m_log.Printf(kLogLevel,
                         "L1 v:%8.3lf w:%6.4lf slp:%d I:%7.3lf Hx:%12.9lf %12.9lf %12.9lf Corlor:%8.3lf GF:%8.3lf\n",
                         r.value, 1.0, slip, r.iono, h[0], h[1], h[2], std::fabs(s->smoothedFixResidual), 0.0);
            solver.AddObs(r.sat, r.value, 0.0, 1.0, slip, slot < 0 ? 0 : slot, params, row);
            l1Sats[l1Obs++] = r.sat;
        } else if (l1Rows > 0) {
            m_log.Printf(kLogLevel, "No valid L1\n");
        } else {
            double delta[4] = {};
            s->DeltaFromPrevious(delta);
            for (int k = 0; k < 3; ++k)
                row[k] = delta[k];
            const double w = m_solutionType == kFixType ? 0.01 : s->snrWeight;
            const uint8_t slip = r.flag == kConfirmedWideRowFlag ? 1 : 0;
            m_log.Printf(kLogLevel, "LW v:%8.3lf w:%6.4lf slp:%d I:%7.3lf Hx:%12.9lf %12.9lf %12.9lf\n", r.value, w,
                         slip, r.iono, row[0], row[1], row[2]);
            solver.AddObs(r.sat, r.value, 0.0, w, slip, 0, params, row);
        }
    }
    int pseudo = 0;
    if (m_fixStreak >= 1 && m_stepPositionSwitch != 0) {
        const double offset[3] = {};
        pseudo += AddCodeObsToCheck(4, solver, params, m_stepCovariance, offset);
    }
    if (m_knownLengthOn != 0) {
        Vec3 unit;
        double lengthCorrection = 0.0;
        if (NormalizeVector(position.Minus(m_basePos), m_knownLength, unit, lengthCorrection)) {
            // The length constraint's own weight, squared as a weight of the
            // check solve.
            double row[CCheckSolver::kMaxUnknowns] = {unit.x, unit.y, unit.z};
            solver.AddObs(0, lengthCorrection, 0.0, m_lengthWeight * m_lengthWeight, 0, 0, params, row);
            ++pseudo;
        }
    }
    // The known height: while the rover stands still the fixed position's
    // geocentric radius is held to the one it had when the fix started.
    if (stepRms < kStillStepM && m_heightWeightTenths != 0 && m_fixStreak > 0) {
        const double radius = position.Norm();
        if (radius > 0.0 && UpdateKnownRadius(m_stepValue[1], radius)) {
            double row[CCheckSolver::kMaxUnknowns] = {position.x / radius, position.y / radius, position.z / radius};
            solver.AddObs(0, m_knownRadius - radius, 0.0, m_heightWeightTenths / 10.0, 0, 0, params, row);
            ++pseudo;
        }
    }
    if (nRows + pseudo < params)
        return 0;

    const int bad = solver.Solve(params);
    const int n = solver.GetObsCount();
    correction = solver.GetPosition();
    rms = solver.GetVariance();
    pdop = solver.GetSigma();
    solver.GetSystemClocks(clocks);
    uint8_t obsSats[CCheckSolver::kMaxObs];
    uint8_t obsFlags[CCheckSolver::kMaxObs];
    uint8_t obsKinds[CCheckSolver::kMaxObs];
    double residuals[CCheckSolver::kMaxObs];
    for (int i = 0; i < n; ++i) {
        int sat = 0;
        int kind = 0;
        int column = 0;
        solver.GetObsInfo(i, &sat, &kind, &column, &residuals[i]);
        obsSats[i] = static_cast<uint8_t>(sat);
        obsFlags[i] = static_cast<uint8_t>(kind);
        obsKinds[i] = 0;
        for (int k = 0; k < nRows; ++k) {
            if (list[k].sat == sat) {
                obsKinds[i] = list[k].flag;
                break;
            }
        }
    }
    if (bad > 0) {
        m_log.Printf(kLogLevel, "Bad id:");
        for (int i = 0; i < n; ++i) {
            if (obsFlags[i] != CCheckSolver::kUsed)
                m_log.Printf(kLogLevel, " %3d", obsSats[i]);
        }
        m_log.Printf(kLogLevel, "\n");
    }
    const double q = pdop * rms;
    // The tests above (which rows stay, the rms, the PDOP) hold every
    // carrier at one weight, as their limits assume. The checked position
    // weighs each satellite's carriers by its elevation: at one weight a
    // satellite setting at 12 degrees, whose carriers drift 2 to 4 cm,
    // moved every fix by as much (the GEONET pair at 00:27, 40 to 55 mm
    // off where the elevation-weighted peer lies 30 mm off).
    double factors[CCheckSolver::kMaxObs];
    for (int i = 0; i < n; ++i) {
        const RtkSatState* s = obsSats[i] != 0 ? FindSatState(obsSats[i]) : nullptr;
        factors[i] = s != nullptr ? CarrierElevationWeight(s->elevationDeg) : 1.0;
    }
    double weighed[CCheckSolver::kMaxUnknowns] = {};
    const Vec3 checked = lane::Add(position, solver.SolveScaled(params, factors, weighed)
                                                 ? Vec3{weighed[0], weighed[1], weighed[2]}
                                                 : correction);
    if (pdop > kPdopLimit || rms > kRmsLimit) {
        // The pair "PDOP%=" of the former text was no conversion: "PDOP="
        // keeps the arguments where they belong.
        m_log.Printf(kLogLevel,
                     "E0722, Fix Check, Sat=%d, Bad=%d, System=%d, PDOP=%5.1lf, RMS=%5.3lf, x:%13.3lf, y:%13.3lf, "
                     "z:%13.3lf\n",
                     n, bad, params, pdop, rms, checked.x, checked.y, checked.z);
        return 0;
    }
    if (m_heightConstraintOn != 0 && m_fixStreak == 0 && !InitKnownRadius(m_stepValue[1], checked.Norm()))
        return 0;
    if (m_codeFilterOn == 0 || !FilterCheckPosition(solver, position, correction, obsKinds, position))
        position = checked;
    m_fixCheckValue = q;
    m_log.Printf(kLogLevel, "LSQ    Result: %13.3lf, %13.3lf, %13.3lf\r\n", position.x, position.y, position.z);
    // The multipath step re-solves the fixed carriers with one error state
    // per satellite and frequency. Its double differences are taken
    // against the ranges modelled at the step position, so its position
    // correction is relative to that point, not to the checked position.
    // Its states learn only from base data of the epoch's own time: older
    // base data (a base of coarser rate) leave errors that grow with their
    // age and drop back at the next base epoch, which the slow states would
    // take for multipath and carry into the epochs after.
    if (m_solutionType == kFixType && m_fixStreak > 0 && !longBase && CheckSetting(87, 0) != 0 &&
        m_dataAgeMs <= 0 && m_context->Bridge().CheckMultipath(t, position, m_predictedPos) != 0) {
        const CFloatAmbFilter& filter = m_context->Bridge().FloatFilter();
        position = lane::Add(m_predictedPos, Vec3{filter.GetDelta(0), filter.GetDelta(1), filter.GetDelta(2)});
        // The height a standing rover is held to is that of the last fix on
        // base data of the epoch's own time. Older base data (a base of
        // coarser rate) have no multipath step and leave the checked
        // position centimetres low; a radius learned from them held the
        // fixes of every later base interval as low (the 5.29 km pair with
        // its base every 20 s: 25 to 50 mm where this fix lay 2 mm off).
        m_knownRadius = position.Norm();
    }

    const bool firstFix = (m_solutionType == kFixType && m_fixStreak == 0) ||
                          (m_solutionType == kWideFixType && m_wideStreak == 0);
    bool confirmed = false;
    int code = 0;
    if (firstFix) {
        const double dop = l1Obs > 0 ? ComputePdop(l1Obs, l1Sats) : ComputeDop(l1Obs, l1Sats);
        if (dop > firstFixPdopLimit || pdop > firstFixPdopLimit || epochScore < CheckSetting(79, 60)) {
            m_log.Printf(kSearchLogLevel, "E0728, PDOP is overflow, N: %2d, PDOP: %3.1lf, SCORE: %d\n", l1Obs, dop,
                         epochScore);
            return 0;
        }
        int refs[kBuilders];
        for (int k = 0; k < kBuilders; ++k)
            refs[k] = BuilderOfSystem(k)->GetRefIndex();
        code = CompareWithSaved(0, l1Obs, t, refs, position);
        SaveRefs(refs);
        // The bridge fixed this epoch across the gap on its own: its
        // position confirms or refuses the first fix.
        if (bridgeFixed) {
            const double d2 = lane::Dist2(position, bridge->GetSolvePosition());
            if (d2 < kBridgeConfirmSq)
                code = 1;
            else if (d2 > kBridgeRefuseSq)
                code = kBridgeRefusedCode;
        }
        if (code > 0) {
            confirmed = true;
            m_iCheck = kConfirmedCheck;
            m_firstFixRefused = 0;
            m_comparisonCounter = 0;
            m_fixCheckCounter = 0;
        } else if (code < 0) {
            ClearSatSlotMarks();
            m_log.Printf(kSearchLogLevel, "E0728, First fix check error: E%03d, x:%13.3lf, y:%13.3lf, z:%13.3lf\n",
                         -code, position.x, position.y, position.z);
            m_firstFixRefused = 1;
            return 0;
        }
    } else if (m_solutionType == kFixType && bridgeFixed &&
               lane::Dist2(position, bridge->GetSolvePosition()) > kBridgeDisagreeSq) {
        m_log.Printf(kSearchLogLevel, "LSQ and Bridge disagree!!\n");
    }
    int resultCode = 0;
    if (!confirmed) {
        if (m_knownLengthOn != 0) {
            const double dv = position.Minus(m_basePos).Norm() - m_knownLength;
            if (std::fabs(dv) > 0.1) {
                resultCode = kLengthViolated;
                m_log.Printf(kLogLevel, "E0728, Baseline length is error， V-Res: %6.3lf\n", dv);
            }
        }
        const double limit = (m_solutionType == kFixType && l1Obs > params) ? 0.1 : 0.3;
        int nErr = 0;
        for (int i = 0; i < n; ++i) {
            if (obsSats[i] != 0 && std::fabs(residuals[i]) > limit && obsKinds[i] == 0)
                ++nErr;
        }
        if (firstFix) {
            const int wide = CompareWideSaved(0.25, t, position);
            if (wide > 0 && m_iCheck < kMaxRaisedCheck)
                m_iCheck += 5;
            else if (wide < 0 && m_iCheck >= 0)
                --m_iCheck;
            if (m_iCheck < 0) {
                m_log.Printf(kLogLevel, "E0728, L1-Wide Check, nSat=%d, iCheck=%d, nSystem=%d, Limit 2.0m!\n", n,
                             m_iCheck, params);
                return 0;
            }
            const int extra = CompareExtraSaved(9.0, t, position);
            if (extra > 0 && m_iCheck < kMaxRaisedCheck)
                m_iCheck += 5;
            else if (extra < 0 && m_iCheck >= 0 && m_iCheck <= 30)
                --m_iCheck;
            if (m_iCheck < 0) {
                m_log.Printf(kLogLevel, "E0728, L1-Extra Check, nSat=%d, iCheck=%d, nSystem=%d, Limit 2.0m!\n", n,
                             m_iCheck, params);
                return 0;
            }
            const bool pass = wide >= 0 && extra >= 0 && q <= qualityLimit && nErr == 0 && ionoErrors == 0 &&
                              (bad == 0 || n - bad > params + 1);
            if (!pass) {
                m_log.Printf(kLogLevel, "E0723, Fix Check, Sat=%d, Bad=%d, System=%d, Error=%d, Iono=%d, Sigma=%10.3lf\n",
                             n, bad, params, nErr, ionoErrors, q);
                return 0;
            }
        } else if (m_iCheck < 0 || nErr > params - 3) {
            m_log.Printf(kLogLevel, "E0725, Fix Check, nWide=%d, nError=%d, nSystem=%d, iCheck=%d\n", l1Obs, nErr,
                         params, m_iCheck);
            return 0;
        }
    }
    const int residualResult = CheckFixResiduals(n, obsSats, obsKinds, obsFlags, residuals, 0.2, result);
    if (residualResult == 0)
        m_log.Printf(kLogLevel, "E0726, No dual-freq data or fix residual check can't pass!\n");
    // A Fix whose redundant first-frequency rows miss by more than the L1
    // lane check allows holds a wrong integer: the residual check above has
    // marked the satellites that miss for the slip test of the next epoch,
    // and this epoch is not reported as fixed.
    if (m_solutionType == kFixType && !longBase && l1Obs > params && rms > kFixedL1RmsLimit) {
        m_log.Printf(kLogLevel,
                     "E0722, Fix Check, Sat=%d, Bad=%d, System=%d, PDOP=%5.1lf, RMS=%5.3lf, x:%13.3lf, y:%13.3lf, "
                     "z:%13.3lf\n",
                     n, bad, params, pdop, rms, position.x, position.y, position.z);
        return 0;
    }
    int counted = n;
    if (counted >= 3)
        counted -= pseudo;
    const int over = EstimateSatIono(m_largeIono, q, static_cast<int>(t * 1000.0), residualResult, obsSats, obsFlags);
    if (firstFix && !confirmed) {
        const double ionoA = m_satModel != nullptr ? m_satModel->GetIonoA() : 0.0;
        const int passedL1 = m_fastFixCounts[1];
        if (over > 0) {
            m_log.Printf(kLogLevel, "E0727, Iono Check, Overflow:%2d\n", over);
            return 0;
        }
        if (ionoA > 0.1) {
            m_log.Printf(kLogLevel, "E0727, FixIonoSigma:%10.3lf\n", ionoA);
            return 0;
        }
        if (passedL1 < 6 && 3 * m_standbyCount > counted) {
            m_log.Printf(kLogLevel, "E0727, Standby: %d, FixIonoSigma:%10.3lf\n", m_standbyCount, ionoA);
            return 0;
        }
        if (ionoA > 0.05 && passedL1 >= 6 && m_correctedCount <= 6) {
            m_log.Printf(kLogLevel, "E0727, Iono Check, FixIonoSigma:%10.3lf\n", ionoA);
            return 0;
        }
    }

    char line[kLineSize];
    FormatCheckLine(line, kLineSize, m_solutionType == kFixType ? '1' : 'W', counted, params, bad, 0, rms, pdop,
                    position.x, position.y, position.z, position.EllipsoidalHeight(), clocks);
    m_log.Printf(kLogLevel, "%s", line);
    double cov[9];
    solver.GetCovariance(cov);
    double buffer[9];
    CDMatrix block(buffer, 3, 3, false);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            block.At(r, c) = cov[r * 3 + c];
    SetPositionCovariance(1.0, block);
    m_fixCheckObsCount = static_cast<uint16_t>(m_fixCheckObsCount + counted);
    m_fixScore = static_cast<int16_t>(epochScore);
    m_search.checkRms = rms;
    const double shift = position.Minus(m_referencePosition).Norm();
    const double f = m_search.ratio > 2.0 ? 2.0 / m_search.ratio : 1.0;
    if (m_knownLengthOn != 0) {
        m_search.scaledShift = shift * f;
    } else {
        const int r = counted - bad - params;
        m_search.scaledShift = r >= 3 ? shift * f * 6.0 / r : shift * f * 2.5;
    }
    m_search.rdop = pdop;
    m_lastFixCheckTime = t;
    if (resultCode == kLengthViolated) {
        m_log.Printf(kErrorLogLevel, "E0729, Fix Check Error: %d\r\n", resultCode);
        return kLengthViolated;
    }
    return (confirmed || shift < kSteadyShiftM) ? 1 : 2;
}

}  // namespace kinra
