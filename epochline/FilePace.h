// Where a file's epochs break its own pace: the jumps that tell a run of
// epochs dated elsewhere, and the place where the file comes back to its
// line after such a run, across epochs it missed there.
#pragma once

#include <span>
#include <vector>

namespace epochline {

inline constexpr size_t kNoEpoch = static_cast<size_t>(-1);

struct FilePace {
    // Per epoch, the epoch with a finite time before it in the file
    // (kNoEpoch for the first, and for a time that is no finite number).
    std::vector<size_t> previous;
    // Per epoch, how far the file jumps into it from that epoch beyond the
    // file's step there: NaN where the time between them is a step of the
    // file (half a step to a step and a half), otherwise the time between
    // them less the step. A gap, a run dated elsewhere, a copy and a step
    // back are jumps; a rate change a few epochs away moves the step, not
    // a jump. The step is the middle of the paces around: how far the file
    // goes forward per place to the epoch it goes on to, past an epoch
    // dated ahead out of its place, so that in a file of a few epochs the
    // jump into such an epoch is not taken for the step.
    std::vector<double> jumpInS;
    // Per epoch, the jump into the epoch after it (NaN where there is none).
    std::vector<double> jumpOutS;
    // How far short of the jump back the jump forward may fall where the
    // file comes back to an epoch it jumped out of (TimeLine.h): a quarter
    // of the file's shortest step, which a clock's millisecond jumps stay
    // within. What the forward one has over is epochs missed at the ends of
    // the run between.
    double toleranceS = 0.0;
};

FilePace PaceOf(std::span<const double> timesS);

}  // namespace epochline
