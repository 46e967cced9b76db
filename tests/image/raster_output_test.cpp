// The raster writers' files: one per page, named by the frame or by
// OnNeedFileName, complete or absent; page size and scale; the background;
// BMP headers; JPEG options. Pixels are read back with our BMP reader and
// checked with djpeg and PIL where those are installed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "engine/errors.h"
#include "image/bmp_engine.h"
#include "image/jpeg_engine.h"
#include "image/png_engine.h"
#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/emf_recorder.h"
#include "raster_support.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lumetra::image {
namespace {

using namespace testing;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// A document of count pages; draw runs on the first one, with positions
// from the page's top-left corner.
void Pages(engine::TgtCustomDocumentEngine& engine, int count,
           const std::function<void(engine::TgtCustomDocumentEngine&)>& draw = {}) {
    // Set before BeginDoc so that every drawing call made by draw measures from the page's
    // top-left corner, which is the frame the pixel checks in these tests are written against.
    engine.SetReferencePoint(engine::TgtReferencePoint::rpPage);
    engine.BeginDoc();
    if (draw) draw(engine);
    // BeginDoc opens page one, so count - 1 calls to NewPage give count pages. A count of 1 gives
    // a single page, 3 gives three, and 0 or less also gives one.
    for (int i = 1; i < count; ++i) engine.NewPage();
    engine.EndDoc();
}

// The extension given to SetFileName is dropped: code.txt becomes code1.png and code2.png, with
// the page number placed before the engine's own extension.
TEST(RasterFiles, OneFilePerPageNamedAfterTheOutput) {
    lumetra::testing::TempDir dir;
    // Built with false, the raster writes its pages to files named from SetFileName. The default
    // construction used elsewhere sends them to the sink stream and lists no output file.
    MemoryRaster<TgtPNGEngine> png(false);
    png.engine.SetFileName(dir / "code.txt");
    Pages(png.engine, 2);
    // The listing holds exactly these two names, so no other or temporary file is left in the
    // folder.
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre("code1.png", "code2.png"));
    EXPECT_THAT(png.engine.LastOutputFiles(), ElementsAre(dir / "code1.png", dir / "code2.png"));
    // A page file must be a whole PNG whose first chunk is IHDR.
    EXPECT_EQ(ChunkTypes(PngChunks(ReadFileBytes(dir / "code2.png"))).substr(0, 4), "IHDR");
}

// OnNeedFileName is asked once per page, in page order, with the name the engine proposes.
// Whatever the handler leaves in name is used for that page.
TEST(RasterFiles, OnNeedFileNameRenamesPages) {
    lumetra::testing::TempDir dir;
    MemoryRaster<TgtJPEGEngine> jpeg(false);
    jpeg.engine.SetFileName(dir / "code");
    std::vector<std::string> asked;
    jpeg.engine.OnNeedFileName = [&](TgtCustomGraphicsEngine&, std::string& name, int page) {
        // The proposed name already carries the page number but no extension, as the expected
        // code1#1 shows.
        asked.push_back(name + "#" + std::to_string(page));
        // Only page 3 is renamed, and the engine still adds .jpg to the new name, which gives
        // page.jpg.
        if (page == 3) name = dir / "page";
    };
    Pages(jpeg.engine, 3);
    EXPECT_THAT(asked, ElementsAre(dir / "code1#1", dir / "code2#2", dir / "code3#3"));
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre("code1.jpg", "code2.jpg", "page.jpg"));
}

TEST(RasterFiles, UserStreamTakesEveryPageAndNoNameIsAsked) {
    MemoryRaster<TgtPNGEngine> png;
    // With a sink stream this name goes unused: its missing folder raises nothing, and
    // OnNeedFileName is not called.
    png.engine.SetFileName("/nonexistent/folder/code");
    bool asked = false;
    png.engine.OnNeedFileName = [&](TgtCustomGraphicsEngine&, std::string&, int) { asked = true; };
    Pages(png.engine, 2);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(png.engine.LastOutputFiles().empty());
    // Both pages go into one stream back to back. at starts at 0, and the final check expects each
    // PngChunks call to move it past the image it read. So two calls ending in IEND, with at
    // landing at the data's end, mean two whole PNGs and no trailing bytes.
    std::size_t at = 0;
    EXPECT_EQ(PngChunks(png.sink.Data(), at).back().type, "IEND");
    EXPECT_EQ(PngChunks(png.sink.Data(), at).back().type, "IEND");
    EXPECT_EQ(at, png.sink.Data().size());
}

// A failure on page 3 at EndDoc undoes the whole document: pages 1 and 2, named in the same
// folder, do not remain.
TEST(RasterFiles, APageThatCannotBeWrittenRemovesTheOthers) {
    lumetra::testing::TempDir dir;
    MemoryRaster<TgtBMPEngine> bmp(false);
    bmp.engine.SetFileName(dir / "code");
    bmp.engine.OnNeedFileName = [&](TgtCustomGraphicsEngine&, std::string& name, int page) {
        // The missing subfolder is never created, so the file for page 3 cannot be opened.
        if (page == 3) name = dir / "missing/code3";
    };
    // BeginDoc plus two NewPage calls make three pages, and the error surfaces only from EndDoc.
    bmp.engine.BeginDoc();
    bmp.engine.NewPage();
    bmp.engine.NewPage();
    EXPECT_THROW(bmp.engine.EndDoc(), engine::EFileCreateError);
    // Even after the throw, no document is left in progress.
    EXPECT_FALSE(bmp.engine.DocumentInProgress());
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre());  // no page, no temporary file
    EXPECT_TRUE(bmp.engine.LastOutputFiles().empty());
}

