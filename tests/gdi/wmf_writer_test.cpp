/*
 * Checks that ConvertEmfToWmf turns recordings made with EmfRecorder into Windows metafiles whose
 * header and records follow the [MS-WMF] layout. Records walks the output and checks its framing
 * as it goes. Body removes the three mapping records and the EOF so each case compares only what
 * its drawing produced. Spliced inserts raw EMF records that the recorder has no call for.
 * CheckObjectUse replays creation, selection, deletion and save levels against the object table,
 * and the ReadBack fixture renders a sample page with wmf2svg and measures the SVG it produces.
 */
#include "platform/gdi/wmf_writer.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::gdi {
namespace {

using lumetra::testing::Bytes;
using lumetra::testing::Concat;
using lumetra::testing::Words;
namespace fs = std::filesystem;

// [MS-WMF] record functions the tests name.
enum : std::uint16_t {
    EOF_ = 0x0000,
    SAVEDC = 0x001E,
    SETBKMODE = 0x0102,
    SETMAPMODE = 0x0103,
    RESTOREDC = 0x0127,
    SELECTOBJECT = 0x012D,
    SETTEXTALIGN = 0x012E,
    DELETEOBJECT = 0x01F0,
    SETTEXTCOLOR = 0x0209,
    SETWINDOWORG = 0x020B,
    SETWINDOWEXT = 0x020C,
    LINETO = 0x0213,
    MOVETO = 0x0214,
    CREATEPEN = 0x02FA,
    CREATEFONT = 0x02FB,
    CREATEBRUSH = 0x02FC,
    POLYGON = 0x0324,
    POLYLINE = 0x0325,
    EXCLUDECLIP = 0x0415,
    INTERSECTCLIP = 0x0416,
    ELLIPSE = 0x0418,
    RECTANGLE = 0x041B,
    POLYPOLYGON = 0x0538,
    PATBLT = 0x061D,
    EXTTEXTOUT = 0x0A32,
    STRETCHDIB = 0x0F43,
};

// One record as the format's tables show it: function and parameter words.
struct Rec {
    // The record's function word, taken from bytes 4 and 5 of the record; the size field in front
    // of it is not kept, because Records checks it while walking.
    std::uint16_t function = 0;
    // Parameter words in file order after the size and function; a record of n words has n - 3 of
    // them.
    std::vector<std::uint16_t> words;
    // Defaulted equality compares the function and every word, which lets EXPECT_EQ compare single
    // records and whole vectors of them.
    friend bool operator==(const Rec&, const Rec&) = default;
};

// Prints a record as a hexadecimal function followed by decimal words, e.g. 0x041B{40,30,20,10},
// so failure messages show readable records instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Rec& r) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X{", r.function);
    os << buf;
    for (std::size_t i = 0; i < r.words.size(); ++i) os << (i ? "," : "") << r.words[i];
    return os << "}";
}

// Builds an expected record from plain ints, each truncated to 16 bits, so negative values wrap:
// -16 becomes 0xFFF0 and -32768 becomes 0x8000, the same words the writer stores for signed
// values.
Rec R(std::uint16_t function, std::vector<int> words = {}) {
    Rec r{function, {}};
    for (int w : words) r.words.push_back(static_cast<std::uint16_t>(w));
    return r;
}

// Bytes as little-endian words, padded with a zero byte.
std::vector<int> Text(std::string_view bytes) {
    std::vector<int> out;
    // Pairs bytes low byte first: "Hi" gives 0x48 | 0x69 << 8 = 0x6948, and an odd length such as
    // "A" ends with 0x0041 because the missing high byte counts as zero.
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const int lo = static_cast<unsigned char>(bytes[i]);
        const int hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        out.push_back(lo | (hi << 8));
    }
    return out;
}

// Concatenates word lists so a record's fixed fields, its text and its spacing array can be
// written as separate pieces.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Little-endian field readers; at() throws std::out_of_range instead of reading past the buffer
// when a field would overrun it.
std::uint16_t U16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// Every record of a WMF after its header, checking the framing on the way:
// sizes inside the file, the last record META_EOF, the header's size and
// largest record right.
std::vector<Rec> Records(const Bytes& wmf) {
    std::vector<Rec> out;
    // An 18-byte header plus a 3-word EOF record is the smallest whole file, so anything shorter
    // is reported and yields no records.
    EXPECT_GE(wmf.size(), 18u + 6u);
    if (wmf.size() < 24) return out;
    // Header bytes 6 to 9 hold the file size in 16-bit words; doubling that must give the byte
    // length.
    EXPECT_EQ(U32(wmf, 6) * 2ull, wmf.size()) << "header size";
    // Tracks the longest record seen, which the header must repeat in bytes 12 to 15.
    std::uint32_t largest = 0;
    for (std::size_t at = 18; at < wmf.size();) {
        // Each record starts with its own size in words, counting the 4-byte size and 2-byte
        // function, so 3 is the smallest legal size.
        const std::uint32_t words = U32(wmf, at);
        EXPECT_GE(words, 3u);
        EXPECT_LE(at + words * 2ull, wmf.size());
        // Stopping keeps a zero size from looping forever and an oversized one from reading off
        // the buffer; the EXPECTs above have already reported the fault.
        if (words < 3 || at + words * 2ull > wmf.size()) break;
        largest = std::max(largest, words);
        Rec r{U16(wmf, at + 4), {}};
        // Parameters begin at word 3 of the record, so i runs from 3 to words - 1.
        for (std::uint32_t i = 3; i < words; ++i) r.words.push_back(U16(wmf, at + 2 * i));
        out.push_back(r);
        at += words * 2ull;
    }
    EXPECT_EQ(U32(wmf, 12), largest) << "largest record";
    EXPECT_FALSE(out.empty());
    if (!out.empty()) {
        // The walk must end on a bare EOF record that has no parameters.
        EXPECT_EQ(out.back(), R(EOF_));
    }
    return out;
}

// Default EMF frame for the drawing cases; with it, recorder coordinates come out unscaled, e.g.
// Rectangle(10, 20, 30, 40) gives RECTANGLE {40, 30, 20, 10}.
constexpr Rect kFrame{0, 0, 100, 100};

// Records a drawing into a fresh recorder over the given frame and returns the finished EMF bytes.
Bytes Record(const std::function<void(EmfRecorder&)>& draw, Rect frame = kFrame) {
    EmfRecorder r(frame);
    draw(r);
    return r.Finish();
}

// The records a drawing gives, without the mapping at the start and the EOF.
std::vector<Rec> Body(const std::function<void(EmfRecorder&)>& draw) {
    // Records has already checked the framing and the EOF, so only the count remains to be checked
    // here.
    std::vector<Rec> all = Records(ConvertEmfToWmf(Record(draw)));
    EXPECT_GE(all.size(), 4u);
    if (all.size() < 4) return {};
    // The first three records are SETMAPMODE, SETWINDOWORG and SETWINDOWEXT, as HeaderAndMapping
    // shows; removing them and the EOF leaves only the drawing's own records.
    return std::vector<Rec>(all.begin() + 3, all.end() - 1);
}

// A font given only a face, a height and a character set; the expected CREATEFONT records for such
// fonts carry 400 in their fifth word and zeros in the unset fields.
LogFont Font(std::u16string face, int height, std::uint8_t charSet = DEFAULT_CHARSET) {
    LogFont f;
    f.faceName = std::move(face);
    f.height = height;
    f.charSet = charSet;
    return f;
}

