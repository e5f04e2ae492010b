// The observation file's sky plot and quality plot, and the walk over the
// satellites whose system the project shows.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/Angle.h"
#include "core/Satellites.h"
#include "model/VestrelConfig.h"
#include "obsio/ObsFile.h"
#include "platform/Canvas.h"

using platform::COLORREF;
using platform::RGB;

namespace {

constexpr int kMaxListedSatellites = 801;
constexpr COLORREF kAxisGreen = RGB(0, 128, 64);
constexpr COLORREF kMarkRed = RGB(255, 0, 0);

// Satellite colours: three channel digits 0-4 (blue, green, red) counted
// up by a step that halves each time the count reaches white, so that
// neighbours in the list get clearly different colours first.
class ColourCycle {
public:
    // Counts like an odometer, blue digit fastest. With step 4 the first six colours are blue,
    // green, cyan, red, magenta and yellow. The next count would be white, so the step drops to 2
    // and the count restarts at half blue, level 0x80. At step 1 it stays there and repeats. White
    // and black are never returned.
    COLORREF Next() {
        if (m_digit[0] == 4) {
            m_digit[0] = 0;
            if (m_digit[1] == 4) {
                m_digit[1] = 0;
                m_digit[2] = m_digit[2] == 4 ? 0 : std::min(4, m_digit[2] + m_step);
            } else {
                m_digit[1] = std::min(4, m_digit[1] + m_step);
            }
        } else {
            m_digit[0] = std::min(4, m_digit[0] + m_step);
        }
        if (m_digit == std::array<int, 3>{4, 4, 4}) {
            if (m_step > 1) m_step /= 2;
            m_digit = {m_step, 0, 0};
        }
        static constexpr int kLevel[5] = {0x00, 0x40, 0x80, 0xC0, 0xFF};
        return RGB(kLevel[m_digit[2]], kLevel[m_digit[1]], kLevel[m_digit[0]]);
    }

private:
    int m_step = 4;
    std::array<int, 3> m_digit{};
};

void Circle(platform::Canvas* dc, int cx, int cy, int r) { dc->Ellipse(cx - r, cy - r, cx + r, cy + r); }

// A label whose bottom-right corner is 2 pixels left of x and 8 below y.
void AxisLabel(platform::Canvas* dc, int x, int y, const char* text, COLORREF colour) {
    dc->SetTextColor(colour);
    dc->SetTextAlign(platform::kTaRight | platform::kTaBottom);
    dc->TextOut(x - 2, y + 8, text);
}

}  // namespace

// Without a configuration every satellite is shown.
bool CObsFile::IsShown(const CSatellite& satellite) const {
    return !m_config || m_config->IsSystemShown(GetSatSystem(satellite.GetId())) == 1;
}

// Returns the index of the next shown satellite, or 0 when none follows, unlike
// PrevShownSatellite, which answers -1. A negative position starts the search at the front.
int CObsFile::NextShownSatellite(int position) {
    for (int i = std::max(position + 1, 0); i < m_satellites.GetCount(); ++i)
        if (IsShown(*m_satellites.GetAt(i))) return i;
    return 0;
}

int CObsFile::PrevShownSatellite(int position) {
    if (position <= 0) return -1;
    // A position beyond the end is pulled back, so the walk then starts at the last satellite.
    for (int i = std::min(position, m_satellites.GetCount()) - 1; i >= 0; --i)
        if (IsShown(*m_satellites.GetAt(i))) return i;
    return -1;
}

// Appends to both vectors without clearing them. The entries run in parallel: the pair holds the
// id with band 0, the position its index in m_satellites. The result is the number added by this
// call.
int CObsFile::ListShownSatellites(std::vector<SatBandPair>& pairs, std::vector<int>& positions) {
    int count = 0;
    for (int i = 0; i < m_satellites.GetCount() && count < kMaxListedSatellites; ++i) {
        const CSatellite& s = *m_satellites.GetAt(i);
        if (!IsShown(s)) continue;
        pairs.push_back({s.GetId(), 0});
        positions.push_back(i);
        ++count;
    }
    return count;
}

