// The outputs of one finished static solve, read out of the solver so that
// another solve may be tried on it and, should that one do no better, be
// put aside: the result rows, the residual records, the per-epoch errors,
// the satellites' usage and the report.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Basaltdll.h"
#include "model/StaticSolveRoad.h"

class CStaticSolverWrapper;

class KeptSolveResults final : public StaticSolveResults {
public:
    // `satellites`: the indexes whose usage the solver was asked to keep.
    KeptSolveResults(CStaticSolverWrapper& solver, const std::vector<uint16_t>& satellites);

    bool GetResidual(int i, tag_ServerResidual& record) override;
    bool GetResult(int i, tag_ServerResult& row) override;
    bool GetPositionError(int i, tag_ServerPosition& row) override;
    int GetSatelliteUsedAbstract(int satIndex) override;
    void GetSatelliteUsedMsg(int satIndex, uint16_t* codes, uint32_t* times) override;

    // The report as the solve's last message carried it.
    tag_BaselineReport* Report() { return m_report.get(); }

private:
    struct Usage {
        std::vector<uint16_t> codes;
        std::vector<uint32_t> times;
    };

    std::vector<tag_ServerResult> m_rows;
    std::vector<tag_ServerResidual> m_residuals;
    std::vector<tag_ServerPosition> m_positions;
    std::map<int, Usage> m_usage;
    std::unique_ptr<tag_BaselineReport> m_report;
};
