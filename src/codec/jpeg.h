#pragma once
// JFIF encoding through libjpeg.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumetra::codec {

// The layout of the samples handed to the encoder.
enum class JpegInput : std::uint8_t {
    Gray,  // one byte a pixel; coded as a one-component (greyscale) JPEG
    Rgb,   // red, green, blue bytes
    Bgrx,  // blue, green, red and an ignored byte: a little-endian x8r8g8b8
           // pixel, as Cairo's image surfaces hold them
};

struct JpegOptions {
    int quality = 75;          // 0..100, clamped
    bool progressive = false;  // the library's simple progression script
    // Colour coded at every pixel (4:4:4) instead of the library's default
    // of one colour sample for every 2 x 2 pixels (4:2:0).
    bool fullChroma = false;
    // The JFIF header's density in dots per inch (1..65535, clamped); 0
    // writes only the aspect ratio 1:1, as the library does by default.
    int dpiX = 0;
    int dpiY = 0;
};

// Encodes height rows of width pixels; row y starts at samples + y * stride.
// An empty picture gives no bytes. Throws lumetra::Error when the library
// fails.
std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* samples, std::size_t stride, int width,
                                     int height, JpegInput input, const JpegOptions& options);

}  // namespace lumetra::codec
