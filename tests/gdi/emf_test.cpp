/*
 * Tests the enhanced-metafile pipeline: EmfRecorder turns Canvas calls into record bytes,
 * EmfReader frames and decodes them, EmfPlayer replays records onto any Canvas, and DumpEmf prints
 * them. RecordBytes pins the exact bytes of each record. DrawScene drives the recorder's calls so
 * that a record, read, play, record round trip can be compared byte for byte. Hand-built files
 * made with Emf check records other programs write, framing and payload errors with their record
 * index and byte offset, play hooks, and stretched play. Framing is checked when the reader is
 * built; a record's payload is checked only when its accessor is called.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "log_canvas.h"
#include "platform/gdi/emf_dump.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "support/bytes.h"

namespace lumetra::gdi {
namespace {

using lumetra::testing::Bytes;
using lumetra::testing::Concat;
using lumetra::testing::Words;
using testing::LogCanvas;

// Sizes in bytes of the recorder's header record and of the closing EOF record, which frame every
// recording.
constexpr std::size_t kHeader = 108;
constexpr std::size_t kEof = 20;

// Raw bits of a float, as float fields appear inside records.
std::uint32_t F(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// Packs two 16-bit values into one word, the first in the low half. It is used both for 16-bit
// points and for pairs of UTF-16 characters.
std::uint32_t Pt16(int x, int y) {
    return static_cast<std::uint16_t>(x) | (static_cast<std::uint32_t>(y) << 16);
}

// The records a recording makes, without its header and EOF.
Bytes Body(const std::function<void(EmfRecorder&)>& draw) {
    // Records into a fresh recorder with no frame given, so each case starts from the default
    // state.
    EmfRecorder r;
    draw(r);
    const Bytes all = r.Finish();
    return Bytes(all.begin() + kHeader, all.end() - kEof);
}

// Reads four bytes at a byte offset in host order, for checking header fields.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(EmfRecorder, RecordBytes) {
    struct Case {
        const char* name;
        std::function<void(EmfRecorder&)> draw;
        Bytes expected;
    };
    // Each expected record starts with its type and its byte size, always a multiple of 4. PatBlt
    // becomes a BITBLT with no source bitmap: its inclusive bounds (1, 2, 3, 5) come from 3 × 4
    // pixels at (1, 2). It also carries an identity float transform and zeroed source fields.
    const Case cases[] = {
        {"SETMAPMODE", [](EmfRecorder& r) { r.SetMapMode(MM_ANISOTROPIC); }, Words({17, 12, 8})},
        {"SETWINDOWEXTEX",
         [](EmfRecorder& r) {
             // The map mode is set first, because extents are ignored in MM_TEXT; the expected
             // bytes hold both records.
             r.SetMapMode(MM_ANISOTROPIC);
             r.SetWindowExtEx(1440, 720);
         },
         Words({17, 12, 8, 9, 16, 1440, 720})},
        {"SETTEXTCOLOR", [](EmfRecorder& r) { r.SetTextColor(RGB(1, 2, 3)); },
         Words({24, 12, 0x030201})},
        {"SETBKMODE", [](EmfRecorder& r) { r.SetBkMode(TRANSPARENT); }, Words({18, 12, 1})},
        {"CREATEPEN", [](EmfRecorder& r) { r.CreatePen(PS_DASH, 2, 0xFF); },
         Words({38, 28, 1, PS_DASH, 2, 0, 0xFF})},
        {"EXTCREATEPEN",
         [](EmfRecorder& r) { r.CreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 4, 0x10); },
         Words({95, 52, 1, 52, 0, 52, 0, PS_GEOMETRIC | PS_ENDCAP_FLAT, 4, BS_SOLID, 0x10, 0, 0})},
        {"CREATEBRUSHINDIRECT and SELECTOBJECT",
         [](EmfRecorder& r) {
             // The created brush takes object index 1. Selecting a stock object writes its stock
             // index with the high bit set: 0x80000000 for the white brush at index 0.
             r.SelectObject(r.CreateSolidBrush(0xFF00));
             r.SelectObject(Canvas::GetStockObject(StockObject::WhiteBrush));
         },
         Words({39, 24, 1, BS_SOLID, 0xFF00, 0, 37, 12, 1, 37, 12, 0x80000000})},
        {"DELETEOBJECT",
         [](EmfRecorder& r) { r.DeleteObject(r.CreateSolidBrush(0)); },
         Words({39, 24, 1, 0, 0, 0, 40, 12, 1})},
        {"EXTCREATEFONTINDIRECTW",
         [](EmfRecorder& r) {
             // After the object index come the font fields. 0x01000001 packs italic 1 in its low
             // byte and a character set of 1 in its high byte. The face name fills a 64-byte
             // field: "Arial" and its terminator take 12 bytes and 52 zero bytes follow.
             LogFont f;
             f.height = -13;
             f.weight = FW_BOLD;
             f.italic = 1;
             f.faceName = u"Arial";
             r.CreateFont(f);
         },
         Concat({Words({82, 104, 1, static_cast<std::uint32_t>(-13), 0, 0, 0, 700,
                        0x01000001, 0, Pt16('A', 'r'), Pt16('i', 'a'), Pt16('l', 0)}),
                 Bytes(64 - 12, 0)})},
        {"MOVETOEX and LINETO",
         [](EmfRecorder& r) {
             r.MoveTo(3, 4);
             r.LineTo(5, 6);
         },
         Words({27, 16, 3, 4, 54, 16, 5, 6})},
        {"RECTANGLE", [](EmfRecorder& r) { r.Rectangle(1, 2, 3, 4); }, Words({43, 24, 1, 2, 3, 4})},
        {"ROUNDRECT", [](EmfRecorder& r) { r.RoundRect(1, 2, 3, 4, 5, 6); },
         Words({44, 32, 1, 2, 3, 4, 5, 6})},
        {"PIE", [](EmfRecorder& r) { r.Pie(1, 2, 3, 4, 5, 6, 7, 8); },
         Words({47, 40, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"POLYGON16",
         [](EmfRecorder& r) {
             // Points that fit 16 bits give POLYGON16: inclusive bounds (0, −10, 10, 0), a count
             // of 3, then one word per point.
             const Point p[] = {{0, 0}, {10, 0}, {0, -10}};
             r.Polygon(p);
         },
         Words({86, 40, 0, static_cast<std::uint32_t>(-10), 10, 0, 3, Pt16(0, 0), Pt16(10, 0),
                Pt16(0, -10)})},
        {"POLYLINE with 32-bit points",
         [](EmfRecorder& r) {
             // 70000 does not fit 16 bits, so the 32-bit POLYLINE record is written, with two
             // words per point.
             const Point p[] = {{0, 0}, {70000, 5}};
             r.Polyline(p);
         },
         Words({4, 44, 0, 0, 70000, 5, 2, 0, 0, 70000, 5})},
        {"POLYPOLYGON16",
         [](EmfRecorder& r) {
             // Counts 3 and 2 give two polygons and five points in all; the bounds (0, 0, 6, 5)
             // cover every point.
             const Point p[] = {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5}};
             const std::uint32_t counts[] = {3, 2};
             r.PolyPolygon(p, counts);
         },
         Words({91, 60, 0, 0, 6, 5, 2, 5, 3, 2, Pt16(0, 0), Pt16(1, 0), Pt16(1, 1), Pt16(5, 5),
                Pt16(6, 5)})},
        {"EXTTEXTOUTW",
         [](EmfRecorder& r) {
             // The fields are bounds, graphics mode, and two floats of 2540/96 hundredths of a
             // millimetre per pixel. Then come reference (10, 20), 2 characters at offset 76,
             // options, an empty rectangle written as 0, 0, −1, −1, spacing at offset 80, the
             // characters and the widths. The right bound 25 is 10 plus 7 and 8.
             const int dx[] = {7, 8};
             r.ExtTextOutW(10, 20, 0, nullptr, u"Ab", dx);
         },
         Words({84, 88, 10, 20, 25, 36, GM_COMPATIBLE, F(2540.0f / 96.0f), F(2540.0f / 96.0f),
                10, 20, 2, 76, 0, 0, 0, static_cast<std::uint32_t>(-1),
                static_cast<std::uint32_t>(-1), 80, Pt16('A', 'b'), 7, 8})},
        {"EXTTEXTOUTW, odd length, rectangle, no spacing",
         [](EmfRecorder& r) {
             // One UTF-16 character is padded to four bytes. With no spacing the spacing offset is
             // 0, and the record is 8 bytes shorter than the one above.
             const Rect box{1, 2, 3, 4};
             r.ExtTextOutW(0, 0, ETO_CLIPPED, &box, u"x", nullptr);
         },
         Words({84, 80, 0, 0, 8, 16, GM_COMPATIBLE, F(2540.0f / 96.0f), F(2540.0f / 96.0f), 0,
                0, 1, 76, ETO_CLIPPED, 1, 2, 3, 4, 0, Pt16('x', 0)})},
        {"BITBLT for PatBlt",
         [](EmfRecorder& r) { r.PatBlt(1, 2, 3, 4, PATCOPY); },
         Words({76, 100, 1, 2, 3, 5, 1, 2, 3, 4, PATCOPY, 0, 0, F(1), 0, 0, F(1), 0, 0, 0, 0, 0,
                0, 0, 0})},
        {"INTERSECTCLIPRECT", [](EmfRecorder& r) { r.IntersectClipRect(1, 2, 3, 4); },
         Words({30, 24, 1, 2, 3, 4})},
        {"EXTSELECTCLIPRGN",
         [](EmfRecorder& r) {
             // The region record holds its data size 48 and the mode. Then comes a 32-byte region
             // header (type 1, one rectangle, 16 bytes of rectangles, the bounds) and the
             // rectangle itself. An empty selection writes a 16-byte record with no region data.
             const Rect rect{1, 2, 3, 4};
             r.SelectClipRegion(std::span(&rect, 1), RGN_COPY);
             r.SelectClipRegion({}, RGN_COPY);
         },
         Words({75, 64, 48, RGN_COPY, 32, 1, 1, 16, 1, 2, 3, 4, 1, 2, 3, 4, 75, 16, 0, RGN_COPY})},
        {"SAVEDC and RESTOREDC",
         [](EmfRecorder& r) {
             // SAVEDC is a bare 8-byte record with no parameters.
             r.SaveDC();
             r.RestoreDC(-1);
             r.RestoreDC(-1);  // nothing to restore: no record
         },
         Words({33, 8, 34, 12, static_cast<std::uint32_t>(-1)})},
        {"SETWORLDTRANSFORM and MODIFYWORLDTRANSFORM",
         [](EmfRecorder& r) {
             r.SetWorldTransform({2, 0, 0, 2, 5, 6});
             // MWT_IDENTITY still writes a full transform, the identity that a default XForm
             // holds, followed by the mode.
             r.ModifyWorldTransform({}, MWT_IDENTITY);
         },
         Words({35, 32, F(2), 0, 0, F(2), F(5), F(6), 36, 36, F(1), 0, 0, F(1), 0, 0,
                MWT_IDENTITY})},
        {"STRETCHDIBITS",
         [](EmfRecorder& r) {
             // A 1 × 1 24-bit DIB is stretched onto 2 × 2. The record has bounds (0, 0, 1, 1), a 1
             // × 1 source, bitmap info at offset 80 (40 bytes), bits at 120 (4 bytes) and a
             // destination size of 2 × 2. The pixel's stored bytes are blue 0, green 0, red 0xFF
             // and a pad byte.
             Bitmap b(1, 1, 24);
             b.SetPixel(0, 0, RGB(255, 0, 0));
             r.StretchDIBits(0, 0, 2, 2, 0, 0, 1, 1, b, SRCCOPY);
         },
         Words({81, 124, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 80, 40, 120, 4, DIB_RGB_COLORS, SRCCOPY,
                2, 2, 40, 1, 1, 1 | (24 << 16), 0, 4, 0, 0, 0, 0, 0x00FF0000})},
        {"GDICOMMENT",
         [](EmfRecorder& r) {
             // The three data bytes are padded to a four-byte boundary, while the length field
             // keeps 3.
             const std::uint8_t data[] = {'a', 'b', 'c'};
             r.GdiComment(data);
         },
         Words({70, 16, 3, 'a' | ('b' << 8) | ('c' << 16)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = Body(c.draw);
        EXPECT_EQ(body, c.expected);
    }
}

TEST(EmfRecorder, HeaderIsFixedUpAtFinish) {
    // The frame is given here in pixels; the header's bounds still come from what was drawn.
    EmfRecorder r(Rect{0, 0, 100, 50});
    r.CreateSolidBrush(0);
    r.CreatePen(PS_SOLID, 1, 0);
    r.Rectangle(10, 10, 20, 20);
    const Bytes emf = r.Finish();
    // Brush 24 bytes, pen 28 and rectangle 24, between the 108-byte header and the 20-byte EOF.
    ASSERT_EQ(emf.size(), kHeader + 24 + 28 + 24 + kEof);  // brush, pen, rectangle
    EXPECT_EQ(U32(emf, 0), EMR_HEADER);
    EXPECT_EQ(U32(emf, 4), kHeader);
    // Bounds are inclusive device pixels, so the rectangle ending at 20 gives 19.
    EXPECT_EQ(Words({10, 10, 19, 19}), Bytes(emf.begin() + 8, emf.begin() + 24));  // bounds
    // Frame in .01 mm, inclusive: 100 px = 2645.8 -> 2646 - 1.
    EXPECT_EQ(Words({0, 0, 2645, 1322}), Bytes(emf.begin() + 24, emf.begin() + 40));
    EXPECT_EQ(U32(emf, 40), kEmfSignature);
    EXPECT_EQ(U32(emf, 44), kEmfVersion);
    // The total size, record count and handle count are filled in only when Finish runs.
    EXPECT_EQ(U32(emf, 48), emf.size());
    EXPECT_EQ(U32(emf, 52), 5u);  // header, two objects, rectangle, EOF
    EXPECT_EQ(U32(emf, 56), 3u);  // handles: entry 0 and two objects
    // The reference device is 1920 × 1440 pixels and 508 × 381 mm (1920 pixels at 96 per inch are
    // 508 mm). No pixel format or OpenGL follows, then the size again in micrometres.
    EXPECT_EQ(Words({1920, 1440, 508, 381, 0, 0, 0, 508000, 381000}),
              Bytes(emf.begin() + 72, emf.begin() + 108));
    // EOF has no palette entries, a palette offset of 16, and its own size 20 repeated as its last
    // word.
    EXPECT_EQ(Words({EMR_EOF, 20, 0, 16, 20}), Bytes(emf.end() - 20, emf.end()));
    // After Finish the recorder is closed: finishing again or drawing throws.
    EXPECT_THROW(r.Finish(), std::logic_error);
    EXPECT_THROW(r.Rectangle(0, 0, 1, 1), std::logic_error);
}

TEST(EmfRecorder, FrameFromBoundsOrNothing) {
    EmfRecorder drawn;
    // Window extent 2 over viewport extent 1 halves coordinates, so 20..41 covers device pixels 10
    // to 20.
    drawn.SetMapMode(MM_ANISOTROPIC);
    drawn.SetWindowExtEx(2, 2);
    drawn.SetViewportExtEx(1, 1);
    drawn.Rectangle(20, 20, 41, 41);  // device pixels 10..20
    const EmfReader a(drawn.Finish());
    EXPECT_EQ(a.Header().bounds, (Rect{10, 10, 20, 20}));
    // Without a given frame it comes from the bounds. 10 px × 2540/96 = 264.6 rounds to 265. The
    // inclusive right 20 ends at pixel 21, and 21 × 2540/96 = 555.6 rounds to 556, less 1 gives
    // 555.
    EXPECT_EQ(a.Header().frame, (Rect{265, 265, 555, 555}));

    EmfRecorder empty;
    const EmfReader b(empty.Finish());
    // With nothing drawn, bounds and frame are the empty rectangle (0, 0, −1, −1). The handle
    // count is the reserved entry 0 alone, and only the header and EOF are recorded.
    EXPECT_EQ(b.Header().bounds, (Rect{0, 0, -1, -1}));
    EXPECT_EQ(b.Header().frame, (Rect{0, 0, -1, -1}));
    EXPECT_EQ(b.Header().handles, 1);
    EXPECT_EQ(b.Records().size(), 2u);
}

// A bit of everything the recorder writes.
void DrawScene(Canvas& c) {
    // Mapping calls come after MM_ANISOTROPIC so the extent calls take effect; both scale calls
    // then double their extents.
    c.SetMapMode(MM_ANISOTROPIC);
    c.SetWindowOrgEx(-5, -5);
    c.SetWindowExtEx(1440, 1440);
    c.SetViewportExtEx(96, 96);
    c.SetViewportOrgEx(2, 3);
    c.ScaleWindowExtEx(2, 1, 2, 1);
    c.ScaleViewportExtEx(2, 1, 2, 1);
    c.SetTextColor(RGB(10, 20, 30));
    c.SetBkColor(RGB(40, 50, 60));
    c.SetBkMode(TRANSPARENT);
    c.SetTextAlign(TA_BASELINE | TA_UPDATECP);
    c.SetPolyFillMode(WINDING);
    c.SetROP2(R2_XORPEN);
    c.SetStretchBltMode(HALFTONE);
    c.SetMiterLimit(4.0f);
    // The level is kept so the scene can restore it at the end, after every created object is
    // deleted.
    const int level = c.SaveDC();
    c.SetWorldTransform({1, 0.5f, 0, 1, 10, 20});
    c.ModifyWorldTransform({2, 0, 0, 2, 0, 0}, MWT_RIGHTMULTIPLY);

    // A plain pen and a geometric pen with user style entries; the geometric one needs the
    // extended pen record seen in RecordBytes.
    const GdiHandle pen = c.CreatePen(PS_DOT, 0, RGB(1, 1, 1));
    LogPen fancy;
    fancy.style = PS_GEOMETRIC | PS_USERSTYLE | PS_JOIN_MITER;
    fancy.width = 7;
    fancy.color = RGB(9, 9, 9);
    fancy.styleEntries = {3, 1, 2};
    const GdiHandle fancyPen = c.CreatePen(fancy);
    LogBrush hatch;
    hatch.style = BS_HATCHED;
    hatch.hatch = HS_DIAGCROSS;
    hatch.color = RGB(200, 0, 0);
    const GdiHandle hatchBrush = c.CreateBrush(hatch);
    LogBrush mono;
    mono.style = BS_PATTERN;
    // Pattern brushes carry their bitmap through a shared pointer, so their pixels must be written
    // into the record and come back on reading.
    Bitmap monoBits(8, 8, 1);
    monoBits.SetIndex(3, 4, 1);
    mono.pattern = std::make_shared<const Bitmap>(monoBits);
    const GdiHandle monoBrush = c.CreateBrush(mono);
    LogBrush dib;
    dib.style = BS_DIBPATTERNPT;
    Bitmap dibBits(3, 2, 4, {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9)});
    dibBits.SetIndex(2, 1, 2);
    dib.pattern = std::make_shared<const Bitmap>(dibBits);
    const GdiHandle dibBrush = c.CreateBrush(dib);
    LogFont font;
    font.height = -16;
    font.escapement = 900;
    font.charSet = SYMBOL_CHARSET;
    font.faceName = u"Liberation Mono";
    const GdiHandle fontHandle = c.CreateFont(font);
    const GdiHandle palette = c.CreatePalette(LogPalette{{{1, 2, 3, 0}, {4, 5, 6, 1}}});

    c.SelectObject(pen);
    c.SelectObject(hatchBrush);
    c.SelectObject(fontHandle);
    c.SelectPalette(palette);
    c.MoveTo(1, 1);
    c.LineTo(30, 40);
    c.Rectangle(0, 0, 50, 60);
    c.RoundRect(0, 0, 50, 60, 8, 9);
    c.Ellipse(-10, -10, 10, 10);
    c.Arc(0, 0, 40, 40, 40, 20, 20, 0);
    c.Chord(0, 0, 40, 40, 40, 20, 20, 0);
    c.Pie(0, 0, 40, 40, 40, 20, 20, 0);
    c.SelectObject(fancyPen);
    c.SelectObject(monoBrush);
    const Point tri[] = {{0, 0}, {100, 0}, {50, -80}};
    c.Polygon(tri);
    c.Polyline(tri);
    const Point bezier[] = {{0, 0}, {10, 10}, {20, 10}, {30, 0}};
    c.PolyBezier(bezier);
    c.PolyBezierTo(std::span(bezier).subspan(1));
    c.PolylineTo(tri);
    // 100000 does not fit 16 bits, forcing the 32-bit point records, while the polyline points fit
    // 16 bits.
    const Point far[] = {{0, 0}, {100000, -100000}, {5, 5}};
    c.Polygon(far);
    const std::uint32_t counts[] = {2, 1 + 0 + 1};
    const Point lines[] = {{0, 0}, {5, 5}, {6, 6}, {9, 0}};
    c.PolyPolyline(lines, counts);
    c.PolyPolygon(far, std::span<const std::uint32_t>(counts + 0, 0));  // refused
    const std::uint32_t three[] = {3};
    c.PolyPolygon(far, three);
    c.SelectObject(dibBrush);
    // A negative width is passed on as given.
    c.PatBlt(5, 5, -10, 20, PATINVERT);
    // FillRect with a stock brush selects it for one blit and then puts the DIB brush back, which
    // the recording must show.
    c.FillRect({1, 2, 3, 4}, Canvas::GetStockObject(StockObject::GrayBrush));

    const int dx[] = {5, 6, 7};
    const int pdy[] = {5, 1, 6, 2, 7, 3};
    const Rect box{0, 0, 30, 10};
    // The text calls cover per-character spacing, a surrogate pair, ETO_PDY pairs with a clip box,
    // and an empty string with an opaque box.
    c.ExtTextOutW(3, 4, 0, nullptr, u"abc", dx);
    c.ExtTextOutW(3, 4, ETO_OPAQUE, &box, u"\u03A9x\U0001F600", nullptr);
    c.ExtTextOutW(3, 4, ETO_CLIPPED | ETO_PDY, &box, u"abc", pdy);
    c.ExtTextOutW(3, 4, ETO_OPAQUE, &box, u"", nullptr);

    Bitmap b1(9, 3, 1);
    b1.SetIndex(8, 2, 1);
    Bitmap b8(2, 2, 8, {RGB(255, 0, 0), RGB(0, 255, 0)});
    b8.SetIndex(1, 1, 1);
    Bitmap b24(3, 5, 24);
    b24.SetPixel(2, 4, RGB(1, 2, 3));
    Bitmap b32(1, 2, 32);
    b32.SetPixel(0, 1, RGB(4, 5, 6));
    // Each depth is blitted once; the 24-bit call uses a negative destination width and a source
    // starting at row 2.
    c.StretchDIBits(0, 0, 90, 30, 0, 0, 9, 3, b1, SRCCOPY);
    c.StretchDIBits(0, 0, 20, 20, 1, 0, 1, 2, b8, SRCCOPY);
    c.StretchDIBits(10, 10, -3, 5, 0, 2, 3, 3, b24, SRCCOPY);
    c.StretchDIBits(0, 0, 1, 2, 0, 0, 1, 2, b32, SRCCOPY);

    // The clip calls cover intersect, exclude, a region combined with RGN_AND, and clearing with
    // an empty RGN_COPY.
    c.IntersectClipRect(-100, -100, 500, 500);
    c.ExcludeClipRect(0, 0, 1, 1);
    const Rect region[] = {{0, 0, 10, 10}, {20, 20, 30, 30}};
    c.SelectClipRegion(region, RGN_AND);
    c.SelectClipRegion({}, RGN_COPY);
    const std::uint8_t comment[] = {'E', 'M', 'F', '+', 0, 1};
    c.GdiComment(comment);

    // Stock objects replace the created ones in the state before the created ones are deleted.
    c.SelectObject(Canvas::GetStockObject(StockObject::NullPen));
    c.SelectObject(Canvas::GetStockObject(StockObject::BlackBrush));
    c.SelectObject(Canvas::GetStockObject(StockObject::DefaultGuiFont));
    c.SelectPalette(Canvas::GetStockObject(StockObject::DefaultPalette));
    for (GdiHandle h : {pen, fancyPen, hatchBrush, monoBrush, dibBrush, fontHandle, palette}) {
        c.DeleteObject(h);
    }
    c.CreateSolidBrush(RGB(7, 7, 7));  // reuses index 1
    c.RestoreDC(level);
    c.SetMapMode(MM_TEXT);
}

TEST(EmfRoundTrip, RecorderReaderPlayerRecorderGivesTheSameRecords) {
    const Rect frame{0, 0, 400, 300};
    EmfRecorder first(frame);
    DrawScene(first);
    const Bytes a = first.Finish();

    const EmfReader reader(a);
    EmfRecorder second(frame);
    // Playing the reader's records into a second recorder with the same frame must reproduce the
    // first file byte for byte. On failure, both dumps are printed.
    EmfPlayer(reader).Play(second);
    const Bytes b = second.Finish();
    EXPECT_EQ(a, b) << "first:\n" << DumpEmf(a) << "second:\n" << DumpEmf(b);

    // Every record decodes, and the dump shows no error.
    EXPECT_EQ(DumpEmf(a).find("error"), std::string::npos) << DumpEmf(a);
    // The header's record count and byte total agree with what the reader framed.
    EXPECT_EQ(reader.Header().records, reader.Records().size());
    EXPECT_EQ(reader.Header().bytes, a.size());
}

TEST(EmfRoundTrip, ReaderGivesBackWhatWasRecorded) {
    EmfRecorder r;
    Bitmap picture(3, 2, 4, {RGB(0, 0, 0), RGB(10, 20, 30), RGB(200, 100, 50)});
    picture.SetIndex(0, 0, 1);
    picture.SetIndex(2, 1, 2);
    // Source origin (0, 1) and size 3 × 1 take the second of two rows counted from the top.
    r.StretchDIBits(1, 2, 30, 20, 0, 1, 3, 1, picture, SRCCOPY);
    LogBrush brush;
    brush.style = BS_DIBPATTERNPT;
    brush.pattern = std::make_shared<const Bitmap>(picture);
    r.CreateBrush(brush);
    const int dx[] = {9, 8};
    r.ExtTextOutW(4, 5, 0, nullptr, u"\u00e9z", dx);
    const EmfReader reader(r.Finish());
    // Header, blit, brush, text and EOF.
    ASSERT_EQ(reader.Records().size(), 5u);

    const EmfBlt blt = reader.Records()[1].Blt();
    ASSERT_TRUE(blt.bitmap.has_value());
    EXPECT_EQ(*blt.bitmap, picture);
    EXPECT_TRUE(blt.bottomUp);
    EXPECT_EQ(blt.src, (Point{0, 0}));  // row 1 of 2 counted from the bottom
    EXPECT_EQ(blt.destSize, (gdi::Size{30, 20}));

    const EmfCreateBrush b = reader.Records()[2].CreateBrush();
    EXPECT_EQ(b.brush, brush);

    const EmfText t = reader.Records()[3].Text();
    EXPECT_EQ(t.text, u"\u00e9z");
    EXPECT_EQ(t.dx, (std::vector<std::int32_t>{9, 8}));
    EXPECT_EQ(t.reference, (Point{4, 5}));

    // And the player hands the source rectangle back top-down.
    LogCanvas log;
    EmfPlayer(reader).Play(log);
    // The player turns the stored bottom-up source back into top-down coordinates: row 1 of the 3
    // × 2 bitmap.
    EXPECT_EQ(log.log[0], "dib (1,2) 30x20 src (0,1) 3x1 of 3x2");
}

// A metafile made of a 88-byte header, the given records and EOF.
Bytes Emf(std::initializer_list<Bytes> records) {
    Bytes body = Concat(records);
    const Bytes eof = Words({EMR_EOF, 20, 0, 16, 20});
    const std::uint32_t total = static_cast<std::uint32_t>(88 + body.size() + eof.size());
    // The header words are: type and size 88, bounds 0..99, frame 0..2645, signature, version and
    // total bytes. Then a record count of 0, a handle count of 10 with its reserved half 0, no
    // description and no palette. Last come the 1920 × 1440 pixel, 508 × 381 mm reference device.
    Bytes header = Words({EMR_HEADER,  88,    0, 0,  99, 99, 0, 0,    2645, 2645, kEmfSignature,
                          kEmfVersion, total, 0, 10, 0,  0,  0, 1920, 1440, 508,  381});
    return Concat({header, body, eof});
}

TEST(EmfReader, FramingErrors) {
    const Bytes good = Emf({Words({EMR_SETMAPMODE, 12, 1})});
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t index;
        std::size_t offset;
    };
    Bytes badSignature = good;
    // Byte 40 is the first byte of the signature field.
    badSignature[40] = 'X';
    Bytes zeroSize = good;
    zeroSize[92] = 0;  // the SETMAPMODE record's size
    Bytes oddSize = good;
    // 13 is not a multiple of 4.
    oddSize[92] = 13;
    Bytes pastEnd = good;
    // A 200-byte record runs past the end of the file.
    pastEnd[92] = 200;
    // A header record claiming only 8 bytes.
    Bytes shortHeader = Concat({Words({EMR_HEADER, 8}), Words({EMR_EOF, 20, 0, 16, 20})});
    // Each error reports the record index and byte offset where framing broke. Header faults are
    // at record 0, byte 0. Faults in the first record after the header are at record 1, byte 88. A
    // missing EOF shows at record 2, byte 100, where the 12-byte SETMAPMODE ends.
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"four bytes", Words({EMR_HEADER}), 0, 0},
        {"no header first", Words({EMR_EOF, 20, 0, 16, 20}), 0, 0},
        {"short header", shortHeader, 0, 0},
        {"signature", badSignature, 0, 0},
        {"zero size", zeroSize, 1, 88},
        {"size not a multiple of 4", oddSize, 1, 88},
        {"size past the end", pastEnd, 1, 88},
        {"no EOF", Bytes(good.begin(), good.end() - 20), 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EmfReader reader(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const EmfError& e) {
            EXPECT_EQ(e.RecordIndex(), c.index) << e.what();
            EXPECT_EQ(e.ByteOffset(), c.offset) << e.what();
        }
    }
    EXPECT_NO_THROW(EmfReader{good});

    // Every cut of a real file fails cleanly.
    EmfRecorder r;
    DrawScene(r);
    const Bytes scene = r.Finish();
    // Every third prefix of a full scene, the empty one included, must raise EmfError.
    for (std::size_t n = 0; n < scene.size(); n += 3) {
        EXPECT_THROW(EmfReader(std::span(scene.data(), n)), EmfError) << n;
    }
}

TEST(EmfReader, RecordErrors) {
    struct Case {
        const char* name;
        Bytes record;
        std::function<void(const EmfRecord&)> read;
    };
    const auto m1 = static_cast<std::uint32_t>(-1);
    // BITMAPINFOHEADER of a 2 x 2 24-bit DIB.
    const Bytes info24 = Words({40, 2, 2, 1 | (24 << 16), 0, 16, 0, 0, 0, 0});
    // Each record is framed correctly, so the reader accepts the file, but its payload contradicts
    // itself and the typed accessor must throw. Examples: 1000 points in a 32-byte record; a count
    // of 0xFFFFFFFF; one polygon of 2 points when the total says 1; character or spacing offsets
    // beyond the record; a region header claiming 9 rectangles with none present.
    const Case cases[] = {
        {"short SETMAPMODE", Words({EMR_SETMAPMODE, 8}), [](auto& r) { r.Value(); }},
        {"wrong accessor", Words({EMR_SETMAPMODE, 12, 1}), [](auto& r) { r.Poly(); }},
        {"too many points", Words({EMR_POLYGON16, 32, 0, 0, 0, 0, 1000, 0}),
         [](auto& r) { r.Poly(); }},
        {"points overflow", Words({EMR_POLYLINE, 28, 0, 0, 0, 0, m1}), [](auto& r) { r.Poly(); }},
        {"too many polygons", Words({EMR_POLYPOLYGON16, 36, 0, 0, 0, 0, m1, 0, 0}),
         [](auto& r) { r.PolyPoly(); }},
        {"counts do not add up", Words({EMR_POLYPOLYGON16, 40, 0, 0, 0, 0, 1, 1, 2, 0}),
         [](auto& r) { r.PolyPoly(); }},
        {"poly draw types cut", Words({EMR_POLYDRAW16, 36, 0, 0, 0, 0, 2, 0, 0}),
         [](auto& r) { r.PolyDraw(); }},
        {"text characters outside",
         Words({EMR_EXTTEXTOUTW, 80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 76, 0, 0, 0, 0, 0, 0, 0}),
         [](auto& r) { r.Text(); }},
        {"text offset outside",
         Words({EMR_EXTTEXTOUTW, 80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 400, 0, 0, 0, 0, 0, 0, 0}),
         [](auto& r) { r.Text(); }},
        {"spacing outside",
         Words({EMR_EXTTEXTOUTW, 80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 76, 0, 0, 0, 0, 0, 80, 0}),
         [](auto& r) { r.Text(); }},
        {"bitmap info outside",
         Words({EMR_STRETCHDIBITS, 80, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 80, 40, 120, 4, 0,
                SRCCOPY,           1,  1}),
         [](auto& r) { r.Blt(); }},
        {"bits short",
         Concat({Words({EMR_STRETCHDIBITS, 124, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, 4, 0,
                        SRCCOPY,           2,   2}),
                 info24, Words({0})}),
         [](auto& r) { r.Blt(); }},
        {"RLE bitmap",
         Concat({Words({EMR_STRETCHDIBITS, 124, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, 4, 0,
                        SRCCOPY,           2,   2}),
                 Words({40, 2, 2, 1 | (8 << 16), 1, 4, 0, 0, 0, 0}), Words({0})}),
         [](auto& r) { r.Blt(); }},
        {"huge bitmap",
         Concat({Words({EMR_STRETCHDIBITS, 124, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, 4, 0,
                        SRCCOPY,           2,   2}),
                 Words({40, 0x7FFFFFFF, 0x7FFFFFFF, 1 | (32 << 16), 0, 4, 0, 0, 0, 0}),
                 Words({0})}),
         [](auto& r) { r.Blt(); }},
        {"region count", Words({EMR_EXTSELECTCLIPRGN, 48, 32, 5, 32, 1, 9, 0, 0, 0, 0, 0}),
         [](auto& r) { r.ClipRegion(); }},
        {"region outside", Words({EMR_EXTSELECTCLIPRGN, 16, 32, 5}),
         [](auto& r) { r.ClipRegion(); }},
        {"fill region outside", Words({EMR_FILLRGN, 32, 0, 0, 0, 0, 64, 1}),
         [](auto& r) { r.FillRgn(); }},
        {"palette count", Words({EMR_CREATEPALETTE, 16, 1, 0x00FF0300}),
         [](auto& r) { r.CreatePalette(); }},
        {"pen style entries",
         Words({EMR_EXTCREATEPEN, 52, 1, 0, 0, 0, 0, PS_USERSTYLE, 1, 0, 0, 0, 5}),
         [](auto& r) { r.CreatePen(); }},
        {"pattern brush without bitmap",
         Words({EMR_CREATEDIBPATTERNBRUSHPT, 32, 1, 0, 32, 0, 32, 0}),
         [](auto& r) { r.CreateBrush(); }},
        {"short font", Words({EMR_EXTCREATEFONTINDIRECTW, 16, 1, 0}),
         [](auto& r) { r.CreateFont(); }},
        {"comment size", Words({EMR_GDICOMMENT, 12, 1}), [](auto& r) { r.Comment(); }},
        {"short transform", Words({EMR_MODIFYWORLDTRANSFORM, 32, 0, 0, 0, 0, 0, 0}),
         [](auto& r) { r.Transform(); }},
        {"description outside", Bytes(), [](auto& r) { r.Header(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.record.empty()) {
            // A header whose description points past it.
            Bytes emf = Emf({});
            // 5 UTF-16 characters starting at byte 80 would end at byte 90, past the 88-byte
            // header.
            emf[60] = 5;   // nDescription
            emf[64] = 80;  // offDescription
            EXPECT_THROW(EmfReader{emf}, EmfError);
            continue;
        }
        // Emf wraps the case between a header and EOF, so it is record 1 at byte 88.
        const EmfReader reader(Emf({c.record}));
        ASSERT_EQ(reader.Records().size(), 3u);
        try {
            // The accessor must throw, naming record 1 at byte 88. The dumper, which is run only
            // for types it decodes, must report "error" instead of throwing.
            c.read(reader.Records()[1]);
            ADD_FAILURE() << "read";
        } catch (const EmfError& e) {
            EXPECT_EQ(e.RecordIndex(), 1u);
            EXPECT_EQ(e.ByteOffset(), 88u);
            EXPECT_NE(std::string(e.what()).find("EMF record 1 at byte 88"), std::string::npos)
                << e.what();
        }
        // The dumper reports instead of throwing.
        if (std::string(c.name) != "wrong accessor")
            EXPECT_NE(DumpEmf(Emf({c.record})).find("error"), std::string::npos);
    }
}

// Records our recorder never writes, as other programs write them.
TEST(EmfPlayer, ForeignRecords) {
    const Bytes emf = Emf({
        // header-less tricks first: an unknown record and path records pass.
        Words({200, 12, 7}), Words({EMR_BEGINPATH, 8}), Words({EMR_FILLPATH, 24, 0, 0, 1, 1}),
        // a brush at object index 7, selected, used by a pattern blit
        Words({EMR_CREATEBRUSHINDIRECT, 24, 7, BS_SOLID, 0x123456, 0}),
        Words({EMR_SELECTOBJECT, 12, 7}),
        Words({EMR_BITBLT, 100, 0, 0,    0, 0, 1, 2, 3, 4, PATCOPY, 0, 0,
               F(1),       0,   0, F(1), 0, 0, 0, 0, 0, 0, 0,       0}),
        // POLYPOLYGON16 of a triangle and a line pair
        Words({EMR_POLYPOLYGON16, 60, 0, 0, 9, 9, 2, 5, 3, 2, Pt16(0, 0), Pt16(9, 0), Pt16(9, 9),
               Pt16(1, 1), Pt16(2, 2)}),
        // POLYDRAW16: move, line, Bézier closing the figure
        Words({EMR_POLYDRAW16, 56, 0, 0, 9, 9, 5, Pt16(1, 1), Pt16(5, 1), Pt16(6, 2), Pt16(7, 3),
               Pt16(8, 4), PT_MOVETO | (PT_LINETO << 8) | (PT_BEZIERTO << 16) | (PT_BEZIERTO << 24),
               PT_BEZIERTO | PT_CLOSEFIGURE}),
        // EXTTEXTOUTA in Windows-1252 with ETO_NO_RECT: no rectangle field
        Words({EMR_EXTTEXTOUTA, 72, 0, 0, 0, 0, GM_COMPATIBLE, 0, 0, 5, 6, 2, 60, ETO_NO_RECT, 64,
               0x80 | ('x' << 8), 10, 11}),
        // FILLRGN with two rectangles and the brush at index 7
        Words(
            {EMR_FILLRGN, 96, 0, 0, 9, 9, 64, 7, 32, 1, 2, 32, 0, 0, 9, 9, 0, 0, 1, 1, 5, 5, 9, 9}),
        // BITBLT with a 1 x 1 DIB in an OS/2 core header, the source rectangle
        // larger than the bitmap
        Concat({Words({EMR_BITBLT, 124, 0, 0,    0, 0, 3, 3, 2,   2,      SRCCOPY, 0, 0,
                       F(1),       0,   0, F(1), 0, 0, 0, 0, 100, 12 + 6, 118,     4}),
                Words({12, 1 | (1 << 16), 1 | (1 << 16)}), Bytes{0, 0, 0, 255, 255, 255},
                Bytes{0x80, 0, 0, 0, 0, 0}}),
        Words({EMR_DELETEOBJECT, 12, 7}), Words({EMR_SELECTOBJECT, 12, 7}),  // gone: nothing
    });
    // The ANSI text byte 0x80 is converted through Windows-1252 rather than copied, so the logged
    // character differs from the stored byte.
    const EmfReader reader(emf);
    LogCanvas log;
    EmfPlayer(reader).Play(log);
    // The PATCOPY blit without a bitmap uses the selected brush, 0x123456 = 1193046. The POLYDRAW
    // moves to (1, 1), draws a line to (5, 1) and a Bézier through the next three points, and its
    // close flag adds the line back to (1, 1). FILLRGN becomes one pattern blit per rectangle. The
    // DIB blit's 2 × 2 source is cut to the 1 × 1 bitmap.
    const std::vector<std::string> expected = {
        "patblt (1,2) 3x4 brush 1193046 rop 15728673",
        "poly5 (0,0) (9,0) (9,9) (1,1) (2,2) counts 3 2",
        "line (1,1)-(5,1) dev (5,1)",
        "poly4 (6,2) (7,3) (8,4) counts 3",
        "line (8,4)-(1,1) dev (1,1)",
        "text (5,6) \"\xAC"
        "x\" dx 10 11 dev (5,6)",
        "patblt (0,0) 1x1 brush 1193046 rop 15728673",
        "patblt (5,5) 4x4 brush 1193046 rop 15728673",
        "dib (3,3) 2x2 src (0,0) 1x1 of 1x1",
    };
    EXPECT_EQ(log.log, expected) << DumpEmf(emf);
    EXPECT_EQ(log.State().brush.color, 0x123456u);  // deleted, still selected
}

// A canvas's own reading of the records the player has no call for, in
// their place among the others, and an end before the last record.
TEST(EmfPlayer, HooksGetTheRecordsWithoutACallAndEndThePlay) {
    const Bytes emf = Emf({
        Words({200, 12, 7}),
        Words({EMR_BEGINPATH, 8}),
        Words({EMR_RECTANGLE, 24, 1, 2, 3, 4}),
        Words({EMR_ENDPATH, 8}),
        Words({EMR_SETARCDIRECTION, 12, 2}),
        Words({EMR_RECTANGLE, 24, 5, 6, 7, 8}),
    });
    // The hooks write into the canvas's log, so the order of the two shows.
    struct Hooks : EmfPlayHooks {
        std::size_t goOn = 0;  // records to play
        std::vector<std::string>* log = nullptr;
        // GoOn is asked before every record, the header included, and false ends the play there.
        // With 4, the header, the unknown record, BEGINPATH and the first rectangle go through.
        bool GoOn() override {
            if (goOn == 0) return false;
            --goOn;
            return true;
        }
        // Gets each record the player has no canvas call for, in its place among the played ones.
        void Unplayed(const EmfRecord& r) override {
            log->push_back("unplayed " + std::to_string(r.Type()));
        }
    };
    const std::vector<std::string> all = {
        "unplayed 1",  // the header
        "unplayed 200",
        "unplayed 59",  // EMR_BEGINPATH
        "rectangle [1,2,3,4]",
        "unplayed 60",  // EMR_ENDPATH
        "unplayed 57",  // EMR_SETARCDIRECTION
        "rectangle [5,6,7,8]",
    };
    const EmfReader reader(emf);
    // 1000 plays everything, 4 stops partway, and 0 plays nothing.
    for (const std::size_t goOn : {std::size_t{1000}, std::size_t{4}, std::size_t{0}}) {
        SCOPED_TRACE(goOn);
        LogCanvas log;
        Hooks hooks;
        hooks.goOn = goOn;
        hooks.log = &log.log;
        EmfPlayer(reader).Play(log, hooks);
        // Drops the device coordinates from the rectangle lines so they match the short expected
        // lines.
        for (std::string& line : log.log) line = line.substr(0, line.find(" dev"));
        const std::vector<std::string> expected(
            all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(goOn, all.size())));
        EXPECT_EQ(log.log, expected);
    }
}

TEST(EmfPlayer, StretchedPlayMapsTheFrameOntoTheDestination) {
    // Frame 0..2645 (.01 mm, inclusive) is 100 pixels.
    const EmfReader reader(Emf({
        Words({EMR_SETMAPMODE, 12, MM_ANISOTROPIC}),
        Words({EMR_SETWINDOWEXTEX, 16, 2, 2}),
        Words({EMR_SETVIEWPORTEXTEX, 16, 1, 1}),
        Words({EMR_RECTANGLE, 24, 20, 20, 40, 40}),                  // device 10..20
        Words({EMR_RESTOREDC, 12, static_cast<std::uint32_t>(-1)}),  // not its own level
        Words({EMR_SAVEDC, 8}),
        Words({EMR_SETTEXTCOLOR, 12, 5}),
        Words({EMR_RESTOREDC, 12, 1}),
    }));
    // The inclusive frame 0..2645 in hundredths of a millimetre is 100 pixels on each axis.
    EXPECT_EQ(EmfPlayer(reader).FramePixels(), (Rect{0, 0, 100, 100}));

    LogCanvas log;
    log.SetTextColor(9);
    log.SaveDC();  // the caller's own level survives the metafile
    // A 200 × 100 destination from the 100 × 100 frame doubles x only. Device 10..20 goes to 50 +
    // 20 = 70 through 50 + 40 = 90, and y stays 10..20.
    EmfPlayer(reader).Play(log, {50, 0, 250, 100});
    ASSERT_EQ(log.log.size(), 1u);
    EXPECT_EQ(log.log[0], "rectangle [20,20,40,40] dev [70,10,90,20]");
    // After play the caller's save level 1, its text colour 9, MM_TEXT and the identity world
    // transform are all back, whatever the metafile's own SAVEDC and RESTOREDC did.
    EXPECT_EQ(log.SaveLevel(), 1);
    EXPECT_EQ(log.State().textColor, 9u);
    EXPECT_EQ(log.State().mapMode, MM_TEXT);
    EXPECT_EQ(log.State().world, XForm{});
}

TEST(EmfPlayer, StretchedIntoAnotherMetafile) {
    EmfRecorder page(Rect{0, 0, 100, 100});
    page.Rectangle(10, 10, 20, 20);
    const EmfReader reader(page.Finish());

    EmfRecorder bigger(Rect{0, 0, 200, 200});
    // Playing a 100-pixel frame into 200 pixels is recorded as SAVEDC, a world transform scaling
    // by 2, the rectangle, and RESTOREDC.
    EmfPlayer(reader).Play(bigger, {0, 0, 200, 200});
    const Bytes out = bigger.Finish();
    const EmfReader result(out);
    // Device 10..20 doubled is 20..40, so the inclusive bounds end at 39.
    EXPECT_EQ(result.Header().bounds, (Rect{20, 20, 39, 39})) << DumpEmf(out);
    std::vector<std::uint32_t> types;
    for (const EmfRecord& r : result.Records()) types.push_back(r.Type());
    EXPECT_EQ(types, (std::vector<std::uint32_t>{EMR_HEADER, EMR_SAVEDC, EMR_SETWORLDTRANSFORM,
                                                 EMR_RECTANGLE, EMR_RESTOREDC, EMR_EOF}))
        << DumpEmf(out);
    EXPECT_EQ(result.Records()[2].Transform().xform, (XForm{2, 0, 0, 2, 0, 0}));
}

}  // namespace
}  // namespace lumetra::gdi
