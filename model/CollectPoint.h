// One stop of a stop-and-go or event survey: a labelled span of time during
// which the rover stood on a point, with the epoch solutions of the
// kinematic baseline that belong to it. The records belong to the
// baseline's track; the point only points at them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/MyObject.h"

class CRecord;
class CStation;

// What GetStatistics reports of a point.
struct CollectPointStatistics {
    std::string typeName;
    double antennaHeight = 0.0;
    double meanRms = 0.0;
    double meanPdop = 0.0;
    int satellites = 0;
    int gps = 0, glonass = 0, bds = 0, galileo = 0;
    double coordinates[3] = {};
    double speed[3] = {};  // ECEF, m/s
    double north = 0.0, east = 0.0, up = 0.0, horizontal = 0.0;
};

class CCollectPoint : public CMyObject {
    VESTREL_DECLARE_SERIAL(CCollectPoint)

public:
    CCollectPoint() = default;
    CCollectPoint(const std::string& label, int startWeek, double startSecond, int endWeek, double endSecond,
                  double offset);
    // Copies every field; the records stay shared with the source.
    void CopyFrom(const CCollectPoint& other);
    ~CCollectPoint() override;

    std::string GetLabel() const { return m_label; }
    int GetWeek(int end) const { return end ? m_endWeek : m_startWeek; }
    double GetStartOrShiftedEnd(int shiftedEnd) const { return shiftedEnd ? m_endSecond - m_offset : m_startSecond; }
    double GetStartSecond() const { return m_startSecond; }
    double GetEndSecond() const { return m_endSecond; }
    double GetOffset() const { return m_offset; }
    double GetDuration() const;
    std::string GetSolutionTypeName() const;
    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    CRecord* GetRecord(int index) const { return m_records[static_cast<size_t>(index)]; }
    XYZ GetMeanVector() const { return m_mean; }
    int GetFixedCount() const { return m_fixedCount; }
    int IsMarked() const { return m_marked; }
    void SetMarked(int marked) { m_marked = marked; }

    // The record joins the point: it becomes a collected-point epoch
    // labelled with the point's label.
    void AddRecord(CRecord* record);
    void ClearRecords() { m_records.clear(); }
    // Drops the record from the point when it holds it (its owner is
    // deleting it).
    void RemoveRecord(const CRecord* record);
    // 1 when the record lies after the point's shifted end, 2 before it,
    // 0 within a millisecond of it.
    int CompareRecord(const CRecord* record) const;
    int ContainsTime(int week, double second) const;
    void UpdateMean();
    int HasFixedRecords() const { return m_fixedCount != 0; }
    bool GetMeanPosition(const CStation* base, int coordinateType, double& a, double& b, double& c) const;
    bool GetStatistics(const CStation* base, int coordinateType, CollectPointStatistics& out) const;

    void GetScreenPoint(int& x, int& y) const { x = m_screenX; y = m_screenY; }
    void SetScreenPoint(MapTransform transform, double north, double east);

    // Records that an archive load created are held by the point until
    // their owner (the baseline's track) takes them; whatever is not taken
    // is deleted with the point.
    std::vector<std::unique_ptr<CRecord>> ReleaseLoadedRecords();

    void Serialize(platform::Archive& ar) override;

private:
    std::vector<CRecord*> m_records;  // not owned
    std::string m_label;
    double m_offset = 0.0;  // s
    int32_t m_startWeek = 0;
    double m_startSecond = 0.0;
    int32_t m_endWeek = 0;
    double m_endSecond = 0.0;
    XYZ m_mean;
    int32_t m_fixedCount = 0;
    std::string m_secondText;
    int32_t m_screenX = 0;
    int32_t m_screenY = 0;
    int32_t m_marked = 0;  // in memory only
    std::vector<std::unique_ptr<CRecord>> m_loaded;
};

// A record type that older baseline archives contain; read and discarded.
class CCollectLine : public CMyObject {
    VESTREL_DECLARE_SERIAL(CCollectLine)

public:
    void Serialize(platform::Archive& ar) override;

private:
    std::string m_text1;
    std::string m_text2;
    int32_t m_int1 = 0;
    double m_double1 = 0.0;
    int32_t m_int2 = 0;
    double m_double2 = 0.0;
    int32_t m_int3 = 0;
    int32_t m_int4 = 0;
};
