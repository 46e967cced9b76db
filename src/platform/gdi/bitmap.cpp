/*
 * Implements the in-memory bitmap. The constructor validates depth, size and the byte cap before
 * it computes the stride, sets the palette and allocates zeroed rows. Every pixel accessor
 * bounds-checks first, then finds its row at y * stride; indexed depths shift and mask bits inside
 * a byte, while the direct depths address 3 or 4 bytes stored blue first. SetPixel on an indexed
 * bitmap maps the colour to its nearest palette entry, and ConvertTo32 copies pixel by pixel
 * through GetPixel and SetPixel.
 */
#include "platform/gdi/bitmap.h"

#include <string>

namespace lumetra::gdi {

namespace {

bool ValidDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

// For 4 bits n is 16 and entry i is i * 255 / 15, so entry 1 is grey 17 and entry 15 is white; for
// 8 bits the ramp runs 0, 1, ... 255.
std::vector<ColorRef> DefaultPalette(int bits) {
    if (bits == 1) return {RGB(0, 0, 0), RGB(255, 255, 255)};
    const int n = 1 << bits;
    std::vector<ColorRef> palette;
    palette.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / (n - 1));
        palette.push_back(RGB(v, v, v));
    }
    return palette;
}

}  // namespace

// Rounds the row's bits up to whole 32-bit words: width 3 at 24 bits is 72 bits, 3 words, 12
// bytes; width 5 at 1 bit is 4 bytes. The 64-bit product cannot overflow for any int width.
std::size_t Bitmap::StrideFor(int width, int bitsPerPixel) {
    const std::uint64_t bits =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel);
    return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

Bitmap::Bitmap(int width, int height, int bitsPerPixel, std::vector<ColorRef> palette)
    : width_(width), height_(height), bitsPerPixel_(bitsPerPixel) {
    if (!ValidDepth(bitsPerPixel)) {
        throw BitmapError("bitmap: unsupported depth of " + std::to_string(bitsPerPixel) +
                          " bits per pixel");
    }
    // Checked before StrideFor, whose conversion to unsigned would turn a negative width into a
    // huge bit count.
    if (width < 0 || height < 0) throw BitmapError("bitmap: negative size");
    stride_ = StrideFor(width, bitsPerPixel);
    // Dividing the cap by the height tests stride * height against kMaxBytes without overflowing;
    // a height of 0 skips the test and yields an empty buffer.
    if (height != 0 && stride_ > kMaxBytes / static_cast<std::size_t>(height)) {
        throw BitmapError("bitmap: " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is too large");
    }
    if (IsIndexed()) {
        // Goes through SetPalette so a supplied palette also gets its size check.
        SetPalette(palette.empty() ? DefaultPalette(bitsPerPixel) : std::move(palette));
    } else if (!palette.empty()) {
        throw BitmapError("bitmap: a palette is only for 1, 4 and 8 bits per pixel");
    }
    bits_.assign(stride_ * static_cast<std::size_t>(height), 0);
}

void Bitmap::SetPalette(std::vector<ColorRef> palette) {
    if (!IsIndexed()) {
        if (!palette.empty()) throw BitmapError("bitmap: a direct-colour bitmap has no palette");
        return;
    }
    if (palette.size() > (std::size_t{1} << bitsPerPixel_)) {
        throw BitmapError("bitmap: " + std::to_string(palette.size()) + " palette entries for " +
                          std::to_string(bitsPerPixel_) + " bits per pixel");
    }
    palette_ = std::move(palette);
}

std::span<std::uint8_t> Bitmap::Row(int y) {
    CheckRow(y);
    return std::span<std::uint8_t>(bits_).subspan(static_cast<std::size_t>(y) * stride_, stride_);
}

std::span<const std::uint8_t> Bitmap::Row(int y) const {
    CheckRow(y);
    return std::span<const std::uint8_t>(bits_).subspan(static_cast<std::size_t>(y) * stride_,
                                                        stride_);
}

void Bitmap::CheckRow(int y) const {
    if (y < 0 || y >= height_) {
        throw BitmapError("bitmap: row " + std::to_string(y) + " is outside " +
                          std::to_string(width_) + " x " + std::to_string(height_));
    }
}

void Bitmap::CheckInside(int x, int y) const {
    if (x < 0 || y < 0 || y >= height_ || x >= width_) {
        throw BitmapError("bitmap: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") is outside " + std::to_string(width_) + " x " +
                          std::to_string(height_));
    }
}

std::uint32_t Bitmap::GetIndex(int x, int y) const {
    CheckInside(x, y);
    // The bounds check still runs for direct formats, which have no index to read.
    if (!IsIndexed()) return 0;
    const std::uint8_t* row = bits_.data() + static_cast<std::size_t>(y) * stride_;
    const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitsPerPixel_);
    const std::uint8_t byte = row[bit / 8];
    // Pixels pack from the high bit: at 4 bits, x = 3 starts at bit 12, so it lies in byte 1 with
    // shift 8 - 4 - 4 = 0, the low nibble.
    const unsigned shift = 8 - static_cast<unsigned>(bitsPerPixel_) - bit % 8;
    return (byte >> shift) & ((1u << bitsPerPixel_) - 1);
}

void Bitmap::SetIndex(int x, int y, std::uint32_t index) {
    CheckInside(x, y);
    if (!IsIndexed()) return;
    std::uint8_t* row = bits_.data() + static_cast<std::size_t>(y) * stride_;
    const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bitsPerPixel_);
    const unsigned shift = 8 - static_cast<unsigned>(bitsPerPixel_) - bit % 8;
    const unsigned mask = ((1u << bitsPerPixel_) - 1) << shift;
    std::uint8_t& byte = row[bit / 8];
    // Only this pixel's bits change; the mask also cuts an over-wide index, so writing 5 at 1 bit
    // stores 1.
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((index << shift) & mask));
}

ColorRef Bitmap::GetPixel(int x, int y) const {
    if (IsIndexed()) {
        const std::uint32_t index = GetIndex(x, y);
        return index < palette_.size() ? palette_[index] : RGB(0, 0, 0);
    }
    CheckInside(x, y);
    // bytes is 3 or 4; the fourth byte of a 32-bit pixel is neither read here nor written by
    // SetPixel.
    const std::size_t bytes = static_cast<std::size_t>(bitsPerPixel_ / 8);
    const std::uint8_t* p =
        bits_.data() + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * bytes;
    return RGB(p[2], p[1], p[0]);
}

void Bitmap::SetPixel(int x, int y, ColorRef color) {
    if (IsIndexed()) {
        std::uint32_t best = 0;
        // -1 marks that no entry has been seen yet, so the first entry always wins; an empty
        // palette leaves index 0 to be written.
        long bestDistance = -1;
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            const long dr = long{GetRValue(palette_[i])} - GetRValue(color);
            const long dg = long{GetGValue(palette_[i])} - GetGValue(color);
            const long db = long{GetBValue(palette_[i])} - GetBValue(color);
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = static_cast<std::uint32_t>(i);
            }
        }
        SetIndex(x, y, best);
        return;
    }
    CheckInside(x, y);
    const std::size_t bytes = static_cast<std::size_t>(bitsPerPixel_ / 8);
    std::uint8_t* p =
        bits_.data() + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * bytes;
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
}

Bitmap Bitmap::ConvertTo32() const {
    // The new bitmap starts zeroed and SetPixel never writes the fourth byte, so every fourth byte
    // ends up 0.
    Bitmap out(width_, height_, 32);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) out.SetPixel(x, y, GetPixel(x, y));
    }
    return out;
}

}  // namespace lumetra::gdi
