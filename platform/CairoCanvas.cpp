#include "platform/CairoCanvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

COLORREF PixelView::At(int x, int y) const {
    uint32_t word = 0;
    std::memcpy(&word, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
    return RGB(uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word));
}

namespace {

// Chinese glyphs missing from the chosen face come from this one; Pango's
// own fallback takes over when it is not installed either.
constexpr const char* kChineseFace = "WenQuanYi Micro Hei";
// Cell height of the font a zero LOGFONT height asks for.
constexpr int kDefaultCellHeight = 16;
constexpr int kMaxSide = 32767;   // Cairo's limit for image surfaces

void SetSource(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Cosmetic dash lengths of a one-pixel pen; wider pens scale them.
std::vector<double> DashPattern(PenStyle style, double width) {
    std::vector<double> d;
    switch (style) {
        case PenStyle::Dash: d = {18, 6}; break;
        case PenStyle::Dot: d = {3, 3}; break;
        case PenStyle::DashDot: d = {9, 6, 3, 6}; break;
        default: break;
    }
    for (double& v : d) v *= width;
    return d;
}

double PenWidth(const Pen& pen) { return std::max(1, pen.width); }

// Every drawing call runs inside one of these: the caller's context state
// and the canvas clip are set up and undone around it.
class DrawScope {
public:
    DrawScope(cairo_t* cr, const CanvasState& state) : m_cr(cr) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        if (state.clip) ClipTo(*state.clip);
    }
    ~DrawScope() { cairo_restore(m_cr); }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

    void ClipTo(const Rect& r) {
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
        cairo_clip(m_cr);
    }

private:
    cairo_t* m_cr;
};

void ApplyPen(cairo_t* cr, const Pen& pen, double dashOffset = 0) {
    const double width = PenWidth(pen);
    SetSource(cr, pen.color);
    cairo_set_line_width(cr, width);
    const bool wide = width > 1;
    cairo_set_line_cap(cr, wide ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, wide ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    const std::vector<double> dashes = DashPattern(pen.style, width);
    cairo_set_dash(cr, dashes.data(), int(dashes.size()), dashOffset);
}

// Pixel (x, y) covers [x, x+1) x [y, y+1); paths run through pixel centres.
double Centre(int v) { return v + 0.5; }

// Where a stroked path runs: an odd pen width centres on pixel centres, an
// even one on pixel edges, so that the stroke's borders fall between pixel
// centres and no stray pixel appears where a join or curve grazes one.
double Along(int v, const Pen& pen) {
    return pen.style != PenStyle::Null && int(PenWidth(pen)) % 2 == 0 ? v : Centre(v);
}

std::string ValidUtf8(std::string_view text) {
    if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::string(text);
    gchar* fixed = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

// DrawText's mnemonic prefixes: "&&" is "&", "&x" is x underlined.
struct PrefixedText {
    std::string text;
    int underlineAt = -1;   // byte index of the underlined character
};

PrefixedText StripPrefixes(const std::string& in) {
    PrefixedText out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size()) {
            ++i;
            if (in[i] != '&') out.underlineAt = int(out.text.size());
        } else if (in[i] == '&') {
            continue;
        }
        out.text += in[i];
    }
    return out;
}

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct FontDescDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescPtr = std::unique_ptr<PangoFontDescription, FontDescDeleter>;

struct TextBox {
    int x = 0, y = 0;          // top-left of the logical box on the canvas
    int width = 0, height = 0;
};

}  // namespace

struct CairoCanvas::Impl {
    cairo_surface_t* image = nullptr;   // owned image, null for a borrowed context
    cairo_t* cr = nullptr;
    int width = 0;
    int height = 0;
    Font descFor;                        // the font `desc` was made for
    FontDescPtr desc;

    ~Impl() {
        if (cr) cairo_destroy(cr);
        if (image) cairo_surface_destroy(image);
    }

    LayoutPtr NewLayout() const {
        LayoutPtr layout(pango_cairo_create_layout(cr));
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
        cairo_font_options_destroy(options);
        pango_layout_context_changed(layout.get());
        return layout;
    }

