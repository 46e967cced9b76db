#pragma once
// The one place where the engine turns drawing calls into pixels: a raster
// canvas of the drawing layer.

#include <functional>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/geometry.h"

namespace lumetra::engine::detail {

struct RasterTarget {
    int width = 0;
    int height = 0;
    // 32: the fourth byte of each pixel is its opacity (0 where nothing was
    // painted when transparent, 255 otherwise); 1, 4, 8 (default palettes,
    // nearest colour) and 24: the colours alone.
    int bitsPerPixel = 32;
    bool transparent = true;
    gdi::ColorRef background = gdi::RGB(255, 255, 255);
    int pixelsPerInch = 96;
};

// A bitmap of the target's size, cleared to the background (or transparent),
// with paint's calls drawn on it; one logical unit is one pixel. An empty
// size gives an empty bitmap without painting. Throws gdi::RasterError or
// gdi::BitmapError for sizes a surface or bitmap cannot have.
gdi::Bitmap Rasterize(const RasterTarget& target,
                      const std::function<void(gdi::Canvas& canvas)>& paint);

}  // namespace lumetra::engine::detail
