// The network map's behaviour without a window: fitting to the view,
// zooming and panning, drawing the background and the objects, the hover
// and click selection, the map's commands and its reaction to hints. The
// wx window paints through a Canvas and forwards mouse and keys here.
#pragma once

#include <string>

#include "platform/Canvas.h"
#include "shell/views/MapGeometry.h"
#include "shell/views/ViewBus.h"
#include "shell/views/ViewHints.h"

class CMyObject;
class CStation;
class CVestrelDoc;
struct StationDrawContext;

namespace views {

namespace cmd {
inline constexpr int kMapSelect = 32941;
inline constexpr int kMapDelete = 32885;
inline constexpr int kMapProperties = 32889;
inline constexpr int kMapRefresh = 32864;
inline constexpr int kMapRefreshKey = 32865;
inline constexpr int kMapZoomIn = 32859;
inline constexpr int kMapZoomInKey = 32793;
inline constexpr int kMapZoomOut = 32860;
inline constexpr int kMapZoomOutKey = 32794;
inline constexpr int kEllipseLarger = 32861;
inline constexpr int kEllipseSmaller = 32863;
inline constexpr int kMapMove = 32890;
inline constexpr int kMapSettings = 32858;
inline constexpr int kNetworkCheck = 32897;
inline constexpr int kPrint = 57607;
}  // namespace cmd

// What one hit test found; at most one of the three is set.
struct MapHit {
    CMyObject* station = nullptr;
    CMyObject* vector = nullptr;
    CMyObject* record = nullptr;
    CMyObject* Object() const { return station ? station : vector ? vector : record; }
    std::string status;  // the status bar text of a hover
};

class MapView final : public ViewReceiver {
public:
    MapView(CVestrelDoc* doc, ViewBus& bus, ViewHost& host);
    ~MapView() override;
    MapView(const MapView&) = delete;
    MapView& operator=(const MapView&) = delete;

    const MapFrame& Frame() const { return m_frame; }
    MapFrame& Frame() { return m_frame; }
    void SetClientSize(int width, int height);

    // The extent of what the flags draw (stations and kinematic baselines).
    MapExtent NetworkExtent() const;
    // Fit to the client rectangle, tell every object its screen position.
    void FitToWindow();
    // Refresh: fit, repaint, tell the other views the map was fitted.
    void Refresh();
    bool ZoomAt(int x, int y, int step);
    void Pan(int dx, int dy);
    void UpdateScreenPositions();

    // Paints the background and the objects; never asks anything.
    void Draw(platform::Canvas& dc, bool printing);
    // One printed page: the layout in force, no refit.
    void DrawPrinted(platform::Canvas& dc);
    CVestrelDoc* Document() const { return m_doc; }
    // The view's own repaint, or the document asking the map to fit again.
    bool NeedsRepaint() const;
    void ClearRepaint() { m_repaint = false; }

    // Hit test at a logical point; hover mode (1) or click mode (0).
    MapHit HitTest(platform::Canvas* dc, int x, int y, bool click);
    // Left button or command 32941 at the point.
    CMyObject* Click(int x, int y);
    void Hover(platform::Canvas* dc, int x, int y);
    void SetLastPoint(int x, int y) { m_lastX = x; m_lastY = y; }

    bool RunCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsMoveMode() const { return m_moveMode; }
    void SetMoveMode(bool on) { m_moveMode = on; }

    void OnUpdate(int hint, CMyObject* object) override;
    // The map draws nothing more; its next paint clears what it showed.
    void ForgetProject() override;

    // What the map shows, one line per station and vector drawn, with its
    // place in the window: "station 0759 412,230", "vector 0759-3040
    // 412,230 610,118" (the test hook's state).
    std::string ShownObjectsText() const;
    // The scale bar as drawn: "scalebar 2Km 412", its full length's label
    // and its length in logical units.
    std::string ScaleBarText() const;

private:
    MapDrawFlags Flags() const;
    StationDrawContext DrawContext() const;
    void SelectAndHighlight(CMyObject* object);
    void DeleteAt(int x, int y);
    void PropertiesAt(int x, int y);
    void DrawBackground(platform::Canvas& dc, int width, int height, bool printing);
    void DrawGraticule(platform::Canvas& dc, int width, int height, bool printing);
    void DrawErrorLegend(platform::Canvas& dc, int width, int height);
    void DrawScaleBar(platform::Canvas& dc, int width, int height);
    int ScaleBarHalf() const;

    CVestrelDoc* m_doc;  // not owned
    ViewBus& m_bus;
    ViewHost& m_host;
    MapFrame m_frame;
    int m_clientWidth = 0, m_clientHeight = 0;
    int m_lastX = 0, m_lastY = 0;
    bool m_refit = true;
    bool m_moveMode = false;
    bool m_repaint = false;
};

}  // namespace views
