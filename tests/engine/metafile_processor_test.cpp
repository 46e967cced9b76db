/*
 * Tests the metafile processor by recording EMF drawings with EmfRecorder, or by splicing
 * hand-made records into such recordings, then running them through TgtMetafileProcessor on a
 * RecordingWriter engine and inspecting the items the engine collects. The Processor fixture opens
 * a document on the first Run and keeps it open, so tests that loop over cases call AbortDocument
 * before each Run to see only that case's items. The cases cover fonts, mapping modes and world
 * transforms, resolution scaling, text alignment, the object table, save and restore, clips,
 * pattern fills, bitmaps, item filtering, paths, malformed input, and whole rich-text pages.
 */
#include "engine/metafile_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/codepage.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/font_system.h"
#include "platform/richedit/document.h"
#include "platform/richedit/format_range.h"
#include "recording_writer.h"

namespace lumetra::engine {
namespace {

using gdi::EmfRecorder;
using gdi::GdiHandle;
using gdi::StockObject;
using testing::RecordingWriter;

// A record made by hand: type, size, then the 32-bit parameters.
std::vector<std::uint8_t> Rec(std::uint32_t type, std::vector<std::uint32_t> params) {
    // The size word counts the 8 bytes of type and size plus 4 per parameter: two parameters give
    // a size of 16 and a 16-byte record.
    std::vector<std::uint32_t> words{type, static_cast<std::uint32_t>(8 + 4 * params.size())};
    words.insert(words.end(), params.begin(), params.end());
    std::vector<std::uint8_t> out(words.size() * 4);
    // The words are copied as raw bytes in the host's byte order.
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

// The metafile with the records put in before its EOF record, the header's
// byte and record counts fixed.
std::vector<std::uint8_t> Splice(std::vector<std::uint8_t> emf,
                                 const std::vector<std::vector<std::uint8_t>>& records) {
    // Captures emf by reference, so after the insertion below it reads the grown buffer, not the
    // original.
    const auto word = [&emf](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, emf.data() + at, 4);
        return v;
    };
    // The header is itself the first record, so the walk starts at offset 0 and steps by each
    // record's size word. It requires an EOF record to be present.
    std::size_t at = 0;
    while (word(at) != gdi::EMR_EOF) at += word(at + 4);
    std::vector<std::uint8_t> extra;
    for (const auto& r : records) extra.insert(extra.end(), r.begin(), r.end());
    // Inserting at the EOF record's offset keeps EOF the last record.
    emf.insert(emf.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
    const std::uint32_t bytes = static_cast<std::uint32_t>(emf.size());
    // Offset 52 still holds the old header count here, because the insertion happened after the
    // header. The new count is the old one plus one per spliced record.
    const std::uint32_t count = word(52) + static_cast<std::uint32_t>(records.size());
    // Writes the new total byte size at offset 48 and the record count at offset 52.
    std::memcpy(emf.data() + 48, &bytes, 4);
    std::memcpy(emf.data() + 52, &count, 4);
    return emf;
}

// Sets orientation equal to escapement so that glyphs and baseline turn together. Escapement is in
// tenths of a degree, so 900 means 90 degrees.
gdi::LogFont Font(const char16_t* face, int height, int escapement = 0) {
    gdi::LogFont lf;
    lf.faceName = face;
    lf.height = height;
    lf.escapement = escapement;
    lf.orientation = escapement;
    return lf;
}

// An engine with a document begun and a processor feeding its page.
class Processor : public ::testing::Test {
  protected:
    // Pixels as the unit let expected positions be written in the recording's own units.
    void SetUp() override {
        engine.SetMeasurementUnit(TgtUnitType::muPixels);
        engine.ForwardToFrame = false;
    }
    void TearDown() override {
        // Aborts any document still open so that no items leak into the next test.
        if (engine.CurrentItems()) engine.AbortDocument();
    }
    // Processes the recording at origin (x, y) into a fresh document.
    void Run(std::span<const std::uint8_t> emf, double x = 0, double y = 0) {
        // Begins a document only when none is open, so several Runs without AbortDocument add to
        // the same item list.
        if (!engine.CurrentItems()) engine.BeginDoc();
        TgtMetafileProcessor processor(engine);
        processor.SetEngineCall(true);
        // (x, y) is added to every position the processor emits: a text drawn at (10, 20) and run
        // at (5, 6) lands at (15, 26).
        processor.Process(emf, x, y);
    }
    void Run(EmfRecorder& rec, double x = 0, double y = 0) { Run(rec.Finish(), x, y); }

    template <class T>
    std::vector<const T*> Items() {
        std::vector<const T*> out;
        for (const auto& item : *engine.CurrentItems()) {
            // dynamic_cast also matches subclasses of T. The engine's order is kept, so indices
            // follow record order.
            if (const auto* p = dynamic_cast<const T*>(item.get())) out.push_back(p);
        }
        return out;
    }
    std::vector<const TgtTextItem*> Texts() { return Items<TgtTextItem>(); }
    std::vector<const TgtShapeItem*> Shapes() { return Items<TgtShapeItem>(); }

    RecordingWriter engine;
};

std::string Utf8(const std::u16string& s) {
    // Converts UTF-16 to UTF-8 so that comparisons and failure messages read as plain strings.
    return platform::Utf16ToUtf8(s);
}

TEST_F(Processor, TextCarriesFontColoursAdvancesAndOrigin) {
    // One font carries weight, italic, underline and pitch at once, so a single item checks that
    // they all map together.
    EmfRecorder rec;
    gdi::LogFont lf = Font(u"Arial", -16);
    lf.weight = gdi::FW_BOLD;
    lf.italic = 1;
    lf.underline = 1;
    lf.pitchAndFamily = gdi::VARIABLE_PITCH | gdi::FF_SWISS;
    rec.SelectObject(rec.CreateFont(lf));
    rec.SetTextColor(gdi::RGB(200, 10, 20));
    rec.SetBkColor(gdi::RGB(1, 2, 3));
    // A transparent background gives a clear brush on the text; the OPAQUE mode set before the
    // second text gives a solid one.
    rec.SetBkMode(gdi::TRANSPARENT);
    const int dx[] = {7, 8};
    rec.ExtTextOutW(10, 20, 0, nullptr, u"Hi", dx);
    rec.SetBkMode(gdi::OPAQUE);
    rec.ExtTextOutW(10, 40, 0, nullptr, u"Yo", nullptr);
    // With origin (5, 6), the first text's (10, 20) becomes (15, 26).
    Run(rec, 5, 6);

    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    const TgtTextItem& t = *texts[0];
    EXPECT_EQ(Utf8(t.Lines.at(0)), "Hi");
    EXPECT_TRUE(t.FromMetafile);
    EXPECT_DOUBLE_EQ(t.X, 15);
    EXPECT_DOUBLE_EQ(t.Y, 26);
    // Explicit dx advances pass through unchanged in MM_TEXT; the second text has none, so its
    // list is empty.
    EXPECT_EQ(t.CharAdvances, (std::vector<double>{7, 8}));
    EXPECT_EQ(t.Font.Name, "Arial");
    EXPECT_EQ(t.Font.Size, 12);    // 16 px at 96 PPI
    EXPECT_EQ(t.Font.Charset, 0);  // DEFAULT_CHARSET on a UTF-8 system
    EXPECT_EQ(t.Font.Pitch, platform::FontPitch::fpVariable);
    EXPECT_EQ(t.Font.Style, platform::FontStyles(platform::FontStyle::Bold) |
                                platform::FontStyle::Italic | platform::FontStyle::Underline);
    EXPECT_EQ(t.Font.Color, gdi::RGB(200, 10, 20));
    EXPECT_EQ(t.Brush.Color, gdi::RGB(1, 2, 3));
    EXPECT_EQ(t.Brush.Style, TBrushStyle::bsClear);
    EXPECT_EQ(t.Rotation, 0);
    EXPECT_FALSE(t.Clipped);
    EXPECT_EQ(texts[1]->Brush.Style, TBrushStyle::bsSolid);
    EXPECT_TRUE(texts[1]->CharAdvances.empty());
    // The recorder's EOF closes the list.
    ASSERT_FALSE(engine.CurrentItems()->empty());
    const auto* eof = dynamic_cast<const TgtEOFItem*>(engine.CurrentItems()->back().get());
    ASSERT_NE(eof, nullptr);
    EXPECT_TRUE(eof->EndOfMetafile);
}

// DEFAULT_CHARSET is replaced by the charset of the given ANSI code page, and with no code page it
// gives 0. Any other charset passes through unchanged, whatever code page is given.
TEST(FontCharset, DefaultBecomesTheAnsiCodePagesCharset) {
    EXPECT_EQ(MapFontCharset(gdi::DEFAULT_CHARSET), 0);  // UTF-8: no charset of its own
    EXPECT_EQ(MapFontCharset(gdi::DEFAULT_CHARSET, 1251), 204);
    EXPECT_EQ(MapFontCharset(gdi::DEFAULT_CHARSET, 932), 128);
    EXPECT_EQ(MapFontCharset(gdi::DEFAULT_CHARSET, 1252), 0);
    EXPECT_EQ(MapFontCharset(gdi::SYMBOL_CHARSET, 1251), 2);
    EXPECT_EQ(MapFontCharset(204), 204);
}

// Each case records a font under one mapping and checks the point size and rotation of the
// resulting item.
TEST_F(Processor, FontSizeFollowsTheMappingAndEscapementTheRotation) {
    struct Case {
        const char* name;
        int height;
        int escapement;
        std::function<void(EmfRecorder&)> mapping;
        int size;
        int rotation;
    };
    // Trace for the cases: -14 px gives 14 * 72 / 96 = 10.5 points, which comes out as 10. A world
    // y scale of 2 turns -16 into 32 px, which is 24 points. A window twice the viewport turns -32
    // into 16 px, which is 12 points. Escapements of 900 and 2700 become rotations of 90 and 270.
    const Case cases[] = {
        {"plain", -14, 0, [](EmfRecorder&) {}, 10, 0},
        {"cell height", 16, 900, [](EmfRecorder&) {}, 12, 90},
        {"world y doubled", -16, 0,
         [](EmfRecorder& r) {
             r.SetWorldTransform({1, 0, 0, 2, 0, 0});
         },
         24, 0},
        {"anisotropic, window twice the viewport", -32, 2700,
         [](EmfRecorder& r) {
             r.SetMapMode(gdi::MM_ANISOTROPIC);
             r.SetWindowExtEx(200, 200);
             r.SetViewportExtEx(100, 100);
         },
         12, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfRecorder rec;
        c.mapping(rec);
        rec.SelectObject(rec.CreateFont(Font(u"Courier New", c.height, c.escapement)));
        rec.ExtTextOutW(0, 0, 0, nullptr, u"x", nullptr);
        // Clears the previous case's items so that Texts() sees this case's single text.
        engine.AbortDocument();
        Run(rec);
        const auto texts = Texts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->Font.Size, c.size);
        EXPECT_EQ(texts[0]->Rotation, c.rotation);
    }
}

// The same Rectangle(10, 20, 30, 40) is recorded under each mapping, and the expected device
// corners are checked after the (1000, 2000) run offset is added.
TEST_F(Processor, MappingOfPoints) {
    struct Case {
        const char* name;
        std::function<void(EmfRecorder&)> mapping;
        TgtPoint topLeft, bottomRight;
    };
    // Traces: a window origin of (5, 10) is subtracted, giving (5, 10). A viewport origin is
    // added, giving (110, 220). Anisotropic scales x by 200/100 and y by 50/100, giving (20, 10).
    // Isotropic extents of 10 scaled by 3/1 give a factor of 3, so (30, 60). The world transform
    // gives 2*10+1 = 21 and 3*20+2 = 62. The right multiply applies the translation after the
    // scale, giving 2*10+5 = 25.
    const Case cases[] = {
        {"MM_TEXT", [](EmfRecorder&) {}, {10, 20}, {30, 40}},
        {"window origin", [](EmfRecorder& r) { r.SetWindowOrgEx(5, 10); }, {5, 10}, {25, 30}},
        {"viewport origin",
         [](EmfRecorder& r) { r.SetViewportOrgEx(100, 200); },
         {110, 220},
         {130, 240}},
        {"anisotropic",
         [](EmfRecorder& r) {
             r.SetMapMode(gdi::MM_ANISOTROPIC);
             r.SetWindowExtEx(100, 100);
             r.SetViewportExtEx(200, 50);
         },
         {20, 10},
         {60, 20}},
        {"isotropic scaled by SCALEVIEWPORTEXTEX",
         [](EmfRecorder& r) {
             r.SetMapMode(gdi::MM_ISOTROPIC);
             r.SetWindowExtEx(10, 10);
             r.SetViewportExtEx(10, 10);
             r.ScaleViewportExtEx(3, 1, 3, 1);
         },
         {30, 60},
         {90, 120}},
        {"back to MM_TEXT resets",
         [](EmfRecorder& r) {
             r.SetMapMode(gdi::MM_ANISOTROPIC);
             r.SetWindowExtEx(1, 1);
             r.SetViewportExtEx(5, 5);
             r.SetViewportOrgEx(7, 7);
             // The expected corners equal MM_TEXT's, so leaving the anisotropic mode drops the
             // viewport origin as well as the extents.
             r.SetMapMode(gdi::MM_TEXT);
         },
         {10, 20},
         {30, 40}},
        {"world transform",
         [](EmfRecorder& r) {
             r.SetWorldTransform({2, 0, 0, 3, 1, 2});
         },
         {21, 62},
         {61, 122}},
        {"world transform modified (right multiply)",
         [](EmfRecorder& r) {
             r.SetWorldTransform({2, 0, 0, 2, 0, 0});
             r.ModifyWorldTransform({1, 0, 0, 1, 5, 5}, gdi::MWT_RIGHTMULTIPLY);
         },
         {25, 45},
         {65, 85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfRecorder rec;
        c.mapping(rec);
        rec.Rectangle(10, 20, 30, 40);
        engine.AbortDocument();
        Run(rec, 1000, 2000);
        const auto shapes = Shapes();
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0]->ShapeKind, TgtShapeKind::skRectangle);
        ASSERT_EQ(shapes[0]->Points.size(), 2u);
        // Every expected corner is shifted by the run origin, which is applied after the metafile
        // mapping.
        EXPECT_EQ(shapes[0]->Points[0], (TgtPoint{c.topLeft.X + 1000, c.topLeft.Y + 2000}));
        EXPECT_EQ(shapes[0]->Points[1], (TgtPoint{c.bottomRight.X + 1000, c.bottomRight.Y + 2000}));
    }
}

TEST_F(Processor, InputResolutionScalesPositions) {
    // Positions are scaled by engine PPI over input resolution: x 10 * 96 / 192 = 5 and y 20 * 96
    // / 48 = 40.
    engine.SetInputXRes(192);
    engine.SetInputYRes(48);
    EmfRecorder rec;
    rec.Rectangle(10, 20, 30, 40);
    Run(rec);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->Points[0], (TgtPoint{5, 40}));
}

TEST_F(Processor, DeviceResolutionOfTheMetafileBecomesTheEngines) {
    // The expected numbers assume the engine runs at 96 pixels per inch.
    if (engine.PixelsPerInch() != 96) GTEST_SKIP() << "LUMETRA_PPI is set";
    // Drawn on a 192-dpi device: every device pixel is half an engine pixel,
    // and a 26-pixel font there is the 10-point font of 13 engine pixels.
    EmfRecorder rec;
    rec.SelectObject(rec.CreateFont(Font(u"Arial", -26)));
    rec.Rectangle(10, 20, 30, 40);
    const int dx[] = {14, 16};
    rec.ExtTextOutW(100, 200, 0, nullptr, u"Hi", dx);
    std::vector<std::uint8_t> emf = rec.Finish();
    const gdi::EmfHeader header = gdi::EmfReader(emf).Header();
    // Checks that the recording's device width over its millimetre width comes to 96 pixels per
    // inch before it is doubled.
    ASSERT_NEAR(header.device.cx * 25.4 / header.millimeters.cx, 96, 1e-9);
    // Doubling the device pixels while keeping the millimetres makes the recording 192 dpi, so
    // each coordinate is halved. The rectangle's (10, 20) then becomes 10/2+5 = 10 and 20/2+6 =
    // 16.
    const std::int32_t device[] = {header.device.cx * 2, header.device.cy * 2};
    std::memcpy(emf.data() + 72, device, sizeof device);  // szlDevice
    ASSERT_EQ(gdi::EmfReader(emf).Header().device.cx, header.device.cx * 2);
    Run(emf, 5, 6);

    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->Points[0], (TgtPoint{10, 16}));
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    const TgtTextItem& t = *texts[0];
    // The -26 px font is 13 engine pixels, or 9.75 points, which rounds to 10. The advances 14 and
    // 16 halve to 7 and 8, and x is 100/2 + 5 = 55.
    EXPECT_EQ(t.Font.Size, 10);
    EXPECT_EQ(t.CharAdvances, (std::vector<double>{7, 8}));
    EXPECT_DOUBLE_EQ(t.X, 55);
    // The top moves by what the engine's face lacks of the drawn face's
    // ascent at half its size, so the baseline stays where it was drawn.
    const auto drawn = gdi::FontSystem::Instance().CreateFont(Font(u"Arial", -26));
    const auto screen = gdi::FontSystem::Instance().CreateFont(gdi::LogFontFromDesc(t.Font, 96));
    // The drawn top is 200/2 + 6 = 106. The item's top plus the ascent of the 10-point screen face
    // must meet that top plus half the recorded face's ascent.
    EXPECT_DOUBLE_EQ(t.Y + screen->Metrics().tmAscent, 106 + drawn->Metrics().tmAscent / 2.0);

