// Engine A's code solution: when the epoch carries no base corrections for
// a carrier solution, the position comes from the pseudoranges alone,
// checked by the iteratively reweighted check solver with one clock per
// satellite system (BDS-3 sharing the BDS-2 clock when both are seen).
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/CheckSolver.h"
#include "engine/EngineGeometry.h"
#include "engine/StepFields.h"
#include "engine/WeekTime.h"
#include "math/DMatrix.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kGps = 0;
constexpr int kBds2 = 1;
constexpr int kBds3 = 2;
constexpr int kGalileo = 3;
constexpr int kGlonass = 4;

constexpr int kSingleType = 1;
constexpr int kDiffType = 2;
constexpr int kWideFixType = 3;
constexpr int kFixType = 4;

// Residual-check kinds.
constexpr int kKindThird = 1;
constexpr int kKindDiff = 2;
constexpr int kKindSingle = 3;

// The system status byte of a system whose epoch carries code corrections
// (differential code) or nothing but the rover's own data.
constexpr uint8_t kStatusSingle = 1;
constexpr uint8_t kStatusCodeDiff = 3;

// Setting ids read here.
constexpr int kSettingDoubleNoise = 2;
constexpr int kSettingElevationMask = 3;
constexpr int kSettingProcessingMode = 4;
constexpr int kSettingPdopLimit = 10;
constexpr int kDefaultPdopLimit = 10;
constexpr int kSettingSnrThreshold = 27;
constexpr int kSettingRmsLimit = 76;
constexpr int kSettingSmoothingExponent = 23;

// Processing modes.
constexpr int kModeNoIonoA = 3;
constexpr int kModeKeepOutliers = 4;
constexpr int kModeNoIonoB = 7;
// Step status bit: the rover is single-frequency.
constexpr uint8_t kSingleFrequencyBit = 0x08;

constexpr int kMinCodeSats = 5;
constexpr int kRangeCheckFailed = -3;
constexpr int kRangeCheckError = 300;
constexpr double kUnsolvedSigma = 9.999;
constexpr double kNoSigma = 99.9;
constexpr double kMaxCodeSigma = 30.0;
constexpr double kGrossLimitM = 333333.0;
constexpr double kSigmaFloor = 0.4;
constexpr int kGpsSnrFloor = 18;
// A constraint residual beyond this (m) marks the epoch's range check.
constexpr double kConstraintResidualM = 4.0;
constexpr double kErrorResidualM = 10.0;
constexpr int kMaxJumpErrors = 2;
constexpr double kMaxJumpM = 60.0;
constexpr int kCodeResidualEvent = 12;
// Only a gross error (m) costs a satellite its second or third code here.
constexpr double kLaterCodeLimitM = 300.0;

// The clock column of each system present; BDS-3 shares the BDS-2 clock
// when BDS-2 is seen. Returns the number of clocks.
int AssignClocks(const int counts[kSystemCount], int clock[kSystemCount])
{
    int next = 0;
    for (int s = 0; s < kSystemCount; ++s) {
        clock[s] = -1;
        if (counts[s] == 0)
            continue;
        if (s == kBds3 && counts[kBds2] > 0)
            clock[s] = clock[kBds2];
        else
            clock[s] = next++;
    }
    return next;
}

// Whole metres of a length; 0 for one that no int32 holds (a position
// that is no number).
int32_t RoundedMetres(double m)
{
    if (!(m >= 0.0 && m < 2147483647.0))
        return 0;
    return static_cast<int32_t>(std::lround(m));
}

}  // namespace

uint8_t CRtkEngine::SystemSignalOf(int system) const
{
    switch (system) {
    case kGps:
        return m_systemBytes[0];
    case kBds2:
    case kBds3:
        return m_systemBytes[2];
    case kGalileo:
        return m_systemBytes[3];
    case kGlonass:
        return m_systemBytes[1];
    default:
        return 0;
    }
}

int CRtkEngine::SystemOfSignal(const tag_StepModel& step, int index, int signalSet)
{
    const int system = SatSystemOf(index);
    switch (system) {
    case kGps:
        return step.systemStatus[0] == signalSet ? kGps : -1;
    case kBds2:
    case kBds3:
        return step.systemStatus[1] == signalSet ? system : -1;
    case kGalileo:
        return step.systemStatus[3] == signalSet ? kGalileo : -1;
    case kGlonass:
        return step.systemStatus[2] == signalSet ? kGlonass : -1;
    default:
        return -1;
    }
}

