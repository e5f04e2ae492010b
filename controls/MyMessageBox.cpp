#include "controls/MyMessageBox.h"

#include "controls/Label.h"
#include "controls/MessageColours.h"
#include "controls/UiThread.h"
#include "platform/ui/MessageBoxHandler.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>

namespace {
constexpr int kMessageFontPixels = 20;
constexpr int kMessageWidth = 330;
}

CMyMessageBox::CMyMessageBox(wxWindow* parent, const wxString& text, int kind, bool twoButtons)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("提示")), m_twoButtons(twoButtons) {
    auto* icon = new wxStaticBitmap(this, wxID_ANY,
                                    wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX));
    m_message = new CLabel(this, wxID_ANY, wxString());
    m_message->SetFontSize(kMessageFontPixels).SetTextColor(MessageKindColour(kind));
    m_message->SetLabelText(text);
    m_message->Wrap(kMessageWidth);

    m_ok = new wxButton(this, wxID_OK, wxString::FromUTF8("确定"));
    m_cancel = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("取消"));
    if (twoButtons) {
        m_ok->SetDefault();
        m_ok->SetFocus();
    } else {
        // The single button is Cancel in disguise, so every way of closing
        // answers the same.
        m_ok->Hide();
        m_cancel->SetLabel(wxString::FromUTF8("确定"));
        m_cancel->SetDefault();
        m_cancel->SetFocus();
    }

    auto* textColumn = new wxBoxSizer(wxVERTICAL);
    textColumn->Add(new wxStaticLine(this), 0, wxEXPAND | wxBOTTOM, 8);
    textColumn->Add(m_message, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(icon, 0, wxALL, 8);
    top->Add(textColumn, 1, wxEXPAND | wxTOP | wxRIGHT, 8);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(m_ok, 0, wxRIGHT, 16);
    buttons->Add(m_cancel, 0);
    buttons->AddStretchSpacer();

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND);
    all->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    all->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(all);
    SetEscapeId(wxID_CANCEL);
    CentreOnParent();
    // A box shown while the program starts (a project given on the command
    // line) may reach the window manager before the main window it belongs
    // to, which is then stacked over it, hiding what the program waits for:
    // once on screen the box raises itself.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) CallAfter([this] { Raise(); });
    });
}

int CMyMessageBox::Run() {
    const int closedWith = ShowModal();
    return m_twoButtons && closedWith == wxID_OK ? platform::kMessageBoxOk
                                                 : platform::kMessageBoxCancel;
}

namespace {

int ShowOnUiThread(const platform::MessageBoxRequest& request) {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    CMyMessageBox box(parent, wxString::FromUTF8(request.text), request.kind, request.askOkCancel);
    return box.Run();
}

}  // namespace

void InstallMessageBoxDialog() {
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& request) {
        int answer = platform::kMessageBoxCancel;
        RunOnUiThread([&] { answer = ShowOnUiThread(request); });
        return answer;
    });
}