    // A device of less than a pixel per inch is no device: the metafile is
    // taken at the engine's resolution.
    const std::int32_t tiny[] = {1, 1};
    std::memcpy(emf.data() + 72, tiny, sizeof tiny);
    engine.AbortDocument();
    // The 1x1 device is ignored, so the rectangle keeps its recorded (10, 20) at origin 0.
    Run(emf);
    ASSERT_EQ(Shapes().size(), 1u);
    EXPECT_EQ(Shapes()[0]->Points[0], (TgtPoint{10, 20}));
}

// The extent of a text in a font, as the processor measures it.
gdi::Size Extent(const TFont& font, std::u16string_view text) {
    // The font is built from the item's descriptor at 96 PPI, so widths match what the processor
    // measured for that item.
    return gdi::FontSystem::Instance()
        .CreateFont(gdi::LogFontFromDesc(font, 96))
        ->GetTextExtent(text);
}

TEST_F(Processor, AlignmentMovesTheTextToItsTopLeftCorner) {
    // A 10-point font (14 px em) small enough for a font-info descent of 0.
    const std::uint32_t aligns[] = {
        gdi::TA_TOP | gdi::TA_LEFT,        gdi::TA_BASELINE | gdi::TA_LEFT,
        gdi::TA_BOTTOM | gdi::TA_LEFT,     gdi::TA_TOP | gdi::TA_CENTER,
        gdi::TA_BASELINE | gdi::TA_CENTER, gdi::TA_BOTTOM | gdi::TA_CENTER,
        gdi::TA_TOP | gdi::TA_RIGHT,       gdi::TA_BASELINE | gdi::TA_RIGHT,
        gdi::TA_BOTTOM | gdi::TA_RIGHT,
    };
    // Tries every combination of the three vertical and three horizontal alignments, unrotated and
    // turned 90 degrees.
    for (const int rotation : {0, 90}) {
        for (const std::uint32_t align : aligns) {
            SCOPED_TRACE("align " + std::to_string(align) + " rotation " +
                         std::to_string(rotation));
            EmfRecorder rec;
            rec.SelectObject(rec.CreateFont(Font(u"Arial", -14, rotation * 10)));
            rec.SetTextAlign(align);
            rec.ExtTextOutW(100, 200, 0, nullptr, u"Wide text", nullptr);
            engine.AbortDocument();
            Run(rec);
            const auto texts = Texts();
            ASSERT_EQ(texts.size(), 1u);
            const TgtTextItem& t = *texts[0];
            // The expectations assume a 10-point face whose font-info descent is 0, so a bottom
            // alignment moves the text by exactly the extent height.
            ASSERT_EQ(t.Font.Size, 10);
            ASSERT_EQ(GetFontInfo(t.Font, 96).Descent, 0);
            const gdi::Size ext = Extent(t.Font, u"Wide text");
            // The baseline lies the screen face's ascent below the top.
            const int ascent = gdi::FontSystem::Instance()
                                   .CreateFont(gdi::LogFontFromDesc(t.Font, 96))
                                   ->Metrics()
                                   .tmAscent;
            // TA_BASELINE is tested first with a full-mask compare because its bits include
            // TA_BOTTOM's. In the same way, TA_CENTER is compared in full before TA_RIGHT.
            const double ver = (align & gdi::TA_BASELINE) == gdi::TA_BASELINE ? ascent
                               : (align & gdi::TA_BOTTOM) != 0                ? ext.cy
                                                                              : 0.0;
            const double hor = (align & gdi::TA_CENTER) == gdi::TA_CENTER ? ext.cx / 2.0
                               : (align & gdi::TA_RIGHT) != 0             ? ext.cx
                                                                          : 0.0;
            // Rotated by 0 the corner is up and left of the reference; by 90
            // degrees (counter-clockwise) the text runs upwards.
            const double dx = rotation == 0 ? -hor : -ver;
            // At 90 degrees the horizontal offset turns into a downward shift: TA_TOP|TA_RIGHT
            // gives X = 100 and Y = 200 + width.
            const double dy = rotation == 0 ? -ver : hor;
            EXPECT_NEAR(t.X, 100 + dx, 1e-9);
            EXPECT_NEAR(t.Y, 200 + dy, 1e-9);
        }
    }
}

TEST_F(Processor, UpdateCurrentPositionFollowsTheAccumulatedAdvance) {
    EmfRecorder rec;
    rec.SelectObject(rec.CreateFont(Font(u"Arial", -14)));
    // With TA_UPDATECP the (0, 0) passed to ExtTextOutW is ignored; each text starts at the
    // current position and moves it on by its width.
    rec.SetTextAlign(gdi::TA_UPDATECP);
    rec.MoveTo(50, 60);
    rec.ExtTextOutW(0, 0, 0, nullptr, u"ab", nullptr);
    rec.ExtTextOutW(0, 0, 0, nullptr, u"cd", nullptr);
    rec.MoveTo(5, 6);
    rec.ExtTextOutW(0, 0, 0, nullptr, u"ef", nullptr);
    Run(rec);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    const double w = Extent(texts[0]->Font, u"ab").cx;
    EXPECT_EQ(texts[0]->X, 50);
    EXPECT_EQ(texts[0]->Y, 60);
    // The second text starts where the first one's measured width left the position; the later
    // MoveTo replaces that accumulated position.
    EXPECT_EQ(texts[1]->X, 50 + w);
    EXPECT_EQ(texts[2]->X, 5);
    EXPECT_EQ(texts[2]->Y, 6);
}

TEST_F(Processor, EmptyAndZeroTextsMakeNoItem) {
    EmfRecorder rec;
    // A text made only of NUL characters counts as empty, like the zero-length text that follows.
    rec.ExtTextOutW(0, 0, 0, nullptr, std::u16string_view(u"\0\0", 2), nullptr);
    rec.ExtTextOutW(0, 0, 0, nullptr, u"", nullptr);
    Run(rec);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(Processor, SymbolFontsTakeTheLowBytesOfTheText) {
    // Before any font is selected the text is taken as 8-bit characters; a
    // normal font takes 16-bit ones, a symbol font the low bytes again.
    EmfRecorder rec;
    // With no font selected, U+03A9 keeps only its low byte, 0xA9, and is read as U+00A9.
    rec.ExtTextOutW(0, 0, 0, nullptr, u"A\u03A9", nullptr);
    rec.SelectObject(rec.CreateFont(Font(u"Arial", -14)));
    rec.ExtTextOutW(0, 0, 0, nullptr, u"A\u03A9", nullptr);
    rec.SelectObject(rec.CreateFont(Font(u"Dingbats Of Test", -14)));
    rec.ExtTextOutW(0, 0, 0, nullptr, u"A\u03A9", nullptr);
    rec.SelectObject(rec.CreateFont(Font(u"Courier New", -14)));
    rec.ExtTextOutW(0, 0, 0, nullptr, u"A\u03A9", nullptr);
    // Drives the processor directly instead of through Run, because the symbol-face callback must
    // be installed before Process. The fixture's TearDown still aborts the document.
    engine.BeginDoc();
    TgtMetafileProcessor processor(engine);
    std::vector<std::u16string> asked;
    // The callback is asked once per font selection, in order, and is not asked for text drawn
    // before any font is selected.
    processor.SetSymbolFaceCheck([&asked](std::u16string_view face) {
        asked.emplace_back(face);
        return face == u"Dingbats Of Test";
    });
    processor.Process(rec.Finish(), 0, 0);
    std::vector<std::u16string> lines;
    for (const TgtTextItem* t : Texts()) lines.push_back(t->Lines.at(0));
    EXPECT_THAT(lines, ::testing::ElementsAre(u"A\u00A9", u"A\u03A9", u"A\u00A9", u"A\u03A9"));
    EXPECT_THAT(asked, ::testing::ElementsAre(u"Arial", u"Dingbats Of Test", u"Courier New"));
}

TEST(SymbolFaces, InstalledFacesDecideByTheirCharsets) {
    // Arial (Liberation Sans here) has no symbol charset: 16-bit text.
    RecordingWriter engine;
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    EmfRecorder rec;
    rec.SelectObject(rec.CreateFont(Font(u"Arial", -14)));
    rec.ExtTextOutW(0, 0, 0, nullptr, u"\u03A9", nullptr);
    engine.BeginDoc();
    TgtMetafileProcessor(engine).Process(rec.Finish(), 0, 0);
    ASSERT_EQ(engine.CurrentItems()->size(), 2u);  // the text and the EOF item
    const auto* t = dynamic_cast<const TgtTextItem*>(engine.CurrentItems()->front().get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Lines.at(0), u"\u03A9");
    // Aborts by hand because this test has no TearDown.
    engine.AbortDocument();
}

TEST_F(Processor, StockObjects) {
    struct Case {
        StockObject stock;
        std::function<void(const TgtShapeItem&)> check;
    };
    // Each case selects one stock object over the custom pen and brush and checks only the kind it
    // replaced. NullBrush still yields a brush, with a clear style; DcPen yields the default TPen.
    const Case cases[] = {
        {StockObject::WhiteBrush,
         [](const TgtShapeItem& s) { EXPECT_EQ(s.Brush->Color, 0xFFFFFFu); }},
        {StockObject::LtGrayBrush,
         [](const TgtShapeItem& s) { EXPECT_EQ(s.Brush->Color, 0xC0C0C0u); }},
        {StockObject::GrayBrush,
         [](const TgtShapeItem& s) { EXPECT_EQ(s.Brush->Color, 0x808080u); }},
        {StockObject::DkGrayBrush,
         [](const TgtShapeItem& s) { EXPECT_EQ(s.Brush->Color, 0x404040u); }},
        {StockObject::BlackBrush, [](const TgtShapeItem& s) { EXPECT_EQ(s.Brush->Color, 0u); }},
        {StockObject::NullBrush,
         [](const TgtShapeItem& s) { EXPECT_EQ(s.Brush->Style, TBrushStyle::bsClear); }},
        {StockObject::WhitePen, [](const TgtShapeItem& s) { EXPECT_EQ(s.Pen.Color, 0xFFFFFFu); }},
        {StockObject::NullPen,
         [](const TgtShapeItem& s) { EXPECT_EQ(s.Pen.Style, TPenStyle::psClear); }},
        {StockObject::DcPen, [](const TgtShapeItem& s) { EXPECT_EQ(s.Pen, TPen()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stock));
        EmfRecorder rec;
        rec.SelectObject(rec.CreatePen(gdi::PS_DASH, 3, gdi::RGB(9, 9, 9)));
        rec.SelectObject(rec.CreateSolidBrush(gdi::RGB(1, 1, 1)));
        // The stock object is selected last, so it must override the dash pen or the solid brush
        // selected just before.
        rec.SelectObject(GdiHandle::Stock(c.stock));
        rec.Rectangle(0, 0, 10, 10);
        engine.AbortDocument();
        Run(rec);
        const auto shapes = Shapes();
        ASSERT_EQ(shapes.size(), 1u);
        // The rectangle always carries a brush, so the check can safely dereference it.
        ASSERT_TRUE(shapes[0]->Brush);
        c.check(*shapes[0]);
    }
}

TEST_F(Processor, PensAndBrushesFromTheObjectTable) {
    EmfRecorder rec;
    const GdiHandle pen = rec.CreatePen(gdi::PS_DOT, 4, gdi::RGB(1, 2, 3));
    gdi::LogBrush hatch;
    hatch.style = gdi::BS_HATCHED;
    hatch.hatch = gdi::HS_CROSS;
    hatch.color = gdi::RGB(4, 5, 6);
    const GdiHandle brush = rec.CreateBrush(hatch);
    rec.SelectObject(pen);
    rec.SelectObject(brush);
    rec.Ellipse(0, 0, 10, 10);
    // Selecting the black stock pen before deleting the custom pen means the arc below is drawn
    // with the black pen, which compares equal to TPen().
    rec.SelectObject(GdiHandle::Stock(StockObject::BlackPen));
    rec.DeleteObject(pen);
    // Selecting a deleted entry changes nothing.
    rec.SelectObject(GdiHandle::Stock(StockObject::BlackBrush));
    // pen.Value() is the deleted pen's object-table index. The spliced arc has ten parameters and
    // yields four points.
    auto emf = Splice(rec.Finish(), {Rec(gdi::EMR_SELECTOBJECT, {pen.Value()}),
                                     Rec(gdi::EMR_ARC, {0, 0, 10, 10, 0, 0, 10, 0, 0, 10})});
    Run(emf);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->ShapeKind, TgtShapeKind::skEllipse);
    EXPECT_EQ(shapes[0]->Pen, (TPen{TPenStyle::psDot, gdi::RGB(1, 2, 3), 4}));
    EXPECT_EQ(shapes[0]->Brush->Style, TBrushStyle::bsCross);
    EXPECT_EQ(shapes[0]->Brush->Color, gdi::RGB(4, 5, 6));
    EXPECT_EQ(shapes[1]->ShapeKind, TgtShapeKind::skArc);
    EXPECT_EQ(shapes[1]->Pen, TPen());
    EXPECT_FALSE(shapes[1]->Brush);  // an arc has nothing to fill
    EXPECT_EQ(shapes[1]->Points.size(), 4u);
}

TEST_F(Processor, PenWidthsAreScaledLengths) {
    struct Case {
        const char* name;
        std::function<void(EmfRecorder&)> mapping;
        int width;
        int expected;
    };
    // Widths are lengths scaled like coordinates: 4 under a window twice the viewport becomes 2, 3
    // under a world x scale of 2 becomes 6, and a width of 0 is raised to 1 pixel.
    const Case cases[] = {
        {"plain", [](EmfRecorder&) {}, 3, 3},
        {"zero is one pixel", [](EmfRecorder&) {}, 0, 1},
        {"anisotropic halves",
         [](EmfRecorder& r) {
             r.SetMapMode(gdi::MM_ANISOTROPIC);
             r.SetWindowExtEx(200, 200);
             r.SetViewportExtEx(100, 100);
         },
         4, 2},
        {"world x doubled",
         [](EmfRecorder& r) {
             r.SetWorldTransform({2, 0, 0, 1, 0, 0});
         },
         3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfRecorder rec;
        c.mapping(rec);
        rec.SelectObject(rec.CreatePen(gdi::PS_SOLID, c.width, 0));
        rec.Rectangle(0, 0, 10, 10);
        engine.AbortDocument();
        Run(rec);
        const auto shapes = Shapes();
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0]->Pen.Width, c.expected);
    }
}

TEST_F(Processor, SaveAndRestoreStatesResetTheClip) {
    EmfRecorder rec;
    // The brush colours differ only in red, and red is the low byte of a COLORREF, so Color prints
    // as 10, 20 or 30.
    rec.SelectObject(rec.CreateSolidBrush(gdi::RGB(10, 0, 0)));
    rec.SaveDC();  // level 1 ("0")
    rec.SelectObject(rec.CreateSolidBrush(gdi::RGB(20, 0, 0)));
    rec.SetMapMode(gdi::MM_ANISOTROPIC);
    // The window extent stays at its default, so a viewport extent of 2 doubles the coordinates;
    // the rectangle at 1 is reported at 2 while this state holds.
    rec.SetViewportExtEx(2, 2);
    rec.SaveDC();  // level 2
    rec.SelectObject(rec.CreateSolidBrush(gdi::RGB(30, 0, 0)));
    rec.Rectangle(1, 1, 2, 2);
    // RestoreDC(-1) pops back to the state saved at level 2: brush 20, still anisotropic.
    rec.RestoreDC(-1);
    rec.Rectangle(1, 1, 2, 2);
    // RestoreDC(1) returns to the first save: brush 10 and MM_TEXT, so the rectangle is at 1
    // again.
    rec.RestoreDC(1);  // a positive level counts from the first save
    rec.Rectangle(1, 1, 2, 2);
    // Nothing saved any more: still a clip reset, nothing else changes.
    auto emf = Splice(rec.Finish(), {Rec(gdi::EMR_RESTOREDC, {0xFFFFFFFFu}),
                                     Rec(gdi::EMR_RECTANGLE, {1, 1, 2, 2})});
    Run(emf);

    // Rectangles and clip items are merged into one trace so that their order relative to each
    // other is checked.
    std::vector<std::string> seen;
    for (const auto& item : *engine.CurrentItems()) {
        if (const auto* s = dynamic_cast<const TgtShapeItem*>(item.get())) {
            seen.push_back("rect " + std::to_string(s->Brush->Color) + " at " +
                           std::to_string(static_cast<int>(s->Points[0].X)));
        } else if (const auto* c = dynamic_cast<const TgtClipItem*>(item.get())) {
            seen.push_back(c->Reset ? "reset" : "clip");
        }
    }
    EXPECT_THAT(seen, ::testing::ElementsAre("rect 30 at 2", "reset", "rect 20 at 2", "reset",
                                             "rect 10 at 1", "reset", "rect 10 at 1"));
}

TEST_F(Processor, ClipRegionsBecomeClipItems) {
    EmfRecorder rec;
    const gdi::Rect one[] = {{10, 20, 30, 40}};
    const gdi::Rect two[] = {{0, 0, 10, 10}, {20, 0, 30, 10}};
    rec.SelectClipRegion(one, gdi::RGN_COPY);
    rec.SelectClipRegion(two, gdi::RGN_COPY);
    rec.SelectClipRegion({}, gdi::RGN_COPY);
    // The half-pixel x origin leaves the integer rects at their recorded x, while y moves by 100.
    Run(rec, 0.5, 100);
    const auto clips = Items<TgtClipItem>();
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_FALSE(clips[0]->Reset);
    EXPECT_EQ(clips[0]->Mode, static_cast<int>(gdi::RGN_COPY));
    EXPECT_THAT(clips[0]->Rects, ::testing::ElementsAre(gdi::Rect{10, 120, 30, 140}));
    // Clip items carry the current pen and brush as well as their rects.
    EXPECT_TRUE(clips[0]->Pen && clips[0]->Brush);
    EXPECT_THAT(clips[1]->Rects,
                ::testing::ElementsAre(gdi::Rect{0, 100, 30, 110}, gdi::Rect{20, 100, 30, 110}));
    // Selecting an empty region becomes a Reset item with no rects.
    EXPECT_TRUE(clips[2]->Reset);
    EXPECT_TRUE(clips[2]->Rects.empty());
}

// A PATCOPY BITBLT made by hand: bounds (inclusive), destination and size.
std::vector<std::uint8_t> PatBltRecord(gdi::Rect bounds, gdi::Point dest, gdi::Size size) {
    // Passes negative coordinates through as their 32-bit two's-complement words.
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    const std::uint32_t one = 0x3F800000;  // 1.0f
    // The source fields are zero and the source transform is identity. Only the bounds,
    // destination, size and PATCOPY come from the arguments.
    return Rec(gdi::EMR_BITBLT, {u(bounds.left),
                                 u(bounds.top),
                                 u(bounds.right),
                                 u(bounds.bottom),
                                 u(dest.x),
                                 u(dest.y),
                                 u(size.cx),
                                 u(size.cy),
                                 gdi::PATCOPY,
                                 0,
                                 0,
                                 one,
                                 0,
                                 0,
                                 one,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0});
}

TEST_F(Processor, PatternFillsBecomeRectangles) {
    EmfRecorder rec;
    rec.SetBkMode(gdi::TRANSPARENT);
    rec.SelectObject(rec.CreateSolidBrush(gdi::RGB(255, 0, 0)));
    // 10, 20 with size 30x5, run at (1, 2), gives corners (11, 22) and (41, 27).
    rec.PatBlt(10, 20, 30, 5, gdi::PATCOPY);  // nothing queued yet: the destination
    rec.SetBkMode(gdi::OPAQUE);
    // Under R2_BLACK with an opaque background, the fill's outline takes the background colour
    // rather than the brush colour.
    rec.SetROP2(gdi::R2_BLACK);
    rec.SetBkColor(gdi::RGB(0, 0, 255));
    rec.PatBlt(10, 30, 30, 5, gdi::PATCOPY);  // after an item: the record's bounds
    Run(rec, 1, 2);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->Points, (std::vector<TgtPoint>{{11, 22}, {41, 27}}));
    EXPECT_EQ(shapes[0]->Brush->Color, gdi::RGB(255, 0, 0));
    EXPECT_EQ(shapes[0]->Pen.Style, TPenStyle::psClear);
    EXPECT_EQ(shapes[0]->Pen.Color, gdi::RGB(255, 0, 0));  // R2_COPYPEN
    EXPECT_EQ(shapes[1]->Points, (std::vector<TgtPoint>{{11, 32}, {41, 37}}));
    EXPECT_EQ(shapes[1]->Pen.Style, TPenStyle::psSolid);
    EXPECT_EQ(shapes[1]->Pen.Color, gdi::RGB(0, 0, 255));  // the background colour
}

