#include "obsio/RtcmStreamWeek.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "core/GnssTime.h"
#include "core/Satellites.h"
#include "gnsssignals/FirstBroadcastWeeks.h"
#include "obsio/EphemerisDecoders.h"

namespace {

constexpr double kHalfWeekS = kSecondsPerWeek / 2.0;
constexpr int kGpsWeekModulus = 1024;
// 1980-01-06 00:00:00 UTC in seconds since 1970-01-01 (the leap seconds
// since then move the week's turn by seconds only).
constexpr int64_t kGpsOriginUnixS = 315964800;
constexpr double kToeZero = 1e-4;

// The week of the stream's first data that one testimony gives, its record
// dated at `week`.
int FirstWeekOf(const WeekTestimony& t, int week) {
    return WeekNextTo(GpsWeekTime(week, t.toe), t.dataSecond) - t.turnsBefore;
}

// The value most often given, the earliest given winning a tie.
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
    const int64_t unixS = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return static_cast<int>((unixS - kGpsOriginUnixS) / kSecondsPerWeek);
}

int FullGpsWeekUpTo(int week10, int lastWeek) {
    int week = week10 % kGpsWeekModulus + lastWeek / kGpsWeekModulus * kGpsWeekModulus;
    if (week > lastWeek) week -= kGpsWeekModulus;
    return week;
}

int WeekNextTo(const GpsWeekTime& near, double secondOfWeek) {
    const double ahead = secondOfWeek - near.Second();
    if (ahead < -kHalfWeekS) return near.Week() + 1;
    if (ahead > kHalfWeekS) return near.Week() - 1;
    return near.Week();
}

GpsWeekTime TimeNextTo(const GpsWeekTime& previous, double secondOfWeek) {
    return GpsWeekTime(WeekNextTo(previous, secondOfWeek), secondOfWeek);
}

bool WeekWasBroadcast(const tag_ServerEphemeris& eph) {
    switch (GetSatSystem(eph.satIndex)) {
    case kSysGalileo: return eph.week >= gnsssignals::kGalileoFirstBroadcastGpsWeek;
    case kSysBds: return eph.week >= gnsssignals::kBdsFirstBroadcastGpsWeek;
    default: return true;
    }
}

int GpsEphemerisWeek(int week10, double toe, const GpsWeekTime& data) {
    const int week = ExtendGpsWeek(week10 % kGpsWeekModulus, data.Week());
    return std::abs(week - data.Week()) <= 1 ? WeekNextTo(data, toe) : week;
}

std::optional<int> FirstDataWeek(const std::vector<WeekTestimony>& testimonies, int nowWeek) {
    struct Word {
        int week;
        bool full;
    };
    std::vector<Word> words;
    for (const WeekTestimony& t : testimonies) {
        if (!t.tenBit) {
            // No data of a file read today lies in a week after today.
            const int week = FirstWeekOf(t, t.week);
            if (week <= nowWeek) words.push_back({week, true});
            continue;
        }
        int week = FullGpsWeekUpTo(t.week, nowWeek);
        if (t.toe < kToeZero) ++week;
        words.push_back({FirstWeekOf(t, week), false});
    }
    // Every record, 10-bit or whole, votes on the week within its 1024-week
    // era; the whole weeks of the winner then give its era.
    const auto eraWeek = [](int week) { return (week % kGpsWeekModulus + kGpsWeekModulus) % kGpsWeekModulus; };
    std::vector<int> inEra;
    for (const Word& w : words) inEra.push_back(eraWeek(w.week));
    const std::optional<int> winner = MostGiven(inEra);
    if (!winner) return std::nullopt;
    std::vector<int> full, tenBit;
    for (const Word& w : words)
        if (eraWeek(w.week) == *winner) (w.full ? full : tenBit).push_back(w.week);
    return full.empty() ? MostGiven(tenBit) : MostGiven(full);
}
