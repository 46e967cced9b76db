/*
 * Tests the in-memory Bitmap and the BMP codec that turns it into file bytes and back. Sample
 * builds a fixed picture at any depth, and FileHeader builds the 14-byte file header by hand. The
 * tests compare WriteBmp output byte for byte with hand-built files and round-trip
 * ReadBmp(WriteBmp(b)) at every depth and several widths. They also read layouts other writers
 * produce, such as top-down rows, V5 and core headers, bit fields and 16-bit pixels. Malformed or
 * truncated files must raise BmpError with a message naming the fault, and one test checks the
 * output with the external file command.
 */
#include "platform/gdi/bitmap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/gdi/bmp_codec.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::gdi {
namespace {

using lumetra::testing::Bytes;
using lumetra::testing::Concat;
using lumetra::testing::Words;

// BITMAPFILEHEADER: "BM", size, reserved, offset of the bits.
Bytes FileHeader(std::uint32_t size, std::uint32_t offBits) {
    // The two signature bytes plus three four-byte words make the 14-byte header. Callers pass the
    // total file size and where the pixel bits start, e.g. 62 and 54 for a 1 × 2 24-bit picture
    // with a 40-byte info header.
    Bytes h = {'B', 'M'};
    const Bytes rest = Words({size, 0, offBits});
    h.insert(h.end(), rest.begin(), rest.end());
    return h;
}

// A picture with distinct colours everywhere, drawn with the depth's palette.
Bitmap Sample(int width, int height, int bits) {
    std::vector<ColorRef> palette;
    // Indexed depths get a full table of 1 << bits entries, entry i being RGB(i * 37, i, 255 - i)
    // cut to bytes. Direct depths get none, because the constructor refuses a palette there (see
    // the Errors test).
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i) {
            palette.push_back(RGB(static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i),
                                  static_cast<std::uint8_t>(255 - i)));
        }
    }
    Bitmap b(width, height, bits, palette);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (b.IsIndexed()) {
                // Indices cycle through the whole palette: at 4 bits, x = 5 and y = 1 give (15 +
                // 1) % 16 = 0.
                b.SetIndex(x, y, static_cast<std::uint32_t>(x * 3 + y) % (1u << bits));
            } else {
                b.SetPixel(
                    x, y,
                    RGB(static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 50), 7));
            }
        }
    }
    return b;
}

TEST(Bitmap, PixelsInEveryDepth) {
    for (int bits : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bits);
        const Bitmap b = Sample(7, 3, bits);
        // Rows are padded to a multiple of four bytes and still hold all seven pixels. At 24 bits,
        // 21 bytes pad to 24; at 1 bit, seven bits fit in one byte that pads to 4.
        EXPECT_EQ(b.Stride() % 4, 0u);
        EXPECT_GE(b.Stride() * 8, static_cast<std::size_t>(7 * bits));
        // Widening to 32 bits must keep every pixel's colour, whether it came from a palette
        // lookup or was stored directly.
        const Bitmap wide = b.ConvertTo32();
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 7; ++x) EXPECT_EQ(wide.GetPixel(x, y), b.GetPixel(x, y));
        }
    }
}

TEST(Bitmap, IndexedLayoutAndNearestColour) {
    // No palette is passed, yet index 1 reads as white below, so the constructor supplies a
    // default two-colour table for 1-bit pictures.
    Bitmap mono(10, 1, 1);
    mono.SetIndex(0, 0, 1);
    mono.SetIndex(9, 0, 1);
    EXPECT_EQ(mono.Row(0)[0], 0x80);  // leftmost pixel in the high bit
    // Pixel 9 is the tenth bit: byte 1, second bit from the top, hence 0x40. The row of 10 bits
    // spills into a second byte.
    EXPECT_EQ(mono.Row(0)[1], 0x40);
    EXPECT_EQ(mono.GetPixel(9, 0), RGB(255, 255, 255));

    // Three entries at a depth that can index sixteen: a palette shorter than the depth allows is
    // accepted.
    Bitmap four(3, 1, 4, {RGB(0, 0, 0), RGB(250, 0, 0), RGB(0, 0, 250)});
    // On an indexed bitmap SetPixel stores the nearest palette entry: (200, 10, 10) lies closest
    // to (250, 0, 0), index 1, and (10, 10, 200) lies closest to index 2.
    four.SetPixel(1, 0, RGB(200, 10, 10));
    four.SetPixel(2, 0, RGB(10, 10, 200));
    // Two pixels share a byte, the leftmost in the high nibble. Pixels 0 and 1 (indices 0 and 1)
    // give 0x01, and pixel 2 (index 2) alone in the next byte gives 0x20.
    EXPECT_EQ(four.Row(0)[0], 0x01);
    EXPECT_EQ(four.Row(0)[1], 0x20);
    EXPECT_EQ(four.GetIndex(2, 0), 2u);
    four.SetIndex(0, 0, 15);  // past the palette's end: black
    EXPECT_EQ(four.GetPixel(0, 0), RGB(0, 0, 0));

    Bitmap rgb(1, 1, 24);
    rgb.SetPixel(0, 0, RGB(1, 2, 3));
    EXPECT_EQ(rgb.Row(0)[0], 3);  // blue, green, red
    EXPECT_EQ(rgb.Row(0)[2], 1);
}

