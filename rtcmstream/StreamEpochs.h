// The epochs of a whole RTCM 3 stream, dated one after the other from its
// start, and which of them lie on the stream's time line (the rule of
// epochline/TimeLine.h over every epoch its MSM messages make). A reader
// delivers the epochs on the line that hold a message it decodes; the
// others it drops and counts.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "rtcmstream/MsmEpochAssembly.h"

namespace rtcmstream {

struct StreamEpochs {
    // The epochs holding a message the reader decodes, in stream order,
    // and for each whether it lies on the line.
    std::vector<MsmEpoch> decoded;
    std::vector<bool> onLine;

    size_t Dropped() const;
    // The first of them on the line; none when none is.
    std::optional<MsmEpoch> FirstOnLine() const;
};

class StreamEpochScan {
public:
    // As the reader's walk assembles them (MsmEpochAssembly).
    StreamEpochScan(std::optional<StreamTime> start, LeapSecondsAt leapAt, DecodesMessage decodes,
                    const StreamScales& scales = {});

    // Every message of the stream in its order.
    void Take(std::span<const uint8_t> message);
    // After the stream's last message.
    StreamEpochs Finish();

private:
    MsmEpochAssembly m_assembly;
    std::vector<MsmEpoch> m_epochs;
};

}  // namespace rtcmstream
