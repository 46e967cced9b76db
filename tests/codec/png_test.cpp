/*
 * Tests PngWriter, which writes a PNG signature and chunks into a byte vector, and EncodePng,
 * which turns a bitmap into a whole file. The Chunks helper reads a file back, checking the
 * signature, the lengths and each CRC-32 with zlib. Types lists the chunk names in order, and
 * Inflate undoes the zlib streams. The tests compare exact chunk bytes, the cutting of image data
 * into IDAT chunks, and the order of calls the writer enforces by throwing std::logic_error. They
 * also check a full encoded picture, which pngcheck checks too when it is installed.
 */
#include "codec/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "codec/deflate.h"
#include "codec/picture.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::codec {
namespace {

struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Big-endian, as PNG stores numbers: bytes 0, 0, 0, 13 read as 13.
std::uint32_t U32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Splits a PNG file into its chunks, checking every length and CRC.
std::vector<Chunk> Chunks(const std::vector<std::uint8_t>& file) {
    // EXPECT is used rather than ASSERT throughout, because gtest's ASSERT macros only work in
    // functions returning void.
    EXPECT_TRUE(std::equal(std::begin(kPngSignature), std::end(kPngSignature), file.begin()));
    std::vector<Chunk> out;
    // Each chunk is 12 bytes of framing (length, type, CRC) plus its data, and the first one
    // starts after the 8-byte signature.
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = U32(&file[at]);
        EXPECT_LE(at + 12 + length, file.size());
        Chunk c{std::string(file.begin() + at + 4, file.begin() + at + 8),
                {file.begin() + at + 8, file.begin() + at + 8 + length}};
        const std::uint32_t crc = U32(&file[at + 8 + length]);
        // The CRC covers the type and the data but not the length, hence 4 + length bytes starting
        // at at + 4.
        EXPECT_EQ(crc, crc32(0, &file[at + 4], 4 + length)) << c.type;
        out.push_back(std::move(c));
        at += 12 + length;
    }
    // Landing exactly on the end means no bytes follow the last chunk.
    EXPECT_EQ(at, file.size());
    return out;
}

std::string Types(const std::vector<Chunk>& chunks) {
    std::string s;
    for (const auto& c : chunks) s += (s.empty() ? "" : " ") + c.type;
    return s;
}

// `size` bounds the buffer, and the string shrinks to what uncompress actually wrote.
std::string Inflate(std::span<const std::uint8_t> z, std::size_t size) {
    std::string out(size, '\0');
    uLongf n = size;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, z.data(), z.size()), Z_OK);
    out.resize(n);
    return out;
}

TEST(Png, ChunkBytesAreLengthTypeDataCrc) {
    std::vector<std::uint8_t> out;
    PngWriter png(out);
    png.Header(1, 1, 8, PngColorType::Grayscale);
    // The standard's example: IHDR of a 1 x 1 8-bit greyscale picture.
    const std::vector<std::uint8_t> expected = {
        137,  80,   78,   71,  13,  10,  26,  10,  // signature
        0,    0,    0,    13,  'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0,  //
        0x3A, 0x7E, 0x9B, 0x55};                                                           // CRC-32
    // The fields are length 13, width 1, height 1, depth 8, colour type 0, then zero bytes for
    // compression, filter and interlace.
    EXPECT_EQ(out, expected);
}

TEST(Png, HeaderFieldsPerColourType) {
    const struct {
        PngColorType type;
        std::uint8_t byte;
    } cases[] = {{PngColorType::Grayscale, 0},
                 {PngColorType::Rgb, 2},
                 {PngColorType::Palette, 3},
                 {PngColorType::GrayAlpha, 4},
                 {PngColorType::Rgba, 6}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        PngWriter png(out);
        png.Header(794, 1123, 8, c.type);
        const auto chunks = Chunks(out);
        ASSERT_EQ(chunks.size(), 1u);
        // 794 = 3 × 256 + 26 and 1123 = 4 × 256 + 99, each stored big-endian in four bytes, then
        // depth 8 and the colour type byte.
        const std::vector<std::uint8_t> data = {0, 0, 3, 26, 0, 0, 4, 99, 8, c.byte, 0, 0, 0};
        EXPECT_EQ(chunks[0].data, data);
    }
}

