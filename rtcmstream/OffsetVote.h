// How far a stream's messages on one time scale lie from its messages on
// GPS time of the same instant, as the stream shows it meeting after
// meeting. One meeting shows little: frames lost between a GPS message and
// the next instant's GLONASS message make them look one instant a second
// apart. Such a meeting is one loss could make: its later message lies at a
// later instant, on the offset taken, than its earlier one. Loss never
// makes the later message lie before the earlier one: a meeting where it
// does is sure. The offset taken is the first shown, until a sure meeting
// shows another where the one taken is only what loss could have shown, or
// sure meetings show one other kRetakeAfter times in a row (the joins it
// would make keep failing). Meetings loss could make never move an offset
// taken, so a burst of damaged instants never sets the scale for the
// undamaged ones. What a later pass over the stream starts from is the
// offset most sure meetings of the whole stream showed, else the one most
// meetings showed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace rtcmstream {

class OffsetVote {
public:
    // Sure meetings in a row that show one other offset before it is taken.
    static constexpr int kRetakeAfter = 5;

    // `agreed`: the offset a pass over the whole stream found, if any.
    explicit OffsetVote(std::optional<int64_t> agreed = std::nullopt) : m_taken(agreed), m_takenSure(agreed.has_value()) {}

    // The offset in use; none before the stream showed one.
    std::optional<int64_t> Taken() const { return m_taken; }
    // One meeting of a message of the scale with one on GPS time of the
    // same instant, `offset` apart; `lossCouldMake`: frames lost between
    // them could have made it.
    void Show(int64_t offset, bool lossCouldMake = false);
    // The offset most sure meetings showed, else most meetings, the first
    // shown winning a tie; the one taken where none was shown.
    std::optional<int64_t> Agreed() const;

private:
    struct Tally {
        std::map<int64_t, int> shown;
        std::optional<int64_t> first;
        void Add(int64_t offset);
        std::optional<int64_t> Most() const;
    };

    std::optional<int64_t> m_taken;
    bool m_takenSure = false;  // a sure meeting (or a pass over the whole stream) showed it
    std::optional<int64_t> m_other;  // another offset sure meetings showed in a row
    int m_otherRun = 0;
    Tally m_sure;
    Tally m_all;
};

}  // namespace rtcmstream
