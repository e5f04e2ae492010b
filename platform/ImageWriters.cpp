#include "platform/ImageWriters.h"

#include <cairo.h>

#include <fstream>
#include <limits>
#include <stdexcept>

namespace platform {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

void CheckView(const PixelView& image) {
    if (!image.data || image.width < 1 || image.height < 1 || image.stride < image.width * 4)
        throw std::invalid_argument("image has no readable pixels");
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint16_t To555(COLORREF c) {
    return uint16_t(((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3));
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const PixelView& image, BmpDepth depth) {
    CheckView(image);
    const uint64_t bits = uint64_t(depth);
    const uint64_t rowBytes = (uint64_t(image.width) * bits + 31) / 32 * 4;
    const uint64_t pixelBytes = rowBytes * uint64_t(image.height);
    const uint64_t fileBytes = kFileHeaderSize + kInfoHeaderSize + pixelBytes;
    if (fileBytes > std::numeric_limits<uint32_t>::max())
        throw std::length_error("image too large for a BMP file");

    std::vector<uint8_t> out;
    out.reserve(size_t(fileBytes));
    out.push_back('B');
    out.push_back('M');
    Put32(out, uint32_t(fileBytes));
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, uint32_t(kFileHeaderSize + kInfoHeaderSize));

    Put32(out, uint32_t(kInfoHeaderSize));
    Put32(out, uint32_t(image.width));
    Put32(out, uint32_t(image.height));   // positive: the last row comes first
    Put16(out, 1);                        // planes
    Put16(out, uint16_t(bits));
    Put32(out, 0);                        // BI_RGB, uncompressed
    Put32(out, uint32_t(pixelBytes));
    Put32(out, 0);                        // pixels per metre, unspecified
    Put32(out, 0);
    Put32(out, 0);                        // colours used: none, no palette
    Put32(out, 0);

    for (int y = image.height - 1; y >= 0; --y) {
        const size_t rowStart = out.size();
        for (int x = 0; x < image.width; ++x) {
            const COLORREF c = image.At(x, y);
            if (depth == BmpDepth::Bits16) {
                Put16(out, To555(c));
            } else {
                out.push_back(GetBValue(c));
                out.push_back(GetGValue(c));
                out.push_back(GetRValue(c));
            }
        }
        out.resize(rowStart + size_t(rowBytes), 0);
    }
    return out;
}

bool SaveBmp(const std::filesystem::path& path, const PixelView& image, BmpDepth depth) {
    const std::vector<uint8_t> bytes = EncodeBmp(image, depth);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    return bool(file);
}

bool SavePng(const std::filesystem::path& path, const PixelView& image) {
    CheckView(image);
    if (image.stride % 4 != 0) throw std::invalid_argument("image rows must be 4-byte aligned");
    // Cairo only reads the pixels here; its API takes them non-const.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(image.data), CAIRO_FORMAT_RGB24, image.width, image.height, image.stride);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform
