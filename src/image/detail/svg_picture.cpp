/*
 * Turns bitmaps into the image files an SVG page links to. Each encoder first takes a 32-bit copy
 * through As32, whose pixels lie as blue, green, red and a fourth byte. PNG output unpacks that
 * into RGB or RGBA scanlines and deflates them; JPEG output hands the rows to codec::EncodeJpeg as
 * BGRX. UriPath percent-encodes a file name byte by byte.
 */
#include "image/detail/svg_picture.h"

#include "codec/deflate.h"
#include "codec/jpeg.h"
#include "codec/png.h"

namespace lumetra::image::detail {

namespace {

gdi::Bitmap As32(const gdi::Bitmap& bitmap) {
    // A bitmap that is already 32-bit is returned as a copy, so the encoders always read four
    // bytes per pixel.
    return bitmap.BitsPerPixel() == 32 ? bitmap : bitmap.ConvertTo32();
}

// Filter type None before every row, then the pixels as bytesPerPixel of
// red, green, blue (and the opacity).
std::vector<std::uint8_t> Scanlines(const gdi::Bitmap& b32, bool alpha) {
    const int w = b32.Width(), h = b32.Height();
    const std::size_t px = alpha ? 4 : 3;
    std::vector<std::uint8_t> rows;
    // Each row is one filter byte plus 3 or 4 bytes per pixel: a picture 2 pixels wide and 1 high
    // gives 7 bytes in RGB.
    rows.reserve(static_cast<std::size_t>(h) * (1 + px * static_cast<std::size_t>(w)));
    for (int y = 0; y < h; ++y) {
        rows.push_back(0);
        const auto row = b32.Row(y);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = row.data() + static_cast<std::size_t>(x) * 4;
            // Memory order is blue, green, red, so the bytes go out reversed.
            rows.push_back(p[2]);
            rows.push_back(p[1]);
            rows.push_back(p[0]);
            if (alpha) rows.push_back(p[3]);
        }
    }
    return rows;
}

std::vector<std::uint8_t> Png(const gdi::Bitmap& bitmap, bool alpha,
                              std::optional<gdi::ColorRef> transparent) {
    const gdi::Bitmap b32 = As32(bitmap);
    std::vector<std::uint8_t> out;
    codec::PngWriter png(out);
    png.Header(static_cast<std::uint32_t>(b32.Width()), static_cast<std::uint32_t>(b32.Height()), 8,
               alpha ? codec::PngColorType::Rgba : codec::PngColorType::Rgb);
    // The tRNS chunk is written after the header and before the image data, the order PNG
    // requires.
    if (transparent) {
        png.TransparentRgb(gdi::GetRValue(*transparent), gdi::GetGValue(*transparent),
                           gdi::GetBValue(*transparent));
    }
    png.ImageData(codec::Deflate(Scanlines(b32, alpha), codec::kBestCompression));
    png.End();
    return out;
}

}  // namespace

std::vector<std::uint8_t> PictureJpeg(const gdi::Bitmap& bitmap, int quality) {
    const gdi::Bitmap b32 = As32(bitmap);
    codec::JpegOptions options;
    options.quality = quality;
    return codec::EncodeJpeg(b32.Bits().data(), b32.Stride(), b32.Width(), b32.Height(),
                             codec::JpegInput::Bgrx, options);
}

std::vector<std::uint8_t> PicturePng(const gdi::Bitmap& bitmap,
                                     std::optional<gdi::ColorRef> transparent) {
    return Png(bitmap, false, transparent);
}

std::vector<std::uint8_t> PictureRgbaPng(const gdi::Bitmap& bitmap) {
    return Png(bitmap, true, std::nullopt);
}

std::string UriPath(std::string_view fileName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : fileName) {
        const auto c = static_cast<unsigned char>(ch);
        // Example: "a b#.png" becomes "a%20b%23.png", and a UTF-8 byte 0xC3 becomes "%C3".
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') ||
                          std::string_view("-._~!$&'()*+,;=@").find(ch) != std::string_view::npos;
        if (keep) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace lumetra::image::detail
