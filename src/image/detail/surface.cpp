/*
 * Fills a SurfacePixels view straight from the page's Cairo image surface; rows are addressed
 * through the surface's stride, which can exceed four bytes times the width.
 */
#include "image/detail/surface.h"

#include <cairo.h>

#include "platform/gdi/raster_canvas.h"

namespace lumetra::image::detail {

SurfacePixels PixelsOf(const gdi::RasterCanvas& page) {
    cairo_surface_t* surface = page.Surface();  // flushed by the canvas
    SurfacePixels out;
    out.data = cairo_image_surface_get_data(surface);
    out.stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    out.width = cairo_image_surface_get_width(surface);
    out.height = cairo_image_surface_get_height(surface);
    return out;
}

}  // namespace lumetra::image::detail
