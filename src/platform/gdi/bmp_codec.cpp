/*
 * Parses BMP files and packed DIBs into Bitmap values and writes them back. ReadBmp checks the
 * file header and pixel offset, then hands the info bytes and the pixel bytes to DecodeDib.
 * DecodeDib reads the header through ReadHeader and checks that the bits hold every row. It then
 * either copies rows straight into a Bitmap of the same depth or converts each pixel through
 * channel masks into 32 bits. Writing goes the other way: EncodeDib produces the info header,
 * colour table and bottom-up rows, and WriteBmp puts the file header in front; parse failures go
 * through Fail, which throws BmpError with a common prefix.
 */
#include "platform/gdi/bmp_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/gdi/detail/little_endian.h"

namespace lumetra::gdi {

namespace {

using detail::I32At;
using detail::U16At;
using detail::U32At;

constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4,
                        BI_PNG = 5, BI_ALPHABITFIELDS = 6;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kInfoHeaderSize = 40;

[[noreturn]] void Fail(const std::string& what) {
    throw BmpError("bitmap data: " + what);
}

// One channel of a masked pixel scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    std::uint8_t Of(std::uint32_t v) const {
        if (max == 0) return 0;
        return static_cast<std::uint8_t>(
            (static_cast<std::uint64_t>((v & mask) >> shift) * 255 + max / 2) / max);
    }
};

struct Header {
    std::size_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: top-down
    int bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t clrUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::size_t tableAt = 0;                // colour table or trailing masks
    std::size_t entrySize = 4;              // RGBQUAD, or RGBTRIPLE for the core header
};

Header ReadHeader(std::span<const std::uint8_t> info) {
    Header h;
    if (info.size() < 4) Fail("the header is cut short");
    h.size = U32At(info, 0);
    // Accepts the 12-byte core header or any size from 40 to 4096, which covers the 40-byte info
    // header and its longer variants.
    if (h.size != kCoreHeaderSize && (h.size < kInfoHeaderSize || h.size > 4096)) {
        Fail("unknown header size " + std::to_string(h.size));
    }
    // Every read below stays within h.size bytes, so this check keeps all of them inside info.
    if (h.size > info.size()) Fail("the header is cut short");
    // The core header's fields are unsigned 16-bit values, so its height is never negative and
    // such pictures are always bottom-up.
    if (h.size == kCoreHeaderSize) {
        h.width = U16At(info, 4);
        h.height = U16At(info, 6);
        h.bitCount = U16At(info, 10);
        h.entrySize = 3;
    } else {
        h.width = I32At(info, 4);
        h.height = I32At(info, 8);
        h.bitCount = U16At(info, 14);
        h.compression = U32At(info, 16);
        h.clrUsed = U32At(info, 32);
    }
    h.tableAt = h.size;
    // A negative height only flips the row order; zero or negative widths and zero heights are
    // refused.
    if (h.width <= 0 || h.height == 0) {
        Fail("empty or negative size " + std::to_string(h.width) + " x " +
             std::to_string(h.height));
    }
    switch (h.compression) {
        case BI_RGB:
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS:
            break;
        case BI_RLE8:
        case BI_RLE4:
            // Fail never returns, so these cases do not fall through.
            Fail("RLE compressed bitmaps are not supported");
        case BI_JPEG:
        case BI_PNG:
            Fail("JPEG and PNG compressed bitmaps are not supported");
        default:
            Fail("unknown compression " + std::to_string(h.compression));
    }
    const bool masked = h.compression != BI_RGB;
    switch (h.bitCount) {
        case 1:
        case 4:
        case 8:
        case 24:
            if (masked) Fail("bit-field masks need 16 or 32 bits per pixel");
            break;
        case 16:
        case 32:
            break;
        default:
            Fail("unsupported depth of " + std::to_string(h.bitCount) + " bits per pixel");
    }
    if (masked) {
        const std::size_t count = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
        // 52 and 56 are the sizes at which the header itself holds three or four masks; a 40-byte
        // header has them right after it instead, and the colour table, if any, moves past them.
        if (h.size >= kInfoHeaderSize + 4 * count) {
            // V4/V5 headers (and the 52/56-byte variants) hold the masks.
            for (std::size_t i = 0; i < count; ++i) h.masks[i] = U32At(info, 40 + 4 * i);
        } else {
            // info.size() is at least h.size, which equals tableAt here, so the subtraction cannot
            // wrap.
            if (info.size() - h.tableAt < 4 * count) Fail("the bit-field masks are cut short");
            for (std::size_t i = 0; i < count; ++i) h.masks[i] = U32At(info, h.tableAt + 4 * i);
            h.tableAt += 4 * count;
        }
    } else if (h.bitCount == 16) {
        // Uncompressed 16-bit pixels are 5-5-5 with the top bit unused; the alpha mask stays 0.
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    }
    return h;
}

