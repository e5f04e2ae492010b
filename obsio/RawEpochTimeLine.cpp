#include "obsio/RawEpochTimeLine.h"

#include "epochline/TimeLine.h"
#include "obsio/RangeDecoder.h"

void RangeEpochTimes::Take(const RawFrame& frame) {
    if (frame.messageId == kMsgCompressedRange && IsRangeEpoch(frame))
        m_times.push_back({frame.gpsWeek, frame.milliseconds});
}

std::vector<bool> RangeEpochTimes::OnLine() const {
    std::vector<double> seconds;
    seconds.reserve(m_times.size());
    for (const RangeEpochTime& t : m_times) seconds.push_back(t.week * epochline::kWeekS + t.milliseconds / 1000.0);
    return epochline::OnTimeLineOfOwnWeeks(seconds);
}

RangeEpochTimes ScanRangeEpochTimes(std::FILE* file) {
    RangeEpochTimes epochs;
    std::rewind(file);
    FileByteSource source(file);
    CRawFrameReader frames(source, RawResyncPoint::AfterHeaderLength);
    while (const std::optional<RawFrame> f = frames.Next()) epochs.Take(*f);
    return epochs;
}

void TimeLineHeaderFacts(const RangeEpochTimes& epochs, const std::vector<bool>& onLine, int* firstDay,
                         int* firstSecond, int* lastSecond, int* epochCount) {
    int count = 0;
    for (size_t i = 0; i < epochs.Count() && i < onLine.size(); ++i) {
        if (!onLine[i]) continue;
        const RangeEpochTime& kept = epochs.Times()[i];
        if (count++ == 0) {
            *firstDay = kept.week * 7 + static_cast<int>(kept.milliseconds / 86400000);
            *firstSecond = static_cast<int>(kept.milliseconds / 1000);
        }
        *lastSecond = static_cast<int>(kept.milliseconds / 1000);
    }
    *epochCount = count;
}
