// Where an RTCM 3 stream's time line starts, found on the conversion's
// first pass. The stream's first record may be damaged (dated a day ahead,
// across the week's turn): a day given for the data, or the week its
// ephemerides give, paired with that record's second dates every good
// epoch a week off. Both are paired with the first epoch of the stream's
// time line, and each ephemeris with the epoch on the line before it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "rtcm/RtcmStreamWeek.h"

namespace obsmill {

class CStreamStart {
public:
    // An MSM message of any system and kind, in stream order: its GPS
    // second of week, whether its header carries GPS time (GPS and
    // Galileo: the epoch's time, as the conversion dates it), whether its
    // multiple-message bit is clear (it ends its epoch) and whether it is
    // an MSM4 message, the kind the conversion writes.
    void TakeMsm(double second, bool gpsTime, bool endsEpoch, bool msm4);
    // What an ephemeris met here says of the week.
    void TakeEphemeris(const WeekTestimony& testimony);

    struct Start {
        double second = -1.0;     // second of week of the line's first epoch; -1 without epochs
        int week = 0;             // its GPS week as the ephemerides give it; 0 when nothing dates it
        int msm4Epochs = 0;       // epochs that hold an MSM4 message, on the line or not
    };
    // After the pass; nowWeek: no ephemeris dates data after this week.
    Start Find(int nowWeek) const;

private:
    struct Anchored {
        WeekTestimony testimony;
        size_t epochsBefore;
    };
    std::vector<double> m_epochSeconds;
    std::vector<Anchored> m_testimonies;
    std::optional<double> m_openGpsSecond;
    bool m_openMsm4 = false;
    int m_msm4Epochs = 0;
};

}  // namespace obsmill
