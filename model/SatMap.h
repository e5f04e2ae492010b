// The sky plot of one epoch solution: the satellites by azimuth and
// elevation in a polar plot in the upper two thirds of the rectangle, two
// signal values per satellite as bars in the lower third, with a legend, a
// north arrow, the epoch time and the PDOP. A satellite's colour tells on
// which frequencies the solution used it. Paints on any canvas.
// It sits with the project objects because an epoch solution draws its own
// sky plot through it; the report writers use it from here.
#pragma once

#include <cstdint>

#include "platform/Canvas.h"

class CMyObject;
class CRecord;

class CSatMap {
public:
    // Satellite classes: used on both frequencies, on the first only, on
    // the second only, on neither.
    static constexpr int kClassNone = 0;
    static constexpr int kClassBoth = 1;
    static constexpr int kClassFirst = 2;
    static constexpr int kClassSecond = 3;

    // Only an epoch solution (CRecord) is drawn; any other object draws
    // the frame alone.
    explicit CSatMap(CMyObject* object);
    virtual ~CSatMap() = default;

    // Circle, cross, 30- and 60-degree rings, north arrow and legend; sets
    // the centre and radius that DrawRecord places the satellites by.
    void DrawFrame(platform::Canvas& dc, const platform::Rect& rect);
    // Copies the record's used-satellite lists, then draws the satellites,
    // their signal bars, the epoch time and the PDOP.
    void DrawRecord(platform::Canvas& dc, const platform::Rect& rect);

    // List 2 asks the second-frequency list, 5 the third list, any other
    // number the first. A list whose count is above 40 is empty.
    bool IsInList(int list, int satellite) const;
    int SatelliteClass(int satellite) const;

    int GetCentreX() const { return m_centreX; }
    int GetCentreY() const { return m_centreY; }
    int GetRadius() const { return m_radius; }

private:
    void CopyLists(const CRecord& record);
    void DrawNorthArrow(platform::Canvas& dc) const;
    void DrawLegend(platform::Canvas& dc) const;
    void DrawSatellite(platform::Canvas& dc, int x, int y, int cls, int satellite) const;
    void DrawSignalBars(platform::Canvas& dc, const platform::Rect& barArea, int j, int n, int s1, int s2, int cls,
                        int satellite) const;
    const platform::Brush& ClassBrush(int cls) const;

    static constexpr int kListSize = 40;
    int m_counts[3] = {};
    int16_t m_lists[3][kListSize] = {};
    int m_centreX = 0;
    int m_centreY = 0;
    int m_radius = 0;
    platform::Brush m_brushes[4];  // by class 0-3
    CMyObject* m_object = nullptr;  // not owned
};
