// The double-difference rows of one satellite against its system's
// reference: code, carrier, extra-wide-lane and ionosphere rows with their
// residual checks. Each row decides whether the satellite's fixed integer
// holds, keeps its float ambiguity state in the filter, stores the row in
// the builder's tables and writes a column into the satellite's log line.
#include "engine/SystemDDBuilder.h"

#include "CarrierMath.h"
#include "engine/RtkEngine.h"
#include "engine/RtkKalman.h"
#include "engine/RtkSatState.h"
#include "RtkContext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kinra {
namespace {

// Magnitude at or below which a code or carrier counts as absent. A missing observation is held as
// 0.0, so the threshold only separates zero from real values.
constexpr double kPresent = 1e-20;
// Row markers of a frequency.
constexpr uint8_t kCodeRow = 0x10;
// Row markers are OR-ed into obsFlags, so one frequency can carry a code marker and a carrier
// marker together. On the second and third frequencies the float marker is also used for rows
// whose first-frequency integer is not fixed yet.
constexpr uint8_t kFloatRow = 0x01;
constexpr uint8_t kFixedRow = 0x80;
// Code residual words: up to 60 the row is stored, above 120 the carrier
// of the frequency is dropped too.
constexpr int kCodeWordGood = 60;
constexpr int kCodeWordBad = 120;
// Rounding windows of a float value to a fixed integer (cycles).
constexpr double kFixWindowL1 = 0.1;
constexpr double kFixWindowWide = 0.2;
// A fixed row on a fixed first frequency is stored only this close (m).
constexpr double kFixedRowLimit = 0.2;
// Longest time a float state may go without a row before ApplyFloatRule starts it again.
constexpr double kReinitGapMs = 5.0;
// Half a week tells a week rollover from a real gap, since the time tags are milliseconds that
// restart each week.
constexpr double kHalfWeekMs = 302400000.0;
constexpr double kWeekMs = 604800000.0;
// IonoRow uses this limit twice: for an estimate that has grown too large to keep, and for a value
// too far from the estimate to be stored as a row.
constexpr double kIonoJumpM = 1.0;
constexpr int kFixSolution = 4;
// Undifferenced code pairs further apart than this are refused.
constexpr double kCodePairLimitM = 75.0;
// The rounded rows flag an ionosphere beyond this in the log.
constexpr double kRoundedIonoMarkM = 0.05;
constexpr int kWideFixSolution = 3;
// Column labels (AppendObsText) and marks.
enum Label { kF1 = 0, kI1, kF2, kI2, kF5, kI5, kEx, kR1, kR2, kLW };
constexpr int kMarkBad = 0;
constexpr int kMarkGood = 1;

bool Usable(const RtkSatState& s, int f)
{
    return s.hasFreq[f] != 0;
}

void SetUsable(RtkSatState& s, int f, bool on)
{
    s.hasFreq[f] = on ? 1 : 0;
}

// Only the per-epoch marks are cleared. The integers and their valid flags survive, so a fix can
// carry over from epoch to epoch.
void ClearObsFlags(RtkSatState& s)
{
    for (int f = 0; f < 3; ++f) {
        s.obsFlags[f] = 0;
        s.hasFreq[f] = 0;
        s.residualMilli[f] = 0;
    }
}

// The flags set here rest on the satellite's own carrier alone; DiffAgainst narrows them
// afterwards with what the reference offers.
void MarkPhases(RtkSatState& s, bool has[3])
{
    for (int f = 0; f < 3; ++f) {
        has[f] = std::fabs(s.carrier[f]) > kPresent;
        SetUsable(s, f, has[f]);
    }
}

// Drops a frequency's carrier from this epoch: usable flag, row marker and
// last residual.
void DropCarrier(RtkSatState& s, int f)
{
    SetUsable(s, f, false);
    s.obsFlags[f] = 0;
    s.residualMilli[f] = 0;
}

int ResidualMm(double valueM)
{
    return RoundToInt(valueM * 1000.0);
}

// The search stops one short of the capacity, so the result is at most kTextCapacity - 1 and an
// append always has at least the terminator's byte. A null text counts as empty.
size_t TextEnd(const char* text)
{
    return text != nullptr ? strnlen(text, CSystemDDBuilder::kTextCapacity - 1) : 0;
}

// Marks the column that starts at 'at' as a new fix.
void MarkNewFix(char* text, size_t at)
{
    // If nothing was appended after 'at' was taken, it equals the end of the text, and writing
    // there would overwrite the terminator. The star is therefore set only when a column really
    // starts at that place.
    if (text != nullptr && at < TextEnd(text))
        text[at] = '*';
}

}  // namespace

// One float-ambiguity row: the value u carries -sign x w x lambda of the
// state w, so that the row value is A = u - sign w lambda.
struct CSystemDDBuilder::FloatRow {
    int freq = 0;                 // 0 first, 1 second frequency
    uint8_t kind = 5;             // 5 N1, 6 wide lane
    double u = 0.0;
    double lambda = 0.0;
    double sign = 1.0;            // +1 first frequency, -1 second
    int table = 2;
    uint8_t type = 5;
    int label = 0;
    const char* failMark = nullptr;   // mark appended when even a new state fails
    int failResult = 255;
    uint8_t readFlag = 0;         // flag stamped on the state when read
    uint8_t channelFlag = 0;      // carried by a new state
    bool dropWideLane = false;    // a reset or failure also drops the wide-lane state
    bool resetFromE0 = true;      // a continuation reset moves the row to e0 (else to 0)
    bool reinitStops = false;     // a re-initialisation only removes the states
};

