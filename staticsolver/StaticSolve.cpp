#include "StaticSolve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "BroadcastOrbit.h"
#include "SolverCallback.h"

namespace basalt {

namespace {
constexpr int kErrNoMemory = -7003;
}

void CStaticSolve::Configure(const tagSOLVEINFO& info, void* ownerIn)
{
    owner = ownerIn;
    std::memcpy(&settings, &info, sizeof settings);
    systemMask = settings.systemMask;
    // BDS time always runs 14 s behind GPS time; a record that leaves the
    // offset at 0 would put every BDS orbit some 40 km off, so 0 keeps the default.
    if (settings.bdsTimeOffsetS != 0.0 && std::isfinite(settings.bdsTimeOffsetS))
        bdsTimeOffset = settings.bdsTimeOffsetS;
    galTimeOffset = settings.galTimeOffsetS;
    orbit.preciseBdsOffset = bdsTimeOffset;
    orbit.preciseGalOffset = galTimeOffset;
    baseFileKind = settings.baseFileKind;
    roverFileKind = settings.roverFileKind;
    // Receivers of different makes (or both of kind 1) carry a code bias
    // between them; the station blocks give it in hundredths of a metre.
    if (baseFileKind != roverFileKind || (baseFileKind == 1 && roverFileKind == 1))
        stationBiasDiff = (settings.rover.codeBias - settings.base.codeBias) / 100.0;
    else
        stationBiasDiff = 0.0;
    extraOptionFlag = settings.roverConstraint;
    if (extraOptionFlag != 0) extraOptionValue = settings.roverConstraintDivisor;
}

int32_t CStaticSolve::SetParameter(uint16_t id, uint32_t value)
{
    const auto byte = [value](int k) { return int32_t((value >> (8 * k)) & 0xFFu); };
    switch (id) {
    case kParamCheck260: return value == 260 ? 1 : 0;
    case kParamCheck256:
    case kParamCheck256b: return value == 256 ? 1 : 0;
    case kParamCheck60: return value == 60 ? 1 : 0;
    case kParamCheck801: return value == 801 ? 1 : 0;
    case kParamAccept6:
    case kParamAccept7: return 1;
    case kParamSystemMask: systemMask = value; return 1;
    case kParamThresholds1to3:
        for (int k = 0; k < 3; ++k) signalThresholds[k] = byte(k);
        return 1;
    case kParamThresholds4to6:
        for (int k = 0; k < 3; ++k) signalThresholds[3 + k] = byte(k);
        return 1;
    case kParamThresholds10to11:
        for (int k = 0; k < 2; ++k) signalThresholds[9 + k] = byte(k);
        return 1;
    case kParamThresholds7to9:
        for (int k = 0; k < 3; ++k) signalThresholds[6 + k] = byte(k);
        return 1;
    case kParamSpare: spareParameter = int32_t(value); return 1;
    default: return 0;
    }
}

int CStaticSolve::SetStaticFreq(int sat, int f1Hz, int f2Hz, int f3Hz)
{
    carriers.SetCarriers(sat, double(f1Hz), double(f2Hz), double(f3Hz));
    return 0;
}

int CStaticSolve::CreateSatArray(uint16_t n, const uint16_t* sats)
{
    const int count = int16_t(n);   // the count is a signed 16-bit value to the caller
    if (count < 1 || !sats) return 0;
    int made = 0;
    for (int k = 0; k < count; ++k) {
        auto* marker = new (std::nothrow) CSateMarker(sats[k]);
        if (!marker) break;
        try {
            markers.emplace_back(marker);
        } catch (const std::bad_alloc&) {
            delete marker;
            break;
        }
        ++made;
    }
    return made > 0 ? 1 : 0;
}

CSateMarker* CStaticSolve::FindSatelliteMarker(int sat)
{
    for (const auto& m : markers)
        if (m->Sat() == sat) return m.get();
    return nullptr;
}

void CStaticSolve::AddResult(const tag_ServerResult& row)
{
    if (!results.empty() && results.back().solutionType == row.solutionType)
        results.back() = row;
    else
        results.push_back(row);
}

int CStaticSolve::GetResult(int i, tag_ServerResult* out) const
{
    if (!out || i < 0 || size_t(i) >= results.size()) return 0;
    std::memcpy(out, &results[size_t(i)], sizeof *out);
    return 1;
}

int CStaticSolve::GetResidual(int i, tag_ServerResidual* out) const
{
    if (!out || i < 0 || size_t(i) >= residuals.size()) return 0;
    std::memcpy(out, residuals[size_t(i)].get(), sizeof *out);
    return 1;
}

int CStaticSolve::GetResidualAbstract(int i) const
{
    if (i < 0 || size_t(i) >= residuals.size()) return 0;
    return residuals[size_t(i)]->satCount;
}

int CStaticSolve::GetPositionError(int i, tag_ServerPosition* out) const
{
    if (!out || i < 0 || size_t(i) >= positions.size()) return 0;
    std::memcpy(out, &positions[size_t(i)], sizeof *out);
    return 1;
}

int CStaticSolve::GetSatelliteUsedAbstract(int sat)
{
    const CSateMarker* m = FindSatelliteMarker(sat);
    if (!m) return 0;
    return int(std::min(m->codes.size(), m->values.size()));
}

int CStaticSolve::GetSatelliteUsedMsg(int sat, uint16_t* codes, uint32_t* values)
{
    const CSateMarker* m = FindSatelliteMarker(sat);
    if (!m || !codes || !values) return 0;
    const size_t n = std::min(m->codes.size(), m->values.size());
    std::copy_n(m->codes.begin(), n, codes);
    std::copy_n(m->values.begin(), n, values);
    return int(n);
}

int CStaticSolve::NoMemory(int satIndex)
{
    report.errorCode = kErrNoMemory;
    report.errorValue = satIndex;
    return kErrNoMemory;
}

int CStaticSolve::AddBroadcastEphemeris(const tag_ServerEphemeris& eph)
{
    std::unique_ptr<tag_OrbitEntry> entry(new (std::nothrow) tag_OrbitEntry());
    if (!entry) return NoMemory(eph.satIndex);
    std::memcpy(&entry->eph, &eph, sizeof eph);
    BuildOrbitTable(*entry, SqrtGm());
    try {
        orbit.InsertOrbitSorted(std::move(entry));   // an entry the store does not keep is freed there
    } catch (const std::bad_alloc&) {
        return NoMemory(eph.satIndex);
    }
    ++ephemerisCount;
    orbitSatFlags[eph.satIndex] = 1;
    return ephemerisCount;
}

int CStaticSolve::AddGlonassEphemeris(const tag_TeshGloEphemeris& eph)
{
    std::unique_ptr<tag_GloOrbitEntry> entry(new (std::nothrow) tag_GloOrbitEntry());
    if (!entry) return NoMemory(eph.satIndex);
    std::memcpy(&entry->eph, &eph, sizeof eph);
    try {
        orbit.InsertGloOrbitSorted(std::move(entry));
    } catch (const std::bad_alloc&) {
        return NoMemory(eph.satIndex);
    }
    ++ephemerisCount;
    orbitSatFlags[eph.satIndex] = 1;
    carriers.SetGlonassChannel(eph.satIndex, int16_t(eph.channelPlus7));
    return ephemerisCount;
}

int CStaticSolve::SendEpochOrbit(int32_t index, uint16_t n, const uint16_t* sats, const tagEpochOrbit* block)
{
    if (!orbit.precise.SendEpochOrbit(index, n, sats, block)) return 0;
    if (index == 0)
        for (int k = 0; k < n; ++k)
            if (sats[k] >= 1 && IsTableIndex(sats[k])) orbitSatFlags[sats[k]] = 1;
    return 1;
}

int CStaticSolve::GetSatellitePos(int sat, double t, double* x, double* y, double* z)
{
    Xyz p;
    if (!x || !y || !z || !orbit.SatellitePosition(sat, t, leapSeconds, p)) return 0;
    *x = p.x;
    *y = p.y;
    *z = p.z;
    return 1;
}

void CStaticSolve::Notify(int kind, uintptr_t a, uintptr_t b) const
{
    if (SolveCallback cb = CurrentSolveCallback()) cb(owner, kind, a, b);
}

}  // namespace basalt
