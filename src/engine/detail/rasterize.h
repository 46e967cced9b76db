#pragma once
// The one place where the engine turns drawing calls into pixels.

#include <functional>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/geometry.h"

namespace lumetra::engine::detail {

struct RasterTarget {
    int width = 0;
    int height = 0;
    // 32: the fourth byte of each pixel is its opacity (0 where nothing was
    // painted when transparent); 1, 4, 8, 24: opaque pixels.
    int bitsPerPixel = 32;
    bool transparent = true;
    gdi::ColorRef background = gdi::RGB(255, 255, 255);
    int pixelsPerInch = 96;
};

// A bitmap of the target's size, cleared to the background (or transparent),
// with paint's calls drawn on it. The canvas maps one logical unit to one
// pixel. Throws gdi::BitmapError for sizes a bitmap cannot have.
gdi::Bitmap Rasterize(const RasterTarget& target,
                      const std::function<void(gdi::Canvas& canvas)>& paint);

}  // namespace lumetra::engine::detail
