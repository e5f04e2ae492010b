// The small dialogs of the shell: the tips, the credit and the viewer path.
#pragma once

#include <wx/dialog.h>

#include <memory>
#include <string>

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;
class CTipFile;

class CTipDlg : public wxDialog {
public:
    CTipDlg(wxWindow* parent, const std::string& tipsPath);
    ~CTipDlg() override;

    wxStaticText* TipText() const { return m_text; }

private:
    std::unique_ptr<CTipFile> m_tips;
    wxStaticText* m_text = nullptr;
    wxCheckBox* m_startUp = nullptr;
};

class CCopyRightDlg : public wxDialog {
public:
    explicit CCopyRightDlg(wxWindow* parent);
};

// The KML viewer program: a path typed or picked with "OPEN".
class CGoogleEarthSet : public wxDialog {
public:
    CGoogleEarthSet(wxWindow* parent, const std::string& path);
    std::string Path() const;

private:
    wxTextCtrl* m_path = nullptr;
};
