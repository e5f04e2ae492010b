#include "core/TimeSpanDrawing.h"

#include "core/Utilities.h"

void DrawTimeSpan(platform::Canvas& dc, const platform::Font& sharedFont, int left, int top, int right,
                  int bottom, double start, double end, double pixelsPerSecond) {
    const TimeSpanBar bar = LayoutTimeSpan(left, top, right, bottom, start, end, pixelsPerSecond);
    const platform::Pen previousPen = dc.SelectPen(platform::Pen::Solid(0, 2));
    for (const TimeSpanSegment& s : bar.segments) {
        dc.SelectPen(platform::Pen::Solid(s.colour, 2));
        dc.MoveTo(s.x0, s.y);
        dc.LineTo(s.x1, s.y);
    }
    dc.SelectPen(previousPen);

    const platform::Font previousFont = dc.SelectFont(sharedFont);
    dc.SetTextColor(TimeSpanBar::kTextColour);
    dc.SetTextAlign(platform::kTaBottom | platform::kTaCenter);
    dc.TextOut(bar.axisX, bar.textY, bar.axisText);
    dc.SetTextAlign(platform::kTaBottom | platform::kTaLeft);
    dc.TextOut(bar.startX, bar.textY, bar.startText);
    dc.SetTextAlign(platform::kTaBottom | platform::kTaRight);
    dc.TextOut(bar.endX, bar.textY, bar.endText);
    dc.SelectFont(previousFont);
}
