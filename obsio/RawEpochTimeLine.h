// The time line of a raw receiver file: the times of its range epochs (the
// range messages that give an epoch) in file order, taken from their frame
// headers without decoding them, and which of them lie on the line
// (obsio/EpochTimeLine.h). The header and the epoch walk go by the same
// epochs, as the converter does with the same file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "obsio/RawFrame.h"

struct RangeEpochTime {
    uint16_t week = 0;
    uint32_t milliseconds = 0;
};

class RangeEpochTimes {
public:
    // Counts the frame when it is a range epoch.
    void Take(const RawFrame& frame);
    size_t Count() const { return m_times.size(); }
    const std::vector<RangeEpochTime>& Times() const { return m_times; }
    // For each epoch taken, whether it lies on the time line.
    std::vector<bool> OnLine() const;

private:
    std::vector<RangeEpochTime> m_times;
};

// The range epochs of an open raw receiver file, its frames found as the
// epoch walk finds them; the file is read from its start to its end.
RangeEpochTimes ScanRangeEpochTimes(std::FILE* file);

// What the header says of the epochs on the line: their count, the GPS day
// and whole second of week of the first and the second of the last (those
// three stay as they were when none is on the line).
void TimeLineHeaderFacts(const RangeEpochTimes& epochs, const std::vector<bool>& onLine, int* firstDay,
                         int* firstSecond, int* lastSecond, int* epochCount);
