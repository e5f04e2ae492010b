// The vector's record in the project file: the line's common block, the
// solver's report, the adjustment fields and the rows. Only the report
// changed with the schemas; schema 2 kept a larger one.
#include <cstring>
#include <vector>

#include "model/ArchiveFields.h"
#include "model/Vector.h"
#include "platform/Archive.h"

namespace {

constexpr size_t kReportBytesSchema2 = 134840;
constexpr int kReservedWordArrays = 6;

using modelarchive::Reserved;
using modelarchive::Value;
using modelarchive::ReadWords;
using modelarchive::WriteWords;

template <class T>
void Values(platform::Archive& ar, T* v, int n) {
    for (int i = 0; i < n; ++i) Value(ar, v[i]);
}

// Rows kept as the solver wrote them: a count, then the raw records.
template <class Row>
void RawRows(platform::Archive& ar, std::vector<Row>& rows) {
    if (ar.IsStoring()) {
        ar.WriteCount(rows.size());
        for (const Row& row : rows)
            ar.WriteBytes({reinterpret_cast<const uint8_t*>(&row), sizeof(Row)});
        return;
    }
    const uint32_t n = ar.ReadCount(sizeof(Row));
    std::vector<Row> loaded(n);
    for (Row& row : loaded) ar.ReadBytes({reinterpret_cast<uint8_t*>(&row), sizeof(Row)});
    rows = std::move(loaded);
}

// The reserved row array of the format: its records are as long as a
// position-error row and carry nothing.
void ReservedRows(platform::Archive& ar) {
    std::vector<tag_ServerPosition> rows;
    RawRows(ar, rows);
}

}  // namespace

void CVector::Serialize(platform::Archive& ar) {
    const int schema = ar.IsStoring() ? StaticRuntimeClass().Schema() : ar.GetObjectSchema();
    SerializeCommon(ar, schema);

    uint8_t* report = reinterpret_cast<uint8_t*>(m_report.get());
    if (ar.IsStoring()) {
        ar.WriteBytes({report, sizeof(tag_BaselineReport)});
    } else if (schema == 2) {
        std::vector<uint8_t> old(kReportBytesSchema2);
        ar.ReadBytes(old);
        std::memcpy(report, old.data(), sizeof(tag_BaselineReport));
    } else if (schema >= 3) {
        ar.ReadBytes({report, sizeof(tag_BaselineReport)});
    }

    Reserved<int32_t>(ar, 2);
    Value(ar, m_varianceFactor);
    Value(ar, m_freeAdjusted);
    Value(ar, m_adjusted2D);
    Reserved<double>(ar, 2);
    Reserved<int32_t>(ar);
    Values(ar, m_freeCov, 6);
    Values(ar, m_constrainedCov, 6);
    Values(ar, m_cov2D, 3);
    Value(ar, m_reserved);
    ReservedRows(ar);
    RawRows(ar, m_positionErrors);
    RawRows(ar, m_results);
    for (int i = 0; i < kReservedWordArrays; ++i) {
        std::vector<uint16_t> words;
        if (ar.IsStoring())
            WriteWords(ar, words);
        else
            ReadWords<uint16_t>(ar);
    }
}
