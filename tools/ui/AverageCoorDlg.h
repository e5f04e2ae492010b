// The averaged single-point coordinates "单点定位" of one observation file:
// start and stop the run, the receiver clock and scatter plots, the mean
// position, and the CSV, GGA and KML exports (refused while a run goes on).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "tools/AverageCoordinates.h"

class CObsFile;
class CVestrelDoc;
class StaticSolverPort;
class wxButton;
class wxGauge;
class wxPanel;
class wxStaticText;

namespace tools_ui {
class DocumentSolveSettings;
}

class CObsAverageCoorDlg : public wxDialog {
public:
    // chooseExport: the save-file question of the export (empty: cancelled).
    CObsAverageCoorDlg(wxWindow* parent, CVestrelDoc& doc, CObsFile& file, StaticSolverPort& solver,
                       std::function<std::string()> chooseExport);
    ~CObsAverageCoorDlg() override;

private:
    void OnStartStop();
    void OnRunEnded();
    void EnableButtons(bool running);
    void OnSetInitial();
    void OnExport();
    void OnExportKml();
    void ShowMean();
    void PaintClock(wxPaintEvent& e);
    void PaintScatter(wxPaintEvent& e);

    CVestrelDoc& m_doc;
    CObsFile& m_file;
    StaticSolverPort& m_solver;
    std::unique_ptr<tools_ui::DocumentSolveSettings> m_settings;
    std::function<std::string()> m_chooseExport;
    CAverageCoordinates m_average;
    AverageSnapshot m_shown;
    std::unique_ptr<platform::QueuedMessageTarget> m_target;
    wxTimer m_timer;

    wxButton* m_start = nullptr;
    wxButton* m_initial = nullptr;
    wxButton* m_export = nullptr;
    wxButton* m_kml = nullptr;
    wxButton* m_close = nullptr;
    wxPanel* m_clock = nullptr;
    wxPanel* m_scatter = nullptr;
    wxStaticText* m_lat = nullptr;
    wxStaticText* m_lon = nullptr;
    wxStaticText* m_height = nullptr;
    wxGauge* m_progress = nullptr;
};
