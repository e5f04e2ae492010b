// The satellite tracking chart of a static vector: one row per satellite
// with its tracking bar, the spans the user excluded crossed out in red,
// and a time axis below. Paints on any canvas (a window or the static
// baseline report's picture).
#pragma once

#include <vector>

#include "platform/Canvas.h"

class CSatellite;

class SatChart {
public:
    // Inserts before the first satellite whose id is not smaller, so the
    // chart runs in ascending id order (equal ids: the newest first). The
    // satellite is not owned.
    void Add(CSatellite* satellite);
    void Clear();

    // Lays the chart out over the rectangle and paints it. Nothing is
    // drawn without satellites.
    void Draw(platform::Canvas& dc, const platform::Rect& rect);

    // The last layout: crossed-out spans, time range (seconds of week),
    // pixels per satellite row and per second.
    const std::vector<platform::Rect>& GetMarkerBoxes() const { return m_markerBoxes; }
    int GetEarliestStart() const { return m_earliestStart; }
    int GetLatestEnd() const { return m_latestEnd; }
    int GetRowHeight() const { return m_rowHeight; }
    double GetScale() const { return m_scale; }

private:
    bool Layout(const platform::Rect& rect);

    std::vector<CSatellite*> m_satellites;
    std::vector<platform::Rect> m_markerBoxes;
    int m_latestEnd = 0;
    int m_earliestStart = 0;
    int m_rowHeight = 0;
    double m_scale = 0.0;
};
