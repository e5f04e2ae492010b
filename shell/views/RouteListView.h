// The epoch list of one kinematic baseline: an owner-data list (the control
// asks for each cell) over the records that pass the route display
// settings, with the time search that keeps the nearest epoch selected
// after the list was rebuilt.
#pragma once

#include <string>
#include <vector>

#include "core/CoordSys.h"
#include "platform/ui/ListControl.h"
#include "shell/views/ViewBus.h"
#include "shell/views/ViewHints.h"

class CBaseline;
class CGeodetic;
class CMyObject;
class CRecord;
class CVestrelDoc;

namespace views {

class RouteListView final : public ViewReceiver {
public:
    RouteListView(CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host);
    ~RouteListView() override;
    RouteListView(const RouteListView&) = delete;
    RouteListView& operator=(const RouteListView&) = delete;

    // Takes the program's current object when it is a kinematic baseline;
    // with none the view stays empty, without columns.
    void InitialUpdate();
    void OnUpdate(int hint, CMyObject* object) override;
    void ForgetProject() override;
    std::string GetTitleText() const;
    CVestrelDoc* Document() const { return m_doc; }
    CBaseline* ShownBaseline() const { return m_baseline; }
    int DisplayType() const { return m_displayType; }

    static std::vector<platform::ListColumn> Columns(int displayType);
    // The system the epoch coordinates are shown in: a base station more
    // than 3 degrees off the project's central meridian gets a transverse
    // Mercator of its own (the project grid would be distorted there), else
    // the project's projection on WGS-84.
    static COORDSYS_PARAM CoordSysForBase(const CGeodetic& geodetic, double baseLatitude, double baseLongitude);
    // The text of one cell of the owner-data list; empty without a record.
    std::string CellText(int row, int column) const;
    CRecord* RecordAt(int row) const;

    // The list's selection changed on a row (the view follows it).
    void OnRowSelected(int row);
    // Re-selects the epoch nearest `seconds`; the row, or -1.
    int SelectNearestTime(double seconds);
    double LastSelectedTime() const { return m_lastSelectedTime; }
    void DeleteSelectedEpochs();

private:
    void Show(CBaseline* baseline);
    void SetupColumns();
    void FillRows();
    void TakeDisplayType();
    bool BaselineInProject() const;
    int SelectRowNearest(double seconds);

    CVestrelDoc* m_doc;  // not owned
    platform::ListControl& m_list;
    ViewBus& m_bus;
    ViewHost& m_host;
    CBaseline* m_baseline = nullptr;  // not owned
    int m_displayType = 0;
    int m_columnSetType = -1;
    int m_highlightedRow = -1;
    double m_lastSelectedTime = 0.0;
    bool m_searching = false;
};

}  // namespace views
