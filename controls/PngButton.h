// A push button painted from PNG pictures: up to ten images, each rendered
// once over the parent's background in four looks (normal, pressed - moved
// one pixel right and down -, hover - a little brighter - and disabled -
// grey). It sends the ordinary button command event.
#pragma once

#include "controls/GdiPlusBitmap.h"

#include <wx/control.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CPngButton : public wxControl {
public:
    static constexpr size_t kMaxImages = 10;
    enum class Look { Normal, Pressed, Hover, Disabled };

    CPngButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~CPngButton() override;

    // A PNG the program carries as bytes; false when it does not load or
    // the button holds ten images already. The first image sizes the button.
    bool AddImageFromResource(std::span<const uint8_t> png);
    // The same from a file; false when the file is missing.
    bool AddImageFromFile(const std::string& path);
    // Shown in the disabled look when false.
    void EnableButton(bool enable);
    void SetImage(int index);

    size_t ImageCount() const { return m_images.size(); }
    int CurrentImage() const { return m_current; }
    // The look the button shows now.
    Look CurrentLook() const;
    // The pre-rendered look of an image (ARGB32 surface); null when none.
    cairo_surface_t* Rendered(size_t image, Look look);

    // One look of a picture over a background colour, the size of the picture.
    static cairo_surface_t* RenderLook(cairo_surface_t* picture, Look look, uint32_t backgroundRgb);

private:
    bool AddImage(std::unique_ptr<CGdiPlusBitmap> image);
    void OnPaint(wxPaintEvent& event);
    wxSize DoGetBestSize() const override;

    std::vector<std::unique_ptr<CGdiPlusBitmap>> m_images;
    std::vector<std::array<cairo_surface_t*, 4>> m_looks;  // per image, rendered at the first paint
    uint32_t m_background = 0;
    bool m_backgroundTaken = false;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_disabledLook = false;
    int m_current = 0;
};