bool CRtkEngine::SkipTropo(int /*mode*/, const tag_StepModel& step)
{
    // Differential code corrections already carry the base's troposphere;
    // single-point systems need the model only when no system is
    // differential.
    bool anyDiff = false;
    bool anySingle = false;
    for (uint8_t s : step.systemStatus) {
        anyDiff = anyDiff || s == kStatusCodeDiff;
        anySingle = anySingle || s == kStatusSingle;
    }
    return !anyDiff && anySingle;
}

bool CRtkEngine::NoIonoForSingle(int mode, const tag_StepModel& step)
{
    return (step::Get<uint8_t>(step, 2) & kSingleFrequencyBit) != 0 || mode == kModeNoIonoA || mode == kModeNoIonoB;
}

void CRtkEngine::AddTropoToStep(int mode, tag_StepModel& step, const Blh& receiver)
{
    if (SkipTropo(mode, step))
        return;
    const StationTrig station = StationTrig::Of(receiver.latRad, receiver.lonRad);
    const int n = step::SatCount(step);
    for (int i = 0; i < n; ++i) {
        if (step::Byte(step, step::kValid, i) == 0)
            continue;
        const Vec3 u = step::LineOfSight(step, i);
        const double los[3] = {u.x, u.y, u.z};
        double range = 0.0;
        double azimuth = 0.0;
        double elevation = 0.0;
        ComputeAzimuthElevation(station, los, range, azimuth, elevation);
        double mapping = 1.0;
        const double delay = TropoDelay(m_meteoModel, receiver.heightM, receiver.latRad, elevation, mapping);
        step::PutDouble(step, step::kRange, i, step::Double(step, step::kRange, i) + delay);
    }
}

int CRtkEngine::LoadCodeObs(const tag_StepModel& step)
{
    for (RtkSatState& s : m_slots) {
        s.updated = 0;
        s.inUse = 0;
        for (int f = 0; f < 3; ++f) {
            s.hasFreq[f] = 0;
            s.snr[f] = 0;
            s.codeResDeci[f] = 0;
        }
    }
    ClearTripleFlags();
    TakeStepBytes(step);
    // Epoch time, base data age, velocity and the base epoch time that the
    // epoch's base age is measured from.
    TakeCodeRoad(step);
    for (int& c : m_codeSatCounts)
        c = 0;
    // The Single/Diff choice follows this epoch's satellites only: a system
    // that brought none must not keep the signal of an earlier epoch.
    for (CSystemDDBuilder& builder : m_builders)
        builder.SetSignalState(0);

    const int elevationMask = Setting(kSettingElevationMask);
    const int snrThreshold = Setting(kSettingSnrThreshold);
    const double t = m_epochTime;
    int loaded = 0;
    const int n = step::SatCount(step);
    for (int i = 0; i < n; ++i) {
        if (step::Byte(step, step::kValid, i) == 0)
            continue;
        const int index = step.satIndex[i];
        int system = SystemOfSignal(step, index, kStatusSingle);
        uint8_t signal = kStatusSingle;
        if (system < 0) {
            system = SystemOfSignal(step, index, kStatusCodeDiff);
            signal = kStatusCodeDiff;
        }
        if (system < 0)
            continue;
        int32_t f[3];
        GetCarrierFreq(index, &f[0], &f[1], &f[2]);
        if (system == kGlonass && (f[0] == 0 || f[1] == 0))
            continue;
        if (step.elevationDeg[i] < elevationMask)
            continue;
        RtkSatState* state = GetOrCreateSatState(index);
        if (state == nullptr)
            continue;
        RtkSatState& s = *state;
        const double code1 = step::Code(step, 0, i);
        const double code2 = step::Code(step, 1, i);
        const uint8_t snr1 = step::Snr(step, 0, i);
        const uint8_t snr2 = step::Snr(step, 1, i);
        if (code1 == 0.0 && code2 == 0.0) {
            m_log.Printf(kEngineLogLevel, "\tL1/B1 is invalid, %3d, %12.3lf, %2d, %12.3lf, %2d\r\n", index, code1, snr1,
                         code2, snr2);
            continue;
        }
        s.satId = index;
        s.code[0] = code1;
        s.code[1] = code2;
        s.carrier[0] = step::Carrier(step, 0, i);
        s.carrier[1] = step::Carrier(step, 1, i);
        s.snr[0] = snr1;
        s.snr[1] = snr2;
        s.elevationDeg = step.elevationDeg[i];
        s.azimuthWord = static_cast<uint16_t>(step.azimuthDeg[i] & 0xFFFF);
        s.obs.lock[0] = step::Lock(step, 0, i);
        s.obs.lock[1] = step::Lock(step, 1, i);
        s.snrWeight = SatWeight(index, snr1);
        if (snr1 < snrThreshold)
            s.carrier[0] = 0.0;
        // The second GPS signal reads lower than the first: its own floor.
        if (snr2 < (system == kGps ? kGpsSnrFloor : snrThreshold))
            s.carrier[1] = 0.0;
        for (int k = 0; k < 2; ++k)
            s.hasFreq[k] = (s.code[k] != 0.0 && s.carrier[k] != 0.0) ? 1 : 0;
        const Vec3 u = step::LineOfSight(step, i);
        const double los[3] = {u.x, u.y, u.z};
        if (s.timed.Set(t, step::Double(step, step::kRange, i), 0.0, los, 0.0)) {
            // Present at this epoch: the system statistics count it.
            s.updated = 1;
            s.inUse = 1;
            SetSystemSatCount(&s, t, signal);
            ++loaded;
        }
    }
    return loaded;
}

