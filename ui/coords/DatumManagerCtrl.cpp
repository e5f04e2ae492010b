/*
 * Shows a coordinate-system model as an editable property grid, joined in manage mode by a list of
 * system names and otherwise by four entry fields and a table of points. One table of labels and
 * member pointers drives both directions: FillGrid makes properties from it, and OnPropertyChanged
 * writes an edit back through the same entry. Names and rows are changed in the model first, and
 * the widgets are then refilled from it. Messages go back to the caller as strings, empty when
 * there is nothing to report. The mode is settled at construction, so the methods that touch the
 * point table must not be called in manage mode.
 */
#include "ui/coords/DatumManagerCtrl.h"

#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <variant>

namespace coordsui {

namespace {

// One field of the coordinate system as the grid shows it.
struct Field {
    // Neighbouring fields with the same group text share one heading in the grid.
    const char* group;
    const char* label;
    // The pointer's type decides how the field is shown and read back: as text, as a number with
    // nine decimals, or as an integer.
    std::variant<CDatumText TORVIN_DATUM::*, double TORVIN_DATUM::*, int32_t TORVIN_DATUM::*> member;
};

// A field's position here becomes its property name, so dX at index 22 is "f22". Fields of one
// group must stay adjacent, since FillGrid opens a new heading at each change of group.
const Field kFields[] = {
    {"坐标系", "名称", &TORVIN_DATUM::name},
    {"坐标系", "椭球", &TORVIN_DATUM::ellipsoidName},
    {"坐标系", "长半轴 (m)", &TORVIN_DATUM::semiMajorAxis},
    {"坐标系", "扁率倒数", &TORVIN_DATUM::inverseFlattening},
    {"投影", "投影类型", &TORVIN_DATUM::projectionType},
    {"投影", "中央子午线", &TORVIN_DATUM::centralMeridianText},
    {"投影", "原点纬度", &TORVIN_DATUM::originLatitudeText},
    {"投影", "北加常数 (m)", &TORVIN_DATUM::falseNorthing},
    {"投影", "东加常数 (m)", &TORVIN_DATUM::falseEasting},
    {"投影", "尺度比", &TORVIN_DATUM::scale},
    {"投影", "北向符号", &TORVIN_DATUM::northFlag},
    {"投影", "东向符号", &TORVIN_DATUM::eastFlag},
    {"投影", "UTM 带号", &TORVIN_DATUM::utmZone},
    {"投影", "南半球", &TORVIN_DATUM::southernHemisphere},
    {"投影", "投影面高程 (m)", &TORVIN_DATUM::projectionHeight},
    {"投影", "投影面纬度", &TORVIN_DATUM::meanLatitudeText},
    {"投影", "斜轴形式", &TORVIN_DATUM::obliqueFlag},
    {"投影", "中心线方位角 (秒)", &TORVIN_DATUM::centralLineAzimuth},
    {"投影", "投影参数 2", &TORVIN_DATUM::point1LatitudeText},
    {"投影", "投影参数 3", &TORVIN_DATUM::point1LongitudeText},
    {"投影", "投影参数 4", &TORVIN_DATUM::point2LatitudeText},
    {"投影", "投影参数 5", &TORVIN_DATUM::point2LongitudeText},
    {"七参数", "dX (m)", &TORVIN_DATUM::dX},
    {"七参数", "dY (m)", &TORVIN_DATUM::dY},
    {"七参数", "dZ (m)", &TORVIN_DATUM::dZ},
    {"七参数", "rX (秒)", &TORVIN_DATUM::rX},
    {"七参数", "rY (秒)", &TORVIN_DATUM::rY},
    {"七参数", "rZ (秒)", &TORVIN_DATUM::rZ},
    {"七参数", "尺度", &TORVIN_DATUM::m},
    {"局部网格", "旋转角 (度)", &TORVIN_DATUM::gridRotationDegrees},
    {"局部网格", "尺度 (ppm)", &TORVIN_DATUM::gridScalePpm},
    {"局部网格", "高程改正 (m)", &TORVIN_DATUM::localHeightShift},
    {"局部网格", "旋转中心纬度", &TORVIN_DATUM::rotationCentreLatitudeText},
    {"局部网格", "旋转中心经度", &TORVIN_DATUM::rotationCentreLongitudeText},
};

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

CDatumManagerCtrl::CDatumManagerCtrl(wxWindow* parent, int id, CDatumManagerModel& model)
    : wxPanel(parent, id), m_model(model) {
    m_grid = new wxPropertyGrid(this, wxID_ANY, wxDefaultPosition, wxSize(360, 300),
                                wxPG_SPLITTER_AUTO_CENTER | wxPG_BOLD_MODIFIED);
    m_grid->Bind(wxEVT_PG_CHANGED, &CDatumManagerCtrl::OnPropertyChanged, this);
    if (m_model.Mode() == DatumManagerMode::Manage) {
        m_names = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(180, 300));
        // The names are appended in the model's order, so the list position is also the model's
        // index. Only the grid depends on the choice, so the list itself is not refilled.
        m_names->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
            m_model.Select(event.GetSelection());
            FillGrid();
        });
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(m_names, 0, wxEXPAND | wxRIGHT, 6);
        sizer->Add(m_grid, 1, wxEXPAND);
        SetSizer(sizer);
    } else {
        static const char* const kLabels[] = {"名称", "纬度 (WGS-84)", "经度 (WGS-84)", "大地高 (m)"};
        auto* entry = new wxFlexGridSizer(2, 4, 2, 6);
        // The sizer has four columns and fills row by row, so the labels go in first and each
        // field lands under its own label.
        for (const char* label : kLabels) entry->Add(new wxStaticText(this, wxID_ANY, Wx(label)));
        for (int i = 0; i < 4; ++i) {
            // The order matches the labels, and InsertRow relies on it: 0 name, 1 latitude, 2
            // longitude, 3 height.
            m_entry[i] = new wxTextCtrl(this, kEntryName + i);
            entry->Add(m_entry[i], 1, wxEXPAND);
        }
        for (int c = 0; c < 4; ++c) entry->AddGrowableCol(c);
        m_rows = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 180), wxLC_REPORT | wxLC_SINGLE_SEL);
        static const char* const kColumns[] = {"名称", "纬度", "经度", "大地高", "x (北)", "y (东)", "H"};
        for (int c = 0; c < 7; ++c) m_rows->AppendColumn(Wx(kColumns[c]), wxLIST_FORMAT_LEFT, c == 0 ? 80 : 110);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_grid, 1, wxEXPAND | wxBOTTOM, 6);
        sizer->Add(entry, 0, wxEXPAND | wxBOTTOM, 6);
        sizer->Add(m_rows, 1, wxEXPAND);
        SetSizer(sizer);
    }
    // Only the grid is filled here; names and rows appear with ShowModel or with the first action
    // that refills them.
    FillGrid();
}