    static FontDescPtr Describe(const Font& font, double pixels) {
        std::string family = font.face.empty() ? std::string("Sans") : font.face;
        std::replace(family.begin(), family.end(), ',', ' ');   // a comma would start a new family
        family = family + "," + kChineseFace;
        FontDescPtr d(pango_font_description_new());
        pango_font_description_set_family(d.get(), family.c_str());
        const int weight = font.weight == 0 ? 400 : std::clamp(font.weight, 100, 1000);
        pango_font_description_set_weight(d.get(), PangoWeight(weight));
        pango_font_description_set_style(d.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_font_description_set_absolute_size(d.get(), pixels * PANGO_SCALE);
        return d;
    }

    // A LOGFONT height becomes a Pango em size: a negative height is the em
    // size itself; a positive one is the cell height, ascent + descent.
    const PangoFontDescription* FontFor(const Font& font, PangoContext* context) {
        if (desc && font == descFor) return desc.get();
        const int h = font.height == 0 ? kDefaultCellHeight : font.height;
        double pixels = std::abs(h);
        FontDescPtr d = Describe(font, pixels);
        if (h > 0) {
            PangoFontMetrics* m = pango_context_get_metrics(context, d.get(), nullptr);
            const double cell =
                double(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE;
            pango_font_metrics_unref(m);
            if (cell > 0) d = Describe(font, pixels * pixels / cell);
        }
        desc = std::move(d);
        descFor = font;
        return desc.get();
    }

    LayoutPtr TextLayout(const Font& font, const std::string& text, int underlineAt, bool singleLine) {
        LayoutPtr layout = NewLayout();
        pango_layout_set_font_description(layout.get(), FontFor(font, pango_layout_get_context(layout.get())));
        pango_layout_set_single_paragraph_mode(layout.get(), singleLine);
        pango_layout_set_text(layout.get(), text.data(), int(text.size()));
        PangoAttrList* attrs = pango_attr_list_new();
        if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (underlineAt >= 0) {
            PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            a->start_index = guint(underlineAt);
            a->end_index = guint(g_utf8_next_char(text.data() + underlineAt) - text.data());
            pango_attr_list_insert(attrs, a);
        }
        pango_layout_set_attributes(layout.get(), attrs);
        pango_attr_list_unref(attrs);
        return layout;
    }

    // Draws the layout with its logical box's top-left at (box.x, box.y).
    void Show(PangoLayout* layout, const TextBox& box, const PangoRectangle& logical, const CanvasState& s) {
        if (s.bkMode == kOpaque) {
            SetSource(cr, s.bkColor);
            cairo_rectangle(cr, box.x, box.y, box.width, box.height);
            cairo_fill(cr);
        }
        SetSource(cr, s.textColor);
        cairo_move_to(cr, box.x - logical.x, box.y - logical.y);
        pango_cairo_show_layout(cr, layout);
    }
};

CairoCanvas::CairoCanvas(int width, int height) : m_impl(std::make_unique<Impl>()) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw std::invalid_argument("canvas size " + std::to_string(width) + " x " + std::to_string(height) +
                                    ", expected 1.." + std::to_string(kMaxSide) + " each");
    m_impl->width = width;
    m_impl->height = height;
    m_impl->image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    m_impl->cr = cairo_create(m_impl->image);
    if (cairo_status(m_impl->cr) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("cannot create the canvas image: ") +
                                 cairo_status_to_string(cairo_status(m_impl->cr)));
    cairo_set_source_rgb(m_impl->cr, 1, 1, 1);
    cairo_paint(m_impl->cr);
}

CairoCanvas::CairoCanvas(cairo_t* cr, int width, int height) : m_impl(std::make_unique<Impl>()) {
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        throw std::invalid_argument("canvas needs a working Cairo context");
    m_impl->cr = cairo_reference(cr);
    m_impl->width = std::max(0, width);
    m_impl->height = std::max(0, height);
}

CairoCanvas::~CairoCanvas() = default;

Size CairoCanvas::GetSize() const { return {m_impl->width, m_impl->height}; }

PixelView CairoCanvas::Pixels() const {
    if (!m_impl->image) return {};
    cairo_surface_flush(m_impl->image);
    return {m_impl->width, m_impl->height, cairo_image_surface_get_stride(m_impl->image),
            cairo_image_surface_get_data(m_impl->image)};
}

COLORREF CairoCanvas::GetPixel(int x, int y) const {
    if (!m_impl->image || x < 0 || y < 0 || x >= m_impl->width || y >= m_impl->height) return kInvalidColor;
    return Pixels().At(x, y);
}

void CairoCanvas::DoSetPixel(int x, int y, COLORREF color) {
    DrawScope scope(m_impl->cr, State());
    SetSource(m_impl->cr, color);
    cairo_rectangle(m_impl->cr, x, y, 1, 1);
    cairo_fill(m_impl->cr);
}

void CairoCanvas::DoLines(std::span<const Point> points) {
    cairo_t* cr = m_impl->cr;
    const Pen& pen = State().pen;
    DrawScope scope(cr, State());
    if (PenWidth(pen) > 1) {
        // A wide pen is one path with round caps and joins; its end is drawn.
        ApplyPen(cr, pen);
        cairo_move_to(cr, Along(points[0].x, pen), Along(points[0].y, pen));
        for (const Point& p : points.subspan(1)) cairo_line_to(cr, Along(p.x, pen), Along(p.y, pen));
        cairo_stroke(cr);
        return;
    }
    // A one-pixel line covers the pixels from its start up to, not
    // including, its end: each segment runs from half a pixel before its
    // start centre to half a pixel before its end centre.
    double travelled = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double x0 = Centre(points[i - 1].x), y0 = Centre(points[i - 1].y);
        const double x1 = Centre(points[i].x), y1 = Centre(points[i].y);
        const double len = std::hypot(x1 - x0, y1 - y0);
        if (len == 0) continue;
        const double ux = (x1 - x0) / len * 0.5, uy = (y1 - y0) / len * 0.5;
        ApplyPen(cr, pen, travelled);
        cairo_move_to(cr, x0 - ux, y0 - uy);
        cairo_line_to(cr, x1 - ux, y1 - uy);
        cairo_stroke(cr);
        travelled += len;
    }
}