// Pages encoded beside the drawing of the next one come out byte for byte
// as when every page is encoded in turn, in page order; a page that fails
// while the next is being encoded still fails the document cleanly.
template <class Engine>
std::vector<Bytes> PagesEncoded(bool aside, const std::string& folder) {
    // Pages go to files rather than the sink, so each page's bytes can be read back on their own
    // through LastOutputFiles.
    MemoryRaster<Engine> raster(false);
    raster.engine.EncodeAside = aside;
    raster.engine.SetFileName(folder + "/code");
    raster.engine.SetReferencePoint(engine::TgtReferencePoint::rpPage);
    raster.engine.BeginDoc();
    for (int page = 1; page <= 4; ++page) {
        if (page > 1) raster.engine.NewPage();
        // Each page carries different text at a different height (y = 40, 80, 120, 160), so the
        // pages' bytes differ. u'0' + page gives the digits 1 to 4.
        raster.engine.TextOut(40, 40 * page, u"page " + std::u16string(1, u'0' + page));
    }
    raster.engine.EndDoc();
    std::vector<Bytes> pages;
    // Files are read in LastOutputFiles order, so equality with the other run also checks page
    // order.
    for (const std::string& file : raster.engine.LastOutputFiles())
        pages.push_back(ReadFileBytes(file));
    return pages;
}

TEST(RasterFiles, PagesEncodedAsideAreTheSameBytesInPageOrder) {
    lumetra::testing::TempDir dir;
    // Separate folders are needed because both runs use the base name code, and the second run
    // would otherwise overwrite the first's files.
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const auto png = PagesEncoded<TgtPNGEngine>(true, dir / "a");
    ASSERT_EQ(png.size(), 4U);
    EXPECT_EQ(png, PagesEncoded<TgtPNGEngine>(false, dir / "b"));
    // Guards the comparison: if every page encoded the same, swapped pages would go unnoticed.
    EXPECT_NE(png[0], png[1]);
    const auto jpeg = PagesEncoded<TgtJPEGEngine>(true, dir / "a");
    ASSERT_EQ(jpeg.size(), 4U);
    EXPECT_EQ(jpeg, PagesEncoded<TgtJPEGEngine>(false, dir / "b"));

    // Page 2 cannot be written while page 3 is encoded: nothing is left.
    MemoryRaster<TgtPNGEngine> failing(false);
    failing.engine.SetFileName(dir / "c");
    failing.engine.OnNeedFileName = [&](TgtCustomGraphicsEngine&, std::string& name, int page) {
        if (page == 2) name = dir / "missing/c2";
    };
    failing.engine.BeginDoc();
    failing.engine.NewPage();
    failing.engine.NewPage();
    failing.engine.NewPage();
    // The error still reaches EndDoc, and neither the page before the failing one nor the one
    // after it is left on disk.
    EXPECT_THROW(failing.engine.EndDoc(), engine::EFileCreateError);
    EXPECT_FALSE(fs::exists(dir / "c1.png"));
    EXPECT_FALSE(fs::exists(dir / "c3.png"));
}

// Output pixels are the page size times the scale on each axis, for example 800 × 0.5 = 400 and
// 1000 × 1.25 = 1250. The two axes scale independently.
TEST(RasterSize, ScaleMultipliesThePageSize) {
    const struct {
        double scaleX, scaleY;
        std::int32_t width, height;
    } cases[] = {{1, 1, 800, 1000}, {2, 2, 1600, 2000}, {0.5, 1.25, 400, 1250}};
    for (const auto& c : cases) {
        MemoryRaster<TgtBMPEngine> bmp;
        bmp.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
        bmp.engine.Page().SetWidth(800);
        bmp.engine.Page().SetHeight(1000);
        bmp.engine.ScaleX = c.scaleX;
        bmp.engine.ScaleY = c.scaleY;
        Pages(bmp.engine, 1, [](engine::TgtCustomDocumentEngine& e) {
            e.Brush().Color = platform::clBlack;
            e.Rectangle(0, 0, 400, 500, true);  // the top-left quarter
        });
        const gdi::Bitmap page = gdi::ReadBmp(bmp.sink.Data());
        EXPECT_EQ(page.Width(), c.width);
        EXPECT_EQ(page.Height(), c.height);
        // The drawing scales with the page.
        EXPECT_EQ(page.GetPixel(c.width / 4, c.height / 4), gdi::RGB(0, 0, 0)) << c.scaleX;
        EXPECT_EQ(page.GetPixel(c.width * 3 / 4, c.height * 3 / 4), gdi::RGB(255, 255, 255));
    }
}

