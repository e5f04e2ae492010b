// The kinematic baseline's record in the project file: the line's common
// block, the counters, the collected points and the track. Schemas 1-3 also
// held the baseline's route display settings, which are now the document's:
// their block is read past. The points are written before the track, so the
// epochs that belong to points reach the file inside the points and the
// track refers back to them.
#include <memory>
#include <vector>

#include "model/ArchiveFields.h"
#include "model/Baseline.h"
#include "model/CollectPoint.h"
#include "model/Record.h"
#include "platform/Archive.h"

namespace {

using modelarchive::Reserved;
using modelarchive::Value;

// The route display block of schemas 1-3: seventeen switches and counts,
// the distance interval and the record interval (80 bytes).
void SkipOldRouteDisplayBlock(platform::Archive& ar) {
    Reserved<int32_t>(ar, 17);
    Reserved<double>(ar);
    Reserved<int32_t>(ar);
}

// The old list of collected lines: read for its place in the file only.
void CollectLines(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(0);
        return;
    }
    const uint32_t n = ar.ReadCount();
    for (uint32_t i = 0; i < n; ++i) (void)ar.ReadObject<CCollectLine>();
}

}  // namespace

void CBaseline::Serialize(platform::Archive& ar) {
    const int schema = ar.IsStoring() ? StaticRuntimeClass().Schema() : ar.GetObjectSchema();
    SerializeCommon(ar, schema);
    if (schema >= 3) Reserved<int32_t>(ar);
    if (schema >= 2) Value(ar, m_extraWideLane);
    if (schema >= 1) {
        Reserved<int32_t>(ar);
        for (int32_t* v : {&m_kind, &m_exportedCount, &m_total, &m_fixed, &m_wideLane, &m_float, &m_other, &m_solved})
            Value(ar, *v);
        Reserved<int32_t>(ar);
        std::string unused;
        Value(ar, unused);
        if (ar.IsLoading() && schema <= 3) SkipOldRouteDisplayBlock(ar);
    }
    CollectLines(ar);
    if (ar.IsStoring()) {
        m_points.Serialize(ar, false);
        m_track.Serialize(ar, this);
        return;
    }
    ForgetAllPointRecords();
    m_track.DeleteAll();
    m_points.Serialize(ar, false);
    // The points read their epochs first and hold them until the track,
    // which refers back to them, takes them over.
    std::vector<std::unique_ptr<CRecord>> pointRecords;
    for (int p = 0; p < m_points.GetPointCount(); ++p)
        for (auto& r : m_points.GetPointAt(p)->ReleaseLoadedRecords()) pointRecords.push_back(std::move(r));
    std::vector<CRecord*> shared;
    for (const auto& r : pointRecords) shared.push_back(r.get());
    m_track.Serialize(ar, this, shared);
    for (auto& r : pointRecords) {
        if (m_track.IndexOf(r.get()) >= 0) {
            r.release();
        } else {
            // An epoch of a point that the track does not hold: no owner
            // would keep it, so the points let it go.
            ForgetInPoints(r.get());
        }
    }
}
