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
};

// Encodes height rows of width pixels; row y starts at samples + y * stride.
// An empty picture gives no bytes. Throws lumetra::Error when the library
// fails.
std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* samples, std::size_t stride, int width,
                                     int height, JpegInput input, const JpegOptions& options);

}  // namespace lumetra::codec
