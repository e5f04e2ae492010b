#include "obsio/RtcmStreamWeek.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "core/GnssTime.h"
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

int GpsEphemerisWeek(int week10, double toe, const GpsWeekTime& data) {
    const int week = ExtendGpsWeek(week10 % kGpsWeekModulus, data.Week());
    return std::abs(week - data.Week()) <= 1 ? WeekNextTo(data, toe) : week;
}

std::optional<int> FirstDataWeek(const std::vector<WeekTestimony>& testimonies, int nowWeek) {
    std::vector<int> fromFullWeeks;
    for (const WeekTestimony& t : testimonies)
        if (!t.tenBit) fromFullWeeks.push_back(FirstWeekOf(t, t.week));
    const std::optional<int> anchor = MostGiven(fromFullWeeks);
    std::vector<int> all;
    for (const WeekTestimony& t : testimonies) {
        if (!t.tenBit) {
            all.push_back(FirstWeekOf(t, t.week));
            continue;
        }
        int week = anchor ? ExtendGpsWeek(t.week % kGpsWeekModulus, *anchor + t.turnsBefore)
                          : FullGpsWeekUpTo(t.week, nowWeek);
        if (t.toe < kToeZero) ++week;
        all.push_back(FirstWeekOf(t, week));
    }
    return MostGiven(all);
}
