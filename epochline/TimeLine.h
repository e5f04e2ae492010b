// The time line of an observation file: the epochs of it that are read.
// A body written twice, an epoch dated back, and a run of epochs whose
// dates are damaged while their checksums hold must neither be read nor
// push the good epochs off the line; the program's readers and the
// converter must keep the same epochs of a file.
#pragma once

#include <span>
#include <vector>

namespace epochline {

inline constexpr double kWeekS = 604800.0;

// Which epochs of a file lie on its time line, from each epoch's GPS time
// in seconds, in file order. The line goes forward in the file and in
// time, no two epochs next to each other on it more than a week apart; of
// the lines that hold, the longest, and among lines as long the one that
// starts first in the file, then the one whose epochs come first (a
// duplicate keeps its first copy).
//
// Where the file leaves its line and comes back to it, the run between is
// an insert dated wrong, whatever its length. The file comes back where the
// jump out of the epoch before the run and the jump into the epoch after
// it, each measured beyond the file's own step (FilePace.h), go opposite
// ways, the forward one at least as long as the one back: the run, moved
// back by what it is off, fits the time between those two epochs with a
// step either side, gaps inside the run included. The time it leaves over
// is epochs the file missed or a gap of it at the run's ends; that may take
// up to a quarter of the time before the epoch after the run that holds no
// epoch of the file, so a run moved out of its place fills at least three
// quarters of it. No line takes such a run with the epochs around it: once
// the file has moved on from an epoch (the next one in the file is dated
// after it) or come back to it, no epoch dated later follows it, and an
// epoch where the file comes back to one of those dated just before it
// follows one of those. So the run stands alone against the line it
// interrupts, and stays only where it is the longer. A run at an end, which
// nothing comes back from, stays where it still goes forward within a week
// of the rest (nothing tells it from a gap); else the larger part stays. So
// it does where the good part after a run comes back only after a gap
// longer than a third of the run, or where a run moved by less than its own
// span overlaps the good epochs beside it or the file comes back among its
// dates: times alone do not tell these apart. Nor do they tell sessions
// joined out of order from such runs: a later day's between two earlier
// ones reads as an insert where it fills three quarters of the time between
// them. Gaps, two files joined in order, midnight and the week's turn keep
// every epoch. A time that is no finite number is never on the line.
std::vector<bool> OnTimeLine(std::span<const double> timesS);

// The time line of a file whose epochs each carry their own GPS week (a raw
// log's range records, a RINEX file's epoch lines). An epoch in week 0 is
// undated: a receiver whose clock was never set, or was reset, counts from
// 1980-01-06, so a run of such epochs says nothing of when it was taken.
// It never outvotes the dated epochs, whatever its length, at the start,
// in the middle or at the end: where any epoch is dated, the line is that
// of the dated epochs alone. A file of undated epochs only keeps its line
// among them, as any other file.
std::vector<bool> OnTimeLineOfOwnWeeks(std::span<const double> timesS);

// The GPS time (seconds) of an epoch that carries only its second of week:
// in the week that puts it nearest to `previousS`, the time of the epoch
// before it in the file (the week after or before once they lie more than
// half a week apart). Dated one after the other, a stream's epochs follow
// it across the week's turn, and a damaged second dates its epoch as a jump
// that leaves it off the line.
double DatedNextTo(double previousS, double secondOfWeek);

}  // namespace epochline