bool CRtkEngine::SetSystemSatCount(RtkSatState* state, double t, uint8_t signal)
{
    if (state == nullptr)
        return false;
    const int system = SatSystemOf(state->satId);
    CSystemDDBuilder* builder = BuilderOfSystem(system);
    if (builder == nullptr)
        return false;
    ++m_codeSatCounts[system];
    builder->SetSignalState(signal);
    return AddSatToBuilder(state, t);
}

bool CRtkEngine::AnyBuilderInState(int state) const
{
    for (const CSystemDDBuilder& builder : m_builders)
        if (builder.GetSignalState() == state)
            return true;
    return false;
}

int CRtkEngine::AddCodeObsToCheck(int kind, CCheckSolver& solver, int unknowns, const double variances[3],
                                  const double constraint[3])
{
    const double limit = m_solutionType == kFixType ? 0.5 : (m_solutionType == kWideFixType ? 5.0 : 10.0);
    if (!(limit > m_stepValue[0]))
        return 0;
    static constexpr double kMaxWeight[5] = {3.0, 3.0, 3.0, 10.0, 1.0};
    static constexpr double kNumerator[5] = {0.3, 0.3, 0.3, 1.0, 0.001};
    const bool known = kind >= 0 && kind <= 4;
    const double maxWeight = known ? kMaxWeight[kind] : 1.0;
    const double numerator = known ? kNumerator[kind] : 0.00001;
    for (int axis = 0; axis < 3; ++axis) {
        double w = variances[axis] > 0.0 ? numerator / std::sqrt(variances[axis]) : maxWeight;
        if (w < 0.01)
            w = 0.01;
        if (w > maxWeight)
            w = maxWeight;
        double row[CCheckSolver::kMaxUnknowns] = {};
        row[axis] = 1.0;
        solver.AddObs(0, constraint[axis], 0.0, w, CCheckSolver::kUsed, 0, unknowns, row);
    }
    return 3;
}

