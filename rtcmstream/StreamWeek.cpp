#include "rtcmstream/StreamWeek.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>

#include "gnsssignals/FirstBroadcastWeeks.h"
#include "rtcmstream/FrameBits.h"

namespace rtcmstream {

namespace {

constexpr double kWeekSeconds = 604800.0;
constexpr double kHalfWeekSeconds = kWeekSeconds / 2.0;
constexpr double kDaySeconds = 86400.0;
constexpr int kGpsWeekModulus = 1024;
// 1980-01-06 00:00:00 UTC in seconds since 1970-01-01 (the leap seconds
// since then move the week's turn by seconds only).
constexpr int64_t kGpsOriginUnixS = 315964800;
constexpr double kToeZero = 1e-4;
constexpr int kBdtWeekOffset = 1356;  // BDT week 0 = GPS week 1356
constexpr int kGstWeekOffset = 1024;  // Galileo week 0 = GPS week 1024
constexpr size_t kMessageHeaderBytes = 3;
// How long before its toe an ephemeris may be broadcast.
constexpr double kBroadcastBeforeToeS = 2 * 3600.0;

int FirstWeekOf(const WeekTestimony& t, int week) { return WeekNextTo(week, t.toe, t.dataSecond) - t.turnsBefore; }

int Residue(int week) { return (week % kGpsWeekModulus + kGpsWeekModulus) % kGpsWeekModulus; }

// The value given more often than any other; on a tie the earliest given
// where `settleTies`, else none. None without values.
std::optional<int> MostGiven(const std::vector<int>& values, bool settleTies) {
    std::map<int, int> counts;
    for (int v : values) ++counts[v];
    std::optional<int> best;
    int bestCount = 0;
    bool tied = false;
    for (int v : values) {
        if (v == best) continue;
        if (counts[v] > bestCount) {
            best = v;
            bestCount = counts[v];
            tied = false;
        } else if (counts[v] == bestCount) {
            tied = true;
        }
    }
    if (tied && !settleTies) return std::nullopt;
    return best;
}

// Whether a record's week field may name the week before its toe's: a toe
// in the first hours of a week is broadcast from the last hours of the week
// before, and senders write either the week of transmission (as the signal
// gives it) or the toe's own week (as receivers that move the week with the
// toe do). Such a record says the data's week only to one week. Records of
// navigation files carry the toe's week.
bool ToeWeekUncertain(const WeekTestimony& t) { return t.beside && t.toe < kBroadcastBeforeToeS; }

// Whether a record met beside data can be current for them.
bool CanBeCurrent(const WeekTestimony& t) {
    if (!t.beside) return true;
    const double apart = std::fabs(t.toe - t.dataSecond);
    return std::min(apart, kWeekSeconds - apart) <= kCurrentEphemerisS;
}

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

std::optional<int> FirstDataWeek(const std::vector<WeekTestimony>& testimonies, int nowWeek, bool* byWholeWeek) {
    // Every ephemeris votes for the first data's week modulo 1024, the most
    // a GPS record can say; the whole weeks of Galileo and BDS records pick
    // the era. One record of another stream, or a damaged one, is outvoted
    // by the stream's own instead of moving every GPS week 1024 weeks.
    // Records whose toe lies in a week's first hours give the week only
    // where no other current record does: beside data around the week's
    // turn they would give a week to either side of it.
    const bool certainOnes = std::any_of(testimonies.begin(), testimonies.end(), [](const WeekTestimony& t) {
        return CanBeCurrent(t) && !ToeWeekUncertain(t);
    });
    std::vector<int> residues, whole;
    for (const WeekTestimony& t : testimonies) {
        if (!CanBeCurrent(t) || (certainOnes && ToeWeekUncertain(t))) continue;
        if (t.tenBit) {
            // A toe at the week's first second: broadcast in the week before.
            residues.push_back(Residue(FirstWeekOf(t, t.week + (t.toe < kToeZero ? 1 : 0))));
            continue;
        }
        const int week = FirstWeekOf(t, t.week);
        if (week > nowWeek) continue;  // no data lie after today
        residues.push_back(Residue(week));
        whole.push_back(week);
    }
    const std::optional<int> residue = MostGiven(residues, false);
    if (!residue) return std::nullopt;
    std::vector<int> agreeing;
    for (int week : whole)
        if (Residue(week) == *residue) agreeing.push_back(week);
    if (byWholeWeek) *byWholeWeek = !agreeing.empty();
    // Whole weeks 1024 apart: the era most of them give, the first met on a tie.
    if (const std::optional<int> week = MostGiven(agreeing, true)) return week;
    return FullGpsWeekUpTo(*residue, nowWeek);
}

std::optional<int> DaysAfterGuess(const std::vector<WeekTestimony>& testimonies) {
    std::vector<int> days;
    for (const WeekTestimony& t : testimonies)
        for (int day = 0; t.beside && day < 7; ++day) {
            WeekTestimony moved = t;
            moved.dataSecond = std::fmod(t.dataSecond + day * kDaySeconds, kWeekSeconds);
            if (!CanBeCurrent(moved)) continue;
            days.push_back(day);
            break;
        }
    return MostGiven(days, false);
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
