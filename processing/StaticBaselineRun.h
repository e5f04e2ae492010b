// One static line's run through the solver: the start file's ephemerides,
// the common epoch pairs fed one by one with progress to the processing
// dialog, then the solve (or the epoch-pair analysis). Short-lived: made
// for each run.
#pragma once

#include <cstdint>

#include "Basaltdll.h"

class CMyLine;
class CStaticSolverWrapper;
class LineFileWatch;

class CStaticBaselineRun {
public:
    explicit CStaticBaselineRun(CStaticSolverWrapper& solver);

    void SetSolveInfo(tagSOLVEINFO* info) { m_info = info; }
    // Feeds and solves; every failure and a cancel end up as messages to
    // the dialog, never as an exception. A file of the line that cannot be
    // read refuses the run and is named whenever the user stops it. Always 1.
    int Run(CMyLine& line, int mode);
    // False when a file of the line could not be read or changed while the
    // walk read it (the file named, that alone, and the line refused), or
    // when too few epochs reached the solver. `files` noted the line's
    // files when the run began.
    bool FeedEpochs(int mode, CMyLine& line, const LineFileWatch& files);
    // Leaves the state in the record, sends the message, then throws the
    // user's cancel (int 30001) when the cancel word was set.
    void PostState(int state, int code, intptr_t lParam);

private:
    void PostText(int state, const char* text);

    CStaticSolverWrapper& m_solver;
    tagSOLVEINFO* m_info = nullptr;
};

// The strategies that solve on other BDS signals find them in the epoch's
// first slots: B1C/B2a (9) from slots 3 and 4, B1A/B3A (11) from slots 6
// and 7. Other strategies leave the epoch as it is.
void ExchangeBdsSignalSlots(tag_StaticEpoch& epoch, int strategy);