// The page is 100 × 80 with a 10 × 8 red picture, so each placement can be checked at the
// picture's corners and at a neighbour just outside it.
TEST(RasterBackground, ColourAndPicturePlacement) {
    gdi::Bitmap red(10, 8, 24);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) red.SetPixel(x, y, gdi::RGB(255, 0, 0));
    }
    gdi::Bitmap large(150, 120, 24);  // black, larger than the page
    using D = engine::TgtBackgroundDisplayType;
    // Centred, the picture spans x 45..54 and y 36..43, so (44, 36) is background; at bottom-right
    // it spans 90..99 and 72..79. Tiling 10 × 8 over 100 × 80 fits exactly ten by ten copies, so
    // no background shows and the green point is (-1, -1).
    const struct {
        D type;
        const gdi::Bitmap* picture;
        std::vector<gdi::Point> red;  // pixels expected red
        gdi::Point green;             // a pixel expected in the background colour
    } cases[] = {
        {D::dtTopLeft, &red, {{0, 0}, {9, 7}}, {10, 0}},
        {D::dtCenter, &red, {{45, 36}, {54, 43}}, {44, 36}},  // (100-10)/2, (80-8)/2
        {D::dtBottomRight, &red, {{90, 72}, {99, 79}}, {89, 79}},
        {D::dtCenterLeft, &red, {{0, 36}}, {0, 35}},
        {D::dtTopCenter, &red, {{45, 0}}, {45, 8}},
        {D::dtTile, &red, {{0, 0}, {10, 8}, {99, 79}, {55, 43}}, {-1, -1}},
        // Larger than the page: drawn once from (0, 0), covering it.
        {D::dtTile, &large, {}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        MemoryRaster<TgtBMPEngine> bmp;
        bmp.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
        bmp.engine.Page().SetWidth(100);
        bmp.engine.Page().SetHeight(80);
        bmp.engine.BackgroundColor = 0x0000FF00;  // green
        bmp.engine.BackgroundImage = engine::TGraphic(*c.picture);
        bmp.engine.BackgroundImageDisplayType = c.type;
        Pages(bmp.engine, 1);
        const gdi::Bitmap page = gdi::ReadBmp(bmp.sink.Data());
        for (const gdi::Point p : c.red) EXPECT_EQ(page.GetPixel(p.x, p.y), gdi::RGB(255, 0, 0));
        // A negative x marks a case that has no background pixel to check.
        if (c.green.x >= 0) {
            EXPECT_EQ(page.GetPixel(c.green.x, c.green.y), gdi::RGB(0, 255, 0));
        }
        // The picture larger than the page must cover both opposite corners of it.
        if (c.picture == &large) {
            EXPECT_EQ(page.GetPixel(0, 0), gdi::RGB(0, 0, 0));
            EXPECT_EQ(page.GetPixel(99, 79), gdi::RGB(0, 0, 0));
        }
    }
}

// Reads a little-endian 32-bit value. The top byte is widened to uint32 before the shift by 24, so
// a byte of 0x80 or more is not shifted into an int's sign bit.
std::uint32_t LE32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// The default page is 794 × 1123 pixels at scale 1. Each case gives the bit depth, palette size
// and padded row length the headers must show; a one-bit row of 794 bits is 25 dwords, which is
// 100 bytes.
TEST(BmpEngine, HeadersForColourAndMonochrome) {
    const struct {
        bool monochrome;
        engine::TPixelFormat format;
        int bits;
        std::uint32_t paletteBytes;
        std::uint32_t stride;  // of a 794-pixel row
    } cases[] = {
        {false, engine::TPixelFormat::pf24bit, 24, 0, 2384},  // 794 * 3 padded to 4
        {false, engine::TPixelFormat::pf32bit, 32, 0, 3176},
        {true, engine::TPixelFormat::pf24bit, 1, 8, 100},  // 794 bits in whole dwords
        {false, engine::TPixelFormat::pf1bit, 1, 8, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        MemoryRaster<TgtBMPEngine> bmp;
        // Monochrome wins over PixelFormat: the third case asks for 24 bits yet expects the same
        // one-bit file as asking for pf1bit directly.
        bmp.engine.Monochrome = c.monochrome;
        bmp.engine.PixelFormat = c.format;
        Pages(bmp.engine, 1, [](engine::TgtCustomDocumentEngine& e) {
            e.Font().Size = 20;
            e.TextOut(100, 100, u"Black text");
        });
        const Bytes& b = bmp.sink.Data();
        ASSERT_GT(b.size(), 54u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        // Pixel data starts after the 14-byte file header, the 40-byte info header and the
        // palette. The palette is two 4-byte entries for one bit and absent for 24 and 32 bits, so
        // the offset is 62 or 54.
        const std::uint32_t offBits = 14 + 40 + c.paletteBytes;
        // For example, at 24 bits 54 + 2384 × 1123 = 2677286 bytes, and at one bit 62 + 100 × 1123
        // = 112362.
        EXPECT_EQ(LE32(b, 2), offBits + c.stride * 1123);  // bfSize
        EXPECT_EQ(LE32(b, 10), offBits);                   // bfOffBits
        EXPECT_EQ(LE32(b, 14), 40u);                       // biSize
        EXPECT_EQ(LE32(b, 18), 794u);
        EXPECT_EQ(LE32(b, 22), 1123u);  // positive: bottom-up
        // Only the low byte of the 16-bit bit-count field is read, and every expected depth fits
        // in it.
        EXPECT_EQ(b[28], c.bits);
        EXPECT_EQ(LE32(b, 30), 0u);  // BI_RGB
        const gdi::Bitmap page = gdi::ReadBmp(b);
        // A corner pixel far from the text is white in every format.
        EXPECT_EQ(page.GetPixel(5, 5), gdi::RGB(255, 255, 255));
        // The palette starts right after the headers at byte 54. Entry 0 is black and entry 1 is
        // white, each stored as blue, green, red, reserved.
        if (c.bits == 1) {
            // Black and white only, with the text in black.
            EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 62), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
            // Counts black pixels in a box around the text drawn at (100, 100); more than 100
            // shows the text survived the reduction to one bit.
            int black = 0;
            for (int y = 95; y < 140; ++y) {
                for (int x = 95; x < 260; ++x) black += page.GetPixel(x, y) == gdi::RGB(0, 0, 0);
            }
            EXPECT_GT(black, 100);
        }
    }
}

TEST(BmpEngine, PilOpensEveryPage) {
    LUMETRA_REQUIRE_PYTHON_MODULE("PIL", "to read the pictures back");
    lumetra::testing::TempDir dir;
    // Two two-page documents, named colour and mono, give the four files read below.
    for (bool mono : {false, true}) {
        MemoryRaster<TgtBMPEngine> bmp(false);
        bmp.engine.Monochrome = mono;
        bmp.engine.SetFileName(dir / (mono ? "mono" : "colour"));
        Pages(bmp.engine, 2,
              [](engine::TgtCustomDocumentEngine& e) { e.TextOut(50, 50, u"PIL reads this"); });
    }
    // For each file the script prints format, mode and size. i.load() makes PIL decode the pixel
    // data, not just the header.
    const ToolRun run = RunTool(
        "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
        " i = Image.open(p); i.load(); print(i.format, i.mode, i.size)' " +
        dir / "colour1.bmp " + dir / "colour2.bmp " + dir / "mono1.bmp " + dir / "mono2.bmp");
    EXPECT_EQ(run.status, 0) << run.text;
    // PIL reports colour pages as RGB and one-bit pages as mode 1, all at 794 × 1123.
    EXPECT_EQ(run.text,
              "BMP RGB (794, 1123)\nBMP RGB (794, 1123)\nBMP 1 (794, 1123)\nBMP 1 (794, 1123)\n");
}

// A raw scan rather than a segment walk: any 0xFF byte followed by marker counts, wherever it lies
// in the file.
bool HasMarker(const Bytes& jpeg, std::uint8_t marker) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return true;
    }
    return false;
}

