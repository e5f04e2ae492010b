// The search for a file's time line (TimeLine.h states the rule): the
// epochs by time, each extending the best line it may follow; O(n log n)
// in time and linear in memory.
#pragma once

#include <span>
#include <vector>

#include "epochline/FilePace.h"
#include "epochline/LeftOffEpochs.h"
#include "epochline/LineEnd.h"

namespace epochline {

class LineSearch {
public:
    explicit LineSearch(std::span<const double> timesS);
    std::vector<bool> Run();

private:
    void Extend(size_t k);
    bool ComesBackToLastGroup(size_t k) const;
    double MissedAtMostS(size_t k) const;
    LineEnd BestOfLastGroupBefore(size_t k) const;
    size_t LastGroupBefore(size_t k) const;
    void CloseWhatTheFileMovesOnFrom(size_t k);
    void CloseOlderThanAWeek(size_t begin, double t);
    void Open(size_t k);
    void Close(size_t i);
    void KeepAsLastGroup(size_t begin, size_t end);
    std::vector<bool> BestLine() const;

    std::span<const double> m_times;
    FilePace m_pace;
    std::vector<size_t> m_byTime;  // the epochs with a finite time, by time, then by place
    std::vector<LineEnd> m_line;   // the best line ending at each epoch
    std::vector<size_t> m_before;  // the epoch before it on that line
    std::vector<bool> m_isOpen;
    OpenLines m_open;
    LeftOffEpochs m_leftOff;      // of the open epochs
    size_t m_expired = 0;         // the epochs by time before this one lie more than a week back
    size_t m_lastBegin = 0, m_lastEnd = 0;  // the group of epochs dated just before those searched
    std::vector<LineEnd> m_lastBest;        // the best line up to each of its members, in file order
    LeftOffEpochs m_lastLeftOff;            // of its members
};

}  // namespace epochline
