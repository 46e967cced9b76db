#pragma once
// The samples of image XObjects: packed RGB rows (top to bottom, 3 bytes a
// pixel, no padding) and baseline JPEG, through the shared encoders.

#include <cstdint>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace lumetra::pdf {

std::vector<std::uint8_t> RgbSamples(const gdi::Bitmap& bitmap);

// quality 0..100 (clamped); a 1-bit picture is coded like any other (as RGB).
std::vector<std::uint8_t> EncodeJpeg(const gdi::Bitmap& bitmap, int quality);

}  // namespace lumetra::pdf
