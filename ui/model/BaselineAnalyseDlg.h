// The static baseline analysis on screen ("基线分析"): starts the analysis
// of the chosen vectors, shows the pair counts, the progress of the vector
// under analysis and each vector's summary; a stop request lets that vector
// end and analyses no more.
#pragma once

#include <memory>
#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxGauge;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;
class CVector;
class CVestrelDoc;
class CVectorAnalysis;
class StaticProcessingRoad;
class VectorAnalysisHost;

namespace platform {
class QueuedMessageTarget;
}

namespace modelui {

class CBaselineAnalyseDlg : public wxDialog {
public:
    CBaselineAnalyseDlg(wxWindow* parent, CVestrelDoc& doc);
    ~CBaselineAnalyseDlg() override;

    void AddVector(CVector* vector);

private:
    void OnCommand();
    // Escape: ends the dialog when no vector runs, else asks the running one to stop.
    void OnEscape();
    void OnNotify(int code, intptr_t lParam);
    void ShowState();

    CVestrelDoc& m_doc;
    std::vector<CVector*> m_vectors;
    std::unique_ptr<VectorAnalysisHost> m_host;
    std::unique_ptr<StaticProcessingRoad> m_road;
    std::unique_ptr<CVectorAnalysis> m_analysis;
    // After the analysis: it closes first, releasing a worker waiting in a send.
    std::unique_ptr<platform::QueuedMessageTarget> m_target;
    uint32_t m_handle = 0;
    int m_ended = 0;  // vectors whose end message came
    // Rows of the vector under analysis, at the top of the list: the rows
    // of the vectors before it stay below them.
    size_t m_rowsOfVector = 0;
    wxButton* m_button;
    wxGauge* m_progress;
    wxListCtrl* m_pairs;
    wxTextCtrl* m_report;
    wxStaticText* m_folder;
};

}  // namespace modelui