TEST(JpegEngine, QualityProgressionAndMonochromeDecode) {
    lumetra::testing::TempDir dir;
    const struct {
        const char* name;
        int quality;
        bool progressive;
        bool monochrome;
        const char* pnm;  // djpeg's header
    } cases[] = {
        {"q100", 100, false, false, "P6"}, {"q20", 20, false, false, "P6"},
        {"q0", 0, false, false, "P6"},  // taken as 1
        {"prog", 90, true, false, "P6"},   {"mono", 100, false, true, "P5"},
    };
    std::map<std::string, std::size_t> sizes;
    // Each case writes one page to its own file named after the case, so file sizes can be
    // compared at the end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRaster<TgtJPEGEngine> jpeg(false);
        jpeg.engine.SetFileName(dir / c.name);
        jpeg.engine.Quality = c.quality;
        jpeg.engine.ProgressiveEncoding = c.progressive;
        jpeg.engine.Monochrome = c.monochrome;
        Pages(jpeg.engine, 1, [](engine::TgtCustomDocumentEngine& e) {
            // 0x000000FF is red, since TColor keeps red in its low byte (0x00BBGGRR).
            e.Font().Color = 0x000000FF;
            e.Font().Size = 24;
            e.TextOut(100, 100, u"Red text in a JPEG page");
        });
        // The page number is appended to the case name, so case q100 is read from q1001.jpg.
        const Bytes file = ReadFileBytes(dir / (std::string(c.name) + "1.jpg"));
        sizes[c.name] = file.size();
        EXPECT_EQ(HasMarker(file, 0xC2), c.progressive);  // SOF2
        // Without djpeg, only the marker and the file sizes are checked.
        if (!HaveTool("djpeg")) continue;
        const ToolRun run = RunTool("djpeg -pnm -outfile " + dir / "out.pnm " +
                                    dir / (std::string(c.name) + "1.jpg"));
        ASSERT_EQ(run.status, 0) << run.text;
        const Picture pic = ReadPnm(dir / "out.pnm");
        // djpeg writes P6 (three channels) for colour input and P5 (one channel) for greyscale
        // input.
        EXPECT_EQ(pic.channels, std::string(c.pnm) == "P6" ? 3 : 1);
        EXPECT_EQ(pic.width, 794);
        EXPECT_EQ(pic.height, 1123);
        // Only the highest-quality colour page is searched for red. A pixel counts when red is
        // above 200 and green and blue are below 60, searched in a box to the right of and below
        // the text's start point.
        if (c.quality == 100 && !c.monochrome) {
            // Somewhere in the text a clearly red pixel.
            bool red = false;
            for (int y = 100; y < 140 && !red; ++y) {
                for (int x = 100; x < 400 && !red; ++x) {
                    const std::uint8_t* p = pic.At(x, y);
                    red = p[0] > 200 && p[1] < 60 && p[2] < 60;
                }
            }
            EXPECT_TRUE(red);
        }
    }
    // Lower quality gives smaller files, and q0 being smaller still shows that 0 does not fall
    // back to a higher quality.
    EXPECT_LT(sizes["q20"], sizes["q100"]);
    EXPECT_LT(sizes["q0"], sizes["q20"]);
}

// The ink of a BMP page: the box of the pixels `ink` accepts in
// [left, right) x [top, bottom).
struct Ink {
    // left and top start at the scan box's far edges and right and bottom at -1, so a result with
    // count 0 has left > right. Found edges are inclusive pixel positions.
    int left = 0, top = 0, right = -1, bottom = -1, count = 0;
};
Ink FindInk(const gdi::Bitmap& page, gdi::ColorRef ink, int left = 0, int top = 0, int right = -1,
            int bottom = -1) {
    // A negative right or bottom means up to the page's edge.
    if (right < 0) right = page.Width();
    if (bottom < 0) bottom = page.Height();
    Ink box{right, bottom, -1, -1, 0};
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (page.GetPixel(x, y) != ink) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
            ++box.count;
        }
    }
    return box;
}

