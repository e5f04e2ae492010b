// The drawing interface that model, report and view code paint through: a
// device context in the GDI manner (selected pen, brush and font, text
// colour and background mode, text alignment, a current position, a clip
// rectangle, saved states), so drawing code keeps its pixel positions and
// colours. Colours stay COLORREF values 0x00BBGGRR.
//
// The state lives here; an implementation only renders the primitives with
// the state it is given (CairoCanvas for pictures and windows, a recording
// canvas for tests of drawing code).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t((c >> 16) & 0xFF); }

// What GetPixel and SetPixel answer for a pixel they cannot reach.
inline constexpr COLORREF kInvalidColor = 0xFFFFFFFF;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Right and bottom are exclusive, as in a window rectangle.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

enum class PenStyle { Solid, Dash, Dot, DashDot, Null };

// Width 0 and 1 both draw one pixel wide. Wider pens have round ends and
// joins; their dashes grow with the width.
struct Pen {
    PenStyle style = PenStyle::Solid;
    int width = 1;
    COLORREF color = RGB(0, 0, 0);
    static Pen Solid(COLORREF c, int w = 1) { return {PenStyle::Solid, w, c}; }
    static Pen Null() { return {PenStyle::Null, 0, 0}; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle { Solid, Null };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    COLORREF color = RGB(255, 255, 255);
    static Brush Solid(COLORREF c) { return {BrushStyle::Solid, c}; }
    static Brush Null() { return {BrushStyle::Null, 0}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

// Height in pixels with the sign rule of a LOGFONT: negative = character
// (em) height, positive = cell height (ascent + descent), 0 = the default
// size. Weight 100-1000 (400 normal, 700 bold; 0 = normal). Faces missing
// on this machine fall back through fontconfig; Chinese text falls back to
// WenQuanYi Micro Hei.
struct Font {
    std::string face;
    int height = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const Font&, const Font&) = default;
};

// Text alignment of TextOut, combined with |, values as SetTextAlign's.
inline constexpr unsigned kTaLeft = 0;
inline constexpr unsigned kTaRight = 2;
inline constexpr unsigned kTaCenter = 6;
inline constexpr unsigned kTaTop = 0;
inline constexpr unsigned kTaBottom = 8;
inline constexpr unsigned kTaBaseline = 24;

// DrawText flags, values as DrawText's.
inline constexpr unsigned kDtLeft = 0x0;
inline constexpr unsigned kDtTop = 0x0;
inline constexpr unsigned kDtCenter = 0x1;
inline constexpr unsigned kDtRight = 0x2;
inline constexpr unsigned kDtVCenter = 0x4;       // with kDtSingleLine only
inline constexpr unsigned kDtBottom = 0x8;        // with kDtSingleLine only
inline constexpr unsigned kDtWordBreak = 0x10;
inline constexpr unsigned kDtSingleLine = 0x20;
inline constexpr unsigned kDtNoClip = 0x100;
inline constexpr unsigned kDtNoPrefix = 0x800;    // else "&x" underlines x, "&&" is "&"
inline constexpr unsigned kDtEndEllipsis = 0x8000;

// Background modes of text.
inline constexpr int kTransparent = 1;
inline constexpr int kOpaque = 2;

// Everything SaveDC keeps. The defaults are those of a fresh device context.
struct CanvasState {
    Pen pen;                       // black, solid, one pixel
    Brush brush;                   // white
    Font font;                     // default face and size
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = kOpaque;
    unsigned textAlign = kTaLeft | kTaTop;
    Point current;                 // MoveTo / LineTo position
    std::optional<Rect> clip;      // none: the whole canvas
};

class Canvas {
public:
    virtual ~Canvas() = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Pixel size of the drawing area.
    virtual Size GetSize() const = 0;

    // State. Each setter returns the previous value, so callers restore it.
    Pen SelectPen(const Pen& pen);
    Brush SelectBrush(const Brush& brush);
    Font SelectFont(const Font& font);
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);                 // kTransparent or kOpaque
    unsigned SetTextAlign(unsigned align);   // kTa... flags
    const CanvasState& State() const { return m_state; }

    // Saves the whole state; returns its level (1 for the first save).
    int SaveDC();
    // Restores the state saved at `level`, or with a negative value the one
    // that many saves back (-1 = the last); later saves are dropped. False
    // when there is no such save.
    bool RestoreDC(int level = -1);

    // Clip rectangle, in canvas pixels; drawing outside it leaves pixels alone.
    void SetClipRect(const Rect& clip);
    void ResetClip();
    // The clip rectangle, or the whole canvas without one.
    Rect GetClipBox() const;

    // Lines with the pen; the end point itself is not drawn.
    Point MoveTo(int x, int y);              // returns the previous position
    void LineTo(int x, int y);               // moves the current position too
    void Polyline(std::span<const Point> points);
    // 1 + 3n points: start, then (control, control, end) for each curve.
    void PolyBezier(std::span<const Point> points);

    // Closed shapes: filled with the brush, outlined with the pen. The
    // bounding rectangle excludes right and bottom; with the null pen the
    // filled area is one pixel smaller in width and height, as in GDI.
    void Polygon(std::span<const Point> points);   // alternate fill rule
    void Rectangle(int left, int top, int right, int bottom);
    void RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
    void Ellipse(int left, int top, int right, int bottom);

    // Area fills that ignore the pen.
    void FillRect(const Rect& rect, const Brush& brush);
    void FillSolidRect(const Rect& rect, COLORREF color) { FillRect(rect, Brush::Solid(color)); }
    void FrameRect(const Rect& rect, const Brush& brush);   // one-pixel border

    // The colour set, or kInvalidColor outside the canvas or the clip.
    COLORREF SetPixel(int x, int y, COLORREF color);
    // kInvalidColor outside the canvas or where pixels cannot be read back
    // (a window's surface).
    virtual COLORREF GetPixel(int x, int y) const = 0;

    // Text (UTF-8; invalid bytes show as U+FFFD) at a point, placed by the
    // text alignment, in the text colour, on the background colour when
    // the background mode is opaque.
    void TextOut(int x, int y, std::string_view text);
    // Text laid out in a rectangle by kDt... flags. Returns the text's
    // height, or with kDtVCenter or kDtBottom on a single line the distance
    // from the rectangle's top to the text's bottom.
    int DrawText(std::string_view text, const Rect& rect, unsigned flags);
    // Width and height of one line of text in the selected font.
    virtual Size GetTextExtent(std::string_view text) = 0;

protected:
    Canvas() = default;

    // Primitives in canvas pixels, drawn with the current state.
    enum class Shape { Rectangle, Ellipse, RoundRect };
    virtual void DoLines(std::span<const Point> points) = 0;
    virtual void DoBezier(std::span<const Point> points) = 0;
    virtual void DoPolygon(std::span<const Point> points) = 0;
    // cornerW/cornerH only for RoundRect.
    virtual void DoShape(Shape shape, const Rect& bounds, int cornerW, int cornerH) = 0;
    virtual void DoFill(const Rect& rect, const Brush& brush) = 0;
    virtual void DoSetPixel(int x, int y, COLORREF color) = 0;
    virtual void DoTextOut(int x, int y, std::string_view text) = 0;
    virtual int DoDrawText(std::string_view text, const Rect& rect, unsigned flags) = 0;

    // False outside the canvas or the clip.
    bool IsDrawable(int x, int y) const;

private:
    CanvasState m_state;
    std::vector<CanvasState> m_saved;
};

}  // namespace platform
