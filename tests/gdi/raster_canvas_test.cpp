/*
 * Tests RasterCanvas end to end: pixel buffers at construction and on reuse, PatBlt with raster
 * operations and brushes, lines and pens, filled shapes, clipping, StretchDIBits, text placement
 * and styling, metafile playback and extreme input. Every canvas shares one function-local
 * FontSystem at 96 PPI, so font metrics in expectations match what the canvas uses. The helpers
 * render an area as a text picture, find the bounding box of non-background pixels, or count
 * pixels that pass a test. Each test builds fresh canvases, so no drawing state passes between
 * tests.
 */
#include "platform/gdi/raster_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/font_system.h"

// Expected pixels come from GDI's rules and from the font files' metrics
// (read through the font layer, which its own tests check against the
// files), never from the canvas under test. Small pictures are compared as
// text: '#' the colour drawn, '.' the untouched background, '+' anything
// else.

namespace lumetra::gdi {
namespace {

constexpr ColorRef kWhite = RGB(255, 255, 255);
constexpr ColorRef kBlack = RGB(0, 0, 0);
constexpr ColorRef kRed = RGB(255, 0, 0);
constexpr ColorRef kBlue = RGB(0, 0, 255);
constexpr ColorRef kGreen = RGB(0, 160, 0);

FontSystem& Fonts() {
    // Built once on first use and shared by every canvas and by the RasterText fixture; the 96 PPI
    // here is what makes kMono10's -13 a 10-point em.
    static FontSystem fonts(96);
    return fonts;
}

// Canvases returned by value; the font system is attached so text calls work, and every pixel
// starts in the background colour.
RasterCanvas Make(int width, int height, ColorRef background = kWhite) {
    RasterOptions options;
    options.fonts = &Fonts();
    options.background = background;
    return RasterCanvas({width, height}, options);
}

// The canvas's pixels in `area` as rows of '#' (ink), '.' (background)
// and '+' (anything else).
std::string Picture(const RasterCanvas& c, ColorRef ink, ColorRef background = kWhite,
                    std::optional<Rect> area = std::nullopt) {
    // Without an area the whole canvas is shown. Rows run top to bottom, each ended by '\n', so a
    // 3 x 2 canvas gives "...\n...\n". Ink is tested before background, so if the two colours are
    // equal every such pixel shows as '#'.
    const Rect a = area.value_or(Rect{0, 0, c.Width(), c.Height()});
    std::string s;
    for (int y = a.top; y < a.bottom; ++y) {
        for (int x = a.left; x < a.right; ++x) {
            const ColorRef p = c.Pixel(x, y);
            s += p == ink ? '#' : p == background ? '.' : '+';
        }
        s += '\n';
    }
    return s;
}

std::string Rows(std::initializer_list<const char*> rows) {
    std::string s;
    // Same layout as Picture, including the newline after the last row, so the two compare as
    // strings.
    for (const char* r : rows) s += std::string(r) + '\n';
    return s;
}

// The bounding box of every pixel that is not the background.
std::optional<Rect> InkBox(const RasterCanvas& c, ColorRef background = kWhite) {
    // Stays empty when every pixel is the background. Right and bottom are exclusive, so a single
    // ink pixel at (2, 3) gives {2, 3, 3, 4}.
    std::optional<Rect> box;
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            if (c.Pixel(x, y) == background) continue;
            if (!box) {
                box = Rect{x, y, x + 1, y + 1};
            } else {
                box->left = std::min(box->left, x);
                box->top = std::min(box->top, y);
                box->right = std::max(box->right, x + 1);
                box->bottom = std::max(box->bottom, y + 1);
            }
        }
    }
    return box;
}

// Black or nearly: an anti-aliased outline where it bends.
bool Dark(ColorRef p) {
    // Every channel below 48 counts, so blended edge pixels of a black pen still pass.
    return GetRValue(p) < 48 && GetGValue(p) < 48 && GetBValue(p) < 48;
}

// The area is half-open like every Rect here: {1, 3, 10, 4} covers nine pixels of row 3.
int CountIf(const RasterCanvas& c, Rect area, const std::function<bool(ColorRef)>& test) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) n += test(c.Pixel(x, y)) ? 1 : 0;
    }
    return n;
}

