/*
 * Owns a single Cairo surface and takes in each newly loaded one through Adopt, which drops the
 * old picture first. A failed load therefore leaves the object empty, not with its earlier
 * picture. The resource form feeds Cairo from its own copy of the bytes through ReadBytes.
 */
#include "controls/GdiPlusBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

CGdiPlusBitmap::~CGdiPlusBitmap() { Release(); }

void CGdiPlusBitmap::Release() {
    if (m_surface) cairo_surface_destroy(m_surface);
    m_surface = nullptr;
}

bool CGdiPlusBitmap::Adopt(cairo_surface_t* surface) {
    Release();
    // Cairo reports a failed load with an error surface, not a null pointer, so the status has to
    // be asked.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    m_surface = surface;
    return true;
}

bool CGdiPlusBitmap::Load(const std::string& path) { return Adopt(cairo_image_surface_create_from_png(path.c_str())); }

int CGdiPlusBitmap::GetWidth() const { return m_surface ? cairo_image_surface_get_width(m_surface) : 0; }

int CGdiPlusBitmap::GetHeight() const { return m_surface ? cairo_image_surface_get_height(m_surface) : 0; }

namespace {

struct ByteReader {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    // The position never passes the size, so the subtraction cannot wrap. With 10 bytes and
    // position 8, a request for 4 finds 2 left and fails.
    if (reader->bytes->size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool CGdiPlusBitmapResource::Load(std::span<const uint8_t> png) {
    m_bytes.assign(png.begin(), png.end());
    ByteReader reader{&m_bytes};
    if (Adopt(cairo_image_surface_create_from_png_stream(ReadBytes, &reader))) return true;
    m_bytes.clear();
    return false;
}
