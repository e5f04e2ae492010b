/*
 * Keeps one satellite's modelled geometry and held carrier ambiguities, and tests whether the two
 * still agree. TimedSatRecord stores the geometry under an epoch time, and DeltaFromPrevious and
 * TimeDifference compare it with the state that prevState points to. FormObservation fills the
 * carriers that IonoDiff reads, while the two slip tests take their phases as arguments.
 * CheckCarrierSlip can drop a held ambiguity; CheckSlipByType only reports residuals and leaves
 * the validity flags alone.
 */
#include "RtkSatState.h"

#include "CarrierMath.h"

#include <cmath>

namespace kinra {
namespace {

constexpr double kC = kSpeedOfLight;
// Same epoch for Set; same epoch within timing noise for Get.
constexpr double kSetTimeTolerance = 1e-20;
constexpr double kGetTimeTolerance = 1e-4;
// L1 fit limit (m); the lane tests allow half a lane wavelength.
constexpr double kL1SlipLimitM = 0.1;
constexpr double kLaneSlipFraction = 0.5;
// A frequency is usable when its observation flags carry any of these.
constexpr uint8_t kUsableBits = 0x81;

bool Usable(uint8_t flags)
{
    return (flags & kUsableBits) != 0;
}

}  // namespace

bool TimedSatRecord::Set(double t, double range, double term, const double los[3], double clock)
{
    // Doubles holding seconds of week are spaced far wider than this tolerance, so only an
    // identical time matches. The values stored first for an epoch then stay.
    if (std::fabs(t - time) < kSetTimeTolerance)
        return false;
    time = t;
    modelRange = range;
    rangeTerm = term;
    for (int i = 0; i < 3; ++i)
        losPartial[i] = los[i];
    clockPartial = clock;
    return true;
}

bool TimedSatRecord::Get(double t, double& range, double& term, double* partials) const
{
    // The negated comparison also refuses a NaN time. On false the outputs are left untouched.
    if (!(std::fabs(t - time) < kGetTimeTolerance))
        return false;
    range = modelRange;
    term = rangeTerm;
    if (partials != nullptr) {
        for (int i = 0; i < 3; ++i)
            partials[i] = losPartial[i];
        partials[3] = clockPartial;
    }
    return true;
}

void RtkSatState::Reset()
{
    // No second of the week lies near -1.0, so Get refuses the old range and partials still held
    // here, and Set accepts the current epoch again.
    timed.time = -1.0;
    timed.moveCorrection = 0.0;
    prevState = nullptr;
    satId = 0;
    l1CheckDue = wlCheckDue = ewCheckDue = 0;
    wlAmbValid = ewAmbValid = l1AmbValid = 0;
    checkByte[0] = checkByte[1] = 0;
    for (int f = 0; f < 3; ++f) {
        obsFlags[f] = 0;
        residualMilli[f] = 0;
        fastFixMarker[f] = 0;
        carrierOffset[f] = 0;
        obs.prevLock[f] = 0;
    }
    ambL1 = 0.0;
    ambWL = 0.0;
    ambEWL = 0;
    heldGeometryFreeM = 0.0;
    heldGeometryFreeTime = -1.0;
    slipSuspect = slipMoveKnown = 0;
    slipMoveM = 0.0;
    carrierJumped = 0;
    carrierJump = 0.0;
    geometryFreeDriftM = 0.0;
    freqInt[0] = freqInt[1] = freqInt[2] = freqInt[3] = 0;
    smoothedFixResidual = 0.0;
    fixResidualEpochs = 0;
    fixCount = 0;
    lockValue = 0;
    ionoL1 = 0.0;
    inDD = signal = l1Removed = wlRemoved = newL1Fix = fastFixHold = ewFixed = wlRestartFlag = 0;
    l1FixSuspect = 0;
    ewAmb = wlAmbDD = ewResidualCm = 0;
    wlFixed = l1Fixed = 0;
    wlAmb = l1Amb = 0;
    codeResDeci[0] = codeResDeci[1] = codeResDeci[2] = 0;
    kalmanIono = 0.0;
}

bool RtkSatState::FormObservation(int system, int kind, bool accept, double a, double offset, double b)
{
    // GLONASS channel spacing on the first and second carrier (Hz).
    constexpr double kGlonassStep1Hz = 562500.0;
    constexpr double kGlonassStep2Hz = 437500.0;
    constexpr int kGlonass = 4;
    const bool glonass = system == kGlonass;
    switch (kind) {
    case 5:
        carrier[0] = carrierOffset[0] + offset;
        // The range in metres times the channel's frequency shift over the speed of light gives
        // the surplus cycles. Channel 2 with a + b = 21,000,000 m takes off about 78,800 cycles; a
        // negative channel adds cycles. The carrier is written even when accept is false.
        if (glonass)
            carrier[0] -= channelWord * (a + b) * kGlonassStep1Hz / kC;
        return glonass ? accept : true;
    case 6:
        carrier[1] = carrierOffset[1] + offset;
        if (glonass)
            carrier[1] -= channelWord * (a + b) * kGlonassStep2Hz / kC;
        return glonass ? accept : true;
    case 14:
        carrier[2] = carrierOffset[2] + offset;
        return true;
    default:
        return true;
    }
}

// Reads both records without checking their times, so each must already hold its own epoch's
// geometry. The same holds for TimeDifference.
bool RtkSatState::DeltaFromPrevious(double out[4]) const
{
    if (prevState == nullptr)
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = timed.losPartial[i] - prevState->timed.losPartial[i];
    out[3] = timed.clockPartial - prevState->timed.clockPartial;
    return true;
}

double RtkSatState::TimeDifference(bool withMove, double dx, double dy, double dz)
{
    // This exit leaves moveCorrection at its earlier value; the normal path overwrites it, with 0
    // when withMove is false.
    if (prevState == nullptr)
        return 0.0;
    const double d = timed.modelRange - prevState->timed.modelRange;
    double m = 0.0;
    if (withMove) {
        const double move[3] = {dx, dy, dz};
        for (int i = 0; i < 3; ++i)
            m += (timed.losPartial[i] - prevState->timed.losPartial[i]) * move[i];
    }
    timed.moveCorrection = m;
    return d + m;
}

void RtkSatState::CheckCarrierSlip(double phi1, double phi2, double phi3, int f1, int f2, int f3,
                                   double range, double iono)
{
    const double a = f1;
    const double b = f2;
    const double e = f3;
    if (l1CheckDue) {
        // The ionosphere advances a carrier phase, hence range minus iono. One L1 cycle is about
        // 0.19 m, so a slip of a single cycle already exceeds the limit.
        if (l1AmbValid && std::fabs((phi1 - ambL1) * kC / a - (range - iono)) > kL1SlipLimitM)
            l1AmbValid = 0;
        l1CheckDue = 0;
    }
    if (wlCheckDue) {
        if (wlAmbValid) {
            const double lambda = kC / (a - b);
            // In the wide lane the L1 delay enters with a plus sign, scaled by f1/f2. For 1575.42
            // and 1227.60 MHz the lane is about 0.86 m long, so a misfit above 0.43 m drops the
            // ambiguity.
            if (std::fabs((phi1 - phi2 - ambWL) * lambda - (a / b * iono + range)) > kLaneSlipFraction * lambda)
                wlAmbValid = 0;
            wlCheckDue = 0;
        } else {
            ewCheckDue = 0;
        }
    }
    if (ewCheckDue) {
        if (ewAmbValid) {
            const double lambda = kC / (b - e);
            if (std::fabs((phi2 - phi3 - ambEWL) * lambda - (a * a / (b * e) * iono + range)) >
                kLaneSlipFraction * lambda)
                ewAmbValid = 0;
        }
        ewCheckDue = 0;
    }
}

bool RtkSatState::IonoDiff(const RtkSatState& other, int f1, int f2, double& out) const
{
    if (!l1AmbValid || !wlAmbValid)
        return false;
    const double d1 = carrier[0] - other.carrier[0];
    const double d2 = carrier[1] - other.carrier[1];
    const double a = f1;
    const double b = f2;
    // The second carrier's integer is not stored but follows as N1 minus the wide-lane integer.
    // With ambL1 = 10 and ambWL = 4 it is 6, and the bracket takes 6 cycles off d2.
    out = ((d1 - ambL1) * kC / a - (ambWL - ambL1 + d2) * kC / b) * IonoFactor(f1, f2);
    return true;
}

// A kind left at 0 means that its value was not produced; the matching residualMilli entry then
// keeps its earlier number. Solution types outside the two groups produce nothing.
int RtkSatState::CheckSlipByType(bool noIono, const void*, double phi1, double phi2, int f1, int f2,
                                 int solutionType, bool useIono, double range, uint8_t& kind1,
                                 double& value1, uint8_t& kind2, double& value2)
{
    kind1 = kind2 = 0;
    value1 = value2 = 0.0;
    const double a = f1;
    const double b = f2;
    const bool firstUsable = Usable(obsFlags[0]);
    const bool bothUsable = firstUsable && Usable(obsFlags[1]);
    int produced = 0;
    if (solutionType == 3 || solutionType == 4) {
        const double lane1 = phi1 - ambL1;
        const double wide = phi1 - phi2 - ambWL;
        double iono = 0.0;
        if (useIono && !noIono) {
            // With both integers held, the phases themselves give the delay: lane1 - wide is the
            // second phase less its integer. Otherwise the stored ionoL1 is used.
            if (bothUsable && l1AmbValid && wlAmbValid)
                iono = (lane1 / a - (lane1 - wide) / b) * kC * IonoFactor(f1, f2);
            else
                iono = ionoL1;
        }
        if (firstUsable && l1AmbValid) {
            const double v = lane1 - (range - iono) * a / kC;
            residualMilli[0] = TruncToInt(v * 1000.0);
            kind1 = 4;
            value1 = v;
            ++produced;
        }
        if (bothUsable && wlAmbValid) {
            const double v = wide - (a / b * iono + range) * (a - b) / kC;
            residualMilli[1] = TruncToInt(v * 1000.0);
            kind2 = 6;
            value2 = v;
            ++produced;
        }
    } else if (solutionType == 5 || solutionType == 11) {
        if (firstUsable) {
            double v = phi1 - (range - ionoL1) * a / kC;
            // Removing the nearest whole number makes a held ambiguity unnecessary, but also hides
            // whole-cycle errors. A misfit of 17.75 cycles becomes -0.25 and is stored as -250.
            v -= RoundToInt(v);
            residualMilli[0] = TruncToInt(v * 1000.0);
            kind1 = 2;
            value1 = v;
            ++produced;
        }
        if (bothUsable) {
            double v = (phi1 - phi2) - (a / b * ionoL1 + range) * (a - b) / kC;
            v -= RoundToInt(v);
            residualMilli[1] = TruncToInt(v * 1000.0);
            kind2 = 3;
            value2 = v;
            ++produced;
        }
    }
    return produced;
}

}  // namespace kinra