Rect Shifted(Rect r, int dx, int dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Each edge is checked on its own, so a box shifted by one pixel passes with tolerance 1 while a
// box off by two on any side fails.
void ExpectNear(const Rect& actual, const Rect& expected, int tolerance) {
    EXPECT_NEAR(actual.left, expected.left, tolerance);
    EXPECT_NEAR(actual.top, expected.top, tolerance);
    EXPECT_NEAR(actual.right, expected.right, tolerance);
    EXPECT_NEAR(actual.bottom, expected.bottom, tolerance);
}

LogFont Lf(std::u16string face, int height) {
    // Every other field keeps LogFont's defaults, so weight, italic and quality are whatever those
    // defaults are.
    LogFont lf;
    lf.faceName = std::move(face);
    lf.height = height;
    return lf;
}

// Liberation Mono at 10 points on a 96 PPI device: a 13-pixel em.
const LogFont kMono10 = Lf(u"Liberation Mono", -13);

void UseFont(RasterCanvas& c, const LogFont& lf, ColorRef color = kRed) {
    // The font handle is created and selected in one step; nothing else holds it.
    c.SelectObject(c.CreateFont(lf));
    c.SetTextColor(color);
    // TRANSPARENT keeps the text background off the page, so InkBox measures only glyph pixels.
    c.SetBkMode(TRANSPARENT);
}

// --- construction and pixels out

TEST(RasterCanvas, StartsFilledAndRefusesImpossibleSizes) {
    RasterCanvas c = Make(3, 2, RGB(1, 2, 3));
    EXPECT_EQ(c.Width(), 3);
    EXPECT_EQ(c.Height(), 2);
    EXPECT_EQ(c.Pixel(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(c.Pixel(2, 1), RGB(1, 2, 3));
    // An ordinary canvas is fully opaque from the start.
    EXPECT_EQ(c.Alpha(2, 1), 255);
    // Pixel checks bounds: x equal to the width is already outside.
    EXPECT_THROW(c.Pixel(3, 0), RasterError);
    EXPECT_THROW(c.Pixel(0, -1), RasterError);

    EXPECT_THROW(RasterCanvas({-1, 5}), RasterError);
    EXPECT_THROW(RasterCanvas({RasterCanvas::kMaxSide + 1, 1}), RasterError);
    EXPECT_THROW(RasterCanvas({30000, 30000}), RasterError);  // over Bitmap::kMaxBytes
    // A zero-sized canvas is allowed, unlike negative sides, and drawing on it does nothing.
    RasterCanvas empty({0, 0});
    empty.PatBlt(0, 0, 5, 5, BLACKNESS);  // nothing to draw on, nothing breaks
    EXPECT_TRUE(empty.ToBitmap().IsEmpty());

    // With Argb32 and transparent set, the page starts with alpha 0, and painting makes only the
    // painted pixels opaque.
    RasterOptions clear;
    clear.format = RasterFormat::Argb32;
    clear.transparent = true;
    RasterCanvas glass({4, 4}, clear);
    EXPECT_EQ(glass.Alpha(1, 1), 0);
    // PatBlt(0, 0, 2, 4) covers x 0..1, so (1, 1) becomes opaque while (2, 1) keeps alpha 0.
    glass.PatBlt(0, 0, 2, 4, BLACKNESS);
    EXPECT_EQ(glass.Alpha(1, 1), 255);
    EXPECT_EQ(glass.Alpha(2, 1), 0);
}

TEST(RasterCanvas, ANewPageOnThePreviousPixelsStartsClean) {
    RasterOptions options;
    options.fonts = &Fonts();
    RasterCanvas first({4, 3}, options);
    first.PatBlt(0, 0, 4, 3, BLACKNESS);
    first.IntersectClipRect(0, 0, 1, 1);  // state that must not carry over

    options.background = kBlue;
    // The moved-from canvas donates its buffer; size and format match, so the pixels are refilled
    // with the new blue background and the earlier clip is gone.
    RasterCanvas second({4, 3}, options, std::move(first));
    EXPECT_EQ(Picture(second, kBlack, kBlue), "....\n....\n....\n");
    second.PatBlt(0, 0, 4, 3, BLACKNESS);  // no clip: every pixel
    EXPECT_EQ(Picture(second, kBlack, kBlue), "####\n####\n####\n");

    // Another size or format makes pixels of its own.
    RasterCanvas taller({4, 5}, options, std::move(second));
    EXPECT_EQ(taller.Height(), 5);
    EXPECT_EQ(Picture(taller, kBlack, kBlue), "....\n....\n....\n....\n....\n");
    options.format = RasterFormat::Argb32;
    options.transparent = true;
    RasterCanvas glass({4, 5}, options, std::move(taller));
    // The switch to Argb32 with transparent yields a page with alpha 0 even when the buffer came
    // from an opaque canvas.
    EXPECT_EQ(glass.Alpha(3, 4), 0);
}

TEST(RasterCanvas, ToBitmapRoundTripsThroughBmp) {
    RasterCanvas c = Make(7, 5);
    c.SelectObject(c.CreateSolidBrush(RGB(10, 200, 30)));
    c.PatBlt(1, 1, 3, 2, PATCOPY);
    c.MoveTo(0, 4);
    // The end point at x 7 is excluded and lies off the canvas anyway; the line covers x 0..6 of
    // row 4.
    c.LineTo(7, 4);
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const Bitmap b = c.ToBitmap(bits);
        EXPECT_EQ(b.BitsPerPixel(), bits);
        ASSERT_EQ(b.Width(), 7);
        ASSERT_EQ(b.Height(), 5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) EXPECT_EQ(b.GetPixel(x, y), c.Pixel(x, y));
        }
        EXPECT_EQ(b.GetPixel(1, 1), RGB(10, 200, 30));
        EXPECT_EQ(b.GetPixel(6, 4), kBlack);
        // Writing to BMP and reading back must give an equal Bitmap for both depths.
        EXPECT_EQ(ReadBmp(WriteBmp(b)), b);
    }
    // Only 24 and 32 bits per pixel are accepted.
    EXPECT_THROW(c.ToBitmap(8), BitmapError);

    // ARGB32: the alpha rides in the fourth byte, colours unpremultiplied.
    RasterOptions options;
    options.format = RasterFormat::Argb32;
    options.transparent = true;
    RasterCanvas glass({2, 1}, options);
    glass.SelectObject(glass.CreateSolidBrush(RGB(200, 100, 50)));
    glass.PatBlt(0, 0, 1, 1, PATCOPY);
    const Bitmap b = glass.ToBitmap(32);
    EXPECT_EQ(b.GetPixel(0, 0), RGB(200, 100, 50));
    // Four bytes per pixel: byte 3 is the alpha of pixel 0, byte 7 the alpha of the unpainted
    // pixel 1.
    EXPECT_EQ(b.Row(0)[3], 255);
    EXPECT_EQ(b.Row(0)[7], 0);
}

// --- PatBlt

TEST(RasterPatBlt, CoversExactlyTheRectangle) {
    struct Case {
        const char* name;
        std::uint32_t rop;
        ColorRef brush;
        ColorRef background;
        // The colour every pixel inside the rectangle must end up with; outside it must still be
        // the background.
        ColorRef expected;
    };
    // Worked bitwise: DSTINVERT 255-10=245, 255-20=235, 255-30=225; PATINVERT F0^0F=FF, 0F^FF=F0,
    // 55^55=00; P|D 80|01=81, 01|80=81; P&D F0&3C=30, 0F&3C=0C, FF&3C=3C.
    const Case cases[] = {
        {"PATCOPY", PATCOPY, RGB(1, 2, 3), kWhite, RGB(1, 2, 3)},
        {"BLACKNESS", BLACKNESS, kRed, kWhite, kBlack},
        {"WHITENESS", WHITENESS, kRed, RGB(9, 9, 9), kWhite},
        {"DSTINVERT", DSTINVERT, kRed, RGB(10, 20, 30), RGB(245, 235, 225)},
        {"PATINVERT", PATINVERT, RGB(0xF0, 0x0F, 0x55), RGB(0x0F, 0xFF, 0x55),
         RGB(0xFF, 0xF0, 0x00)},
        {"PATPAINT-like P|D (0xFA0089)", 0x00FA0089, RGB(0x80, 0x01, 0), RGB(0x01, 0x80, 0),
         RGB(0x81, 0x81, 0)},
        {"P&D (0xA000C9)", 0x00A000C9, RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0x3C, 0x3C),
         RGB(0x30, 0x0C, 0x3C)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RasterCanvas c = Make(8, 6, k.background);
        c.SelectObject(c.CreateSolidBrush(k.brush));
        // Width 4 from x 2 and height 3 from y 1 cover x 2..5 and y 1..3, matching the picture.
        c.PatBlt(2, 1, 4, 3, k.rop);
        EXPECT_EQ(Picture(c, k.expected, k.background), Rows({
                                                            "........",
                                                            "..####..",
                                                            "..####..",
                                                            "..####..",
                                                            "........",
                                                            "........",
                                                        }));
    }
}

TEST(RasterPatBlt, NegativeSizesMappingAndTheNullBrush) {
    RasterCanvas c = Make(8, 6);
    c.SelectObject(Canvas::GetStockObject(StockObject::BlackBrush));
    // A negative width or height counts back from the given corner: x 4 minus 3 is 1, covering x
    // 1..3, and y 3 minus 2 covers y 1..2.
    c.PatBlt(4, 3, -3, -2, PATCOPY);  // x 1..3, y 1..2
    c.SetMapMode(MM_ANISOTROPIC);
    // Only the viewport extent is set, so logical units are doubled as the comment on the next
    // PatBlt shows: logical (3, 2) with size 1 lands on device 6..7 by 4..5.
    c.SetViewportExtEx(2, 2);
    c.PatBlt(3, 2, 1, 1, PATCOPY);  // device 6..7, 4..5
    c.SelectObject(Canvas::GetStockObject(StockObject::NullBrush));
    // With the null brush neither the pattern copy nor the pattern inversion changes a pixel, so
    // only the two black blocks remain.
    c.PatBlt(0, 0, 8, 6, PATCOPY);
    c.PatBlt(0, 0, 8, 6, PATINVERT);
    EXPECT_EQ(Picture(c, kBlack), Rows({
                                      "........",
                                      ".###....",
                                      ".###....",
                                      "........",
                                      "......##",
                                      "......##",
                                  }));
}

TEST(RasterPatBlt, HatchesAndPatternsAreAlignedOnTheDevice) {
    LogBrush hatch;
    hatch.style = BS_HATCHED;
    hatch.hatch = HS_CROSS;
    hatch.color = kBlack;
    {
        // OPAQUE: the hatch's background is the background colour.
        RasterCanvas c = Make(10, 10);
        c.SelectObject(c.CreateBrush(hatch));
        // The default background mode is OPAQUE, so the hatch's gaps take this red.
        c.SetBkColor(kRed);
        c.PatBlt(5, 5, 4, 4, PATCOPY);
        EXPECT_EQ(c.Pixel(7, 6), kBlack);  // column 7 of the device's 8 x 8 grid
        EXPECT_EQ(c.Pixel(5, 7), kBlack);  // row 7
        EXPECT_EQ(c.Pixel(5, 5), kRed);
        EXPECT_EQ(c.Pixel(4, 4), kWhite);
    }
    {
        // TRANSPARENT: the background is left alone.
        RasterCanvas c = Make(10, 10, kBlue);
        c.SelectObject(c.CreateBrush(hatch));
        c.SetBkMode(TRANSPARENT);
        c.PatBlt(0, 0, 10, 10, PATCOPY);
        EXPECT_EQ(c.Pixel(7, 0), kBlack);
        EXPECT_EQ(c.Pixel(0, 0), kBlue);
        EXPECT_EQ(c.Pixel(8, 8), kBlue);
    }
    {
        // A 2 x 2 pattern repeats from device pixel (0, 0), wherever the
        // rectangle starts; a monochrome one takes the DC's colours.
        auto pattern = std::make_shared<Bitmap>(2, 2, 1);
        pattern->SetIndex(1, 0, 1);
        pattern->SetIndex(0, 1, 1);
        LogBrush mono;
        mono.style = BS_PATTERN;
        mono.pattern = pattern;
        RasterCanvas c = Make(6, 4);
        c.SelectObject(c.CreateBrush(mono));
        c.SetTextColor(kBlack);
        c.SetBkColor(kRed);
        c.PatBlt(1, 1, 5, 3, PATCOPY);
        // The pattern cell is (x mod 2, y mod 2) on the device: (1, 1) reads index 0 and shows the
        // text colour black, while (2, 1) reads the 1 set at (0, 1) and shows the background
        // colour red.
        EXPECT_EQ(Picture(c, kBlack, kWhite), Rows({
                                                  "......",
                                                  ".#+#+#",
                                                  ".+#+#+",
                                                  ".#+#+#",
                                              }));
        EXPECT_EQ(c.Pixel(2, 1), kRed);
    }
}

// --- lines

TEST(RasterLines, AOnePixelLineCoversItsPixelsAndNotItsLastOne) {
    struct Case {
        const char* name;
        Point from, to;
        const char* rows[5];
    };
    const Case cases[] = {
        {"rightwards",
         {1, 2},
         {7, 2},
         {"........", "........", ".######.", "........", "........"}},
        {"leftwards", {7, 2}, {1, 2}, {"........", "........", "..######", "........", "........"}},
        {"downwards", {3, 0}, {3, 4}, {"...#....", "...#....", "...#....", "...#....", "........"}},
        {"upwards", {3, 4}, {3, 0}, {"........", "...#....", "...#....", "...#....", "...#...."}},
        {"a point", {3, 3}, {3, 3}, {"........", "........", "........", "........", "........"}},
    };
    // Each case starts on a fresh canvas so the previous line leaves no pixels.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RasterCanvas c = Make(8, 5);
        c.MoveTo(k.from.x, k.from.y);
        c.LineTo(k.to.x, k.to.y);
        EXPECT_EQ(Picture(c, kBlack),
                  Rows({k.rows[0], k.rows[1], k.rows[2], k.rows[3], k.rows[4]}));
        // LineTo moves the current position to the end point even though that pixel is not drawn,
        // and even for a zero-length line.
        EXPECT_EQ(c.State().currentPosition, k.to);
    }
}