void CairoCanvas::DoBezier(std::span<const Point> points) {
    cairo_t* cr = m_impl->cr;
    const Pen& pen = State().pen;
    DrawScope scope(cr, State());
    ApplyPen(cr, pen);
    const auto at = [&](size_t i, bool y) { return Along(y ? points[i].y : points[i].x, pen); };
    cairo_move_to(cr, at(0, false), at(0, true));
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        cairo_curve_to(cr, at(i, false), at(i, true), at(i + 1, false), at(i + 1, true), at(i + 2, false),
                       at(i + 2, true));
    cairo_stroke(cr);
}

namespace {
// Fills the current path with the brush, then strokes it with the pen.
void FillAndStroke(cairo_t* cr, const CanvasState& s) {
    if (s.brush.style != BrushStyle::Null) {
        SetSource(cr, s.brush.color);
        if (s.pen.style == PenStyle::Null) {
            cairo_fill(cr);
            return;
        }
        cairo_fill_preserve(cr);
    }
    if (s.pen.style == PenStyle::Null) {
        cairo_new_path(cr);
        return;
    }
    ApplyPen(cr, s.pen);
    cairo_stroke(cr);
}

void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    const double pi = std::numbers::pi;
    const auto corner = [&](double cx, double cy, double from) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + pi / 2);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    corner(x + w - rx, y + ry, -pi / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, pi / 2);
    corner(x + rx, y + ry, pi);
    cairo_close_path(cr);
}
}  // namespace

void CairoCanvas::DoPolygon(std::span<const Point> points) {
    cairo_t* cr = m_impl->cr;
    DrawScope scope(cr, State());
    const Pen& pen = State().pen;
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_move_to(cr, Along(points[0].x, pen), Along(points[0].y, pen));
    for (const Point& p : points.subspan(1)) cairo_line_to(cr, Along(p.x, pen), Along(p.y, pen));
    cairo_close_path(cr);
    FillAndStroke(cr, State());
}

