// The epochs of an RTCM 3 stream, made from its MSM messages. The messages
// of one instant make one epoch whatever their multiple-message bits say
// (receivers that clear the bit on each system's last message send several
// per instant), and a message of another instant closes the epoch before
// it. The bit only closes early: at the stream's end, an epoch stands when
// one of its messages cleared it, and one whose every message announced
// more (a recording cut inside an epoch) does not. Each epoch takes the
// week that puts it next to the epoch before it in the stream.
#pragma once

#include <optional>
#include <span>

#include "rtcmstream/MsmTime.h"

namespace rtcmstream {

inline constexpr double kWeekS = 604800.0;

// A GPS time: the week (0 while nothing dates the stream) and the second
// of the week.
struct StreamTime {
    int week = 0;
    double second = 0.0;
};

// GPS-UTC at a GPS time (the reader's leap-second table).
using LeapSecondsAt = int (*)(int gpsWeek, double secondsOfWeek);
// Whether the reader decodes the observations of a message number.
using DecodesMessage = bool (*)(int number);

struct MsmEpoch {
    int week = 0;
    double secondOfWeek = 0.0;
    bool decoded = false;  // it holds a message the reader decodes
    double GpsSeconds() const { return week * kWeekS + secondOfWeek; }
};

// The epoch being assembled. Outside the assembly's class so that its
// default member values are known wherever an optional of it is made.
struct MsmOpenEpoch {
    // The instant its messages stand for, on each scale met so far:
    // GPS time proper (GPS, Galileo, SBAS, QZSS, NavIC), GLONASS time
    // moved to GPS time, and the BDT millisecond of its first BDS
    // message. The first of them present is the epoch's.
    std::optional<int64_t> gpsMs;
    std::optional<int64_t> glonassMs;
    std::optional<int64_t> bdsMs;
    bool closedEarly = false;
    bool decoded = false;
};

class MsmEpochAssembly {
public:
    // The stream's first epoch is dated next to `start`, in week 0 without
    // one. A start in week 0 dates nothing: GLONASS times then take the
    // present leap seconds, else those `leapAt` gives at the stream's
    // running time (the data's own date).
    MsmEpochAssembly(std::optional<StreamTime> start, LeapSecondsAt leapAt, DecodesMessage decodes);

    struct Step {
        std::optional<MsmEpoch> closed;  // the epoch the message closed; it came before the message
        bool inEpoch = false;            // the message is an MSM message of the epoch now open
    };
    // The next message of the stream (preamble to the end of the message),
    // whatever it is: messages other than MSM pass without effect.
    Step Take(std::span<const uint8_t> message);
    // At the stream's end: the open epoch, where a cleared bit closed it.
    std::optional<MsmEpoch> Finish();

    // Whether messages of an epoch not yet closed were taken.
    bool HasOpenEpoch() const { return m_open.has_value(); }
    // The stream's GPS time as far as it was read: the open epoch's, else
    // the last epoch's, else the start.
    StreamTime Running() const;
    // The leap seconds of GLONASS times at the running time.
    int LeapSeconds() const;

private:
    using Open = MsmOpenEpoch;
    // Whether a message of `scale` at `ms` (GLONASS on GPS time, BDS on
    // BDT) is of the open epoch's instant; learns the stream's offsets.
    bool Joins(TimeScale scale, int64_t ms);
    bool GlonassMeetsGps(int64_t glonassMs, int64_t gpsMs);
    bool BdsMeetsGps(int64_t bdsMs, int64_t gpsMs);
    int64_t BdsOnGpsTime(int64_t bdsMs) const;
    int64_t OpenMs() const;
    std::optional<int64_t> NearMs() const;
    double DatedNextToLast(double secondOfWeek) const;
    MsmEpoch Close();

    std::optional<StreamTime> m_start;
    LeapSecondsAt m_leapAt;
    DecodesMessage m_decodes;
    std::optional<Open> m_open;
    std::optional<double> m_lastS;  // the GPS time of the last epoch closed
    // Whether the last MSM message taken announced more of its epoch.
    bool m_moreAnnounced = false;
    // How far the stream's BDS messages lie behind its messages on GPS time
    // of the same instant: 14 s on BDT as the standard has it, 0 from
    // receivers that send BDS on GPS time. Learned from the first BDS
    // message that meets a message on GPS time.
    std::optional<int64_t> m_bdsBehindMs;
    // How far the stream's GLONASS times, moved to GPS time with the leap
    // seconds taken, lie from its GPS times of the same instant: 0 where
    // the leap seconds are the sender's, whole seconds where they are not
    // (a stream nothing dates yet, an encoder that took today's leap
    // seconds for older data). Learned from the first GLONASS message and
    // message on GPS time that the multiple-message bit announces as one
    // epoch.
    std::optional<int64_t> m_glonassAheadMs;
};

}  // namespace rtcmstream
