// The engine's side of the double-difference rows of one system: the
// reference check, the per-satellite values the builder needs (range
// difference, ionosphere value and its source, continuity test, hold
// counter, weight) and the order in which the builder forms the rows.
// The rows themselves and their residual tests are the builder's.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kinra {
namespace {

constexpr double kC = 299792458.0;
constexpr double kPresent = 1e-20;
constexpr int kWideFixType = 3;
constexpr int kFixType = 4;
constexpr uint8_t kBridgeFixedState = 4;
constexpr int kRoundedMode = 4;
// Carrier-row limits (m) by state: a fix tolerates less than a float.
constexpr double kCarrierLimitBridge = 5.0;
constexpr double kCarrierLimitFix = 0.2;
constexpr double kCarrierLimitWideFix = 0.3;
constexpr double kCarrierLimitFloat = 0.8;
constexpr double kCodeLimitRounded = 500.0;
constexpr double kDefaultCodeLimit = 30.0;
constexpr int kDefaultStaleS = 20;
// A reference whose model ionosphere exceeds this (m) cannot carry a
// float system: the builders start over.
constexpr double kRefIonoLimitM = 0.4;
// The fixed carriers and the chosen ionosphere value must agree this well (m).
constexpr double kIonoAgreementM = 0.2;
constexpr double kLowWeight = 0.01;
constexpr double kSuspectWeightFactor = 0.1;
constexpr int kHoldStale = 2;

// Setting ids read here.
constexpr int kSettingMode = 4;
constexpr int kSettingStaleS = 14;
constexpr int kSettingCodeLimit = 35;

// Widths of the columns of a satellite's log line.
constexpr int kColumnWidths[6] = {22, 22, 28, 28, 28, 28};

// Pads the line to the start of column k, counted from where the
// satellite's heading ends.
void PadToColumn(char* text, size_t headEnd, int column)
{
    size_t start = headEnd;
    for (int k = 0; k < column; ++k)
        start += static_cast<size_t>(kColumnWidths[k]);
    start = std::min(start, static_cast<size_t>(CSystemDDBuilder::kTextCapacity - 2));
    size_t used = strnlen(text, CSystemDDBuilder::kTextCapacity - 1);
    while (used < start)
        text[used++] = ' ';
    text[used] = '\0';
}

void AppendText(char* text, const char* more)
{
    const size_t used = strnlen(text, CSystemDDBuilder::kTextCapacity - 1);
    std::snprintf(text + used, CSystemDDBuilder::kTextCapacity - used, "%s", more);
}

}  // namespace

double CRtkEngine::CarrierRowLimit(bool bridgeCase) const
{
    if (bridgeCase && m_context != nullptr && m_context->Bridge().GetState() == kBridgeFixedState)
        return kCarrierLimitBridge;
    if (m_solutionType == kFixType)
        return kCarrierLimitFix;
    if (m_solutionType == kWideFixType)
        return kCarrierLimitWideFix;
    return kCarrierLimitFloat;
}

int CRtkEngine::CheckReferenceSat(const CSystemDDBuilder& builder, RtkSatState* ref, double t, double* range,
                                  double limit, double* modelIono, double lineOfSight[4])
{
    if (ref == nullptr || ref->hasFreq[0] == 0 || !ref->timed.Get(t, *range, *modelIono, lineOfSight))
        return 0;
    AddPdopSat(ref->satId);
    if (m_solutionType != kFixType && std::fabs(*modelIono) > limit) {
        ResetBuilders();
        return 0;
    }
    // The reference starts the epoch clean: its own double differences are
    // zero by definition.
    ref->ionoL1 = 0.0;
    ref->ambL1 = 0.0;
    ref->ambWL = 0.0;
    bool has[3];
    for (int f = 0; f < 3; ++f) {
        ref->obsFlags[f] = 0;
        if (f < 2)
            ref->residualMilli[f] = 0;
        has[f] = std::fabs(ref->carrier[f]) > kPresent;
        ref->hasFreq[f] = has[f] ? 1 : 0;
    }
    if (ref->fastFixMarker[0] != 0) {
        ref->ewAmbValid = 1;
        ref->ambEWL = 0;
    }
    // The reference's ambiguities are the system's datum: when it was not
    // fixed, nobody's fix against it holds.
    if (has[0]) {
        if (ref->l1AmbValid == 0) {
            ClearBuilderFixes(builder, 5);
            ref->l1AmbValid = 1;
        }
        if (has[1] && ref->wlAmbValid == 0) {
            ClearBuilderFixes(builder, 1);
            ref->wlAmbValid = 1;
        }
    } else if (has[1]) {
        ref->l1AmbValid = 0;
        ref->wlAmbValid = 0;
    } else {
        ref->ewAmbValid = 0;
        ref->wlAmbValid = 0;
        ref->l1AmbValid = 0;
        return 0;
    }
    return 1;
}

