// How far a stream's messages on one time scale lie from its messages on
// GPS time of the same instant, as the stream shows it meeting after
// meeting. One meeting shows little: frames lost between a GPS message and
// the next instant's GLONASS message make them look one instant a second
// apart. The offset taken is the one the stream keeps showing: the first
// shown until another is shown kRetakeAfter times in a row (the joins it
// would make keep failing), and the one most meetings of the whole stream
// showed is what a later pass over it starts from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace rtcmstream {

class OffsetVote {
public:
    // Meetings in a row that show one other offset before it is taken.
    static constexpr int kRetakeAfter = 5;

    // `agreed`: the offset a pass over the whole stream found, if any.
    explicit OffsetVote(std::optional<int64_t> agreed = std::nullopt) : m_taken(agreed) {}

    // The offset in use; none before the stream showed one.
    std::optional<int64_t> Taken() const { return m_taken; }
    // One meeting of a message of the scale with one on GPS time of the
    // same instant, `offset` apart.
    void Show(int64_t offset);
    // The offset most meetings showed, the first shown winning a tie; the
    // one taken where none was shown.
    std::optional<int64_t> Agreed() const;

private:
    std::optional<int64_t> m_taken;
    std::optional<int64_t> m_other;  // another offset shown in a row
    int m_otherRun = 0;
    std::map<int64_t, int> m_shown;
    std::optional<int64_t> m_firstShown;
};

}  // namespace rtcmstream