TEST(RasterLines, PolylinesTurnCrisplyAndPolygonsClose) {
    RasterCanvas c = Make(8, 7);
    const Point corner[] = {{1, 1}, {6, 1}, {6, 5}};
    // The corner (6, 1) is drawn once, and the last point (6, 5) is left out, so the vertical leg
    // covers rows 2..4.
    c.Polyline(corner);
    EXPECT_EQ(Picture(c, kBlack), Rows({
                                      "........",
                                      ".######.",
                                      "......#.",
                                      "......#.",
                                      "......#.",
                                      "........",
                                      "........",
                                  }));

    // Without anti-aliasing a diagonal is one pixel per step, first point
    // in, last point out.
    RasterOptions hard;
    hard.fonts = &Fonts();
    // With antialias off, no blended pixels are produced, so the diagonal can be compared exactly.
    hard.antialias = false;
    RasterCanvas d({6, 6}, hard);
    d.MoveTo(0, 0);
    // Five steps from (0, 0) draw (0, 0) through (4, 4); (5, 5) is the excluded end point.
    d.LineTo(5, 5);
    EXPECT_EQ(Picture(d, kBlack), Rows({
                                      "#.....",
                                      ".#....",
                                      "..#...",
                                      "...#..",
                                      "....#.",
                                      "......",
                                  }));
}

TEST(RasterLines, PenWidthsStylesAndMixes) {
    {
        // An odd width centred on the line's pixels.
        RasterCanvas c = Make(10, 7);
        // Width 3 is centred on row 3 and covers rows 2..4.
        c.SelectObject(c.CreatePen(PS_SOLID, 3, kBlue));
        c.MoveTo(2, 3);
        c.LineTo(6, 3);
        // Three rows exactly; the round caps reach past both ends.
        EXPECT_EQ(Picture(c, kBlue, kWhite, Rect{3, 1, 6, 6}), Rows({
                                                                   "...",
                                                                   "###",
                                                                   "###",
                                                                   "###",
                                                                   "...",
                                                               }));
        EXPECT_NE(c.Pixel(1, 3), kWhite);
        EXPECT_NE(c.Pixel(7, 3), kWhite);
        // The round caps reach past the end points only by about half the width, so column 9 stays
        // white.
        EXPECT_EQ(c.Pixel(9, 3), kWhite);
    }
    {
        // Dots are 3 on, 3 off; OPAQUE paints the gaps in the background
        // colour, TRANSPARENT leaves them.
        RasterCanvas c = Make(14, 3);
        // Width 0 gives a cosmetic one-pixel pen whose dot pattern is 3 on, 3 off.
        c.SelectObject(c.CreatePen(PS_DOT, 0, kBlack));
        c.SetBkColor(kRed);
        c.MoveTo(0, 0);
        // Fourteen columns, the end at 14 excluded, give on 0..2, off 3..5, on 6..8, off 9..11, on
        // 12..13.
        c.LineTo(14, 0);
        c.SetBkMode(TRANSPARENT);
        c.MoveTo(0, 2);
        c.LineTo(14, 2);
        EXPECT_EQ(Picture(c, kBlack), Rows({
                                          "###+++###+++##",
                                          "..............",
                                          "###...###...##",
                                      }));
        EXPECT_EQ(c.Pixel(3, 0), kRed);
    }
    {
        // R2_NOT inverts what is there; R2_NOP draws nothing.
        RasterCanvas c = Make(6, 2, RGB(10, 20, 30));
        // R2_NOT turns 10, 20, 30 into 245, 235, 225; the line covers x 0..2 with x 3 excluded.
        c.SetROP2(R2_NOT);
        c.MoveTo(0, 0);
        c.LineTo(3, 0);
        c.SetROP2(R2_NOP);
        c.MoveTo(0, 1);
        c.LineTo(6, 1);
        EXPECT_EQ(Picture(c, RGB(245, 235, 225), RGB(10, 20, 30)), Rows({"###...", "......"}));
    }
}

TEST(RasterLines, DashesKeepTheirPhaseWhereALineComesIntoView) {
    // Only the visible part of a styled line is laid out in dashes; the
    // pattern still counts from the line's start, 600 and 601 pixels away.
    RasterCanvas c = Make(14, 3);
    c.SelectObject(c.CreatePen(PS_DOT, 0, kBlack));
    c.SetBkMode(TRANSPARENT);
    // 600 is exactly 100 periods of six, so x 0 starts a fresh dash.
    c.MoveTo(-600, 0);
    c.LineTo(14, 0);
    // 601 mod 6 is 1, so x 0 is one pixel into a dash and only x 0..1 are on before the gap.
    c.MoveTo(-601, 2);
    c.LineTo(14, 2);
    EXPECT_EQ(Picture(c, kBlack), Rows({
                                      "###...###...##",
                                      "..............",
                                      "##...###...###",
                                  }));

    // A line reaching millions of pixels away costs no more than its
    // visible part (this would lay out over a million dashes otherwise).
    RasterCanvas far = Make(14, 3);
    // PS_ALTERNATE sets every other pixel; starting at an even offset, columns 0, 2, ..., 12 are
    // on, seven in all.
    far.SelectObject(far.CreatePen(PS_ALTERNATE, 0, kBlack));
    // Drawing the same pixels fifty times leaves them as once drawn; the repetition makes a
    // per-dash cost over the whole length noticeable.
    for (int i = 0; i < 50; ++i) {
        far.MoveTo(-4000000, 1);
        far.LineTo(4000000, 1);
    }
    EXPECT_EQ(CountIf(far, {0, 1, 14, 2}, [](ColorRef p) { return p == kBlack; }), 7);
}

TEST(RasterLines, BeziersFollowTheirControlPoints) {
    RasterCanvas c = Make(12, 8);
    // A straight "curve": all control points on row 3.
    const Point flat[] = {{1, 3}, {4, 3}, {7, 3}, {10, 3}};
    c.PolyBezier(flat);
    // From x 1 to x 10 with the end excluded: x 1..9, nine pixels.
    EXPECT_EQ(CountIf(c, {1, 3, 10, 4}, [](ColorRef p) { return p == kBlack; }), 9);
    // Nothing may be drawn above the straight curve, not even anti-aliased edges.
    EXPECT_EQ(CountIf(c, {0, 0, 12, 3}, [](ColorRef p) { return p != kWhite; }), 0);

    // PolyBezierTo starts at the current position and ends there.
    RasterCanvas d = Make(12, 8);
    d.MoveTo(1, 6);
    const Point arch[] = {{1, 0}, {10, 0}, {10, 6}};
    // For a cubic from y 6 with both control points at y 0 and ending at y 6, the midpoint is at
    // (6 + 0 + 0 + 6) / 8 = 1.5, so the arch crosses row 1 near x 5.
    d.PolyBezierTo(arch);
    EXPECT_EQ(d.State().currentPosition, (Point{10, 6}));
    EXPECT_NE(d.Pixel(5, 1), kWhite);  // the top of the arch
    EXPECT_EQ(d.Pixel(5, 5), kWhite);  // under it
}

// --- shapes

