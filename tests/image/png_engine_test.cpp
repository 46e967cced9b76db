// PNG pages chunk by chunk: the order and contents the writer fixes, for
// each colour type and option.

#include "image/png_engine.h"

#include <gtest/gtest.h>

#include "raster_support.h"
#include "support/temp_dir.h"

namespace lumetra::image {
namespace {

using namespace testing;

// Writes one page, drawing the text at (100, 100) only when it is given, and returns every byte
// the sink received.
Bytes OnePage(MemoryRaster<TgtPNGEngine>& png, std::u16string_view text = {}) {
    png.engine.BeginDoc();
    if (!text.empty()) png.engine.TextOut(100, 100, text);
    png.engine.EndDoc();
    return png.sink.Data();
}

TEST(PngEngine, DefaultPageIsA4At96DpiWithSixTextChunks) {
    MemoryRaster<TgtPNGEngine> png;
    png.engine.DocInfo().Title = u"Main.cpp";
    png.engine.DocInfo().Author = u"Jos\u00e9";
    png.engine.DocInfo().Creator = u"Lumetra";
    png.engine.DocInfo().Subject = u"A subject \u4e2d";  // beyond Latin-1
    const Bytes file = OnePage(png);
    const auto chunks = PngChunks(file);
    // The expected order is header, physical size, image data, six compressed text chunks, then
    // end.
    EXPECT_EQ(ChunkTypes(chunks), "IHDR pHYs IDAT zTXt zTXt zTXt zTXt zTXt zTXt IEND");
    ASSERT_GT(chunks.size(), 1u);
    // Width 0x031A is 794 and height 0x0463 is 1123, which is A4 at 96 dpi (210 mm / 25.4 × 96 ≈
    // 793.7). These are followed by bit depth 8, colour type 2 (RGB) and three zero method bytes.
    // In pHYs, 96 / 0.0254 ≈ 3779.5 gives 0x0EC4, unit byte 1 for metres.
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 3, 26, 0, 0, 4, 99, 8, 2, 0, 0, 0}));  // 794 x 1123
    // 96 per inch: 3780 per metre, as BMP pages say.
    EXPECT_EQ(chunks[1].data, (Bytes{0, 0, 0x0E, 0xC4, 0, 0, 0x0E, 0xC4, 1}));

    // Every IDAT chunk but the last has 10240 bytes.
    std::vector<std::size_t> sizes;
    for (const auto& c : chunks) {
        if (c.type == "IDAT") sizes.push_back(c.data.size());
    }
    ASSERT_FALSE(sizes.empty());
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 10240u);
    EXPECT_LT(sizes.back(), 10240u);

    // The keywords in the order they are written. José goes out as the Latin-1 byte 0xE9, the CJK
    // character becomes '?', and the empty Comment is still written.
    const struct {
        const char* keyword;
        std::string text;
    } texts[] = {
        {"Title", "Main.cpp"},          {"Author", "Jos\xe9"},
        {"Software", "Lumetra"},        {"Copyright", std::string(TgtPNGEngine::kCopyrightNotice)},
        {"Description", "A subject ?"}, {"Comment", ""}};
    std::size_t i = 0;
    for (const auto& c : chunks) {
        if (c.type != "zTXt") continue;
        ASSERT_LT(i, std::size(texts));
        const std::string keyword(texts[i].keyword);
        // Each zTXt starts with the keyword, a zero separator and compression method 0, followed
        // by the zlib stream.
        const std::string head(c.data.begin(), c.data.begin() + keyword.size() + 2);
        EXPECT_EQ(head, keyword + std::string("\0\0", 2));
        EXPECT_EQ(Inflate(Bytes(c.data.begin() + keyword.size() + 2, c.data.end()), 1000),
                  texts[i].text);
        ++i;
    }

    // A blank page is white all over.
    const Picture pic = DecodeOurPng(chunks);
    EXPECT_EQ(pic.Rgb(0, 0), 0xFFFFFFu);
    EXPECT_EQ(pic.Rgb(793, 1122), 0xFFFFFFu);
}