// One line of text in `color` at (40, 40) on a 24-bit or one-bit page.
gdi::Bitmap TextPage(bool monochrome, platform::TColor color, std::u16string_view text) {
    // Default construction: the page comes back through the sink and is read with ReadBmp.
    MemoryRaster<TgtBMPEngine> bmp;
    bmp.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    bmp.engine.Page().SetWidth(400);
    bmp.engine.Page().SetHeight(100);
    bmp.engine.Monochrome = monochrome;
    Pages(bmp.engine, 1, [&](engine::TgtCustomDocumentEngine& e) {
        e.Font().Name = "Courier New";
        e.Font().Size = 10;
        e.Font().Color = color;
        e.TextOut(40, 40, text);
    });
    return gdi::ReadBmp(bmp.sink.Data());
}

// A one-bit page must not drop light text: black, grey, yellow and blue text all produce exactly
// the same black pixels.
TEST(BmpEngine, OneBitPagesDrawTextSolidWhateverItsColour) {
    // No descender but the underscores: the ink's bottom is theirs.
    const std::u16string text = u"#ifndef _STL_ALGO_H";
    const gdi::Bitmap black = TextPage(true, platform::clBlack, text);
    const Ink solid = FindInk(black, gdi::RGB(0, 0, 0));
    ASSERT_GT(solid.count, 100);
    // Where the 24-bit page puts any ink at all, grey edges included.
    const gdi::Bitmap colour = TextPage(false, platform::clBlack, text);
    // Builds the same box as FindInk, but takes every non-white pixel, so the 24-bit page's
    // anti-aliased edges count as ink. Its count stays 0 and is not used.
    Ink drawn{colour.Width(), colour.Height(), -1, -1, 0};
    for (int y = 0; y < colour.Height(); ++y) {
        for (int x = 0; x < colour.Width(); ++x) {
            if (colour.GetPixel(x, y) == gdi::RGB(255, 255, 255)) continue;
            drawn.left = std::min(drawn.left, x);
            drawn.top = std::min(drawn.top, y);
            drawn.right = std::max(drawn.right, x);
            drawn.bottom = std::max(drawn.bottom, y);
        }
    }
    // Within one pixel on each side, the one-bit text covers as much as any mark on the 24-bit
    // page.
    EXPECT_NEAR(solid.left, drawn.left, 1);
    EXPECT_NEAR(solid.right, drawn.right, 1);
    EXPECT_NEAR(solid.top, drawn.top, 1);
    EXPECT_NEAR(solid.bottom, drawn.bottom, 1);  // the underscores are there
    // Comment grey, light keyword colours: the same black pixels as black
    // text, none lost to the cut at half brightness.
    for (const platform::TColor c : {platform::TColor{0x00808080}, platform::TColor{0x00C0C0C0},
                                     platform::TColor{0x0000FFFF}, platform::TColor{0x00FF0000}}) {
        SCOPED_TRACE(c);
        // In TColor's 0x00BBGGRR order, 0x0000FFFF is yellow and 0x00FF0000 is blue. Each page is
        // compared with the black reference pixel by pixel.
        const gdi::Bitmap page = TextPage(true, c, text);
        for (int y = 0; y < page.Height(); ++y) {
            for (int x = 0; x < page.Width(); ++x) {
                // ASSERT stops at the first differing pixel and reports where it is, instead of
                // reporting thousands of failures.
                ASSERT_EQ(page.GetPixel(x, y), black.GetPixel(x, y)) << x << "," << y;
            }
        }
    }
}

