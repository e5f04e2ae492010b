// The bridge fix: double-differenced integer cycle changes across a gap,
// estimated with the position in the bridge's float filter, then fixed by
// the integer search, wide lane first, and tested against the position
// saved with the matched epoch.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "RtkContext.h"
#include "SatIndex.h"
#include "ambiguity/Lambda.h"

#include <cmath>
#include <cstring>

namespace kinra {

namespace {

constexpr double kAbsent = 1e-20;
constexpr int kSignalFloor = 32;          // dB-Hz, frequencies 1 and 2
constexpr int kReferenceSignalFloor = 35;  // dB-Hz, frequency 2
constexpr double kGeometryFreeLimitM = 0.05;
// FixL1 raises the failure count on a failed ratio or position test and AcceptFix sets it back to
// zero, so the restart comes in the call after the sixth failure without a fix between.
constexpr int kMaxFailures = 5;
constexpr double kPositionVariance = 9.0;   // m^2
constexpr double kCodeVariance = 16.0;      // m^2
constexpr double kCarrierVariance = 0.0008;  // m^2
constexpr double kReferenceVariance = 0.09;  // m^2
constexpr double kWideLaneRatio = 2.0;
// A lower bar than kL1Ratio, because the L1 floats are by then conditioned on the fixed wide
// lanes: a ratio of 3.0 passes after an accepted wide lane and fails without one.
constexpr double kL1RatioAfterWideLane = 1.5;
constexpr double kL1Ratio = 5.0;

bool Absent(double v) { return std::fabs(v) < kAbsent; }

double Distance2(const double* p, const Vec3& q)
{
    const double dx = p[0] - q.x, dy = p[1] - q.y, dz = p[2] - q.z;
    return dx * dx + dy * dy + dz * dz;
}

double Distance2(const double* p, const double* q)
{
    return Distance2(p, Vec3{q[0], q[1], q[2]});
}

// Difference of the geocentric radii (m).
double RadiusDifference(const double* p, const Vec3& q)
{
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - q.Norm();
}

// A pool block returned to the pool on every path out of its scope.
class PoolBlock {
public:
    PoolBlock(CLambda* pool, int count) : m_pool(pool), m_p(pool != nullptr ? pool->AllocBlock(count) : nullptr) {}
    ~PoolBlock()
    {
        if (m_pool != nullptr)
            m_pool->FreeBlock(m_p);
    }
    PoolBlock(const PoolBlock&) = delete;
    PoolBlock& operator=(const PoolBlock&) = delete;
    double* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    CLambda* m_pool;
    double* m_p;
};

}  // namespace

// An ambiguity pair of a double difference: the states of the satellite
// and of its reference.
struct BridgeAmbPair {
    int s = 0;
    int r = 0;
    uint8_t sat = 0;
};

// Scratch for one call of Fix, filled stage by stage: AdmitForFix lists the satellites,
// PredictForFix marks systems and dual-frequency satellites, UpdateForFix records the pairs. The
// vector a holds the position, then the L1 differences, then the wide lanes; with 6 L1 pairs and 5
// wide-lane pairs m is 14, l1[i] belongs to a[3 + i] and wl[i] to a[9 + i].
struct BridgeFixWork {
    int count = 0;
    uint8_t list[kMaxEpochSats] = {};
    bool dual[kSatTableSize] = {};
    bool present[kSystemCount] = {};
    int nL1 = 0;
    int nW = 0;
    BridgeAmbPair l1[kMaxEpochSats];
    BridgeAmbPair wl[kMaxEpochSats];
    int m = 0;
    double a[CFloatAmbFilter::kStates] = {};
    bool wideAccepted = false;
    double widePosition[3] = {};
};

CLambda* CBridgeSolver::Pool() const
{
    return m_context != nullptr ? &m_context->Lambda() : nullptr;
}

// Registers each usable two-frequency satellite with the filter and picks as reference per system
// the highest one with a strong second signal; a system without a candidate keeps the reference it
// had.
void CBridgeSolver::AdmitForFix(BridgeFixWork& w)
{
    // The elevation mask applies only to a crowded slot: 31 entries bring a floor of 15 degrees,
    // 30 entries a floor of 0.
    const int floorDeg = m_slotD.count > 30 ? 15 : 0;
    int perSystem[kSystemCount] = {};
    uint8_t candidate[kSystemCount] = {};
    int bestElevation[kSystemCount] = {};
    for (int i = 0; i < m_slotD.count; ++i) {
        const BridgeSatEntry& e = m_slotD.entries[i];
        if (!e.used || !e.valid[0] || Absent(e.carrier[0]) || Absent(e.code[0]) || Absent(e.carrier[1]) ||
            Absent(e.code[1]))
            continue;
        if (e.signal[0] < kSignalFloor || e.signal[1] < kSignalFloor || e.stateWords[0] < floorDeg)
            continue;
        const int sat = e.satellite;
        const int g = SatSystemOf(sat);
        int32_t f[3];
        GetCarriers(sat, f);
        if (!IsSatIndex(sat) || g < 0 || g >= kSystemCount || f[0] == 0 || f[1] == 0)
            continue;
        // A jump of the geometry-free combination is a slip on one carrier:
        // the satellite's ambiguities start again.
        const double gf = (e.carrier[0] / f[0] - e.carrier[1] / f[1]) * kSpeedOfLight;
        // A reference into the filter's table, so the assignment below stores this epoch's value
        // for the next comparison. The limit acts on the change between successive admissions: a
        // drift of 4 cm each time does not clear the satellite, a single step of 6 cm does.
        double& previous = m_filter.SatTable(0, sat);
        if (!Absent(previous) && std::fabs(gf - previous) > kGeometryFreeLimitM)
            m_filter.ClearSatellite(sat);
        previous = gf;
        // The comparison is strict, so of two equally high satellites the first listed stays, and
        // one at elevation 0 is not chosen. m_systemFlags[1] holds the references in use at the
        // last restart, which are passed over until another restart replaces them.
        if (e.stateWords[0] > bestElevation[g] && e.signal[1] >= kReferenceSignalFloor &&
            sat != m_systemFlags[1][g]) {
            candidate[g] = static_cast<uint8_t>(sat);
            bestElevation[g] = e.stateWords[0];
        }
        m_filter.AddSatellite(sat);
        ++perSystem[g];
        w.list[w.count++] = static_cast<uint8_t>(sat);
    }
    int refIndex[kSystemCount];
    CFloatAmbFilter::FilterBySystem(w.count, w.list, refIndex, perSystem, candidate);
    for (int g = 0; g < kSystemCount; ++g) {
        if (candidate[g] != 0)
            m_systemFlags[0][g] = candidate[g];
    }
}

// Forms a float L1 and wide-lane value per satellite from code and carrier, averages per system
// how far these lie from the states already held, and passes both to ShiftAndAddAmbs. With too few
// satellites it returns false before the filter is stepped.
bool CBridgeSolver::PredictForFix(BridgeFixWork& w)
{
    double sum[2][kSystemCount] = {};
    int compared[2][kSystemCount] = {};
    int states[2 * kMaxEpochSats];
    double values[2 * kMaxEpochSats];
    int nObs = 0;
    for (int j = 0; j < w.count; ++j) {
        const int sat = w.list[j];
        const int g = SatSystemOf(sat);
        w.present[g] = true;
        const int k = m_filter.SlotOf(sat);
        const BridgeSatEntry* e = m_slotD.FindSat(sat);
        if (k == 0 || e == nullptr)
            continue;
        int32_t f[3];
        GetCarriers(sat, f);
        // Code-minus-carrier ambiguity changes, cycles.
        const double a1 = e->carrier[0] - f[0] * e->code[0] / kSpeedOfLight;
        // Slot k owns state k + 2 for L1 and k + 32 for the wide lane, behind the three position
        // states: slot 1 has states 3 and 33. A slot above 30 would run into the wide lanes.
        states[nObs] = k + 2;
        values[nObs++] = a1;
        if (!Absent(m_filter.GetState(k + 2))) {
            sum[0][g] += a1 - m_filter.GetState(k + 2);
            ++compared[0][g];
        }
        if (Absent(e->carrier[1]) || Absent(e->code[1]))
            continue;
        w.dual[sat] = true;
        // The wide lane is N1 - N2, which is what lets UpdateForFix rebuild N2 as N1 - NW.
        const double aw = a1 - (e->carrier[1] - f[1] * e->code[1] / kSpeedOfLight);
        states[nObs] = k + 32;
        values[nObs++] = aw;
        if (!Absent(m_filter.GetState(k + 32))) {
            sum[1][g] += aw - m_filter.GetState(k + 32);
            ++compared[1][g];
        }
    }
    int presentCount = 0;
    uint8_t flags[2][kSystemCount] = {};
    double offsets[2][kSystemCount] = {};
    for (int g = 0; g < kSystemCount; ++g) {
        presentCount += w.present[g] ? 1 : 0;
        for (int kind = 0; kind < 2; ++kind) {
            flags[kind][g] = compared[kind][g] > 0 ? 1 : 0;
            // Differences of 2.1, 1.9 and 2.3 cycles give an offset of 2.1; a system with nothing
            // to compare gets 0 instead of a division by zero.
            offsets[kind][g] = compared[kind][g] > 0 ? sum[kind][g] / compared[kind][g] : 0.0;
        }
    }
    // Each system gives up one satellite as reference, so two systems with 6 satellites leave 4
    // double differences, one more than the three coordinates.
    if (w.count < presentCount + 4)
        return false;

    m_filter.Step(m_slotD.time);
    m_filter.SetPosition(m_matchPosition, kPositionVariance);
    m_filter.ShiftAndAddAmbs(nObs, flags[0], offsets[0], flags[1], offsets[1], states, values);
    int active = 0;
    for (int i = 0; i < CFloatAmbFilter::kStates; ++i) {
        if (std::fabs(m_filter.GetState(i)) > kAbsent && m_filter.GetCov(i, i) > kAbsent)
            ++active;
    }
    m_filter.SetFixValue(active);
    return true;
}

// Runs the double differences through the filter, the whole first frequency before the second. The
// conditions of the second pass include those of the first, so every wide-lane pair has its L1
// pair and nW never exceeds nL1. The saved position then enters as an observation with a standard
// deviation of 0.3 m, and ApplyDelta closes the epoch's updates.
void CBridgeSolver::UpdateForFix(BridgeFixWork& w)
{
    CFloatAmbFilter& f = m_filter;
    for (int pass = 0; pass < 2; ++pass) {
        const int freq = pass;  // 0: L1, 1: second frequency
        for (int j = 0; j < w.count; ++j) {
            const int sat = w.list[j];
            const int g = SatSystemOf(sat);
            const int ref = m_systemFlags[0][g];
            const int ks = f.SlotOf(sat);
            const int kr = f.SlotOf(ref);
            const BridgeSatEntry* es = m_slotD.FindSat(sat);
            const BridgeSatEntry* er = m_slotD.FindSat(ref);
            if (ks == 0 || kr == 0 || ref == sat || es == nullptr || er == nullptr)
                continue;
            if (pass == 1 && (!w.dual[sat] || !w.dual[ref]))
                continue;
            int32_t fr[3];
            GetCarriers(sat, fr);
            const double lambda = kSpeedOfLight / fr[freq];
            const double dRange = es->range - er->range;
            int index[7] = {0, 1, 2};
            double h[7];
            for (int i = 0; i < 3; ++i)
                h[i] = es->lineOfSight[i] - er->lineOfSight[i];
            f.Update(3, index, h, (es->code[freq] - er->code[freq]) - dRange, kCodeVariance);

            // Ambiguity of this frequency: N1, or N2 = N1 - NW.
            double dAmb = f.GetState(ks + 2) - f.GetState(kr + 2);
            index[3] = ks + 2;
            index[4] = kr + 2;
            h[3] = lambda;
            h[4] = -lambda;
            int k = 5;
            if (pass == 1) {
                // On the second frequency the ambiguity is N1 - NW, hence the opposite signs of
                // h[5] and h[6]: an L1 difference of 7 and a wide lane of 3 give 4 cycles.
                dAmb -= f.GetState(ks + 32) - f.GetState(kr + 32);
                index[5] = ks + 32;
                index[6] = kr + 32;
                h[5] = -lambda;
                h[6] = lambda;
                k = 7;
            }
            const double y = lambda * (es->carrier[freq] - er->carrier[freq]) - dRange - lambda * dAmb;
            f.Update(k, index, h, y, kCarrierVariance);
            if (pass == 0)
                w.l1[w.nL1++] = BridgeAmbPair{ks + 2, kr + 2, static_cast<uint8_t>(sat)};
            else
                w.wl[w.nW++] = BridgeAmbPair{ks + 32, kr + 32, static_cast<uint8_t>(sat)};
        }
    }
    const double reference[3] = {m_referencePosition.x, m_referencePosition.y, m_referencePosition.z};
    for (int i = 0; i < 3; ++i) {
        const int index[1] = {i};
        const double h[1] = {1.0};
        f.Update(1, index, h, reference[i] - f.GetState(i), kReferenceVariance);
    }
    f.ApplyDelta();
}

// Searches the integer wide lanes and, once they are accepted, conditions the position and L1
// floats on them. A return before acceptance leaves wideAccepted false and w.a unchanged, so FixL1
// goes on with the plain floats under its stricter ratio.
void CBridgeSolver::FixWideLane(BridgeFixWork& w)
{
    CLambda* pool = Pool();
    const int nW = w.nW;
    const int na = 3 + w.nL1;
    if (pool == nullptr || nW == 0)
        return;
    PoolBlock qw(pool, nW * nW);
    if (!qw)
        return;
    // A copy, because the inversion further down overwrites it while the differenced matrix is
    // still needed. The search has to leave it intact: both the logged variances and the inversion
    // read it afterwards.
    m_filter.CopyBlock(na, na, nW, nW, w.m, qw.get());
    double floats[2 * kMaxEpochSats] = {};
    double best[2 * kMaxEpochSats];
    for (int i = 0; i < nW; ++i)
        floats[i] = w.a[na + i];
    AmbSearchResult result;
    if (pool->SearchBest2(best, nW, floats, qw.get(), result) == 0)
        return;
    Log("#Bridge Ratio check LW(%2d): [%4.1lf];", nW, result.ratio);
    for (int i = 0; i < nW; ++i)
        Log(" %4.1lf(%3d)", qw.get()[i * nW + i], w.wl[i].sat);
    Log("\n");
    if (result.ratio <= kWideLaneRatio)
        return;
    PoolBlock qaw(pool, na * nW);
    if (!qaw || m_filter.InvertInPlace(qw.get(), nW) != 0)
        return;
    m_filter.CopyBlock(0, na, na, nW, w.m, qaw.get());

    // x = a_a - Q_aW Q_W^-1 (a_W - W); floats now hold a_W - W.
    double t[kMaxEpochSats];
    double x[CFloatAmbFilter::kStates];
    CFloatAmbFilter::MatMul("NN", nW, 1, nW, 1.0, qw.get(), floats, 0.0, t);
    std::memcpy(x, w.a, sizeof(double) * na);
    CFloatAmbFilter::MatMul("NN", na, 1, nW, -1.0, qaw.get(), t, 1.0, x);
    Log("Xx: %12.3lf %12.3lf %12.3lf\n", x[0], x[1], x[2]);
    // The limits are 0.8 m in distance and 0.5 m in radius: a result 0.6 m straight above the
    // saved position passes the first and fails the second. Negating the whole condition makes a
    // NaN position fail too.
    if (!(Distance2(x, m_referencePosition) < 0.64 && std::fabs(RadiusDifference(x, m_referencePosition)) < 0.5)) {
        Log(" LW fix fail!\n");
        return;
    }
    uint8_t sats[kMaxEpochSats];
    for (int i = 0; i < nW; ++i)
        sats[i] = w.wl[i].sat;
    BuildTypedList(2, nW, sats, m_systemFlags[0], best);
    Log(" LW fixed!\n");
    w.wideAccepted = true;
    std::memcpy(w.widePosition, x, sizeof w.widePosition);

    PoolBlock reduction(pool, na * na);
    if (!reduction)
        return;
    // Q_aa - (Q_aW Q_W^-1) Q_aW', the covariance given the fixed wide lanes.
    double gain[CFloatAmbFilter::kStates * kMaxEpochSats];
    CFloatAmbFilter::MatMul("NN", na, nW, nW, 1.0, qaw.get(), qw.get(), 0.0, gain);
    CFloatAmbFilter::MatMul("NT", na, na, nW, 1.0, gain, qaw.get(), 0.0, reduction.get());
    double* Q = m_filter.DifferencedMatrix();
    // Only the leading na by na part changes, in a matrix whose rows are w.m long; averaging the
    // two halves keeps it symmetric despite rounding. FixL1 then reads the conditioned values from
    // the same places. A variance of 0.04 with a reduction of 0.01 becomes 0.03.
    for (int i = 0; i < na; ++i) {
        w.a[i] = x[i];
        for (int j = i; j < na; ++j) {
            const double r = 0.5 * (reduction.get()[i * na + j] + reduction.get()[j * na + i]);
            const double v = 0.5 * (Q[i * w.m + j] + Q[j * w.m + i]) - r;
            Q[i * w.m + j] = v;
            Q[j * w.m + i] = v;
        }
    }
}

// Searches the L1 integers on whatever FixWideLane left in w.a and the differenced matrix, then
// solves the position given them. A failed ratio or position test raises the failure count; a
// failed allocation, search or inversion does not.
void CBridgeSolver::FixL1(BridgeFixWork& w)
{
    CLambda* pool = Pool();
    const int n1 = w.nL1;
    if (pool == nullptr)
        return;
    PoolBlock q1(pool, n1 * n1);
    if (!q1)
        return;
    m_filter.CopyBlock(3, 3, n1, n1, w.m, q1.get());
    double floats[2 * kMaxEpochSats] = {};
    double best[2 * kMaxEpochSats];
    for (int i = 0; i < n1; ++i)
        floats[i] = w.a[3 + i];
    AmbSearchResult result;
    if (pool->SearchBest2(best, n1, floats, q1.get(), result) == 0) {
        Log(" Lambda search error!\n");
        return;
    }
    Log("#Bridge Ratio check L1(%2d): [%4.1lf];", n1, result.ratio);
    for (int i = 0; i < n1; ++i)
        Log(" %4.1lf(%3d)", q1.get()[i * n1 + i], w.l1[i].sat);
    Log("\n");
    const bool ratioPasses =
        (result.ratio > kL1RatioAfterWideLane && w.wideAccepted) || result.ratio > kL1Ratio;
    if (!ratioPasses) {
        ++m_filter.FailureCount();
        return;
    }
    uint8_t sats[kMaxEpochSats];
    for (int i = 0; i < n1; ++i)
        sats[i] = w.l1[i].sat;
    BuildTypedList(1, n1, sats, m_systemFlags[0], best);

    PoolBlock qp1(pool, 3 * n1);
    if (!qp1 || m_filter.InvertInPlace(q1.get(), n1) != 0)
        return;
    m_filter.CopyBlock(0, 3, 3, n1, w.m, qp1.get());
    // p = a_p - Q_p1 Q_1^-1 (a_1 - N1); floats now hold a_1 - N1.
    double t[kMaxEpochSats];
    double p[3] = {w.a[0], w.a[1], w.a[2]};
    CFloatAmbFilter::MatMul("NN", n1, 1, n1, 1.0, q1.get(), floats, 0.0, t);
    CFloatAmbFilter::MatMul("NN", 3, 1, n1, -1.0, qp1.get(), t, 1.0, p);
    Log("Xx: %12.3lf %12.3lf %12.3lf\n", p[0], p[1], p[2]);

    // The squared limits are 0.5 m from the saved position and 0.3 m from the wide-lane position.
    // Each term is a less-than test, so a NaN position is refused. The last one is skipped without
    // an accepted wide lane, since widePosition is then still zero.
    const bool accepted = std::fabs(RadiusDifference(p, m_referencePosition)) < 0.3 &&
                          Distance2(p, m_referencePosition) < 0.25 &&
                          (!w.wideAccepted || Distance2(p, w.widePosition) < 0.09);
    if (!accepted) {
        ++m_filter.FailureCount();
        Log(" L1 fix fail!\n");
        return;
    }
    AcceptFix(w, p);
}

void CBridgeSolver::AcceptFix(const BridgeFixWork& w, const double p[3])
{
    m_state = 4;
    m_solvePosition = Vec3{p[0], p[1], p[2]};
    m_filter.FailureCount() = 0;
    Log(" L1 fixed!\n");
    m_satListCount = 0;
    for (int type = 1; type <= 2; ++type) {
        const int kind = type == 1 ? kKindL1 : kKindWl;
        // The wide-lane list is read even when no wide lane was accepted, so it has to be empty by
        // then.
        for (int i = 0; i < TypedListLength(type); ++i) {
            int sat = 0;
            int value = 0;
            TypedListEntry(type, i, sat, value);
            BridgeSatEntry* e = m_slotD.FindSat(sat);
            if (e == nullptr)
                continue;
            e->bridged[kind] = 1;
            e->bridgedIntegers[kind] = value;
            if (type == 1 && e->fixed[kKindL1] && m_satListCount < kMaxEpochSats)
                m_satList[m_satListCount++] = static_cast<uint8_t>(sat);
        }
    }
    m_solveCounters[0] = TypedListLength(2);
    m_solveCounters[1] = TypedListLength(1);
    // Despite its name, the flag records here whether the wide lanes were accepted.
    m_flags[kFlagNotInMode4] = w.wideAccepted ? 1 : 0;
}

// Returns 1 once both searches have been tried, whether or not they fixed anything; an accepted
// fix shows in m_state, set to 4, and in the solved position. Returns 0 when too few satellites
// remain.
int CBridgeSolver::Fix()
{
    CFloatAmbFilter& f = m_filter;
    // ExportFloatFilter and CheckMultipath use the same filter. A nonzero accumulator count means
    // the export has packed its own states there, so the ambiguities of earlier epochs cannot be
    // carried on.
    if (f.FailureCount() > kMaxFailures || f.GetAccumulatorCount() != 0 || !f.HasStatus(0)) {
        // The next references must differ from the ones in use now.
        std::memcpy(m_systemFlags[1], m_systemFlags[0], sizeof m_systemFlags[1]);
        f.Restart(0, CFloatAmbFilter::kStates);
    }
    f.AgeSatellites();
    f.TickCountdowns();
    f.ClearCorrections();

    BridgeFixWork w;
    AdmitForFix(w);
    if (!PredictForFix(w))
        return 0;
    UpdateForFix(w);

    Log("#Step  Sol: %12.3lf %12.3lf %12.3lf\n", m_matchPosition.x, m_matchPosition.y, m_matchPosition.z);
    Log("#Saved Sol: %12.3lf %12.3lf %12.3lf\n", m_referencePosition.x, m_referencePosition.y,
        m_referencePosition.z);
    Log("#Float Sol: %12.3lf %12.3lf %12.3lf\n", f.GetState(0), f.GetState(1), f.GetState(2));
    Log("#Float Var: %12.3lf %12.3lf %12.3lf\n", f.GetCov(0, 0), f.GetCov(1, 1), f.GetCov(2, 2));

    ClearFixCounters();
    int i1[2 * kMaxEpochSats];
    int i2[2 * kMaxEpochSats];
    for (int i = 0; i < w.nL1; ++i) {
        i1[i] = w.l1[i].s;
        i2[i] = w.l1[i].r;
    }
    for (int i = 0; i < w.nW; ++i) {
        i1[w.nL1 + i] = w.wl[i].s;
        i2[w.nL1 + i] = w.wl[i].r;
    }
    const int k = w.nL1 + w.nW;
    w.m = 3 + k;
    f.DifferencedValues(k, i1, i2, w.a);
    f.DifferencedCovariance(k, i1, i2);

    // The wide lanes must go first: FixL1 reads the values conditioned here and chooses its ratio
    // limit by wideAccepted.
    FixWideLane(w);
    FixL1(w);
    return 1;
}

}  // namespace kinra
