/*
 * Edits a station in a sheet with an initial position page, a known coordinates page and one
 * read-only page per result. The controls are filled from StationSheetData when the sheet is
 * built, and ShowStationSheet copies them back only after OK, so Cancel leaves the data untouched.
 * On the known coordinates page the table kKinds decides, for the selected kind, how the three
 * shared edits are labelled, enabled, shown and read. InstallPropertySheets registers this sheet
 * and calls the installers of the vector and observation file sheets.
 */
#include "ui/model/StationSheetDlg.h"

#include "ui/model/ObsFileSheetDlg.h"

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <array>

#include "core/Angle.h"
#include "platform/Text.h"
#include "platform/ui/PropertySheets.h"

namespace modelui {

namespace {

wxString Wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// Value kinds of the edits: latitude, longitude or metres.
enum class ValueKind { Latitude, Longitude, Metres };

// The text is also what ReadValue parses after OK, so a shown value comes back with the precision
// shown: 12.34567 metres appears as 12.3457 and is read as 12.3457.
std::string ShowValue(double v, ValueKind kind) {
    if (kind == ValueKind::Latitude) {
        LATITUDE a;
        a.SetValue(v);
        return a.Format(5);
    }
    if (kind == ValueKind::Longitude) {
        LONGITUDE a;
        a.SetValue(v);
        return a.Format(5);
    }
    return platform::Format("%.4f", v);
}

// Counterpart of ShowValue; both must be given the same kind for the same edit. An angle that does
// not parse returns before v is assigned, so the caller's value stays.
bool ReadValue(const wxTextCtrl* edit, ValueKind kind, double& v) {
    const std::string text = edit->GetValue().utf8_string();
    if (kind == ValueKind::Latitude) {
        LATITUDE a;
        if (!a.TryParse(text.c_str())) return false;
        v = a.Value();
        return true;
    }
    if (kind == ValueKind::Longitude) {
        LONGITUDE a;
        if (!a.TryParse(text.c_str())) return false;
        v = a.Value();
        return true;
    }
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "12.5" passes, "12.5 m" fails because strtod stops at the
    // blank, and an empty text fails because nothing was consumed.
    return end && end != text.c_str() && *end == '\0';
}

// An edit wide enough for the longest text the pages show, a longitude
// with five decimals: the default width cut off its last digits.
wxTextCtrl* ValueEdit(wxWindow* parent, int id, const wxString& text = wxString(), long style = 0) {
    auto* edit = new wxTextCtrl(parent, id, text, wxDefaultPosition, wxDefaultSize, style);
    const int wanted = edit->GetTextExtent(Wx("000:00:00.00000W")).x + edit->GetCharWidth() * 3;
    // The -1 leaves the height to the control; only the width is raised.
    edit->SetMinSize(wxSize(std::max(wanted, edit->GetBestSize().x), -1));
    return edit;
}

// One kind of known coordinates: entry i of each array describes the i-th label and edit on the
// page. A disabled entry still needs a value kind, because ShowKind formats its number too.
struct KindRow {
    const char* labels[3];
    bool enabled[3];
    ValueKind kinds[3];
};

// The row number is the kind stored in knownKind and must match the order of the radio buttons in
// AddKnownPage: 0 xy, 1 xyH, 2 H, 3 BLH, 4 BL, 5 XYZ. Moving a row would change the meaning of
// stored kinds and break the test for kind 2 in Defaults.
const KindRow kKinds[6] = {
    {{"x(north)", "y(east)", ""}, {true, true, false}, {ValueKind::Metres, ValueKind::Metres, ValueKind::Metres}},
    {{"x(north)", "y(east)", "H"}, {true, true, true}, {ValueKind::Metres, ValueKind::Metres, ValueKind::Metres}},
    {{"", "", "H"}, {false, false, true}, {ValueKind::Metres, ValueKind::Metres, ValueKind::Metres}},
    {{"84-Lat.", "84-Lon.", "84-H"}, {true, true, true}, {ValueKind::Latitude, ValueKind::Longitude, ValueKind::Metres}},
    {{"84-Lat.", "84-Lon.", ""}, {true, true, false}, {ValueKind::Latitude, ValueKind::Longitude, ValueKind::Metres}},
    {{"84-X", "84-Y", "84-Z"}, {true, true, true}, {ValueKind::Metres, ValueKind::Metres, ValueKind::Metres}},
};

// The pages' control ids: scripts and tests address the controls by them.
constexpr int kInitialIds[3] = {1034, 1035, 1036};
// The buttons take 1014 to 1019. A seventh kind would get 1020, which already belongs to the
// second value edit.
constexpr int kFirstKindId = 1014;  // the six kinds' radio buttons follow on
// These ids are not consecutive, so they are looked up by index and not computed from a first id.
constexpr int kValueIds[3] = {1026, 1020, 1021};
constexpr int kLabelIds[3] = {1022, 1023, 1024};
constexpr int kErrorIds[3] = {1158, 1159, 1160};
constexpr int kConstrainId = 1027;
constexpr int kDefaultsId = 1209;

class StationSheet final : public wxPropertySheetDialog {
public:
    // Create must come first, since the book that holds the pages exists only after it.
    // LayoutDialog follows the last page so that the sheet is sized for all of them.
    StationSheet(wxWindow* parent, platform::StationSheetData& data) : m_data(data) {
        Create(parent, wxID_ANY, Wx("站点属性"));
        CreateButtons(wxOK | wxCANCEL);
        // Scripts turn the pages through the book's id, as on the other sheets.
        GetBookCtrl()->SetId(1400);
        AddInitialPage();
        AddKnownPage();
        for (const auto& page : data.results) AddResultPage(page);
        LayoutDialog();
        SetTitle(Wx("站点: " + data.name));
    }

