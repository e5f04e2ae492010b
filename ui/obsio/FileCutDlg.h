// The file-cut dialog ("文件切割") and the navigation-file dialog ("星历文件")
// on screen, over obsio/ObsFileDialogs.h and the cut worker.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "obsio/ObsFileCut.h"
#include "obsio/ObsFileDialogs.h"

class wxCheckBox;
class wxGauge;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;

namespace obsui {

// Chooses a file to open (title, wildcard, start folder); empty when cancelled.
using ChooseFile =
    std::function<std::string(const std::string& title, const std::string& wildcard, const std::string& folder)>;

class CFileCutDlg : public wxDialog {
public:
    CFileCutDlg(wxWindow* parent, ChooseFile chooseFile);
    // Waits for a running cut: the worker reports into this dialog.
    ~CFileCutDlg() override;

    const CFileCutState& State() const { return m_state; }

private:
    class Progress;
    void OnChooseFile();
    void OnStart();
    void OnClose();
    void ShowValues();

    CFileCutState m_state;
    ChooseFile m_chooseFile;
    std::unique_ptr<Progress> m_progressSink;
    CObsFileCut m_cut;
    wxStaticText* m_path;
    wxTextCtrl* m_pieces;
    wxGauge* m_progress;
    wxStaticText* m_status;
};

class CEphemerisEditDlg : public wxDialog {
public:
    CEphemerisEditDlg(wxWindow* parent, CObsFile& file, ChooseFile chooseFile);

    bool IsChanged() const { return m_editor.IsChanged(); }
    bool IsGlobal() const { return m_editor.global; }

private:
    void Refill();

    CEphemerisEditor m_editor;
    ChooseFile m_chooseFile;
    wxListCtrl* m_list;
    wxCheckBox* m_global;
};

}  // namespace obsui