TEST_F(Processor, FillOfNoHeightIsALineInTheBrushColour) {
    EmfRecorder rec;
    rec.SelectObject(rec.CreateSolidBrush(gdi::RGB(255, 0, 0)));
    // The canvas refuses an empty PatBlt: made by hand, with empty bounds.
    Run(Splice(rec.Finish(), {PatBltRecord({0, 0, -1, -1}, {10, 40}, {30, 0}),
                              PatBltRecord({0, 0, -1, -1}, {10, 50}, {0, 3})}));
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    for (const TgtShapeItem* s : shapes) {
        EXPECT_EQ(s->ShapeKind, TgtShapeKind::skRectangle);
        // A fill with no area gets no brush; its outline pen carries the brush colour instead.
        EXPECT_FALSE(s->Brush);
        EXPECT_EQ(s->Pen.Color, gdi::RGB(255, 0, 0));
    }
    EXPECT_EQ(shapes[0]->Points, (std::vector<TgtPoint>{{10, 40}, {40, 40}}));
    EXPECT_EQ(shapes[1]->Points, (std::vector<TgtPoint>{{10, 50}, {10, 53}}));
}

TEST_F(Processor, BitmapsBecomeImageItems) {
    gdi::Bitmap bmp(2, 2, 24);
    bmp.SetPixel(0, 0, gdi::RGB(255, 0, 0));
    EmfRecorder rec;
    // A 2x2 bitmap stretched to 4x4: the item takes the 4x4 destination size, and Stretch stays
    // false.
    rec.StretchDIBits(10, 20, 4, 4, 0, 0, 2, 2, bmp, gdi::SRCCOPY);
    // This clip exactly covers the first picture's destination rectangle.
    rec.IntersectClipRect(10, 20, 14, 24);
    rec.StretchDIBits(10, 20, 2, 2, 0, 0, 2, 2, bmp, gdi::SRCCOPY);
    // A clip that does not start at the picture centres it, once.
    rec.IntersectClipRect(0, 0, 50, 50);
    rec.StretchDIBits(10, 20, 2, 2, 0, 0, 2, 2, bmp, gdi::SRCCOPY);
    rec.StretchDIBits(10, 20, 2, 2, 0, 0, 2, 2, bmp, gdi::SRCCOPY);
    // Run at x = 100, so every image drawn at x = 10 is reported at 110.
    Run(rec, 100, 0);
    const auto images = Items<TgtImageItem>();
    ASSERT_EQ(images.size(), 4u);
    EXPECT_TRUE(images[2]->ImageSettings.Centre);
    EXPECT_EQ(images[2]->X, 110);
    EXPECT_FALSE(images[3]->ImageSettings.Centre);
    EXPECT_EQ(images[0]->X, 110);
    EXPECT_EQ(images[0]->Y, 20);
    EXPECT_EQ(images[0]->Width, 4);
    EXPECT_EQ(images[0]->Height, 4);
    EXPECT_FALSE(images[0]->ImageSettings.Stretch);
    // The bitmap is stored in the engine's image list and is reached through the item's
    // ImageIndex; it must equal the source pixel for pixel.
    const TGraphic* g = engine.Image(images[0]->ImageIndex);
    ASSERT_TRUE(g && g->AsBitmap());
    EXPECT_EQ(*g->AsBitmap(), bmp);
    EXPECT_FALSE(images[1]->ImageSettings.Centre);
    EXPECT_EQ(images[1]->X, 110);
}