// The default pen and brush, as the first drawing with them selects them.
const Rec kBlackPen = R(CREATEPEN, {0, 0, 0, 0, 0});
// Style 0 with the colour split over two words: red and green in the low word (0xFFFF), blue in
// the high word (0x00FF).
const Rec kWhiteBrush = R(CREATEBRUSH, {0, 0xFFFF, 0x00FF, 0});

TEST(WmfWriter, HeaderAndMapping) {
    // A frame 200 wide and 100 high with nothing drawn gives 9 + 4 + 5 + 5 + 3 = 26 words, and the
    // window extent is written y first, as 100 then 200.
    const Bytes wmf = ConvertEmfToWmf(Record([](EmfRecorder&) {}, Rect{0, 0, 200, 100}));
    const Bytes expected = {
        1,  0, 9, 0, 0x00, 0x03,                  // memory metafile, 9 header words, version 3.0
        26, 0, 0, 0,                              // 26 words in all
        0,  0,                                    // no objects
        5,  0, 0, 0,                              // the largest record: 5 words
        0,  0,                                    // unused
        4,  0, 0, 0, 0x03, 0x01, 8,   0,          // META_SETMAPMODE MM_ANISOTROPIC
        5,  0, 0, 0, 0x0B, 0x02, 0,   0, 0,   0,  // META_SETWINDOWORG 0, 0
        5,  0, 0, 0, 0x0C, 0x02, 100, 0, 200, 0,  // META_SETWINDOWEXT y 100, x 200
        3,  0, 0, 0, 0,    0};                    // META_EOF
    // Compares the whole byte image, so any change to a header field or to record order fails
    // here.
    EXPECT_EQ(wmf, expected);
}

