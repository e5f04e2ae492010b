// Which epochs of an observation file a reader delivers: those on the
// file's time line (epochline/TimeLine.h), the rule the converter keeps
// too. A reader reads every epoch's time first, then walks the file and
// hands out the epochs on the line; the header counts the same epochs, and
// the import says how many were dropped.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The note on the epochs dropped for their time, after their count.
inline constexpr const char* kOutOfOrderEpochsText =
    " 个历元的时间不在文件的时间线上 (重复、倒退、超前于其后的历元, 或与其余历元相隔一周以上), 已舍弃";

// "N 个历元…已舍弃" for the epochs off the line; empty when none.
std::string OutOfOrderEpochsNote(const std::vector<bool>& onLine);

// A walk over a file's epochs in file order that stops at those on the
// line, `onLine` telling for each epoch of the file whether it is.
class TimeLineWalk {
public:
    explicit TimeLineWalk(std::vector<bool> onLine) : m_onLine(std::move(onLine)) {}

    // Reads epochs with `readNext` (false at the end of the file) until one
    // on the line is read: true then, false when the file or the line ends.
    template <class ReadNext>
    bool Next(ReadNext&& readNext) {
        while (m_read < m_onLine.size()) {
            if (!readNext()) return false;
            if (m_onLine[m_read++]) return true;
        }
        return false;
    }

private:
    std::vector<bool> m_onLine;
    size_t m_read = 0;
};