RtkSatRowState& CSystemDDBuilder::RowState(const RtkSatState* sat) const
{
    return m_engine->RowStateOf(sat->satId);
}

// The current count is the index of the next free row, so the row must be stored before the count
// is raised.
void CSystemDDBuilder::AddRow(int table, double value, uint8_t type, int sat)
{
    StoreRow(table, GetRowCount(table), value, type, sat);
    IncrementRowCount(table);
}

// Finds, creates, restarts or re-centres the satellite's float state, then stores the row that is
// left once the state is taken out of u. It returns 1 on success and row.failResult when no state
// could be set up; *value is written only in the first case. e0 is the row value expected
// beforehand, and ten times limit is the distance from it that is still accepted.
int CSystemDDBuilder::ApplyFloatRule(const FloatRow& row, char* text, CRtkKalman* filter, RtkSatState* sat,
                                     double t, double limit, double e0, int ionoIdx, int mark, double* value)
{
    RtkSatRowState& rs = RowState(sat);
    const int tMs = RoundToInt(t * 1000.0);
    const int previousMs = rs.lastRowMs[row.freq];
    // The previous time must be read before it is overwritten here. The new time is kept even if
    // the row fails below, so the next gap counts from this attempt.
    rs.lastRowMs[row.freq] = tMs;
    double gapMs = static_cast<double>(filter->GetLastMs()) - previousMs;
    // A previous time of 604799000 ms and a filter time of 0 give -604799000; adding a week turns
    // that into the true gap of 1000 ms.
    if (gapMs < -kHalfWeekMs)
        gapMs += kWeekMs;

    const double lambdaS = row.sign * row.lambda;
    const bool firstFreq = row.freq == 0;
    auto dropWideLane = [&] {
        if (row.dropWideLane)
            filter->RemoveAmbState(filter->FindAmbState(sat->satId, 6, 0));
    };
    // A new state starts at the value that makes the row fit e0.
    auto addState = [&](double& w, double& a) {
        // With u = 2.0, e0 = 0.1 and lambda = 0.19 the first frequency gets w = 10 and a = 0.1.
        // With sign -1 the state becomes -10 and the row is again 0.1.
        w = (row.u - e0) / lambdaS;
        a = row.u - w * lambdaS;
        // By construction a equals e0 apart from rounding, so this mainly stops values that are
        // not finite. The negated comparison matters: a NaN fails it and no state is added.
        if (!(10.0 * limit > std::fabs(a - e0)))
            return -1;
        return filter->AddAmbState(sat->satId, row.kind, t, w, sat->elevationDeg, sat->snr[row.freq],
                                   row.channelFlag);
    };

    double w = 0.0;
    double a = 0.0;
    int j = filter->FindAmbState(sat->satId, row.kind, sat->elevationDeg);
    bool failed = false;
    if (j < 0) {
        j = addState(w, a);
        failed = j < 0;
    } else if (mark == 2 || gapMs > kReinitGapMs) {
        // A lock change or a missed epoch: the old float value is void.
        if (m_ionoFlag == 1 && ionoIdx >= 0)
            filter->SetIonoValue(ionoIdx, 0.0);
        // The old state goes first, and the new one is added only after all removals, so j ends up
        // as the index addState returned and not one taken before the filter changed.
        filter->RemoveAmbState(j);
        if (row.reinitStops) {
            filter->RemoveAmbState(filter->FindAmbState(sat->satId, 6, 0));
            *value = 0.0;
            // Reports success without a row. Both states are gone, so the next call finds no state
            // and starts a fresh one through the first branch.
            return 1;
        }
        dropWideLane();
        j = addState(w, a);
        failed = j < 0;
    } else {
        w = filter->GetAmbEstimate(t, j, row.readFlag);
        a = row.u - w * lambdaS;
        if (std::fabs(a - e0) > 10.0 * limit) {
            // The residual divided by the signed wavelength is the number of cycles the state is
            // off. A row 1.9 m away with lambda = 0.19 moves w by 10 on the first frequency and by
            // -10 on the second.
            w += (row.resetFromE0 ? a - e0 : a) / lambdaS;
            filter->SetAmbValue(j, w);
            dropWideLane();
            a = 0.0;
        }
    }
    // No row, marker or residual is written on failure. The wide-lane state is dropped where the
    // row asks for it, because it was estimated on top of an N1 that no longer has a state.
    if (failed) {
        dropWideLane();
        if (row.failMark != nullptr)
            AppendMark(text, row.failMark, a - e0);
        return row.failResult;
    }
    AddRow(row.table, a, row.type, sat->satId);
    sat->obsFlags[row.freq] |= kFloatRow;
    AppendObsText(text, row.label, j, filter, mark, a, w);
    if (firstFreq)
        rs.floatN1 = w;
    // The stored row value is kept in whole millimetres, so 0.0123 m becomes 12.
    sat->residualMilli[row.freq] = ResidualMm(a);
    *value = a;
    return 1;
}