TEST(WmfWriter, RecordsOfDrawings) {
    // Each case pairs a drawing with the records Body should give for it; the name is streamed
    // into the failure message to identify the case.
    struct Case {
        const char* name;
        std::function<void(EmfRecorder&)> draw;
        std::vector<Rec> expected;
    };
    const std::vector<Case> cases = {
        {"a filled rectangle",
         [](EmfRecorder& r) {
             // Creating or selecting an object writes nothing yet: the default pen (index 0) and
             // then this brush (index 1) appear just before the rectangle that uses them, and
             // RGB(1, 2, 3) becomes the colour words 0x0201 and 0x0003.
             r.SelectObject(r.CreateSolidBrush(RGB(1, 2, 3)));
             // WMF lists the edges last to first: bottom 40, right 30, top 20, left 10.
             r.Rectangle(10, 20, 30, 40);
         },
         {kBlackPen, R(SELECTOBJECT, {0}), R(CREATEBRUSH, {0, 0x0201, 0x0003, 0}),
          R(SELECTOBJECT, {1}), R(RECTANGLE, {40, 30, 20, 10})}},
        {"a text run with its spacing",
         [](EmfRecorder& r) {
             r.SelectObject(r.CreateFont(Font(u"Arial", -16)));
             r.SetTextColor(RGB(255, 0, 0));
             const int dx[] = {7, 8};
             // EXTTEXTOUT carries y 6, x 5, count 2 and options 0, then the text bytes as words
             // and one spacing value per byte; no pen or brush record appears for text.
             r.ExtTextOutW(5, 6, 0, nullptr, u"Hi", dx);
         },
         {R(SETTEXTCOLOR, {0x00FF, 0}),
          R(CREATEFONT, Join({{-16, 0, 0, 0, 400, 0, 0x0100, 0, 0},
                              Text(std::string("Arial") + std::string(27, '\0'))})),
          R(SELECTOBJECT, {0}), R(EXTTEXTOUT, Join({{6, 5, 2, 0}, Text("Hi"), {7, 8}}))}},
        {"text with an opaque rectangle, in the code page of a Cyrillic font",
         [](EmfRecorder& r) {
             // The character set sits in the high byte of the seventh word, after the strike-out
             // byte, so 204 appears as 204 << 8 and DEFAULT_CHARSET as 0x0100.
             r.SelectObject(r.CreateFont(Font(u"Arial", -16, 204)));
             const int dx[] = {10, 11, 12};
             // With ETO_OPAQUE the rectangle follows the count and the options in the order left
             // 1, top 2, right 40, bottom 20, unlike RECTANGLE's reversed order.
             const Rect box{1, 2, 40, 20};
             // Ya and the euro sign are in Windows-1251, the Han character not.
             r.ExtTextOutW(5, 6, ETO_OPAQUE, &box, u"\u042F\u20AC\u4E2D", dx);
         },
         {R(CREATEFONT, Join({{-16, 0, 0, 0, 400, 0, 204 << 8, 0, 0},
                              Text(std::string("Arial") + std::string(27, '\0'))})),
          R(SELECTOBJECT, {0}),
          R(EXTTEXTOUT, Join({{6, 5, 3, ETO_OPAQUE, 1, 2, 40, 20}, Text("\xDF\x88?"),
                              {10, 11, 12}}))}},
        {"an empty text fills its opaque rectangle",
         [](EmfRecorder& r) {
             r.SelectObject(r.CreateFont(Font(u"A", -10)));
             r.SetBkColor(RGB(0, 255, 0));
             const Rect box{1, 2, 40, 20};
             // An empty string with ETO_OPAQUE still yields a record, with count 0 and the
             // rectangle but no text or spacing; the background colour record comes before it.
             r.ExtTextOutW(0, 0, ETO_OPAQUE, &box, u"", nullptr);
             r.ExtTextOutW(0, 0, 0, nullptr, u"", nullptr);  // draws nothing
         },
         {R(0x0201, {0xFF00, 0}),
          R(CREATEFONT, Join({{-10, 0, 0, 0, 400, 0, 0x0100, 0, 0},
                              Text(std::string("A") + std::string(31, '\0'))})),
          R(SELECTOBJECT, {0}), R(EXTTEXTOUT, {0, 0, 0, ETO_OPAQUE, 1, 2, 40, 20})}},
        {"double-byte text: the advance on the lead byte",
         [](EmfRecorder& r) {
             r.SelectObject(r.CreateFont(Font(u"Gothic", -16, 128)));
             const int dx[] = {8, 16};
             // One letter and one ideograph become three bytes, so the spacing array grows from
             // two values to three: 8, then 16 on the lead byte and 0 on the trail byte.
             r.ExtTextOutW(0, 0, 0, nullptr, u"A\u65E5", dx);
         },
         {R(CREATEFONT, Join({{-16, 0, 0, 0, 400, 0, 128 << 8, 0, 0},
                              Text(std::string("Gothic") + std::string(26, '\0'))})),
          R(SELECTOBJECT, {0}),
          R(EXTTEXTOUT, Join({{0, 0, 3, 0}, Text("A\x93\xFA"), {8, 16, 0}}))}},
        {"both OEM sets write the OEM code page, 437",
         [](EmfRecorder& r) {
             const int dx[] = {8, 9};
             r.SelectObject(r.CreateFont(Font(u"Terminal", -16, 254)));
             // Sets 254 and 255 give the same text bytes and differ only in CREATEFONT; the second
             // font takes index 1 because the first is never deleted.
             r.ExtTextOutW(0, 0, 0, nullptr, u"\u00E9\u00A2", dx);
             r.SelectObject(r.CreateFont(Font(u"Terminal", -16, 255)));
             r.ExtTextOutW(0, 0, 0, nullptr, u"\u00E9\u00A2", dx);
         },
         {R(CREATEFONT, Join({{-16, 0, 0, 0, 400, 0, 254 << 8, 0, 0},
                              Text(std::string("Terminal") + std::string(24, '\0'))})),
          R(SELECTOBJECT, {0}), R(EXTTEXTOUT, Join({{0, 0, 2, 0}, Text("\x82\x9B"), {8, 9}})),
          R(CREATEFONT, Join({{-16, 0, 0, 0, 400, 0, 255 << 8, 0, 0},
                              Text(std::string("Terminal") + std::string(24, '\0'))})),
          R(SELECTOBJECT, {1}), R(EXTTEXTOUT, Join({{0, 0, 2, 0}, Text("\x82\x9B"), {8, 9}}))}},
        {"a line from the current position",
         [](EmfRecorder& r) {
             // MOVETO and LINETO write y before x; the second LineTo needs no move of its own
             // because the current position carries over.
             r.MoveTo(10, 20);
             r.LineTo(30, 40);
             r.LineTo(50, 40);
         },
         {kBlackPen, R(SELECTOBJECT, {0}), R(MOVETO, {20, 10}), R(LINETO, {40, 30}),
          R(LINETO, {40, 50})}},
        {"coordinates, widths and font heights through the mapping",
         [](EmfRecorder& r) {
             r.SetMapMode(MM_ANISOTROPIC);
             r.SetWindowExtEx(200, 200);
             r.SetViewportExtEx(100, 100);
             // With window 200 and viewport 100 every length halves: pen width 4 becomes 2, the
             // rectangle 20..60 by 40..80 becomes 10..30 by 20..40, font height -32 becomes -16,
             // and the text origin (20, 40) becomes x 10, y 20.
             r.SelectObject(r.CreatePen(PS_SOLID, 4, RGB(0, 0, 255)));
             // The null stock brush is written as a CREATEBRUSH of style 1 with zero colour.
             r.SelectObject(r.GetStockObject(StockObject::NullBrush));
             r.Rectangle(20, 40, 60, 80);
             r.SelectObject(r.CreateFont(Font(u"Arial", -32)));
             r.ExtTextOutW(20, 40, 0, nullptr, u"A", nullptr);
         },
         {R(CREATEPEN, {0, 2, 0, 0, 0x00FF}), R(SELECTOBJECT, {0}),
          R(CREATEBRUSH, {1, 0, 0, 0}), R(SELECTOBJECT, {1}), R(RECTANGLE, {40, 30, 20, 10}),
          R(CREATEFONT, Join({{-16, 0, 0, 0, 400, 0, 0x0100, 0, 0},
                              Text(std::string("Arial") + std::string(27, '\0'))})),
          R(SELECTOBJECT, {2}), R(EXTTEXTOUT, Join({{20, 10, 1, 0}, Text("A")}))}},
        {"a turned world transform: the rectangle as a polygon",
         [](EmfRecorder& r) {
             r.SetWorldTransform(XForm{0, 1, -1, 0, 50, 0});  // x' = 50 - y, y' = x
             // Under the turn a RECTANGLE record cannot hold the shape: the corners (10,20),
             // (30,20), (30,40), (10,40) map to (30,10), (30,30), (10,30), (10,10) and are written
             // as a four-point POLYGON.
             r.Rectangle(10, 20, 30, 40);
         },
         {kBlackPen, R(SELECTOBJECT, {0}), kWhiteBrush, R(SELECTOBJECT, {1}),
          R(POLYGON, {4, 30, 10, 30, 30, 10, 30, 10, 10})}},
        {"a clip rectangle in a level of its own",
         [](EmfRecorder& r) {
             r.IntersectClipRect(0, 0, 30, 30);
             r.ExcludeClipRect(10, 10, 20, 20);
             r.SaveDC();
             r.IntersectClipRect(5, 5, 25, 25);
             // After the restore the outer region clips the rectangle again; the writer's two
             // extra levels end with RESTOREDC -2, which leaves the intersect-and-exclude level in
             // force.
             r.RestoreDC(-1);
             r.Rectangle(0, 0, 5, 5);
         },
         {R(SAVEDC), R(INTERSECTCLIP, {30, 30, 0, 0}),
          // The exclusion: back to no clipping, then the region's box minus its gap.
          R(RESTOREDC, {-1 & 0xFFFF}), R(SAVEDC), R(INTERSECTCLIP, {30, 30, 0, 0}),
          R(EXCLUDECLIP, {20, 20, 10, 10}),
          // The metafile's level, and in it a clip level over the region.
          R(SAVEDC), R(SAVEDC), R(INTERSECTCLIP, {25, 25, 5, 5}), R(EXCLUDECLIP, {20, 20, 10, 10}),
          R(RESTOREDC, {-2 & 0xFFFF}), kBlackPen, R(SELECTOBJECT, {0}), kWhiteBrush,
          R(SELECTOBJECT, {1}), R(RECTANGLE, {5, 5, 0, 0})}},
        {"a brush fill (PATCOPY) and a stock pen",
         [](EmfRecorder& r) {
             // FillRect becomes PATBLT with PATCOPY's 32-bit raster operation, low word 0x0021
             // first, then height 20, width 10, y 2, x 1 for the rectangle 1..11 by 2..22.
             r.FillRect(Rect{1, 2, 11, 22}, r.CreateSolidBrush(RGB(0, 0, 0x80)));
             // The null stock pen is written as pen style 5; the ellipse also needs a fill, so the
             // default white brush is made at index 2.
             r.SelectObject(r.GetStockObject(StockObject::NullPen));
             r.Ellipse(0, 0, 10, 10);
         },
         {R(CREATEBRUSH, {0, 0, 0x0080, 0}), R(SELECTOBJECT, {0}),
          R(PATBLT, {0x0021, 0x00F0, 20, 10, 2, 1}), R(CREATEPEN, {5, 0, 0, 0, 0}),
          R(SELECTOBJECT, {1}), kWhiteBrush, R(SELECTOBJECT, {2}), R(ELLIPSE, {10, 10, 0, 0})}},
        {"attributes as the drawing needs them",
         [](EmfRecorder& r) {
             r.SetBkMode(TRANSPARENT);
             // Attributes are written only when the text needs them, in the order colour, mode,
             // alignment; RGB(0, 0, 2) is 0x00020000 and splits into the words 0 and 2.
             r.SetTextAlign(TA_BASELINE | TA_CENTER);
             r.SetTextColor(RGB(0, 0, 1));
             r.SetTextColor(RGB(0, 0, 2));  // only the last one counts
             r.SelectObject(r.CreateFont(Font(u"A", -10)));
             r.ExtTextOutW(0, 0, 0, nullptr, u"x", nullptr);
         },
         {R(SETTEXTCOLOR, {0, 2}), R(SETBKMODE, {TRANSPARENT}),
          R(SETTEXTALIGN, {TA_BASELINE | TA_CENTER}),
          R(CREATEFONT, Join({{-10, 0, 0, 0, 400, 0, 0x0100, 0, 0}, Text(std::string("A") + std::string(31, '\0'))})),
          R(SELECTOBJECT, {0}), R(EXTTEXTOUT, Join({{0, 0, 1, 0}, Text("x")}))}},
        {"shapes with corners, start and end points",
         [](EmfRecorder& r) {
             r.SelectObject(r.GetStockObject(StockObject::NullBrush));
             // Each shape keeps a record of its own, in call order, with parameters last to first;
             // e.g. the rounded rectangle's corner size of 10 by 6 comes out as 6, 10, ahead of
             // the box.
             r.RoundRect(0, 0, 40, 20, 10, 6);
             r.Arc(0, 0, 40, 20, 40, 10, 0, 10);
             r.Chord(0, 0, 40, 20, 40, 10, 0, 10);
             r.Pie(0, 0, 40, 20, 40, 10, 0, 10);
         },
         {kBlackPen, R(SELECTOBJECT, {0}), R(CREATEBRUSH, {1, 0, 0, 0}), R(SELECTOBJECT, {1}),
          R(0x061C, {6, 10, 20, 40, 0, 0}), R(0x0817, {10, 0, 10, 40, 20, 40, 0, 0}),
          R(0x0830, {10, 0, 10, 40, 20, 40, 0, 0}), R(0x081A, {10, 0, 10, 40, 20, 40, 0, 0})}},
        {"lines from the current position, and poly-polylines as polylines",
         [](EmfRecorder& r) {
             r.MoveTo(1, 2);
             const Point to[] = {{3, 4}, {5, 6}};
             // PolylineTo starts at the current position (1, 2) and so becomes a three-point
             // POLYLINE; a MOVETO to its last point (5, 6) follows so that LineTo continues from
             // there.
             r.PolylineTo(to);
             r.LineTo(7, 8);
             const Point pts[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
             const std::uint32_t counts[] = {2, 3};
             // Counts 2 and 3 split the five points into two separate polylines.
             r.PolyPolyline(pts, counts);
         },
         {kBlackPen, R(SELECTOBJECT, {0}), R(POLYLINE, {3, 1, 2, 3, 4, 5, 6}), R(MOVETO, {6, 5}),
          R(LINETO, {8, 7}), R(POLYLINE, {2, 0, 0, 1, 1}), R(POLYLINE, {3, 2, 2, 3, 3, 4, 4})}},
        {"text at the current position, which moves by its spacing",
         [](EmfRecorder& r) {
             // With TA_UPDATECP the text is drawn at the current position (10, 10) and advances it
             // by 5 + 6 = 11, so the later LineTo begins with a MOVETO to x 21, y 10.
             r.SetTextAlign(TA_UPDATECP);
             r.SelectObject(r.CreateFont(Font(u"A", -10)));
             r.MoveTo(10, 10);
             const int dx[] = {5, 6};
             r.ExtTextOutW(0, 0, 0, nullptr, u"ab", dx);
             r.LineTo(30, 10);
         },
         {R(SETTEXTALIGN, {TA_UPDATECP}),
          R(CREATEFONT, Join({{-10, 0, 0, 0, 400, 0, 0x0100, 0, 0},
                              Text(std::string("A") + std::string(31, '\0'))})),
          R(SELECTOBJECT, {0}), R(MOVETO, {10, 10}),
          R(EXTTEXTOUT, Join({{0, 0, 2, 0}, Text("ab"), {5, 6}})), R(CREATEPEN, {0, 0, 0, 0, 0}),
          R(SELECTOBJECT, {1}), R(MOVETO, {10, 21}), R(LINETO, {10, 30})}},
        {"a symbol font takes the byte codes",
         [](EmfRecorder& r) {
             r.SelectObject(r.CreateFont(Font(u"Symbol", -10, SYMBOL_CHARSET)));
             // U+F0B7 is written as its low byte 0xB7 and 'a' stays as it is; U+2022, which has no
             // byte here, becomes '?'.
             r.ExtTextOutW(0, 0, 0, nullptr, u"\uF0B7a\u2022", nullptr);
         },
         {R(CREATEFONT, Join({{-10, 0, 0, 0, 400, 0, SYMBOL_CHARSET << 8, 0, 0},
                              Text(std::string("Symbol") + std::string(26, '\0'))})),
          R(SELECTOBJECT, {0}), R(EXTTEXTOUT, Join({{0, 0, 3, 0}, Text("\xB7" "a?")}))}},
        {"text under a turning transform turns its escapement",
         [](EmfRecorder& r) {
             r.SetWorldTransform(XForm{0, -1, 1, 0, 0, 100});  // a quarter turn to the left
             // The quarter turn sets escapement and orientation to 900 tenths of a degree, and the
             // origin (0, 0) maps to (0, 100), written y first as 100, 0.
             r.SelectObject(r.CreateFont(Font(u"A", -10)));
             r.ExtTextOutW(0, 0, 0, nullptr, u"x", nullptr);
         },
         {R(CREATEFONT, Join({{-10, 0, 900, 900, 400, 0, 0x0100, 0, 0},
                              Text(std::string("A") + std::string(31, '\0'))})),
          R(SELECTOBJECT, {0}), R(EXTTEXTOUT, Join({{100, 0, 1, 0}, Text("x")}))}},
        {"a clip region selected and taken away",
         [](EmfRecorder& r) {
             const Rect two[] = {{0, 0, 10, 10}, {20, 0, 30, 10}};
             // Two rectangles become their bounding box 0..30 by 0..10, intersected, with the
             // 10..20 gap between them excluded, all inside a level of their own.
             r.SelectClipRegion(two, RGN_COPY);
             r.Rectangle(0, 0, 30, 10);
             // An empty region with RGN_COPY restores that level, so the pen and brush selected
             // inside it are selected again before the second rectangle.
             r.SelectClipRegion({}, RGN_COPY);
             r.Rectangle(0, 0, 30, 10);
         },
         {R(SAVEDC), R(INTERSECTCLIP, {10, 30, 0, 0}), R(EXCLUDECLIP, {10, 20, 0, 10}), kBlackPen,
          R(SELECTOBJECT, {0}), kWhiteBrush, R(SELECTOBJECT, {1}), R(RECTANGLE, {10, 30, 0, 0}),
          // The level's end takes the selections with it: the same objects again.
          R(RESTOREDC, {-1 & 0xFFFF}), R(SELECTOBJECT, {0}), R(SELECTOBJECT, {1}),
          R(RECTANGLE, {10, 30, 0, 0})}},
    };
    // EXPECT_EQ keeps going after a mismatch, so every case is reported in a single run.
    for (const Case& c : cases) {
        EXPECT_EQ(Body(c.draw), c.expected) << c.name;
    }
}

// Writes a little-endian 32-bit value in place; at() keeps the write inside the buffer.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// A recording with raw records put in: `before` after the header, `after`
// before the EOF record; the header's byte and record counts follow.
Bytes Spliced(const std::function<void(EmfRecorder&)>& draw, const Bytes& before,
              const Bytes& after, std::uint32_t addedRecords) {
    Bytes emf = Record(draw);
    // EMF header bytes 4 to 7 give the header's own size, which is where the first record starts.
    const std::size_t header = U32(emf, 4);
    // The recording ends with a 20-byte EOF record, so `after` goes in front of the last 20 bytes.
    const std::size_t eof = emf.size() - 20;
    // Inserting at the later offset first keeps `header` valid; inserting `before` first would
    // shift the EOF position by its length.
    emf.insert(emf.begin() + static_cast<std::ptrdiff_t>(eof), after.begin(), after.end());
    emf.insert(emf.begin() + static_cast<std::ptrdiff_t>(header), before.begin(), before.end());
    // Header bytes 48 and 52 hold the total byte count and the record count, updated here so they
    // still describe the spliced file.
    Put32(emf, 48, static_cast<std::uint32_t>(emf.size()));
    Put32(emf, 52, U32(emf, 52) + addedRecords);
    return emf;
}

// Like Body, but for ready-made EMF bytes and without reporting a short result.
std::vector<Rec> BodyOf(const Bytes& emf) {
    std::vector<Rec> all = Records(ConvertEmfToWmf(emf));
    if (all.size() < 4) return {};
    return std::vector<Rec>(all.begin() + 3, all.end() - 1);
}

// EMF record types for path records that the recorder has no call for; each is spliced in as raw
// 32-bit values.
constexpr std::uint32_t kBeginPath = 59, kEndPath = 60, kCloseFigure = 61, kFillPath = 62,
                        kStrokeAndFillPath = 63, kStrokePath = 64;

TEST(WmfWriter, PathsBecomePolygonsAndPolylines) {
    const auto triangle = [](EmfRecorder& r) {
        r.MoveTo(10, 10);
        r.LineTo(50, 10);
        r.LineTo(30, 40);
    };
    // BEGINPATH and ENDPATH are just a type and an 8-byte size; the fill and stroke records take
    // 24 bytes: type, size and a bounds box of 0, 0, 100, 100.
    const Bytes begin = Words({kBeginPath, 8});
    const Bytes closeEnd = Words({kCloseFigure, 8, kEndPath, 8});
    const auto draw = [](std::uint32_t type) { return Words({type, 24, 0, 0, 100, 100}); };
    // The triangle as one polygon: count 3, then x, y pairs.
    const Rec polygon = R(POLYGON, {3, 10, 10, 50, 10, 30, 40});
    // The fill goes without its outline: a null pen.
    EXPECT_EQ(BodyOf(Spliced(triangle, begin, Concat({closeEnd, draw(kFillPath)}), 4)),
              (std::vector<Rec>{R(CREATEPEN, {5, 0, 0, 0, 0}), R(SELECTOBJECT, {0}), kWhiteBrush,
                                R(SELECTOBJECT, {1}), polygon}));
    // Stroke and fill together keep the default black pen and the white brush.
    EXPECT_EQ(BodyOf(Spliced(triangle, begin, Concat({closeEnd, draw(kStrokeAndFillPath)}), 4)),
              (std::vector<Rec>{kBlackPen, R(SELECTOBJECT, {0}), kWhiteBrush, R(SELECTOBJECT, {1}),
                                polygon}));
    // A stroke draws the closed figure back to its start, the open one not.
    EXPECT_EQ(BodyOf(Spliced(triangle, begin, Concat({closeEnd, draw(kStrokePath)}), 4)),
              (std::vector<Rec>{kBlackPen, R(SELECTOBJECT, {0}),
                                R(POLYLINE, {4, 10, 10, 50, 10, 30, 40, 10, 10})}));
    // addedRecords is 3 here: BEGINPATH, ENDPATH and STROKEPATH, without a CLOSEFIGURE.
    EXPECT_EQ(
        BodyOf(Spliced(triangle, begin, Concat({Words({kEndPath, 8}), draw(kStrokePath)}), 3)),
        (std::vector<Rec>{kBlackPen, R(SELECTOBJECT, {0}),
                          R(POLYLINE, {3, 10, 10, 50, 10, 30, 40})}));
    // Two figures (a move starts the second) fill as one polypolygon; a
    // shape in a path is a figure too.
    const auto two = [](EmfRecorder& r) {
        r.MoveTo(0, 0);
        r.LineTo(10, 0);
        r.LineTo(10, 10);
        r.Rectangle(20, 20, 30, 30);
    };
    // Expected: POLYPOLYGON with 2 polygons of 3 and 4 points, the open triangle followed by the
    // rectangle's corners from (20, 20) round to (20, 30).
    const std::vector<Rec> body =
        BodyOf(Spliced(two, begin, Concat({Words({kEndPath, 8}), draw(kFillPath)}), 3));
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(),
              R(POLYPOLYGON, {2, 3, 4, 0, 0, 10, 0, 10, 10, 20, 20, 30, 20, 30, 30, 20, 30}));
}

TEST(WmfWriter, ClockwiseArcsTradeTheirEnds) {
    // EMF types for SETARCDIRECTION, ARC and RESTOREDC; direction value 2 is clockwise.
    constexpr std::uint32_t kSetArcDirection = 57, kArc = 45, kRestoreDc = 34;
    // Box (0, 0, 40, 20), start (40, 10), end (0, 0); the 40-byte size covers the type, the size
    // and eight values.
    const auto arc = [] { return Words({kArc, 40, 0, 0, 40, 20, 40, 10, 0, 0}); };
    // Clockwise inside a saved level, counterclockwise again after it.
    const Bytes after = Concat({Words({kSetArcDirection, 12, 2}), arc(),
                                Words({kRestoreDc, 12, static_cast<std::uint32_t>(-1)}), arc()});
    // The recorder's SaveDC opens the level that the spliced RESTOREDC -1 closes; four records are
    // added in all.
    const std::vector<Rec> body = BodyOf(Spliced([](EmfRecorder& r) { r.SaveDC(); }, {}, after, 4));
    // Inside the level the start and end change places, so the start (40, 10) is written as 10, 40
    // first; after the restore the end (0, 0) is first again, and the pen is selected anew.
    EXPECT_EQ(body,
              (std::vector<Rec>{R(SAVEDC), kBlackPen, R(SELECTOBJECT, {0}),
                                R(0x0817, {10, 40, 0, 0, 20, 40, 0, 0}), R(RESTOREDC, {0xFFFF}),
                                R(SELECTOBJECT, {0}), R(0x0817, {0, 0, 10, 40, 20, 40, 0, 0})}));
}

TEST(WmfWriter, CurvesAreFlattened) {
    // The curve from (0, 0) to (40, 0) that bulges down to y = 30 at x = 20.
    const std::vector<Rec> body = Body([](EmfRecorder& r) {
        // At t = 0.5 these control points give x = 0.375*40 + 0.125*40 = 20 and y = 0.375*40 +
        // 0.375*40 = 30, the deepest point the polyline must reach.
        const Point curve[] = {{0, 0}, {0, 40}, {40, 40}, {40, 0}};
        r.PolyBezier(curve);
    });
    // The default pen record, its selection and the flattened polyline.
    ASSERT_EQ(body.size(), 3u);
    const Rec& line = body[2];
    ASSERT_EQ(line.function, POLYLINE);
    const std::size_t n = line.words[0];
    // Requiring at least eight points makes sure the curve is subdivided and not drawn along its
    // control polygon.
    ASSERT_GE(n, 8u);
    ASSERT_EQ(line.words.size(), 1 + 2 * n);
    // Words read back as signed 16-bit coordinates.
    const auto x = [&](std::size_t i) { return static_cast<std::int16_t>(line.words[1 + 2 * i]); };
    const auto y = [&](std::size_t i) { return static_cast<std::int16_t>(line.words[2 + 2 * i]); };
    EXPECT_EQ(x(0), 0);  // the ends exactly
    EXPECT_EQ(y(0), 0);
    EXPECT_EQ(x(n - 1), 40);
    EXPECT_EQ(y(n - 1), 0);
    int deepest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_GE(x(i), 0);
        EXPECT_LE(x(i), 40);
        if (i > 0) {
            EXPECT_GE(x(i), x(i - 1)) << "the curve runs left to right";
        }
        deepest = std::max<int>(deepest, y(i));
    }
    // The deepest point must come out at exactly 30, neither short of the curve nor past it.
    EXPECT_EQ(deepest, 30);
}