TEST_F(Processor, OnlyTextItemsWhenOnlyTextIsRendered) {
    // With only text rendered, rectangles, lines, polygons, pattern fills and bitmaps are dropped.
    // A PolyBezier still becomes a shape item.
    engine.ItemsToRender = {TgtItemsToRenderKind::irText};
    gdi::Bitmap bmp(1, 1, 24);
    EmfRecorder rec;
    rec.Rectangle(0, 0, 5, 5);
    rec.LineTo(4, 4);
    const gdi::Point pts[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    rec.Polygon(pts);
    rec.PolyBezier(pts);
    rec.PatBlt(0, 0, 4, 4, gdi::PATCOPY);
    rec.StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, bmp, gdi::SRCCOPY);
    rec.ExtTextOutW(0, 0, 0, nullptr, u"t", nullptr);
    Run(rec);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0]->ShapeKind, TgtShapeKind::skPolyBezier);
    EXPECT_TRUE(Items<TgtImageItem>().empty());
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(Processor, SheetModeSendsTextsToTheTextList) {
    // In sheet mode texts go to CurrentTextItems instead of CurrentItems, while shapes stay in the
    // item list.
    engine.SetSheetMode(true);
    EmfRecorder rec;
    rec.ExtTextOutW(0, 0, 0, nullptr, u"cell", nullptr);
    rec.Rectangle(0, 0, 5, 5);
    Run(rec);
    ASSERT_EQ(engine.CurrentTextItems()->size(), 1u);
    EXPECT_EQ(engine.CurrentTextItems()->front()->Lines[0], u"cell");
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Shapes().size(), 1u);
}

