/*
 * Encodes one rendered page as a BMP. It reads the page's Cairo surface, packs each row into a
 * gdi::Bitmap at 1, 24 or 32 bits per pixel, and passes that bitmap with the resolution in pixels
 * per metre to gdi::WriteBmp.
 */
#include "image/bmp_engine.h"

#include "image/detail/surface.h"
#include "platform/gdi/bmp_codec.h"

namespace lumetra::image {

using detail::SurfacePixels;

TgtBMPEngine::TgtBMPEngine() {
    SetFileExtension("bmp");
    SetFileDescription("Windows Bitmap");
}

std::vector<std::uint8_t> TgtBMPEngine::EncodePage(const gdi::RasterCanvas& page) {
    const SurfacePixels pixels = detail::PixelsOf(page);
    const int w = pixels.width, h = pixels.height;
    const bool mono = OneBitPage();
    const int bits = mono ? 1
                     : (PixelFormat == engine::TPixelFormat::pf32bit ||
                        PixelFormat == engine::TPixelFormat::pfDevice)
                         ? 32
                         : 24;
    gdi::Bitmap bitmap(w, h, bits);  // 1 bit: palette black, white
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = pixels.Row(y);
        std::uint8_t* out = bitmap.Row(y).data();
        if (mono) {
            for (int x = 0; x < w; ++x) {
                if (detail::IsLight(SurfacePixels::Pixel(in, x))) {
                    // Light pixels set their bit, which is palette index 1 (white), most
                    // significant bit first: x = 10 sets 0x20 in byte 1. Dark pixels keep the bit
                    // the new bitmap starts with.
                    out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                }
            }
        } else {
            // Blue, green and red are written in that order, 3 or 4 bytes apart.
            const int step = bits / 8;
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = SurfacePixels::Pixel(in, x);
                out[0] = SurfacePixels::Blue(p);
                out[1] = SurfacePixels::Green(p);
                out[2] = SurfacePixels::Red(p);
                out += step;  // a 32-bit pixel's fourth byte stays 0
            }
        }
    }
    return gdi::WriteBmp(bitmap, PixelsPerMetreX(), PixelsPerMetreY());
}

}  // namespace lumetra::image