void CObsFile::DrawSkyPlot(platform::Canvas* dc, const platform::Rect& rect) {
    const platform::Rect inner{rect.left + 10, rect.top + 10, rect.right - 10, rect.bottom - 10};
    const int side = std::min(inner.Width(), inner.Height());
    // The shorter side sets the radius, so the plot stays round and centred in an oblong
    // rectangle.
    const int r = side / 2;
    const int cx = inner.left + inner.Width() / 2;
    const int cy = inner.top + inner.Height() / 2;

    const int saved = dc->SaveDC();
    dc->SelectBrush(platform::Brush::Null());
    dc->SelectPen(platform::Pen::Solid(RGB(0, 0, 0), 1));
    dc->SetTextColor(RGB(0, 255, 0));
    dc->SetBkMode(platform::kTransparent);
    dc->MoveTo(cx, cy - r - 2);
    dc->LineTo(cx, cy + r + 2);
    dc->MoveTo(cx - r - 2, cy);
    dc->LineTo(cx + r + 2, cy);
    Circle(dc, cx, cy, r);
    dc->SelectPen(platform::Pen{platform::PenStyle::Dot, 1, RGB(255, 255, 255)});
    // Radius falls linearly from the horizon at r to the zenith at 0, so the rings at two thirds
    // and one third mark 30 and 60 degrees of elevation.
    Circle(dc, cx, cy, 2 * r / 3);
    Circle(dc, cx, cy, r / 3);

    ColourCycle colours;
    for (int i = 0; i < m_satellites.GetCount(); ++i) {
        const CSatellite& s = *m_satellites.GetAt(i);
        if (!IsShown(s)) continue;
        // A colour is taken for each shown satellite, even if none of its track is above the
        // horizon. The colour thus depends only on its place among the shown ones.
        const COLORREF colour = colours.Next();
        bool drawn = false;
        platform::Point first;
        for (const RAET& sample : s.Track()) {
            if (sample.elevation <= 0) continue;
            // Elevation and azimuth are in radians. With r = 90, an elevation of 30 degrees and an
            // azimuth of 90 give rho of about 60, a point some 60 pixels right of the centre.
            // Azimuth 0 points up, hence the minus for y, which grows downwards on the canvas.
            const double rho = (kPi / 2 - sample.elevation) * 2 / kPi * r;
            const int x = cx + static_cast<int>(std::sin(sample.azimuth) * rho);
            const int y = cy - static_cast<int>(std::cos(sample.azimuth) * rho);
            dc->SetPixel(x, y, colour);
            // The label goes to the first sample above the horizon; a satellite without one gets
            // no label.
            if (!drawn) first = {x, y};
            drawn = true;
        }
        if (!drawn) continue;
        dc->SetTextColor(colour);
        dc->SetTextAlign(platform::kTaLeft | platform::kTaBottom);
        dc->TextOut(first.x, first.y, s.GetIdText());
    }
    dc->RestoreDC(saved);
}

// Draws a panel with axes for each band that has observations, then the chart of one satellite
// over them. A rectangle that is too small returns early and leaves pixelsPerSecond and startTime
// untouched, so the caller should set them beforehand.
void CObsFile::DrawQualityPlot(platform::Canvas* dc, const platform::Rect& rect, int satellitePosition,
                               double& pixelsPerSecond, int& startTime) {
    if (rect.Width() < 50 || rect.Height() < 40) return;
    static const char* const kBandLabels[3] = {"L1", "L2", "L5"};
    std::vector<const char*> labels;
    for (int b = 0; b < 3; ++b)
        if (m_bandCounts[static_cast<size_t>(b)] > 0) labels.push_back(kBandLabels[b]);
    const int n = static_cast<int>(labels.size());

    const int saved = dc->SaveDC();
    dc->SetBkMode(platform::kTransparent);
    for (int i = 0; i < n; ++i) {
        // Multiplying before dividing spreads the rounding, so the panels meet without gaps and
        // the last ends at the bottom. A height of 100 with 3 bands gives edges at 0, 33, 66 and
        // 100.
        const int top = rect.top + i * rect.Height() / n;
        const int bottom = rect.top + (i + 1) * rect.Height() / n;
        dc->SelectPen(platform::Pen::Solid(kAxisGreen, 2));
        dc->MoveTo(rect.left, top + 4);
        dc->LineTo(rect.left, bottom);
        dc->LineTo(rect.right, bottom);
        AxisLabel(dc, rect.left, bottom, labels[static_cast<size_t>(i)], kAxisGreen);
        // A quarter of the panel stands for 15 units, which puts 30 at two quarters and 45 at
        // three. The 45 line is drawn only when the panel has at least 60 pixels.
        const int q = (bottom - top) / 4;
        dc->SelectPen(platform::Pen{platform::PenStyle::Dot, 1, kMarkRed});
        dc->MoveTo(rect.left, bottom - 2 * q);
        dc->LineTo(rect.right, bottom - 2 * q);
        AxisLabel(dc, rect.left, bottom - 2 * q, "30", kMarkRed);
        if (bottom - top >= 60) {
            dc->SelectPen(platform::Pen{platform::PenStyle::Dot, 1, kAxisGreen});
            dc->MoveTo(rect.left, bottom - 3 * q);
            dc->LineTo(rect.right, bottom - 3 * q);
            AxisLabel(dc, rect.left, bottom - 3 * q, "45", kAxisGreen);
        }
    }
    dc->RestoreDC(saved);

    const int duration = GetDuration();
    // The time scale is set even when no satellite is charted below. A duration of 0 gives a scale
    // of 0 instead of a division by zero.
    pixelsPerSecond = duration == 0 ? 0.0 : static_cast<double>(rect.Width()) / duration;
    startTime = m_firstSecond;

    // Position 0 asks for the first shown satellite. From 1 up the position is used directly,
    // without a test of whether its system is shown. A negative or too large one leaves -1, and
    // only the axes appear.
    int position = -1;
    if (satellitePosition >= 1 && satellitePosition < m_satellites.GetCount()) position = satellitePosition;
    if (satellitePosition == 0) {
        for (int i = 0; i < m_satellites.GetCount() && position < 0; ++i)
            if (IsShown(*m_satellites.GetAt(i))) position = i;
    }
    // Without a band there is nothing to chart the satellite in.
    if (position < 0 || n == 0) return;
    m_satellites.GetAt(position)->DrawBandChart(n, dc, rect.left, rect.top, rect.right, rect.bottom, m_firstSecond,
                                                duration);
}