// On a one-bit page, text takes whichever of black or white contrasts with what lies under it.
// That is the brush behind the text when the brush is solid, otherwise the page background.
TEST(BmpEngine, OneBitTextStandsOutFromWhatIsBehindIt) {
    const struct {
        const char* name;
        platform::TColor page, brush, text;
        engine::TBrushStyle style;
        gdi::ColorRef ink, ground;
    } cases[] = {
        // Dark blue text on a black band: white on black.
        {"band", platform::clWhite, platform::clBlack, 0x00800000, engine::TBrushStyle::bsSolid,
         gdi::RGB(255, 255, 255), gdi::RGB(0, 0, 0)},
        // On a dark page with nothing behind it: white as well.
        {"dark page", 0x00400000, platform::clWhite, platform::clNavy, engine::TBrushStyle::bsClear,
         gdi::RGB(255, 255, 255), gdi::RGB(0, 0, 0)},
        // Yellow text on a light page: black.
        {"light page", platform::clWhite, platform::clWhite, platform::clYellow,
         engine::TBrushStyle::bsClear, gdi::RGB(0, 0, 0), gdi::RGB(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRaster<TgtBMPEngine> bmp;
        bmp.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
        bmp.engine.Page().SetWidth(300);
        bmp.engine.Page().SetHeight(100);
        bmp.engine.Monochrome = true;
        bmp.engine.BackgroundColor = c.page;
        Pages(bmp.engine, 1, [&](engine::TgtCustomDocumentEngine& e) {
            e.Font().Size = 16;
            e.Font().Color = c.text;
            e.Brush().Style = c.style;
            e.Brush().Color = c.brush;
            e.TextOut(20, 30, u"Stands out");
        });
        const gdi::Bitmap page = gdi::ReadBmp(bmp.sink.Data());
        // Inside the ground around the text, the letters are in the ink.
        const Ink ground = FindInk(page, c.ground, 20, 30, 200, 60);
        ASSERT_GT(ground.count, 0);
        const Ink ink =
            FindInk(page, c.ink, ground.left, ground.top, ground.right + 1, ground.bottom + 1);
        EXPECT_GT(ink.count, 100);
        // The letters must be the minority inside their own ground box, so a page filled with the
        // ink colour does not pass.
        EXPECT_GT(ground.count, ink.count);
    }
}

TEST(JpegEngine, MonochromePagesAreShadesOfGrey) {
    LUMETRA_REQUIRE_TOOL("djpeg", "to decode the pages independently");
    lumetra::testing::TempDir dir;
    MemoryRaster<TgtJPEGEngine> jpeg(false);
    jpeg.engine.SetFileName(dir / "grey");
    jpeg.engine.Monochrome = true;
    jpeg.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    jpeg.engine.Page().SetWidth(400);
    jpeg.engine.Page().SetHeight(100);
    // Expected greys follow the weights. Red 0x000000FF gives 0.299 × 255 ≈ 76, blue 0x00FF0000
    // gives 0.114 × 255 ≈ 29, and green 0x0000FF00 gives 0.587 × 255 ≈ 150.
    const struct {
        platform::TColor color;
        int grey;  // 0.299 r + 0.587 g + 0.114 b
    } cases[] = {{0x00808080, 128}, {0x00C0C0C0, 192}, {0x000000FF, 76},
                 {0x00FF0000, 29},  {0x0000FF00, 150}, {platform::clBlack, 0}};
    Pages(jpeg.engine, 1, [&](engine::TgtCustomDocumentEngine& e) {
        e.Brush().Style = engine::TBrushStyle::bsSolid;
        int x = 0;
        for (const auto& c : cases) {
            e.Brush().Color = c.color;
            // The pen uses the same colour, so each square's outline does not change the sample at
            // its centre.
            e.Pen().Color = c.color;
            // Squares are 48 pixels wide, placed every 64 pixels; each is sampled below at its
            // centre (x + 24, 24), away from the edges.
            e.Rectangle(x, 0, x + 48, 48, true);
            x += 64;
        }
        // Comment-grey text stays a grey, neither lost nor black.
        e.Brush().Style = engine::TBrushStyle::bsClear;
        e.Font().Size = 20;
        e.Font().Color = 0x00808080;
        e.TextOut(10, 60, u"// a comment");
    });
    const ToolRun run = RunTool("djpeg -pnm -outfile " + dir / "out.pnm " + dir / "grey1.jpg");
    ASSERT_EQ(run.status, 0) << run.text;
    const Picture pic = ReadPnm(dir / "out.pnm");
    ASSERT_EQ(pic.channels, 1);
    int x = 0;
    for (const auto& c : cases) {
        // A tolerance of 3 allows for JPEG's lossy coding of the flat squares.
        EXPECT_NEAR(*pic.At(x + 24, 24), c.grey, 3) << c.color;
        x += 64;
    }
    // The darkest pixel under the grey text must stay between 90 and 160. Brighter would mean the
    // text was lost, and darker that it was turned black.
    int darkest = 255;
    for (int y = 60; y < 95; ++y) {
        for (int px = 10; px < 200; ++px) darkest = std::min<int>(darkest, *pic.At(px, y));
    }
    EXPECT_GT(darkest, 90);
    EXPECT_LT(darkest, 160);
}

// The JFIF frame's sampling factors, component by component (SOF0 or SOF2),
// and the density of its APP0 marker (units, x, y).
struct JpegHeader {
    // One byte per component, with the horizontal factor in the high nibble and the vertical in
    // the low: 0x22 is 2 × 2 and 0x11 is 1 × 1. A value of -1 below means no JFIF APP0 segment was
    // found.
    std::vector<int> sampling;  // 0xHV
    int units = -1, xDensity = -1, yDensity = -1;
};
JpegHeader ReadJpegHeader(const Bytes& f) {
    JpegHeader h;
    // Each segment is FF, the marker, then a big-endian length that counts its own two bytes. So
    // the payload starts four bytes after the FF, and the next marker sits at payload + length -
    // 2.
    std::size_t at = 2;  // after SOI
    while (at + 4 <= f.size() && f[at] == 0xFF) {
        const int marker = f[at + 1];
        const std::size_t length = (f[at + 2] << 8) | f[at + 3];
        const std::size_t data = at + 4;
        // Stops rather than read past the end when a segment claims more bytes than remain.
        if (data + length - 2 > f.size()) break;
        // The five compared bytes are JFIF plus the literal's terminating zero, which matches the
        // identifier's null byte. 16 is the length of the smallest such segment that holds the
        // density fields.
        if (marker == 0xE0 && length >= 16 &&
            std::equal(f.begin() + data, f.begin() + data + 5, "JFIF")) {
            // After the identifier come two version bytes, then the units at offset 7 and the two
            // 16-bit densities at offsets 8 and 10.
            h.units = f[data + 7];
            h.xDensity = (f[data + 8] << 8) | f[data + 9];
            h.yDensity = (f[data + 10] << 8) | f[data + 11];
        }
        if (marker == 0xC0 || marker == 0xC2) {
            // A frame header holds precision, height and width, then the component count at offset
            // 5. Each component then takes three bytes (id, sampling, table), hence the + 1.
            const int components = f[data + 5];
            for (int i = 0; i < components; ++i) h.sampling.push_back(f[data + 6 + i * 3 + 1]);
            // The walk ends at the frame, since nothing after it is needed here.
            break;
        }
        at = data + length - 2;
    }
    return h;
}

// At quality 90 and above colour stays at full resolution (all 0x11); at 89 and below luma is
// sampled 2 × 2 against chroma 1 × 1. The stated density is 96 dpi times the scale: 2 gives 192,
// 0.5 gives 48, 1.5 gives 144.
TEST(JpegEngine, HighQualityKeepsFullColourAndSaysItsResolution) {
    const struct {
        int quality;
        bool progressive, monochrome;
        double scale;
        std::vector<int> sampling;
        int dpi;
    } cases[] = {
        {100, false, false, 1, {0x11, 0x11, 0x11}, 96},
        {90, true, false, 2, {0x11, 0x11, 0x11}, 192},
        {89, false, false, 1, {0x22, 0x11, 0x11}, 96},  // below 90 colour at half resolution
        {75, false, false, 0.5, {0x22, 0x11, 0x11}, 48},
        {100, false, true, 1.5, {0x11}, 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        MemoryRaster<TgtJPEGEngine> jpeg;
        jpeg.engine.Quality = c.quality;
        jpeg.engine.ProgressiveEncoding = c.progressive;
        jpeg.engine.Monochrome = c.monochrome;
        jpeg.engine.ScaleX = jpeg.engine.ScaleY = c.scale;
        Pages(jpeg.engine, 1);
        const JpegHeader h = ReadJpegHeader(jpeg.sink.Data());
        EXPECT_EQ(h.sampling, c.sampling);
        EXPECT_EQ(h.units, 1);  // dots per inch
        EXPECT_EQ(h.xDensity, c.dpi);
        EXPECT_EQ(h.yDensity, c.dpi);
    }
}

// At the engine's default quality, blue 0x00FF0000 text in small Courier must decode with more
// than 20 nearly pure blue pixels, blue at least 220 and red and green at most 40.
TEST(JpegEngine, PureBlueKeywordsStayBlue) {
    LUMETRA_REQUIRE_TOOL("djpeg", "to decode the pages independently");
    lumetra::testing::TempDir dir;
    MemoryRaster<TgtJPEGEngine> jpeg(false);
    jpeg.engine.SetFileName(dir / "blue");
    jpeg.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    jpeg.engine.Page().SetWidth(300);
    jpeg.engine.Page().SetHeight(60);
    Pages(jpeg.engine, 1, [](engine::TgtCustomDocumentEngine& e) {
        e.Font().Name = "Courier New";
        e.Font().Size = 10;
        e.Font().Color = 0x00FF0000;  // blue
        e.TextOut(20, 20, u"while return struct");
    });
    const ToolRun run = RunTool("djpeg -pnm -outfile " + dir / "out.pnm " + dir / "blue1.jpg");
    ASSERT_EQ(run.status, 0) << run.text;
    const Picture pic = ReadPnm(dir / "out.pnm");
    ASSERT_EQ(pic.channels, 3);
    // The strokes' cores keep their blue, not a dark grey-blue.
    int blue = 0;
    for (int y = 15; y < 45; ++y) {
        for (int x = 15; x < 250; ++x) {
            const std::uint8_t* p = pic.At(x, y);
            blue += p[2] >= 220 && p[0] <= 40 && p[1] <= 40;
        }
    }
    EXPECT_GT(blue, 20);
}

// Pixels and dpi scale together, 794 px at 96 dpi or 1588 px at 192 dpi, so each format's page
// stays 794 / 96 ≈ 8.27 inches wide.
TEST(RasterResolution, EveryFormatSaysThePageKeepsThePapersSize) {
    LUMETRA_REQUIRE_PYTHON_MODULE("PIL", "to read the resolution back independently");
    lumetra::testing::TempDir dir;
    // Engines built directly write to the named files; the page number turns b1x_ into b1x_1.bmp,
    // and likewise for the others.
    const auto make = [&](TgtCustomGraphicsEngine& e, const std::string& name, double scale) {
        MakeQuiet(e);
        e.SetFileName(dir / name);
        e.ScaleX = e.ScaleY = scale;
        Pages(e, 1);
    };
    for (double scale : {1.0, 2.0}) {
        const std::string s = scale == 1 ? "1x" : "2x";
        TgtBMPEngine bmp;
        make(bmp, "b" + s + "_", scale);
        TgtPNGEngine png;
        make(png, "p" + s + "_", scale);
        TgtJPEGEngine jpeg;
        make(jpeg, "j" + s + "_", scale);
    }
    // PIL reads the resolution each format stores: pixels per metre in BMP, pHYs in PNG, the JFIF
    // density in JPEG. Rounding absorbs the conversion from metres.
    const ToolRun run = RunTool(std::string(kSystemPython) +
                                " -c 'import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
                                " i = Image.open(p); print(round(i.info[\"dpi\"][0]), "
                                "round(i.info[\"dpi\"][1]), i.size[0])' " +
                                dir / "b1x_1.bmp " + dir / "p1x_1.png " + dir / "j1x_1.jpg " +
                                dir / "b2x_1.bmp " + dir / "p2x_1.png " + dir / "j2x_1.jpg");
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run.text,
              "96 96 794\n96 96 794\n96 96 794\n192 192 1588\n192 192 1588\n192 192 1588\n");
}

TEST(RasterShapes, ShapesImagesAndPolyPolygonsLandOnThePage) {
    MemoryRaster<TgtBMPEngine> bmp;
    bmp.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    bmp.engine.Page().SetWidth(200);
    bmp.engine.Page().SetHeight(200);
    bmp.engine.SetReferencePoint(engine::TgtReferencePoint::rpPage);
    bmp.engine.BeginDoc();
    bmp.engine.Brush().Color = 0x000000FF;  // red
    // With a clear pen, the red square and the blue ellipse are pure fill with no outline.
    bmp.engine.Pen().Style = engine::TPenStyle::psClear;
    bmp.engine.Rectangle(10, 10, 50, 50, true);
    bmp.engine.Brush().Color = 0x00FF0000;  // blue
    bmp.engine.Ellipse(100, 10, 180, 90, true);
    gdi::Bitmap green(20, 20, 24);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) green.SetPixel(x, y, gdi::RGB(0, 255, 0));
    }
    bmp.engine.DrawImage({10, 120, 50, 160}, engine::TGraphic(green));  // stretched to 40 x 40
    bmp.engine.Pen().Style = engine::TPenStyle::psSolid;
    bmp.engine.Pen().Width = 3;
    bmp.engine.Line(100, 150, 190, 150);
    // Two squares, the second inside the first: alternate filling leaves a
    // hole.
    auto poly = std::make_unique<engine::TgtPolyPolygonItem>();
    poly->Brush = engine::TBrush{};
    poly->Brush->Color = 0x00FF00FF;  // magenta
    poly->Pen = engine::ClearPen();
    poly->PointCounts = {8, 4, 4};
    // Eight points in all: the outer square's four corners, then the inner square's. (63, 63) lies
    // only in the outer square and (75, 75) in both, which the hole check relies on.
    poly->Points = {{60, 60}, {90, 60}, {90, 90}, {60, 90}, {70, 70}, {80, 70}, {80, 80}, {70, 80}};
    bmp.engine.QueueItem(std::move(poly));
    bmp.engine.EndDoc();
    const gdi::Bitmap page = gdi::ReadBmp(bmp.sink.Data());
    EXPECT_EQ(page.GetPixel(30, 30), gdi::RGB(255, 0, 0));
    EXPECT_EQ(page.GetPixel(140, 50), gdi::RGB(0, 0, 255));
    // (101, 11) lies inside the ellipse's bounding box but outside the curve.
    EXPECT_EQ(page.GetPixel(101, 11), gdi::RGB(255, 255, 255));  // outside the ellipse
    EXPECT_EQ(page.GetPixel(30, 140), gdi::RGB(0, 255, 0));
    // The stretched image fills up to (49, 159) and stops before (51, 161), so it stays within its
    // rectangle's edges at 50 and 160.
    EXPECT_EQ(page.GetPixel(49, 159), gdi::RGB(0, 255, 0));
    EXPECT_EQ(page.GetPixel(51, 161), gdi::RGB(255, 255, 255));
    EXPECT_EQ(page.GetPixel(150, 150), gdi::RGB(0, 0, 0));
    EXPECT_EQ(page.GetPixel(150, 155), gdi::RGB(255, 255, 255));
    EXPECT_EQ(page.GetPixel(63, 63), gdi::RGB(255, 0, 255));
    EXPECT_EQ(page.GetPixel(75, 75), gdi::RGB(255, 255, 255));
}