TEST(RasterShapes, RectangleOutlineAndInterior) {
    RasterCanvas c = Make(10, 8);
    c.SelectObject(c.CreateSolidBrush(kRed));
    // The outline covers x 1..7 and y 1..5; the right and bottom coordinates 8 and 6 are
    // exclusive.
    c.Rectangle(1, 1, 8, 6);
    EXPECT_EQ(Picture(c, kBlack), Rows({
                                      "..........",
                                      ".#######..",
                                      ".#+++++#..",
                                      ".#+++++#..",
                                      ".#+++++#..",
                                      ".#######..",
                                      "..........",
                                      "..........",
                                  }));
    EXPECT_EQ(c.Pixel(4, 3), kRed);

    // With the null pen the interior is one pixel smaller on the right and
    // at the bottom.
    RasterCanvas d = Make(10, 8);
    d.SelectObject(Canvas::GetStockObject(StockObject::NullPen));
    d.SelectObject(d.CreateSolidBrush(kRed));
    // Without a pen only the brush is painted, over x 1..6 and y 1..4.
    d.Rectangle(1, 1, 8, 6);
    EXPECT_EQ(Picture(d, kRed), Rows({
                                    "..........",
                                    ".######...",
                                    ".######...",
                                    ".######...",
                                    ".######...",
                                    "..........",
                                    "..........",
                                    "..........",
                                }));
}

TEST(RasterShapes, InsideFramePensStayInTheBox) {
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        RasterCanvas c = Make(40, 40);
        // The same 4-pixel pen, drawn inside the frame or centred on it, compared over one
        // rectangle.
        c.SelectObject(c.CreatePen(inside ? PS_INSIDEFRAME : PS_SOLID, 4, kBlue));
        c.SelectObject(c.CreateSolidBrush(kRed));
        c.Rectangle(10, 10, 30, 30);
        if (inside) {
            EXPECT_EQ(InkBox(c), (Rect{10, 10, 30, 30}));
            // Inside the frame the pen covers x 10..13, and the brush starts at x 14.
            EXPECT_EQ(c.Pixel(13, 20), kBlue);
            EXPECT_EQ(c.Pixel(14, 20), kRed);
        } else {
            // Centred on the outline: two pixels out, two in.
            EXPECT_EQ(InkBox(c), (Rect{8, 8, 31, 31}));
            EXPECT_EQ(c.Pixel(8, 20), kBlue);
            EXPECT_EQ(c.Pixel(11, 20), kBlue);
            EXPECT_EQ(c.Pixel(12, 20), kRed);
        }
    }
}

TEST(RasterShapes, EllipsesArcsChordsAndPies) {
    // Red brush, black one-pixel pen.
    const auto make = [] { return Make(42, 42); };
    const auto red = [](RasterCanvas& c) { c.SelectObject(c.CreateSolidBrush(kRed)); };
    {
        RasterCanvas c = make();
        red(c);
        // The box's right and bottom are exclusive, so the outline's outermost pixels sit at 1 and
        // 41 on each axis.
        c.Ellipse(1, 1, 42, 42);  // centre (21, 21), the outline's pixels 1..41
        EXPECT_EQ(InkBox(c), (Rect{1, 1, 42, 42}));
        EXPECT_EQ(c.Pixel(21, 21), kRed);
        EXPECT_TRUE(Dark(c.Pixel(1, 21)));
        EXPECT_TRUE(Dark(c.Pixel(41, 21)));
        EXPECT_TRUE(Dark(c.Pixel(21, 1)));
        EXPECT_EQ(c.Pixel(4, 4), kWhite);  // outside, by the corner
    }
    {
        // Counter-clockwise from the right (3 o'clock) to the top: the
        // top-right quarter.
        RasterCanvas c = make();
        red(c);
        // The start radial points at (41, 21), straight right, and the end at (21, 1), straight
        // up; the arc runs counter-clockwise between them.
        c.Pie(1, 1, 42, 42, 41, 21, 21, 1);
        EXPECT_EQ(c.Pixel(30, 12), kRed);
        EXPECT_EQ(c.Pixel(12, 12), kWhite);
        EXPECT_EQ(c.Pixel(12, 30), kWhite);
        EXPECT_EQ(c.Pixel(30, 30), kWhite);
        // Both radii run from the centre (21, 21) to the rim, through (21, 10) and (30, 21).
        EXPECT_EQ(c.Pixel(21, 10), kBlack);  // the radius up
        EXPECT_EQ(c.Pixel(30, 21), kBlack);  // the radius right
    }
    {
        // Right to left counter-clockwise: the top half; a chord closes it
        // with a straight line.
        RasterCanvas c = make();
        red(c);
        c.Chord(1, 1, 42, 42, 41, 21, 1, 21);
        EXPECT_EQ(c.Pixel(21, 10), kRed);
        EXPECT_EQ(c.Pixel(21, 30), kWhite);
        EXPECT_TRUE(Dark(c.Pixel(21, 1)));
        // Left to right: the bottom half, as an open arc (never filled).
        RasterCanvas d = make();
        red(d);
        // From left to right counter-clockwise passes through the bottom, so the rim pixel (21,
        // 41) is drawn and the top (21, 1) is not.
        d.Arc(1, 1, 42, 42, 1, 21, 41, 21);
        EXPECT_TRUE(Dark(d.Pixel(21, 41)));
        EXPECT_EQ(d.Pixel(21, 1), kWhite);
        EXPECT_EQ(d.Pixel(21, 30), kWhite);
        // The same radial twice: the whole ellipse.
        RasterCanvas e = make();
        red(e);
        // Equal start and end radials make the arc a full turn.
        e.Arc(1, 1, 42, 42, 41, 21, 41, 21);
        EXPECT_TRUE(Dark(e.Pixel(21, 41)));
        EXPECT_TRUE(Dark(e.Pixel(21, 1)));
    }
    {
        RasterCanvas c = make();
        red(c);
        // Corner ellipses of 20 x 20 round off ten pixels at each corner, which takes (2, 2)
        // outside the shape.
        c.RoundRect(1, 1, 41, 31, 20, 20);
        EXPECT_EQ(c.Pixel(20, 1), kBlack);  // a straight edge
        EXPECT_EQ(c.Pixel(2, 2), kWhite);   // cut off by the rounding
        EXPECT_EQ(c.Pixel(20, 15), kRed);
    }
}

TEST(RasterShapes, PolygonsFillUpToTheRightAndBottomEdges) {
    const Point square[] = {{1, 1}, {6, 1}, {6, 5}, {1, 5}};
    RasterCanvas c = Make(8, 7);
    c.SelectObject(Canvas::GetStockObject(StockObject::NullPen));
    c.SelectObject(c.CreateSolidBrush(kRed));
    // The fill covers x 1..5 and y 1..4: vertices at x 6 and y 5 are right and bottom edges and
    // are excluded.
    c.Polygon(square);
    EXPECT_EQ(Picture(c, kRed), Rows({
                                    "........",
                                    ".#####..",
                                    ".#####..",
                                    ".#####..",
                                    ".#####..",
                                    "........",
                                    "........",
                                }));
    // The pen's outline closes the figure and covers the edge points.
    RasterCanvas d = Make(8, 7);
    d.SelectObject(d.CreateSolidBrush(kRed));
    // The default one-pixel pen draws the closing edge from (1, 5) back to (1, 1) and the vertex
    // pixels at x 6 and y 5.
    d.Polygon(square);
    EXPECT_EQ(Picture(d, kBlack), Rows({
                                      "........",
                                      ".######.",
                                      ".#++++#.",
                                      ".#++++#.",
                                      ".#++++#.",
                                      ".######.",
                                      "........",
                                  }));

    // Two squares one in the other, drawn the same way round: a hole with
    // the alternate rule, filled with the winding rule.
    const Point nested[] = {{0, 0}, {12, 0}, {12, 12}, {0, 12}, {4, 4}, {8, 4}, {8, 8}, {4, 8}};
    // Two figures of four points each from the one array.
    const std::uint32_t counts[] = {4, 4};
    for (const int mode : {ALTERNATE, WINDING}) {
        SCOPED_TRACE(mode);
        RasterCanvas e = Make(12, 12);
        e.SelectObject(Canvas::GetStockObject(StockObject::NullPen));
        e.SelectObject(e.CreateSolidBrush(kRed));
        e.SetPolyFillMode(mode);
        EXPECT_TRUE(e.PolyPolygon(nested, counts));
        EXPECT_EQ(e.Pixel(1, 1), kRed);
        // Both squares run the same way, so the inner area is crossed twice: an even count is a
        // hole under ALTERNATE, and a winding number of 2 is filled under WINDING.
        EXPECT_EQ(e.Pixel(6, 6), mode == ALTERNATE ? kWhite : kRed);
    }
}

// --- clipping