// The pointers tell the mode: the list of names exists only in manage mode and the point table
// only in the other.
void CDatumManagerCtrl::ShowModel() {
    FillGrid();
    if (m_names) FillNames();
    if (m_rows) FillRows();
}

void CDatumManagerCtrl::FillGrid() {
    m_grid->Clear();
    const TORVIN_DATUM& d = m_model.Datum();
    wxPGProperty* group = nullptr;
    std::string groupName;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const Field& f = kFields[i];
        // Compares the text of the group, not the pointer. The heading takes the index of its
        // first field, so the seven parameters stand under "g22", distinct from the field "f22".
        if (groupName != f.group) {
            groupName = f.group;
            group = m_grid->Append(new wxPropertyCategory(Wx(groupName), wxString::Format("g%zu", i)));
        }
        const wxString name = wxString::Format("f%zu", i);
        wxPGProperty* p = nullptr;
        // Real numbers are shown as text so that the nine decimals are kept: 0.9996 appears as
        // 0.999600000. Digits beyond the ninth stay in the datum until that very field is edited.
        if (auto text = std::get_if<CDatumText TORVIN_DATUM::*>(&f.member))
            p = new wxStringProperty(Wx(f.label), name, Wx((d.*(*text)).Str()));
        else if (auto real = std::get_if<double TORVIN_DATUM::*>(&f.member))
            p = new wxStringProperty(Wx(f.label), name, Wx(Fixed(d.*(*real), 9)));
        else
            p = new wxIntProperty(Wx(f.label), name, d.*std::get<int32_t TORVIN_DATUM::*>(f.member));
        m_grid->AppendIn(group, p);
    }
}

// Writes one edited property back into the model's datum; the other fields are left untouched.
void CDatumManagerCtrl::OnPropertyChanged(wxPropertyGridEvent& event) {
    unsigned long index = 0;
    // Drops the leading letter and reads the rest as the index into kFields, so "f22" leads to dX.
    // A name without a valid index is ignored.
    if (!event.GetPropertyName().Mid(1).ToULong(&index) || index >= std::size(kFields)) return;
    TORVIN_DATUM& d = m_model.EditDatum();
    const Field& f = kFields[index];
    const wxVariant value = event.GetPropertyValue();
    if (auto text = std::get_if<CDatumText TORVIN_DATUM::*>(&f.member)) {
        d.*(*text) = value.GetString().utf8_string();
    } else if (auto real = std::get_if<double TORVIN_DATUM::*>(&f.member)) {
        double number = 0.0;
        // Text that is not a number leaves the old value in place. The next line then rewrites the
        // property from the datum, so "12.5" becomes 12.500000000 and "abc" turns back into the
        // former value.
        if (value.GetString().ToCDouble(&number)) d.*(*real) = number;
        event.GetProperty()->SetValueFromString(Wx(Fixed(d.*(*real), 9)));
    } else {
        d.*std::get<int32_t TORVIN_DATUM::*>(f.member) = static_cast<int32_t>(value.GetLong());
    }
}