int CRtkEngine::SatIonoConstraint(CSystemDDBuilder* builder, double t, bool longBase, RtkSatState* sat,
                                  bool refCorrOk, double refCorr, double floatIono, double carrier1,
                                  double carrier2, double k1, double k2, double factor, uint8_t* usedExternal,
                                  uint8_t* disagrees, double* iono, char* text)
{
    const int index = sat->satId;
    const bool known = IsSatIndex(index);
    char ionoText[32] = "--------";
    double out = floatIono;
    int source = 0;
    int result = -1;
    *usedExternal = 0;
    *disagrees = 0;
    const bool virtualBase = m_satModel != nullptr && m_satModel->IsVirtualBase() != 0;
    if (!virtualBase && !longBase) {
        if (known) {
            m_extIonoValue[index] = out;
            m_extIonoUsed[index] = 0;
        }
    } else {
        const bool bothFixed = sat->l1AmbValid != 0 && sat->wlAmbValid != 0;
        const bool hasFixed = bothFixed && sat->hasFreq[0] != 0 && sat->hasFreq[1] != 0;
        double fixedIono = 0.0;
        if (hasFixed) {
            const double a = sat->ambL1;
            const double b = sat->ambWL;
            fixedIono = ((carrier1 - a) * k1 - (carrier2 - a + b) * k2) * factor;
        }
        double corr = 0.0;
        double value = floatIono;
        if (refCorrOk && m_context != nullptr && m_context->GetSatCorrection(static_cast<int>(t), index, corr)) {
            value = corr - refCorr;
            *usedExternal = 1;
            if (known) {
                m_extIonoValue[index] = value;
                m_extIonoUsed[index] = 1;
            }
            source = 1;
        } else if (hasFixed) {
            value = fixedIono;
            source = 2;
        } else {
            source = 3;
        }
        if (bothFixed && m_longBaseline == 1) {
            double sigma = 0.0;
            result = builder->IonoRow(*usedExternal, &m_kalman, m_longBaseline, sat, t, value, &out, &sigma);
            source = 9;
        } else {
            out = value;
            m_kalman.RemoveIonoState(index);
        }
        sat->ionoL1 = out;
        if (hasFixed) {
            if (std::fabs(fixedIono - value) > kIonoAgreementM) {
                *disagrees = 1;
                sat->l1AmbValid = 0;
                sat->wlAmbValid = 0;
            }
            std::snprintf(ionoText, sizeof ionoText, "Ia:%8.3lf", fixedIono * 1000.0);
        } else if (sat->wlAmbValid == 0) {
            *disagrees = 1;
            std::snprintf(ionoText, sizeof ionoText, "***********");
        } else if (std::fabs(value - out) > kIonoAgreementM) {
            *disagrees = 1;
            sat->wlAmbValid = 0;
            std::snprintf(ionoText, sizeof ionoText, "-----------");
        } else {
            std::snprintf(ionoText, sizeof ionoText, "***********");
        }
    }
    *iono = out;
    if (text != nullptr && !CLogSink::TextDropped())
        std::snprintf(text, CSystemDDBuilder::kTextCapacity, "%s, %8.3lf[%d]; Ele:%4d, Iv:%6.3lf, %3d", ionoText,
                      out * 1000.0, source, sat->elevationDeg, sat->signalByte[0] / 1000.0, sat->signalByte[1]);
    return result;
}

