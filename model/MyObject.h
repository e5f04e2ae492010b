// The common base of every object a project holds: one name, one parent
// link, the shown and selected flags, and the table of virtual operations
// through which views, panes, reports and processing drivers handle any
// object without knowing its class.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/MapRecords.h"
#include "platform/RuntimeClass.h"

namespace platform {
class Canvas;
struct Rect;
class PropertyGrid;
struct GridProperty;
class ListRows;
}  // namespace platform

class CSatellite;
class CVestrelDoc;

// Results of GetObjectType.
inline constexpr int kObjectTypeNone = 0;
inline constexpr int kObjectTypeGeodetic = 1;
inline constexpr int kObjectTypeObsFile = 11;
inline constexpr int kObjectTypeVector = 12;
inline constexpr int kObjectTypeBaseline = 13;
inline constexpr int kObjectTypeStation = 14;
inline constexpr int kObjectTypeRecord = 15;
inline constexpr int kObjectTypeCycle = 41;

// One satellite and signal band shown in a satellite list.
struct SatBandPair {
    int satellite = 0;
    int band = 0;
};

class CMyObject : public platform::Serializable {
    VESTREL_DECLARE_DYNAMIC(CMyObject)

public:
    CMyObject() = default;
    CMyObject(const CMyObject&) = delete;
    CMyObject& operator=(const CMyObject&) = delete;

    std::string GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    CMyObject* GetParent() const { return m_parent; }
    void SetParent(CMyObject* parent) { m_parent = parent; }

    // The flags keep the low byte of what they are given, as the stored
    // BOOL of the original objects did.
    int IsShown() const { return m_shown; }
    // Hiding an object also drops its selection.
    void SetShown(int shown);
    // An object that is hidden is never selected.
    int IsSelected() const { return m_shown ? m_selected : 0; }
    void SetSelected(int selected) { m_selected = static_cast<uint8_t>(selected); }

    // Shared test of the classes that draw on the map: the flags must enable
    // the class; then bit 31 draws every object and bit 30 the selected ones
    // (by the raw flag, whatever the shown flag says).
    int IsDrawnForClass(MapDrawFlags flags, MapDrawFlags classBit) const;

    // ---- the virtual operations, in the order every derived class keeps ----
    ~CMyObject() override = default;
    void Serialize(platform::Archive& ar) override;
    // 1 when the user confirmed the property sheet and the object took the values.
    virtual int EditProperties(CVestrelDoc* doc);
    virtual int FillPropertyGrid(platform::PropertyGrid* grid);
    // True when the edit changed the model (the pane then notifies the views).
    virtual bool OnPropertyChanged(const platform::GridProperty& edited);
    virtual int GetObjectType() const;
    virtual void SetObjectKind(int kind);
    virtual int GetObjectKind() const;
    virtual CSatellite* GetSatellite(int index);
    virtual int GetSatelliteCount() const;
    virtual bool IsLine() const;
    virtual void DrawSkyPlot(platform::Canvas* dc, const platform::Rect& rect);
    virtual void DrawQualityPlot(platform::Canvas* dc, const platform::Rect& rect, int option,
                                 double& pixelsPerSecond, int& startTime);
    // Positions are 1-based; 0 when there is none.
    virtual int NextShownSatellite(int position);
    virtual int PrevShownSatellite(int position);
    virtual int ListShownSatellites(std::vector<SatBandPair>& pairs, std::vector<int>& positions);
    virtual bool GetMapExtent(int flags, MapExtent* extent);
    virtual void UpdateScreenPos(MapTransform transform);
    virtual void DrawOnMap(platform::Canvas* dc, MapDrawFlags flags, bool highlight, CVestrelDoc* doc);
    // Inserts the row (row data = this object) or rewrites its texts.
    virtual void FillListRow(CVestrelDoc* doc, int row, platform::ListRows* list, bool rowExists);
    virtual int IsDrawnFor(MapDrawFlags flags) const;

private:
    CMyObject* m_parent = nullptr;  // not owned
    int m_objectKind = 0;
    uint8_t m_selected = 0;
    uint8_t m_shown = 1;
    std::string m_name;
};

// Deletes a project object the way the application does: first whoever
// keeps it as the current object is told (the hook the application installs),
// then the object is destroyed. Null is ignored.
void DeleteMapObject(CMyObject* object);

// The application's hook that clears its current-object pointer when that
// object is about to be deleted. Returns the hook installed before.
using MapObjectDeletionHook = void (*)(const CMyObject* object);
MapObjectDeletionHook SetMapObjectDeletionHook(MapObjectDeletionHook hook);