// Plays the object records the way a reader keeps its object table and
// device context: every object made at the lowest free index within the
// table the header announces, every selection of a live object, and no
// deletion of an object that the context or a saved level still selects.
void CheckObjectUse(const Bytes& wmf, const std::vector<Rec>& records) {
    // Kinds double as indexes into a Selection: pen 0, brush 1, font 2.
    enum Kind { kPen, kBrush, kFont, kNone };
    // Header bytes 10 and 11 give the number of object slots; every creation must fit within them.
    std::vector<Kind> table(U16(wmf, 10), kNone);
    using Selection = std::array<int, 3>;
    Selection dc{-1, -1, -1};
    std::vector<Selection> saved;
    for (const Rec& r : records) {
        const Kind made = r.function == CREATEPEN     ? kPen
                          : r.function == CREATEBRUSH ? kBrush
                          : r.function == CREATEFONT  ? kFont
                                                      : kNone;
        if (made != kNone) {
            // Each new object takes the lowest empty slot, so expected SELECTOBJECT indexes count
            // up from 0 and reuse freed slots.
            const auto free = std::find(table.begin(), table.end(), kNone);
            ASSERT_NE(free, table.end()) << "object table larger than the header says";
            *free = made;
        } else if (r.function == SELECTOBJECT) {
            ASSERT_LT(r.words[0], table.size());
            ASSERT_NE(table[r.words[0]], kNone) << "selects a deleted object";
            // A selection replaces only the current object of its own kind.
            dc[table[r.words[0]]] = r.words[0];
        } else if (r.function == DELETEOBJECT) {
            ASSERT_LT(r.words[0], table.size());
            ASSERT_NE(table[r.words[0]], kNone);
            const int index = r.words[0];
            for (const Selection& s : saved) {
                EXPECT_EQ(std::count(s.begin(), s.end(), index), 0) << "a saved level selects it";
            }
            EXPECT_EQ(std::count(dc.begin(), dc.end(), index), 0) << "deletes the selected one";
            table[r.words[0]] = kNone;
        } else if (r.function == SAVEDC) {
            saved.push_back(dc);
        } else if (r.function == RESTOREDC) {
            // RESTOREDC stores a negative relative level: 0xFFFF reads back as -1, meaning one
            // level to drop.
            const int back = -static_cast<std::int16_t>(r.words[0]);
            ASSERT_GE(back, 1);
            ASSERT_LE(static_cast<std::size_t>(back), saved.size());
            // Restoring brings back the selections saved at that level and discards it together
            // with every level above it.
            dc = saved[saved.size() - back];
            saved.resize(saved.size() - back);
        }
    }
}

TEST(WmfWriter, ObjectsAreMadeOnceAndTheTableStaysSmall) {
    const Bytes wmf = ConvertEmfToWmf(Record([](EmfRecorder& r) {
        // A page makes, selects and deletes the same fonts for every run.
        for (int i = 0; i < 200; ++i) {
            // Three heights in turn across 200 create-select-delete cycles must produce only 3
            // CREATEFONT records.
            const GdiHandle font = r.CreateFont(Font(u"Arial", -10 - (i % 3)));
            const GdiHandle old = r.SelectObject(font);
            r.ExtTextOutW(0, i, 0, nullptr, u"x", nullptr);
            r.SelectObject(old);
            r.DeleteObject(font);
        }
        // More brushes than are kept, while saved levels still select the
        // first ones.
        r.SelectObject(r.CreateSolidBrush(RGB(1, 1, 1)));
        r.Rectangle(0, 0, 5, 5);
        // The brushes of colours 1 and 2 stay selected in saved levels while the 100 later brushes
        // pass through the table, so those two may not be deleted.
        r.SaveDC();
        r.SelectObject(r.CreateSolidBrush(RGB(2, 2, 2)));
        r.Rectangle(0, 0, 5, 5);
        r.SaveDC();
        for (int i = 0; i < 100; ++i) {
            r.SelectObject(r.CreateSolidBrush(RGB(i, 0, 0)));
            r.Rectangle(0, 0, 5, 5);
        }
        r.RestoreDC(-1);
        r.Rectangle(0, 0, 5, 5);
        r.RestoreDC(-1);
        r.Rectangle(0, 0, 5, 5);
    }));
    const std::vector<Rec> records = Records(wmf);
    const auto count = [&](std::uint16_t f) {
        return std::count_if(records.begin(), records.end(),
                             [f](const Rec& r) { return r.function == f; });
    };
    EXPECT_EQ(count(CREATEFONT), 3);
    // 2 + 100 distinct colours give 102 brushes; no RGB(i, 0, 0) equals either of the first two.
    EXPECT_EQ(count(CREATEBRUSH), 102);
    // More than 60 deletions with a table of at most 40 slots shows that slots are freed and
    // reused.
    EXPECT_GT(count(DELETEOBJECT), 60);
    EXPECT_LE(U16(wmf, 10), 40u);
    CheckObjectUse(wmf, records);
}

TEST(WmfWriter, PixelsOfTheReferenceDevice) {
    // The same frame in .01 mm on a 192 PPI reference device: its device
    // pixels are half a WMF unit.
    Bytes emf = Record([](EmfRecorder& r) { r.Rectangle(20, 40, 60, 80); }, Rect{0, 0, 100, 100});
    // A device of 3840 by 2880 pixels makes each pixel half a WMF unit, so the rectangle 20..60 by
    // 40..80 becomes 10..30 by 20..40.
    Put32(emf, 72, 3840);  // szlDevice
    Put32(emf, 76, 2880);
    const std::vector<Rec> all = Records(ConvertEmfToWmf(emf));
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[2], R(SETWINDOWEXT, {100, 100}));
    EXPECT_EQ(all[all.size() - 2], R(RECTANGLE, {40, 30, 20, 10}));
    // A frame away from the origin: the window starts at 0, the drawing moves.
    const std::vector<Rec> moved = Records(ConvertEmfToWmf(
        Record([](EmfRecorder& r) { r.Rectangle(100, 50, 150, 100); }, Rect{100, 50, 300, 150})));
    // Frame 100..300 by 50..150: the extent is 100 high by 200 wide, and the rectangle shifts by
    // the frame's corner, from (100, 50)..(150, 100) to (0, 0)..(50, 50).
    ASSERT_GE(moved.size(), 4u);
    EXPECT_EQ(moved[1], R(SETWINDOWORG, {0, 0}));
    EXPECT_EQ(moved[2], R(SETWINDOWEXT, {100, 200}));
    EXPECT_EQ(moved[moved.size() - 2], R(RECTANGLE, {50, 50, 0, 0}));
    // Coordinates past 16 bits are clamped.
    const std::vector<Rec> far = Body([](EmfRecorder& r) { r.Rectangle(-100000, 10, 100000, 20); });
    ASSERT_FALSE(far.empty());
    EXPECT_EQ(far.back(), R(RECTANGLE, {20, 32767, 10, -32768}));
}

TEST(WmfWriter, BitmapsAsStretchDib) {
    // A 2 by 3 bitmap at 24 bits with only the top-left pixel set to red.
    Bitmap bitmap(2, 3, 24);
    bitmap.SetPixel(0, 0, RGB(255, 0, 0));  // top left
    const std::vector<Rec> body =
        Body([&](EmfRecorder& r) { r.StretchDIBits(10, 20, 40, 60, 0, 1, 2, 2, bitmap, SRCCOPY); });
    ASSERT_EQ(body.size(), 1u);
    const Rec& dib = body[0];
    // SRCCOPY's 32-bit raster operation is split into the words 0x0020 and 0x00CC, followed by
    // usage 0.
    ASSERT_EQ(dib.function, STRETCHDIB);
    // rop, usage, source h, w, y (from the bottom of the bottom-up DIB), x,
    // destination h, w, y, x.
    EXPECT_EQ(std::vector<std::uint16_t>(dib.words.begin(), dib.words.begin() + 11),
              (std::vector<std::uint16_t>{0x0020, 0x00CC, 0, 2, 2, 0, 0, 60, 40, 20, 10}));
    // Then BITMAPINFOHEADER: 40 bytes, 2 x 3, 24 bits, and 3 rows of 8 bytes.
    EXPECT_EQ(dib.words[11], 40);
    EXPECT_EQ(dib.words[13], 2);
    EXPECT_EQ(dib.words[15], 3);
    EXPECT_EQ(dib.words[18], 24);
    // 11 fixed words, a 40-byte header of 20 words, then 3 rows of 2 pixels * 3 bytes padded to 8,
    // i.e. 24 bytes or 12 words with no colour table; pixel words 8 and 9 start the last stored
    // row, the top one, with blue and green 0, then red 255.
    ASSERT_EQ(dib.words.size(), 11u + 20 + 12);
    // The top row is stored last: its first pixel blue, green, red.
    EXPECT_EQ(dib.words[11 + 20 + 8], 0x0000);
    EXPECT_EQ(dib.words[11 + 20 + 9], 0x00FF);
}

