/*
 * Turns the raw header of an MSM message into a GPS millisecond of the week in two steps.
 * ReadMsmStamp checks the length, message number and time range, and keeps the time on the
 * sender's own scale. GpsMsOfWeek then shifts that stamp onto GPS time and folds the result into
 * the week. Nothing here holds state, so the caller supplies the leap seconds and a nearby time.
 */
#include "rtcmstream/MsmTime.h"

#include "rtcmstream/FrameBits.h"

namespace rtcmstream {

namespace {

constexpr size_t kTimeBit = 48;
constexpr size_t kMultipleMessageBit = 78;
constexpr int64_t kMoscowAheadOfUtcMs = 3 * 3600 * 1000;
// A day holding a leap second lasts a second longer.
constexpr int64_t kLongestDayMs = kDayMs + 1000;

// How far apart two milliseconds of the week lie, the shorter way round.
int64_t ApartInWeekMs(int64_t a, int64_t b) {
    const int64_t d = InWeekMs(a - b);
    return d < kWeekMs - d ? d : kWeekMs - d;
}

}  // namespace

std::optional<TimeScale> MsmTimeScale(int number) {
    const int kind = number % 10;
    if (kind < 1 || kind > 7) return std::nullopt;
    switch (number / 10 * 10) {
    case 1070:  // GPS
    case 1090:  // Galileo
    case 1100:  // SBAS
    case 1110:  // QZSS
    case 1130: return TimeScale::Gps;  // NavIC
    case 1080: return TimeScale::Glonass;
    case 1120: return TimeScale::Bds;
    default: return std::nullopt;
    }
}

std::optional<MsmStamp> ReadMsmStamp(std::span<const uint8_t> message) {
    // The multiple-message bit is the last one read, so a message needs at least 79 bits, which is
    // 10 bytes.
    if (message.size() * 8 <= kMultipleMessageBit) return std::nullopt;
    MsmStamp stamp;
    stamp.number = MessageNumber(message);
    const std::optional<TimeScale> scale = MsmTimeScale(stamp.number);
    if (!scale) return std::nullopt;
    stamp.scale = *scale;
    if (stamp.scale == TimeScale::Glonass) {
        stamp.day = static_cast<int>(Bits(message, kTimeBit, 3));
        stamp.ms = Bits(message, kTimeBit + 3, 27);
        if (stamp.ms >= kLongestDayMs) return std::nullopt;
    } else {
        stamp.ms = Bits(message, kTimeBit, 30);
        if (stamp.ms >= kWeekMs) return std::nullopt;
    }
    stamp.more = Bits(message, kMultipleMessageBit, 1) != 0;
    return stamp;
}

int64_t GpsMsOfWeek(const MsmStamp& stamp, int leapSeconds, std::optional<int64_t> nearMs) {
    switch (stamp.scale) {
    case TimeScale::Gps: return InWeekMs(stamp.ms);
    case TimeScale::Bds: return InWeekMs(stamp.ms + kBdtBehindGpsMs);
    case TimeScale::Glonass: break;
    }
    // An hour into Moscow's Sunday with 18 leap seconds gives 3600000 - 10800000 + 18000 =
    // -7182000, folded to 597618000, late on GPS Saturday.
    const int64_t sundayMs = InWeekMs(stamp.ms - kMoscowAheadOfUtcMs + leapSeconds * int64_t{1000});
    if (stamp.day != kUnknownGlonassDay) return InWeekMs(sundayMs + stamp.day * kDayMs);
    if (!nearMs) return sundayMs;
    int64_t best = sundayMs;
    for (int day = 1; day < 7; ++day) {
        const int64_t candidate = InWeekMs(sundayMs + day * kDayMs);
        // Distance is taken round the week's turn, and a tie keeps the day tried earlier.
        if (ApartInWeekMs(candidate, *nearMs) < ApartInWeekMs(best, *nearMs)) best = candidate;
    }
    return best;
}

}  // namespace rtcmstream
