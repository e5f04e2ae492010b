#include "model/CollectPoint.h"

#include <algorithm>
#include <cmath>

#include "model/Record.h"
#include "model/ArchiveFields.h"
#include "platform/Archive.h"

VESTREL_IMPLEMENT_SERIAL(CCollectPoint, CMyObject, 2, platform::SchemaPolicy::Versionable)
VESTREL_IMPLEMENT_SERIAL(CCollectLine, CMyObject, 1, platform::SchemaPolicy::Versionable)

namespace {

constexpr double kWeekSeconds = 604800.0;

// Every record takes at least its two-byte tag.
constexpr size_t kMinRecordBytes = 2;

using modelarchive::Value;

}  // namespace

CCollectPoint::CCollectPoint(const std::string& label, int startWeek, double startSecond, int endWeek,
                             double endSecond, double offset)
    : m_label(label),
      m_offset(offset),
      m_startWeek(startWeek),
      m_startSecond(startSecond),
      m_endWeek(endWeek),
      m_endSecond(endSecond) {}

CCollectPoint::~CCollectPoint() = default;

void CCollectPoint::CopyFrom(const CCollectPoint& o) {
    SetName(o.GetName());
    m_records = o.m_records;
    m_label = o.m_label;
    m_offset = o.m_offset;
    m_startWeek = o.m_startWeek;
    m_startSecond = o.m_startSecond;
    m_endWeek = o.m_endWeek;
    m_endSecond = o.m_endSecond;
    m_mean = o.m_mean;
    m_fixedCount = o.m_fixedCount;
    m_secondText = o.m_secondText;
    m_screenX = o.m_screenX;
    m_screenY = o.m_screenY;
    m_marked = o.m_marked;
}

double CCollectPoint::GetDuration() const {
    double d = m_endSecond - m_startSecond;
    if (m_startSecond > m_endSecond) d += kWeekSeconds;
    return d;
}

std::string CCollectPoint::GetSolutionTypeName() const {
    return m_records.empty() ? std::string() : m_records.front()->GetSolutionTypeName();
}

void CCollectPoint::AddRecord(CRecord* record) {
    record->SetKind(1);
    record->SetMarker(m_label);
    m_records.push_back(record);
}

void CCollectPoint::RemoveRecord(const CRecord* record) {
    m_records.erase(std::remove(m_records.begin(), m_records.end(), record), m_records.end());
}

int CCollectPoint::CompareRecord(const CRecord* record) const {
    const double d = record->GetTime() - (m_endSecond - m_offset) +
                     static_cast<double>(record->GetWeek() - m_endWeek) * kWeekSeconds;
    if (d > 0.001) return 1;
    if (d < -0.001) return 2;
    return 0;
}

int CCollectPoint::ContainsTime(int week, double second) const {
    if (week != m_startWeek && week != m_endWeek) return 0;
    const double a = m_startSecond;
    double b = m_endSecond;
    if (a > b) {
        b += kWeekSeconds;
        if (week == m_endWeek) second += kWeekSeconds;
    }
    return (a <= second && second < b) ? 1 : 0;
}

void CCollectPoint::UpdateMean() {
    if (m_records.empty()) return;
    m_fixedCount = 0;
    XYZ fixedSum, allSum;
    for (const CRecord* r : m_records) {
        allSum += r->GetVector();
        if (r->GetSolutionType() == kSolutionFix) {
            ++m_fixedCount;
            fixedSum += r->GetVector();
        }
    }
    if (m_fixedCount > 0) {
        fixedSum /= m_fixedCount;
        m_mean = fixedSum;
    } else {
        allSum /= static_cast<double>(m_records.size());
        m_mean = allSum;
    }
}

bool CCollectPoint::GetMeanPosition(const CStation* base, int type, double& a, double& b, double& c) const {
    if (m_records.empty()) return false;
    double sum[3] = {};
    for (const CRecord* r : m_records) {
        double v[3] = {};
        r->GetCoordinates(base, v[0], v[1], v[2], type);
        for (int i = 0; i < 3; ++i) sum[i] += v[i];
    }
    const double n = static_cast<double>(m_records.size());
    a = sum[0] / n;
    b = sum[1] / n;
    c = sum[2] / n;
    return true;
}

