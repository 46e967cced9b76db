/*
 * Converts a gdi::Bitmap into packed RGB samples and hands them to the JPEG and PNG encoders. Both
 * start from RgbSamples, whose rows are exactly width times three bytes with no padding, so the
 * stride and row size they pass are that product.
 */
#include "codec/picture.h"

#include "codec/deflate.h"
#include "codec/png.h"

namespace lumetra::codec {

std::vector<std::uint8_t> RgbSamples(const gdi::Bitmap& bitmap) {
    const int w = bitmap.Width(), h = bitmap.Height();
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    const int bpp = bitmap.BitsPerPixel();
    for (int y = 0; y < h; ++y) {
        const auto row = bitmap.Row(y);
        for (int x = 0; x < w; ++x) {
            // 24- and 32-bit rows are read straight from memory, their bytes taken as blue, green,
            // red and copied reversed; stepping bpp/8 bytes skips the fourth byte of a 32-bit
            // pixel.
            if (bpp == 24 || bpp == 32) {
                const std::size_t i =
                    static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp / 8);
                out.push_back(row[i + 2]);
                out.push_back(row[i + 1]);
                out.push_back(row[i]);
            } else {
                // A ColorRef holds red in its low byte, then green, then blue.
                const gdi::ColorRef c = bitmap.GetPixel(x, y);
                out.push_back(static_cast<std::uint8_t>(c & 0xFF));
                out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
                out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodeJpeg(const gdi::Bitmap& bitmap, const JpegOptions& options) {
    const std::vector<std::uint8_t> rgb = RgbSamples(bitmap);
    const std::size_t stride = static_cast<std::size_t>(bitmap.Width()) * 3;
    return EncodeJpeg(rgb.data(), stride, bitmap.Width(), bitmap.Height(), JpegInput::Rgb, options);
}

std::vector<std::uint8_t> EncodePng(const gdi::Bitmap& bitmap,
                                    std::optional<gdi::ColorRef> transparent) {
    const std::vector<std::uint8_t> rgb = RgbSamples(bitmap);
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width()) * 3;
    const std::vector<std::uint8_t> rows = UnfilteredScanlines(
        rgb.data(), rowBytes, rowBytes, static_cast<std::size_t>(bitmap.Height()));

    std::vector<std::uint8_t> out;
    PngWriter png(out);
    png.Header(static_cast<std::uint32_t>(bitmap.Width()),
               static_cast<std::uint32_t>(bitmap.Height()), 8, PngColorType::Rgb);
    if (transparent) {
        const gdi::ColorRef c = *transparent;
        // The same byte layout feeds the 16-bit tRNS values, so ColorRef 0x0000FF marks 255, 0, 0
        // transparent, full red at bit depth 8.
        png.TransparentRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    // One level-9 zlib stream over all rows; ImageData cuts it into IDAT chunks.
    png.ImageData(Deflate(rows, kBestCompression));
    png.End();
    return out;
}

}  // namespace lumetra::codec
