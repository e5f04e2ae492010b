/*
 * Draws a button from pictures and keeps each drawn state for reuse. Pictures enter through
 * AddImage, which grows m_images and m_looks together so that one index serves both. A paint takes
 * the state from CurrentLook and the surface from Rendered, which calls RenderLook only for a slot
 * that is still empty. The mouse handlers change flags and ask for a repaint. The parent's colour
 * is read once and blended into the looks, so a later change of that colour does not reach them.
 */
#include "controls/PngButton.h"

#include "controls/PressRelease.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>

namespace {

// Rounds to the nearest byte, 73.6 to 74. The limit is applied before the 0.5 is added, so the
// largest sum is 255.5, which still converts to 255.
uint8_t Clamp(double value) { return uint8_t(std::clamp(value, 0.0, 255.0) + 0.5); }

// Changes the colours of a premultiplied ARGB32 surface in place: hover
// multiplies each by 1.05 and adds 0.05; disabled sets each to the grey of
// 0.3 R + 0.59 G + 0.11 B. Alpha stays.
void Recolour(cairo_surface_t* surface, CPngButton::Look look) {
    // Cairo needs a flush before its pixels are touched directly, and the mark_dirty at the end so
    // that it does not go on using older contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are found by stride, in bytes, because cairo may pad a row beyond width * 4.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            const double a = (p >> 24) & 0xFF;
            // A fully transparent pixel holds no colour, and the division by alpha below would be
            // by zero.
            if (a == 0) continue;
            // Straight colour from the premultiplied pixel, 0..1.
            const double r = ((p >> 16) & 0xFF) / a, g = ((p >> 8) & 0xFF) / a, b = (p & 0xFF) / a;
            double nr = r, ng = g, nb = b;
            if (look == CPngButton::Look::Hover) {
                nr = r * 1.05 + 0.05, ng = g * 1.05 + 0.05, nb = b * 1.05 + 0.05;
            } else if (look == CPngButton::Look::Disabled) {
                nr = ng = nb = 0.3 * r + 0.59 * g + 0.11 * b;
            }
            // Multiplies by alpha again and caps at 1.0, since a premultiplied channel may not
            // exceed its alpha. Hover with alpha 128 and red 64: 0.5 becomes 0.575, times 128 is
            // 73.6, stored as 74.
            const auto channel = [a](double v) { return uint32_t(Clamp(std::min(v, 1.0) * a)); };
            row[x] = (p & 0xFF000000u) | channel(nr) << 16 | channel(ng) << 8 | channel(nb);
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace

CPngButton::CPngButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE) {
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the separate background
    // erase that would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPngButton::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) {
        m_hover = true;
        Refresh();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        m_hover = false;
        Refresh();
    });
    const auto down = [this](wxMouseEvent&) {
        m_pressed = true;
        Refresh();
    };
    // A double-click counts as a press.
    Bind(wxEVT_LEFT_DOWN, down);
    Bind(wxEVT_LEFT_DCLICK, down);
    // m_pressed goes in by reference: ReleasePress clears it, which ends the pressed look.
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) { ReleasePress(*this, m_pressed, event); });
}

// m_looks owns the rendered surfaces; a slot is null while its look has not been asked for.
CPngButton::~CPngButton() {
    for (auto& looks : m_looks)
        for (cairo_surface_t* surface : looks)
            if (surface) cairo_surface_destroy(surface);
}

bool CPngButton::AddImage(std::unique_ptr<CGdiPlusBitmap> image) {
    // The looks are kept for ten images; an eleventh is refused.
    if (!image->IsLoaded() || m_images.size() >= kMaxImages) return false;
    if (m_images.empty()) SetSize(image->GetWidth(), image->GetHeight());
    m_images.push_back(std::move(image));
    // Four null slots at the same index as the new image; Rendered relies on this pairing.
    m_looks.push_back({});
    return true;
}

bool CPngButton::AddImageFromResource(std::span<const uint8_t> png) {
    return AddImage(std::make_unique<CGdiPlusBitmapResource>(png));
}

bool CPngButton::AddImageFromFile(const std::string& path) {
    // With an error code the check returns false on a failing path instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    return AddImage(std::make_unique<CGdiPlusBitmap>(path));
}

// Changes the look only. Whether a release sends a click depends on the window's own IsEnabled,
// tested in ReleasePress.
void CPngButton::EnableButton(bool enable) {
    m_disabledLook = !enable;
    Refresh();
}

// The index is stored unchecked; OnPaint draws no picture while it is out of range.
void CPngButton::SetImage(int index) {
    m_current = index;
    Refresh();
}

// The order is the priority: disabled hides pressed, and pressed hides hover, which is normally
// set too while the button is held.
CPngButton::Look CPngButton::CurrentLook() const {
    if (m_disabledLook) return Look::Disabled;
    if (m_pressed) return Look::Pressed;
    if (m_hover) return Look::Hover;
    return Look::Normal;
}

// The caller owns the returned surface and must destroy it. `picture` is left unchanged.
cairo_surface_t* CPngButton::RenderLook(cairo_surface_t* picture, Look look, uint32_t backgroundRgb) {
    const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_t* source = picture;
    // Recolour works in place, so these two looks need a copy; the others draw straight from the
    // picture.
    if (look == Look::Hover || look == Look::Disabled) {
        source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* copy = cairo_create(source);
        cairo_set_source_surface(copy, picture, 0, 0);
        cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
        cairo_paint(copy);
        cairo_destroy(copy);
        Recolour(source, look);
    }
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, ((backgroundRgb >> 16) & 0xFF) / 255.0, ((backgroundRgb >> 8) & 0xFF) / 255.0,
                         (backgroundRgb & 0xFF) / 255.0);
    cairo_paint(cr);
    // The pressed picture moves inside an image of unchanged size: background shows in the top row
    // and left column, and the last row and column are cut off.
    const int offset = look == Look::Pressed ? 1 : 0;
    cairo_set_source_surface(cr, source, offset, offset);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (source != picture) cairo_surface_destroy(source);
    cairo_surface_flush(image);
    return image;
}

// The result still belongs to m_looks, so callers must not destroy it.
cairo_surface_t* CPngButton::Rendered(size_t image, Look look) {
    if (image >= m_images.size()) return nullptr;
    if (!m_backgroundTaken) {
        // The toolkit cannot read a window's pixels back on this display
        // layer: the parent's background colour stands for its pixels.
        const wxColour parent = GetParent()->GetBackgroundColour();
        m_background = uint32_t(parent.Red()) << 16 | uint32_t(parent.Green()) << 8 | parent.Blue();
        m_backgroundTaken = true;
    }
    // A reference to the slot, so the assignment below fills the cache. The index is the enum's
    // value: a new Look needs a larger array in m_looks.
    cairo_surface_t*& rendered = m_looks[image][size_t(look)];
    if (!rendered) rendered = RenderLook(m_images[image]->Surface(), look, m_background);
    return rendered;
}

void CPngButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (m_current < 0 || size_t(m_current) >= m_images.size()) return;
    cairo_surface_t* look = Rendered(size_t(m_current), CurrentLook());
    // Declared after dc and so destroyed before it, which finishes the drawing before dc copies
    // its buffer to the window.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    auto* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr || !look) return;
    cairo_save(cr);
    cairo_set_source_surface(cr, look, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

wxSize CPngButton::DoGetBestSize() const {
    if (m_images.empty()) return wxSize(16, 16);
    return wxSize(m_images.front()->GetWidth(), m_images.front()->GetHeight());
}
