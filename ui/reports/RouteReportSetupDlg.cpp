/*
 * Edits the trajectory report settings through a form object that the dialog and its caller share.
 * ToControls and FromControls copy between the form and the controls, and UpdateControls lets the
 * form decide what is enabled after a change. Only OK hands the form's values to the document. The
 * details button is the exception: it writes the route view settings straight into the document.
 */
#include "ui/reports/RouteReportSetupDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "document/VestrelDoc.h"
#include "ui/processing/RouteViewSetupDlg.h"
#include "ui/reports/RouteReportSetupForm.h"

namespace {

wxString Wx(const std::string& text) { return wxString::FromUTF8(text); }

// The position is the output format's number and must match kFormatRadioIds, so 2 is DXF.
constexpr const char* kFormatCaptions[] = {"CSV", "HTML", "DXF", "KML", "GGA"};

class CRouteReportSetupDlg final : public wxDialog {
public:
    CRouteReportSetupDlg(wxWindow* parent, CVestrelDoc& doc, RouteReportSetupForm& form)
        : wxDialog(parent, wxID_ANY, Wx("报告设置")), m_doc(doc), m_form(form) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* head = new wxFlexGridSizer(3, 6, 8);
        head->Add(new wxStaticText(this, wxID_ANY, Wx("报告类型：")), 0, wxALIGN_CENTER_VERTICAL);
        m_mode = new wxChoice(this, 1359);
        for (const std::string& text : RouteReportSetupForm::ModeTexts()) m_mode->Append(Wx(text));
        head->Add(m_mode, 0, wxEXPAND);
        head->AddSpacer(1);
        head->Add(new wxStaticText(this, wxID_ANY, Wx("解类型：")), 0, wxALIGN_CENTER_VERTICAL);
        m_kind = new wxChoice(this, 1358);
        for (const std::string& text : RouteReportSetupForm::CoordinateTexts()) m_kind->Append(Wx(text));
        head->Add(m_kind, 0, wxEXPAND);
        m_details = new wxButton(this, 1376, Wx("细节..."));
        head->Add(m_details);
        top->Add(head, 0, wxALL, 8);

        auto* columns = new wxStaticBoxSizer(wxVERTICAL, this, Wx("配置"));
        auto* grid = new wxGridSizer(5, 4, 10);
        // The bit number picks the control id, the caption and later the form's column switch, so
        // the three lists must keep the same order.
        for (size_t bit = 0; bit < kColumnBoxIds.size(); ++bit)
            grid->Add(new wxCheckBox(columns->GetStaticBox(), kColumnBoxIds[bit],
                                     Wx(RouteReportSetupForm::ColumnCaptions()[bit])));
        columns->Add(grid, 0, wxALL, 4);
        top->Add(columns, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

        auto* lower = new wxBoxSizer(wxHORIZONTAL);
        auto* formats = new wxStaticBoxSizer(wxHORIZONTAL, this, Wx("输出格式"));
        for (size_t i = 0; i < kFormatRadioIds.size(); ++i) {
            // wxRB_GROUP on the first button starts a group and the following ones join it, so
            // only one format can be on.
            auto* radio = new wxRadioButton(formats->GetStaticBox(), kFormatRadioIds[i], kFormatCaptions[i],
                                            wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
            radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
            formats->Add(radio, 0, wxALL, 4);
        }
        lower->Add(formats, 0, wxRIGHT, 8);
        auto* heights = new wxStaticBoxSizer(wxHORIZONTAL, this, Wx("高程类型"));
        // Starts a second group; otherwise choosing a height type would switch off the chosen
        // format.
        heights->Add(new wxRadioButton(heights->GetStaticBox(), kNormalHeightId, Wx("正常高"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP), 0, wxALL, 4);
        heights->Add(new wxRadioButton(heights->GetStaticBox(), kEllipsoidalHeightId, Wx("大地高")), 0, wxALL, 4);
        lower->Add(heights, 0);
        top->Add(lower, 0, wxALL, 8);

        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->AddStretchSpacer();
        buttons->Add(new wxButton(this, wxID_OK, Wx("&确定")), 0, wxRIGHT, 6);
        buttons->Add(new wxButton(this, wxID_CANCEL, Wx("&取消")));
        top->Add(buttons, 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(top);

        m_mode->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); });
        m_details->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDetails(); });
        Bind(wxEVT_BUTTON, &CRouteReportSetupDlg::OnOk, this, wxID_OK);
        // The order matters: UpdateControls begins by reading the controls, so without ToControls
        // first the empty controls would overwrite the loaded settings.
        ToControls();
        UpdateControls();
    }