// Background 0x00204080 is red 0x80, green 0x40, blue 0x20. Its grey is (0x80+0x40+0x20)/3 = 224/3
// = 74 = 0x4A. TransColor 0x00563412 gives RGB tRNS 0x12, 0x34, 0x56, and grey tRNS
// (0x12+0x34+0x56)/3 = 156/3 = 52 = 0x34. An alpha of 50% becomes byte 127.
TEST(PngEngine, ColourTypesTransparencyAndPixelDimensions) {
    const struct {
        TgtPNGColorType type;
        bool transparency;
        bool dimensions;
        std::uint8_t ihdrType;
        Bytes trns;  // empty: no tRNS
        Bytes firstPixel;
    } cases[] = {
        {TgtPNGColorType::ctRGB, false, true, 2, {}, {0x80, 0x40, 0x20}},
        {TgtPNGColorType::ctRGB, true, false, 2, {0, 0x12, 0, 0x34, 0, 0x56}, {0x80, 0x40, 0x20}},
        {TgtPNGColorType::ctGrayscale, true, false, 0, {0, (0x12 + 0x34 + 0x56) / 3}, {0x4A}},
        {TgtPNGColorType::ctGrayscale, false, false, 0, {}, {0x4A}},
        // Alpha types take no tRNS; their alpha is the transparency's byte,
        // or opaque while transparency is off.
        {TgtPNGColorType::ctRGBA, true, true, 6, {}, {0x80, 0x40, 0x20, 127}},
        {TgtPNGColorType::ctRGBA, false, false, 6, {}, {0x80, 0x40, 0x20, 255}},
        {TgtPNGColorType::ctGrayAlpha, true, false, 4, {}, {0x4A, 127}},
    };
    for (const auto& c : cases) {
        // The trace label is the colour type times 10 plus the transparency flag.
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.transparency);
        MemoryRaster<TgtPNGEngine> png;
        png.engine.BackgroundColor = 0x00204080;  // red 0x80, green 0x40, blue 0x20
        png.engine.ColorType = c.type;
        png.engine.Transparency.Enabled = c.transparency;
        png.engine.Transparency.TransColor = 0x00563412;
        png.engine.Transparency.SetImageAlpha(50);
        png.engine.PixelDimensions.Enabled = c.dimensions;
        png.engine.PixelDimensions.XPixelsPerUnit = 3780;
        // Set to 3779 (0x0EC3) so the asked pHYs can be told apart from the page default of 3780.
        png.engine.PixelDimensions.YPixelsPerUnit = 3779;
        png.engine.PixelDimensions.UnitSpecifier = TgtPNGUnitSpecifier::usMeter;
        const auto chunks = PngChunks(OnePage(png));
        // pHYs says the asked values, or else the page's 96 per inch.
        std::string expected = "IHDR pHYs";
        if (!c.trns.empty()) expected += " tRNS";
        // The five extra characters are " IDAT", which checks that image data follows the listed
        // chunks directly.
        EXPECT_EQ(ChunkTypes(chunks).substr(0, expected.size() + 5), expected + " IDAT");
        // Byte 9 of IHDR, after width, height and bit depth, is the colour type.
        EXPECT_EQ(chunks[0].data[9], c.ihdrType);
        for (const auto& ch : chunks) {
            if (ch.type == "tRNS") {
                EXPECT_EQ(ch.data, c.trns);
            }
            if (ch.type == "pHYs") {
                const Bytes asked{0, 0, 0x0E, 0xC4, 0, 0, 0x0E, 0xC3, 1};
                const Bytes page{0, 0, 0x0E, 0xC4, 0, 0, 0x0E, 0xC4, 1};
                EXPECT_EQ(ch.data, c.dimensions ? asked : page);
            }
        }
        const Picture pic = DecodeOurPng(chunks);
        EXPECT_EQ(Bytes(pic.At(0, 0), pic.At(0, 0) + pic.channels), c.firstPixel);
    }
}

TEST(PngEngine, ImageAlphaIsKeptAsAByte) {
    const struct {
        int percent;
        std::uint8_t byte;
        int readBack;
    } cases[] = {{0, 0, 0}, {50, 127, 49}, {100, 255, 100}, {101, 255, 100}, {-5, 0, 0}};
    for (const auto& c : cases) {
        TgtPNGTransparency t;
        t.SetImageAlpha(c.percent);
        EXPECT_EQ(t.AlphaByte(), c.byte) << c.percent;
        EXPECT_EQ(t.ImageAlpha(), c.readBack) << c.percent;
    }
}

TEST(PngEngine, PagesPassPngcheckInEveryColourType) {
    // Needs pngcheck to check the output independently.
    LUMETRA_REQUIRE_TOOL("pngcheck", "to check the files independently");
    lumetra::testing::TempDir dir;
    for (auto type : {TgtPNGColorType::ctGrayscale, TgtPNGColorType::ctRGB, TgtPNGColorType::ctRGBA,
                      TgtPNGColorType::ctGrayAlpha}) {
        MemoryRaster<TgtPNGEngine> png;
        png.engine.ColorType = type;
        png.engine.Transparency.Enabled = true;
        png.engine.PixelDimensions.Enabled = true;
        const std::string path = dir / ("t" + std::to_string(static_cast<int>(type)) + ".png");
        WriteFile(path, OnePage(png, u"pngcheck"));
        const ToolRun run = RunTool("pngcheck -v " + path);
        EXPECT_EQ(run.status, 0) << run.text;
        // Both the exit status and the "No errors" line must agree.
        EXPECT_NE(run.text.find("No errors"), std::string::npos) << run.text;
    }
}

}  // namespace
}  // namespace lumetra::image
