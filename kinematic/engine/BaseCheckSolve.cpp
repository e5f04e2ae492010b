// The base check's solve: the base carriers' changes since the previous
// base epoch against the modelled range changes give the base clock (and a
// virtual base's shift); a base epoch that does not fit drops the fixed
// ambiguities of its systems, and a whole-cycle base slip is carried into
// the satellite's integer offsets so that its fixed ambiguities stay valid.
#include "engine/RtkEngine.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "engine/BaseCheckCopy.h"
#include "engine/CheckSolver.h"
#include "engine/WeekTime.h"
#include "intake/EphemerisStore.h"

#include <cmath>

namespace kinra {
namespace {

constexpr int kLogLevel = CRtkEngine::kEngineLogLevel;
constexpr int kGlonass = 4;
constexpr int32_t kGloStep1 = 562500;
constexpr int32_t kGloStep2 = 437500;
constexpr double kGrossLimit = 333333.99;
constexpr double kMaxChangeM = 300000.0;
// A first- and second-frequency change further apart than this (m) is a
// slip on one of them.
constexpr double kDualChangeLimitM = 0.05;
constexpr int kRateWindowS = 10;
constexpr double kMaxRms = 0.02;
// A slip is taken as whole cycles when it lies this close to an integer.
constexpr double kWholeCycleLimit = 0.1;
// A change this far (cycles) from every whole count is a jump of the
// carrier, over base epochs up to kJumpSpanS (s) apart: over one second the
// change misses its model by hundredths of a cycle, half a cycle by 0.5.
// Over eleven seconds of the 1.2 m pair (a rover gap) GLONASS satellites
// missed it by up to 0.27 cycle, and there only the carriers of the epoch
// are left out.
constexpr double kJumpedFraction = 0.25;
constexpr double kJumpSpanS = 2.0 + 0.025;
constexpr int kVirtualUnknowns = 4;
constexpr uint8_t kBaseCarrierJumped = 1;

// The carriers (Hz) of a satellite's base observations: the engine keeps
// GLONASS at its nominal carriers, the base receiver tracks the channel's.
void CarriersOf(const CRtkEngine& engine, int sat, int32_t f[3])
{
    engine.GetCarrierFreq(sat, &f[0], &f[1], &f[2]);
    const CRtkContext* context = engine.GetContext();
    if (SatSystemOf(sat) == kGlonass && context != nullptr) {
        const int channel = context->Settings().GetWordAt(sat);
        f[0] += channel * kGloStep1;
        f[1] += channel * kGloStep2;
    }
}

}  // namespace

int CRtkEngine::SolveBaseCheck(bool virtualBase, double t, BaseCheckCopy& copy)
{
    const int tms = static_cast<int>(std::lround(t * 1000.0));
    const Vec3 base = m_satModel->GetBasePosition();
    const int np = virtualBase ? kVirtualUnknowns : 1;
    const int k = !m_satModel->BaseMoved() ? 0 : (m_satModel->GetBaseMode() == 1 ? 1 : 2);
    EphemerisStore* store = m_satModel->Store();
    CCheckSolver solver;
    solver.Reset(np, 1, kGrossLimit, 0.03, 0.002, 0.005, 0.03);
    for (int i = 0; i < copy.count; ++i) {
        BaseCheckSat& c = copy.sat[i];
        if (c.processed != 0)
            continue;
        c.processed = 1;
        int32_t f[3] = {};
        CarriersOf(*this, c.sat, f);
        double m = 0.0;
        Vec3 los;
        if (!m_satModel->LookupMoved(c.sat, t, base, m, los) || !(c.clock >= 1e-20) || k == 2)
            continue;
        double v = 0.0;
        bool slip = false;
        for (int q = 0; q < 3; ++q) {
            if (c.flag[q] != 0 && f[q] != 0) {
                v = c.value[q] * kSpeedOfLight / f[q];
                slip = c.slip[q] != 0;
                break;
            }
        }
        if (c.flag[0] != 0 && c.flag[1] != 0 && c.slip[0] == 0 && f[0] != 0 && f[1] != 0) {
            const double d = c.value[0] * kSpeedOfLight / f[0] - c.value[1] * kSpeedOfLight / f[1];
            if (std::fabs(d) > kDualChangeLimitM) {
                c.slip[0] = c.slip[1] = 1;
                slip = true;
            } else if (store != nullptr) {
                store->UpdateSlotRate(true, store->SlotOf(c.sat), tms, copy.dtMs[SatSystemOf(c.sat)],
                                      IonoFactor(f[0], f[1]) * d, kRateWindowS);
            }
        }
        m -= c.clock;
        if (k == 1)
            m -= m_virtualBaseOffset.x * los.x + m_virtualBaseOffset.y * los.y + m_virtualBaseOffset.z * los.z;
        c.clock = m;
        double row[kVirtualUnknowns] = {};
        if (virtualBase) {
            row[0] = los.x;
            row[1] = los.y;
            row[2] = los.z;
            row[3] = 1.0;
        } else {
            row[0] = 1.0;
        }
        if (std::fabs(v - m) <= kGrossLimit && std::fabs(v) <= kMaxChangeM && !slip) {
            solver.AddObs(c.sat, v, m, 1.0, 0, 0, np, row);
            m_log.Printf(kLogLevel, "%03d,", c.sat);
            c.processed = 0;
        } else {
            c.rejected = 1;
        }
    }
    if (solver.GetObsCount() < np + 2)
        return 0;
    double clock = 0.0;
    Vec3 shift;
    int status = 0;
    if (!virtualBase) {
        status = solver.SolveSequence();
        clock = solver.GetSolution(0);
    } else {
        status = solver.Solve(np);
        shift = Vec3{solver.GetSolution(0), solver.GetSolution(1), solver.GetSolution(2)};
        clock = solver.GetSolution(3);
    }
    const int n = solver.GetObsCount();
    const double rms = solver.GetVariance();
    const int bad = status;
    if (n < 2 || status < 0) {
        m_log.Printf(kLogLevel, "M918 error, can't check base correction!\n");
        return 0;
    }
    if (rms > kMaxRms || n <= bad + np) {
        m_log.Printf(kLogLevel, "E0731, M918 error, nSat=%d, nBad=%d, Sigma=%6.3lf, Clock=%10.3lf\n", n, bad, rms,
                     clock);
        for (int system = 0; system < kSystemCount; ++system) {
            if (copy.systemSeen[system])
                ClearSystemAmbs(system);
        }
        return 0;
    }
    m_baseCorrection = Vec3{};
    if (virtualBase) {
        m_baseCorrection = shift;
        m_virtualBaseOffset = m_virtualBaseOffset.Minus(shift);
    }
    int badFreq[3] = {};
    RepairBaseSlips(virtualBase, t, clock, shift, copy, badFreq);
    m_log.Printf(kLogLevel,
                 "Base check. Fr:%9.2lf => %9.2lf, Clock(m): %10.3lf, Sat-Slip: %2d - %2d, (L1,L2,L5): %2d-%2d-%2d, "
                 "rms:%6.3lf\n",
                 copy.previousS, t, clock, n, bad, badFreq[0], badFreq[1], badFreq[2], rms);
    if (virtualBase)
        m_log.Printf(kLogLevel, "(dx, dy, dz: %7.3lf, %7.3lf, %7.3lf)\n", shift.x, shift.y, shift.z);
    return n - bad;
}

void CRtkEngine::RepairBaseSlips(bool virtualBase, double t, double clock, const Vec3& shift, BaseCheckCopy& copy,
                                 int badFreq[3])
{
    const bool shortSpan = FoldWeekS(t - copy.previousS) <= kJumpSpanS;
    for (int i = 0; i < copy.count; ++i) {
        BaseCheckSat& c = copy.sat[i];
        RtkSatState* s = FindSatState(c.sat);
        if (s == nullptr)
            continue;
        int32_t f[3] = {};
        CarriersOf(*this, c.sat, f);
        double model = c.clock;
        Vec3 los;
        if (virtualBase && m_satModel->Lookup(t, c.sat, los))
            model += los.x * shift.x + los.y * shift.y + los.z * shift.z;
        if (c.processed != 0) {
            // A change refused by the solve (one carrier's change off the
            // other's, or a gross one): the carriers leave this epoch, and
            // a change that no whole count on each carrier gives leaves
            // the held integers wrong.
            if (c.rejected != 0 && shortSpan)
                MarkFractionalBaseJump(*s, c, f, model + clock);
            DropBaseCarriers(c.sat, true, true, c.rejected != 0);
            continue;
        }
        int slips[3] = {};
        bool misfit = false;
        for (int q = 0; q < 3; ++q) {
            if (c.flag[q] == 0 || f[q] == 0)
                continue;
            const double e = c.value[q] - (model + clock) * f[q] / kSpeedOfLight;
            const int whole = RoundToInt(e);
            if (std::fabs(e - whole) <= kWholeCycleLimit) {
                slips[q] = whole;
                s->carrierOffset[q] += whole;
            } else {
                ++badFreq[q];
                c.processed = 1;
                misfit = true;
                // A misfit that the previous base epoch did not have is a
                // jump of this epoch's base carrier; one that persists is the
                // satellite's model (its orbit), and its carriers stay.
                DropBaseCarriers(c.sat, q == 0, q == 1, m_baseMisfit[c.sat] == 0);
            }
        }
        if (misfit && m_baseMisfit[c.sat] == 0 && shortSpan)
            MarkFractionalBaseJump(*s, c, f, model + clock);
        m_baseMisfit[c.sat] = misfit ? 1 : 0;
        if (slips[0] != 0 || slips[1] != 0 || slips[2] != 0)
            m_log.Printf(kLogLevel, "Base Slip, id=%3d, Slip(L1:L2:L5)=(%d:%d:%d)\n", c.sat, slips[0], slips[1],
                         slips[2]);
    }
}

void CRtkEngine::MarkFractionalBaseJump(RtkSatState& s, const BaseCheckSat& c, const int32_t f[3], double change)
{
    for (int q = 0; q < 3; ++q) {
        if (c.flag[q] == 0 || f[q] == 0)
            continue;
        const double e = c.value[q] - change * f[q] / kSpeedOfLight;
        const double fraction = e - RoundToInt(e);
        if (std::fabs(fraction) > kJumpedFraction) {
            s.carrierJumped |= kBaseCarrierJumped;
            s.carrierJump = fraction;
            return;
        }
    }
}

}  // namespace kinra