TEST_F(Processor, PolyRecordsAndPaths) {
    EmfRecorder rec;
    // MoveTo followed by LineTo yields a two-point shape from (1, 1) to (5, 5).
    rec.MoveTo(1, 1);
    rec.LineTo(5, 5);
    const gdi::Point pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::uint32_t counts[] = {2, 2};
    // The two counts split the four points into two lines, which become the two shapes of a single
    // poly-shape item.
    rec.PolyPolyline(pts, counts);
    // WINDING fill shows up as AlternateFill being false.
    rec.SetPolyFillMode(gdi::WINDING);
    rec.PolyPolygon(pts, counts);
    const gdi::Point three[] = {{1, 2}, {3, 4}, {5, 6}};
    // PolyBezierTo starts at the current position. The poly-poly records leave it at (5, 5), which
    // is prepended to the three control points.
    rec.PolyBezierTo(three);
    auto emf =
        Splice(rec.Finish(), {Rec(gdi::EMR_BEGINPATH, {}), Rec(gdi::EMR_FILLPATH, {0, 0, 9, 9}),
                              Rec(gdi::EMR_SELECTCLIPPATH, {gdi::RGN_AND})});
    Run(emf);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->Points, (std::vector<TgtPoint>{{1, 1}, {5, 5}}));
    EXPECT_EQ(shapes[1]->ShapeKind, TgtShapeKind::skPolyBezier);
    EXPECT_EQ(shapes[1]->Points, (std::vector<TgtPoint>{{5, 5}, {1, 2}, {3, 4}, {5, 6}}));
    const auto polys = Items<TgtPolyShapeItem>();
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0]->Shapes.size(), 2u);
    EXPECT_EQ(polys[0]->Shapes[1]->Points, (std::vector<TgtPoint>{{10, 10}, {0, 10}}));
    const auto pp = Items<TgtPolyPolygonItem>();
    ASSERT_EQ(pp.size(), 1u);
    EXPECT_EQ(pp[0]->PointCounts, (std::vector<int>{4, 2, 2}));
    EXPECT_FALSE(pp[0]->AlternateFill);
    const auto paths = Items<TgtPathItem>();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0]->Operation, TgtPathOperation::Begin);
    EXPECT_EQ(paths[1]->Operation, TgtPathOperation::Fill);
    EXPECT_TRUE(paths[1]->Brush && paths[1]->Pen);
    EXPECT_EQ(paths[2]->Operation, TgtPathOperation::SelectClip);
    EXPECT_EQ(paths[2]->Mode, static_cast<int>(gdi::RGN_AND));
}

