/*
 * Checks the codec's zlib-format compressor, its CRC-32, the four-decimal number formatting that
 * ignores the locale, and the JPEG encoder. Compressed output is verified by decompressing it with
 * zlib's uncompress, and CRC values against the standard check value. JPEG output is checked by
 * its marker bytes. Where the djpeg tool is present, the Djpeg helper also decodes it by writing a
 * temporary file, running djpeg and parsing the PNM it prints. IsProgressive tells a progressive
 * file from a baseline one by the first frame marker it finds.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "codec/deflate.h"
#include "codec/jpeg.h"
#include "codec/number.h"
#include "codec/picture.h"
#include "platform/error.h"
#include "support/files.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::codec {
namespace {

TEST(Deflate, EveryLevelRoundTripsAndBadLevelsThrow) {
    std::string text;
    // About 2000 near-identical lines, so the compressor has plenty to match and the size
    // comparisons below are stable.
    for (int i = 0; i < 2000; ++i) text += "int main() { return " + std::to_string(i) + "; }\n";
    // -1 is zlib's default level, so the accepted range is -1 to 9.
    for (int level = -1; level <= 9; ++level) {
        const auto z = Deflate(text, level);
        std::string back(text.size(), '\0');
        uLongf size = back.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size, z.data(), z.size()),
                  Z_OK);
        EXPECT_EQ(back, text) << level;
        if (level == 0) {
            EXPECT_GT(z.size(), text.size());  // stored blocks
        }
        if (level == 9) {
            // Level 9 must get this text under a fifth of its size.
            EXPECT_LT(z.size(), text.size() / 5);
        }
    }
    EXPECT_THROW(Deflate(text, 10), lumetra::Error);
    EXPECT_THROW(Deflate(text, -2), lumetra::Error);
    // 2 header bytes + 2 bytes for the empty final block + 4 bytes of Adler-32 = 8.
    EXPECT_EQ(Deflate(std::string_view(), 9).size(), 8u);  // header, empty block, Adler-32
}

// The third argument shortens the level-9 search. 0 gives the same bytes as the plain call, while
// 1 and 32 must still decompress to the input and keep level 9 in the header.
TEST(Deflate, AShorterSearchStaysAValidLevelNineStream) {
    // Rows of a picture: repeats at many distances, as page pixels have.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 200; ++y) {
        rows.push_back(0);
        // Each row starts with a zero filter byte, then 900 bytes that are 255 unless x × y is a
        // multiple of 7.
        for (int x = 0; x < 900; ++x)
            rows.push_back(static_cast<std::uint8_t>((x * y) % 7 ? 255 : x % 251));
    }
    const auto full = Deflate(rows, 9);
    for (int chain : {0, 1, 32}) {
        const auto z = Deflate(rows, 9, chain);
        std::vector<std::uint8_t> back(rows.size());
        uLongf size = back.size();
        ASSERT_EQ(uncompress(back.data(), &size, z.data(), z.size()), Z_OK);
        EXPECT_EQ(back, rows) << chain;
        // z[1] >> 6 takes the top two bits of the header's flag byte.
        EXPECT_EQ(z[1] >> 6, 3) << chain;  // FLEVEL: maximum compression
        if (chain == 0) {
            EXPECT_EQ(z, full);
        }
    }
    EXPECT_EQ(Deflate(rows, 1, 32), Deflate(rows, 1));  // no lazy search to cut
}

TEST(Deflate, Crc32IsTheStandardOne) {
    const std::string check = "123456789";
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(check.data()), check.size());
    // 0xCBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(Crc32(0, bytes), 0xCBF43926u);
    // Passing the first four bytes' CRC as the start value must continue the computation, so data
    // can be checksummed in pieces.
    EXPECT_EQ(Crc32(Crc32(0, bytes.first(4)), bytes.subspan(4)), 0xCBF43926u);
}

// -0.00001 rounds to zero without a minus sign, infinity prints as zero, and 0.00005 rounds up to
// 0.0001.
TEST(Number, FourDecimalsWhateverTheLocale) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{595.27559, "595.2756"}, {0, "0.0000"},         {-12.5, "-12.5000"},
                 {-0.00001, "0.0000"},    {1.0 / 0.0, "0.0000"}, {0.00005, "0.0001"}};
    for (const auto& c : cases) EXPECT_EQ(FormatFixed4(c.value), c.text) << c.value;
    // A German locale uses a decimal comma, yet the output must still use a point. setlocale
    // returns null when the locale is not installed, which skips the check. The C locale is
    // restored so later tests see the default.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(FormatFixed4(1.5), "1.5000");
        std::setlocale(LC_NUMERIC, "C");
    }
    std::string s = "x=";
    // AppendFixed4 adds to the string rather than replacing it.
    AppendFixed4(s, 2);
    EXPECT_EQ(s, "x=2.0000");
}

// Decodes a JPEG with djpeg into a PNM; returns its header line ("P5"/"P6"
// and the size) or "" when djpeg fails.
std::string Djpeg(const std::vector<std::uint8_t>& jpeg, std::string* pixels = nullptr) {
    const lumetra::testing::TempDir dir;
    lumetra::testing::WriteFile(dir / "in.jpg", jpeg);
    // The path is single-quoted for the shell. Returning "" on failure lets callers compare the
    // header text directly.
    const auto run = lumetra::testing::RunTool("djpeg -pnm '" + (dir / "in.jpg") + "'", false);
    if (run.status != 0) return {};
    const lumetra::testing::Pixmap picture = lumetra::testing::ParsePnm(run.text);
    if (pixels) *pixels = picture.samples;
    return (picture.channels == 3 ? "P6 " : "P5 ") + std::to_string(picture.width) + " " +
           std::to_string(picture.height);
}

// Whichever frame marker comes first decides: SOF2 means progressive, SOF0 baseline, and neither
// gives false.
bool IsProgressive(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) return true;   // SOF2
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return false;  // SOF0
    }
    return false;
}

TEST(Jpeg, InputLayoutsAndProgressionDecode) {
    // 40 x 24: left half red, right half blue, in each input layout.
    const int w = 40, h = 24;
    std::vector<std::uint8_t> rgb, bgrx, gray;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool left = x < w / 2;
            rgb.insert(rgb.end(), {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255)});
            // The same colours as the rgb rows, stored blue, green, red, plus a fourth byte, 77,
            // that must not affect the output.
            bgrx.insert(bgrx.end(),
                        {std::uint8_t(left ? 0 : 255), 0, std::uint8_t(left ? 255 : 0), 77});
            gray.push_back(left ? 40 : 220);
        }
    }
    const auto fromRgb = EncodeJpeg(rgb.data(), w * 3, w, h, JpegInput::Rgb, {.quality = 100});
    const auto fromBgrx = EncodeJpeg(bgrx.data(), w * 4, w, h, JpegInput::Bgrx, {.quality = 100});
    EXPECT_EQ(fromRgb, fromBgrx);  // the same picture, whatever the layout
    EXPECT_EQ(fromRgb[0], 0xFF);
    EXPECT_EQ(fromRgb[1], 0xD8);
    // Bytes 0–1 are the SOI marker, and bytes 6–9 spell JFIF inside the APP0 segment that follows
    // its marker and length.
    EXPECT_EQ(std::string(fromRgb.begin() + 6, fromRgb.begin() + 10), "JFIF");
    EXPECT_FALSE(IsProgressive(fromRgb));
    const auto progressive =
        EncodeJpeg(rgb.data(), w * 3, w, h, JpegInput::Rgb, {.quality = 90, .progressive = true});
    EXPECT_TRUE(IsProgressive(progressive));
    const auto grey = EncodeJpeg(gray.data(), w, w, h, JpegInput::Gray, {.quality = 100});
    EXPECT_LT(EncodeJpeg(rgb.data(), w * 3, w, h, JpegInput::Rgb, {.quality = 10}).size(),
              fromRgb.size());
    // A zero width gives an empty result rather than a file.
    EXPECT_TRUE(EncodeJpeg(rgb.data(), 0, 0, h, JpegInput::Rgb, {}).empty());

    LUMETRA_REQUIRE_TOOL("djpeg", "to decode the pictures independently");
    std::string pixels;
    EXPECT_EQ(Djpeg(fromRgb, &pixels), "P6 40 24");
    ASSERT_EQ(pixels.size(), 40u * 24 * 3);
    // Quality 100 must keep the colours within 15 of full strength.
    EXPECT_GT(static_cast<std::uint8_t>(pixels[0]), 240);           // red at (0, 0)
    EXPECT_GT(static_cast<std::uint8_t>(pixels[3 * 39 + 2]), 240);  // blue at (39, 0)
    EXPECT_EQ(Djpeg(progressive), "P6 40 24");
    EXPECT_EQ(Djpeg(grey, &pixels), "P5 40 24");
    // The grey must come back within 2 of the 40 it was encoded with.
    EXPECT_NEAR(static_cast<std::uint8_t>(pixels[0]), 40, 2);
}

TEST(Jpeg, BitmapsOfEveryDepthEncodeThroughTheirColours) {
    for (int bpp : {1, 4, 8, 24, 32}) {
        // Row 4 is set white and the rest left as created. RgbSamples must expand every depth to
        // three bytes per pixel: 17 × 9 × 3 = 459.
        gdi::Bitmap b(17, 9, bpp);
        for (int x = 0; x < 17; ++x) b.SetPixel(x, 4, gdi::RGB(255, 255, 255));
        const auto jpeg = EncodeJpeg(b, {.quality = 100});
        const auto samples = RgbSamples(b);
        ASSERT_EQ(samples.size(), 17u * 9 * 3);
        // (4 × 17 + 3) × 3 = 213 is the red byte of pixel (3, 4) on the white row. The same pixel
        // one row up must read 0.
        EXPECT_EQ(samples[(4 * 17 + 3) * 3], 255) << bpp;
        EXPECT_EQ(samples[(3 * 17 + 3) * 3], 0) << bpp;
        if (lumetra::testing::HaveTool("djpeg")) {
            EXPECT_EQ(Djpeg(jpeg), "P6 17 9") << bpp;
        }
    }
}

}  // namespace
}  // namespace lumetra::codec