TEST(RasterClip, TheRegionLimitsEveryPrimitive) {
    RasterCanvas c = Make(10, 6);
    // The clip is the rectangle 2..7 by 1..4 with a hole at 4..5 by 2..3.
    c.IntersectClipRect(2, 1, 8, 5);
    c.ExcludeClipRect(4, 2, 6, 4);
    c.SelectObject(Canvas::GetStockObject(StockObject::BlackBrush));
    c.PatBlt(0, 0, 10, 6, PATCOPY);
    // The two inversions cancel, so only clipped pixels matter and the picture is the same as
    // after PATCOPY.
    c.PatBlt(0, 0, 10, 6, DSTINVERT);
    c.PatBlt(0, 0, 10, 6, DSTINVERT);
    const std::string expected = Rows({
        "..........",
        "..######..",
        "..##..##..",
        "..##..##..",
        "..######..",
        "..........",
    });
    EXPECT_EQ(Picture(c, kBlack), expected);

    // Lines, shapes and bitmaps obey it too.
    RasterCanvas d = Make(10, 6);
    d.IntersectClipRect(2, 1, 8, 5);
    d.ExcludeClipRect(4, 2, 6, 4);
    for (int y = 0; y < 6; ++y) {
        d.MoveTo(0, y);
        // Each line runs across the whole width, and only the clipped parts reach the pixels.
        d.LineTo(10, y);
    }
    EXPECT_EQ(Picture(d, kBlack), expected);
    RasterCanvas e = Make(10, 6);
    // The same ring shape as four rectangles: top band, two side pieces and bottom band.
    const Rect region[] = {{2, 1, 8, 2}, {2, 2, 4, 4}, {6, 2, 8, 4}, {2, 4, 8, 5}};
    e.SelectClipRegion(region, RGN_COPY);
    Bitmap black(1, 1, 24);
    // One source pixel stretched over the whole canvas, then limited by the region.
    e.StretchDIBits(0, 0, 10, 6, 0, 0, 1, 1, black, SRCCOPY);
    EXPECT_EQ(Picture(e, kBlack), expected);
}

TEST(RasterClip, RestoringALevelRestoresItsClip) {
    RasterCanvas c = Make(6, 2);
    c.SelectObject(Canvas::GetStockObject(StockObject::BlackBrush));
    // SaveDC returns the level that RestoreDC must be given to come back to this state, clip
    // included.
    const int level = c.SaveDC();
    c.IntersectClipRect(0, 0, 2, 2);
    // Row 0 is clipped to x 0..1.
    c.PatBlt(0, 0, 6, 1, PATCOPY);
    c.RestoreDC(level);
    // After the restore the clip is gone again, so row 1 is fully black.
    c.PatBlt(0, 1, 6, 1, PATCOPY);
    EXPECT_EQ(Picture(c, kBlack), Rows({"##....", "######"}));

    // An empty region draws nothing; RGN_COPY of nothing lifts it.
    c.SelectObject(Canvas::GetStockObject(StockObject::WhiteBrush));
    // Left and right are both 3, giving an empty rectangle; intersecting with it leaves no
    // drawable pixel.
    c.IntersectClipRect(3, 0, 3, 2);
    c.PatBlt(0, 0, 6, 2, PATCOPY);
    EXPECT_EQ(c.Pixel(0, 1), kBlack);
    // An empty list with RGN_COPY removes the clip entirely rather than making it empty, so the
    // white fill then reaches every pixel.
    c.SelectClipRegion({}, RGN_COPY);
    c.PatBlt(0, 0, 6, 2, PATCOPY);
    EXPECT_EQ(Picture(c, kBlack), Rows({"......", "......"}));
}

// --- bitmaps

Bitmap Quadrants() {
    // Top-left red, top-right green, bottom-left blue, bottom-right black.
    Bitmap b(2, 2, 24);
    b.SetPixel(0, 0, kRed);
    b.SetPixel(1, 0, kGreen);
    b.SetPixel(0, 1, kBlue);
    b.SetPixel(1, 1, kBlack);
    return b;
}

TEST(RasterStretchDIBits, NearestPixelScalingAndMirroring) {
    const Bitmap q = Quadrants();
    RasterCanvas c = Make(12, 10);
    c.SetStretchBltMode(COLORONCOLOR);
    // Each source pixel becomes 4 x 3 device pixels: columns 1..4 and 5..8, rows 1..3 and 4..6.
    c.StretchDIBits(1, 1, 8, 6, 0, 0, 2, 2, q, SRCCOPY);
    EXPECT_EQ(Picture(c, kRed), Rows({
                                    "............",
                                    ".####++++...",
                                    ".####++++...",
                                    ".####++++...",
                                    ".++++++++...",
                                    ".++++++++...",
                                    ".++++++++...",
                                    "............",
                                    "............",
                                    "............",
                                }));
    EXPECT_EQ(c.Pixel(5, 1), kGreen);
    EXPECT_EQ(c.Pixel(1, 4), kBlue);
    EXPECT_EQ(c.Pixel(8, 6), kBlack);

    // Negative destination sizes mirror; the source rectangle picks a part.
    RasterCanvas m = Make(4, 4);
    // Starting at x 4 with width -4 mirrors left to right, so device (0, 0) shows source (1, 0)
    // green and (3, 3) shows source (0, 1) blue.
    m.StretchDIBits(4, 0, -4, 4, 0, 0, 2, 2, q, SRCCOPY);
    EXPECT_EQ(m.Pixel(0, 0), kGreen);
    EXPECT_EQ(m.Pixel(3, 3), kBlue);
    RasterCanvas part = Make(4, 4);
    part.StretchDIBits(0, 0, 4, 4, 1, 1, 1, 1, q, SRCCOPY);
    // Only the black source pixel (1, 1) is picked, so with black as the background InkBox finds
    // nothing.
    EXPECT_EQ(InkBox(part, kBlack), std::nullopt);

    // Shrinking by two keeps every other pixel.
    Bitmap stripes(8, 1, 24);
    // White at even x and black at odd; shrinking 8 to 4 keeps source pixels 0, 2, 4 and 6, all
    // white.
    for (int x = 0; x < 8; x += 2) stripes.SetPixel(x, 0, kWhite);
    RasterCanvas s = Make(4, 1, kRed);
    s.StretchDIBits(0, 0, 4, 1, 0, 0, 8, 1, stripes, SRCCOPY);
    EXPECT_EQ(Picture(s, kWhite), Rows({"####"}));
}

TEST(RasterStretchDIBits, HalftoneBlendsAndIndexedBitmapsUseTheirPalette) {
    // One bit per pixel with a two-entry palette: index 0 black, index 1 white.
    Bitmap two(2, 1, 1, {kBlack, kWhite});
    two.SetIndex(1, 0, 1);
    RasterCanvas c = Make(20, 1, kRed);
    c.SetStretchBltMode(HALFTONE);
    c.StretchDIBits(0, 0, 20, 1, 0, 0, 2, 1, two, SRCCOPY);
    EXPECT_EQ(c.Pixel(0, 0), kBlack);
    EXPECT_EQ(c.Pixel(19, 0), kWhite);
    // HALFTONE spreads two source pixels over 20, so the middle column falls between them and
    // blends.
    const ColorRef middle = c.Pixel(10, 0);
    EXPECT_GT(GetRValue(middle), 20);
    EXPECT_LT(GetRValue(middle), 235);
    EXPECT_EQ(GetRValue(middle), GetGValue(middle));  // grey

    // An 8-bit bitmap whose indexes are looked up in its own palette.
    Bitmap palette(2, 1, 8, {RGB(1, 2, 3), RGB(4, 5, 6)});
    palette.SetIndex(1, 0, 1);
    RasterCanvas p = Make(2, 1);
    p.StretchDIBits(0, 0, 2, 1, 0, 0, 2, 1, palette, SRCCOPY);
    EXPECT_EQ(p.Pixel(0, 0), RGB(1, 2, 3));
    EXPECT_EQ(p.Pixel(1, 0), RGB(4, 5, 6));
}

TEST(RasterStretchDIBits, RasterOperationsCombineBitByBit) {
    struct Case {
        const char* name;
        std::uint32_t rop;
        ColorRef expected;  // source 0x0F3355 on destination 0x3C3C3C
    };
    // Worked bitwise with source 0F,33,55 on destination 3C: XOR gives 33,0F,69; AND 0C,30,14; OR
    // 3F,3F,7D; NOT source F0,CC,AA; source AND the red brush FF,00,00 gives 0F,00,00.
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, RGB(0x0F, 0x33, 0x55)},
        {"SRCINVERT", 0x00660046, RGB(0x33, 0x0F, 0x69)},
        {"SRCAND", 0x008800C6, RGB(0x0C, 0x30, 0x14)},
        {"SRCPAINT", 0x00EE0086, RGB(0x3F, 0x3F, 0x7D)},
        {"NOTSRCCOPY", 0x00330008, RGB(0xF0, 0xCC, 0xAA)},
        {"MERGECOPY (S & P, red brush)", 0x00C000CA, RGB(0x0F, 0x00, 0x00)},
    };
    Bitmap source(1, 1, 24);
    source.SetPixel(0, 0, RGB(0x0F, 0x33, 0x55));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RasterCanvas c = Make(5, 3, RGB(0x3C, 0x3C, 0x3C));
        c.SelectObject(c.CreateSolidBrush(kRed));
        // The 1 x 1 source is stretched to x 1..3 of row 1.
        c.StretchDIBits(1, 1, 3, 1, 0, 0, 1, 1, source, k.rop);
        EXPECT_EQ(Picture(c, k.expected, RGB(0x3C, 0x3C, 0x3C)), Rows({".....", ".###.", "....."}));
    }
}