bool CRtkEngine::CarrierWavesOf(int32_t f1, int32_t f2, int32_t f3, uint8_t ewPartner, CarrierWaves* w)
{
    *w = CarrierWaves{};
    if (f1 <= 0 || f2 <= 0 || f1 == f2)
        return false;  // no carrier plan: no wavelengths to form rows with
    w->f1 = f1;
    w->f2 = f2;
    w->f3 = f3;
    w->lambda1 = kC / f1;
    w->lambda2 = kC / f2;
    w->lambda3 = f3 != 0 ? kC / f3 : 0.0;
    w->lambdaW = kC / (f1 - f2);
    w->fa = ewPartner == 1 ? f1 : f2;
    w->lambdaE = (f3 != 0 && w->fa != f3) ? kC / (w->fa - f3) : 0.0;
    w->r12 = static_cast<double>(f1) * f1 / (static_cast<double>(f2) * f2);
    w->r13 = f3 != 0 ? static_cast<double>(f1) * f1 / (static_cast<double>(f3) * f3) : 0.0;
    w->r1a3 = f3 != 0 ? static_cast<double>(f1) * f1 / (static_cast<double>(w->fa) * f3) : 0.0;
    w->ionoFactor = IonoFactor(f1, f2);
    return true;
}

bool CRtkEngine::SatCarrierWaves(int index, CarrierWaves* waves) const
{
    int32_t f1 = 0, f2 = 0, f3 = 0;
    GetCarrierFreq(index, &f1, &f2, &f3);
    return CarrierWavesOf(f1, f2, f3, m_ewPartner, waves);
}

int CRtkEngine::AddSystemRows(uint8_t /*reserved*/, uint8_t largeIono, CSystemDDBuilder* builder, double t,
                              double tropo)
{
    return FormSystemRows(false, largeIono, builder, t, tropo);
}

int CRtkEngine::AddGlonassRows(uint8_t /*reserved*/, uint8_t largeIono, CSystemDDBuilder* builder, double t,
                               double tropo)
{
    return FormSystemRows(true, largeIono, builder, t, tropo);
}

