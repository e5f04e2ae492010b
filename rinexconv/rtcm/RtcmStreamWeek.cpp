#include "rtcm/RtcmStreamWeek.h"

#include <chrono>
#include <map>

#include "api/BitReader.h"
#include "gnsssignals/FirstBroadcastWeeks.h"

namespace obsmill {

namespace {
constexpr double kWeekS = 604800.0;
constexpr double kHalfWeekS = 302400.0;
constexpr int kGpsWeekModulus = 1024;
// 1980-01-06 00:00:00 UTC in seconds since 1970-01-01 (the leap seconds
// since then move the week's turn by seconds only).
constexpr int64_t kGpsOriginUnixS = 315964800;
constexpr double kToeZero = 1e-4;
constexpr int kBdtWeekOffset = 1356;   // BDT week 0 = GPS week 1356
constexpr int kGstWeekOffset = 1024;   // Galileo week 0 = GPS week 1024

bool PlausibleOrbit(uint64_t health, double sqrtA) { return health == 0 && sqrtA >= 4000.0 && sqrtA <= 7000.0; }

double SqrtA(const uint8_t* frame, size_t n, int pos) { return double(GetBits(frame, n, pos, 32)) / 524288.0; }

int FirstWeekOf(const WeekTestimony& t, int week) {
    return WeekNextTo(week, t.toe, t.dataSecond) - t.turnsBefore;
}

int Residue(int week) { return (week % kGpsWeekModulus + kGpsWeekModulus) % kGpsWeekModulus; }

std::optional<int> MostGiven(const std::vector<int>& values) {
    std::map<int, int> counts;
    for (int v : values) ++counts[v];
    std::optional<int> best;
    int bestCount = 0;
    for (int v : values)
        if (counts[v] > bestCount) {
            best = v;
            bestCount = counts[v];
        }
    return best;
}
}  // namespace

int CurrentGpsWeek() {
    const int64_t unixS =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return int((unixS - kGpsOriginUnixS) / int64_t(kWeekS));
}

int FullGpsWeekUpTo(int week10, int lastWeek) {
    int week = week10 % kGpsWeekModulus + lastWeek / kGpsWeekModulus * kGpsWeekModulus;
    if (week > lastWeek) week -= kGpsWeekModulus;
    return week;
}

int WeekNextTo(int week, double second, double secondOfWeek) {
    const double ahead = secondOfWeek - second;
    if (ahead < -kHalfWeekS) return week + 1;
    if (ahead > kHalfWeekS) return week - 1;
    return week;
}

std::optional<int> FirstDataWeek(const std::vector<WeekTestimony>& testimonies, int nowWeek) {
    // Every ephemeris votes for the first data's week modulo 1024, the most
    // a GPS record can say; the whole weeks of Galileo and BDS records pick
    // the era. One record of another stream, or a damaged one, is outvoted
    // by the stream's own instead of moving every GPS week 1024 weeks.
    std::vector<int> residues, whole;
    for (const WeekTestimony& t : testimonies) {
        if (t.tenBit) {
            // A toe at the week's first second: broadcast in the week before.
            residues.push_back(Residue(FirstWeekOf(t, t.week + (t.toe < kToeZero ? 1 : 0))));
            continue;
        }
        const int week = FirstWeekOf(t, t.week);
        if (week > nowWeek) continue;   // no data lie after today
        residues.push_back(Residue(week));
        whole.push_back(week);
    }
    const std::optional<int> residue = MostGiven(residues);
    if (!residue) return std::nullopt;
    std::vector<int> agreeing;
    for (int week : whole)
        if (Residue(week) == *residue) agreeing.push_back(week);
    if (const std::optional<int> week = MostGiven(agreeing)) return week;
    return FullGpsWeekUpTo(*residue, nowWeek);
}

std::optional<WeekTestimony> EphemerisWeek(const uint8_t* frame, size_t n, int type) {
    WeekTestimony t;
    switch (type) {
    case 1019:
        if (n * 8 < 24 + 488 || !PlausibleOrbit(GetBits(frame, n, 504, 6), SqrtA(frame, n, 280))) return std::nullopt;
        t.week = int(GetBits(frame, n, 42, 10));
        t.tenBit = true;
        t.toe = double(GetBits(frame, n, 312, 16)) * 16.0;
        return t;
    case 63:
    case 1042:
        if (n * 8 < 24 + 511 || !PlausibleOrbit(GetBits(frame, n, 534, 1), SqrtA(frame, n, 291))) return std::nullopt;
        t.week = int(GetBits(frame, n, 42, 13)) + kBdtWeekOffset;
        if (t.week < gnsssignals::kBdsFirstBroadcastGpsWeek) return std::nullopt;
        t.toe = double(GetBits(frame, n, 323, 17)) * 8.0;
        return t;
    case 1045:
    case 1046: {
        // The two Galileo messages agree up to toe; the signal health that
        // counts sits after the group delays, E5a (F/NAV) or E1-B (I/NAV).
        const uint64_t health = type == 1045 ? GetBits(frame, n, 510, 2) : GetBits(frame, n, 523, 2);
        if (n * 8 < (type == 1045 ? 24u + 496u : 24u + 504u) || !PlausibleOrbit(health, SqrtA(frame, n, 286)))
            return std::nullopt;
        t.week = int(GetBits(frame, n, 42, 12)) + kGstWeekOffset;
        if (t.week < gnsssignals::kGalileoFirstBroadcastGpsWeek) return std::nullopt;
        t.toe = double(GetBits(frame, n, 318, 14)) * 60.0;
        return t;
    }
    default: return std::nullopt;
    }
}

std::optional<double> MsmMessageSecond(const uint8_t* frame, size_t n, int type, int gpsUtcOffsetS) {
    const int kind = type % 10;
    if (kind < 1 || kind > 7 || n * 8 < 78) return std::nullopt;
    double t = 0.0;
    switch (type / 10 * 10) {
    case 1070:
    case 1090:
    case 1100:
    case 1110:
    case 1130: t = double(GetBits(frame, n, 48, 30)) * 0.001; break;
    case 1120: t = double(GetBits(frame, n, 48, 30)) * 0.001 + 14.0; break;
    case 1080:
        t = double(GetBits(frame, n, 48, 3)) * 86400.0 + double(GetBits(frame, n, 51, 27)) * 0.001 - 10800.0 +
            gpsUtcOffsetS;
        break;
    default: return std::nullopt;
    }
    if (t < 0.0) t += kWeekS;
    if (t >= kWeekS) t -= kWeekS;
    return t;
}

}  // namespace obsmill
