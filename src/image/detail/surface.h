#pragma once
// Direct access to the pixels of a finished raster page, so that the
// encoders read each row once instead of asking for every pixel.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumetra::gdi {
class RasterCanvas;
}

namespace lumetra::image::detail {

// Rows of a Cairo RGB24 surface: 32-bit native-endian 0x00RRGGBB pixels.
struct SurfacePixels {
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    int width = 0;
    int height = 0;

    const std::uint8_t* Row(int y) const { return data + static_cast<std::size_t>(y) * stride; }
    static std::uint32_t Pixel(const std::uint8_t* row, int x) {
        std::uint32_t p;
        std::memcpy(&p, row + static_cast<std::size_t>(x) * 4, 4);
        return p;
    }
    static std::uint8_t Red(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 16); }
    static std::uint8_t Green(std::uint32_t p) { return static_cast<std::uint8_t>(p >> 8); }
    static std::uint8_t Blue(std::uint32_t p) { return static_cast<std::uint8_t>(p); }
};

// The page's pixels; valid while the canvas lives and draws nothing more.
SurfacePixels PixelsOf(const gdi::RasterCanvas& page);

// The grey of a pixel: ITU-R BT.601 luminance, rounded.
inline std::uint8_t Luminance(std::uint32_t p) {
    const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

// Black or white for a one-bit picture: white where the luminance (ITU-R
// BT.601 weights) is at least half. Text on such pages is drawn solid
// beforehand (OneBitPage), so no grey edge is left to this cut.
inline bool IsLight(std::uint32_t p) {
    const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r * 299 + g * 587 + b * 114 >= 128 * 1000;
}

}  // namespace lumetra::image::detail
