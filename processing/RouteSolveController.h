// What the processing progress dialog does, without the window: it runs
// the chosen lines one after another, each on a worker thread of its own,
// and answers the workers' WM_SOLVER_NOTIFY messages (progress, text and
// error lines, the solver's report, the hand-over to the next line). The
// dialog window owns one, gives it its controls through RouteSolveView and
// routes its message target's messages to OnSolverNotify. A worker solves a
// copy of its line (CMyLine::MakeWorkCopy); the line takes the copy's
// solution when the worker's end is handled, on the target's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Basaltdll.h"
#include "model/MyLine.h"
#include "platform/MessageTarget.h"

class CVestrelDoc;
class StaticSolveRoad;

// The dialog's controls and the main frame's output pane.
class RouteSolveView {
public:
    virtual ~RouteSolveView() = default;
    virtual void SetProgressRange(int maxMinutes) = 0;
    virtual void SetProgressPos(int minutes) = 0;
    virtual void SetLineText(const std::string& text) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void EnableStopButton(bool on) = 0;
    virtual void EnableCloseButton(bool on) = 0;
    // Ends the modal dialog with IDOK (1) or IDCANCEL (2).
    virtual void EndDialog(int result) = 0;
    // kind 0 information, 1 warning, 2 error; the line also goes to the
    // project log.
    virtual void AddOutputMessage(const std::string& text, int kind) = 0;
    // A kinematic run too large for memory: the save dialog for the file
    // that takes its epochs ("输出结果(*.csv)|*.csv|TXT文件(*.txt)|*.txt||",
    // extension "CSV", the current folder, asking before overwriting). The
    // chosen path, empty when the user cancels: the epochs then stay in
    // the baseline.
    virtual std::string AskLargeResultFile() { return {}; }
};

// The document whose lines are processed: the views hear of solved lines
// through its LineChangeSink side.
class RouteSolveDocument : public LineChangeSink {
public:
    virtual void SetModifiedFlag() = 0;
    virtual CVestrelDoc* GetDocument() = 0;
    // The program's static road, handed to every line's solve.
    virtual StaticSolveRoad* GetStaticRoad() = 0;
};

// The progress position (whole minutes into the line) of an epoch message;
// false for a value that is no second of week.
bool ProgressMinutes(intptr_t secondOfWeek, int lineStartSecond, int& minutes);

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class RouteSolveController {
public:
    RouteSolveController(RouteSolveView& view, RouteSolveDocument& document);
    // Stops and waits for the current worker: it uses this object's
    // record. The window closes its message target first, so that a worker
    // inside a Send is answered.
    ~RouteSolveController();
    RouteSolveController(const RouteSolveController&) = delete;
    RouteSolveController& operator=(const RouteSolveController&) = delete;

    // The target whose messages reach OnSolverNotify; the workers find it
    // through the record's window handle. Set before Start.
    void SetMessageTarget(platform::MessageTarget* target);
    void AddLine(CMyLine* line) { m_lines.push_back(line); }

    // The dialog opens: starts the first line.
    void Start();
    // The WM_SOLVER_NOTIFY handler; always 0.
    intptr_t OnSolverNotify(int code, intptr_t lParam);
    // The stop button and closing the window: the run stops after the
    // current line; once all lines are done the dialog ends with IDOK.
    void OnStop();
    // The close button (enabled after the last line).
    void OnClose();

    // One output line: a negative value is an error code. The code of a
    // solver step that left the current line without a solution names the
    // line and the step.
    void AddTextLine(int value, const char* text);

    bool IsFinished() const { return m_finished; }
    int GetCurrentIndex() const { return m_index; }
    tagSOLVEINFO& GetSolveInfo() { return *m_info; }

private:
    void StartLine(CMyLine* line);
    // Asked here, on the dialog's thread, before the worker needs it.
    void AskForLargeResult(CMyLine* line);
    void NextLine();
    // The output lines of a stop: that the user stopped the run, with how
    // many of its lines were refused, the line it stopped in (unless that
    // line's run was refused): left without a solution, or keeping the one
    // it had, and the lines it never reached.
    void ReportStop(bool currentRefused, bool currentKeptEarlier);
    // "其中 N 条基线被拒绝解算" for the lines refused so far.
    std::string RefusedCount() const;
    void SolveWorker(CMyLine* copy);
    void JoinWorker();
    void SetProgress(intptr_t secondOfWeek);

    RouteSolveView& m_view;
    RouteSolveDocument& m_document;
    platform::MessageTarget* m_target = nullptr;
    uint32_t m_handle = 0;
    std::vector<CMyLine*> m_lines;
    int m_index = 0;
    CMyLine* m_current = nullptr;
    // What the current worker solves in place of m_current.
    std::unique_ptr<CMyLine> m_work;
    bool m_finished = false;
    // The lines whose run was refused (CMyLine::IsRunRefused).
    int m_refused = 0;
    std::unique_ptr<tagSOLVEINFO> m_info;

    std::thread m_worker;
    // Workers whose completion was handled on their own thread; joined at
    // the end, as they still use this object.
    std::vector<std::thread> m_lingering;
};
