#pragma once
// A device-independent bitmap held in memory, the drawing layer's picture type.
//
// Storage is top-down: row 0 is the top row of the picture, the opposite of
// a bottom-up DIB on disk. Each row holds its pixels packed the way a DIB
// packs them and is padded to a multiple of 4 bytes, so a row converts to
// and from DIB bits by copying:
//   1, 4, 8 bits per pixel: palette indexes, the leftmost pixel in the high
//                           bits of the first byte;
//   24 bits per pixel:      blue, green, red bytes;
//   32 bits per pixel:      blue, green, red and a fourth byte that is kept
//                           but not interpreted (alpha or unused).
// Indexed formats own a palette of at most 2^bits colours; the others have
// none. A Bitmap is a value: copies are deep.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/error.h"
#include "platform/gdi/geometry.h"

namespace lumetra::gdi {

// A bitmap that cannot be made (bad size or format) or a pixel outside it.
class BitmapError : public Error {
  public:
    using Error::Error;
};

class Bitmap {
  public:
    // The largest pixel buffer a Bitmap allocates (1 GiB); larger sizes throw.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

    Bitmap() = default;
    // A bitmap of the given size cleared to zero bytes (palette entry 0, or
    // black). bitsPerPixel is 1, 4, 8, 24 or 32; an indexed format without a
    // palette gets the default one (black and white for 1 bit, a grey ramp
    // otherwise). Throws BitmapError for other depths, negative sizes,
    // a palette larger than 2^bits or a buffer above kMaxBytes.
    Bitmap(int width, int height, int bitsPerPixel, std::vector<ColorRef> palette = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitsPerPixel() const { return bitsPerPixel_; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    bool IsIndexed() const { return bitsPerPixel_ <= 8; }
    // Bytes per row, padded to 4.
    std::size_t Stride() const { return stride_; }
    static std::size_t StrideFor(int width, int bitsPerPixel);

    const std::vector<ColorRef>& Palette() const { return palette_; }
    void SetPalette(std::vector<ColorRef> palette);  // same size limit as above

    std::span<std::uint8_t> Row(int y);
    std::span<const std::uint8_t> Row(int y) const;
    std::span<std::uint8_t> Bits() { return bits_; }
    std::span<const std::uint8_t> Bits() const { return bits_; }

    // The colour of a pixel (through the palette for indexed formats; an
    // index past the palette's end reads as black). Throws BitmapError
    // outside the bitmap.
    ColorRef GetPixel(int x, int y) const;
    // Indexed formats store the nearest palette entry (squared RGB distance,
    // first one on ties). Throws BitmapError outside the bitmap.
    void SetPixel(int x, int y, ColorRef color);
    // The palette index of an indexed pixel; 0 for the direct formats.
    std::uint32_t GetIndex(int x, int y) const;
    void SetIndex(int x, int y, std::uint32_t index);

    // The same picture in 32 bits per pixel (fourth byte 0).
    Bitmap ConvertTo32() const;

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

  private:
    void CheckRow(int y) const;
    void CheckInside(int x, int y) const;

    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 32;
    std::size_t stride_ = 0;
    std::vector<ColorRef> palette_;
    std::vector<std::uint8_t> bits_;
};

}  // namespace lumetra::gdi