TEST(Bitmap, Errors) {
    // A 16-bit Bitmap cannot be constructed, although ReadBmp accepts 16-bit files below.
    EXPECT_THROW(Bitmap(1, 1, 16), BitmapError);
    EXPECT_THROW(Bitmap(-1, 1, 8), BitmapError);
    // 2^20 × 2^20 pixels at four bytes each is refused with BitmapError.
    EXPECT_THROW(Bitmap(1 << 20, 1 << 20, 32), BitmapError);
    // A palette longer than the depth can index (three entries for two indices) is an error, and
    // so is any palette at a direct-colour depth.
    EXPECT_THROW(Bitmap(1, 1, 1, {0, 0, 0}), BitmapError);
    EXPECT_THROW(Bitmap(1, 1, 24, {0}), BitmapError);
    Bitmap b(2, 2, 8);
    // Coordinates equal to the width or height, or negative, throw, for pixel access and for Row
    // alike.
    EXPECT_THROW(b.GetPixel(2, 0), BitmapError);
    EXPECT_THROW(b.SetPixel(0, -1, 0), BitmapError);
    EXPECT_THROW(b.Row(2), BitmapError);
    // A 0 × 0 bitmap is allowed and holds no bits; WriteBmp refuses it in the next test.
    EXPECT_EQ(Bitmap(0, 0, 24).Bits().size(), 0u);
}

TEST(Bmp, WritesTheClassicLayout) {
    // One pixel at 24 bits is three bytes padded to a four-byte row, so two rows take 8 bytes and
    // the file 14 + 40 + 8 = 62.
    Bitmap b(1, 2, 24);
    b.SetPixel(0, 0, RGB(0xAA, 0xBB, 0xCC));  // top row, written last
    // The info words are: size 40, width 1, height 2 (positive, so rows are stored bottom-up),
    // planes 1 and depth 24 sharing one word, no compression, 8 image bytes, both resolutions and
    // zero colour counts. The untouched bottom row is stored first.
    const Bytes expected =
        Concat({FileHeader(62, 54),
                Words({40, 1, 2, 1 | (24 << 16), 0, 8, kPixelsPerMetre96, kPixelsPerMetre96, 0, 0}),
                Bytes{0, 0, 0, 0, 0xCC, 0xBB, 0xAA, 0}});
    EXPECT_EQ(WriteBmp(b), expected);
    EXPECT_THROW(WriteBmp(Bitmap()), BmpError);
}

TEST(Bmp, RoundTripEveryDepth) {
    for (int bits : {1, 4, 8, 24, 32}) {
        // Widths 1, 3, 5 and 33 give different row paddings, and at 1 bit width 33 needs more than
        // one 32-bit word per row.
        for (int width : {1, 3, 5, 33}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
            const Bitmap b = Sample(width, 4, bits);
            const Bytes file = WriteBmp(b);
            // Reading back what was written must give a bitmap equal to the original at every
            // depth and width.
            EXPECT_EQ(ReadBmp(file), b);
        }
    }
    // A short palette stays short.
    const Bitmap two(4, 1, 8, {RGB(1, 2, 3), RGB(4, 5, 6)});
    // The palette length is written into the header and read back, so two entries stay two and are
    // not filled out to 256.
    EXPECT_EQ(ReadBmp(WriteBmp(two)).Palette().size(), 2u);
}

