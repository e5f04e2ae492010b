// What a static vector's solve needs of the processing layer: the processing
// settings' part of the solver settings record and their time window, the
// static solver (opened, given the satellites, fed by the run over the
// line's common epochs, removed) and the solver's outputs read back row by
// row. The processing layer's solver wrapper and run object implement it.
#pragma once

#include <cstdint>

#include "Basaltdll.h"

class CMyLine;

// The solver's outputs after a solve, as the vector takes them in.
class StaticSolveResults {
public:
    virtual ~StaticSolveResults() = default;
    // Each answers false once row i does not exist.
    virtual bool GetResidual(int i, tag_ServerResidual& record) = 0;
    virtual bool GetResult(int i, tag_ServerResult& row) = 0;
    virtual bool GetPositionError(int i, tag_ServerPosition& row) = 0;
    // Number of usage entries of a satellite index (0 or less: none).
    virtual int GetSatelliteUsedAbstract(int satIndex) = 0;
    // Fills as many entries as GetSatelliteUsedAbstract announced.
    virtual void GetSatelliteUsedMsg(int satIndex, uint16_t* codes, uint32_t* times) = 0;
};

// The window of the processing settings: seconds of the day of its start
// and end, and whether it is switched on.
struct ProcessingTimeWindow {
    bool on = false;
    int startSecondOfDay = 0;
    int endSecondOfDay = 0;
};

class StaticSolveRoad : public StaticSolveResults {
public:
    // Processing modes of Run.
    static constexpr int kModeSolve = 11;
    static constexpr int kModeAnalyse = 12;

    // The processing settings fill the static part of the record.
    virtual void FillSolveInfo(tagSOLVEINFO& info) = 0;
    virtual ProcessingTimeWindow GetTimeWindow() = 0;
    // Creates the solver for the record; false when it cannot be created.
    virtual bool Open(tagSOLVEINFO& info) = 0;
    virtual void CreateSatArray(int count, const uint16_t* satIndexes) = 0;
    // Walks the line's common epochs into the solver and solves (or
    // analyses); failures and cancels are reported to the progress window,
    // never thrown.
    virtual void Run(CMyLine& line, tagSOLVEINFO& info, int mode) = 0;
    virtual void RemoveBaseline() = 0;
};
