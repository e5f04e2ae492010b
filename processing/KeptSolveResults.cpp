/*
 * Copies a solver's outputs into its own containers at construction, then answers index queries
 * from those copies without going back to the solver. Rows, residuals and position errors keep the
 * solver's order; usage is keyed by satellite index, and its count is asked first so the caller
 * can size the buffers.
 */
#include "processing/KeptSolveResults.h"

#include <algorithm>
#include <cstring>

#include "processing/StaticSolverWrapper.h"

namespace {

template <class Row>
bool Serve(const std::vector<Row>& rows, int i, Row& out) {
    // With three rows, 2 is served while 3 and -1 are refused and leave `out` untouched, so a
    // caller can count up from 0 until false.
    if (i < 0 || static_cast<size_t>(i) >= rows.size()) return false;
    out = rows[static_cast<size_t>(i)];
    return true;
}

}  // namespace

KeptSolveResults::KeptSolveResults(CStaticSolverWrapper& solver, const std::vector<uint16_t>& satellites)
    : m_report(std::make_unique<tag_BaselineReport>()) {
    tag_ServerResult row{};
    for (int i = 0; solver.GetResult(i, &row) == 1; ++i) m_rows.push_back(row);
    tag_ServerResidual record{};
    for (int i = 0; solver.GetResidual(i, &record) == 1; ++i) m_residuals.push_back(record);
    tag_ServerPosition error{};
    for (int i = 0; solver.GetPositionError(i, &error) == 1; ++i) m_positions.push_back(error);
    for (const uint16_t sat : satellites) {
        const int n = solver.GetSatelliteUsedAbstract(sat);
        // A satellite without usage gets no entry, so later queries answer 0 for it, as for one
        // not in the list.
        if (n <= 0) continue;
        Usage& usage = m_usage[sat];
        // Both arrays need their full length first, because the solver writes through the raw
        // pointers.
        usage.codes.resize(static_cast<size_t>(n));
        usage.times.resize(static_cast<size_t>(n));
        solver.GetSatelliteUsedMsg(sat, usage.codes.data(), usage.times.data());
    }
    std::memset(m_report.get(), 0, sizeof(tag_BaselineReport));
    solver.GetBaselineReport(m_report.get());
}

bool KeptSolveResults::GetResidual(int i, tag_ServerResidual& record) { return Serve(m_residuals, i, record); }

bool KeptSolveResults::GetResult(int i, tag_ServerResult& row) { return Serve(m_rows, i, row); }

bool KeptSolveResults::GetPositionError(int i, tag_ServerPosition& row) { return Serve(m_positions, i, row); }

int KeptSolveResults::GetSatelliteUsedAbstract(int satIndex) {
    const auto it = m_usage.find(satIndex);
    return it == m_usage.end() ? 0 : static_cast<int>(it->second.codes.size());
}

void KeptSolveResults::GetSatelliteUsedMsg(int satIndex, uint16_t* codes, uint32_t* times) {
    const auto it = m_usage.find(satIndex);
    // No buffer length is passed: each array must hold at least the count GetSatelliteUsedAbstract
    // returns.
    if (it == m_usage.end() || !codes || !times) return;
    std::copy(it->second.codes.begin(), it->second.codes.end(), codes);
    std::copy(it->second.times.begin(), it->second.times.end(), times);
}