namespace {

// How a satellite is differenced against its reference: the frequencies
// taken, whether a carrier needs the reference's code too, whether losing
// a carrier costs the fixes, and the code biases of the pair (m).
struct DiffRule {
    int frequencies = 3;
    bool carrierNeedsRefCode = false;
    bool lossClearsFixes = true;
    double codeBias[2] = {};
};

// The difference step shared by all systems; see DiffWithRef3.
int DiffAgainst(const RtkSatState& ref, RtkSatState& sat, const DiffRule& rule, bool noShortage, double* const dP[3],
                double* const dL[3])
{
    // Returns 1 when both carriers are there without a reported change and 2 when either changed.
    // It returns 3 when only one of the first two is left, or when both are there but noShortage
    // is false, and 0 when neither is.
    ClearObsFlags(sat);
    bool hasP[3];
    for (int f = 0; f < 3; ++f) {
        // Frequencies beyond rule.frequencies give zero differences even if the satellite tracks
        // them, which is how a two-frequency system leaves the third output unused.
        hasP[f] = f < rule.frequencies && std::fabs(sat.code[f]) > kPresent;
        *dP[f] = (hasP[f] && ref.code[f] != 0.0) ? sat.code[f] - ref.code[f] : 0.0;
    }
    bool has[3];
    MarkPhases(sat, has);
    for (int f = 0; f < 3; ++f) {
        // The reference's usable flags are read here, so they must already describe this epoch
        // when a satellite is differenced against it.
        const bool refOk = f < rule.frequencies && Usable(ref, f) && (!rule.carrierNeedsRefCode || ref.code[f] != 0.0);
        if (has[f] && refOk) {
            *dL[f] = sat.carrier[f] - ref.carrier[f];
            // A difference of 0.0 means "no code" to the caller, so the bias is left off there.
            // With a bias of 0.4 m a missing code would otherwise turn into a plausible -0.4 m.
            if (f < 2 && hasP[f] && *dP[f] != 0.0)
                *dP[f] -= rule.codeBias[f];
        } else {
            *dL[f] = 0.0;
            has[f] = false;
        }
        SetUsable(sat, f, has[f]);
    }
    if (has[0] && has[1] && noShortage)
        return sat.obs.L1Changed() + sat.obs.L2Changed() < 1 ? 1 : 2;
    if (has[0] || has[1]) {
        if (!has[0]) {
            *dL[0] = 0.0;
            *dP[0] = 0.0;
            DropCarrier(sat, 0);
            // Losing the first frequency costs both fixes, because the wide-lane row is built on
            // N1. Losing only the second, below, leaves the N1 fix alone.
            if (rule.lossClearsFixes)
                sat.l1AmbValid = sat.wlAmbValid = 0;
        }
        if (!has[1]) {
            DropCarrier(sat, 1);
            if (rule.lossClearsFixes)
                sat.wlAmbValid = 0;
        }
        return (Usable(sat, 0) || Usable(sat, 1)) ? 3 : 0;
    }
    // Without a carrier on the first two frequencies the satellite is given up as a whole, so the
    // third frequency's usable flag is cleared as well.
    ClearObsFlags(sat);
    if (rule.lossClearsFixes)
        sat.l1AmbValid = sat.wlAmbValid = 0;
    return 0;
}

}  // namespace

// Returns -1 with the outputs untouched if there is no engine or the reference has no state;
// callers must check this before they use the differences.
int CSystemDDBuilder::DiffWithRef3(int /*ignored*/, CRtkEngine* engine, RtkSatState* sat, double* dP1,
                                   double* dP2, double* dP3, double* dL1, double* dL2, double* dL3) const
{
    RtkSatState* ref = engine != nullptr ? engine->FindSatState(m_ref) : nullptr;
    if (ref == nullptr)
        return -1;
    double* const dP[3] = {dP1, dP2, dP3};
    double* const dL[3] = {dL1, dL2, dL3};
    return DiffAgainst(*ref, *sat, DiffRule{}, m_l1Shortage == 0 && m_dualShortage == 0, dP, dL);
}

int CSystemDDBuilder::DiffWithRef(const CRtkContext* context, uint8_t reset, CRtkEngine* engine, RtkSatState* sat,
                                  double* dP1, double* dP2, double* dL1, double* dL2) const
{
    RtkSatState* ref = engine != nullptr ? engine->FindSatState(m_ref) : nullptr;
    if (ref == nullptr)
        return -1;
    // Each GLONASS satellite transmits on its own channel: the pair's
    // channel difference tells the filter the ambiguity is not a plain
    // integer of one wavelength, and the receiver's code delay differs per
    // channel.
    DiffRule rule;
    // Here a carrier also needs the reference's code on the same frequency, and a lost carrier
    // leaves the fixed integers as they are.
    rule.frequencies = 2;
    rule.carrierNeedsRefCode = true;
    rule.lossClearsFixes = false;
    int32_t channelDiff = 0;
    // A non-zero reset skips both corrections: the code biases stay 0 and the channel difference
    // is recorded as 0.
    if (reset == 0) {
        if (context != nullptr)
            channelDiff = context->Settings().GetWordAt(sat->satId) - context->Settings().GetWordAt(ref->satId);
        for (int f = 0; f < 2; ++f)
            rule.codeBias[f] = engine->GetGlonassBias(f + 1, sat->satId) - engine->GetGlonassBias(f + 1, ref->satId);
    }
    // CarrierRowL1Glo and SecondFloatRow read this later to flag new float states, so the
    // difference step has to run before the carrier rows of the satellite.
    RowState(sat).gloChannelDiff = channelDiff;
    double dP3 = 0.0;
    double dL3 = 0.0;
    double* const dP[3] = {dP1, dP2, &dP3};
    double* const dL[3] = {dL1, dL2, &dL3};
    return DiffAgainst(*ref, *sat, rule, m_l1Shortage == 0 && m_dualShortage == 0, dP, dL);
}

