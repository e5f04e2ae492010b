// Where an RTCM 3 stream's time line starts, and its week: the first pass
// over a stream, before anything dates it. The stream's first epoch may be
// damaged (dated a day ahead, across the week's turn): the week its
// ephemerides give, or a day given for the data, paired with that epoch's
// second would date every good epoch a week off. Both are paired with the
// first epoch of the stream's time line, and each ephemeris with the epoch
// on the line before it (the line's first for those before it). GLONASS
// messages alone that do not know their day, at the stream's start, take
// the day of the first epoch after them that knows it; where none does,
// the ephemerides beside the data tell the day, and without one that can
// be current for the data nothing dates the stream.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "rtcmstream/MsmEpochAssembly.h"
#include "rtcmstream/StreamWeek.h"

namespace rtcmstream {

class StreamStart {
public:
    // `decodes`: the messages the reader decodes, whose epochs it counts.
    explicit StreamStart(DecodesMessage decodes);

    // Every message of the stream in its order; MSM messages make its
    // epochs, ephemerides testify to its week, others pass.
    void Take(std::span<const uint8_t> message);

    struct Start {
        double second = -1.0;   // second of week of the line's first epoch; -1 without epochs
        int week = 0;           // its GPS week as the ephemerides give it; 0 when nothing dates it
        bool wholeWeek = false; // a Galileo or BDS ephemeris gave the whole week, not a GPS week count
        // No ephemeris current for the data dated them: how many days before
        // them the nearest one that did lies (WeekSource::daysFromData).
        std::optional<double> daysFromData;
        int decodedEpochs = 0;  // epochs holding a message the reader decodes, on the line or not
        int msmEpochs = 0;      // epochs of MSM messages of any kind, on the line or not
        // What the whole stream showed of its time scales: the passes after
        // this one start from it.
        StreamScales scales;
        // The line's first epoch lies on a guessed day (Moscow's Sunday) that
        // nothing in the stream told: `second` is of that day.
        bool dayGuessed = false;
    };
    // After the stream's last message; nowWeek: no ephemeris dates data
    // after this week.
    Start Find(int nowWeek);

private:
    struct Anchored {
        WeekTestimony testimony;
        size_t epochsBefore;
    };

    MsmEpochAssembly m_assembly;
    std::vector<MsmEpoch> m_epochs;
    std::vector<Anchored> m_testimonies;
};

}  // namespace rtcmstream
