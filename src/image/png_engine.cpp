#include "image/png_engine.h"

#include <algorithm>

#include "codec/deflate.h"
#include "codec/png.h"
#include "image/detail/surface.h"

namespace lumetra::image {

using detail::SurfacePixels;

namespace {

// zlib's level for the rows of a page. A page of code is 2.7 MB of samples,
// mostly white: level 3 (zlib's fast matcher) deflates one in about 8 ms on
// our machine, for some 11% more bytes than level 9 with a short match
// search, which takes about 18 ms (the full level-9 search ten times that);
// pages are drawn in well under 5 ms, so the deflate decides how many pages
// a second a core makes.
constexpr int kPageLevel = 3;

// zTXt holds Latin-1 text (PNG 11.3.4.4); what Latin-1 lacks becomes "?".
std::string Latin1(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;  // one character, one "?"
        }
        out += c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

// (red + green + blue) / 3, truncated.
std::uint8_t Grey(std::uint32_t p) {
    return static_cast<std::uint8_t>(
        (SurfacePixels::Red(p) + SurfacePixels::Green(p) + SurfacePixels::Blue(p)) / 3);
}

}  // namespace

void TgtPNGTransparency::SetImageAlpha(int percent) {
    alpha_ = static_cast<std::uint8_t>(std::clamp(percent, 0, 100) * 255 / 100);
}

TgtPNGEngine::TgtPNGEngine() {
    SetFileExtension("png");
    SetFileDescription("Portable Network Graphics");
}

std::vector<std::uint8_t> TgtPNGEngine::EncodePage(const gdi::RasterCanvas& page) {
    const SurfacePixels pixels = detail::PixelsOf(page);
    const int w = pixels.width, h = pixels.height;

    codec::PngColorType type = codec::PngColorType::Rgb;
    std::size_t channels = 3;
    switch (ColorType) {
        case TgtPNGColorType::ctGrayscale:
            type = codec::PngColorType::Grayscale;
            channels = 1;
            break;
        case TgtPNGColorType::ctRGB:
            break;
        case TgtPNGColorType::ctRGBA:
            type = codec::PngColorType::Rgba;
            channels = 4;
            break;
        case TgtPNGColorType::ctGrayAlpha:
            type = codec::PngColorType::GrayAlpha;
            channels = 2;
            break;
    }
    // Without transparency the page is opaque; a fully transparent page by
    // default would show nothing.
    const std::uint8_t alpha = Transparency.Enabled ? Transparency.AlphaByte() : 255;

    // Filter type None before every row, then the pixels.
    const std::size_t rowBytes = 1 + channels * static_cast<std::size_t>(w);
    std::vector<std::uint8_t> raw(rowBytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = pixels.Row(y);
        std::uint8_t* out = raw.data() + static_cast<std::size_t>(y) * rowBytes;
        *out++ = 0;
        switch (ColorType) {
            case TgtPNGColorType::ctGrayscale:
                for (int x = 0; x < w; ++x) *out++ = Grey(SurfacePixels::Pixel(in, x));
                break;
            case TgtPNGColorType::ctRGB:
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t p = SurfacePixels::Pixel(in, x);
                    out[0] = SurfacePixels::Red(p);
                    out[1] = SurfacePixels::Green(p);
                    out[2] = SurfacePixels::Blue(p);
                    out += 3;
                }
                break;
            case TgtPNGColorType::ctRGBA:
                for (int x = 0; x < w; ++x) {
                    const std::uint32_t p = SurfacePixels::Pixel(in, x);
                    out[0] = SurfacePixels::Red(p);
                    out[1] = SurfacePixels::Green(p);
                    out[2] = SurfacePixels::Blue(p);
                    out[3] = alpha;
                    out += 4;
                }
                break;
            case TgtPNGColorType::ctGrayAlpha:
                for (int x = 0; x < w; ++x) {
                    out[0] = Grey(SurfacePixels::Pixel(in, x));
                    out[1] = alpha;
                    out += 2;
                }
                break;
        }
    }

    std::vector<std::uint8_t> file;
    codec::PngWriter png(file);
    // IHDR: 8 bits per sample.
    png.Header(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 8, type);
    // pHYs: pixels per unit, as asked, or else the page's own resolution,
    // so that a reader shows or prints the page at the paper's size.
    if (PixelDimensions.Enabled) {
        png.PhysicalDimensions(PixelDimensions.XPixelsPerUnit, PixelDimensions.YPixelsPerUnit,
                               PixelDimensions.UnitSpecifier == TgtPNGUnitSpecifier::usMeter
                                   ? codec::PngUnit::Metre
                                   : codec::PngUnit::Unknown);
    } else {
        png.PhysicalDimensions(static_cast<std::uint32_t>(PixelsPerMetreX()),
                               static_cast<std::uint32_t>(PixelsPerMetreY()),
                               codec::PngUnit::Metre);
    }
    // tRNS: the transparent colour, for the types without an alpha channel.
    if (Transparency.Enabled) {
        const gdi::ColorRef c = engine::ToColorRef(Transparency.TransColor);
        const std::uint16_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        if (ColorType == TgtPNGColorType::ctRGB) png.TransparentRgb(r, g, b);
        if (ColorType == TgtPNGColorType::ctGrayscale) {
            png.TransparentGray(static_cast<std::uint16_t>((r + g + b) / 3));
        }
    }
    // IDAT: the rows deflated once, cut into chunks.
    png.ImageData(codec::Deflate(raw, kPageLevel));
    // zTXt: the document's information, every chunk even when empty.
    const engine::TgtDocInfo& info = DocInfo();
    png.CompressedText("Title", Latin1(info.Title));
    png.CompressedText("Author", Latin1(info.Author));
    png.CompressedText("Software", Latin1(info.Creator));
    png.CompressedText("Copyright", kCopyrightNotice);
    png.CompressedText("Description", Latin1(info.Subject));
    png.CompressedText("Comment", Latin1(info.Keywords));
    // IEND.
    png.End();
    return file;
}

}  // namespace lumetra::image
