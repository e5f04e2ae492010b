// "坐标系管理": the datum-manager component in manage mode over the
// program's datum library.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include "ui/coords/dialogs/CoordDialogs.h"
#include "ui/coords/CoordDialogsUi.h"
#include "ui/coords/DatumManagerCtrl.h"
#include "core/MessageBox.h"

namespace coordsui {

namespace {

enum DatumManageId { kAdd = 1006, kDelete = 1007, kChange = 1018, kComponent = 1254 };

// Keeps two models: m_model is what the component shows and edits, while m_logic decides on OK and
// Cancel and holds the datum handed back to the caller.
class CDatumManage : public wxDialog {
public:
    CDatumManage(wxWindow* parent, const std::string& datumName, CDatumLib& library)
        : wxDialog(parent, wxID_ANY, wxString::FromUTF8("坐标系管理"), wxDefaultPosition, wxSize(640, 520),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_logic(datumName, library),
          m_model(DatumManagerMode::Manage, &library) {
        m_logic.Initialise(m_model);
        m_component = new CDatumManagerCtrl(this, kComponent, m_model);
        // The component's constructor fills only the grid; this call also fills the list of names.
        m_component->ShowModel();

        auto* buttons = new wxBoxSizer(wxVERTICAL);
        const std::pair<int, const char*> buttonDefs[] = {{kAdd, "&增加..."}, {kChange, "&编辑..."}, {kDelete, "&删除"},
                                                     {wxID_OK, "&确定"}, {wxID_CANCEL, "&取消"}};
        for (const auto& [id, text] : buttonDefs) {
            // The stretch goes in just before OK, which keeps the editing buttons at the top and
            // pushes OK and Cancel to the bottom.
            if (id == wxID_OK) buttons->AddStretchSpacer();
            buttons->Add(new wxButton(this, id, wxString::FromUTF8(text)), 0, wxEXPAND | wxBOTTOM, 6);
        }
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(m_component, 1, wxEXPAND | wxALL, 10);
        sizer->Add(buttons, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 10);
        SetSizer(sizer);

        // Adding and editing write the coordinate-system library, from which
        // every new project takes its system: the user is told it was done.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ReportSaved(m_component->AddDatum(), "已添加到"); }, kAdd);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ReportSaved(m_component->ChangeDatum(), "已保存到"); }, kChange);
        // A deletion that succeeds is not announced; the refilled list shows it.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Report(m_component->DeleteDatum()); }, kDelete);
        // A message from m_logic.Ok keeps the dialog open so that the user can correct the input;
        // only an empty one ends it with wxID_OK.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            const std::string message = m_logic.Ok(m_model);
            if (!message.empty()) return Report(message);
            EndModal(wxID_OK);
        }, wxID_OK);
        // Replaces wxDialog's own cancel handling, because m_logic.Cancel has to run before the
        // modal loop ends.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_logic.Cancel();
            EndModal(wxID_CANCEL);
        }, wxID_CANCEL);
        // Closing the window by its frame takes the same path as the Cancel button.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
            m_logic.Cancel();
            EndModal(wxID_CANCEL);
        });
    }

    // Refers into the dialog's own m_logic, so a caller must copy it before the dialog is
    // destroyed.
    const TORVIN_DATUM& Datum() const { return m_logic.Datum(); }

private:
    static void Report(const std::string& message) {
        if (!message.empty()) ShowMessageBox(message, 2, false, false);
    }

    // Shows the fault if there is one, otherwise a sentence built around the fragment in done. The
    // name is read after the action has run: for a system called A, adding gives 坐标系"A"已添加到坐标系库
    // and the rest of the text.
    void ReportSaved(const std::string& fault, const char* done) {
        if (!fault.empty()) return Report(fault);
        ShowMessageBox("坐标系\"" + m_model.Datum().name.Str() + "\"" + done + "坐标系库 (新建项目的模板使用此坐标系时也将采用)。",
                       0, false, false);
    }

    CDatumManageModel m_logic;
    CDatumManagerModel m_model;
    CDatumManagerCtrl* m_component = nullptr;
};

}  // namespace

std::optional<TORVIN_DATUM> ShowDatumManage(wxWindow* parent, const std::string& datumName, CDatumLib& library) {
    CDatumManage dialog(parent, datumName, library);
    // Every result other than wxID_OK counts as a cancel and gives the caller nothing.
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.Datum();
}

}  // namespace coordsui
