#include "Orbit.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "BroadcastOrbit.h"
#include "GlonassOrbit.h"

namespace basalt {

namespace {

constexpr double kBroadcastReach = 7500.0;     // s from toe
constexpr double kFlightGuess = 0.075;         // s, start of the light-time iteration
constexpr int kBdsAccuracyLimit = 3;           // IODC/IODE above it: not accurate enough

bool HasNaN(const Xyz& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

double RangeTo(const Xyz& sat, const Xyz& receiver) { return Norm(Minus(sat, receiver)); }

}  // namespace

Xyz EarthRotation(int index, double range, const Xyz& p)
{
    const double th = EarthRotationRate(index) * range / kSpeedOfLight;
    const double c = std::cos(th), s = std::sin(th);
    return {p.x * c + p.y * s, p.y * c - p.x * s, p.z};
}

int COrbit::InsertOrbitSorted(std::unique_ptr<tag_OrbitEntry> entry)
{
    const int index = entry->eph.satIndex;
    if (index == 0) return 0;
    if (IsBdsSatellite(index)) entry->timeOffset = preciseBdsOffset;
    if (IsGalileoSatellite(index)) entry->timeOffset = preciseGalOffset;

    auto it = m_broadcast.begin();
    for (; it != m_broadcast.end(); ++it) {
        const tag_ServerEphemeris& e = (*it)->eph;
        if (e.satIndex < index) continue;
        if (e.satIndex > index) break;
        if (std::fabs(e.toe - entry->eph.toe) < 1e-20) {
            // The same ephemeris again: only a health warning is news.
            if (entry->eph.health != 0) (*it)->eph.health = entry->eph.health;
            return 0;
        }
        if (e.toe > entry->eph.toe) break;
    }
    if (it != m_broadcast.end()) {
        if (entry->eph.health != 0) return 0;
        m_broadcast.insert(it, std::move(entry));
        return 1;
    }
    currentWeek = entry->eph.week;
    m_broadcast.push_back(std::move(entry));
    return 1;
}

int COrbit::InsertGloOrbitSorted(std::unique_ptr<tag_GloOrbitEntry> entry)
{
    const int sat = entry->eph.satIndex;
    if (sat == 0) return 0;
    auto it = m_glonass.begin();
    for (; it != m_glonass.end(); ++it) {
        tag_TeshGloEphemeris& e = (*it)->eph;
        if (e.satIndex < sat) continue;
        if (e.satIndex > sat) break;
        if (std::fabs(e.refTime - entry->eph.refTime) < 1e-20) {
            if (entry->eph.health != 0) e.health = entry->eph.health;
            return 0;
        }
        if (e.refTime > entry->eph.refTime) break;
    }
    if (it != m_glonass.end()) {
        m_glonass.insert(it, std::move(entry));
        return 1;
    }
    glonassWeek = int16_t(entry->eph.week);
    m_glonass.push_back(std::move(entry));
    return 1;
}

void COrbit::ClearBroadcast()
{
    m_broadcast.clear();
    m_glonass.clear();
    m_knownPositions.fill(KnownPosition{});
    m_knownClocks.fill(KnownClock{});
}

Xyz COrbit::BroadcastPosition(const tag_OrbitEntry& entry, double t)
{
    const uint64_t bits = std::bit_cast<uint64_t>(t);
    const uint64_t key = (reinterpret_cast<uintptr_t>(&entry) >> 4) * 0x9E3779B97F4A7C15ull ^ bits * 0xC2B2AE3D27D4EB4Full;
    KnownPosition& known = m_knownPositions[(key >> 40) % kKnownPositions];
    if (known.entry != &entry || known.timeBits != bits) {
        known.entry = &entry;
        known.timeBits = bits;
        known.position = SatPosBroadcast(entry, t);
    }
    return known.position;
}

double COrbit::BroadcastClock(int index, const tag_OrbitEntry& entry, double t, double sqrtGm)
{
    const int sys = SystemOf(FoldIndex(index));
    if (sys != kSysGps && sys != kSysGalileo && sys != kSysBds) return 0.0;
    const uint64_t bits = std::bit_cast<uint64_t>(t);
    const uint64_t gmBits = std::bit_cast<uint64_t>(sqrtGm);
    const uint64_t key = (reinterpret_cast<uintptr_t>(&entry) >> 4) * 0x9E3779B97F4A7C15ull ^ bits * 0xC2B2AE3D27D4EB4Full;
    KnownClock& known = m_knownClocks[(key >> 40) % kKnownClocks];
    if (known.entry != &entry || known.timeBits != bits || known.gmBits != gmBits) {
        known.entry = &entry;
        known.timeBits = bits;
        known.gmBits = gmBits;
        known.clock = SatClockBroadcast(entry, t, true, sqrtGm);
    }
    return known.clock;
}

const tag_OrbitEntry* COrbit::FindBroadcast(int index, double t) const
{
    const int s = FoldIndex(index);
    const tag_OrbitEntry* best = nullptr;
    double bestGap = kBroadcastReach;
    // InsertOrbitSorted keeps the entries in satellite order: only the
    // satellite's own run is looked at, in the order of the store.
    const auto before = [](const std::unique_ptr<tag_OrbitEntry>& entry, int sat) { return entry->eph.satIndex < sat; };
    auto e = std::lower_bound(m_broadcast.begin(), m_broadcast.end(), s, before);
    for (; e != m_broadcast.end() && (*e)->eph.satIndex == s; ++e) {
        const double gap = std::fabs(FoldWeek(t - (*e)->eph.toe));
        if (gap < bestGap) {
            bestGap = gap;
            best = e->get();
        }
    }
    return best;
}

tag_GloOrbitEntry* COrbit::FindGlonass(int index, double t)
{
    tag_GloOrbitEntry* best = nullptr;
    double bestGap = 0.0;
    for (const auto& e : m_glonass) {
        if (e->eph.satIndex != index) continue;
        const double gap = std::fabs(FoldWeek(t - e->eph.refTime));
        if (!best || gap < bestGap) {
            bestGap = gap;
            best = e.get();
        }
    }
    return best;
}

double COrbit::SatClock(int index, double t, double sqrtGm) const
{
    const int s = FoldIndex(index);
    const int sys = SystemOf(s);
    if (sys != kSysGps && sys != kSysGalileo && sys != kSysBds) return 0.0;
    const tag_OrbitEntry* e = FindBroadcast(s, t);
    return e ? SatClockBroadcast(*e, t, true, sqrtGm) : 0.0;
}

double COrbit::GroupDelay(int index, double t) const
{
    const int s = FoldIndex(index);
    const int sys = SystemOf(s);
    if (sys != kSysGps && sys != kSysGalileo && sys != kSysBds) return 0.0;
    const tag_OrbitEntry* e = FindBroadcast(s, t);
    if (!e) return 0.0;
    return sys == kSysGps ? e->eph.tgd : e->eph.tgd - e->eph.tgd2;
}

bool COrbit::Covers(int index, double t, double leapSeconds)
{
    const int s = FoldIndex(index);
    if (precise.Covers(s, t)) return true;
    if (IsGlonassSatellite(s)) {
        const tag_GloOrbitEntry* g = FindGlonass(s, t);
        return g && g->eph.valid != 0 && std::fabs(GloSinceTb(*g, t, leapSeconds)) < kGloValidity;
    }
    const tag_OrbitEntry* e = FindBroadcast(s, t);
    return e && e->eph.valid != 0 && e->eph.health == 0 && std::fabs(FoldWeek(t - e->eph.toe)) < kBroadcastReach;
}

bool COrbit::HasUsableOrbit(int index, double t, double leapSeconds)
{
    if (index > 800) return true;
    if (index <= 0) return false;
    if (!Covers(index, t, leapSeconds)) return false;
    const int s = FoldIndex(index);
    if (IsGlonassSatellite(s) && !precise.Covers(s, t)) return FindGlonass(s, t)->eph.health == 0;
    return true;
}

bool COrbit::PrecisePos(int index, double t, Xyz& out) const
{
    // A block carries one time, the orbit file's GPS time, for every system:
    // no system's lookup is shifted.
    return precise.Position(index, t, out);
}

double COrbit::PreciseRelativity(int index, double t) const
{
    // Precise clocks leave out the periodic relativistic term that the
    // broadcast clock carries: -2 r.v / c, from the orbit itself.
    Xyz before, after;
    if (!PrecisePos(index, t - 0.5, before) || !PrecisePos(index, t + 0.5, after)) return 0.0;
    const Xyz r{(before.x + after.x) / 2.0, (before.y + after.y) / 2.0, (before.z + after.z) / 2.0};
    const Xyz v = Minus(after, before);   // per second
    return -2.0 * (r.x * v.x + r.y * v.y + r.z * v.z) / kSpeedOfLight;
}

bool COrbit::SatPosAt(int index, double t, double leapSeconds, Xyz& out)
{
    const int s = FoldIndex(index);
    if (precise.Covers(s, t)) return PrecisePos(s, t, out) && !IsZero(out);
    if (IsGlonassSatellite(s)) {
        tag_GloOrbitEntry* g = FindGlonass(s, t);
        if (!g) return false;
        out = GloPos(*g, t, leapSeconds);
        return !IsZero(out);
    }
    const tag_OrbitEntry* e = FindBroadcast(s, t);
    if (!e) return false;
    out = BroadcastPosition(*e, t);
    return !IsZero(out);
}

bool COrbit::SatellitePosition(int index, double t, double leapSeconds, Xyz& out)
{
    const int s = FoldIndex(index);
    out = {};
    if (precise.Covers(s, t)) {
        PrecisePos(s, t, out);
    } else if (!IsGlonassSatellite(s)) {
        if (const tag_OrbitEntry* e = FindBroadcast(s, t)) out = SatPosTable(*e, t);
    } else if (tag_GloOrbitEntry* g = FindGlonass(s, t)) {
        out = GloPos(*g, t, leapSeconds);
    }
    // A zero position is no position: the caller must not plot the geocentre.
    return !IsZero(out);
}

TransmitResult COrbit::SatPosAtTransmit(int index, bool checkBdsAccuracy, double tRecv, const Xyz& receiver,
                                        double sqrtGm, double leapSeconds)
{
    TransmitResult r;
    if (index == 0 || HasNaN(receiver)) return r;
    const int s = FoldIndex(index);
    Xyz pos;
    double rho = 0.0;

    if (precise.Covers(s, tRecv)) {
        r.clock = precise.Clock(s, tRecv - kFlightGuess);
        if (std::fabs(r.clock) <= 1e-20) return r;
        double tt = tRecv - kFlightGuess;
        for (int k = 0; k < 20; ++k) {
            if (!PrecisePos(s, tt, pos)) return r;
            rho = RangeTo(pos, receiver);
            const double next = tRecv - rho / kSpeedOfLight;
            const bool done = std::fabs(next - tt) <= 1e-13;
            tt = next;
            if (done) break;
        }
        r.clock += PreciseRelativity(s, tt);
    } else if (!IsGlonassSatellite(s)) {
        const tag_OrbitEntry* e = FindBroadcast(s, tRecv);
        if (!e) return r;
        if (checkBdsAccuracy && IsBdsSatellite(s) &&
            (e->eph.iodc > kBdsAccuracyLimit || e->eph.iode > kBdsAccuracyLimit))
            return r;
        r.clock = BroadcastClock(s, *e, tRecv, sqrtGm);
        double tt = tRecv - kFlightGuess - r.clock / kSpeedOfLight;
        for (int k = 0; k < 10; ++k) {
            // The first time depends on the receiver's time alone and comes
            // again with every pass and every station at that time; the
            // later ones follow the receiver's position.
            pos = k == 0 ? BroadcastPosition(*e, tt) : SatPosBroadcast(*e, tt);
            rho = RangeTo(pos, receiver);
            const double next = tRecv - rho / kSpeedOfLight;
            const bool done = std::fabs(next - tt) < 3e-13;
            tt = next;
            if (done) break;
        }
    } else {
        tag_GloOrbitEntry* g = FindGlonass(s, tRecv);
        if (!g) return r;
        r.clock = -GloClock(*g, tRecv, leapSeconds) * kSpeedOfLight;
        double tt = tRecv - kFlightGuess - r.clock / kSpeedOfLight;
        for (int k = 0; k < 10; ++k) {
            pos = GloPos(*g, tt, leapSeconds);
            if (IsZero(pos)) return r;
            rho = RangeTo(pos, receiver);
            const double next = tRecv - rho / kSpeedOfLight;
            const bool done = std::fabs(next - tt) < 3e-13;
            tt = next;
            if (done) break;
        }
    }
    if (IsZero(pos)) return r;
    if (IsTableIndex(index)) posCache[index] = pos;
    r.position = EarthRotation(s, rho, pos);
    r.range = RangeTo(r.position, receiver);
    r.ok = true;
    return r;
}

bool COrbit::RangeRate(int index, const Xyz& atT, double t, const Xyz& receiver, double leapSeconds, double& rate)
{
    // Both positions come from the record that gave the one at t: where the
    // next record takes over within the tenth of a second, the two
    // records' orbits (decimetres apart) had put a metre a second into the
    // rate.
    Xyz p2;
    const int s = FoldIndex(index);
    if (precise.Covers(s, t)) {
        if (!SatPosAt(index, t + 0.1, leapSeconds, p2)) return false;
    } else if (IsGlonassSatellite(s)) {
        tag_GloOrbitEntry* g = FindGlonass(s, t);
        if (!g) return false;
        p2 = GloPos(*g, t + 0.1, leapSeconds);
    } else {
        const tag_OrbitEntry* e = FindBroadcast(s, t);
        if (!e) return false;
        p2 = SatPosBroadcast(*e, t + 0.1);
    }
    if (IsZero(p2)) return false;
    const double r1 = RangeTo(EarthRotation(s, RangeTo(atT, receiver), atT), receiver);
    const double r2 = RangeTo(EarthRotation(s, RangeTo(p2, receiver), p2), receiver);
    rate = (r2 - r1) / 0.1;
    return true;
}

}  // namespace basalt
