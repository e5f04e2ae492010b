// How the project document tells the windows that show it what changed and
// asks them for what only a window can give (a dialog, the focused row).
// The document is headless: the main frame implements this and installs
// itself; without a listener (tests, batch runs) the calls go nowhere and
// the questions take their defaults.
#pragma once

#include <string>
#include <vector>

class CMyLine;
class CMyObject;
class CObsFile;
class CVestrelDoc;

// The main frame's progress dialog as the import worker drives it: a text
// and two bars (bar 1 the steps of one file, bar 2 the files). The worker
// calls it from its own thread; the window's implementation hands each
// call to the user-interface thread and waits.
class DocumentProgress {
public:
    virtual ~DocumentProgress() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetRange(int low, int high, bool second) = 0;
    virtual void SetPos(int position, bool second) = 0;
    // False once the user closed the dialog: the import stops.
    virtual bool IsVisible() const = 0;
    // The worker is done with the dialog.
    virtual void Close() = 0;
};

class DocumentListener {
public:
    virtual ~DocumentListener() = default;

    // Every view of the document is told the hint (DocumentHints.h) with
    // the object it concerns, or null.
    virtual void OnDocumentUpdate(CVestrelDoc& doc, int hint, CMyObject* object) = 0;
    // The document became the active project: the main frame rebuilds its panes.
    virtual void OnActiveProject(CVestrelDoc& doc) = 0;
    // The document's objects are going away: nothing may stay selected.
    virtual void OnCurrentObjectCleared(CVestrelDoc& doc) = 0;
    // A station name is taken: the user confirms or edits the proposed
    // name (the prompt says which file and name). False when declined.
    virtual bool ConfirmStationName(const std::string& prompt, std::string& name) = 0;

    // An output-pane line; the document has written it into the project
    // log already. Called from the import worker too.
    virtual void OnOutputLine(CVestrelDoc&, const std::string&, int) {}
    // The main frame's object-changed notice (select, force hint).
    virtual void OnObjectChanged(CVestrelDoc&, CMyObject*, int, int) {}
    // The import changed the model (the frame refreshes its lists).
    virtual void OnModelChanged(CVestrelDoc&) {}
    // The document closed: no active project, no current object.
    virtual void OnDocumentClosed(CVestrelDoc&) {}
    // The row with the focus in the active list of that kind, -1 when none
    // (or no main window).
    virtual int GetFocusedRow(int) { return -1; }
    // The application's current object (the map's selection), or null.
    virtual CMyObject* GetCurrentObject() { return nullptr; }
    // Shows a written report or listing in the report view.
    virtual void ShowReport(const std::string&) {}
    // Opens or activates the view of that kind.
    virtual void ShowViewOfType(int) {}
    // Runs the modal processing dialog over the lines; false when there is
    // no window, and the document then processes them without one.
    virtual bool RunProcessingDialog(CVestrelDoc&, const std::vector<CMyLine*>&) { return false; }
    // The navigation files of a file lacking ephemerides (the ephemeris
    // dialog); true when the user changed them. applyToAll receives the
    // dialog's choice.
    virtual bool EditEphemerisFiles(CVestrelDoc&, CObsFile&, bool&) { return false; }
    // The coordinate-system manager started on a datum name; true with the
    // chosen name when it ended with OK.
    virtual bool ChooseDatum(const std::string&, std::string&) { return false; }
};
