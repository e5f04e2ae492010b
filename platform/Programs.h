// Starting outside programs: the RINEX converter, the precise point
// positioning program, a viewer for a report or KML file. Arguments go to
// the program as a vector, exactly as given; no shell ever reads them, so
// blanks, quotes, ';' or '$(...)' in a file name stay plain text.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ProgramRun {
    bool started = false;  // the program was found and began to run
    int exitCode = -1;     // after a wait: its exit status 0-255; else -1
    std::string error;     // why it did not start or how it ended abnormally; empty otherwise
};

// Starts `program` with the arguments `args` (argv[1] onwards). A program
// name without '/' is looked up in PATH. With `wait` the call returns when
// the program has ended; without, at once (the ended program is reaped in
// the background). The program inherits the environment, the standard
// streams and the working directory, with default signal handling.
ProgramRun StartProgram(const std::string& program, const std::vector<std::string>& args, bool wait);

// As StartProgram with wait, but what the program writes to its standard
// error is kept in `errorOutput` (the reason a converter gives for a
// failure) instead of going to ours.
ProgramRun RunProgramKeepingErrors(const std::string& program, const std::vector<std::string>& args,
                                   std::string& errorOutput);

// Hands a file or URL to the desktop's default application (xdg-open) and
// returns at once. Only a failure to start xdg-open is reported.
ProgramRun OpenWithDefaultApp(const std::string& pathOrUrl);

}  // namespace platform