std::vector<ColorRef> ReadPalette(const Header& h, std::span<const std::uint8_t> info) {
    const std::uint32_t full = 1u << h.bitCount;
    // clrUsed 0 means the full 2^bits table and larger values are capped, so 300 at 8 bits reads
    // 256 entries; the core header's clrUsed is never read and stays 0.
    const std::uint32_t count =
        (h.clrUsed == 0 || h.size == kCoreHeaderSize) ? full : std::min(h.clrUsed, full);
    // Counts the whole entries left after tableAt: RGBTRIPLE entries are 3 bytes, RGBQUAD entries
    // 4 with the fourth byte ignored.
    if ((info.size() - h.tableAt) / h.entrySize < count) Fail("the colour table is cut short");
    std::vector<ColorRef> palette;
    palette.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = h.tableAt + i * h.entrySize;
        palette.push_back(RGB(info[at + 2], info[at + 1], info[at]));
    }
    return palette;
}

}  // namespace

Bitmap DecodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits) {
    const Header h = ReadHeader(info);
    const bool topDown = h.height < 0;
    // Negating the smallest 32-bit height gives 2^31, which the next test rejects.
    const std::int64_t height = topDown ? -h.height : h.height;
    if (h.width > 0x7FFFFFFF || height > 0x7FFFFFFF) Fail("the picture is too large");
    const int width = static_cast<int>(h.width);
    const int rows = static_cast<int>(height);
    const std::size_t stride = Bitmap::StrideFor(width, h.bitCount);
    // Checked before anything is allocated: the bits bound the picture.
    if (stride == 0 || bits.size() / stride < static_cast<std::size_t>(rows)) {
        Fail("the pixel bits are cut short (" + std::to_string(bits.size()) + " bytes for " +
             std::to_string(width) + " x " + std::to_string(rows) + " at " +
             std::to_string(h.bitCount) + " bits)");
    }
    const auto sourceRow = [&](int y) {
        // Bottom-up data stores the top row last, so output row 0 reads source row rows - 1.
        const int from = topDown ? y : rows - 1 - y;
        return bits.subspan(static_cast<std::size_t>(from) * stride, stride);
    };

    // These layouts already match Bitmap's rows byte for byte. That includes 32-bit pixels whose
    // masks give the plain blue, green, red byte order; their fourth byte is copied as it is.
    if (h.bitCount <= 8 || h.bitCount == 24 ||
        (h.bitCount == 32 &&
         (h.compression == BI_RGB ||
          (h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF)))) {
        Bitmap out(width, rows, h.bitCount);
        // ReadPalette never returns more than 2^bits entries, so SetPalette accepts it and
        // replaces the default palette the constructor installed.
        if (h.bitCount <= 8) out.SetPalette(ReadPalette(h, info));
        for (int y = 0; y < rows; ++y) {
            const auto src = sourceRow(y);
            // Both sides use StrideFor with the same width and depth, so the spans have the same
            // length.
            std::copy(src.begin(), src.end(), out.Row(y).begin());
        }
        return out;
    }

    // 16 bits, or 32 bits with other masks: through the masks to 32 bits.
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    Bitmap out(width, rows, 32);
    const std::size_t bytes = static_cast<std::size_t>(h.bitCount / 8);
    for (int y = 0; y < rows; ++y) {
        const auto src = sourceRow(y);
        const auto dst = out.Row(y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            // The source stride was computed for 16 or 32 bits, so a read at x * 2 or x * 4 stays
            // inside the row.
            const std::uint32_t v = bytes == 2 ? U16At(src, x * 2) : U32At(src, x * 4);
            dst[x * 4] = blue.Of(v);
            dst[x * 4 + 1] = green.Of(v);
            dst[x * 4 + 2] = red.Of(v);
            // With no alpha mask, as for BI_BITFIELDS with three masks, the fourth byte becomes 0.
            dst[x * 4 + 3] = alpha.Of(v);
        }
    }
    return out;
}

