// The small time tip that follows the mouse over the satellite chart: it
// shows the clock time under the pointer once the mouse has rested 100 ms
// and hides itself three seconds later, so it never covers the bars for
// long.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <string>

class CTrackTime : public wxWindow {
public:
    static constexpr int kRestMs = 100;
    static constexpr int kShowMs = 3000;

    // A bordered child of the chart, hidden until the mouse rests.
    explicit CTrackTime(wxWindow* parent);
    ~CTrackTime() override;

    // The area (0, 0, width, height) of the chart inside which the tip lies.
    void SetArea(int width, int height);
    // Placed beside the pointer: right of it when allowed and it fits there,
    // else left of it. Shown once the rest timer runs out.
    void ShowTime(const std::string& text, wxPoint point);
    void SetRightSide(bool right) { m_rightSide = right; }
    // Hides the tip and forgets a pending rest.
    void HideTip();

    const std::string& Text() const { return m_text; }
    // The tip's text for a second of week: the clock time of the day.
    static std::string ClockText(double secondOfWeek);

private:
    void OnPaint(wxPaintEvent& event);
    void OnRest(wxTimerEvent& event);
    void OnShown(wxTimerEvent& event);

    wxSize m_area;
    std::string m_text;
    int m_width = 40;
    int m_height = 15;
    bool m_rightSide = true;
    wxTimer m_rest;
    wxTimer m_shown;
};