// --- text

class RasterText : public ::testing::Test {
  protected:
    // A font built from the same FontSystem and LogFont as the canvases use, so its metrics give
    // the expected positions without drawing.
    std::shared_ptr<const Font> mono_ = Fonts().CreateFont(kMono10);

    // The ink of one run of kMono10 drawn with an alignment.
    std::optional<Rect> Ink(std::u16string_view text, std::uint32_t align, int x = 40, int y = 40,
                            const int* dx = nullptr) {
        // A fresh page per call, large enough that the run at (40, 40) is not cut off in any
        // alignment case.
        RasterCanvas c = Make(120, 90);
        UseFont(c, kMono10);
        c.SetTextAlign(align);
        c.ExtTextOutW(x, y, 0, nullptr, text, dx);
        return InkBox(c);
    }
};

TEST_F(RasterText, TheGlyphSitsInItsCellInTheTextColour) {
    RasterCanvas c = Make(60, 60);
    UseFont(c, kMono10);
    c.ExtTextOutW(10, 20, 0, nullptr, u"H", nullptr);  // TA_TOP | TA_LEFT

    // The H's black box: its ABC widths across, cap height above the
    // baseline, which lies the ascent below the top.
    const AbcWidth abc = mono_->GetCharAbcWidths(U'H');
    // TA_TOP puts the cell's top at y 20, so the baseline is the ascent below it.
    const int baseline = 20 + mono_->Metrics().tmAscent;
    const int cap = static_cast<int>(mono_->OutlineMetrics().otmsCapEmHeight);
    const Rect expected{10 + abc.abcA, baseline - cap, 10 + abc.abcA + static_cast<int>(abc.abcB),
                        baseline};
    const auto ink = InkBox(c);
    ASSERT_TRUE(ink.has_value());
    // One pixel of slack on each edge covers anti-aliased partial pixels.
    ExpectNear(*ink, expected, 1);

    // Red over white: every ink pixel is red blended with white, and the
    // stems are strongly red (anti-aliased, they need not be whole pixels).
    const Rect all{0, 0, 60, 60};
    EXPECT_EQ(CountIf(c, all,
                      [](ColorRef p) {
                          // Red blended with white keeps R near 255 and equal G and B; any other
                          // colour would mean the wrong text colour or a wrong blend.
                          return p != kWhite &&
                                 !(GetRValue(p) >= 250 && GetGValue(p) == GetBValue(p));
                      }),
              0);
    // The two stems of the H run about a cap height each, so at least 2 * (cap - 1) pixels are
    // strongly red.
    EXPECT_GE(CountIf(c, all, [](ColorRef p) { return p != kWhite && GetGValue(p) < 100; }),
              2 * (cap - 1));
}

TEST_F(RasterText, AlignmentMovesTheInkByTheMetrics) {
    const int ascent = mono_->Metrics().tmAscent;
    const int descent = mono_->Metrics().tmDescent;
    const int advance = mono_->CharAdvance(U'H');
    const auto top = Ink(u"HH", TA_TOP | TA_LEFT);
    ASSERT_TRUE(top.has_value());
    struct Case {
        const char* name;
        std::uint32_t align;
        int dx, dy;
    };
    // Baseline moves the ink up by the ascent, bottom by ascent plus descent; right shifts left by
    // the run's width of two advances, centre by half of that, one advance.
    const Case cases[] = {
        {"baseline", TA_BASELINE, 0, -ascent},
        {"bottom", TA_BOTTOM, 0, -(ascent + descent)},
        {"right", TA_RIGHT, -2 * advance, 0},
        {"centre", TA_CENTER, -advance, 0},
        {"right baseline", TA_RIGHT | TA_BASELINE, -2 * advance, -ascent},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(Ink(u"HH", k.align), Shifted(*top, k.dx, k.dy));
    }
}

TEST_F(RasterText, GlyphsGoWhereTheAdvancesSay) {
    // With a dx array: each glyph at the sum of the ones before.
    RasterCanvas spaced = Make(100, 40);
    UseFont(spaced, kMono10);
    const int dx[] = {25, 9};
    // A at x 5, B at 5 + 25 = 30; the trailing 9 only sets the advance after B.
    spaced.ExtTextOutW(5, 5, 0, nullptr, u"AB", dx);
    RasterCanvas apart = Make(100, 40);
    UseFont(apart, kMono10);
    apart.ExtTextOutW(5, 5, 0, nullptr, u"A", nullptr);
    apart.ExtTextOutW(30, 5, 0, nullptr, u"B", nullptr);
    EXPECT_EQ(spaced.ToBitmap(), apart.ToBitmap());

    // Without one: the font's whole-pixel advances.
    RasterCanvas natural = Make(100, 40);
    UseFont(natural, kMono10);
    natural.ExtTextOutW(5, 5, 0, nullptr, u"AB", nullptr);
    RasterCanvas placed = Make(100, 40);
    UseFont(placed, kMono10);
    placed.ExtTextOutW(5, 5, 0, nullptr, u"A", nullptr);
    // Without dx the B starts one whole-pixel advance of A after the run's start.
    placed.ExtTextOutW(5 + mono_->CharAdvance(U'A'), 5, 0, nullptr, u"B", nullptr);
    EXPECT_EQ(natural.ToBitmap(), placed.ToBitmap());

    // Glyph indexes instead of characters.
    RasterCanvas indexed = Make(100, 40);
    UseFont(indexed, kMono10);
    const std::u16string glyphs{static_cast<char16_t>(mono_->GlyphIndex(U'A')),
                                static_cast<char16_t>(mono_->GlyphIndex(U'B'))};
    // ETO_GLYPH_INDEX makes each unit a glyph number, so these two units must draw the same as the
    // text "AB".
    indexed.ExtTextOutW(5, 5, ETO_GLYPH_INDEX, nullptr, glyphs, nullptr);
    EXPECT_EQ(indexed.ToBitmap(), natural.ToBitmap());

    // ETO_PDY: dx and dy pairs.
    RasterCanvas stepped = Make(100, 40);
    UseFont(stepped, kMono10);
    const int pdy[] = {25, 10, 9, 0};
    // With ETO_PDY each glyph takes an x and y step: A at (5, 5), B at (5 + 25, 5 + 10) = (30,
    // 15); the last pair is unused.
    stepped.ExtTextOutW(5, 5, ETO_PDY, nullptr, u"AB", pdy);
    RasterCanvas stairs = Make(100, 40);
    UseFont(stairs, kMono10);
    stairs.ExtTextOutW(5, 5, 0, nullptr, u"A", nullptr);
    stairs.ExtTextOutW(30, 15, 0, nullptr, u"B", nullptr);
    EXPECT_EQ(stepped.ToBitmap(), stairs.ToBitmap());

    // TA_UPDATECP: drawn at the current position, which moves on.
    RasterCanvas cp = Make(100, 40);
    UseFont(cp, kMono10);
    cp.SetTextAlign(TA_UPDATECP);
    cp.MoveTo(5, 5);
    const int one[] = {25};
    // The (77, 77) arguments are ignored: A goes at the current position (5, 5), which then moves
    // on by 25 to x 30 for B, as in the apart canvas.
    cp.ExtTextOutW(77, 77, 0, nullptr, u"A", one);
    cp.ExtTextOutW(77, 77, 0, nullptr, u"B", one);
    EXPECT_EQ(cp.ToBitmap(), apart.ToBitmap());
}

