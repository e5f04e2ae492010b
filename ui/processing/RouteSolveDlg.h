// The processing dialog "基线处理": the lines chosen by the processing
// commands are solved one after another behind it, with the current
// line, its progress and the status; "停止\退出" stops after the current
// line, "关闭" closes once all are done. The protocol with the workers is
// RouteSolveController's; this window only shows it.
#pragma once

#include <memory>
#include <vector>

#include <wx/dialog.h>

#include "processing/RouteSolveController.h"

class wxButton;
class wxGauge;
class wxStaticText;
class ProcessingRoad;

namespace platform {
class QueuedMessageTarget;
}

class CRouteSolveDlg : public wxDialog {
public:
    CRouteSolveDlg(wxWindow* parent, CVestrelDoc& doc);
    ~CRouteSolveDlg() override;

    void AddLine(CMyLine* line) { m_controller->AddLine(line); }
    // The workers' messages, handled on this window's thread as they come;
    // the program's test hook holds them, as it holds the frame's, for a
    // step to act while a worker waits at a known message.
    platform::QueuedMessageTarget& Messages() { return *m_target; }

private:
    // The controller's view of this window and of the document.
    class Bridge;
    friend class Bridge;

    void OnStop();

    CVestrelDoc& m_doc;
    std::unique_ptr<ProcessingRoad> m_road;
    wxGauge* m_progress = nullptr;
    wxStaticText* m_line = nullptr;
    wxStaticText* m_status = nullptr;
    wxButton* m_stop = nullptr;
    wxButton* m_close = nullptr;
    std::unique_ptr<Bridge> m_bridge;
    std::unique_ptr<platform::QueuedMessageTarget> m_target;
    std::unique_ptr<RouteSolveController> m_controller;
};

// Runs the processing dialog over the lines (at least one); returns when it closed.
void RunRouteSolveDialog(wxWindow* parent, CVestrelDoc& doc, const std::vector<CMyLine*>& lines);