// Image data is split into IDAT chunks of at most 10240 bytes, and empty input still gives one
// empty IDAT.
TEST(Png, ImageDataIsCutInto10240ByteChunks) {
    const struct {
        std::size_t length;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {0, {0}},
        {100, {100}},
        {10240, {10240, 0}},  // a multiple ends with an empty chunk
        {10241, {10240, 1}},
        {30720 + 5, {10240, 10240, 10240, 5}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        PngWriter png(out);
        png.Header(1, 1, 8, PngColorType::Rgb);
        std::vector<std::uint8_t> stream(c.length);
        // Each byte holds its position, so rejoining the chunks in the wrong order would fail the
        // comparison.
        for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i);
        png.ImageData(stream);
        png.End();
        const auto chunks = Chunks(out);
        std::vector<std::size_t> sizes;
        std::vector<std::uint8_t> joined;
        for (const auto& ch : chunks) {
            if (ch.type != "IDAT") continue;
            sizes.push_back(ch.data.size());
            joined.insert(joined.end(), ch.data.begin(), ch.data.end());
        }
        EXPECT_EQ(sizes, c.sizes) << c.length;
        EXPECT_EQ(joined, stream);
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_TRUE(chunks.back().data.empty());
    }
}

TEST(Png, AncillaryChunkBytes) {
    std::vector<std::uint8_t> out;
    PngWriter png(out);
    png.Header(2, 2, 8, PngColorType::Rgb);
    png.PhysicalDimensions(3780, 2834, PngUnit::Metre);
    png.TransparentRgb(255, 0x1234, 1);
    // 14 zero bytes are the two rows of the 2 × 2 RGB picture, each a filter byte plus 6 colour
    // bytes.
    png.ImageData(Deflate(std::string(14, '\0'), 9));
    png.CompressedText("Title", "Main.cpp");
    png.CompressedText("Comment", "");
    png.End();
    const auto chunks = Chunks(out);
    EXPECT_EQ(Types(chunks), "IHDR pHYs tRNS IDAT zTXt zTXt IEND");
    // 3780 = 0x0EC4 and 2834 = 0x0B12 pixels per unit, then unit byte 1 for metre.
    EXPECT_EQ(chunks[1].data, (std::vector<std::uint8_t>{0, 0, 0x0E, 0xC4, 0, 0, 0x0B, 0x12, 1}));
    // tRNS for RGB holds three 16-bit samples: 255 as 0, 255, then 0x1234, then 1 as 0, 1.
    EXPECT_EQ(chunks[2].data, (std::vector<std::uint8_t>{0, 255, 0x12, 0x34, 0, 1}));
    // keyword, 0, method 0, zlib stream of the text
    const std::string title(chunks[4].data.begin(), chunks[4].data.begin() + 7);
    // "Title", its terminating zero and the method byte 0 take 7 bytes, so the zlib stream starts
    // at offset 7. For "Comment" it starts at 9.
    EXPECT_EQ(title, std::string("Title\0\0", 7));
    EXPECT_EQ(Inflate(std::span(chunks[4].data).subspan(7), 100), "Main.cpp");
    // An empty text still gets a zlib stream, one that inflates to nothing.
    EXPECT_EQ(Inflate(std::span(chunks[5].data).subspan(9), 100), "");

    std::vector<std::uint8_t> grey;
    PngWriter g(grey);
    g.Header(1, 1, 8, PngColorType::Grayscale);
    g.TransparentGray(200);
    // For greyscale, tRNS is a single 16-bit sample.
    EXPECT_EQ(Chunks(grey)[1].data, (std::vector<std::uint8_t>{0, 200}));
}