TEST(Bmp, AnIndependentReaderAgrees) {
    // The external file command reads the header independently of this codec.
    LUMETRA_REQUIRE_TOOL("file", "to name the format and size it reads in the header");
    const lumetra::testing::TempDir dir;
    for (int bits : {1, 4, 8, 24, 32}) {
        const std::string path = dir / ("b" + std::to_string(bits) + ".bmp");
        lumetra::testing::WriteFile(path, WriteBmp(Sample(5, 3, bits)));
        // The path is wrapped in single quotes for the shell.
        const auto run = lumetra::testing::RunTool("file -b '" + path + "'");
        ASSERT_EQ(run.status, 0) << run.text;
        EXPECT_NE(run.text.find("PC bitmap"), std::string::npos) << run.text;
        // file prints the picture as width x height x depth, e.g. "5 x 3 x 24".
        EXPECT_NE(run.text.find("5 x 3 x " + std::to_string(bits)), std::string::npos) << run.text;
    }
}

TEST(Bmp, ReadsWhatOtherProgramsWrite) {
    // Top-down 24-bit (negative height), 2 x 2.
    const Bytes topDown =
        Concat({FileHeader(70, 54),
                Words({40, 2, static_cast<std::uint32_t>(-2), 1 | (24 << 16), 0, 16, 0, 0, 0, 0}),
                Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}});
    // A negative height marks the first stored row as the top. Each row takes 8 bytes, 6 of pixels
    // and 2 of padding, and stores blue, green, red: bytes 1, 2, 3 give pixel (0, 0) = RGB(3, 2,
    // 1).
    const Bitmap a = ReadBmp(topDown);
    EXPECT_EQ(a.GetPixel(0, 0), RGB(3, 2, 1));
    EXPECT_EQ(a.GetPixel(1, 1), RGB(12, 11, 10));

    // BITMAPV5HEADER with bit fields and an alpha mask, as GIMP and
    // ImageMagick write 32-bit pictures: 1 x 2, bottom-up.
    Bytes v5 = Words({124, 1, 2, 1 | (32 << 16), 3, 8, 2835, 2835, 0, 0, 0x00FF0000, 0x0000FF00,
                      0x000000FF, 0xFF000000, 0x73524742});
    // Compression 3 means bit fields; the four masks give red, green, blue and alpha. The rest of
    // the 124-byte header is zero-filled by the resize.
    v5.resize(124, 0);
    const Bytes v5file = Concat({FileHeader(14 + 124 + 8, 14 + 124), v5,
                                 Bytes{0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60, 0xFF}});
    const Bitmap b = ReadBmp(v5file);
    EXPECT_EQ(b.BitsPerPixel(), 32);
    EXPECT_EQ(b.GetPixel(0, 0), RGB(0x60, 0x50, 0x40));  // the last row is the top
    EXPECT_EQ(b.GetPixel(0, 1), RGB(0x30, 0x20, 0x10));
    // The top row's alpha byte 0xFF is kept as the fourth byte of its 32-bit row.
    EXPECT_EQ(b.Row(0)[3], 0xFF);

    // 16-bit 5-6-5 with the masks after a BITMAPINFOHEADER.
    const Bytes rgb565 =
        Concat({FileHeader(14 + 40 + 12 + 4, 14 + 40 + 12),
                Words({40, 2, 1, 1 | (16 << 16), 3, 4, 0, 0, 0, 0, 0xF800, 0x07E0, 0x001F}),
                Bytes{0x00, 0xF8, 0x1F, 0x00}});
    // Two two-byte pixels fill one four-byte row. 0xF800 has only red bits set and 0x001F only
    // blue, each scaled up to a full 255.
    const Bitmap c = ReadBmp(rgb565);
    EXPECT_EQ(c.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(c.GetPixel(1, 0), RGB(0, 0, 255));

    // 16-bit BI_RGB is 5-5-5.
    const Bytes rgb555 =
        Concat({FileHeader(14 + 40 + 4, 54), Words({40, 1, 1, 1 | (16 << 16), 0, 4, 0, 0, 0, 0}),
                Bytes{0xE0, 0x03, 0, 0}});
    // 0x03E0 sets bits 5 to 9, the green field of 5-5-5, which reads back as 255 green.
    EXPECT_EQ(ReadBmp(rgb555).GetPixel(0, 0), RGB(0, 255, 0));

    // 32-bit bit fields in another order (red in the high byte).
    const Bytes rgba = Concat(
        {FileHeader(14 + 40 + 12 + 4, 14 + 40 + 12),
         Words({40, 1, 1, 1 | (32 << 16), 3, 4, 0, 0, 0, 0, 0xFF000000, 0x00FF0000, 0x0000FF00}),
         Words({0x11223344})});
    // The value 0x11223344 under these masks gives red 0x11, green 0x22 and blue 0x33; the low
    // byte falls under no mask.
    EXPECT_EQ(ReadBmp(rgba).GetPixel(0, 0), RGB(0x11, 0x22, 0x33));

    // OS/2 core header, 1 bit, RGBTRIPLE palette.
    const Bytes core =
        Concat({FileHeader(14 + 12 + 6 + 4, 14 + 12 + 6), Words({12, 3 | (1 << 16), 1 | (1 << 16)}),
                Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF}, Bytes{0xA0, 0, 0, 0}});
    // The 12-byte core header packs width 3 and height 1 as 16-bit halves, then planes and depth,
    // followed by two three-byte entries, black then white. The bits 0xA0 are 1, 0, 1 from the
    // top, so the pixels read white, black, white.
    const Bitmap d = ReadBmp(core);
    EXPECT_EQ(d.GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(d.GetPixel(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(d.GetPixel(2, 0), RGB(255, 255, 255));
}

TEST(Bmp, HostileFiles) {
    const Bytes good = WriteBmp(Sample(3, 2, 8));
    // Builds a file whose pixel offset sits just past the given header words, with a zero size
    // field, so each case varies only the header and the bytes after it.
    const auto info = [](std::initializer_list<std::uint32_t> words, Bytes tail = {}) {
        const Bytes header = Words(words);
        const auto off = static_cast<std::uint32_t>(14 + header.size());
        return Concat({FileHeader(0, off), header, tail});
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    Bytes badOffset = good;
    // Bytes 10 and 11 are the low half of the offset field, so 0xFFFF points far past this small
    // file.
    badOffset[10] = 0xFF;
    badOffset[11] = 0xFF;
    // Each case must raise BmpError whose message contains the given fragment. For example:
    // "header size" for a 20-byte header, "RLE" and "PNG" for compressions 1 and 5, and "16 or 32"
    // for bit fields on 24 bits. "cut short" is expected for 64 bytes of bits needed where 8 are
    // given, and for 0x7FFFFFFF squared. "too large" is expected for a height of 0x80000000, whose
    // magnitude an int32 cannot hold.
    const Case cases[] = {
        {"empty", {}, "signature"},
        {"not BM", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "signature"},
        {"offset outside", badOffset, "offset"},
        {"header size", info({20, 1, 1, 1 | (24 << 16), 0, 0}), "header size"},
        {"zero width", info({40, 0, 1, 1 | (24 << 16), 0, 0, 0, 0, 0, 0}), "size"},
        {"zero height", info({40, 1, 0, 1 | (24 << 16), 0, 0, 0, 0, 0, 0}), "size"},
        {"depth", info({40, 1, 1, 1 | (7 << 16), 0, 0, 0, 0, 0, 0}), "depth"},
        {"RLE8", info({40, 1, 1, 1 | (8 << 16), 1, 0, 0, 0, 0, 0}), "RLE"},
        {"PNG", info({40, 1, 1, 1 | (24 << 16), 5, 0, 0, 0, 0, 0}), "PNG"},
        {"unknown compression", info({40, 1, 1, 1 | (24 << 16), 99, 0, 0, 0, 0, 0}), "compression"},
        {"masks on 24 bits", info({40, 1, 1, 1 | (24 << 16), 3, 0, 0, 0, 0, 0}), "16 or 32"},
        {"masks cut", info({40, 1, 1, 1 | (16 << 16), 3, 0, 0, 0, 0, 0}, Words({1})), "masks"},
        {"palette cut", info({40, 1, 1, 1 | (8 << 16), 0, 0, 0, 0, 200, 0}, Words({0})),
         "colour table"},
        {"bits cut", info({40, 4, 4, 1 | (24 << 16), 0, 0, 0, 0, 0, 0}, Words({0, 0})),
         "cut short"},
        {"huge", info({40, 0x7FFFFFFF, 0x7FFFFFFF, 1 | (32 << 16), 0, 0, 0, 0, 0, 0}), "cut short"},
        {"minimum height", info({40, 1, 0x80000000, 1 | (1 << 16), 0, 0, 0, 0, 0, 0}), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadBmp(c.file);
            // Reaching this line means the file was accepted, which fails the case.
            ADD_FAILURE() << "read";
        } catch (const BmpError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Every strict prefix of a valid file, the empty one included, must be refused.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_THROW(ReadBmp(std::span(good.data(), n)), BmpError) << n;
    }
}

}  // namespace
}  // namespace lumetra::gdi
