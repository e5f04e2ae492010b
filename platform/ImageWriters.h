// Image files from canvas pixels: Windows BMP (24-bit, or 16-bit 5-5-5 as
// the report pictures are kept) and PNG.
#pragma once

#include "platform/CairoCanvas.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform {

enum class BmpDepth { Bits16 = 16, Bits24 = 24 };

// A complete BMP file: 14-byte file header, 40-byte BITMAPINFOHEADER
// (uncompressed, bottom-up rows), then the rows padded to 4 bytes. In 16
// bits each channel keeps its top 5 bits: blue in bits 0-4, green 5-9,
// red 10-14. Throws std::invalid_argument for a view without pixels and
// std::length_error for an image too large for the format.
std::vector<uint8_t> EncodeBmp(const PixelView& image, BmpDepth depth);

// Write the file; false when it cannot be written. A view without pixels
// throws as in EncodeBmp.
bool SaveBmp(const std::filesystem::path& path, const PixelView& image, BmpDepth depth);
bool SavePng(const std::filesystem::path& path, const PixelView& image);   // 8-bit RGB

}  // namespace platform
