/*
 * Builds a modal dialog over a RouteViewSetupForm that holds a copy of the settings. Static tables
 * tie each control id to a label and a settings member, so building, filling and reading the
 * controls loop over the same rows. A click on a filter choice or an action button first pulls the
 * switches into the form, lets the form decide, and then pushes the outcome back to the controls.
 * The interval texts are parsed only on OK, and the caller's settings change only when the dialog
 * ends with wxID_OK.
 */
#include "ui/processing/RouteViewSetupDlg.h"

#include <array>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/MessageBox.h"
#include "ui/processing/ProcessSettingsForm.h"
#include "ui/processing/RouteViewSetupForm.h"

namespace {

// The labels in this file are UTF-8, so they are converted explicitly instead of through the
// current locale.
wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// Settings keep a colour with red in the lowest byte: 0x0000FF becomes wxColour(255, 0, 0) and
// 0xFF0000 becomes blue.
wxColour ColourOf(uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
// The inverse of ColourOf for the three colour bytes; alpha is not kept.
uint32_t BgrOf(const wxColour& c) { return uint32_t(c.Red()) | (uint32_t(c.Green()) << 8) | (uint32_t(c.Blue()) << 16); }

// The member pointer lets one loop read or write whichever settings field belongs to the check
// box.
struct Switch {
    int id;
    const char* label;
    int32_t RouteViewSettings::*field;
};

// This table, kTypes and kFilter must keep exactly five rows each: ToControls and
// SwitchesFromControls walk from the start of each table to start + 5.
constexpr Switch kDisplay[] = {{1211, "点", &RouteViewSettings::showPoint},
                               {1241, "点历元", &RouteViewSettings::showPointEpoch},
                               {1218, "线", &RouteViewSettings::showLine},
                               {1252, "名称", &RouteViewSettings::showName},
                               {1242, "所有历元", &RouteViewSettings::showAllEpochs}};
constexpr Switch kTypes[] = {{1214, "固定载波相位", &RouteViewSettings::showFixed},
                             {1215, "宽巷载波相位", &RouteViewSettings::showWideLane},
                             {1217, "浮动载波相位", &RouteViewSettings::showFloat},
                             {1216, "伪距", &RouteViewSettings::showPseudorange},
                             {1135, "超宽巷载波相位", &RouteViewSettings::showExtraWide}};
// The ids come from the form's header because AfterChoiceClicked switches on the same constants.
constexpr Switch kFilter[] = {{kRouteFilterOnId, "过滤类型", &RouteViewSettings::filterOn},
                              {kRouteByTimeId, "时间间隔", &RouteViewSettings::filterByTime},
                              {kRouteByDistanceId, "距离间隔", &RouteViewSettings::filterByDistance},
                              {kRouteByRecordId, "记录间隔", &RouteViewSettings::filterByRecord},
                              {kRouteMarkedId, "标示", &RouteViewSettings::filterMarked}};

struct Swatch {
    int id;
    const char* label;
    uint32_t RouteViewSettings::*colour;
};
// ChooseColour takes an index into this table, so a swatch button is known by its row and not by
// its id.
constexpr Swatch kSwatches[] = {{1263, "Fix", &RouteViewSettings::colourFix},
                                {1264, "Wide-Fix", &RouteViewSettings::colourWideFix},
                                {1265, "Float", &RouteViewSettings::colourFloat},
                                {1267, "Extra-Wide", &RouteViewSettings::colourExtraWide},
                                {1269, "Single/Diff", &RouteViewSettings::colourSingle}};

// Keeps a reference to the form, which must outlive the dialog. The form holds the values; the
// dialog itself remembers only the enabling last applied, in m_filter.
class CRouteViewSetupDlg final : public wxDialog {
public:
    explicit CRouteViewSetupDlg(wxWindow* parent, RouteViewSetupForm& form)
        : wxDialog(parent, wxID_ANY, Wx("解类型设置")), m_form(form) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* format = new wxBoxSizer(wxHORIZONTAL);
        format->Add(new wxStaticText(this, wxID_ANY, Wx("坐标格式：")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        m_format = new wxChoice(this, 1208);
        // The order of the items is the stored coordinateFormat: "Latitude/Longitude" is 0 and
        // "XYZ" is 4.
        for (const char* item : {"Latitude/Longitude", "Projection", "Relative 2D Coordinate", "Relative Distance", "XYZ"})
            m_format->Append(item);
        format->Add(m_format, 1);
        top->Add(format, 0, wxEXPAND | wxALL, 8);

        auto* columns = new wxBoxSizer(wxHORIZONTAL);
        auto* display = new wxBoxSizer(wxVERTICAL);
        for (const Switch& s : kDisplay) display->Add(new wxCheckBox(this, s.id, Wx(s.label)), 0, wxBOTTOM, 4);
        columns->Add(display, 0, wxRIGHT, 16);
        auto* types = new wxFlexGridSizer(2, 4, 8);
        for (size_t i = 0; i < std::size(kTypes); ++i) {
            types->Add(new wxCheckBox(this, kTypes[i].id, Wx(kTypes[i].label)));
            auto* swatch = new wxButton(this, kSwatches[i].id, wxEmptyString, wxDefaultPosition, wxSize(40, 20),
                                        wxBORDER_NONE);
            swatch->SetToolTip(Wx(kSwatches[i].label));
            // The index is captured by value, since the handler runs long after the loop variable
            // is gone.
            swatch->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { ChooseColour(i); });
            types->Add(swatch);
        }
        columns->Add(types, 0);
        top->Add(columns, 0, wxLEFT | wxRIGHT, 8);

        auto* filter = new wxFlexGridSizer(3, 4, 8);
        for (const Switch& s : kFilter) {
            filter->Add(new wxCheckBox(this, s.id, Wx(s.label)));
            // Picks the interval edit that belongs to the choice, and 0 for the two rows without
            // one. For example kRouteByTimeId gives edit 1256, which in turn selects the unit
            // "(s)" below.
            const int edit = s.id == kRouteByTimeId ? 1256 : s.id == kRouteByDistanceId ? 1257 : s.id == kRouteByRecordId ? 1258 : 0;
            // Rows without an edit get an empty text instead, because the grid fills three cells
            // per row and a missing cell would shift everything after it.
            filter->Add(edit ? static_cast<wxWindow*>(new wxTextCtrl(this, edit, wxEmptyString, wxDefaultPosition, wxSize(80, -1)))
                             : static_cast<wxWindow*>(new wxStaticText(this, wxID_ANY, wxEmptyString)));
            filter->Add(new wxStaticText(this, wxID_ANY, edit == 1256 ? "(s)" : edit == 1257 ? "(m)" : edit == 1258 ? "(n)" : ""));
            // The lookup by id works because the check box was just created as a child of this
            // dialog.
            FindWindow(s.id)->Bind(wxEVT_CHECKBOX, [this, id = s.id](wxCommandEvent&) { OnFilterClicked(id); });
        }
        top->Add(filter, 0, wxALL, 8);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        const std::pair<int, const char*> actions[] = {{1245, "全选"}, {1246, "全否"}, {1248, "默认"}};
        for (const auto& [id, label] : actions) {
            buttons->Add(new wxButton(this, id, Wx(label)), 0, wxRIGHT, 6);
            FindWindow(id)->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { OnAction(id); });
        }
        buttons->AddStretchSpacer();
        buttons->Add(new wxButton(this, wxID_OK, Wx("&确定")), 0, wxRIGHT, 6);
        buttons->Add(new wxButton(this, wxID_CANCEL, Wx("&取消")));
        top->Add(buttons, 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(top);

        // Comes after all controls are created: ToControls and ApplyFilterControls use the
        // looked-up controls without a null check.
        ToControls();
        ApplyFilterControls(m_form.FilterControls());
        // OnOk does not skip the event, so wxDialog's own OK handling does not run and the dialog
        // can stay open on a refused input. Cancel has no handler here and keeps the standard
        // behaviour.
        Bind(wxEVT_BUTTON, &CRouteViewSetupDlg::OnOk, this, wxID_OK);
    }

private:
    // Null when the id is absent or belongs to another kind of control; the callers dereference
    // the result directly, so pass only ids the constructor created.
    wxCheckBox* Check(int id) const { return wxDynamicCast(FindWindow(id), wxCheckBox); }
    wxTextCtrl* Edit(int id) const { return wxDynamicCast(FindWindow(id), wxTextCtrl); }

    // Writes the form into the controls. SetValue on a check box and ChangeValue on an edit send
    // no events, so filling the dialog does not run OnFilterClicked.
    void ToControls() {
        RouteViewSettings& v = m_form.values;
        // A stored format outside 0..4 is shown as the first item; a value of 7, say, selects 0,
        // and the next SwitchesFromControls then stores 0.
        m_format->SetSelection(v.coordinateFormat >= 0 && v.coordinateFormat <= 4 ? v.coordinateFormat : 0);
        for (const auto* group : {std::begin(kDisplay), std::begin(kTypes), std::begin(kFilter)})
            for (const Switch* s = group; s != group + 5; ++s) Check(s->id)->SetValue(v.*(s->field) != 0);
        Edit(1256)->ChangeValue(std::to_string(v.timeIntervalS));
        Edit(1257)->ChangeValue(FormatRealText(v.distanceIntervalM));
        Edit(1258)->ChangeValue(std::to_string(v.recordInterval));
        for (const Swatch& s : kSwatches) FindWindow(s.id)->SetBackgroundColour(ColourOf(v.*(s.colour)));
    }

    // The switches and choices; the interval edits only on OK.
    void SwitchesFromControls() {
        RouteViewSettings& v = m_form.values;
        // GetSelection returns -1 when nothing is selected; that is stored as format 0.
        v.coordinateFormat = std::max(0, m_format->GetSelection());
        for (const auto* group : {std::begin(kDisplay), std::begin(kTypes), std::begin(kFilter)})
            for (const Switch* s = group; s != group + 5; ++s) v.*(s->field) = Check(s->id)->GetValue() ? 1 : 0;
    }

    // Remembers the state as well as applying it, because AfterChoiceClicked works out the next
    // state from the previous one. Only the enabling changes; ticks and texts stay. The "过滤类型" box
    // itself is left alone here, so the filter can be switched on again.
    void ApplyFilterControls(const RouteFilterControls& c) {
        m_filter = c;
        for (int id : {kRouteByTimeId, kRouteByDistanceId, kRouteByRecordId, kRouteMarkedId}) Check(id)->Enable(c.choices);
        Edit(1256)->Enable(c.timeEdit);
        Edit(1257)->Enable(c.distanceEdit);
        Edit(1258)->Enable(c.recordEdit);
    }

    // The form decides from its values, so the new tick has to be read into it first. "过滤类型"
    // recomputes the whole enabling, while the other four choices adjust the remembered one.
    void OnFilterClicked(int id) {
        SwitchesFromControls();
        ApplyFilterControls(id == kRouteFilterOnId ? m_form.FilterControls() : m_form.AfterChoiceClicked(id, m_filter));
    }

    // Reads the switches before acting, because ToControls at the end rewrites every control:
    // without it, a filter tick made since the last read would be undone by "全选" or "全否".
    void OnAction(int id) {
        SwitchesFromControls();
        if (id == 1248) {
            m_form.RestoreDefaults();
            // Only the defaults can change the filter switches; SelectAll leaves them as they are,
            // so its branch needs no new enabling.
            ApplyFilterControls(m_form.FilterControls());
        } else {
            m_form.SelectAll(id == 1245);
        }
        ToControls();
    }

    // The picked colour goes into the form at once, yet cancelling the settings dialog still drops
    // it, since the form is only a copy. Cancelling the colour dialog changes nothing.
    void ChooseColour(size_t index) {
        wxColourData data;
        data.SetColour(ColourOf(m_form.values.*(kSwatches[index].colour)));
        wxColourDialog dialog(this, &data);
        if (dialog.ShowModal() != wxID_OK) return;
        m_form.values.*(kSwatches[index].colour) = BgrOf(dialog.GetColourData().GetColour());
        FindWindow(kSwatches[index].id)->SetBackgroundColour(dialog.GetColourData().GetColour());
        Refresh();
    }

    // Parses all three intervals into locals first, so a text that is not a number leaves the
    // stored intervals untouched. The two integer edits are checked before the distance; if both
    // kinds are wrong, the integer message is shown.
    void OnOk(wxCommandEvent&) {
        SwitchesFromControls();
        RouteViewSettings& v = m_form.values;
        std::string message;
        int seconds = 0, records = 0;
        double metres = 0;
        if (!ParseIntText(Edit(1256)->GetValue().utf8_string(), seconds) ||
            !ParseIntText(Edit(1258)->GetValue().utf8_string(), records)) {
            message = kNotAnInteger;
        } else if (!ParseRealText(Edit(1257)->GetValue().utf8_string(), metres)) {
            message = kNotANumber;
        } else {
            v.timeIntervalS = seconds;
            v.distanceIntervalM = metres;
            v.recordInterval = records;
            // Runs once the numbers are in the form. If it refuses, the new values stay there
            // while the dialog remains open, and they reach the caller only through a later
            // successful OK.
            message = m_form.Validate();
        }
        if (!message.empty()) {
            ShowMessageBox(message, 0, false, false);
            return;
        }
        EndModal(wxID_OK);
    }

    RouteViewSetupForm& m_form;
    wxChoice* m_format = nullptr;
    RouteFilterControls m_filter;
};

}  // namespace

// The form is declared before the dialog, so it is destroyed after it and the dialog's reference
// stays valid throughout.
bool EditRouteViewSettings(wxWindow* parent, RouteViewSettings& settings) {
    RouteViewSetupForm form;
    form.values = settings;
    CRouteViewSetupDlg dialog(parent, form);
    if (dialog.ShowModal() != wxID_OK) return false;
    settings = form.values;
    return true;
}
