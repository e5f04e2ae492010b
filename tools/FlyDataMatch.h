// The flight-data matcher without its window: a photo file (eleven
// whitespace-separated fields a line) and a position file (ten fields a
// line) for the same events in the same order, merged line by line into a
// fixed-width result file. Lines pair by their first field, the event number.
#pragma once

#include <functional>
#include <string>

struct FlyDataResult {
    std::string message;  // what the dialog shows when the merge ends
    int linesWritten = 0;
};

// Texts the merge ends with.
inline constexpr const char* kFlyNoPhotoPath = "Not Found Photo data!";
inline constexpr const char* kFlyNoPosPath = "Not Found Pos data!";
inline constexpr const char* kFlyNoResultPath = "Not choose result path!";
// A file that cannot be opened is named after these texts.
inline constexpr const char* kFlyCannotOpen = "Can not open file: ";
inline constexpr const char* kFlyResultNotCreated = "Can not create result file: ";
inline constexpr const char* kFlyResultWriteFailed = "Can not write result file!";
inline constexpr const char* kFlyPhotoDataError = "Photo data error!";
inline constexpr const char* kFlyPosDataError = "Pos data error!";
inline constexpr const char* kFlyDone = "   OK !   ";

// Merges until either input ends or a line pair fails; the lines merged
// before a failure stay in the result. A path not chosen or an input that
// cannot be read (missing, or no regular file: a pipe is never opened)
// leaves the result file untouched, and the message names the file that
// could not be read and why (never the success text). progress(percent) follows
// the photo file, 0 to 100.
FlyDataResult MergeFlightData(const std::string& photoPath, const std::string& posPath,
                              const std::string& resultPath, const std::function<void(int)>& progress);