    // Reads the pages back; a text that does not read gives kind -1, which
    // the station refuses as wrong known coordinates.
    void TakeValues() {
        // The same kinds in the same order as in AddInitialPage, which wrote these texts.
        const ValueKind initial[3] = {ValueKind::Latitude, ValueKind::Longitude, ValueKind::Metres};
        for (int i = 0; i < 3; ++i) ReadValue(m_initial[i], initial[i], m_data.approx[static_cast<size_t>(i)]);
        const int kind = SelectedKind();
        // The local copy stays a valid index into kKinds, while m_data.knownKind may turn to -1
        // inside the loop.
        m_data.knownKind = kind;
        for (int i = 0; i < 3; ++i) {
            // Starts from the stored number so that a disabled edit keeps it. With kind 2 (H) the
            // first two numbers stay as they were and only the third is read.
            double v = m_data.known[static_cast<size_t>(i)];
            // Once set, -1 is not undone by a later edit that reads well; the remaining edits are
            // still taken over.
            if (kKinds[kind].enabled[i] && !ReadValue(m_values[i], kKinds[kind].kinds[i], v)) m_data.knownKind = -1;
            m_data.known[static_cast<size_t>(i)] = v;
            double e = 0;
            // An unreadable accuracy keeps the stored one and, unlike a bad coordinate, does not
            // make the kind -1.
            if (ReadValue(m_errors[i], ValueKind::Metres, e)) m_data.knownErrors[static_cast<size_t>(i)] = e;
        }
        m_data.constrain = m_constrain->GetValue() ? 1 : 0;
    }

private:
    void AddInitialPage() {
        auto* page = new wxPanel(GetBookCtrl());
        auto* grid = new wxFlexGridSizer(2, 6, 6);
        const char* labels[3] = {"WGS84 纬度", "WGS84 经度", "WGS84 高程"};
        const ValueKind kinds[3] = {ValueKind::Latitude, ValueKind::Longitude, ValueKind::Metres};
        for (int i = 0; i < 3; ++i) {
            grid->Add(new wxStaticText(page, wxID_ANY, Wx(labels[i])), 0, wxALIGN_CENTER_VERTICAL);
            m_initial[i] = ValueEdit(page, kInitialIds[i], Wx(ShowValue(m_data.approx[static_cast<size_t>(i)], kinds[i])));
            grid->Add(m_initial[i], 1, wxEXPAND);
        }
        page->SetSizer(grid);
        GetBookCtrl()->AddPage(page, Wx("初始值(低精度)"));
    }

