// What a line holds of its last solve, taken whole so that a test can say
// whether a later run (stopped, refused, solved again) left it as it was.
#pragma once

#include <cstddef>
#include <tuple>
#include <vector>

#include "model/Baseline.h"
#include "model/Record.h"
#include "model/Vector.h"

namespace ptest {

// A vector's result rows byte for byte and its residual records; a
// baseline's epochs (time, type, B, L, H) and its fixed count.
struct HeldSolution {
    std::vector<std::vector<char>> rows;
    int residualRecords = 0;
    std::vector<std::tuple<double, int, double, double, double>> records;
    int fixed = 0;
    bool operator==(const HeldSolution&) const = default;
    // Nothing at all: no row, no epoch, no residual record.
    bool Empty() const { return rows.empty() && records.empty() && residualRecords == 0; }
    // Rows and epochs, the figure a test reports.
    size_t Size() const { return rows.size() + records.size(); }
};

inline HeldSolution HeldSolutionOf(const CMyLine& line) {
    HeldSolution s;
    if (const auto* vector = dynamic_cast<const CVector*>(&line)) {
        for (const tag_ServerResult& row : vector->GetResults()) {
            const char* bytes = reinterpret_cast<const char*>(&row);
            s.rows.emplace_back(bytes, bytes + sizeof row);
        }
        s.residualRecords = vector->GetResultRecordCount();
    }
    if (const auto* baseline = dynamic_cast<const CBaseline*>(&line)) {
        for (int i = 0; i < baseline->GetRecordCount(); ++i) {
            const CRecord* r = baseline->GetRecord(i);
            const BLH p = r->GetPositionRecord();
            s.records.emplace_back(r->GetTime(), r->GetSolutionType(), p.B, p.L, p.H);
        }
        s.fixed = baseline->GetFixedCount();
    }
    return s;
}

}  // namespace ptest