TEST_F(Processor, WideCoordinatesUseTheThirtyTwoBitRecords) {
    EmfRecorder rec;
    // 70000 is beyond the 16-bit range, so the recorder must write 32-bit polyline records; the
    // points survive unchanged.
    const gdi::Point line[] = {{0, 0}, {70000, 5}};
    rec.Polyline(line);
    rec.MoveTo(1, 1);
    rec.PolylineTo(line);
    Run(rec);
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->ShapeKind, TgtShapeKind::skPolyline);
    EXPECT_EQ(shapes[0]->Points, (std::vector<TgtPoint>{{0, 0}, {70000, 5}}));
    // The PolylineTo item lists only the recorded points, not the (1, 1) current position set
    // before it.
    EXPECT_EQ(shapes[1]->Points, (std::vector<TgtPoint>{{0, 0}, {70000, 5}}));
}

TEST_F(Processor, HostileRecordsAreSkipped) {
    EmfRecorder rec;
    rec.SelectObject(rec.CreateSolidBrush(gdi::RGB(7, 7, 7)));
    const std::vector<std::uint8_t> good = rec.Finish();
    // Each spliced record is malformed in its own way and must be skipped without throwing.
    // Setting MM_TEXT afterwards undoes the zero window extent, so the rectangle that follows maps
    // plainly.
    auto emf = Splice(
        good,
        {
            Rec(gdi::EMR_SELECTOBJECT, {0x7FFFFFFF}),  // beyond any table
            Rec(gdi::EMR_SELECTOBJECT, {0}), Rec(gdi::EMR_DELETEOBJECT, {0xFFFFF}),
            Rec(gdi::EMR_CREATEBRUSHINDIRECT, {0, 0, 0x0000FF, 0}),       // index 0
            Rec(gdi::EMR_CREATEBRUSHINDIRECT, {0x10000000, 0, 0xFF, 0}),  // index too large
            Rec(gdi::EMR_SCALEWINDOWEXTEX, {1, 0, 1, 0}),                 // zero denominators
            Rec(gdi::EMR_SETMAPMODE, {gdi::MM_ANISOTROPIC}), Rec(gdi::EMR_SETWINDOWEXTEX, {0, 0}),
            Rec(gdi::EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0}),  // truncated
            Rec(gdi::EMR_POLYGON16, {0, 0, 0, 0, 0xFFFFFFF}),  // a count beyond the record
            Rec(gdi::EMR_EXTSELECTCLIPRGN, {100, 5}),          // region larger than the record
            Rec(gdi::EMR_SETMAPMODE, {gdi::MM_TEXT}),
            Rec(gdi::EMR_RECTANGLE, {1, 2, 3, 4}),  // still processed
            Rec(200, {1, 2, 3}),                    // unknown type
        });
    ASSERT_NO_THROW(Run(emf));
    const auto shapes = Shapes();
    ASSERT_EQ(shapes.size(), 1u);
    // The rectangle keeps the brush selected before the bad records, so none of them changed the
    // selection.
    EXPECT_EQ(shapes[0]->Brush->Color, gdi::RGB(7, 7, 7));
    EXPECT_EQ(shapes[0]->Points[0], (TgtPoint{1, 2}));

    const std::uint8_t notEmf[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Bytes that are not a metafile at all make Process throw EmfError instead of being skipped.
    EXPECT_THROW(Run(notEmf), gdi::EmfError);
}