int CSystemDDBuilder::CodeRowL1(char* text, CRtkKalman* filter, RtkSatState* sat, double /*t*/, double dP1,
                                double rho, double e0, double iono, double limit, double* resid)
{
    // v still contains the expected offset e0. The test uses v - e0, while the table receives v
    // itself.
    const double v = dP1 - (rho + iono);
    *resid = v - e0;
    if (std::fabs(*resid) > limit) {
        SetUsable(*sat, 0, false);
        AppendObsText(text, kR1, -1, filter, kMarkBad, v, sat->snr[0]);
        return 0;
    }
    // A word of 50 stores the row, 90 refuses it but leaves the carrier usable, and 130 clears the
    // usable flag too. In that last case CarrierRowL2 also gives up, as it needs the first
    // frequency.
    const int word = std::abs(sat->codeResDeci[0]);
    if (word > kCodeWordBad) {
        AppendObsText(text, kR1, -1, filter, kMarkBad, v, sat->snr[0]);
        SetUsable(*sat, 0, false);
        return 0;
    }
    if (word > kCodeWordGood) {
        AppendObsText(text, kR1, -1, filter, kMarkBad, v, sat->snr[0]);
        return 0;
    }
    sat->obsFlags[0] |= kCodeRow;
    AddRow(0, v, 2, sat->satId);
    AppendObsText(text, kR1, -1, filter, kMarkGood, v, sat->snr[0]);
    return 1;
}

// Same decisions as CodeRowL1, but for table 1 and the second frequency's flag. A word above
// kCodeWordBad drops the carrier here without a log column.
int CSystemDDBuilder::CodeRowL2(char* text, CRtkKalman* filter, RtkSatState* sat, double /*t*/, double dP2,
                                double rho, double e0, double iono, double limit, double* resid)
{
    const double v = dP2 - (rho + iono);
    *resid = v - e0;
    if (std::fabs(*resid) > limit) {
        SetUsable(*sat, 1, false);
        AppendMark(text, "R2 !", v);
        return 0;
    }
    const int word = std::abs(sat->codeResDeci[1]);
    if (word > kCodeWordBad) {
        SetUsable(*sat, 1, false);
        return 0;
    }
    if (word > kCodeWordGood) {
        AppendObsText(text, kR2, -1, filter, kMarkBad, v, sat->snr[1]);
        return 0;
    }
    sat->obsFlags[1] |= kCodeRow;
    AddRow(1, v, 3, sat->satId);
    AppendObsText(text, kR2, -1, filter, kMarkGood, v, sat->snr[1]);
    return 1;
}

// Shared by the plain, GLONASS and narrow-lane first-frequency rows, which differ only in u,
// lambda and type. On false nothing has been stored and both fixes are cleared, so the caller can
// go straight on to its float row.
bool CSystemDDBuilder::FixedRowL1(char* text, CRtkKalman* filter, RtkSatState* sat, double u, double lambda,
                                  double e0, double limit, uint8_t type, int mark)
{
    const double value = u - sat->ambL1 * lambda;
    if (std::fabs(value - e0) > limit) {
        sat->l1AmbValid = 0;   // the fix no longer fits: the row goes on as a float row
        sat->wlAmbValid = 0;
        return false;
    }
    AddRow(2, value, type, sat->satId);
    sat->obsFlags[0] |= kFixedRow;
    ++m_fixedRows[1];
    // The integer now stands in for the float N1, so its filter state must go. CarrierRowL2 also
    // relies on this: with no such state left it takes ambL1.
    filter->RemoveAmbState(filter->FindAmbState(sat->satId, 5, 0));
    AppendObsText(text, kI1, -1, filter, mark, value, sat->ambL1);
    sat->residualMilli[0] = ResidualMm(value);
    return true;
}

int CSystemDDBuilder::CarrierRowL1(char* text, uint8_t allowFix, CRtkKalman* filter, RtkSatState* sat,
                                   double limit, double t, double /*ignored*/, double dL1, double lambda1,
                                   double rho, double e0, int ionoIdx, double iono, int mark)
{
    const double u = dL1 * lambda1 - (rho + iono);
    // Taken before anything is appended, so that a star for a new fix lands on the first character
    // of this row's column.
    const size_t column = TextEnd(text);
    bool newFix = false;
    if (allowFix && !sat->l1AmbValid) {
        const double r = (u - e0) / lambda1;
        // r is the ambiguity in cycles that would make the row equal e0. A value of 12.07 is taken
        // as 12, while 12.40 stays float. The integer still has to pass FixedRowL1 before it is
        // used.
        if (std::fabs(r - std::round(r)) < kFixWindowL1) {
            sat->ambL1 = std::round(r);
            sat->l1AmbValid = 1;
            newFix = true;
        }
    }
    if (sat->l1AmbValid && FixedRowL1(text, filter, sat, u, lambda1, e0, limit, 8, mark)) {
        if (newFix)
            MarkNewFix(text, column);
        return 1;
    }
    FloatRow row;
    row.u = u;
    row.lambda = lambda1;
    row.label = kF1;
    row.failMark = "L1 !";
    row.readFlag = sat->l1AmbValid;
    row.dropWideLane = true;
    double value = 0.0;
    return ApplyFloatRule(row, text, filter, sat, t, limit, e0, ionoIdx, mark, &value);
}