void CDatumManagerCtrl::FillNames() {
    m_names->Clear();
    for (const std::string& name : m_model.Names()) m_names->Append(Wx(name));
    // A negative index means that no system is selected. Setting the selection from code sends no
    // list event, so this does not call Select again.
    if (m_model.Selected() >= 0) m_names->SetSelection(m_model.Selected());
}

// Rebuilds the whole table, which also drops the user's selection, so the next insertion appends
// unless a row is picked again.
void CDatumManagerCtrl::FillRows() {
    m_rows->DeleteAllItems();
    long at = 0;
    for (const ConvertRow& row : m_model.Rows()) {
        // Items are added in the model's order, so an item's index is also its row index;
        // InsertRow and DeleteRow depend on that.
        const long item = m_rows->InsertItem(at++, Wx(row.name));
        m_rows->SetItem(item, 1, Wx(row.latitude));
        m_rows->SetItem(item, 2, Wx(row.longitude));
        m_rows->SetItem(item, 3, Wx(row.height));
        // A converted row fills the last three columns, a failed one puts its error in the first
        // of them, and a row with neither leaves them blank.
        if (row.converted) {
            m_rows->SetItem(item, 4, Wx(Fixed(row.northing, 4)));
            m_rows->SetItem(item, 5, Wx(Fixed(row.easting, 4)));
            m_rows->SetItem(item, 6, Wx(Fixed(row.gridHeight, 4)));
        } else if (!row.error.empty()) {
            m_rows->SetItem(item, 4, Wx(row.error));
        }
    }
}

// Gives -1 when no row is selected, and also in manage mode, where there is no table.
int CDatumManagerCtrl::SelectedRow() const {
    return m_rows ? static_cast<int>(m_rows->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) : -1;
}

void CDatumManagerCtrl::Initialise() {
    m_model.Initialise();
    ShowModel();
}

std::string CDatumManagerCtrl::AddDatum() {
    std::string message = m_model.AddDatum();
    // The widgets are refilled even when a message comes back, so they show the model as the call
    // left it.
    ShowModel();
    return message;
}

std::string CDatumManagerCtrl::ChangeDatum() {
    std::string message = m_model.ChangeDatum();
    ShowModel();
    return message;
}

std::string CDatumManagerCtrl::DeleteDatum() {
    std::string message = m_model.DeleteDatum();
    ShowModel();
    return message;
}

std::string CDatumManagerCtrl::EndEditing() { return m_model.EndEditing(); }

std::string CDatumManagerCtrl::InsertRow() {
    ConvertRow row;
    row.name = m_entry[0]->GetValue().utf8_string();
    row.latitude = m_entry[1]->GetValue().utf8_string();
    row.longitude = m_entry[2]->GetValue().utf8_string();
    row.height = m_entry[3]->GetValue().utf8_string();
    // Only latitude and longitude are required; name and height may be empty. The values are
    // passed on as typed, without a check of their format here.
    if (row.latitude.empty() || row.longitude.empty()) return "请输入点的纬度和经度!";
    const int selected = SelectedRow();
    // With no selection the row count serves as the index: in a table of three points the new one
    // goes to index 3, the end. With a row selected, that row's index is passed instead.
    m_model.InsertRow(selected < 0 ? static_cast<int>(m_model.Rows().size()) : selected, row);
    FillRows();
    return {};
}

std::string CDatumManagerCtrl::DeleteRow() {
    const int selected = SelectedRow();
    if (selected < 0) return "请先选择要删除的点!";
    m_model.DeleteRow(selected);
    FillRows();
    return {};
}

// Refilling the rows is what brings the results or errors on screen.
void CDatumManagerCtrl::Convert() {
    m_model.Convert();
    FillRows();
}

std::string CDatumManagerCtrl::OpenFile(const std::string& path) {
    std::string message = m_model.OpenFile(path);
    // Only the rows are refilled, not the grid, and this happens even when the model returns a
    // message.
    FillRows();
    return message;
}

std::string CDatumManagerCtrl::SaveFile(const std::string& path) { return m_model.SaveFile(path); }

}  // namespace coordsui
