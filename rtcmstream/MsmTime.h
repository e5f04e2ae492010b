// The instant an MSM message stands for, on GPS time. Every MSM message,
// of any kind (1-7), opens with the same header; its time field is the
// millisecond of the GPS week for GPS, Galileo, SBAS, QZSS and NavIC, of
// the BDT week for BDS (BDT runs 14 s behind GPS time), and for GLONASS
// the day of the week (3 bits, 7 when the sender does not know it) and the
// millisecond of that day on Moscow time (UTC + 3 h), which GPS time
// passes by the leap seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace rtcmstream {

inline constexpr int64_t kWeekMs = 604800000;
inline constexpr int64_t kDayMs = 86400000;
// BDT is GPS time less 14 s, since BDT began on 2006-01-01.
inline constexpr int64_t kBdtBehindGpsMs = 14000;
// The GLONASS day of week of a sender that does not know the day.
inline constexpr int kUnknownGlonassDay = 7;
// GPS-UTC while nothing dates a stream: the value since 2017.
inline constexpr int kPresentLeapSeconds = 18;

// A millisecond count folded into the week, 0 to kWeekMs - 1.
inline int64_t InWeekMs(int64_t ms) { return (ms % kWeekMs + kWeekMs) % kWeekMs; }

enum class TimeScale { Gps, Glonass, Bds };

// What the header of an MSM message says of its time.
struct MsmStamp {
    int number = 0;
    TimeScale scale = TimeScale::Gps;
    int64_t ms = 0;   // ms of the week (GPS, BDS) or of the Moscow day (GLONASS)
    int day = 0;      // GLONASS day of the week on Moscow time, 0 Sunday; 7 unknown
    bool more = false;  // the multiple-message bit: more messages of its epoch follow
};

// The scale of an MSM message's time; none for a number that is no MSM
// message (kinds 1-7 of 1071-1137) of a system whose time is known.
std::optional<TimeScale> MsmTimeScale(int number);

// The stamp of an MSM message (preamble to the end of the message); none
// for another message, for one too short for its header, and for a time
// field that names no time of its week or day: a damaged header whose CRC
// holds dates nothing.
std::optional<MsmStamp> ReadMsmStamp(std::span<const uint8_t> message);

// The GPS millisecond of the week of a stamp. BDS is moved by 14 s, across
// the week's turn where it comes. GLONASS is moved from Moscow time by
// `leapSeconds` (GPS-UTC) and 3 h, into the GPS week whatever the hour: on
// GPS Saturday night Moscow is already on Sunday. A GLONASS day of 7 is
// taken as the day that puts the time nearest `nearMs` (a millisecond of
// the GPS week), Moscow's Sunday without one.
int64_t GpsMsOfWeek(const MsmStamp& stamp, int leapSeconds, std::optional<int64_t> nearMs = std::nullopt);

}  // namespace rtcmstream