bool CSystemDDBuilder::FixedRowL2(char* text, CRtkKalman* filter, RtkSatState* sat, double& v, double lambda2,
                                  double e0, double limit, int mark, bool otherSystems)
{
    // v goes in without the wide lane and comes out with it. On refusal the same amount is taken
    // off again, so the caller's float row starts from the original value.
    v += sat->ambWL * lambda2;
    AppendObsText(text, kI2, -1, filter, mark, v, sat->ambWL);
    const double e = std::fabs(v - e0);
    if (e > 10.0 * limit) {
        AppendMark(text, "I2 !", (otherSystems ? v - e0 : v) / lambda2);
        sat->wlAmbValid = 0;
        v -= sat->ambWL * lambda2;
        return false;
    }
    // Outside GLONASS a row on a fixed first frequency must fit closely;
    // otherwise the fix is kept without a row.
    const bool l1Fixed = sat->l1AmbValid != 0;
    // With N1 fixed and a misfit between 0.2 m and ten times limit, no row is stored, yet the
    // function returns true. The caller then adds no float row either, and the wide-lane state
    // stays in the filter.
    if (!otherSystems || !l1Fixed || e < kFixedRowLimit) {
        AddRow(3, v, l1Fixed ? 9 : 11, sat->satId);
        sat->obsFlags[1] |= l1Fixed ? kFixedRow : kFloatRow;
        ++m_fixedRows[0];
        ++m_fixedRows[2];
        filter->RemoveAmbState(filter->FindAmbState(sat->satId, 6, 0));
    }
    sat->residualMilli[1] = ResidualMm(v);
    return true;
}

CSystemDDBuilder::FloatRow CSystemDDBuilder::SecondFloatRow(const RtkSatState* sat, double v, double lambda2) const
{
    FloatRow row;
    row.freq = 1;
    row.kind = 6;
    row.u = v;
    row.lambda = lambda2;
    // The negative sign makes the row v + w lambda2, the same sense in which FixedRowL2 adds
    // ambWL, so the float state and the integer mean the same quantity.
    row.sign = -1.0;
    row.table = 3;
    row.type = 6;
    row.label = kF2;
    row.readFlag = sat->l1AmbValid;
    row.channelFlag = static_cast<uint8_t>(RowState(sat).gloChannelDiff != 0);
    return row;
}

int CSystemDDBuilder::CarrierRowL2(char* text, uint8_t allowFix, CRtkKalman* filter, RtkSatState* sat,
                                   double limit, double t, double /*ignored*/, double dL2, double lambda2,
                                   double rho, double e0, int ionoIdx, double iono, int mark)
{
    // The second row needs N1 from the first frequency. Without it the wide-lane fix and state are
    // dropped, and 1 is returned although no row exists.
    if (!Usable(*sat, 0)) {
        sat->wlAmbValid = 0;
        filter->RemoveAmbState(filter->FindAmbState(sat->satId, 6, 0));
        return 1;
    }
    const int j1 = filter->FindAmbState(sat->satId, 5, 0);
    // The first-frequency row must have run earlier in the epoch: it leaves a state while N1
    // floats and removes it once N1 is fixed, and that decides which N1 is used here.
    const double n1 = j1 >= 0 ? filter->GetAmbEstimate(t, j1, sat->l1AmbValid) : sat->ambL1;
    // Taking N1 instead of N2 off the second carrier leaves -(N1 - N2) lambda2. With N1 = 12 and
    // N2 = 7 the remainder is -5 lambda2, and the wide lane is 5.
    double v = dL2 * lambda2 - n1 * lambda2 - (rho + iono);
    const size_t column = TextEnd(text);
    bool newFix = false;
    if (allowFix && !sat->wlAmbValid && sat->l1AmbValid) {
        const double r = (v - e0) / lambda2;
        if (std::fabs(r - std::round(r)) < kFixWindowWide) {
            // The sign is turned because FixedRowL2 adds the integer. With lambda2 = 0.25 and v -
            // e0 = -1.26, r is -5.04, ambWL becomes 5 and the misfit shrinks to -0.01 m.
            sat->ambWL = std::round(-r);
            sat->wlAmbValid = 1;
            newFix = true;
        }
    }
    if (sat->wlAmbValid) {
        const bool done = FixedRowL2(text, filter, sat, v, lambda2, e0, limit, mark, true);
        if (newFix)
            MarkNewFix(text, column);
        if (done)
            return 1;
    }
    FloatRow row = SecondFloatRow(sat, v, lambda2);
    row.failMark = "L2 !";
    double value = 0.0;
    return ApplyFloatRule(row, text, filter, sat, t, limit, e0, ionoIdx, mark, &value);
}

