// The RINEX conversion dialog "Rinex转换": version, interval, texts, systems
// and signals in; the list shows the files it converts (the shown receiver
// and RTCM 3 files of the project, the files added to it), one worker starts
// obsforge for each and the list shows each file's outcome.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "tools/RinexConvert.h"

class CObsFile;
class CVestrelDoc;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxDatePickerCtrl;
class wxGauge;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class CObsforgeDlg : public wxDialog {
public:
    // program: the converter (obsforge beside the program, else on PATH).
    // Chooses receiver or RTCM 3 files that are not in the project (the
    // program's file dialog; the test hook answers it instead).
    using ChooseFiles = std::function<std::vector<std::string>()>;

    CObsforgeDlg(wxWindow* parent, CVestrelDoc& doc, std::string program, ChooseFiles chooseFiles = {});
    ~CObsforgeDlg() override;

    int VersionIndex() const { return m_options.versionIndex; }
    int IntervalIndex() const { return m_options.intervalIndex; }
    uint32_t SignalMask() const { return m_signalMask; }
    void SetStoredChoices(int versionIndex, int intervalIndex, uint32_t signalMask);

private:
    void OnConvert();
    void ReadControls();
    void Refresh();
    void ListToConvert(const std::string& path);
    intptr_t OnMessage(const platform::Message& m);

    CVestrelDoc& m_doc;
    std::string m_program;
    ChooseFiles m_chooseFiles;
    std::vector<CObsFile*> m_projectFiles;  // the project's files it converts, not owned
    std::vector<std::string> m_outsideFiles;  // added with the add button, converted after the project's
    ConvertOptions m_options;
    uint32_t m_signalMask = 4095;
    CRinexConvert m_convert;
    std::unique_ptr<platform::QueuedMessageTarget> m_target;

    wxChoice* m_version = nullptr;
    wxChoice* m_interval = nullptr;
    wxTextCtrl* m_receiver = nullptr;
    wxTextCtrl* m_company = nullptr;
    wxTextCtrl* m_software = nullptr;
    std::vector<wxCheckBox*> m_signals;  // bits 0-14 in order
    wxCheckBox* m_gps = nullptr;
    wxCheckBox* m_bds = nullptr;
    wxCheckBox* m_glo = nullptr;
    wxCheckBox* m_gal = nullptr;
    wxCheckBox* m_all = nullptr;
    wxCheckBox* m_qzss = nullptr;
    wxCheckBox* m_sepNav = nullptr;
    wxCheckBox* m_approxTime = nullptr;
    wxDatePickerCtrl* m_date = nullptr;
    wxStaticText* m_status = nullptr;
    wxGauge* m_progress = nullptr;
    wxListBox* m_files = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_close = nullptr;
};