int CRtkEngine::CheckCodeResiduals(bool firstPass, int kind, bool noIono, Vec3& position, double clocks[5],
                                   double& sigmaOut)
{
    ResetPdop();
    // The flag reports this check's constraints only: a constraint refused
    // at an earlier epoch says nothing about this position.
    m_rangeCheckFlag = 0;
    CodeNoise noise = CodeNoiseOfType(kind);
    if (Setting(kSettingDoubleNoise) == 1) {
        noise.sigmaLimit *= 2;
        noise.residualSigma *= 2;
    }
    sigmaOut = kNoSigma;
    // Single positions take the systems of the rover's own data, Diff
    // positions those with code corrections; other kinds take any system.
    const int neededSignal = kind == kKindSingle ? kStatusSingle : (kind == kKindDiff ? kStatusCodeDiff : -1);
    const double t = m_epochTime;

    uint8_t listed[kMaxEpochSats];
    int count = 0;
    int perSystem[kSystemCount] = {};
    for (int index = 1; index <= kMaxSatIndex && count < kMaxEpochSats; ++index) {
        RtkSatState* s = FindSatState(index);
        if (s == nullptr || s->updated == 0)
            continue;
        const int system = SatSystemOf(index);
        if (system < 0 || system >= kSystemCount || (neededSignal >= 0 && SystemSignalOf(system) != neededSignal))
            continue;
        if (s->code[0] == 0.0 || s->hasFreq[0] == 0) {
            s->updated = 0;
            continue;
        }
        double range = 0.0;
        double term = 0.0;
        if ((!firstPass || s->code[1] != 0.0) && s->timed.Get(t, range, term, nullptr) &&
            std::fabs(s->code[0] - range) <= kGrossLimitM) {
            listed[count++] = static_cast<uint8_t>(index);
            ++perSystem[system];
        }
    }

    int clockOf[kSystemCount];
    const int clockCount = AssignClocks(perSystem, clockOf);
    const int unknowns = 3 + clockCount;
    if (unknowns >= count)
        return 0;

    CCheckSolver solver;
    solver.Reset(unknowns, clockCount, kGrossLimitM, noise.noise, kSigmaFloor, noise.noise, noise.residualSigma);
    double ionoOf[kMaxEpochSats] = {};
    for (int k = 0; k < count; ++k) {
        const int index = listed[k];
        RtkSatState& s = *FindSatState(index);
        const int system = SatSystemOf(index);
        double range = 0.0;
        double term = 0.0;
        double partials[4] = {};
        s.timed.Get(t, range, term, partials);
        double row[CCheckSolver::kMaxUnknowns] = {};
        row[0] = partials[0];
        row[1] = partials[1];
        row[2] = partials[2];
        row[3 + clockOf[system]] = 1.0;
        double iono = 0.0;
        if (!noIono) {
            int32_t f[3];
            GetCarrierFreq(index, &f[0], &f[1], &f[2]);
            if (kind == kKindSingle && s.code[1] != 0.0 && f[1] != 0)
                iono = IonoFromCodes(index, f[0], f[1], s.code[0], s.code[1]);
            else
                iono = term;
        }
        ionoOf[k] = iono;
        const double residual = s.code[0] - range - iono;
        const uint8_t flag = std::fabs(residual) > kGrossLimitM ? CCheckSolver::kOff : CCheckSolver::kUsed;
        solver.AddObs(index, s.code[0] - iono, range, s.snrWeight, flag, clockOf[system], unknowns, row);
    }

    const double variances[3] = {m_solutionCovariance[0], m_solutionCovariance[1], m_solutionCovariance[2]};
    const double noConstraint[3] = {0.0, 0.0, 0.0};
    AddCodeObsToCheck(kind, solver, unknowns, variances, noConstraint);
    const int rejected = solver.Solve(unknowns);
    const int observations = solver.GetObsCount();
    const Vec3 correction = solver.GetPosition();
    const double sigma = solver.GetVariance();
    const double pdop = solver.GetSigma();
    solver.GetSystemClocks(clocks);
    sigmaOut = sigma;

    if (sigma > noise.sigmaLimit || pdop > CheckSetting(kSettingPdopLimit, kDefaultPdopLimit)) {
        m_log.Printf(kEngineLogLevel, "E0754, R1 Check, Sat=%2d, System=%d, Bad=%d, sigma = %6.1lf, PDOP = %5.1lf\n",
                     observations, unknowns, rejected, sigma, pdop);
        return 0;
    }

    const Vec3 start = position;
    position = Vec3{start.x + correction.x, start.y + correction.y, start.z + correction.z};
    SetCodePdop(pdop);
    // The solver's covariance is already scaled by the variance factor.
    double q[9];
    solver.GetCovariance(q);
    const CDMatrix covariance(q, 3, 3, false);
    SetPositionCovariance(1.0, covariance);
    m_roverBlh.FromXyz(position.x, position.y, position.z);
    m_log.Printf(kEngineLogLevel, "Range check [%d]: (n, e, r, h) = (%2d, %2d, %10.3lf, %10.3lf), ", kind, observations,
                 rejected, sigma, pdop);
    m_log.Printf(kEngineLogLevel, "dx = %10.3lf, dy = %10.3lf, dz = %10.3lf, ", correction.x, correction.y,
                 correction.z);
    for (int s = 0; s < kSystemCount; ++s)
        if (clocks[s] != 0.0)
            m_log.Printf(kEngineLogLevel, "c%d:%10.3lf, ", s, clocks[s]);
    m_log.Printf(kEngineLogLevel, "\n");

    int errors = 0;
    for (int i = 0; i < observations; ++i) {
        int sat = 0;
        int obsKind = 0;
        double residual = 0.0;
        solver.GetObsInfo(i, &sat, &obsKind, nullptr, &residual);
        if (obsKind == CCheckSolver::kUsed)
            continue;
        if (sat == 0 && std::fabs(residual) > kConstraintResidualM)
            m_rangeCheckFlag = 1;
        else if (sat != 0 && std::fabs(residual) > kErrorResidualM)
            ++errors;
    }
    const double jump = correction.Norm();
    if (errors <= kMaxJumpErrors && jump > kMaxJumpM && m_floatEpochs != 0) {
        m_log.Printf(kEngineLogLevel,
                     "E0755, R1 Check, Sat=%d, Bad=%d, Error=%d, System=%d, sigma = %6.1lf, PDOP = %5.1lf, "
                     "dis=%6.1lf\n",
                     observations, rejected, errors, unknowns, sigma, pdop, jump);
        position = start;
        return 0;
    }

    const double residualLimit = 2.0 * noise.residualSigma;
    const bool keepOutliers = Setting(kSettingProcessingMode) == kModeKeepOutliers;
    int kept = 0;
    for (int i = 0; i < observations; ++i) {
        int sat = 0;
        int obsKind = 0;
        double residual = 0.0;
        solver.GetObsInfo(i, &sat, &obsKind, nullptr, &residual);
        RtkSatState* s = sat != 0 ? FindSatState(sat) : nullptr;
        if (s == nullptr)
            continue;
        ++kept;
        s->codeResDeci[0] = static_cast<int32_t>(residual * 10.0);
        s->smoothedFixResidual = 0.0;
        s->kalmanIono = 0.0;
        if (obsKind != CCheckSolver::kUsed && std::fabs(residual) > residualLimit && !keepOutliers &&
            (kind == kKindDiff || kind == kKindSingle)) {
            // A single position's outlier code also costs the carrier the
            // same tracking gave.
            s->code[0] = 0.0;
            if (kind == kKindSingle) {
                s->carrier[0] = 0.0;
                s->hasFreq[0] = 0;
            }
        }
        // The modelled range at the solved position and clock: the later
        // frequencies' codes are checked against it.
        s->timed.modelRange = solver.GetObsModel(i) + solver.Dot(i);
        AddPdopSat(sat);
        AddEpochEventC(kCodeResidualEvent, sat, obsKind != CCheckSolver::kUsed, residual / 10.0);
    }
    CheckLaterCodes(kind, noIono, count, listed, ionoOf);
    FillQualityList(count, listed);
    return kept - rejected - unknowns;
}

