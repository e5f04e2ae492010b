// The averaged single-point coordinates "单点定位" of one observation file,
// the second page of the file's property sheet: start and stop the run, the
// receiver clock and scatter plots, the mean position, "设为初值" into the
// general page, and the CSV, GGA and KML exports (refused while a run goes
// on). While a run goes on the sheet cannot be closed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/panel.h>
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

// What the page needs of its sheet.
struct AverageSheetHooks {
    // The save-file question of the export (empty: cancelled).
    std::function<std::string()> chooseExport;
    // A run started (true) or ended (false): the sheet's OK and Cancel follow.
    std::function<void(bool running)> running;
    // "设为初值": the mean into the general page's position edits.
    std::function<void(const BLH& mean)> setInitial;
};

class CObsAverageCoorDlg : public wxPanel {
public:
    CObsAverageCoorDlg(wxWindow* parent, CVestrelDoc& doc, CObsFile& file, StaticSolverPort& solver,
                       AverageSheetHooks hooks);
    ~CObsAverageCoorDlg() override;

    bool IsRunning() const { return m_average.IsRunning(); }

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
    AverageSheetHooks m_hooks;
    CAverageCoordinates m_average;
    AverageSnapshot m_shown;
    std::unique_ptr<platform::QueuedMessageTarget> m_target;
    wxTimer m_timer;

    wxButton* m_start = nullptr;
    wxButton* m_initial = nullptr;
    wxButton* m_export = nullptr;
    wxButton* m_kml = nullptr;
    wxPanel* m_clock = nullptr;
    wxPanel* m_scatter = nullptr;
    wxStaticText* m_lat = nullptr;
    wxStaticText* m_lon = nullptr;
    wxStaticText* m_height = nullptr;
    wxGauge* m_progress = nullptr;
};
