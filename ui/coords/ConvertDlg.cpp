// "坐标转换": the datum-manager component in convert mode on the open
// project's coordinate system, with buttons down the right edge.
#include <wx/button.h>
#include <wx/dialog.h>

#include "controls/ColorButtonEx.h"
#include "ui/coords/dialogs/CoordDialogs.h"
#include "ui/coords/CoordDialogsUi.h"
#include "ui/coords/DatumManagerCtrl.h"
#include "core/MessageBox.h"

namespace coordsui {

namespace {

// The button table and the Bind calls in the constructor meet only through these ids, so a new
// button needs an entry in both.
enum ConvertDlgId { kDelete = 1007, kConvert = 1040, kOpen = 1247, kInsert = 1248, kSave = 1249, kComponent = 1256 };

class CConvertDlg : public wxDialog {
public:
    // Takes the file chooser by value and moves it into the dialog, so the caller's copy is not
    // needed while the dialog is open.
    CConvertDlg(wxWindow* parent, const std::optional<TORVIN_DATUM>& projectDatum, ChooseConvertFile choose)
        : wxDialog(parent, wxID_ANY, wxString::FromUTF8("坐标转换"), wxDefaultPosition, wxSize(820, 600),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          m_logic(projectDatum),
          m_model(DatumManagerMode::Convert, nullptr),
          m_choose(std::move(choose)) {
        // The component's constructor fills its grid from the model's datum, so the model has to
        // be initialised before the component is built.
        m_logic.Initialise(m_model);
        m_component = new CDatumManagerCtrl(this, kComponent, m_model);
        struct ButtonDef {
            int id;
            const char* text;
        };
        const ButtonDef buttonDefs[] = {{kDelete, "&删除"}, {kOpen, "&打开"}, {kInsert, "&插入"}, {kSave, "&保存"},
                                    {kConvert, "&转换>>"}};
        // The buttons step down by 36, their height of 28 plus a gap of 8: y is 10, 46, 82, 118
        // and 154. The x of 0 holds only until Arrange places them.
        int y = 10;
        for (const ButtonDef& def : buttonDefs) {
            wxControl* button = nullptr;
            if (def.id == kConvert) {
                // The convert button stands out as the one that does the work:
                // red text on a grey face in a raised frame.
                auto* convert = new CColorButtonEx(this, def.id, wxString::FromUTF8(def.text), wxPoint(0, y),
                                                   wxSize(90, 28));
                convert->SetColors(platform::RGB(192, 192, 192), platform::RGB(255, 0, 0),
                                   platform::RGB(128, 128, 128), 2);
                button = convert;
            } else {
                button = new wxButton(this, def.id, wxString::FromUTF8(def.text), wxPoint(0, y), wxSize(90, 28));
            }
            // Both lists must grow together: Arrange gives button i the rectangle i.
            m_buttons.push_back(button);
            m_layout.buttons.push_back({0, y, 90, 28});
            y += 36;
        }
        m_exit = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("&退出"), wxDefaultPosition, wxSize(90, 28));
        m_layout.exit = {0, 0, 90, 28};
        // Esc acts as the exit button. No handler is bound here for wxID_CANCEL, so wxDialog's own
        // one closes the dialog.
        SetEscapeId(wxID_CANCEL);

        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Report(m_component->InsertRow()); }, kInsert);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Report(m_component->DeleteRow()); }, kDelete);
        // Convert returns no message to report; a point that fails shows its error in its own row
        // of the table.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_component->Convert(); }, kConvert);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { UseFile(false); }, kOpen);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { UseFile(true); }, kSave);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            Arrange();
            // Skipping lets the default size handling of wxWidgets run as well.
            event.Skip();
        });
        Arrange();
    }

private:
    // Computes the rectangles for the current client size and moves the windows there. When
    // LayoutConvertDlg returns false, every window stays where it was.
    void Arrange() {
        const wxSize client = GetClientSize();
        if (!LayoutConvertDlg(client.GetWidth(), client.GetHeight(), m_layout)) return;
        const auto place = [](wxWindow* window, const DialogRect& r) { window->SetSize(r.x, r.y, r.width, r.height); };
        place(m_component, m_layout.component);
        for (size_t i = 0; i < m_buttons.size(); ++i) place(m_buttons[i], m_layout.buttons[i]);
        place(m_exit, m_layout.exit);
        // Makes the component's sizer fit its grid, entry fields and table to the new rectangle at
        // once.
        m_component->Layout();
    }

    // Serves both file buttons; save picks the question asked and the direction. A missing chooser
    // or an empty path, which means the user cancelled, ends it without a message.
    void UseFile(bool save) {
        if (!m_choose) return;
        const std::string path = m_choose(save);
        if (path.empty()) return;
        Report(save ? m_component->SaveFile(path) : m_component->OpenFile(path));
    }

    // The component's methods return an empty string when there is nothing to tell, so their
    // results can be passed here unchecked.
    static void Report(const std::string& message) {
        if (!message.empty()) ShowMessageBox(message, 2, false, true);
    }

    CConvertDlgModel m_logic;
    CDatumManagerModel m_model;
    ChooseConvertFile m_choose;
    // This and the button pointers do not own their windows: wxWidgets deletes child windows with
    // their parent.
    CDatumManagerCtrl* m_component = nullptr;
    std::vector<wxControl*> m_buttons;
    wxButton* m_exit = nullptr;
    ConvertDlgLayout m_layout;
};

}  // namespace

void ShowConvertDlg(wxWindow* parent, const std::optional<TORVIN_DATUM>& projectDatum,
                    const ChooseConvertFile& choose) {
    // The dialog lives on the stack and ShowModal blocks until it is closed, so the parent must
    // outlive this call.
    CConvertDlg dialog(parent, projectDatum, choose);
    dialog.ShowModal();
}

}  // namespace coordsui