void CRtkEngine::CheckLaterCodes(int kind, bool noIono, int count, const uint8_t* listed, const double* iono)
{
    // The second code for the differential and single kinds, the third
    // for kind 1: each less its group-delay difference to the first, and
    // the modelled range carries the first code's ionosphere scaled to that
    // frequency.
    int f = 0;
    if (kind == kKindDiff || kind == kKindSingle)
        f = 1;
    else if (kind == kKindThird)
        f = 2;
    else
        return;
    uint8_t sats[kMaxEpochSats];
    double observed[kMaxEpochSats];
    double computed[kMaxEpochSats];
    int n = 0;
    for (int k = 0; k < count && k < kMaxEpochSats; ++k) {
        const RtkSatState* s = FindSatState(listed[k]);
        if (s == nullptr || s->code[f] == 0.0)
            continue;
        int32_t freq[3];
        GetCarrierFreq(listed[k], &freq[0], &freq[1], &freq[2]);
        if (freq[0] == 0 || freq[f] == 0)
            continue;
        const double groupDelay = GetSatTableValue(2, listed[k]) - GetSatTableValue(0, listed[k]);
        double model = s->timed.modelRange;
        if (!noIono) {
            const double ratio = static_cast<double>(freq[0]) / freq[f];
            model += iono[k] * ratio * ratio;
        }
        sats[n] = listed[k];
        observed[n] = s->code[f] - groupDelay;
        computed[n++] = model;
    }
    SolveCodeCheck(f == 1 ? 2 : 5, kLaterCodeLimitM, n, sats, observed, computed);
}

