// The processing dialog's side without its window, for a run on the
// document's own thread (a batch run, a test): the dialog's lines go to the
// document's output pane, and the solved lines tell its views.
#pragma once

#include <string>
#include <vector>

#include "document/VestrelDoc.h"
#include "processing/RouteSolveController.h"

class CMyLine;

// The dialog's controls without a window: its lines go to the output pane.
class HeadlessSolveView : public RouteSolveView {
public:
    explicit HeadlessSolveView(CVestrelDoc& doc) : m_doc(doc) {}
    void SetProgressRange(int) override {}
    void SetProgressPos(int) override {}
    void SetLineText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void EnableStopButton(bool) override {}
    void EnableCloseButton(bool) override {}
    void EndDialog(int result) override { ended = result; }
    void AddOutputMessage(const std::string& text, int kind) override { m_doc.AddOutputMessage(text, kind); }
    int ended = 0;

private:
    CVestrelDoc& m_doc;
};

class SolveDocument final : public RouteSolveDocument {
public:
    SolveDocument(CVestrelDoc& doc, StaticSolveRoad& road) : m_doc(doc), m_road(road) {}
    void UpdateAllViews(int hint, CMyObject* object) override { m_doc.UpdateAllViews(hint, object); }
    void OnObjectChanged(CMyObject* object, int select, int hint) override { m_doc.OnObjectChanged(object, select, hint); }
    void SetModifiedFlag() override { m_doc.SetModifiedFlag(); }
    CVestrelDoc* GetDocument() override { return &m_doc; }
    StaticSolveRoad* GetStaticRoad() override { return &m_road; }

private:
    CVestrelDoc& m_doc;
    StaticSolveRoad& m_road;
};

// Runs the lines through the processing dialog's controller on this thread,
// the view standing for the dialog's window, until the last line has ended
// or the dialog ends.
void RunHeadlessSolve(CVestrelDoc& doc, HeadlessSolveView& view, const std::vector<CMyLine*>& lines);
