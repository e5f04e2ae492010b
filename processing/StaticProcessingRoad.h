// The static vector's way through the processing layer: the project's
// processing settings fill the solve record, the program's static solver
// wrapper holds the solver, and a baseline run feeds and solves it.
//
// A session under ten minutes that the automatic strategy gives to the
// ionosphere-parameter method and that ends float is solved again with
// fast static, on a baseline that the solver's own automatic choice would
// give to fast static (IsFastStaticLength of the stations' marks): that
// method searches both carriers' integers of every satellite, where the
// ionosphere-parameter method searches the first carrier's alone and
// leaves the second to the wide lane. A fix that passes every check is
// kept; otherwise the first solve's float stands.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/StaticSolveRoad.h"

class CBlProcessConfig;
class CStaticSolverWrapper;
class KeptSolveResults;

class StaticProcessingRoad : public StaticSolveRoad {
public:
    StaticProcessingRoad(const CBlProcessConfig& settings, CStaticSolverWrapper& solver);
    ~StaticProcessingRoad() override;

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
    void RunOnce(CMyLine& line, tagSOLVEINFO& info, int mode);
    // The automatic strategy's short session ended float: fast static is
    // tried, and its fix kept, or the float put back.
    void TryFastStatic(CMyLine& line, tagSOLVEINFO& info, int mode);
    // The solution type of the solver's last result row; -1 without rows.
    int LastRowType() const;

    const CBlProcessConfig& m_settings;
    CStaticSolverWrapper& m_solver;
    std::vector<uint16_t> m_satellites;
    // The outputs served in place of the solver's, once a second solve was
    // put aside.
    std::unique_ptr<KeptSolveResults> m_kept;
};
