/*
 * Rasterize turns a paint callback into a bitmap of the requested depth. It paints onto a raster
 * canvas, which is 32-bit ARGB when transparent and 24-bit otherwise. It then reads the canvas
 * back at 32 bits (forcing opacity for opaque targets) or at 24 bits. For the 1-, 4- and 8-bit
 * depths it also passes that 24-bit copy through ToIndexed.
 */
#include "engine/detail/rasterize.h"

#include <algorithm>

#include "platform/gdi/raster_canvas.h"

namespace lumetra::engine::detail {

namespace {

// Indexed depths through the default palettes: nearest entry per pixel.
gdi::Bitmap ToIndexed(const gdi::Bitmap& source, int bitsPerPixel) {
    // Copying pixel by pixel into a bitmap of the indexed depth leaves the choice of palette entry
    // to SetPixel.
    gdi::Bitmap out(source.Width(), source.Height(), bitsPerPixel);
    for (int y = 0; y < source.Height(); ++y) {
        for (int x = 0; x < source.Width(); ++x) out.SetPixel(x, y, source.GetPixel(x, y));
    }
    return out;
}

}  // namespace

gdi::Bitmap Rasterize(const RasterTarget& target,
                      const std::function<void(gdi::Canvas& canvas)>& paint) {
    const int bits = target.bitsPerPixel;
    // A zero or negative size returns at once, without a canvas or a paint call; negative sizes
    // are clamped to 0.
    if (target.width <= 0 || target.height <= 0) {
        return gdi::Bitmap(std::max(target.width, 0), std::max(target.height, 0), bits);
    }
    gdi::RasterOptions options;
    options.format = target.transparent ? gdi::RasterFormat::Argb32 : gdi::RasterFormat::Rgb24;
    options.transparent = target.transparent;
    options.background = target.background;
    options.pixelsPerInch = target.pixelsPerInch;
    gdi::RasterCanvas canvas({target.width, target.height}, options);
    if (paint) paint(canvas);
    if (bits == 32) {
        gdi::Bitmap out = canvas.ToBitmap(32);
        if (!target.transparent) {
            // Opaque pictures say so in their fourth byte too.
            for (int y = 0; y < out.Height(); ++y) {
                auto row = out.Row(y);
                for (int x = 0; x < out.Width(); ++x)
                    row[static_cast<std::size_t>(x) * 4 + 3] = 255;
            }
        }
        return out;
    }
    const gdi::Bitmap rgb = canvas.ToBitmap(24);
    // 24 returns the canvas copy as it is; any other depth goes through ToIndexed.
    return bits == 24 ? rgb : ToIndexed(rgb, bits);
}

}  // namespace lumetra::engine::detail