private:
    wxCheckBox* Column(size_t bit) const { return wxDynamicCast(FindWindow(kColumnBoxIds[bit]), wxCheckBox); }
    wxRadioButton* Radio(int id) const { return wxDynamicCast(FindWindow(id), wxRadioButton); }

    void ToControls() {
        // A stored number outside the list falls back to the first entry, so an output mode of 7
        // shows entry 0.
        m_mode->SetSelection(m_form.outputMode >= 0 && m_form.outputMode <= 2 ? m_form.outputMode : 0);
        m_kind->SetSelection(m_form.coordinateKind >= 0 && m_form.coordinateKind <= 4 ? m_form.coordinateKind : 0);
        for (size_t bit = 0; bit < kColumnBoxIds.size(); ++bit) Column(bit)->SetValue(m_form.columns[bit] != 0);
        // A format outside 0-4 sets no button, and the one already on stays on.
        if (m_form.outputFormat >= 0 && m_form.outputFormat <= 4)
            Radio(kFormatRadioIds[size_t(m_form.outputFormat)])->SetValue(true);
        // Any height type other than the one for normal heights is shown as ellipsoidal.
        Radio(m_form.heightType == RouteReportSetupForm::HeightTypeOfNormalHeight(true) ? kNormalHeightId
                                                                                       : kEllipsoidalHeightId)
            ->SetValue(true);
    }

    void FromControls() {
        // GetSelection gives -1 when nothing is selected, which is stored as 0.
        m_form.outputMode = std::max(0, m_mode->GetSelection());
        m_form.coordinateKind = std::max(0, m_kind->GetSelection());
        for (size_t bit = 0; bit < kColumnBoxIds.size(); ++bit) m_form.columns[bit] = Column(bit)->GetValue() ? 1 : 0;
        // If no button is on, the form keeps its previous format.
        for (size_t i = 0; i < kFormatRadioIds.size(); ++i)
            if (Radio(kFormatRadioIds[i])->GetValue()) m_form.outputFormat = int(i);
        m_form.heightType = RouteReportSetupForm::HeightTypeOfNormalHeight(Radio(kNormalHeightId)->GetValue());
    }

    // Called after a change of report type or format. The controls are read first so that the form
    // decides on current values, and written back last so that the controls and the form agree
    // again. Setting values from code sends no events in wxWidgets, so this doesn't call itself.
    void UpdateControls() {
        FromControls();
        const RouteReportControls c = m_form.UpdateControls();
        m_kind->Enable(c.columns);
        m_details->Enable(c.columns);
        for (size_t bit = 0; bit < kColumnBoxIds.size(); ++bit) Column(bit)->Enable(c.columns);
        // Must come after the loop, which has just enabled this box with the others. The reference
        // station can be closed while the remaining columns stay open.
        if (c.columns && !c.referenceBox) Column(kPartReferenceStation)->Enable(false);
        for (size_t i = 0; i < kFormatRadioIds.size(); ++i) Radio(kFormatRadioIds[i])->Enable(c.formats[i]);
        Radio(kNormalHeightId)->Enable(c.heights);
        Radio(kEllipsoidalHeightId)->Enable(c.heights);
        ToControls();
    }

    void OnDetails() {
        // Takes up what the user has changed so far; otherwise the ToControls at the end would put
        // the old values back.
        FromControls();
        RouteViewSettings settings = m_doc.GetRouteViewSettings();
        // The other dialog opens with the solution type chosen here, even if that hasn't been
        // confirmed with OK yet.
        settings.coordinateFormat = m_form.coordinateKind;
        // The route view settings take effect at once, even when this dialog is cancelled.
        if (EditRouteViewSettings(this, settings)) {
            m_doc.SetRouteViewSettings(settings);
            // Read back from the document, so this dialog shows the coordinate format that is now
            // in effect there.
            m_form.coordinateKind = m_doc.GetRouteViewSettings().coordinateFormat;
        }
        ToControls();
    }

    void OnOk(wxCommandEvent&) {
        FromControls();
        EndModal(wxID_OK);
    }

    CVestrelDoc& m_doc;
    // Belongs to the caller, which reads the result from it after the dialog has closed.
    RouteReportSetupForm& m_form;
    wxChoice* m_mode = nullptr;
    wxChoice* m_kind = nullptr;
    wxButton* m_details = nullptr;
};

}  // namespace

// Returns true only after OK. After Cancel the trajectory report settings are unchanged, though
// route view settings confirmed through the details button remain.
bool EditTrajectoryReportSettings(wxWindow* parent, CVestrelDoc& doc) {
    RouteReportSetupForm form;
    // The solution type comes from the route view's coordinate format and not from the trajectory
    // settings, so it is loaded and stored as a separate value.
    form.Load(doc.GetTrajectoryOutputSettings(), doc.GetRouteViewSettings().coordinateFormat);
    CRouteReportSetupDlg dialog(parent, doc, form);
    if (dialog.ShowModal() != wxID_OK) return false;
    doc.SetTrajectoryReportSettings(form.Settings(), form.coordinateKind);
    return true;
}
