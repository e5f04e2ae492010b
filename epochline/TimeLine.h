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
// in seconds, in file order. The line is the largest set of epochs that go
// strictly forward in time; among sets as large, the one whose epochs come
// earliest in the file (a duplicate keeps its first copy). Where two epochs
// on it lie more than a week apart, the line breaks there and only its
// largest piece stays (the first of equal ones): no session of one
// receiver leaves a week between two epochs of one file, so a run at an end
// dated that far from the rest is damaged. A time that is no number is
// never on the line.
std::vector<bool> OnTimeLine(std::span<const double> timesS);

// The GPS time (seconds) of an epoch that carries only its second of week:
// in the week that puts it nearest to `previousS`, the time of the epoch
// before it in the file (the week after or before once they lie more than
// half a week apart). Dated one after the other, a stream's epochs follow
// it across the week's turn, and a damaged second dates its epoch as a jump
// that leaves it off the line.
double DatedNextTo(double previousS, double secondOfWeek);

}  // namespace epochline
