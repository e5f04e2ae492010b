/*
 * Shows the epochs of one kinematic baseline in a list that is given only a row count: RecordAt
 * turns a row into a record and CellText formats one cell when the list asks for it. A baseline
 * comes from the current object or from a bus message; SetupColumns then runs before FillRows,
 * because FillRows retitles columns that must already exist. Clicks go out through the host and
 * the bus, while EffectOf turns incoming messages into a rebuild, a new time search or dropping
 * the baseline. Document and baseline are borrowed, so their pointers are cleared when they go.
 */
#include "shell/views/RouteListView.h"

#include <cmath>

#include "core/EnumTexts.h"
#include "core/GnssTime.h"
#include "document/VestrelDoc.h"
#include "model/Baseline.h"
#include "model/MyObjectSet.h"
#include "model/Record.h"
#include "model/Station.h"
#include "platform/Text.h"
#include "processing/Geodetic.h"
#include "shell/views/RowView.h"
#include "shell/views/TimeSearch.h"

namespace views {

RouteListView::RouteListView(CVestrelDoc* doc, platform::ListControl& list, ViewBus& bus, ViewHost& host)
    : m_doc(doc), m_list(list), m_bus(bus), m_host(host) {
    // The destructor takes the view off the bus again, so the bus must outlive the view.
    m_bus.Add(this);
}

RouteListView::~RouteListView() { m_bus.Remove(this); }

std::string RouteListView::GetTitleText() const { return m_baseline ? m_baseline->GetName() : "动态基线"; }

std::vector<platform::ListColumn> RouteListView::Columns(int displayType) {
    using A = platform::ColumnAlign;
    std::string first, second, third;
    GetCoordinateLabels(displayType, first, second, third);
    // The position in this table is the column number CellText switches on, 0 to 21, and FillRows
    // retitles 7 to 9 by number. Moving or inserting an entry means changing both.
    std::vector<platform::ListColumn> c = {
        {"No.", 60, A::Left},      {"Date", 110, A::Left},      {"Time", 110, A::Left},
        {"Marker", 80, A::Left},   {"Solution", 80, A::Left},   {"RMS", 60, A::Left},
        {"Sat.N", 60, A::Left},    {first, 130, A::Left},       {second, 130, A::Left},
        {third, 90, A::Left},      {"Ant.H", 90, A::Right},     {"Speed X", 90, A::Right},
        {"Speed Y", 90, A::Right}, {"Speed Z", 90, A::Right},   {"Speed E", 90, A::Right},
        {"Speed N", 90, A::Right}, {"Speed U", 90, A::Right},   {"Speed EN", 70, A::Right},
        {"GPS", 70, A::Right},     {"BDS", 70, A::Right},       {"GLONASS", 70, A::Right},
        {"GALILEO", 70, A::Right}};
    return c;
}

bool RouteListView::BaselineInProject() const {
    // The view does not own the baseline, so it asks the project's set whether the pointer is
    // still listed.
    return m_doc && m_baseline && m_doc->GetBaselineSet() && m_doc->GetBaselineSet()->IndexOf(m_baseline) >= 0;
}

void RouteListView::TakeDisplayType() {
    if (m_doc) m_displayType = m_doc->GetRouteViewSettings().coordinateFormat;
}

void RouteListView::InitialUpdate() {
    m_baseline = dynamic_cast<CBaseline*>(m_host.CurrentObject());
    if (!m_baseline) return;
    TakeDisplayType();
    SetupColumns();
    FillRows();
}

void RouteListView::SetupColumns() {
    // The column type starts at -1, so the first call takes this branch even for type 0. Columns
    // go from last to first, which keeps the remaining indexes valid.
    if (m_columnSetType != m_displayType) {
        for (int c = m_list.ColumnCount() - 1; c >= 0; --c) m_list.DeleteColumn(c);
        m_list.DeleteAllRows();
    }
    m_columnSetType = m_displayType;
    if (m_list.ColumnCount() > 0) return;
    const auto columns = Columns(m_displayType);
    for (size_t c = 0; c < columns.size(); ++c) m_list.InsertColumn(static_cast<int>(c), columns[c]);
}

void RouteListView::FillRows() {
    if (!m_baseline || !m_doc) return;
    const auto columns = Columns(m_displayType);
    for (int c = 7; c <= 9; ++c) m_list.SetColumnTitle(c, columns[static_cast<size_t>(c)].title);
    // The index is built before the count is read: the count and RecordAt must both follow the
    // current display settings.
    m_baseline->BuildDisplayIndex(*m_doc);
    m_list.SetVirtualRowCount(m_baseline->GetRecordCountOf(0));
    // The cells are formatted later, when the list asks for them: the
    // system made current here stays current.
    const CStation* base = m_doc->FindStationByName(m_baseline->GetStartMarkerName());
    if (base && m_doc->GetGeodetic()) {
        const BLH position = base->GetPosition();
        SetCoordinateSystem(CoordSysForBase(*m_doc->GetGeodetic(), position.B, position.L));
    }
}

COORDSYS_PARAM RouteListView::CoordSysForBase(const CGeodetic& geodetic, double baseLatitude, double baseLongitude) {
    // Three degrees in radians, 3 x pi / 180, so both longitudes must be in radians. With a
    // central meridian of 120 degrees, a base at 122 is 2 degrees off and keeps the project's
    // system, while one at 123.5 gets its own. A difference of exactly the limit keeps the
    // project's.
    constexpr double kThreeDegrees = 0.05235987755982988;
    if (std::fabs(baseLongitude - geodetic.GetCentralMeridian()) > kThreeDegrees)
        return CGeodetic::MakeWgs84TmCoordSys(baseLatitude, baseLongitude);
    return geodetic.GetWgs84CoordSys();
}

CRecord* RouteListView::RecordAt(int row) const {
    // Rows outside the current count give null, which callers have to test.
    if (!m_baseline || row < 0 || row >= m_baseline->GetRecordCountOf(0)) return nullptr;
    return m_baseline->GetTrackRecord(0, row);
}

std::string RouteListView::CellText(int row, int column) const {
    const CRecord* r = RecordAt(row);
    if (!r) return std::string();
    using platform::Format;
    const CStation* base = nullptr;
    if (m_doc) base = m_doc->FindStationByName(m_baseline->GetStartMarkerName());
    std::string a, b, c, d;
    int gps = 0, glonass = 0, bds = 0, galileo = 0;
    switch (column) {
    // The number is the record's index in the baseline plus one, not the row plus one.
    case 0: return Format("%d", m_baseline->IndexOfRecord(r) + 1);
    case 1:
    case 2:
        FormatGpsDateTime(r->GetWeek(), r->GetTime(), a, b);
        return column == 1 ? a : b;
    case 3: return r->GetMarker();
    case 4: return r->GetSolutionTypeName();
    case 5: return Format("%.3lf", r->GetRms());
    case 6: return Format("%d", r->GetSatellitesUsed());
    case 7:
    case 8:
    case 9:
        r->FormatCoordinates(base, a, b, c, m_displayType);
        return column == 7 ? a : column == 8 ? b : c;
    case 10: return Format("%.3f", r->GetAntennaHeight());
    case 11:
    case 12:
    case 13:
        r->FormatXyzSpeed(a, b, c);
        return column == 11 ? a : column == 12 ? b : c;
    case 14:
    case 15:
    case 16:
    case 17:
        r->FormatLocalSpeed(base, a, b, c, d);
        // The call fills a with north and b with east, but the columns run E, N, U, EN: column 14
        // takes b and column 15 takes a.
        return column == 14 ? b : column == 15 ? a : column == 16 ? c : d;
    case 18:
    case 19:
    case 20:
    case 21:
        r->CountSatellitesBySystem(gps, glonass, bds, galileo);
        // The counting call takes GLONASS before BDS, while the columns show BDS before GLONASS.
        return Format("%d", column == 18 ? gps : column == 19 ? bds : column == 20 ? glonass : galileo);
    default: return std::string();
    }
}

void RouteListView::Show(CBaseline* baseline) {
    m_baseline = baseline;
    SetupColumns();
    FillRows();
}

void RouteListView::OnUpdate(int h, CMyObject* object) {
    switch (EffectOf(ViewKind::RouteList, h)) {
    case ViewEffect::ForgetBaselineIfGone:
        if (m_baseline && !BaselineInProject()) {
            m_list.DeleteAllRows();
            m_baseline = nullptr;
        }
        break;
    case ViewEffect::RecreateAndSearch:
        if (!m_baseline) break;
        Show(m_baseline);
        // The rebuild may have moved the epochs to other rows, so the selection is found again by
        // time. That is the time of the last row the user selected, or 0.0 before any.
        SelectNearestTime(m_lastSelectedTime);
        break;
    case ViewEffect::TakeDisplayRecreate:
        if (!m_baseline) break;
        TakeDisplayType();
        Show(m_baseline);
        break;
    case ViewEffect::ShowBaseline:
        if (auto* baseline = dynamic_cast<CBaseline*>(object)) {
            // Switching from one baseline to another keeps the display type in use; it is read
            // here only when nothing was shown.
            if (!m_baseline) TakeDisplayType();
            Show(baseline);
        }
        break;
    case ViewEffect::RecreateIfShown:
        if (m_baseline) Show(m_baseline);
        break;
    case ViewEffect::RecreateIfShownObject:
        if (m_baseline && object == m_baseline) Show(m_baseline);
        break;
    default: break;
    }
}

void RouteListView::ForgetProject() {
    // The list asks for its cells whenever it paints or lays itself out:
    // with no baseline it finds no record to read.
    m_doc = nullptr;
    m_baseline = nullptr;
    m_highlightedRow = -1;
    m_list.DeleteAllRows();
}

int RouteListView::SelectNearestTime(double seconds) {
    // The selection set here is the view's own, not the user's.
    m_searching = true;
    // Without the flag, a selection reported by the list during the search would make
    // OnRowSelected flip the record's mark and broadcast it.
    const int row = SelectRowNearest(seconds);
    m_searching = false;
    return row;
}

int RouteListView::SelectRowNearest(double seconds) {
    // A row without a record counts as time 0.0. When the search finds no row, the old selection
    // stays.
    const int row = SearchNearestTime(
        m_list.RowCount(), [this](int r) { return RecordAt(r) ? RecordAt(r)->GetTime() : 0.0; }, seconds);
    if (row < 0) return -1;
    for (int r : m_list.SelectedRows()) m_list.SetRowSelected(r, false);
    m_list.SetRowSelected(row, true);
    m_list.SetFocusedRow(row);
    m_list.EnsureVisible(row);
    m_highlightedRow = row;
    return row;
}

void RouteListView::OnRowSelected(int row) {
    if (m_searching) return;
    CRecord* record = RecordAt(row);
    if (!record) return;
    // Selecting a row flips the mark: 0 becomes 1, and a marked record goes back to 0.
    record->SetSelected(record->IsSelected() ? 0 : 1);
    m_highlightedRow = row;
    m_lastSelectedTime = record->GetTime();
    m_host.OnObjectChanged(m_doc, record, 1, 0);
    m_bus.Broadcast(this, hint::kEpochSelected, record);
}

void RouteListView::DeleteSelectedEpochs() {
    if (!m_baseline || !m_doc) return;
    const std::vector<int> rows = m_list.SelectedRows();
    if (rows.empty()) return;
    for (int row : rows)
        if (CRecord* r = RecordAt(row)) r->SetSelected(1);
    if (!AskOkCancel(kAskDeleteObjects)) return;
    // Rows are positions in the display index, which a deletion can shift, so the record pointers
    // are gathered before the first record goes. FillRows then rebuilds the index before other
    // views hear of the change.
    std::vector<CRecord*> records;
    for (int row : rows)
        if (CRecord* r = RecordAt(row)) records.push_back(r);
    for (CRecord* r : records) m_baseline->DeleteRecord(r);
    FillRows();
    m_doc->SetModifiedFlag();
    m_bus.Broadcast(this, hint::kBaselineEpochsChanged, m_baseline);
}

}  // namespace views
