/*
 * Turns one finished raster page into JPEG bytes for the page writer. Quality is clamped, the
 * chroma mode follows from it, and the stated resolution comes from the base engine. Colour pages
 * on little-endian machines go straight to the codec. Grey pages, and colour on other byte orders,
 * are first unpacked into tightly packed samples.
 */
#include "image/jpeg_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "codec/jpeg.h"
#include "image/detail/surface.h"

namespace lumetra::image {

using detail::SurfacePixels;

TgtJPEGEngine::TgtJPEGEngine() {
    SetFileExtension("jpg");
    SetFileDescription("JPEG File Interchange Format");
}

std::vector<std::uint8_t> TgtJPEGEngine::EncodePage(const gdi::RasterCanvas& page) {
    const SurfacePixels pixels = detail::PixelsOf(page);
    // Out-of-range values take the nearest end: 0 becomes 1 and 150 becomes 100. Any quality of 90
    // or more keeps full chroma.
    const int quality = std::clamp(Quality, 1, 100);
    const codec::JpegOptions options{.quality = quality,
                                     .progressive = ProgressiveEncoding,
                                     .fullChroma = quality >= kFullChromaQuality,
                                     .dpiX = static_cast<int>(std::lround(ResolutionX())),
                                     .dpiY = static_cast<int>(std::lround(ResolutionY()))};
    // A Cairo RGB24 pixel is a native 32-bit word, so on little-endian machines its bytes lie in
    // memory as blue, green, red, unused.
    if (!Monochrome && std::endian::native == std::endian::little) {
        // The surface's rows go to the library as they are.
        return codec::EncodeJpeg(pixels.data, pixels.stride, pixels.width, pixels.height,
                                 codec::JpegInput::Bgrx, options);
    }
    const std::size_t w = static_cast<std::size_t>(pixels.width);
    // Rows are packed with no padding. A colour page 100 pixels wide gives 300-byte rows, and that
    // width is the stride passed below.
    const std::size_t step = Monochrome ? 1 : 3;
    std::vector<std::uint8_t> samples(w * step * static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* in = pixels.Row(y);
        std::uint8_t* out = samples.data() + static_cast<std::size_t>(y) * w * step;
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t p = SurfacePixels::Pixel(in, x);
            if (Monochrome) {
                *out++ = detail::Luminance(p);
            } else {
                *out++ = SurfacePixels::Red(p);
                *out++ = SurfacePixels::Green(p);
                *out++ = SurfacePixels::Blue(p);
            }
        }
    }
    return codec::EncodeJpeg(samples.data(), w * step, pixels.width, pixels.height,
                             Monochrome ? codec::JpegInput::Gray : codec::JpegInput::Rgb, options);
}

}  // namespace lumetra::image
