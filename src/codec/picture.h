#pragma once
// Single pictures (gdi::Bitmap) encoded for the vector writers, which embed
// them: packed RGB samples, JFIF and a PNG with one transparent colour.

#include <cstdint>
#include <optional>
#include <vector>

#include "codec/jpeg.h"
#include "platform/gdi/bitmap.h"

namespace lumetra::codec {

// Rows top to bottom, red, green, blue per pixel, no padding.
std::vector<std::uint8_t> RgbSamples(const gdi::Bitmap& bitmap);

// The picture as an RGB JFIF file; every pixel format, a 1-bit picture
// included, is coded through its colours.
std::vector<std::uint8_t> EncodeJpeg(const gdi::Bitmap& bitmap, const JpegOptions& options);

// Signature, IHDR (8-bit RGB), tRNS with the transparent colour when one is
// given, the unfiltered rows deflated at level 9 in IDAT chunks, IEND.
std::vector<std::uint8_t> EncodePng(const gdi::Bitmap& bitmap,
                                    std::optional<gdi::ColorRef> transparent);

}  // namespace lumetra::codec
