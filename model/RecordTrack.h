// The trajectory a kinematic baseline keeps: its epoch solutions in solver
// (time) order, owned, and the index of those the route display shows. It
// appends solver results, smooths code-only epochs between carrier-phase
// ones, recomputes positions for a new base, thins the display by time,
// distance or count, counts by solution type, archives the list and draws
// the trajectory and the RMS curve of fixed epochs.
#pragma once

#include <string>
#include <vector>

#include "core/Coordinates.h"
#include "model/MapRecords.h"

class CMyObject;
class CRecord;
struct RouteDisplay;

namespace platform {
class Archive;
class Canvas;
struct Rect;
}  // namespace platform

// The display thinning kinds of ApplyFilter.
inline constexpr int kFilterNone = 0;
inline constexpr int kFilterMarkedOnly = 1;
inline constexpr int kFilterTime = 2;
inline constexpr int kFilterDistance = 3;
inline constexpr int kFilterRecords = 4;

class RecordTrack {
public:
    RecordTrack() = default;
    ~RecordTrack();
    RecordTrack(const RecordTrack&) = delete;
    RecordTrack& operator=(const RecordTrack&) = delete;

    // The track takes ownership.
    void Add(CRecord* record);
    void InsertAt(int position, CRecord* record);

    // Selector non-zero: the records themselves; 0: through the display index.
    int GetCount(int selector) const;
    // Null when either position is out of range.
    CRecord* GetRecord(int selector, int index) const;
    int IndexOf(const CRecord* record) const;
    // Deletes the record; a position out of range throws std::out_of_range.
    // The other display-index entries are not renumbered.
    void RemoveAt(int selector, int index);
    // RemoveAt for each index, from the array's last element to its first.
    void RemoveSeveral(int selector, const std::vector<int>& indexes);
    void DeleteAll();
    // Deletes this track's records and takes the other's, display index
    // included, as records of the parent; the other is left empty.
    void TakeRecords(RecordTrack& other, CMyObject* parent);

    int BuildDisplayIndex(const RouteDisplay* settings, double rmsLimit);
    void ApplyFilter(int filterType, double value);
    // Fills code-only epochs from their carrier-phase neighbours.
    void SmoothSingleEpochs(BLH base);
    int RecomputePositions(BLH base);
    void CountByType(int& total, int& floats, int& fixes, int& wideLane, int& extraWideLane, int& other) const;
    // Latitude and longitude range of the visible records; 4 and -4 when none.
    void GetExtent(double& minLat, double& maxLat, double& minLon, double& maxLon) const;
    // The first record's screen point; false (point untouched) when empty.
    bool UpdateScreenPos(MapTransform transform, int point[2]);
    // The records as an object array; a load sets each record's parent. A
    // load accepts references to the shared records (read before by the
    // owner's collected points), which the track then owns with the rest.
    void Serialize(platform::Archive& ar, CMyObject* parent, const std::vector<CRecord*>& shared = {});

    void DrawMarkers(platform::Canvas* dc, const RouteDisplay* settings, double rmsLimit, uint8_t highlight) const;
    void DrawTrackLine(platform::Canvas* dc, const RouteDisplay* settings, double rmsLimit,
                       const std::string& caption) const;
    void DrawGroupLines(platform::Canvas* dc, const RouteDisplay* settings, double rmsLimit, uint8_t highlight) const;
    void DrawFixRmsCurve(platform::Canvas* dc, int startSecond, const platform::Rect& rect, double pixelsPerSecond,
                         double pixelsPerMetre) const;

private:
    std::vector<CRecord*> m_records;   // owned
    std::vector<int> m_displayIndex;   // positions in m_records
};