int CSystemDDBuilder::CarrierRowL1Glo(char* text, uint8_t allowFix, CRtkKalman* filter, RtkSatState* sat,
                                      double limit, double t, double /*ignored*/, double dL1, double lambda1,
                                      double rho, double e0, int ionoIdx, double iono, int mark)
{
    // iono is subtracted from the range here, while CarrierRowL1 adds it, so the two take the
    // value with opposite signs.
    const double u = dL1 * lambda1 - (rho - iono);
    if (allowFix && !sat->l1AmbValid) {
        const double r = (u - e0) / lambda1;
        if (std::fabs(r - std::round(r)) < kFixWindowL1) {
            sat->ambL1 = std::round(r);
            sat->l1AmbValid = 1;
        }
    }
    if (sat->l1AmbValid && FixedRowL1(text, filter, sat, u, lambda1, e0, limit, 8, mark))
        return 1;
    FloatRow row;
    row.u = u;
    row.lambda = lambda1;
    row.label = kF1;
    // A failed state returns 0 and writes no mark, unlike the 255 and "L1 !" of CarrierRowL1.
    row.failResult = 0;
    row.readFlag = sat->l1AmbValid;
    row.channelFlag = static_cast<uint8_t>(RowState(sat).gloChannelDiff != 0);
    row.dropWideLane = true;
    row.resetFromE0 = false;
    double value = 0.0;
    return ApplyFloatRule(row, text, filter, sat, t, limit, e0, ionoIdx, mark, &value);
}

int CSystemDDBuilder::CarrierRowL1WL(char* text, CRtkKalman* filter, RtkSatState* sat, double limit, double t,
                                     double /*ignored*/, double dL1, double dL2, int f1, int f2, double rho,
                                     double e0, int mark)
{
    // The ionosphere-free combination with the wide lane fixed: N1 on the
    // narrow-lane wavelength c / (f1 + f2).
    const double a = f1;
    const double b = f2;
    // With N2 = N1 - WL the bracket's integers reduce to (f1 - f2) N1, and dividing by f1² - f2²
    // leaves N1 c / (f1 + f2). For GPS L1 and L2 that wavelength is about 0.107 m. The frequencies
    // must differ, and ambWL must already be fixed. The doubles keep the squares from overflowing
    // an int.
    const double u = (a * dL1 - b * dL2 - b * sat->ambWL) * kSpeedOfLight / (a * a - b * b) - rho;
    const double lambda = kSpeedOfLight / (a + b);
    if (sat->l1AmbValid && FixedRowL1(text, filter, sat, u, lambda, e0, limit, 25, mark))
        return 1;
    FloatRow row;
    row.u = u;
    row.lambda = lambda;
    row.type = 25;
    row.label = kF1;
    row.failResult = 0;
    row.readFlag = sat->l1AmbValid;
    row.resetFromE0 = false;
    // After a lock change or gap the wide lane under this combination is void too, so both states
    // are removed and the row waits for the next call.
    row.reinitStops = true;
    double value = 0.0;
    return ApplyFloatRule(row, text, filter, sat, t, limit, e0, -1, mark, &value);
}

int CSystemDDBuilder::CarrierRowL2Glo(char* text, uint8_t allowFix, CRtkKalman* filter, RtkSatState* sat,
                                      double limit, double t, double /*ignored*/, double dL2, double lambda2,
                                      double rho, double e0, int ionoIdx, double iono, int mark)
{
    // The flag is raised here regardless of what earlier steps left in it.
    SetUsable(*sat, 1, true);
    // N1 as the other systems' second row takes it: the float estimate
    // while the first frequency floats. The integer value alone may hold a
    // candidate of a refused search while the first frequency still floats;
    // the wide-lane state would then see a jump of whole N1 wavelengths.
    const int j1 = filter->FindAmbState(sat->satId, 5, 0);
    const double n1 = j1 >= 0 ? filter->GetAmbEstimate(t, j1, sat->l1AmbValid) : sat->ambL1;
    double v = dL2 * lambda2 - n1 * lambda2 - (rho - iono);
    if (allowFix && !sat->wlAmbValid && sat->l1AmbValid) {
        const double r = (v - e0) / lambda2;
        if (std::fabs(r - std::round(r)) < kFixWindowWide) {
            sat->ambWL = std::round(-r);
            sat->wlAmbValid = 1;
        }
    }
    if (sat->wlAmbValid && FixedRowL2(text, filter, sat, v, lambda2, e0, limit, mark, false))
        return 1;
    FloatRow row = SecondFloatRow(sat, v, lambda2);
    row.failResult = 0;
    row.resetFromE0 = false;
    double value = 0.0;
    return ApplyFloatRule(row, text, filter, sat, t, limit, e0, ionoIdx, mark, &value);
}

int CSystemDDBuilder::CodeRowL1Single(char* text, CRtkKalman* filter, RtkSatState* sat, double /*ignored*/,
                                      double /*ignored*/, double dP1, double rho, double /*ignored*/,
                                      double /*ignored*/, double limit, double* resid)
{
    // There is no expected offset and no ionosphere term, so the residual handed back is the row
    // value itself. The row goes to its own table, 9, and the code residual word is not consulted.
    const double v = dP1 - rho;
    *resid = v;
    if (std::fabs(v) > limit) {
        SetUsable(*sat, 0, false);
        AppendMark(text, "R1 !", v);
        return 0;
    }
    sat->obsFlags[0] |= kCodeRow;
    AddRow(9, v, 2, sat->satId);
    AppendObsText(text, kR1, -1, filter, kMarkGood, v, sat->snr[0]);
    return 1;
}

