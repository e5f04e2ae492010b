// The output pane's quality page: the current object plots one quality
// curve of itself (a satellite, possibly one signal); the list at the top
// right and the arrow keys choose the curve.
#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

class wxChoice;
class CMyObject;

class CQualityWnd : public wxPanel {
public:
    CQualityWnd(wxWindow* parent, wxWindowID id);

    void ShowObject(CMyObject* object);
    void NextCurve();
    void PreviousCurve();

    int CurrentKey() const { return m_key; }
    wxChoice* CurveList() const { return m_curves; }

    // "G05  L1"; satellite 0 is "All".
    static std::string CurveName(int satellite, int signal);

private:
    void SelectKey(int key);
    void OnPaint(wxPaintEvent& event);

    wxChoice* m_curves = nullptr;
    std::vector<int> m_keys;
    CMyObject* m_object = nullptr;       // not owned
    CMyObject* m_shownParent = nullptr;  // not owned
    int m_key = 0;
    int m_plotStart = 0;
    double m_scale = 0;
};