TEST_F(RasterText, BackgroundsAndClipping) {
    const int height = mono_->Metrics().tmHeight;
    const int width = 2 * mono_->CharAdvance(U'H');
    {
        // OPAQUE: the cell behind the run, exactly.
        RasterCanvas c = Make(60, 40);
        UseFont(c, kMono10);
        c.SetBkMode(OPAQUE);
        c.SetBkColor(kBlue);
        c.ExtTextOutW(10, 5, 0, nullptr, u"HH", nullptr);
        // The opaque background fills the text cell: two advances wide and tmHeight tall from the
        // top-left reference point.
        EXPECT_EQ(InkBox(c), (Rect{10, 5, 10 + width, 5 + height}));
        EXPECT_EQ(c.Pixel(10, 5), kBlue);
        EXPECT_EQ(c.Pixel(9 + width, 4 + height), kBlue);
    }
    {
        // ETO_OPAQUE fills its rectangle whatever the mode; ETO_CLIPPED
        // keeps the glyphs in it.
        RasterCanvas c = Make(60, 40);
        UseFont(c, kMono10);
        c.SetBkColor(kBlue);
        const Rect box{2, 3, 14, 30};
        // UseFont set TRANSPARENT, but ETO_OPAQUE fills the box anyway; ETO_CLIPPED cuts the four
        // H's from x 10 at x 14.
        c.ExtTextOutW(10, 5, ETO_OPAQUE | ETO_CLIPPED, &box, u"HHHH", nullptr);
        EXPECT_EQ(InkBox(c), box);
        EXPECT_EQ(c.Pixel(2, 3), kBlue);
        EXPECT_EQ(c.Pixel(13, 29), kBlue);
        // Enough glyph pixels inside the box show that text was drawn over the fill.
        EXPECT_GT(CountIf(c, box, [](ColorRef p) { return p != kBlue && GetRValue(p) > 200; }), 10);
        RasterCanvas unclipped = Make(60, 40);
        UseFont(unclipped, kMono10);
        unclipped.ExtTextOutW(10, 5, ETO_OPAQUE, &box, u"HHHH", nullptr);
        // Without ETO_CLIPPED the run from x 10 extends well past the box's right edge at 14.
        EXPECT_GT(InkBox(unclipped)->right, box.right);
    }
}

TEST_F(RasterText, UnderlineAndStrikeOutFromTheOutlineMetrics) {
    LogFont lf = kMono10;
    lf.underline = 1;
    lf.strikeOut = 1;
    const auto font = Fonts().CreateFont(lf);
    const OutlineTextMetric& otm = font->OutlineMetrics();
    RasterCanvas c = Make(60, 40);
    UseFont(c, lf, kBlack);
    c.SetTextAlign(TA_BASELINE);
    c.ExtTextOutW(10, 25, 0, nullptr, u"HH", nullptr);
    const int width = 2 * font->CharAdvance(U'H');
    // Positions are above the baseline and device y grows downwards, so each row is the baseline
    // minus the position.
    const int underline = 25 - otm.otmsUnderscorePosition;
    const int strike = 25 - otm.otmsStrikeoutPosition;
    for (int row : {underline, strike}) {
        SCOPED_TRACE(row);
        // Exactly the run's width is black in each row, with nothing before x 10 or at the first
        // column after the run.
        EXPECT_EQ(
            CountIf(c, {10, row, 10 + width, row + 1}, [](ColorRef p) { return p == kBlack; }),
            width);
        EXPECT_EQ(c.Pixel(9, row), kWhite);
        EXPECT_EQ(c.Pixel(10 + width, row), kWhite);
    }
}

TEST_F(RasterText, EscapementTurnsTheRun) {
    LogFont lf = kMono10;
    // Escapement is in tenths of a degree, so 900 turns the baseline a quarter turn
    // counter-clockwise.
    lf.escapement = 900;  // straight up
    RasterCanvas c = Make(80, 80);
    UseFont(c, lf);
    c.SetTextAlign(TA_BASELINE);
    c.ExtTextOutW(40, 70, 0, nullptr, u"HHHH", nullptr);
    const auto ink = InkBox(c);
    ASSERT_TRUE(ink.has_value());
    // Along the baseline upwards; the ascent to the left of it.
    const int length = 4 * mono_->CharAdvance(U'H');
    // Four glyphs along a vertical baseline make the ink taller than wide.
    EXPECT_GT(ink->Height(), ink->Width());
    EXPECT_GE(ink->top, 70 - length - 1);
    EXPECT_LE(ink->bottom, 71);
    // With the run turned, the ascent lies to the left of the baseline at x 40, and nothing goes
    // right of x 40.
    EXPECT_GE(ink->left, 40 - mono_->Metrics().tmAscent - 1);
    EXPECT_LE(ink->right, 41);
}

TEST_F(RasterText, SimulatedStyles) {
    // This family has no bold and no italic file.
    const LogFont regular = Lf(u"DejaVu Math TeX Gyre", -30);
    LogFont bold = regular;
    bold.weight = FW_BOLD;
    LogFont italic = regular;
    italic.italic = 1;
    // Both simulations must be in use, or the width and slant checks below would measure real bold
    // and italic faces.
    ASSERT_TRUE(Fonts().CreateFont(bold)->SimulatedBold());
    ASSERT_TRUE(Fonts().CreateFont(italic)->SimulatedItalic());
    const auto draw = [](const LogFont& lf) {
        // At the baseline: the face's win ascent is several ems high.
        RasterCanvas c = Make(60, 60);
        UseFont(c, lf, kBlack);
        c.SetTextAlign(TA_BASELINE);
        // TA_BASELINE at y 45 keeps the glyph on the 60-pixel page.
        c.ExtTextOutW(20, 45, 0, nullptr, u"l", nullptr);
        return c.ToBitmap();
    };
    const auto box = [](const Bitmap& b, int top, int bottom) {
        // Left and right of non-white pixels in rows top..bottom; an empty band gives left equal
        // to the width and right 0.
        int left = b.Width(), right = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < b.Width(); ++x) {
                if (b.GetPixel(x, y) == kWhite) continue;
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
        }
        return std::pair{left, right};
    };
    const Bitmap r = draw(regular), b = draw(bold), i = draw(italic);
    // Emboldening draws twice, a pixel apart: one pixel wider.
    EXPECT_EQ(box(b, 0, 60).first, box(r, 0, 60).first);
    // Same left edge, one more column on the right.
    EXPECT_EQ(box(b, 0, 60).second, box(r, 0, 60).second + 1);
    // The slant moves the top of the stem to the right of its foot.
    const auto top = box(i, 10, 25), foot = box(i, 35, 45);
    EXPECT_GT(top.first, foot.first + 2);
}

TEST_F(RasterText, NonAntialiasedQualityDrawsWholePixels) {
    // Small and huge (filled as outlines) glyphs: with the quality asked
    // every pixel is the text colour or the page, and the stems are still
    // there; the default quality leaves blended edges.
    for (const int em : {-13, -1100}) {
        SCOPED_TRACE(em);
        // A 1100-pixel em needs a 1400-pixel page to hold the glyphs.
        const int side = em < -1000 ? 1400 : 60;
        for (const bool solid : {true, false}) {
            LogFont lf = Lf(u"Liberation Mono", em);
            if (solid) lf.quality = NONANTIALIASED_QUALITY;
            RasterCanvas c = Make(side, side);
            UseFont(c, lf);
            // The underscore adds a horizontal bar next to the H's vertical stems.
            c.ExtTextOutW(0, 0, 0, nullptr, u"H_", nullptr);
            const Rect all{0, 0, side, side};
            const int blended =
                CountIf(c, all, [](ColorRef p) { return p != kWhite && p != kRed; });
            const int red = CountIf(c, all, [](ColorRef p) { return p == kRed; });
            if (solid) {
                EXPECT_EQ(blended, 0);
                // Thresholds check that the stems are still there: more than 20 red pixels at 13
                // pixels, more than 100000 at 1100.
                EXPECT_GT(red, em < -1000 ? 100000 : 20);
            } else {
                // Without the quality flag, the default anti-aliasing must leave blended edges.
                EXPECT_GT(blended, 0);
            }
        }
    }
}

TEST_F(RasterText, TheMappingScalesTheText) {
    const auto plain = Ink(u"H", TA_TOP, 10, 10);
    RasterCanvas c = Make(120, 90);
    UseFont(c, kMono10);
    c.SetMapMode(MM_ANISOTROPIC);
    // With the window extent left alone, a viewport extent of 2 doubles every logical unit on both
    // axes.
    c.SetViewportExtEx(2, 2);
    c.ExtTextOutW(10, 10, 0, nullptr, u"H", nullptr);
    const auto doubled = InkBox(c);
    ASSERT_TRUE(plain && doubled);
    // The reference point (10, 10) lands on (20, 20); the ink around it
    // doubles.
    ExpectNear(*doubled, {2 * plain->left, 2 * plain->top, 2 * plain->right, 2 * plain->bottom}, 2);

    // A map mode with y upwards moves the text but does not mirror it: a T
    // keeps its bar on top. 100 logical units are 10 mm, about 38 pixels.
    RasterCanvas metric = Make(120, 90);
    UseFont(metric, Lf(u"Liberation Mono", -100), kBlack);
    // MM_LOMETRIC units are 0.1 mm with y growing upwards, so logical y -20 lies 2 mm, about 7.6
    // pixels, below the page top.
    metric.SetMapMode(MM_LOMETRIC);
    metric.ExtTextOutW(20, -20, 0, nullptr, u"T", nullptr);
    const auto t = InkBox(metric);
    ASSERT_TRUE(t.has_value());
    // The em is 10 mm, about 37.8 pixels at 96 PPI; a cap height of about 0.6 em gives roughly 23,
    // give or take 6.
    EXPECT_NEAR(t->Height(), 38 * 0.6, 6);  // a cap height
    const auto dark = [&](int y) {
        return CountIf(metric, {0, y, 120, y + 1}, [](ColorRef p) { return Dark(p); });
    };
    // The T's bar is near the top of its ink, so the row just below the top has many more dark
    // pixels than a row near the bottom where only the stem is.
    EXPECT_GT(dark(t->top + 1), 3 * dark(t->bottom - 2));
}

