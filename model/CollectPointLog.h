// The collected points of one observation file or kinematic baseline,
// ordered by start time, and the rover antenna set-ups that give the
// antenna height by time. The log owns both lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/AntSetup.h"
#include "model/CollectPoint.h"

namespace platform {
class Archive;
class Canvas;
}  // namespace platform

class CollectPointLog {
public:
    CollectPointLog() = default;
    CollectPointLog(const CollectPointLog&) = delete;
    CollectPointLog& operator=(const CollectPointLog&) = delete;

    void AddCollectPoint(const std::string& label, int startWeek, double startSecond, int endWeek,
                         double endSecond, double offset);
    void AddAntSetup(int week, double second, float height);
    // A new point from (week, second) lasting the duration, whole seconds
    // at the end (truncated), across the week change when it must.
    static std::unique_ptr<CCollectPoint> MakeCollectPoint(const std::string& label, int week, double second,
                                                           double duration);
    bool HasPoint(const std::string& label, int startWeek, double startSecond, int endWeek,
                  double endSecond) const;
    bool HasPointEndingAt(double second) const;
    // The height of the first set-up at or after the time; false, height
    // untouched, when none is.
    bool AntennaHeightAt(int week, double second, double& height) const;
    // Replaces the log from a point-time text file; the number of points read.
    int ReadPointTimeFile(const std::string& path);
    // Appends a copy of each point of the other log (records shared); the
    // set-ups are not copied.
    void CopyPointsFrom(const CollectPointLog& other);
    void Clear();
    void RemoveEmptyPoints();
    void UpdatePointMeans();

    int GetPointCount() const { return static_cast<int>(m_points.size()); }
    CCollectPoint* GetFirstPoint();
    CCollectPoint* GetNextPoint();
    CCollectPoint* GetPointAt(int index) const;
    AntSetup* GetFirstAntSetup();
    AntSetup* GetNextAntSetup();
    AntSetup* GetAntSetupAt(int index) const;
    int GetAntSetupCount() const { return static_cast<int>(m_setups.size()); }

    void UpdateScreenPos(MapTransform transform);
    void DrawPoints(platform::Canvas* dc, bool showNames) const;
    // The points, then with withSetups the set-ups, as object arrays.
    void Serialize(platform::Archive& ar, bool withSetups);

private:
    std::vector<std::unique_ptr<CCollectPoint>> m_points;
    std::vector<std::unique_ptr<AntSetup>> m_setups;
    size_t m_pointCursor = 0;
    size_t m_setupCursor = 0;
};