    void AddKnownPage() {
        auto* page = new wxPanel(GetBookCtrl());
        auto* column = new wxBoxSizer(wxVERTICAL);
        const char* kinds[6] = {"xy", "xyH", "H", "BLH", "BL", "XYZ"};
        auto* kindBox = new wxStaticBoxSizer(wxHORIZONTAL, page, Wx("固定方式"));
        for (int i = 0; i < 6; ++i) {
            // wxRB_GROUP on the first button alone makes all six one group, in which a single
            // button can be on.
            m_kinds[i] = new wxRadioButton(kindBox->GetStaticBox(), kFirstKindId + i, Wx(kinds[i]), wxDefaultPosition,
                                           wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
            kindBox->Add(m_kinds[i], 0, wxALL, 4);
        }
        // A kind outside the table is moved to the nearest valid one: -1, as left by TakeValues,
        // selects button 0, "xy".
        m_kinds[std::clamp(m_data.knownKind, 0, 5)]->SetValue(true);
        column->Add(kindBox, 0, wxALL | wxEXPAND, 4);
        auto* grid = new wxFlexGridSizer(4, 6, 6);
        for (int i = 0; i < 3; ++i) {
            // Labels and values start empty because they depend on the kind; ShowKind fills them
            // below. The accuracies do not depend on it and are set here.
            m_labels[i] = new wxStaticText(page, kLabelIds[i], wxString());
            m_values[i] = ValueEdit(page, kValueIds[i]);
            m_errors[i] = new wxTextCtrl(page, kErrorIds[i],
                                         Wx(platform::Format("%.4f", m_data.knownErrors[static_cast<size_t>(i)])));
            grid->Add(m_labels[i], 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(m_values[i], 1, wxEXPAND);
            grid->Add(new wxStaticText(page, wxID_ANY, Wx("精度(m)")), 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(m_errors[i], 1, wxEXPAND);
        }
        column->Add(grid, 0, wxALL | wxEXPAND, 4);
        m_constrain = new wxCheckBox(page, kConstrainId, Wx("约束"));
        m_constrain->SetValue(m_data.constrain != 0);
        auto* defaults = new wxButton(page, kDefaultsId, Wx("&默认"));
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(m_constrain, 0, wxALL, 4);
        row->Add(defaults, 0, wxALL, 4);
        column->Add(row);
        page->SetSizer(column);
        GetBookCtrl()->AddPage(page, Wx("已知点坐标"));
        // Needs the radio buttons, labels and value edits to exist already, as it reads the first
        // and writes to the others.
        ShowKind(SelectedKind(), m_data.known);
        for (wxRadioButton* kind : m_kinds)
            kind->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
                // ShowKind has to run before Defaults. On a change from BLH to H the first edit
                // still holds a latitude text; ShowKind rewrites it in metres, which is how
                // Defaults then reads it back.
                ShowKind(SelectedKind(), m_data.known);
                Defaults();
            });
        defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Defaults(); });
    }

    // Falls back to 0 when no button is on, so the result can index kKinds without a check.
    int SelectedKind() const {
        for (int i = 0; i < 6; ++i)
            if (m_kinds[i]->GetValue()) return i;
        return 0;
    }

    // Shows the given numbers in the form of the kind and leaves m_data alone. Disabled edits get
    // their number as well, so whatever was typed in the three edits is replaced.
    void ShowKind(int kind, const std::array<double, 3>& values) {
        for (int i = 0; i < 3; ++i) {
            m_labels[i]->SetLabel(Wx(kKinds[kind].labels[i]));
            m_values[i]->Enable(kKinds[kind].enabled[i]);
            m_values[i]->SetValue(Wx(ShowValue(values[static_cast<size_t>(i)], kKinds[kind].kinds[i])));
        }
    }

    // The defaults of the kind from the station's position; ticks "约束".
    void Defaults() {
        // Without a defaults function nothing changes, not even the tick; switching the kind then
        // only shows the stored numbers in the new form.
        if (!m_data.defaults) return;
        const int kind = SelectedKind();
        std::array<double, 3> values = m_data.defaults(kind);
        if (kind == 2) {
            // Height only: the first two edits keep what they show.
            for (int i = 0; i < 2; ++i) ReadValue(m_values[i], kKinds[kind].kinds[i], values[static_cast<size_t>(i)]);
        }
        ShowKind(kind, values);
        m_constrain->SetValue(true);
    }

    void AddResultPage(const platform::StationSheetData::ResultPage& result) {
        auto* page = new wxPanel(GetBookCtrl());
        auto* grid = new wxFlexGridSizer(2, 6, 6);
        // The edits are not kept in members, so TakeValues has no access to them and result pages
        // never write back.
        for (const auto& [label, text] : result.fields) {
            grid->Add(new wxStaticText(page, wxID_ANY, Wx(label)), 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(ValueEdit(page, wxID_ANY, Wx(text), wxTE_READONLY), 1,
                      wxEXPAND);
        }
        page->SetSizer(grid);
        GetBookCtrl()->AddPage(page, Wx(result.caption));
    }

    // Belongs to the caller and must outlive the sheet. Only TakeValues writes to it; until then
    // all edits live in the controls.
    platform::StationSheetData& m_data;
    wxTextCtrl* m_initial[3] = {};
    wxRadioButton* m_kinds[6] = {};
    wxStaticText* m_labels[3] = {};
    wxTextCtrl* m_values[3] = {};
    wxTextCtrl* m_errors[3] = {};
    wxCheckBox* m_constrain = nullptr;
};

}  // namespace

// True means that OK was pressed, not that every text could be read: the caller may still find
// knownKind at -1. The texts are taken after ShowModal returns, while the sheet and its controls
// still exist.
bool ShowStationSheet(wxWindow* parent, platform::StationSheetData& data) {
    StationSheet sheet(parent, data);
    if (sheet.ShowModal() != wxID_OK) return false;
    sheet.TakeValues();
    return true;
}

// A single call sets up all three sheets. The station handler looks up the top window at each
// request, so it may be installed before any window exists.
void InstallPropertySheets() {
    InstallVectorSheet();
    InstallObsFileSheet();
    platform::SetStationSheetHandler([](platform::StationSheetData& data) {
        return ShowStationSheet(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, data);
    });
}

}  // namespace modelui