int CRtkEngine::FormSystemRows(bool glonass, uint8_t largeIono, CSystemDDBuilder* builder, double t, double tropo)
{
    // The bridge carries the systems with one carrier plan: GLONASS has
    // no bridge case, no bridge statistics and no fast-fix take-over.
    const double carrierLimit = CarrierRowLimit(!glonass);
    const bool ionoReady = (m_satModel != nullptr && m_satModel->GetValue2952() > 0) || m_singleFrequency != 0;
    const bool longBase = m_satModel != nullptr && m_satModel->ReachesThreshold(m_baseDistanceM);
    const int mode = Setting(kSettingMode);
    const double codeLimit =
        mode == kRoundedMode ? kCodeLimitRounded : (m_context != nullptr ? Setting(kSettingCodeLimit) : kDefaultCodeLimit);

    RtkSatState* ref = FindSatState(builder->GetRefIndex());
    if (ref == nullptr)
        return -2;
    const int system = builder->GetSystem();
    if (system >= 0 && system < kBuilders)
        m_refSats[system] = static_cast<uint8_t>(ref->satId);
    const double dataTimeS = m_satModel != nullptr ? m_satModel->GetSystemTime(system) / 1000.0 : t;
    const int staleLimit = m_context != nullptr ? Setting(kSettingStaleS) : kDefaultStaleS;
    const bool stale = static_cast<int>(t - dataTimeS) > staleLimit;

    double refRange = 0.0;
    double refIono = 0.0;
    double refLos[4] = {};
    if (CheckReferenceSat(*builder, ref, t, &refRange, kRefIonoLimitM, &refIono, refLos) == 0) {
        ref->inUse = 0;
        return -2;
    }
    double refCorr = 0.0;
    const bool refCorrOk =
        m_context != nullptr && m_context->GetSatCorrection(static_cast<int>(t), ref->satId, refCorr);
    const double slotRate = m_context != nullptr ? m_context->GetEphemerisStore().GetSlotRate(ref->satId) : 0.0;
    m_log.Printf(kEngineLogLevel,
                 glonass ? "> REF: id = %3d, sn1 = %2d, sn2 = %2d, tb = %13.3lf, Id = %5.2lf, Ir = %5.2lf, Iv = %5.3lf:%2d\n"
                         : "> REF: id = %3d, sn1 = %2d, sn2 = %2d, tb = %13.3lf, Id = %5.2lf, Ir = %5.2lf, Iv = %6.3lf:%2d\n",
                 ref->satId, ref->snr[0], ref->snr[1], dataTimeS, slotRate * 1000.0, refIono,
                 ref->signalByte[0] / 1000.0, ref->signalByte[1]);
    // Reading the bridge's statistics also clears those older than 30 s.
    const int wholeT = RoundToInt(t);
    auto readBridgeStats = [&](int index) {
        if (m_context == nullptr || glonass)
            return;
        int counter = 0;
        m_context->Bridge().GetSatByte(wholeT, index, 1, counter);
        m_context->Bridge().GetSatByte(wholeT, index, 2, counter);
    };
    readBridgeStats(ref->satId);

    // One carrier plan per system, read from the reference; each GLONASS
    // satellite has its own and is read in the loop.
    CarrierWaves waves;
    if (!glonass && !SatCarrierWaves(ref->satId, &waves))
        return -2;

    for (int i = 0; i < builder->GetSatCount(); ++i) {
        RtkSatState* s = FindSatState(builder->GetSatAt(i));
        if (s == nullptr || s == ref || s->inUse == 0 || s->hasFreq[0] == 0)
            continue;
        const int index = s->satId;
        // The rows' geometry is the difference of this satellite's partials
        // and the reference's.
        s->prevState = ref;
        if (stale)
            m_holdCounter[index] = kHoldStale;
        RtkSatRowState& rs = RowStateOf(index);
        if (s->wlAmbValid == 0)
            rs.fixSuspect[1] = 0;
        if (s->l1AmbValid == 0)
            rs.fixSuspect[0] = 0;
        if (longBase && (s->hasFreq[0] == 0 || s->hasFreq[1] == 0))
            continue;
        double range = 0.0;
        double modelIono = 0.0;
        double los[4] = {};
        if (!s->timed.Get(t, range, modelIono, los))
            continue;
        if (glonass && !SatCarrierWaves(index, &waves))
            continue;
        const double lambda1 = waves.lambda1;
        const double lambda2 = waves.lambda2;
        double rho = range - refRange + tropo * (los[3] - refLos[3]);
        const Vec3 dLos{los[0] - refLos[0], los[1] - refLos[1], los[2] - refLos[2]};

        double dP1 = 0.0, dP2 = 0.0, dP3 = 0.0, dL1 = 0.0, dL2 = 0.0, dL3 = 0.0;
        const int q = glonass ? builder->DiffWithRef(m_context, 0, this, s, &dP1, &dP2, &dL1, &dL2)
                              : builder->DiffWithRef3(0, this, s, &dP1, &dP2, &dP3, &dL1, &dL2, &dL3);
        if (q <= 0) {
            m_log.Printf(kEngineLogLevel, "%3d, Data quality can't pass check!\n", index);
            continue;
        }
        if (!glonass) {
            readBridgeStats(index);
            CSystemDDBuilder::TakeFastFixValues(this, ref, s);
            if (m_context != nullptr)
                m_context->Bridge().ChangeReference(*ref, *s);
        }
        AddPdopSat(index);
        if (s->l1AmbValid == 0) {
            if (!ionoReady)
                s->elevationDeg = 0;
            if (s->elevationDeg < m_dynamicElevMaskDeg)
                s->snrWeight = kLowWeight;
        }

        char text[CSystemDDBuilder::kTextCapacity] = {};
        char ionoText[CSystemDDBuilder::kTextCapacity] = {};
        uint8_t usedExternal = 0;
        uint8_t disagrees = 0;
        double iono = 0.0;
        const int ionoIdx = SatIonoConstraint(builder, t, longBase, s, refCorrOk, refCorr, 0.0, dL1, dL2, lambda1,
                                              lambda2, waves.ionoFactor, &usedExternal, &disagrees, &iono, ionoText);
        UpdateHoldCounter(largeIono, *s, waves.ionoFactor, lambda1, lambda2, waves.lambdaW, dL1, dL2);
        if (s->inUse == 0)
            continue;
        DropInconsistentWideFix(*s, rho, dL1, dL2, waves.lambdaW);
        // The row texts go only to the log.
        if (!CLogSink::TextDropped())
            std::snprintf(text, sizeof text, "%3d,%d; %s;  ", index, m_holdCounter[index], ionoText);
        const size_t headEnd = strnlen(text, sizeof text - 1);

        const Vec3 offset = m_referencePosition.Minus(m_stepPosition);
        const double p = offset.x * dLos.x + offset.y * dLos.y + offset.z * dLos.z;
        const double e0 = -p;
        s->CheckCarrierSlip(dL1, dL2, dL3, waves.f1, waves.f2, waves.f3, rho, iono);
        rho += p;

        double resid = 0.0;
        PadToColumn(text, headEnd, 0);
        if (std::fabs(dP1) > kPresent) {
            builder->CodeRowL1(text, &m_kalman, s, t, dP1, rho, e0, iono, codeLimit, &resid);
            if (std::fabs(resid) > codeLimit && disagrees != 0)
                s->hasFreq[0] = 0;
        } else {
            s->hasFreq[0] = 0;
        }
        PadToColumn(text, headEnd, 1);
        if (std::fabs(dP2) > kPresent) {
            builder->CodeRowL2(text, &m_kalman, s, t, dP2, rho, e0, waves.r12 * iono, codeLimit, &resid);
            if (std::fabs(resid) > codeLimit && disagrees != 0)
                s->hasFreq[1] = 0;
        } else {
            s->hasFreq[1] = 0;
        }

        if (mode == kRoundedMode) {
            PadToColumn(text, headEnd, 3);
            builder->RoundedRows(longBase, text, &m_kalman, s, t, dP1, dL1, waves.f1, dP2, dL2, waves.f2, rho, q);
        } else {
            PadToColumn(text, headEnd, 2);
            int r1 = 0;
            const bool dual = s->hasFreq[0] != 0 && s->hasFreq[1] != 0;
            if (largeIono != 0 && s->wlAmbValid != 0 && dual && !(usedExternal != 0 && m_solutionType == kFixType)) {
                r1 = builder->CarrierRowL1WL(text, &m_kalman, s, carrierLimit, t, dP1, dL1, dL2, waves.f1, waves.f2,
                                             rho, e0, q);
            } else if (s->hasFreq[0] != 0) {
                // The GLONASS rows take the ionosphere with the sign the
                // carrier sees; the other systems' rows are passed it negated.
                r1 = glonass ? builder->CarrierRowL1Glo(text, 0, &m_kalman, s, carrierLimit, t, dP1, dL1, lambda1,
                                                        rho, e0, ionoIdx, iono, q)
                             : builder->CarrierRowL1(text, 0, &m_kalman, s, carrierLimit, t, dP1, dL1, lambda1, rho,
                                                     e0, ionoIdx, -iono, q);
            } else {
                m_kalman.RemoveAmbState(m_kalman.FindAmbState(index, 5, 0));
                m_kalman.RemoveAmbState(m_kalman.FindAmbState(index, 6, 0));
            }
            PadToColumn(text, headEnd, 3);
            int r2 = 0;
            if (s->hasFreq[1] != 0 && r1 == 1)
                r2 = glonass ? builder->CarrierRowL2Glo(text, 0, &m_kalman, s, carrierLimit, t, dP2, dL2, lambda2, rho,
                                                        e0, ionoIdx, waves.r12 * iono, q)
                             : builder->CarrierRowL2(text, 0, &m_kalman, s, carrierLimit, t, dP2, dL2, lambda2, rho,
                                                     e0, ionoIdx, -waves.r12 * iono, q);
            else
                m_kalman.RemoveAmbState(m_kalman.FindAmbState(index, 6, 0));
            if (!glonass && r1 == 1 && r2 == 1 && s->hasFreq[2] != 0 && waves.lambda3 != 0.0 &&
                waves.lambdaE != 0.0) {
                PadToColumn(text, headEnd, 4);
                const double dLa = waves.fa == waves.f1 ? dL1 : dL2;
                const int ok = builder->ExtraWideRow(text, m_solutionType, &m_kalman, s, t, waves.lambdaE, dLa - dL3,
                                                     rho, e0, waves.r1a3 * iono);
                if (ok != 0 && s->ewAmbValid != 0) {
                    PadToColumn(text, headEnd, 5);
                    if (m_ewPartner == 1)
                        builder->CarrierRowL5(text, &m_kalman, s, carrierLimit, t, dL3, waves.lambda3, rho, e0,
                                              -waves.r13 * iono);
                    else
                        builder->CarrierRowL5WL(text, &m_kalman, s, carrierLimit, t, dL3, waves.lambda3, rho, e0,
                                                -waves.r13 * iono);
                }
            }
        }
        if (m_solutionType == kFixType && (rs.fixSuspect[0] != 0 || rs.fixSuspect[1] != 0))
            s->snrWeight *= kSuspectWeightFactor;
        m_kalman.SetSatMark(index, s->wlAmbValid);
        AppendText(text, "\n");
        m_log.Printf(kEngineLogLevel, "%s", text);
    }
    return 0;
}

}  // namespace kinra