int CSystemDDBuilder::TakeUndifferenced(int /*ignored*/, int /*ignored*/, RtkSatState* sat, double* p1, double* p2,
                                        double* p3, double* l1, double* l2, double* l3) const
{
    ClearObsFlags(*sat);
    double* p[3] = {p1, p2, p3};
    double* l[3] = {l1, l2, l3};
    for (int f = 0; f < 3; ++f) {
        // A frequency counts only with both code and carrier; if one is missing, both outputs
        // become 0.0.
        const bool both = sat->carrier[f] != 0.0 && sat->code[f] != 0.0;
        *l[f] = both ? sat->carrier[f] : 0.0;
        *p[f] = both ? sat->code[f] : 0.0;
        SetUsable(*sat, f, both);
    }
    // Codes of 20000000 m and 20000080 m are 80 m apart, so both frequencies are zeroed and -2 is
    // returned. The third frequency keeps its values and flag.
    if (*p1 != 0.0 && *p2 != 0.0 && std::fabs(*p1 - *p2) > kCodePairLimitM) {
        for (int f = 0; f < 2; ++f) {
            *l[f] = *p[f] = 0.0;
            SetUsable(*sat, f, false);
        }
        return -2;
    }
    return 0;
}

// Builds carrier rows without filter states: each integer is rounded afresh from this epoch's
// carrier and range. An error in rho of half a wavelength or more is therefore absorbed into the
// integer and does not show in the row.
int CSystemDDBuilder::RoundedRows(uint8_t useIono, char* text, CRtkKalman* filter, RtkSatState* sat,
                                  double /*ignored*/, double dP1, double dL1, int f1, double dP2, double dL2, int f2,
                                  double rho, int /*mark*/)
{
    const double lambda1 = kSpeedOfLight / f1;
    const double lambda2 = kSpeedOfLight / f2;
    auto whole = [](double x) { return static_cast<double>(RoundToInt(x)); };
    double iono = 0.0;
    if (Usable(*sat, 0) && Usable(*sat, 1)) {
        // With its whole cycles removed each carrier is the range plus a remainder below one
        // cycle. Their difference cancels the range, and the factor scales what is left to the
        // first frequency's ionosphere.
        iono = ((dL1 - whole((dL1 * lambda1 - rho) / lambda1)) * lambda1 -
                (dL2 - whole((dL2 * lambda2 - rho) / lambda2)) * lambda2) *
               IonoFactor(f1, f2);
        if (text != nullptr) {
            const size_t used = TextEnd(text);
            std::snprintf(text + used, kTextCapacity - used, "%cIono: %6.3lf, ",
                          std::fabs(iono) > kRoundedIonoMarkM ? '*' : ' ', iono);
        }
    }
    // Done after logging, so the column shows the computed ionosphere even when the rows don't use
    // it.
    if (!useIono)
        iono = 0.0;
    // The delay grows with the inverse square of the frequency; for GPS L1 and L2 the ratio is
    // about 1.647. The casts keep the products out of int range limits.
    const double ratio = static_cast<double>(f1) * f1 / (static_cast<double>(f2) * f2);
    struct Freq {
        int f;
        double dP, dL, lambda, iono;
        int codeLabel, carrierLabel, table;
        uint8_t type;
    };
    const Freq freqs[2] = {{0, dP1, dL1, lambda1, iono, kR1, kI1, 2, 5},
                           {1, dP2, dL2, lambda2, ratio * iono, kR2, kLW, 3, 6}};
    for (const Freq& q : freqs) {
        if (!Usable(*sat, q.f))
            continue;
        // The code difference is only logged here; no code row is stored.
        AppendObsText(text, q.codeLabel, -1, filter, kMarkBad, q.dP != 0.0 ? q.dP - rho : 0.0, sat->snr[q.f]);
        double e = q.dL * q.lambda - (rho - q.iono);
        // With e = 0.25 m and a wavelength of 0.19 m, n is 1 and the row becomes 0.06 m.
        const double n = whole(e / q.lambda);
        e -= n * q.lambda;
        AppendObsText(text, q.carrierLabel, -1, filter, kMarkBad, e, n);
        sat->obsFlags[q.f] |= kFloatRow;
        AddRow(q.table, e, q.type, sat->satId);
        sat->residualMilli[q.f] = ResidualMm(e);
    }
    return 1;
}

