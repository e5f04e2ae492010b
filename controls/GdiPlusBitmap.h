// A PNG picture held in memory for painting: loaded from a file, or from
// bytes the program carries (the resource form). On this platform the
// pixels live in a Cairo image surface with an alpha channel.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

using cairo_surface_t = struct _cairo_surface;

class CGdiPlusBitmap {
public:
    CGdiPlusBitmap() = default;
    explicit CGdiPlusBitmap(const std::string& path) { Load(path); }
    virtual ~CGdiPlusBitmap();
    CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
    CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

    // Replaces the picture with the PNG file's; false (and no picture) when
    // the file is missing or no PNG.
    bool Load(const std::string& path);
    bool IsLoaded() const { return m_surface != nullptr; }
    int GetWidth() const;
    int GetHeight() const;
    // The picture's surface (ARGB32, premultiplied); null without one.
    cairo_surface_t* Surface() const { return m_surface; }

protected:
    // Takes a surface as the picture; false for a failed one, which is freed.
    bool Adopt(cairo_surface_t* surface);
    void Release();

private:
    cairo_surface_t* m_surface = nullptr;
};

// A PNG carried as bytes: the object keeps its own copy of the bytes for as
// long as the picture made from them.
class CGdiPlusBitmapResource : public CGdiPlusBitmap {
public:
    CGdiPlusBitmapResource() = default;
    explicit CGdiPlusBitmapResource(std::span<const uint8_t> png) { Load(png); }

    bool Load(std::span<const uint8_t> png);
    using CGdiPlusBitmap::Load;

private:
    std::vector<uint8_t> m_bytes;
};
