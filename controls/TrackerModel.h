// The satellite tracking chart without its window: one row per satellite of
// the shown object and a time row, the chart's time span and scale, and the
// red boxes (trackers) that picture the spans the user excluded. The
// satellites' band 4 holds those spans; the trackers are rebuilt from it
// at every layout and written back into it after every change.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CSatellite;

class CTrackerModel {
public:
    // Column 0 (check box, icon, number) is this wide; the bars start here.
    static constexpr int kBarLeft = 73;
    static constexpr int kTimeRowHeight = 20;
    static constexpr uint32_t kWeekSeconds = 604800;

    struct Tracker {
        int left = 0;   // x range of the span
        int right = 0;
        int row = 0;
        bool selected = false;
    };

    void Reset();
    void AddSatellite(CSatellite* satellite) { m_satellites.push_back(satellite); }
    // Rows for the satellites added; editable for a line object (a vector or
    // baseline), whose spans the user may exclude.
    void Fill(bool editable);
    // Span, scale and row height for a chart of that client size; rebuilds
    // the trackers from band 4.
    void Layout(int clientWidth, int clientHeight);

    bool IsEditable() const { return m_editable; }
    int SatelliteCount() const { return int(m_satellites.size()); }
    CSatellite* Satellite(int row) const { return m_satellites[size_t(row)]; }
    // Satellite rows, then the time row when there is a satellite.
    int RowCount() const { return m_satellites.empty() ? 0 : SatelliteCount() + 1; }
    bool IsRowChecked(int row) const;
    int RowHeight() const { return m_rowHeight; }
    int RowCentre(int row) const { return row * m_rowHeight + m_rowHeight / 2; }
    // The row at a height of the client area; -1 below the satellite rows.
    int RowAt(int y) const;
    int StartTime() const { return m_t0; }
    int EndTime() const { return m_t1; }
    double Scale() const { return m_scale; }
    double TimeAt(int x) const { return m_t0 + (x - kBarLeft) / m_scale; }
    int XAt(double seconds) const { return kBarLeft + int((seconds - m_t0) * m_scale); }
    // The x of a span's end, rounded up: the span stored back from its x
    // range still reaches that second.
    int XEndAt(double seconds) const { return kBarLeft + int(std::ceil((seconds - m_t0) * m_scale)); }
    const std::vector<Tracker>& Trackers() const { return m_trackers; }

    // The index of the first tracker of the row under x; -1 when none is.
    int TrackerAt(int row, int x) const;
    // A click on a tracker of the row selects it; true when one was hit.
    bool SelectTrackerAt(int row, int x);
    // A rubber band dragged over a checked satellite row: trackers it meets
    // widen to cover it (inside the satellite's observed span), or a new one
    // is made there. Stored into band 4. False when nothing changed.
    bool MarkSpan(int row, int bandLeft, int bandRight);
    // Unchecking a satellite excludes its whole span; checking it again
    // drops its trackers. Stored into band 4, which is all that is left of
    // the cleared box when the chart is filled again.
    void ToggleCheck(int row);
    void DeleteTracker(size_t index);

    // Writes the trackers into band 4 of their satellites.
    void StoreTrackers();
    // The band-4 span a tracker's x range stands for: seconds of week,
    // rounded outwards and folded back below 604800.
    static std::pair<uint32_t, uint32_t> StoredSpan(int t0, double scale, int left, int right);

private:
    bool ObservedRange(int row, int& left, int& right) const;
    // Whether one excluded span covers the satellite's whole observed span
    // (first to last, week-adjusted), as unchecking it leaves it.
    static bool IsWhollyExcluded(CSatellite& satellite, uint32_t first, uint32_t last);

    std::vector<CSatellite*> m_satellites;  // not owned
    std::vector<bool> m_checked;
    std::vector<Tracker> m_trackers;
    bool m_editable = false;
    int m_t0 = 0;
    int m_t1 = 0;
    int m_rowHeight = 0;
    double m_scale = 1.0;
};
