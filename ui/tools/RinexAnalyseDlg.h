// The observation quality analysis dialog "数据分析": limits, cut-off and
// excluded satellites in, one worker over the project's observation files,
// the result list and the report folder; a close during a run asks the run
// to stop and the dialog ends when the worker has.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "tools/quality/RinexAnalyse.h"

class CVestrelDoc;
class StaticSolverPort;
class wxButton;
class wxCheckBox;
class wxGauge;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;

namespace tools_ui {
class DocumentSolveSettings;
}

class CRinexAnalyseDlg : public wxDialog {
public:
    // showReport: hands a written page to the program's report view;
    // analysed: the object-changed refresh of one analysed file.
    CRinexAnalyseDlg(wxWindow* parent, CVestrelDoc& doc, StaticSolverPort& solver, std::string styleFile,
                     std::function<void(const std::string&)> showReport, std::function<void(CObsFile*)> analysed);
    ~CRinexAnalyseDlg() override;

private:
    void OnStart();
    void OnCloseRequest();
    void Refresh();
    void OnDone();
    bool ReadControls();
    intptr_t OnMessage(const platform::Message& m);

    CVestrelDoc& m_doc;
    StaticSolverPort& m_solver;
    std::unique_ptr<tools_ui::DocumentSolveSettings> m_settings;
    std::string m_styleFile;
    std::string m_reportFolder;
    std::function<void(const std::string&)> m_showReport;
    std::function<void(CObsFile*)> m_analysed;
    QualityRunOptions m_options;
    CRinexAnalyse m_analyse;
    std::unique_ptr<platform::QueuedMessageTarget> m_target;
    size_t m_rowsShown = 0;

    wxCheckBox* m_all = nullptr;
    wxTextCtrl* m_cutoff = nullptr;
    wxTextCtrl* m_excluded = nullptr;
    wxTextCtrl* m_mp1 = nullptr;
    wxTextCtrl* m_mp2 = nullptr;
    wxTextCtrl* m_completeness = nullptr;
    wxTextCtrl* m_slipRatio = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_folder = nullptr;
    wxGauge* m_progress = nullptr;
    wxListCtrl* m_list = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_close = nullptr;
};