Bitmap ReadBmp(std::span<const std::uint8_t> file) {
    // Requiring 18 bytes puts the header-size read at offset 14 inside the file.
    if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') {
        Fail("not a BMP file (no \"BM\" signature)");
    }
    const std::uint32_t offBits = U32At(file, 10);
    const std::size_t headerSize = U32At(file, kFileHeaderSize);
    // offBits is checked against kFileHeaderSize first, so the subtraction cannot wrap. The last
    // test makes the info span at least headerSize bytes, and fails when headerSize exceeds the
    // file; offBits 54 with a 40-byte header leaves exactly 40 bytes of info.
    if (offBits > file.size() || offBits < kFileHeaderSize ||
        offBits - kFileHeaderSize < std::min<std::size_t>(headerSize, file.size())) {
        Fail("the pixel offset " + std::to_string(offBits) + " is outside the file");
    }
    return DecodeDib(file.subspan(kFileHeaderSize, offBits - kFileHeaderSize),
                     file.subspan(offBits));
}

DibParts EncodeDib(const Bitmap& bitmap, std::int32_t pixelsPerMetre) {
    return EncodeDib(bitmap, pixelsPerMetre, pixelsPerMetre);
}

// Always writes a 40-byte BITMAPINFOHEADER with BI_RGB and a positive height, whatever layout the
// bitmap was read from.
DibParts EncodeDib(const Bitmap& bitmap, std::int32_t xPixelsPerMetre,
                   std::int32_t yPixelsPerMetre) {
    DibParts parts;
    detail::ByteWriter info(parts.info);
    const std::size_t bitsSize = bitmap.Stride() * static_cast<std::size_t>(bitmap.Height());
    // BITMAPINFOHEADER
    info.U32(kInfoHeaderSize);
    info.I32(bitmap.Width());
    info.I32(bitmap.Height());  // positive: bottom-up
    info.U16(1);
    info.U16(static_cast<std::uint16_t>(bitmap.BitsPerPixel()));
    info.U32(BI_RGB);
    info.U32(static_cast<std::uint32_t>(bitsSize));
    info.I32(xPixelsPerMetre);
    info.I32(yPixelsPerMetre);
    // biClrUsed is the palette size, which ReadPalette reads back as the entry count; direct
    // bitmaps write 0 and no table.
    info.U32(static_cast<std::uint32_t>(bitmap.Palette().size()));
    info.U32(0);
    // RGBQUAD colour table
    for (ColorRef c : bitmap.Palette()) {
        info.U8(GetBValue(c));
        info.U8(GetGValue(c));
        info.U8(GetRValue(c));
        info.U8(0);
    }
    parts.bits.reserve(bitsSize);
    for (int y = bitmap.Height() - 1; y >= 0; --y) {
        const auto row = bitmap.Row(y);
        parts.bits.insert(parts.bits.end(), row.begin(), row.end());
    }
    return parts;
}

std::vector<std::uint8_t> WriteBmp(const Bitmap& bitmap, std::int32_t xPixelsPerMetre,
                                   std::int32_t yPixelsPerMetre) {
    // ReadBmp rejects a zero width or height, so an empty bitmap could not be read back.
    if (bitmap.IsEmpty()) throw BmpError("bitmap data: an empty bitmap cannot be written");
    const DibParts dib = EncodeDib(bitmap, xPixelsPerMetre, yPixelsPerMetre);
    const std::size_t offBits = kFileHeaderSize + dib.info.size();
    const std::size_t total = offBits + dib.bits.size();
    if (total > 0xFFFFFFFFu) throw BmpError("bitmap data: the picture is too large for BMP");
    std::vector<std::uint8_t> out;
    out.reserve(total);
    detail::ByteWriter w(out);
    // BITMAPFILEHEADER
    w.Ascii("BM");
    w.U32(static_cast<std::uint32_t>(total));
    w.U16(0);
    w.U16(0);
    // For 24 bits this is 14 + 40 = 54; an 8-bit bitmap with 256 entries gives 14 + 40 + 1024 =
    // 1078.
    w.U32(static_cast<std::uint32_t>(offBits));
    w.Bytes(dib.info);
    w.Bytes(dib.bits);
    return out;
}

}  // namespace lumetra::gdi
