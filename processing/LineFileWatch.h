// A line's observation files over one processing run. A run that could not
// read a file, or whose file went away, stopped being a regular file or
// changed on disk while the run read it (a drive or share pulled out,
// another program writing), stands for no file the surveyor has: the run
// names each such file with the reason and is refused, and the line keeps
// the solution it had.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "obsio/ParsedEpochs.h"

class CMyLine;
class CObsFile;
struct tagSOLVEINFO;

class LineFileWatch {
public:
    // Notes each end's file as it lies when the run begins.
    explicit LineFileWatch(const CMyLine& line);

    // After the run: one text per end whose file cannot be read now or is
    // no longer the one the run began on; with `shortRun` (the run found
    // too few epochs) also each end whose first epoch does not read. Empty
    // when the run stands for its files.
    std::vector<std::string> Problems(bool shortRun) const;
    // Refuses the line's run when Problems(shortRun) finds any and sends
    // each text as a warning to the run's window: every one of them, whether
    // or not the user stops the run meanwhile, for they say why the line
    // got no new solution. True when the run was refused.
    bool RefuseIfUnreadable(CMyLine& line, tagSOLVEINFO& info, bool shortRun) const;

private:
    struct End {
        CObsFile* file;
        std::optional<ParsedEpochs::Source> source;
    };
    std::vector<End> m_ends;
};