// --- metafiles played onto the canvas

// A page of what the page writers draw: text runs with spacing, fills,
// shapes, lines and a bitmap.
void DrawPage(Canvas& c) {
    // Takes the abstract Canvas so the same calls can be recorded into a metafile or drawn
    // straight onto pixels.
    c.SelectObject(c.CreateSolidBrush(RGB(230, 240, 255)));
    c.PatBlt(0, 0, 200, 20, PATCOPY);
    c.SelectObject(c.CreateFont(kMono10));
    c.SetBkMode(TRANSPARENT);
    c.SetTextColor(RGB(0, 0, 128));
    const std::u16string line = u"int main() { return 0; }";
    // Fixed 8-pixel steps for each of the 24 characters, as a page writer passing a dx array
    // would.
    std::vector<int> dx(line.size(), 8);
    for (int row = 0; row < 5; ++row) c.ExtTextOutW(10, 25 + row * 15, 0, nullptr, line, dx.data());
    c.SetBkMode(OPAQUE);
    c.SetBkColor(RGB(255, 255, 0));
    // "// header" is nine characters, matching the nine 8-pixel steps; the temporary vector lives
    // until the call returns.
    c.ExtTextOutW(10, 3, 0, nullptr, u"// header", std::vector<int>(9, 8).data());
    c.SelectObject(c.CreatePen(PS_SOLID, 0, RGB(128, 0, 0)));
    c.SelectObject(c.CreateSolidBrush(RGB(0, 200, 0)));
    c.Rectangle(150, 30, 190, 60);
    c.Ellipse(150, 70, 190, 100);
    c.MoveTo(5, 110);
    c.LineTo(195, 110);
    const Point tri[] = {{20, 115}, {60, 115}, {40, 135}};
    c.Polygon(tri);
    Bitmap q = Quadrants();
    c.StretchDIBits(100, 115, 20, 20, 0, 0, 2, 2, q, SRCCOPY);
}

// Pixels whose channels differ by more than `tolerance`.
int Differences(const RasterCanvas& a, const RasterCanvas& b, int tolerance) {
    // Walks a's size; b must be at least as large, which holds for the canvases compared here.
    int n = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const ColorRef p = a.Pixel(x, y), q = b.Pixel(x, y);
            n += std::abs(GetRValue(p) - GetRValue(q)) > tolerance ||
                         std::abs(GetGValue(p) - GetGValue(q)) > tolerance ||
                         std::abs(GetBValue(p) - GetBValue(q)) > tolerance
                     ? 1
                     : 0;
        }
    }
    return n;
}

TEST(RasterMetafile, PlayedPageMatchesTheDirectDrawing) {
    // The recording frame matches the 200 x 140 page drawn directly.
    EmfRecorder recorder(Rect{0, 0, 200, 140});
    DrawPage(recorder);
    const EmfReader emf(recorder.Finish());

    RasterCanvas direct = Make(200, 140);
    DrawPage(direct);
    RasterCanvas played = Make(200, 140);
    // Played into the same rectangle size, so there is no scaling and the result must be
    // pixel-identical.
    EmfPlayer(emf).Play(played, {0, 0, 200, 140});
    EXPECT_EQ(played.ToBitmap(), direct.ToBitmap());

    // Stretched: as if drawn through a mapping of that scale.
    struct Scale {
        int num, denom;
    };
    for (const Scale k : {Scale{2, 1}, Scale{3, 2}}) {
        // Traced as the scale in percent: 200 and 150.
        SCOPED_TRACE(k.num * 100 / k.denom);
        // 2/1 gives 400 x 280 and 3/2 gives 300 x 210.
        const int width = 200 * k.num / k.denom, height = 140 * k.num / k.denom;
        RasterCanvas direct2 = Make(width, height);
        direct2.SetMapMode(MM_ANISOTROPIC);
        // A window extent of denom against a viewport extent of num scales logical units by num /
        // denom, as playback into the larger rectangle does.
        direct2.SetWindowExtEx(k.denom, k.denom);
        direct2.SetViewportExtEx(k.num, k.num);
        DrawPage(direct2);
        RasterCanvas played2 = Make(width, height);
        EmfPlayer(emf).Play(played2, {0, 0, width, height});
        // Up to one pixel in 2000 may differ by more than 24 in a channel: 56 pixels at 400 x 280.
        EXPECT_LE(Differences(played2, direct2, 24), width * height / 2000);
        // Compared with a blank page, over a tenth of the pixels must differ, so the played page
        // is not empty.
        EXPECT_GT(Differences(played2, Make(width, height), 48), width * height / 10);
    }
}

// --- robustness

TEST(RasterCanvas, FarAwayAndDegenerateInputDrawsSafely) {
    RasterCanvas c = Make(20, 20);
    c.SelectObject(c.CreateSolidBrush(kRed));
    // Two billion pixels away on each side: the line must be clipped without overflow and only row
    // 10 drawn.
    c.MoveTo(-2000000000, 10);
    c.LineTo(2000000000, 10);
    c.Ellipse(-2000000000, -2000000000, 2000000000, 2000000000);
    // A zero-sized rectangle.
    c.Rectangle(5, 5, 5, 5);
    // A pen two billion pixels wide, used by the next LineTo from the current position.
    c.SelectObject(c.CreatePen(PS_SOLID, 2000000000, kBlue));
    c.LineTo(0, 0);
    LogFont huge = kMono10;
    huge.height = -100000;
    c.SelectObject(c.CreateFont(huge));
    c.ExtTextOutW(0, 0, 0, nullptr, u"W", nullptr);
    LogFont odd = kMono10;
    odd.escapement = -123456789;
    odd.width = 2000000000;
    c.SelectObject(c.CreateFont(odd));
    c.ExtTextOutW(5, 5, 0, nullptr, u"Ø00xÜ00", nullptr);
    Bitmap one(1, 1, 24);
    // Huge destination sizes with a mirrored height, a negative source width and a source
    // rectangle outside the 1 x 1 bitmap.
    c.StretchDIBits(0, 0, 2000000000, -2000000000, 5, 5, -7, 3, one, 0x00660046);
    c.SetMapMode(MM_ANISOTROPIC);
    // The extents make one axis two billion times smaller and the other two billion times larger.
    c.SetWindowExtEx(2000000000, 1);
    c.SetViewportExtEx(1, 2000000000);
    // Every radial at the box's corner, so start and end coincide.
    c.Pie(0, 0, 10, 10, 0, 0, 0, 0);
    // A rotation whose cosine 0.6 and sine 0.8 come from a 3-4-5 triangle, then a shift of (3, 4).
    XForm turn{0.6f, 0.8f, -0.8f, 0.6f, 3, 4};
    // The map mode goes back to MM_TEXT before the rotation is set, so later calls see only the
    // world transform.
    c.SetMapMode(MM_TEXT);
    c.SetWorldTransform(turn);
    c.Chord(0, 0, 10, 10, 10, 5, 0, 5);
    c.StretchDIBits(0, 0, 10, 10, 0, 0, 1, 1, one, 0x00660046);
    c.PatBlt(0, 0, 10, 10, DSTINVERT);
    c.ExtTextOutW(5, 5, ETO_OPAQUE, nullptr, u"ab", nullptr);
    // Still drawing after all that.
    c.ModifyWorldTransform({}, MWT_IDENTITY);
    c.SelectObject(Canvas::GetStockObject(StockObject::BlackBrush));
    c.PatBlt(19, 19, 1, 1, PATCOPY);
    // The last pixel is still painted, so the canvas kept working after the extreme calls.
    EXPECT_EQ(c.Pixel(19, 19), kBlack);
}

}  // namespace
}  // namespace lumetra::gdi