bool CCollectPoint::GetStatistics(const CStation* base, int type, CollectPointStatistics& out) const {
    if (m_records.empty()) return false;
    const CRecord& last = *m_records.back();
    out.typeName = last.GetSolutionTypeName();
    out.antennaHeight = last.GetAntennaHeight();
    out.satellites = last.GetSatellitesUsed();
    last.CountSatellitesBySystem(out.gps, out.glonass, out.bds, out.galileo);

    double coords[3] = {}, geodetic[2] = {}, speed[3] = {}, rms = 0, pdop = 0;
    for (const CRecord* r : m_records) {
        double v[3] = {};
        r->GetCoordinates(base, v[0], v[1], v[2], type);
        for (int i = 0; i < 3; ++i) coords[i] += v[i];
        if (type != kCoordGeodetic) r->GetCoordinates(base, v[0], v[1], v[2], kCoordGeodetic);
        geodetic[0] += v[0];
        geodetic[1] += v[1];
        rms += r->GetRms();
        pdop += r->GetPdop();
        double s[3] = {};
        r->GetVelocity(s[0], s[1], s[2]);
        for (int i = 0; i < 3; ++i) speed[i] += s[i];
    }
    const double n = static_cast<double>(m_records.size());
    for (int i = 0; i < 3; ++i) {
        out.coordinates[i] = coords[i] / n;
        out.speed[i] = speed[i] / n;
    }
    out.meanRms = rms / n;
    out.meanPdop = pdop / n;
    LocalVelocity(geodetic[0] / n, geodetic[1] / n, out.speed[0], out.speed[1], out.speed[2], out.north, out.east,
                  out.up, out.horizontal);
    return true;
}

void CCollectPoint::SetScreenPoint(MapTransform t, double north, double east) {
    m_screenX = t.screenX + static_cast<int32_t>(std::trunc((east - t.originEast) * t.scale));
    m_screenY = t.screenY - static_cast<int32_t>(std::trunc((north - t.originNorth) * t.scale));
}

std::vector<std::unique_ptr<CRecord>> CCollectPoint::ReleaseLoadedRecords() {
    return std::move(m_loaded);
}

void CCollectPoint::Serialize(platform::Archive& ar) {
    const int schema = ar.IsStoring() ? StaticRuntimeClass().Schema() : ar.GetObjectSchema();
    if (schema == 1 || schema == 2) {
        Value(ar, m_label);
        Value(ar, m_secondText);
        Value(ar, m_startWeek);
        Value(ar, m_startSecond);
        Value(ar, m_endWeek);
        Value(ar, m_endSecond);
        int32_t unused = 0;
        Value(ar, unused);
        Value(ar, m_fixedCount);
        Value(ar, m_mean.X);
        Value(ar, m_mean.Y);
        Value(ar, m_mean.Z);
        Value(ar, m_screenX);
        Value(ar, m_screenY);
        if (schema == 2) Value(ar, m_offset);
    }
    if (ar.IsStoring()) {
        ar.WriteCount(m_records.size());
        for (CRecord* r : m_records) ar.WriteObject(r);
        return;
    }
    m_records.clear();
    m_loaded.clear();
    const uint32_t count = ar.ReadCount(kMinRecordBytes);
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<CRecord> record = ar.ReadObject<CRecord>();
        if (!record) continue;
        m_records.push_back(record.get());
        m_loaded.push_back(std::move(record));
    }
}

void CCollectLine::Serialize(platform::Archive& ar) {
    const int schema = ar.IsStoring() ? StaticRuntimeClass().Schema() : ar.GetObjectSchema();
    if (ar.IsLoading() && schema == 0) return;
    Value(ar, m_text1);
    Value(ar, m_text2);
    Value(ar, m_int1);
    Value(ar, m_double1);
    Value(ar, m_int2);
    Value(ar, m_double2);
    Value(ar, m_int3);
    Value(ar, m_int4);
}
