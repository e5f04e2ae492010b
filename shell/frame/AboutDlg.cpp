/*
 * Lays out the About box: an information icon beside the red program name and the version, with an
 * OK button below that the toolkit handles itself.
 */
#include "shell/frame/AboutDlg.h"

#include "controls/Label.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8("关于 Vestrel")) {
    m_title = new CLabel(this, wxID_ANY, "Vestrel Solution");
    m_title->SetFontName("Arial").SetFontSize(20).SetTextColor(wxColour(255, 0, 0));
    m_title->FlashText(false);

    auto* text = new wxBoxSizer(wxVERTICAL);
    text->Add(m_title, 0, wxBOTTOM, 8);
    // The version is joined to the text by the compiler, so VESTREL_VERSION must be a string
    // literal.
    text->Add(new wxStaticText(this, wxID_ANY, "Version " VESTREL_VERSION), 0);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY,
                                wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)),
             0, wxALL, 10);
    top->Add(text, 1, wxALL, 10);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND);
    all->Add(new wxButton(this, wxID_OK, wxString::FromUTF8("确定")), 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(all);
    // Centred after the fit, since the position depends on the final size.
    CentreOnParent();
}