// A 30 × 20 metafile placed at (200, 100) must land pixel for pixel from (200, 100) to (229, 119),
// beside text turned to run up the page.
TEST(RasterShapes, RotatedTextAndMetafileItems) {
    // A red square recorded as a metafile of 30 x 20 pixels.
    gdi::EmfRecorder recorder(gdi::Rect{0, 0, 30, 20});
    const gdi::GdiHandle red = recorder.CreateSolidBrush(gdi::RGB(255, 0, 0));
    recorder.FillRect({0, 0, 30, 20}, red);
    const engine::TgtMetafile picture(recorder.Finish());

    MemoryRaster<TgtBMPEngine> bmp;
    bmp.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    bmp.engine.Page().SetWidth(300);
    bmp.engine.Page().SetHeight(300);
    Pages(bmp.engine, 1, [&](engine::TgtCustomDocumentEngine& e) {
        e.Font().Size = 16;
        // 90 degrees turns the text so it runs up the page from its start point at (50, 250).
        e.SetTextRotation(90);
        e.TextOut(50, 250, u"Upwards text");
        auto item = std::make_unique<TgtGfxMetafileItem>(picture);
        item->X = 200;
        item->Y = 100;
        e.QueueItem(std::move(item));
    });
    const gdi::Bitmap page = gdi::ReadBmp(bmp.sink.Data());
    // The text runs up the page: its ink is tall and narrow, left of x 80.
    int left = 300, right = -1, top = 300, bottom = -1;
    for (int y = 0; y < 300; ++y) {
        // Only x below 150 is scanned, which leaves the metafile at x 200 out of the box.
        for (int x = 0; x < 150; ++x) {
            if (page.GetPixel(x, y) != gdi::RGB(0, 0, 0)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0);
    // A box taller than three times its width shows the text runs vertically.
    EXPECT_GT(bottom - top, 3 * (right - left));
    // The ink stays at or above y 251 and at or right of x 49, so it grows up and to the right
    // from the start point, give or take a pixel.
    EXPECT_LE(bottom, 251);
    EXPECT_GE(left, 49);
    // The metafile stands at its place and size.
    EXPECT_EQ(page.GetPixel(200, 100), gdi::RGB(255, 0, 0));
    EXPECT_EQ(page.GetPixel(229, 119), gdi::RGB(255, 0, 0));
    // One pixel past each edge is white, so the metafile is drawn at its recorded 30 × 20 size and
    // not stretched.
    EXPECT_EQ(page.GetPixel(230, 119), gdi::RGB(255, 255, 255));
    EXPECT_EQ(page.GetPixel(229, 120), gdi::RGB(255, 255, 255));
}

}  // namespace
}  // namespace lumetra::image