int CSystemDDBuilder::ExtraWideRow(char* text, int solutionType, CRtkKalman* filter, RtkSatState* sat,
                                   double /*ignored*/, double lambdaE, double dLE, double rho, double e0,
                                   double iono)
{
    if (sat->ewCheckDue)
        return 0;
    // A new extra-wide integer is taken only in these two solution types.
    if (!sat->ewAmbValid && (solutionType == kWideFixSolution || solutionType == kFixSolution)) {
        const double r = dLE - (rho + iono + e0) / lambdaE;
        // Written as a negation so that a NaN is refused as well.
        if (!(std::fabs(r - std::round(r)) < kFixWindowWide))
            return 0;
        sat->ambEWL = RoundToInt(r);
        sat->ewAmbValid = 1;
    }
    const double v = (dLE - sat->ambEWL) * lambdaE - (rho + iono);
    // Once the misfit reaches half a wavelength another integer would fit at least as well, so the
    // fix is given up. With lambdaE = 5 m that happens at 2.5 m.
    if (std::fabs(0.5 * lambdaE) <= std::fabs(v - e0)) {
        sat->ewAmbValid = 0;
        return 0;
    }
    sat->obsFlags[2] |= kCodeRow;
    AddRow(7, v, 13, sat->satId);
    AppendObsText(text, kEx, -1, filter, kMarkGood, v, sat->ambEWL);
    return 1;
}

int CSystemDDBuilder::CarrierRowL5(char* text, CRtkKalman* filter, RtkSatState* sat, double limit,
                                   double /*ignored*/, double dL3, double lambda3, double rho, double e0,
                                   double iono)
{
    SetUsable(*sat, 2, true);
    // The third frequency's integer is not estimated but derived as ambL1 - ambEWL, so this row
    // adds no filter state. With ambL1 = 12 and ambEWL = 3 it removes 9 cycles.
    const double v = dL3 * lambda3 - (sat->ambL1 - sat->ambEWL) * lambda3 - (rho + iono);
    if (std::fabs(v - e0) < 10.0 * limit) {
        const bool l1Fixed = sat->l1AmbValid != 0;
        if (!l1Fixed)
            AppendObsText(text, kF5, -1, filter, kMarkGood, v, sat->ambL1 - sat->ambEWL);
        AddRow(8, v, l1Fixed ? 15 : 24, sat->satId);
        sat->obsFlags[2] |= l1Fixed ? kFixedRow : kFloatRow;
        ++m_fixedRows[3];
    }
    // Written even if the row was too far off to be stored, and 1 is returned in both cases.
    sat->residualMilli[2] = ResidualMm(v);
    return 1;
}

int CSystemDDBuilder::CarrierRowL5WL(char* text, CRtkKalman* filter, RtkSatState* sat, double limit,
                                     double /*ignored*/, double dL3, double lambda3, double rho, double e0,
                                     double iono)
{
    SetUsable(*sat, 2, true);
    // Here the wide lane is still missing from the integer. It is added below when valid; without
    // it no row is stored and only the residual is recorded.
    double v = dL3 * lambda3 - (sat->ambL1 - sat->ambEWL) * lambda3 - (rho + iono);
    if (sat->wlAmbValid) {
        v += sat->ambWL * lambda3;
        AppendObsText(text, kI5, -1, filter, kMarkGood, v, sat->ambWL);
        const double e = std::fabs(v - e0);
        if (e > 10.0 * limit) {
            // A misfit clears the wide-lane fix that the second frequency also uses, and v goes
            // back to its value without it before the residual is written.
            sat->wlAmbValid = 0;
            v -= sat->ambWL * lambda3;
        } else {
            const bool l1Fixed = sat->l1AmbValid != 0;
            if (!l1Fixed || e < kFixedRowLimit) {
                AddRow(8, v, l1Fixed ? 15 : 16, sat->satId);
                sat->obsFlags[2] |= l1Fixed ? kFixedRow : kFloatRow;
                ++m_fixedRows[3];
                // The wide lane is held by its integer in this row, so a float state for it must
                // not stay in the filter.
                filter->RemoveAmbState(filter->FindAmbState(sat->satId, 6, 0));
            }
        }
    }
    sat->residualMilli[2] = ResidualMm(v);
    return 1;
}

int CSystemDDBuilder::IonoRow(uint8_t constrained, CRtkKalman* filter, int count, RtkSatState* sat, double t,
                              double value, double* est, double* sigma)
{
    // With no count the value passes straight through as the estimate; the filter and *sigma are
    // left alone.
    if (count <= 0) {
        *est = value;
        return -1;
    }
    int i = filter->FindIonoState(sat->satId);
    if (i < 0) {
        *est = value;
        // A new state starts at the value itself, so its first row is 0.
        i = filter->AddIonoState(t, sat->satId, CRtkKalman::kIonoKind, value);
    } else {
        *est = filter->GetIonoEstimate(t, i);
        if (std::fabs(*est) > kIonoJumpM || RowState(sat).fixSuspect[0]) {
            // The satellite's own ionosphere state (its filter index, which
            // also holds with a troposphere state) takes the value.
            filter->SetIonoValue(i, value);
            *est = value;
        }
    }
    // The row is the innovation of the state: a value of 0.3 against an estimate of 0.1 stores
    // 0.2. A value of 1.4 against 0.2 is 1.2 m off and stores nothing, but the state stays and its
    // index is still returned.
    if (std::fabs(value - *est) <= kIonoJumpM) {
        // The first condition that holds picks the type: constrained comes before the N1 fix, and
        // that before the wide-lane fix.
        const uint8_t type = constrained ? 26 : sat->l1AmbValid ? 20 : sat->wlAmbValid ? 21 : 12;
        AddRow(6, value - *est, type, sat->satId);
    }
    if (sigma != nullptr)
        *sigma = filter->IonoSigma(i);
    return i;
}

}  // namespace kinra
