// Draws the time-span bar of an observation period (the observation view's
// time column and the tracking chart's header).
#pragma once

#include "platform/Canvas.h"

// Paints LayoutTimeSpan's bar with pens of width 2 and its texts in the
// given shared font; the canvas's previous pen and font are selected again
// afterwards. start and end are seconds of week; an end before the start
// crosses the week boundary.
void DrawTimeSpan(platform::Canvas& dc, const platform::Font& sharedFont, int left, int top, int right,
                  int bottom, double start, double end, double pixelsPerSecond);