TEST(WmfWriter, SizeLimitEndsTheFileWhole) {
    // 200 * 200 pixels * 3 bytes is 120000 bytes of pixel data alone, so the bitmap record cannot
    // fit under any of the limits tried.
    Bitmap big(200, 200, 24);
    const Bytes emf = Record([&](EmfRecorder& r) {
        r.Rectangle(0, 0, 10, 10);
        r.StretchDIBits(0, 0, 50, 50, 0, 0, 200, 200, big, SRCCOPY);
        r.Rectangle(20, 20, 30, 30);
    });
    const Bytes whole = ConvertEmfToWmf(emf);
    EXPECT_GT(whole.size(), 120000u);
    // Limit 0 still gives the 24-byte minimum of header and EOF; each cut file must stay within
    // its limit and be framed whole.
    for (const std::uint64_t limit : {0ull, 30ull, 100ull, 1000ull, 120000ull}) {
        const Bytes cut = ConvertEmfToWmf(emf, WmfOptions{limit});
        EXPECT_LE(cut.size(), std::max<std::uint64_t>(limit, 24)) << limit;
        const std::vector<Rec> records = Records(cut);  // framed, EOF last
        for (const Rec& r : records) EXPECT_NE(r.function, STRETCHDIB) << limit;
    }
    // At 1000 bytes the first rectangle fits and the bitmap does not, and the conversion stops
    // there.
    const std::vector<Rec> first = Records(ConvertEmfToWmf(emf, WmfOptions{1000}));
    EXPECT_NE(std::find(first.begin(), first.end(), R(RECTANGLE, {10, 10, 0, 0})), first.end());
    // Nothing after the record that did not fit.
    EXPECT_EQ(std::find(first.begin(), first.end(), R(RECTANGLE, {30, 30, 20, 20})), first.end());
}

TEST(WmfWriter, MalformedMetafilesThrowTheReadersError) {
    const Bytes good = Record([](EmfRecorder& r) {
        const Point pts[] = {{0, 0}, {10, 10}, {20, 0}};
        r.Polygon(pts);
    });
    // Each of these inputs must raise EmfError and no other kind of failure.
    std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"not a metafile", Bytes(200, 0x41)},
        {"cut short", Bytes(good.begin(), good.begin() + 120)},
    };
    // A polygon whose count runs past its record.
    Bytes lying = good;
    // The first record starts right after the header, at the offset held in bytes 4 to 7.
    const std::size_t polygon = U32(good, 4);
    ASSERT_EQ(U32(good, polygon), 86u);  // EMR_POLYGON16
    // Offset 24 of that record is its point count, set far beyond the points the record holds.
    Put32(lying, polygon + 24, 1000000);
    cases.emplace_back("a count past the record", lying);
    // Records with no WMF drawing are read as every player reads them: a
    // comment whose length runs past its record is as malformed here.
    Bytes comment = Record([](EmfRecorder& r) {
        const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        r.GdiComment(data);
    });
    // Steps through the records by the size at offset 4 until it reaches type 70; the data length
    // at offset 8 of that record is then set beyond the record's end.
    std::size_t at = U32(comment, 4);
    while (at + 12 <= comment.size() && U32(comment, at) != 70) at += U32(comment, at + 4);
    ASSERT_LT(at + 12, comment.size()) << "no EMR_GDICOMMENT";
    Put32(comment, at + 8, 1000);
    cases.emplace_back("a comment past the record", comment);
    for (const auto& [name, emf] : cases) {
        // The name labels which case failed to throw.
        EXPECT_THROW(ConvertEmfToWmf(emf), EmfError) << name;
    }
}

// --- read back by an independent reader

using lumetra::testing::RunTool;

// Text in two fonts and colours, a line, a filled rectangle, an ellipse
// and a bitmap, as a page records them.
Bytes SamplePage() {
    // A 400 by 300 frame; the coordinates used below are the ones PageThroughWmf2svg measures
    // back.
    EmfRecorder r(Rect{0, 0, 400, 300});
    r.SetBkMode(TRANSPARENT);
    LogFont sans = Font(u"Liberation Sans", -24);
    sans.weight = FW_BOLD;
    const GdiHandle f1 = r.CreateFont(sans);
    r.SelectObject(f1);
    r.SetTextColor(RGB(200, 0, 0));
    const int dx[] = {16, 13, 7, 7, 13};
    r.ExtTextOutW(20, 20, 0, nullptr, u"Hello", dx);
    LogFont serif = Font(u"Liberation Serif", -16);
    serif.italic = 1;
    const GdiHandle f2 = r.CreateFont(serif);
    r.SelectObject(f2);
    r.SetTextColor(RGB(0, 0, 180));
    r.ExtTextOutW(20, 60, 0, nullptr, u"World", nullptr);
    r.SelectObject(r.GetStockObject(StockObject::SystemFont));
    // A stock font is selected first so that neither font is selected when it is deleted.
    r.DeleteObject(f1);
    r.DeleteObject(f2);
    r.SelectObject(r.CreatePen(PS_SOLID, 3, RGB(0, 128, 0)));
    r.MoveTo(20, 100);
    r.LineTo(380, 100);
    // The null pen leaves the rectangle and the ellipse unstroked, which the SVG checks as stroke
    // none.
    r.SelectObject(r.GetStockObject(StockObject::NullPen));
    r.SelectObject(r.CreateSolidBrush(RGB(255, 200, 0)));
    r.Rectangle(20, 120, 120, 200);
    r.SelectObject(r.CreateSolidBrush(RGB(0, 160, 255)));
    r.Ellipse(150, 120, 250, 200);
    Bitmap checker(4, 4, 24);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Red where x and y fall in the same half, blue elsewhere: four 2 by 2 blocks.
            checker.SetPixel(x, y, (x < 2) == (y < 2) ? RGB(255, 0, 0) : RGB(0, 0, 255));
        }
    }
    r.StretchDIBits(280, 120, 80, 80, 0, 0, 4, 4, checker, SRCCOPY);
    return r.Finish();
}

class ReadBack : public ::testing::Test {
  protected:
    // Needs wmf2svg to render the metafile and xmllint to check that the resulting SVG parses.
    void SetUp() override {
        LUMETRA_REQUIRE_TOOL("wmf2svg", "to read the metafile back as SVG (libwmf-bin)");
        LUMETRA_REQUIRE_TOOL("xmllint", "to check that the SVG it makes is well-formed");
    }