int CRtkEngine::CodeSolution(tag_StepModel& step, tag_RtkResult& result)
{
    ClearEpochEvents();
    ResetPdop();
    m_epochTime = step.epochTimeS;
    TakeStepModel(step);
    // The step record's ranges are modelled at the step position; the
    // solution corrects that position.
    Vec3 position{step.roverApproxPosM[0], step.roverApproxPosM[1], step.roverApproxPosM[2]};
    // The record's receiver position is the start; its rover solution stays
    // empty unless the check below accepts a position.
    result.basePosM[0] = position.x;
    result.basePosM[1] = position.y;
    result.basePosM[2] = position.z;
    Blh receiver;
    receiver.FromXyz(position.x, position.y, position.z);
    const int mode = Setting(kSettingProcessingMode);
    AddTropoToStep(mode, step, receiver);

    const int loaded = LoadCodeObs(step);
    if (loaded < kMinCodeSats)
        return kRangeCheckFailed;

    uint8_t sorted[kMaxEpochSats];
    const int n = SortSatsBySystem(step, sorted);
    const double t = m_epochTime;
    if (CountDDSats() > 0) {
        ComputeSystemStats();
        UpdateBaselineFlags(false);
        // The base age the solution stream reports when it is reset, a
        // difference within the week like every other.
        m_streamTime = FoldWeekS(t - m_codeRoadTimeRef);
        // Differential code corrections of any system make the epoch Diff.
        const bool anyDiff = AnyBuilderInState(kStatusCodeDiff);
        int type = anyDiff ? kDiffType : kSingleType;
        const int kind = anyDiff ? kKindDiff : kKindSingle;
        const bool noIono = anyDiff ? true : NoIonoForSingle(mode, step);
        if (m_hadCodeSolution == 0 || (m_stepCount[0] < 4 && m_stepCount[1] < 4)) {
            type = kSingleType;
            m_hadCodeSolution = 1;
        }
        double clocks[kSystemCount] = {};
        double sigma = kUnsolvedSigma;
        m_codeStartNormM = RoundedMetres(position.Norm());
        const int redundancy = CheckCodeResiduals(m_singleFrequency == 0, kind, noIono, position, clocks, sigma);
        if (redundancy < 1 || sigma > kMaxCodeSigma) {
            m_log.Printf(kEngineLogLevel,
                         "        >>>>>>>> Range check fail! t = %10.2lf, nSat = %3d, rms = %10.3lf <<<<<<<<\n", t,
                         redundancy, sigma);
            ResetSolveStream(0, kRangeCheckError);
            return kRangeCheckFailed;
        }
        m_solutionType = type;
        m_stepPosition = position;
        m_referencePosition = position;
        SetResultSolution(result, t, static_cast<uint8_t>(loaded), static_cast<uint8_t>(type), 0.0, sigma, position);
        SetResultSetting(result, Setting(kSettingSmoothingExponent));
        SetResultPdop(result, Setting(kSettingPdopLimit));
        FillResultHeader(kEngineLogLevel, t, nullptr, result, Setting(kSettingRmsLimit));
        SetResultHoldByte(result, m_rangeCheckFlag);
        FillResultSats(n, sorted, result);
        m_epochDone = 1;
        m_lastProcessedTime = t;
    }
    PrintResidualTable();
    return 1;
}

}  // namespace kinra