TEST_F(Processor, ClippedTextCarriesItsRectangle) {
    EmfRecorder rec;
    const gdi::Rect clip{5, 6, 50, 60};
    rec.ExtTextOutW(10, 10, gdi::ETO_CLIPPED, &clip, u"c", nullptr);
    Run(rec, 1, 1);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0]->Clipped);
    // The clip rectangle is shifted by the (1, 1) run origin, as positions are.
    EXPECT_EQ(texts[0]->ClipRect, (TgtRect{6, 7, 51, 61}));
}

// A rich-text page laid out onto a page recording and processed: the texts
// read in order give back the lines, with their fonts and colours.
TEST_F(Processor, RichTextPageEndToEnd) {
    // RTF with one face at \fs20, which is 20 half-points, or 10 points, plus two colours that the
    // first words pick up.
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fmodern Courier New;}}"
        "{\\colortbl;\\red0\\green0\\blue255;\\red163\\green21\\blue21;}"
        "\\f0\\fs20 {\\cf1\\b int} main() \\{\\par"
        "   {\\cf2 return} 0;\\par"
        "\\}\\par}";
    richedit::Document doc;
    doc.LoadFromBytes(rtf);
    EmfRecorder page(gdi::Rect{0, 0, 816, 1056});
    richedit::PageFormatter formatter(doc);
    // The layout rectangle starts at 375 twips; at 15 twips per pixel (96 PPI) that is 25 px,
    // which matches the X >= 25 and Y == 25 checks.
    formatter.FormatRange(page, {{375, 375, 11250, 12000}, {0, 0, 12240, 15840}, 0, -1, true});
    Run(page);

    std::vector<std::string> lines;
    double lastY = -1;
    // Texts on the same line share a Y, so a change of Y starts a new line of text.
    for (const TgtTextItem* t : Texts()) {
        if (t->Y != lastY) lines.emplace_back();
        lastY = t->Y;
        lines.back() += Utf8(t->Lines[0]);
        EXPECT_EQ(t->Font.Name, "Courier New");
        EXPECT_EQ(t->Font.Size, 10);
        EXPECT_EQ(t->Brush.Style, TBrushStyle::bsClear);
        EXPECT_GE(t->X, 25);
    }
    EXPECT_THAT(lines, ::testing::ElementsAre("int main() {", "  return 0;", "}"));
    const auto texts = Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(Utf8(texts[0]->Lines[0]), "int");
    EXPECT_EQ(texts[0]->Font.Color, gdi::RGB(0, 0, 255));
    EXPECT_TRUE(texts[0]->Font.Style.Has(platform::FontStyle::Bold));
    EXPECT_EQ(texts[0]->Y, 25);
    EXPECT_EQ(texts[1]->Font.Color, gdi::RGB(0, 0, 0));
    const auto ret = std::find_if(texts.begin(), texts.end(),
                                  [](const TgtTextItem* t) { return t->Lines[0] == u"return"; });
    ASSERT_NE(ret, texts.end());
    EXPECT_EQ((*ret)->Font.Color, gdi::RGB(163, 21, 21));
    // The formatter saved and restored the state: a clip reset per page.
    EXPECT_EQ(Items<TgtClipItem>().size(), 1u);
}

}  // namespace
}  // namespace lumetra::engine