    // The SVG that wmf2svg makes of the WMF.
    std::string Svg(const Bytes& wmf) {
        // Both files live in the fixture's temporary directory; the paths are single-quoted for
        // the shell command.
        const fs::path in = dir_ / "page.wmf", out = dir_ / "page.svg";
        lumetra::testing::WriteFile(in, wmf);
        const auto [status, text] =
            RunTool("wmf2svg -o '" + out.string() + "' '" + in.string() + "'");
        // A failing tool reports its output, and the SVG is still read afterwards.
        EXPECT_EQ(status, 0) << text;
        const auto [lint, errors] = RunTool("xmllint --noout '" + out.string() + "'");
        EXPECT_EQ(lint, 0) << errors;
        return lumetra::testing::ReadFile(out);
    }

    lumetra::testing::TempDir tmp_;
    // Declared after tmp_, so the directory object exists when this path is taken from it.
    const fs::path dir_{tmp_.Path()};
};

// The elements of one kind in wmf2svg's output, each as its start tag
// (and, for text, the tag and its content).
std::vector<std::string> Elements(const std::string& svg, const std::string& name) {
    std::vector<std::string> out;
    // \b stops a name from matching a longer tag that it begins; text elements are matched through
    // their closing tag so the content comes along.
    const std::regex element(name == "text" ? "<text\\b[^>]*>[^<]*</text>"
                                            : "<" + name + "\\b[^>]*>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
         it != std::sregex_iterator(); ++it) {
        out.push_back(it->str());
    }
    return out;
}

double Number(const std::string& element, const std::string& attribute) {
    std::smatch m;
    // Accepts both attribute form, x1="12.5", and style form, stroke-width:3; when neither is
    // found the test fails and 0 is returned.
    if (!std::regex_search(element, m, std::regex("\\b" + attribute + "[=:]\"?([-0-9.]+)"))) {
        ADD_FAILURE() << attribute << " not in " << element;
        return 0;
    }
    return std::stod(m[1]);
}

std::string Word(const std::string& element, const std::string& property) {
    std::smatch m;
    // Takes the letters and spaces after the property, e.g. gold in fill:gold, and returns an
    // empty string when the property is absent.
    if (!std::regex_search(element, m, std::regex(property + ":([A-Za-z ]+)"))) return {};
    return m[1];
}

// The translation of a text's transform matrix: where its reference point went.
std::pair<double, double> TextAt(const std::string& element) {
    std::smatch m;
    // The fifth and sixth matrix numbers are the translation, the point where the text's reference
    // point lands.
    const std::regex matrix(
        R"(matrix\(\s*[-0-9.]+ [-0-9.]+ [-0-9.]+ [-0-9.]+ ([-0-9.]+) ([-0-9.]+)\))");
    if (!std::regex_search(element, m, matrix)) {
        ADD_FAILURE() << "no matrix in " << element;
        return {};
    }
    return {std::stod(m[1]), std::stod(m[2])};
}

std::string Content(const std::string& element) {
    // Expects a single start tag and end tag: the content lies between the first '>' and the last
    // '<'.
    const std::size_t open = element.find('>'), close = element.rfind('<');
    return element.substr(open + 1, close - open - 1);
}

TEST_F(ReadBack, PageThroughWmf2svg) {
    const std::string svg = Svg(ConvertEmfToWmf(SamplePage()));
    // wmf2svg fits the drawing into a picture of its own size: the mapping
    // from our pixels to its units comes from the line (x from 20 to 380)
    // and the rectangle (y from 120 to 200); everything else must follow it.
    const auto lines = Elements(svg, "line");
    const auto rects = Elements(svg, "rect");
    const auto ellipses = Elements(svg, "ellipse");
    const auto images = Elements(svg, "image");
    const auto texts = Elements(svg, "text");
    ASSERT_EQ(lines.size(), 1u) << svg;
    ASSERT_EQ(rects.size(), 1u) << svg;
    ASSERT_EQ(ellipses.size(), 1u) << svg;
    ASSERT_EQ(images.size(), 1u) << svg;
    // The line spans 360 units, from x 20 to 380, giving the x scale and offset; the rectangle's
    // 80-unit height and its top at 120 do the same for y.
    const double sx = (Number(lines[0], "x2") - Number(lines[0], "x1")) / 360;
    const double ox = Number(lines[0], "x1") - 20 * sx;
    const double sy = Number(rects[0], "height") / 80;
    const double oy = Number(rects[0], "y") - 120 * sy;
    ASSERT_GT(sx, 0);
    ASSERT_GT(sy, 0);
    const auto x = [&](double v) { return ox + v * sx; };
    const auto y = [&](double v) { return oy + v * sy; };
    const double tolerance = 1.5 * std::max(sx, sy);  // a pixel and a half

    EXPECT_NEAR(Number(lines[0], "y1"), y(100), tolerance);
    EXPECT_NEAR(Number(lines[0], "stroke-width"), 3 * sx, tolerance);
    EXPECT_EQ(Word(lines[0], "stroke"), "green");
    EXPECT_NEAR(Number(rects[0], "x"), x(20), tolerance);
    EXPECT_NEAR(Number(rects[0], "width"), 100 * sx, tolerance);
    EXPECT_EQ(Word(rects[0], "fill"), "gold");  // the reader names the nearest colour
    EXPECT_EQ(Word(rects[0], "stroke"), "none");
    EXPECT_NEAR(Number(ellipses[0], "cx"), x(200), tolerance);
    EXPECT_NEAR(Number(ellipses[0], "cy"), y(160), tolerance);
    // The ellipse box 150..250 by 120..200 gives centre (200, 160) and radii 50 and 40.
    EXPECT_NEAR(Number(ellipses[0], "rx"), 50 * sx, tolerance);
    EXPECT_NEAR(Number(ellipses[0], "ry"), 40 * sy, tolerance);
    EXPECT_EQ(Word(ellipses[0], "fill"), "dodgerblue");
    EXPECT_NEAR(Number(images[0], "x"), x(280), tolerance);
    EXPECT_NEAR(Number(images[0], "y"), y(120), tolerance);
    EXPECT_NEAR(Number(images[0], "width"), 80 * sx, tolerance);
    EXPECT_NEAR(Number(images[0], "height"), 80 * sy, tolerance);

    // "Hello" comes one character at a time, placed by its spacing array;
    // "World" (no spacing array) whole.
    std::string hello;
    std::vector<double> starts;
    std::string world;
    for (const std::string& t : texts) {
        if (Word(t, "fill") == "firebrick") {
            hello += Content(t);
            starts.push_back(TextAt(t).first);
            EXPECT_EQ(Word(t, "font-weight"), "bold");
            // Allows 8 units of slack around y(20) + 24 * sy, the run's top plus its 24-unit font
            // height.
            EXPECT_NEAR(TextAt(t).second, y(20) + 24 * sy, 8 * sy);  // the baseline
            EXPECT_NEAR(Number(t, "font-size") / sy, 24, 1) << t;
        } else if (Word(t, "fill") == "mediumblue") {
            world += Content(t);
            EXPECT_EQ(Word(t, "font-style"), "italic");
            EXPECT_NEAR(TextAt(t).first, x(20), tolerance);
            EXPECT_NEAR(Number(t, "font-size") / sy, 16, 1) << t;
        } else {
            ADD_FAILURE() << "unexpected text " << t;
        }
    }
    EXPECT_EQ(hello, "Hello");
    EXPECT_EQ(world, "World");
    // Each start is the previous one plus its spacing: 20, 20 + 16 = 36, 36 + 13 = 49, 49 + 7 =
    // 56, 56 + 7 = 63.
    const double expected[] = {20, 36, 49, 56, 63};
    ASSERT_EQ(starts.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(starts[i], x(expected[i]), tolerance) << i;
}

}  // namespace
}  // namespace lumetra::gdi
