#include "engine/detail/rasterize.h"

#include "platform/gdi/emf_recorder.h"

namespace lumetra::engine::detail {

namespace {

gdi::Bitmap Cleared(const RasterTarget& target) {
    gdi::Bitmap bitmap(target.width, target.height, target.bitsPerPixel == 32 ? 32 : 24);
    if (bitmap.IsEmpty()) return bitmap;
    const std::uint8_t alpha = target.transparent ? 0 : 255;
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto row = bitmap.Row(y);
        const int bytes = bitmap.BitsPerPixel() / 8;
        for (int x = 0; x < bitmap.Width(); ++x) {
            std::uint8_t* p = row.data() + static_cast<std::size_t>(x * bytes);
            p[0] = gdi::GetBValue(target.background);
            p[1] = gdi::GetGValue(target.background);
            p[2] = gdi::GetRValue(target.background);
            if (bytes == 4) p[3] = alpha;
        }
    }
    return bitmap;
}

gdi::Bitmap ToDepth(const gdi::Bitmap& source, int bitsPerPixel) {
    if (bitsPerPixel == source.BitsPerPixel()) return source;
    gdi::Bitmap out(source.Width(), source.Height(), bitsPerPixel);
    for (int y = 0; y < source.Height(); ++y) {
        for (int x = 0; x < source.Width(); ++x) out.SetPixel(x, y, source.GetPixel(x, y));
    }
    return out;
}

}  // namespace

gdi::Bitmap Rasterize(const RasterTarget& target,
                      const std::function<void(gdi::Canvas& canvas)>& paint) {
    gdi::Bitmap bitmap = Cleared(target);
    // Until the drawing layer has a raster device the calls are made on a
    // recording canvas, which checks them, and the bitmap stays cleared.
    gdi::EmfRecorder canvas;
    if (paint) paint(canvas);
    return ToDepth(bitmap, target.bitsPerPixel);
}

}  // namespace lumetra::engine::detail
