#include "rtcmstream/StreamWeek.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "gnsssignals/FirstBroadcastWeeks.h"
#include "rtcmstream/FrameBits.h"

namespace rtcmstream {

namespace {

constexpr double kWeekSeconds = 604800.0;
constexpr double kHalfWeekSeconds = kWeekSeconds / 2.0;
constexpr int kGpsWeekModulus = 1024;
// 1980-01-06 00:00:00 UTC in seconds since 1970-01-01 (the leap seconds
// since then move the week's turn by seconds only).
constexpr int64_t kGpsOriginUnixS = 315964800;
constexpr int kBdtWeekOffset = 1356;  // BDT week 0 = GPS week 1356
constexpr int kGstWeekOffset = 1024;  // Galileo week 0 = GPS week 1024
constexpr size_t kMessageHeaderBytes = 3;

// Where an ephemeris message keeps what dates it: the standard's field
// positions (bits from the preamble) and the length of its body.
struct EphemerisLayout {
    int number;
    size_t bodyBits;
    int weekBits;
    int weekOffset;
    size_t sqrtABit;
    size_t toeBit;
    int toeBits;
    double toeUnitS;
    size_t healthBit;
    int healthBits;
    WeekSystem system;
};
constexpr EphemerisLayout kLayouts[] = {
    {1019, 488, 10, 0, 280, 312, 16, 16.0, 504, 6, WeekSystem::Gps},
    {1042, 511, 13, kBdtWeekOffset, 291, 323, 17, 8.0, 534, 1, WeekSystem::Bds},
    {63, 511, 13, kBdtWeekOffset, 291, 323, 17, 8.0, 534, 1, WeekSystem::Bds},
    // The two Galileo messages agree up to toe; the signal health that
    // counts sits after the group delays, E5a (F/NAV) or E1-B (I/NAV).
    {1045, 496, 12, kGstWeekOffset, 286, 318, 14, 60.0, 510, 2, WeekSystem::Galileo},
    {1046, 504, 12, kGstWeekOffset, 286, 318, 14, 60.0, 523, 2, WeekSystem::Galileo},
};
constexpr size_t kWeekBit = 42;

}  // namespace

int CurrentGpsWeek() {
    const int64_t unixS =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return static_cast<int>((unixS - kGpsOriginUnixS) / static_cast<int64_t>(kWeekSeconds));
}

int FullGpsWeekUpTo(int week10, int lastWeek) {
    int week = week10 % kGpsWeekModulus + lastWeek / kGpsWeekModulus * kGpsWeekModulus;
    if (week > lastWeek) week -= kGpsWeekModulus;
    return week;
}

int WeekNextTo(int week, double second, double secondOfWeek) {
    const double ahead = secondOfWeek - second;
    if (ahead < -kHalfWeekSeconds) return week + 1;
    if (ahead > kHalfWeekSeconds) return week - 1;
    return week;
}

bool WeekWasBroadcast(WeekSystem system, int gpsWeek) {
    switch (system) {
    case WeekSystem::Galileo: return gpsWeek >= gnsssignals::kGalileoFirstBroadcastGpsWeek;
    case WeekSystem::Bds: return gpsWeek >= gnsssignals::kBdsFirstBroadcastGpsWeek;
    case WeekSystem::Gps: return true;
    }
    return true;
}

bool CanBeCurrent(const WeekTestimony& t) {
    if (!t.beside) return true;
    const double apart = std::fabs(t.toe - t.dataSecond);
    return std::min(apart, kWeekSeconds - apart) <= kCurrentEphemerisS;
}

std::optional<WeekTestimony> EphemerisTestimony(std::span<const uint8_t> message) {
    const int number = MessageNumber(message);
    for (const EphemerisLayout& l : kLayouts) {
        if (l.number != number) continue;
        if (message.size() < kMessageHeaderBytes || (message.size() - kMessageHeaderBytes) * 8 < l.bodyBits)
            return std::nullopt;
        const double sqrtA = Bits(message, l.sqrtABit, 32) / 524288.0;
        if (Bits(message, l.healthBit, l.healthBits) != 0 || sqrtA < 4000.0 || sqrtA > 7000.0) return std::nullopt;
        WeekTestimony t;
        t.week = static_cast<int>(Bits(message, kWeekBit, l.weekBits)) + l.weekOffset;
        t.tenBit = l.system == WeekSystem::Gps;
        t.toe = Bits(message, l.toeBit, l.toeBits) * l.toeUnitS;
        if (!WeekWasBroadcast(l.system, t.week)) return std::nullopt;
        return t;
    }
    return std::nullopt;
}

}  // namespace rtcmstream