void CairoCanvas::DoShape(Shape shape, const Rect& b, int cornerW, int cornerH) {
    cairo_t* cr = m_impl->cr;
    const CanvasState& s = State();
    DrawScope scope(cr, s);
    if (shape == Shape::Rectangle) {
        // The fill covers the whole box; the outline runs along its edge pixels.
        if (s.brush.style != BrushStyle::Null) {
            SetSource(cr, s.brush.color);
            cairo_rectangle(cr, b.left, b.top, b.Width(), b.Height());
            cairo_fill(cr);
        }
        if (s.pen.style != PenStyle::Null) {
            cairo_rectangle(cr, Along(b.left, s.pen), Along(b.top, s.pen), b.Width() - 1, b.Height() - 1);
            ApplyPen(cr, s.pen);
            cairo_stroke(cr);
        }
        return;
    }
    const double x = Along(b.left, s.pen), y = Along(b.top, s.pen), w = b.Width() - 1, h = b.Height() - 1;
    if (shape == Shape::RoundRect) {
        RoundRectPath(cr, x, y, w, h, cornerW / 2.0, cornerH / 2.0);
    } else {
        if (w <= 0 || h <= 0) {
            cairo_rectangle(cr, b.left, b.top, b.Width(), b.Height());   // a one-pixel box
        } else {
            cairo_save(cr);
            cairo_translate(cr, x + w / 2, y + h / 2);
            cairo_scale(cr, w / 2, h / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_restore(cr);
        }
    }
    FillAndStroke(cr, s);
}

void CairoCanvas::DoFill(const Rect& rect, const Brush& brush) {
    cairo_t* cr = m_impl->cr;
    DrawScope scope(cr, State());
    SetSource(cr, brush.color);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr);
}

Size CairoCanvas::GetTextExtent(std::string_view text) {
    LayoutPtr layout = m_impl->TextLayout(State().font, ValidUtf8(text), -1, true);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    return {logical.width, logical.height};
}

void CairoCanvas::DoTextOut(int x, int y, std::string_view text) {
    const CanvasState& s = State();
    LayoutPtr layout = m_impl->TextLayout(s.font, ValidUtf8(text), -1, true);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    TextBox box{x, y, logical.width, logical.height};
    const unsigned horizontal = s.textAlign & kTaCenter;
    if (horizontal == kTaCenter)
        box.x -= logical.width / 2;
    else if (horizontal == kTaRight)
        box.x -= logical.width;
    const unsigned vertical = s.textAlign & kTaBaseline;
    if (vertical == kTaBaseline)
        box.y -= pango_layout_get_baseline(layout.get()) / PANGO_SCALE;
    else if (vertical == kTaBottom)
        box.y -= logical.height;
    DrawScope scope(m_impl->cr, s);
    m_impl->Show(layout.get(), box, logical, s);
}

int CairoCanvas::DoDrawText(std::string_view text, const Rect& rect, unsigned flags) {
    const CanvasState& s = State();
    const bool singleLine = flags & kDtSingleLine;
    PrefixedText shown{ValidUtf8(text), -1};
    if (!(flags & kDtNoPrefix)) shown = StripPrefixes(shown.text);
    LayoutPtr layout = m_impl->TextLayout(s.font, shown.text, shown.underlineAt, singleLine);
    PangoLayout* l = layout.get();

    const PangoAlignment align = (flags & kDtCenter)  ? PANGO_ALIGN_CENTER
                                 : (flags & kDtRight) ? PANGO_ALIGN_RIGHT
                                                      : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(l, align);
    // With a width Pango wraps or shortens the text and aligns it inside
    // the rectangle; without one, the whole block is placed by hand.
    const bool fitted = (flags & kDtEndEllipsis) || (!singleLine && (flags & kDtWordBreak));
    if (fitted) {
        pango_layout_set_width(l, std::max(0, rect.Width()) * PANGO_SCALE);
        if (flags & kDtEndEllipsis) pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(l, nullptr, &logical);

    TextBox box{rect.left + logical.x, rect.top, logical.width, logical.height};
    if (!fitted) {
        box.x = rect.left;
        if (align == PANGO_ALIGN_CENTER)
            box.x += (rect.Width() - logical.width) / 2;
        else if (align == PANGO_ALIGN_RIGHT)
            box.x += rect.Width() - logical.width;
    }
    if (singleLine && (flags & kDtVCenter))
        box.y += (rect.Height() - logical.height) / 2;
    else if (singleLine && (flags & kDtBottom))
        box.y = rect.bottom - logical.height;

    DrawScope scope(m_impl->cr, s);
    if (!(flags & kDtNoClip)) scope.ClipTo(rect);
    m_impl->Show(l, box, logical, s);
    const bool lowered = singleLine && (flags & (kDtVCenter | kDtBottom));
    return lowered ? box.y - rect.top + logical.height : logical.height;
}

}  // namespace platform
