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
#include "rtcmstream/OffsetVote.h"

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
    // Its day is a guess: GLONASS messages of an unknown day alone, with
    // nothing before them to tell it (Moscow's Sunday taken), and the
    // epochs dated next to them.
    bool dayGuessed = false;
    double GpsSeconds() const { return week * kWeekS + secondOfWeek; }
};

// What a stream's messages showed of its time scales over all its epochs
// (a first pass over it), for the passes after it to start from.
struct StreamScales {
    // GPS-UTC as the sender took it for its GLONASS times.
    std::optional<int> glonassLeapSeconds;
    // How far its BDS times lie behind GPS time: 14 s (BDT), or 0 from
    // stations that send BDS on GPS time.
    std::optional<int64_t> bdsBehindMs;
};

// The epoch being assembled. Outside the assembly's class so that its
// default member values are known wherever an optional of it is made.
struct MsmOpenEpoch {
    // The instant its messages stand for, on each scale met so far: GPS
    // time proper (GPS, Galileo, SBAS, QZSS, NavIC), GLONASS time moved to
    // GPS time with the leap seconds taken, and the BDT millisecond of its
    // first BDS message. The first of them present, moved by the offsets
    // taken, is the epoch's.
    std::optional<int64_t> gpsMs;
    std::optional<int64_t> glonassMs;
    std::optional<int64_t> bdsMs;
    // Its GLONASS day is a guess (MsmEpoch::dayGuessed).
    bool dayGuessed = false;
    bool closedEarly = false;
    bool decoded = false;
};

class MsmEpochAssembly {
public:
    // The stream's first epoch is dated next to `start`, in week 0 without
    // one. A start in week 0 dates nothing: GLONASS times then take the
    // present leap seconds, else those `leapAt` gives at the stream's
    // running time (the data's own date). `scales`: what a pass over the
    // whole stream found of its time scales.
    MsmEpochAssembly(std::optional<StreamTime> start, LeapSecondsAt leapAt, DecodesMessage decodes,
                     const StreamScales& scales = {});

    struct Step {
        std::optional<MsmEpoch> closed;  // the epoch the message closed; it came before the message
        bool inEpoch = false;            // the message is an MSM message of the epoch now open
        // The messages of the epoch that was open are left out: GLONASS
        // messages alone, which the message showed off their instant. (A
        // GLONASS message shown off the instant open is left out itself: it
        // is in no epoch.)
        bool leftOut = false;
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
    // What the messages taken showed of the stream's time scales, each
    // offset the one most of its meetings showed.
    StreamScales Scales() const;

private:
    using Open = MsmOpenEpoch;
    // Lets the open epoch's messages and a message of `scale` at `ms`
    // (GLONASS on GPS time with the leap seconds taken, BDS on BDT) show how
    // far their scales lie apart, where they are the first of their scales
    // to meet. Whether the meeting is sure to be of one instant and its
    // GLONASS side lies off it at the offset then taken: a message that does
    // not join its instant is left out, never written at another.
    bool ShowOffsets(TimeScale scale, int64_t ms);
    // Whether that message is of the open epoch's instant.
    bool Joins(TimeScale scale, int64_t ms) const;
    int64_t OnGpsTime(TimeScale scale, int64_t ms) const;
    int64_t OpenMs() const;
    std::optional<int64_t> NearMs() const;
    double DatedNextToLast(double secondOfWeek) const;
    MsmEpoch Close();

    std::optional<StreamTime> m_start;
    LeapSecondsAt m_leapAt;
    DecodesMessage m_decodes;
    // The leap seconds taken at the start, which the GLONASS offset learned
    // in a pass before relates to.
    int m_leapAtStart = kPresentLeapSeconds;
    std::optional<Open> m_open;
    std::optional<double> m_lastS;  // the GPS time of the last epoch closed
    bool m_lastDayGuessed = false;  // the last epoch closed was dated on a guessed day
    // Whether the last MSM message taken announced more of its epoch.
    bool m_moreAnnounced = false;
    // How far the stream's BDS messages lie behind its messages on GPS time
    // of the same instant: 14 s on BDT as the standard has it, 0 from
    // receivers that send BDS on GPS time; 14 s until the stream shows it.
    OffsetVote m_bdsBehind;
    // How far the stream's GLONASS times, moved to GPS time with the leap
    // seconds taken, lie from its GPS times of the same instant: 0 where the
    // leap seconds are the sender's, whole seconds where they are not (a
    // stream nothing dates yet, an encoder that took today's leap seconds
    // for older data); 0 until the stream shows it. Only the sender's word
    // that two messages are of one epoch (the multiple-message bit) shows
    // it: a second off is the next instant at 1 Hz.
    OffsetVote m_glonassAhead;
};

}  // namespace rtcmstream