// Each call that throws must leave the writer usable, since the block goes on to a valid Header,
// IDAT and End.
TEST(Png, OrderMistakesThrow) {
    std::vector<std::uint8_t> out;
    {
        PngWriter png(out);
        EXPECT_THROW(png.ImageData({}), std::logic_error);  // before IHDR
        EXPECT_THROW(png.End(), std::logic_error);
        png.Header(1, 1, 8, PngColorType::Rgb);
        EXPECT_THROW(png.Header(1, 1, 8, PngColorType::Rgb), std::logic_error);
        EXPECT_THROW(png.TransparentGray(0), std::logic_error);  // not greyscale
        // Keywords must be 1 to 79 bytes long, so both an empty one and one of 80 bytes throw.
        EXPECT_THROW(png.CompressedText("", "x"), std::logic_error);
        EXPECT_THROW(png.CompressedText(std::string(80, 'k'), "x"), std::logic_error);
        png.ImageData({});
        EXPECT_THROW(png.TransparentRgb(0, 0, 0), std::logic_error);  // after IDAT
        png.End();
        // Nothing may follow End.
        EXPECT_THROW(png.CompressedText("Title", "x"), std::logic_error);
    }
    std::vector<std::uint8_t> pal;
    PngWriter p(pal);
    p.Header(1, 1, 8, PngColorType::Palette);
    // A palette picture needs PLTE before its image data, and its alpha values only after PLTE.
    EXPECT_THROW(p.ImageData({}), std::logic_error);  // PLTE missing
    EXPECT_THROW(p.PaletteAlpha(std::vector<std::uint8_t>{0}), std::logic_error);
    p.Palette(std::vector<std::uint8_t>{1, 2, 3});
    p.PaletteAlpha(std::vector<std::uint8_t>{0});
    EXPECT_NO_THROW(p.ImageData({}));
}

TEST(Png, UnfilteredScanlinesPutAZeroBeforeEveryRow) {
    const std::uint8_t rows[] = {1, 2, 3, 99, 4, 5, 6, 99};  // stride 4, 3 bytes used
    // Each row gets a leading filter byte 0 and only its used bytes, so the stride padding (the
    // 99s) is dropped. Zero rows give an empty result.
    EXPECT_EQ(UnfilteredScanlines(rows, 4, 3, 2),
              (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 4, 5, 6}));
    EXPECT_TRUE(UnfilteredScanlines(rows, 4, 3, 0).empty());
}

// The picture encoder's file as pngcheck and zlib see it.
TEST(Png, PictureWithTransparentColourPassesPngcheck) {
    // Every pixel's colour depends on its position, so a shifted or swapped byte shows up.
    gdi::Bitmap bitmap(300, 200, 24);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            bitmap.SetPixel(x, y, gdi::RGB(x & 0xFF, y, (x * y) & 0xFF));
        }
    }
    const auto file = EncodePng(bitmap, gdi::RGB(10, 20, 30));
    const auto chunks = Chunks(file);
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "tRNS");
    // The transparent colour 10, 20, 30 as three 16-bit samples.
    EXPECT_EQ(chunks[1].data, (std::vector<std::uint8_t>{0, 10, 0, 20, 0, 30}));
    std::vector<std::uint8_t> z;
    for (const auto& c : chunks) {
        if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
    }
    // Each row is a filter byte plus 300 × 3 colour bytes, 901 in all, so 200 rows make 180200
    // bytes.
    const std::string raw = Inflate(z, 200 * 901);
    ASSERT_EQ(raw.size(), 200u * 901);
    EXPECT_EQ(raw[0], 0);                                                   // filter byte
    // Row 7 starts at 901 × 7. Skipping its filter byte and 5 pixels of 3 bytes lands on the red
    // byte of (5, 7), and the +1 reaches green, which was set to y = 7.
    EXPECT_EQ(static_cast<std::uint8_t>(raw[901 * 7 + 1 + 3 * 5 + 1]), 7);  // green of (5, 7)
    // Without a transparent colour no tRNS is written, so IDAT follows IHDR directly.
    EXPECT_EQ(Types(Chunks(EncodePng(bitmap, std::nullopt))).substr(0, 9), "IHDR IDAT");

    LUMETRA_REQUIRE_TOOL("pngcheck", "to check the file independently");
    const lumetra::testing::TempDir dir;
    lumetra::testing::WriteFile(dir / "a.png", file);
    // -q keeps pngcheck quiet unless it finds a problem, so a zero status means it accepted the
    // file.
    const auto check = lumetra::testing::RunTool("pngcheck -q '" + (dir / "a.png") + "'");
    EXPECT_EQ(check.status, 0) << check.text;
}

}  // namespace
}  // namespace lumetra::codec
