// Widening a solved bridge set to every usable satellite of slot D, and
// the checks of bridged integers against geometry, ionosphere and the
// ambiguity map.
#include "ambiguity/BridgeSolver.h"

#include "CarrierMath.h"
#include "SatIndex.h"

#include <cmath>

namespace kinra {

namespace {

constexpr double kAbsent = 1e-20;
constexpr int kGlonass = 4;
constexpr int kWeakSignal = 27;
constexpr double kAgreeLimit = 0.3;     // cycles
constexpr double kMaxConsistencySigma = 0.05;
constexpr int kTrustedValue = 10000;

double Dot3(const double* a, const Vec3& b) { return a[0] * b.x + a[1] * b.y + a[2] * b.z; }

double Distance2(const Vec3& a, const Vec3& b)
{
    const Vec3 d = a.Minus(b);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

}  // namespace

int CBridgeSolver::ExtendList(bool wideLane, double sigma, uint8_t* sats, double* values, const Vec3& offset)
{
    if (sigma > 0.2)
        return 0;
    const int kind = wideLane ? kKindWl : kKindL1;
    const double limit = wideLane ? 0.2 : 0.3;
    uint8_t listSats[kMaxEpochSats] = {};
    int listValues[kMaxEpochSats] = {};
    int length = 0;
    const BridgeSatEntry* ref = nullptr;
    const BridgeSatEntry* lastUsed = nullptr;
    double q0 = 0.0;
    double p0 = 0.0;
    double lambda = 0.0;
    const int count = m_slotD.count < kMaxEpochSats ? m_slotD.count : kMaxEpochSats;
    for (int i = 0; i < count; ++i) {
        const BridgeSatEntry& e = m_slotD.entries[i];
        const int g = SatSystemOf(e.satellite);
        if (g == kGlonass || g < 0 || !e.used || !e.valid[0] || e.signal[0] <= kWeakSignal)
            continue;
        if (wideLane && (!e.valid[1] || e.signal[1] <= kWeakSignal))
            continue;
        const bool refOfOtherSystem = ref == nullptr || SatSystemOf(ref->satellite) != g;
        if (e.bridged[kind] && refOfOtherSystem) {
            ref = &e;
        } else if (refOfOtherSystem) {
            ref = &e;
            for (int j = 0; j < count; ++j) {
                const BridgeSatEntry& c = m_slotD.entries[j];
                if (c.used && c.bridged[kind] && SatSystemOf(c.satellite) == g) {
                    ref = &c;
                    break;
                }
            }
        }
        int32_t f[3];
        if (ref != lastUsed) {
            if (std::fabs(ref->carrier[0]) < kAbsent || (wideLane && std::fabs(ref->carrier[1]) < kAbsent))
                continue;
            GetCarriers(ref->satellite, f);
            lambda = wideLane ? kSpeedOfLight / (static_cast<double>(f[0]) - f[1]) : kSpeedOfLight / f[0];
            q0 = Dot3(ref->lineOfSight, offset) + ref->range;
            p0 = wideLane ? (ref->carrier[0] - ref->carrier[1]) * lambda : ref->carrier[0] * lambda;
            lastUsed = ref;
        }
        if (length >= kMaxEpochSats)
            break;
        if (!e.bridged[kind]) {
            const double q = Dot3(e.lineOfSight, offset) + e.range;
            const double p = wideLane ? (e.carrier[0] - e.carrier[1]) * lambda : e.carrier[0] * lambda;
            const double x = (p - p0 - q + q0) / lambda;
            const int N = RoundToInt(x);
            if (std::fabs(x - N) < limit) {
                listSats[length] = e.satellite;
                listValues[length++] = N;
            }
        } else if (ref->bridged[kind]) {
            listSats[length] = e.satellite;
            listValues[length++] = e.bridgedIntegers[kind] - ref->bridgedIntegers[kind];
        }
    }
    for (int i = 0; i < length; ++i) {
        sats[i] = listSats[i];
        values[i] = listValues[i];
    }
    return length;
}

int CBridgeSolver::ExtendWideLane(double sigma, int /*n*/, uint8_t* sats, double* values, Vec3 offset)
{
    return ExtendList(true, sigma, sats, values, offset);
}

int CBridgeSolver::ExtendL1(double sigma, int /*n*/, uint8_t* sats, double* values, Vec3 offset)
{
    return ExtendList(false, sigma, sats, values, offset);
}

bool CBridgeSolver::PositionsAgree(Vec3 first, Vec3 second) const
{
    const double d2 = Distance2(first, second);
    if (d2 < 0.04)
        return true;
    return Distance2(m_referencePosition, second) < 0.04 && d2 < 0.09;
}

int CBridgeSolver::CheckL1Consistency(int n, const uint8_t* sats, int value, double dx, double dy, double dz,
                                      double sigma)
{
    if (sigma > kMaxConsistencySigma)
        return 0;
    if (value > kTrustedValue)
        return 1;
    const Vec3 offset{dx, dy, dz};
    const double t = m_slotD.time;
    // Per system group: the satellites and their values against the group's
    // reference (value 0).
    uint8_t groupSats[kMaxEpochSats] = {};
    double groupValues[kMaxEpochSats] = {};
    int groupStart[kSystemCount + kMaxEpochSats] = {};
    int groups = 0;
    int k = 0;
    int groupSystem = -1;
    double q0 = 0.0;
    double i0 = 0.0;
    double s0 = 0.0;
    double p0 = 0.0;
    double lambda = 0.0;
    for (int j = 0; sats != nullptr && j < n && k < kMaxEpochSats; ++j) {
        const int sat = sats[j];
        const BridgeSatEntry* e = m_slotD.FindSat(sat);
        if (e == nullptr || !e->fixed[kKindL1] || !e->bridged[kKindL1])
            continue;
        BridgeSatReading r;
        // An active state with frequency 1 and the epoch's geometry cached;
        // without the geometry the satellite is skipped, and it cannot open
        // its system's group either.
        if (m_satSource == nullptr || !m_satSource->ReadSat(sat, t, r) || !r.valid[0])
            continue;
        const int g = SatSystemOf(sat);
        const double N = e->bridgedIntegers[kKindL1] + e->l1Value - e->integers[0];
        const double q = Dot3(r.lineOfSight, offset) + r.range;
        if (g != groupSystem) {
            int32_t f[3];
            GetCarriers(sat, f);
            if (f[0] == 0)
                continue;
            lambda = kSpeedOfLight / f[0];
            groupSystem = g;
            q0 = q;
            i0 = r.iono;
            s0 = r.secondValue;
            p0 = (r.carrier[0] - N) * lambda;
            groupStart[groups++] = k;
            groupSats[k] = static_cast<uint8_t>(sat);
            groupValues[k++] = 0.0;
            continue;
        }
        if (std::fabs(r.secondValue - s0) > 0.2)
            continue;
        groupSats[k] = static_cast<uint8_t>(sat);
        groupValues[k++] = ((r.carrier[0] - N) * lambda - p0 - q + q0 + r.iono - i0) / lambda;
    }
    groupStart[groups] = k;

    // Per group the value most others agree with.
    double winner[kSystemCount + kMaxEpochSats] = {};
    int total = 0;
    for (int gi = 0; gi < groups; ++gi) {
        const int begin = groupStart[gi];
        const int end = groupStart[gi + 1];
        int best = 0;
        for (int a = begin; a < end; ++a) {
            int agree = 0;
            for (int b = begin; b < end; ++b)
                agree += std::fabs(groupValues[b] - groupValues[a]) <= kAgreeLimit ? 1 : 0;
            if (agree > best) {
                best = agree;
                winner[gi] = groupValues[a];
            }
            if (agree == end - begin)
                break;
        }
        total += best;
    }
    if (k - total >= k / 4)
        return 0;

    m_satListCount = 0;
    for (int gi = 0; gi < groups; ++gi) {
        for (int j = groupStart[gi]; j < groupStart[gi + 1]; ++j) {
            if (std::fabs(groupValues[j] - winner[gi]) <= kAgreeLimit) {
                m_satList[m_satListCount++] = groupSats[j];
                continue;
            }
            BridgeSatEntry* e = m_slotD.FindSat(groupSats[j]);
            if (e != nullptr)
                e->bridged[kKindEwl] = e->bridged[kKindWl] = e->bridged[kKindL1] = 0;
        }
    }
    return 1;
}

int CBridgeSolver::LogIonoCheck(int n, const uint8_t* sats)
{
    Log("## Bridge Check Iono:\n");
    int system = -1;
    double g0 = 0.0;
    for (int j = 0; sats != nullptr && j < n; ++j) {
        const int sat = sats[j];
        if (!IsSatIndex(sat))
            continue;
        const BridgeSatEntry* e = m_slotD.FindSat(sat);
        if (e == nullptr || !e->valid[0] || !e->bridged[kKindL1] || !e->bridged[kKindWl])
            continue;
        int32_t f[3];
        GetCarriers(sat, f);
        if (f[0] == 0 || f[1] == 0)
            continue;
        const double n1 = e->bridgedIntegers[kKindL1];
        const double g = (e->carrier[0] - n1) * kSpeedOfLight / f[0] -
                         (e->carrier[1] - n1 + e->bridgedIntegers[kKindWl]) * kSpeedOfLight / f[1];
        const int system0 = SatSystemOf(sat);
        if (system0 != system) {
            system = system0;
            g0 = g;
            continue;
        }
        Log("# %3d %10.3lf\n", sat, g - g0);
    }
    return 1;
}

bool CBridgeSolver::WideLaneFromEwl(int selector, int system, int f1k, int f2k, int f3k, double ewlRange,
                                    int ewlInteger, double d1, double d2, double d3, double tolerance, int* out)
{
    static constexpr int kA[4] = {-6, 4, -3, -6};
    static constexpr int kB[4] = {5, -5, 2, 5};
    if (system < 0 || system > 3 || out == nullptr)
        return false;
    const int a = kA[system];
    const int b = kB[system];
    double F = 0.0;
    double phi = 0.0;
    if (selector == 1) {
        F = static_cast<double>(a) * f1k + f2k + static_cast<double>(b) * f3k;
        phi = a * d1 + d2 + b * d3;
    } else {
        F = static_cast<double>(a) * f2k + f1k + static_cast<double>(b) * f3k;
        phi = a * d2 + d1 + b * d3;
    }
    F *= 1000.0;
    if (F == 0.0)
        return false;
    const double lambda = kSpeedOfLight / F;
    const double x = phi - ewlRange / lambda;
    const int r = RoundToInt(x);
    *out = b * ewlInteger + r;
    return std::fabs(x - r) < tolerance;
}

bool CBridgeSolver::GetStoredInteger(int sat, int kind, int* value, int* slot) const
{
    if (!IsSatIndex(sat))
        return false;
    const int s = m_ambMap.slotOfSat[sat];
    if (slot != nullptr)
        *slot = s;
    if (s == SatSlotMap::kNoSlot || s >= kMaxEpochSats)
        return false;
    if (kind == 1 && m_ambMap.l1Flag[s]) {
        if (value != nullptr)
            *value = m_ambMap.l1Integer[s];
        return true;
    }
    if (kind == 2 && m_ambMap.wlFlag[s]) {
        if (value != nullptr)
            *value = m_ambMap.wlInteger[s];
        return true;
    }
    return false;
}

uint8_t CBridgeSolver::CheckStoredAmbs() const
{
    // Within each system the bridged integers and the engine's held bridge
    // values must differ by one common integer.
    auto pass = [this](bool wideLane) {
        int total = 0;
        int followers = 0;
        int system = -1;
        int distinct[kMaxEpochSats] = {};
        int distinctCount = 0;
        const int kind = wideLane ? kKindWl : kKindL1;
        for (int i = 0; i < m_slotD.count && i < kMaxEpochSats; ++i) {
            const BridgeSatEntry& e = m_slotD.entries[i];
            BridgeSatReading r;
            if (!e.used || m_satSource == nullptr || !m_satSource->ReadSat(e.satellite, m_slotD.time, r))
                continue;
            if (!e.bridged[kind] || !e.fixed[kind] || !(wideLane ? r.wlBridgeSet : r.l1BridgeSet))
                continue;
            const int v = wideLane ? RoundToInt(e.bridgedIntegers[kKindWl] + e.integers[1] - e.integers[0] + e.wlValue -
                                                r.wlBridge)
                                   : RoundToInt(e.bridgedIntegers[kKindL1] - e.integers[0] + e.l1Value - r.l1Bridge);
            const int g = SatSystemOf(e.satellite);
            if (g != system) {
                if (system >= 0)
                    total += distinctCount - 1;
                system = g;
                distinctCount = 0;
            } else {
                ++followers;
            }
            bool seen = false;
            for (int j = 0; j < distinctCount; ++j)
                seen = seen || distinct[j] == v;
            if (!seen)
                distinct[distinctCount++] = v;
        }
        if (system >= 0)
            total += distinctCount - 1;
        return total == 0 || (total == 1 && followers > 6);
    };
    return (pass(false) && pass(true)) ? 1 : 0;
}

int CBridgeSolver::ProbeWideLane(const Vec3& /*position*/)
{
    Log("-- Bridge Sovle LW:");
    return 1;
}

double SectorElevationWeight(double angleDeg, int azimuth, int /*unused*/, int sector, uint8_t* inSector)
{
    const int first = sector / 1000;
    const int last = sector % 1000;
    uint8_t inside = 0;
    if (last < first)
        inside = (azimuth > first || azimuth < last) ? 1 : 0;
    else if (last > first)
        inside = (azimuth > first && azimuth < last) ? 1 : 0;
    if (inSector != nullptr)
        *inSector = inside;
    const double a = angleDeg * M_PI / 180.0;
    const double s = std::sin(a);
    const double c = std::cos(a);
    return s * s + 0.3 * c * c;
}

}  // namespace kinra