namespace lumetra::engine {
namespace {

// The whole path of a document: rich text laid out page by page onto the
// engine's page canvas, each page's recording processed at NewPage/EndDoc,
// and the writer receiving the texts page by page, in order.
TEST(MetafilePages, RichTextPagesReachTheWriter) {
    std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fmodern Courier New;}}"
        "{\\colortbl;\\red0\\green128\\blue0;}\\f0\\fs20 ";
    // Even lines are coloured and start with "// "; odd lines use the default colour, so the
    // checks below can tell each line's colour from its text.
    for (int i = 0; i < 60; ++i) {
        rtf += (i % 2 == 0 ? "{\\cf1 // line " : "line ") + std::to_string(i) +
               (i % 2 == 0 ? "}" : "") + "\\par ";
    }
    rtf += "}";
    richedit::Document doc;
    doc.LoadFromBytes(rtf);

    RecordingWriter engine;
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    engine.ForwardToFrame = false;
    engine.BeginDoc();
    richedit::PageFormatter formatter(doc);
    // The last character is the closing paragraph mark, so reaching it means all the text has been
    // laid out.
    const std::int32_t limit = doc.GetTextLength() - 1;
    std::int32_t pos = 0;
    int pages = 0;
    // 300 pixels of text per page.
    const gdi::Rect area{0, 0, 750 * 15, 300 * 15};
    while (true) {
        ++pages;
        // FormatRange returns the position after the last character it placed, and the next page
        // continues from there.
        pos = formatter.FormatRange(*engine.PageCanvas(), {area, area, pos, -1, true}).next;
        // The 100-page cap stops the loop should a page place no text.
        if (pos >= limit || pages > 100) break;
        // NewPage hands the finished page's recording to the processor before the next page is
        // drawn on the canvas.
        engine.NewPage();
    }
    // EndDoc processes the last page, which has no NewPage after it.
    engine.EndDoc();

    ASSERT_GT(pages, 1);
    std::vector<std::string> lines;
    std::vector<int> pageOf;
    for (const RecordingWriter::Text& t : engine.Texts) {
        lines.push_back(t.text);
        pageOf.push_back(t.page);
        EXPECT_EQ(t.font.Name, "Courier New");
        EXPECT_EQ(t.font.Size, 10);
        // rfind with position 0 matches only at the start, so this is a prefix check.
        const bool comment = t.text.rfind("// ", 0) == 0;
        EXPECT_EQ(t.font.Color, comment ? gdi::RGB(0, 128, 0) : gdi::RGB(0, 0, 0)) << t.text;
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        expected.push_back((i % 2 == 0 ? "// line " : "line ") + std::to_string(i));
    }
    EXPECT_EQ(lines, expected);
    // Texts reach the writer in page order, and numbering from 1 makes the last text's page equal
    // the page count.
    EXPECT_TRUE(std::is_sorted(pageOf.begin(), pageOf.end()));
    EXPECT_EQ(pageOf.back(), pages);
}

}  // namespace
}  // namespace lumetra::engine
