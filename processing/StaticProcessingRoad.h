// The static vector's way through the processing layer: the project's
// processing settings fill the solve record, the program's static solver
// wrapper holds the solver, and a baseline run feeds and solves it.
#pragma once

#include "model/StaticSolveRoad.h"

class CBlProcessConfig;
class CStaticSolverWrapper;

class StaticProcessingRoad : public StaticSolveRoad {
public:
    StaticProcessingRoad(const CBlProcessConfig& settings, CStaticSolverWrapper& solver);

    void FillSolveInfo(tagSOLVEINFO& info) override;
    ProcessingTimeWindow GetTimeWindow() override;
    bool Open(tagSOLVEINFO& info) override;
    void CreateSatArray(int count, const uint16_t* satIndexes) override;
    void Run(CMyLine& line, tagSOLVEINFO& info, int mode) override;
    void RemoveBaseline() override;

    bool GetResidual(int i, tag_ServerResidual& record) override;
    bool GetResult(int i, tag_ServerResult& row) override;
    bool GetPositionError(int i, tag_ServerPosition& row) override;
    int GetSatelliteUsedAbstract(int satIndex) override;
    void GetSatelliteUsedMsg(int satIndex, uint16_t* codes, uint32_t* times) override;

private:
    const CBlProcessConfig& m_settings;
    CStaticSolverWrapper& m_solver;
};
