/*
 * Exercises the page formatter, which lays a Document out in a twip rectangle and draws it onto a
 * gdi canvas. Documents are built the way the RTF exporter writes them, laid out by
 * PageFormatter::FormatRange onto an EmfRecorder, and the finished EMF is replayed into Drawn
 * records carrying the font, colour and brush in force at each text or fill. Tests compare those
 * records and the returned LaidLine list and `next` position. A paging loop feeds that position
 * back as the next call's first position until it reaches length - 1.
 */
#include "platform/richedit/format_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../export/export_fixture.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
#include "platform/codepage.h"
#include "platform/gdi/emf_dump.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"

namespace lumetra::richedit {
namespace {

using gdi::ColorRef;
using gdi::EmfReader;
using gdi::EmfRecorder;
using gdi::Rect;
using gdi::RGB;

// The exporter separates its groups with CRLF, and these helpers copy that layout so the tests
// parse what the exporter emits.
const std::string CRLF = "\r\n";

// --- documents in the exporter's shape ---------------------------------------

// The exporter's frame: its font table (entry 0 the fixed Times New Roman,
// entry 1 Courier New), a colour table, and the editor font's groups around
// the body.
std::string ExporterRtf(const std::string& body,
                        const std::string& colors = "\\red0\\green0\\blue0;" + CRLF) {
    // \fs20 is in half-points, so the body defaults to 10 pt in font entry 1; the default colour
    // list has one black entry, making \cf0 black. The body sits in four nested groups, and the
    // five closing braces end them and the \rtf1 group.
    return "{\\rtf1\\ansi {\\fonttbl" + CRLF + "{\\f0\\fcharset1 \\fnil Times New Roman;}" + CRLF +
           "{\\f1\\fcharset1 Courier New;}" + CRLF + "{\\f2\\fcharset1 Arial;}" + CRLF + "}" +
           CRLF + "{\\colortbl" + CRLF + colors + "}" + CRLF + CRLF + "{\\plain " + CRLF +
           "{\\f1 {\\fs20 " + CRLF + "{\\cf0 " + body + "}}}}}";
}

// Plain text in the editor font (Courier New 10 pt): LF becomes the
// exporter's line break group, a tab "\tab ", CR a paragraph end (which the
// exporter never writes, but other RTF does).
std::string MonoRtf(std::string_view text) {
    // Each input character becomes one RTF character, a \line counting one position and a \par
    // two. Backslash and braces are escaped so they load as text.
    std::string body;
    for (char c : text) {
        if (c == '\n') {
            body += "{\\line " + CRLF + "}";
        } else if (c == '\t') {
            body += "\\tab ";
        } else if (c == '\r') {
            body += "\\par ";
        } else if (c == '\\' || c == '{' || c == '}') {
            body += std::string("\\") + c;
        } else {
            body += c;
        }
    }
    return ExporterRtf(body);
}

Document Load(const std::string& rtf) {
    Document doc;
    doc.LoadFromBytes(rtf);
    return doc;
}

// --- units and fonts ------------------------------------------------------------

// The page of the paged exports: text at 25..750 x 25..800 px of 96 PPI.
constexpr Rect kTextArea{375, 375, 11250, 12000};
// At 96 PPI a pixel is 1440 / 96 = 15 twips, so kTextArea's 375-twip corner is pixel 25 and tests
// expect text from (25, 25).
constexpr int kCharWidth = 8;  // Courier New 10 pt at 96 PPI

// A rectangle of `chars` Courier characters by `lines` lines, at the origin.
Rect Area(int chars, int lines = 1000) {
    // Width uses 15 twips per pixel: Area(10) is 10 * 8 * 15 = 1200 twips, exactly ten Courier
    // advances. Height allows 15 pixels a line, and the default of 1000 lines keeps height from
    // ending a page in the wrapping tests.
    return {0, 0, chars * kCharWidth * 15, lines * 15 * 15};
}

// A negative LogFont height asks for the em height in pixels, the GDI convention; -13 is 10 pt at
// 96 PPI (10 * 96 / 72 = 13.3).
gdi::TextMetric Metrics(std::u16string_view face, int height, bool bold = false) {
    gdi::LogFont lf;
    lf.height = height;
    lf.faceName = face;
    lf.weight = bold ? gdi::FW_BOLD : gdi::FW_NORMAL;
    return gdi::FontSystem::Instance().CreateFont(lf)->Metrics();
}

// Held in a function-local static, so Courier is measured once for all tests.
const gdi::TextMetric& Mono() {
    static const gdi::TextMetric tm = Metrics(u"Courier New", -13);
    return tm;
}

// A line in one font is as tall as that font's ascent plus descent; tests use this as the height
// of each plain Courier line.
int MonoLine() {
    return Mono().tmAscent + Mono().tmDescent;
}

// --- what a page drew ------------------------------------------------------------

// One drawing record of a page with the state it was drawn in.
struct Drawn {
    bool text = false;  // otherwise a PATCOPY fill
    // Reference point of a text record, or the top-left of a fill.
    gdi::Point at;
    gdi::Size size;  // fills
    std::string chars;
    // Per-character advances as recorded; a surrogate pair has two entries.
    std::vector<std::int32_t> dx;
    gdi::LogFont font;
    ColorRef color = 0;  // text colour or brush colour
    std::uint32_t options = 0;
};

// Walks the records in order, remembering each created font and brush by object index, which ones
// are selected and the text colour, so each text or fill comes out with the state it was drawn in.
// The brush counts as white until one is selected. Every BitBlt is checked to be a PATCOPY with no
// bitmap, that is a plain brush fill.
std::vector<Drawn> Replay(const std::vector<std::uint8_t>& emf) {
    const EmfReader reader(emf);
    std::map<std::uint32_t, gdi::LogFont> fonts;
    std::map<std::uint32_t, ColorRef> brushes;
    gdi::LogFont font;
    ColorRef textColor = 0, brush = RGB(255, 255, 255);
    std::vector<Drawn> out;
    for (const gdi::EmfRecord& r : reader.Records()) {
        switch (r.Type()) {
            case gdi::EMR_EXTCREATEFONTINDIRECTW: {
                const gdi::EmfCreateFont f = r.CreateFont();
                fonts[f.index] = f.font;
                break;
            }
            case gdi::EMR_CREATEBRUSHINDIRECT: {
                const gdi::EmfCreateBrush b = r.CreateBrush();
                brushes[b.index] = b.brush.color;
                break;
            }
            case gdi::EMR_SELECTOBJECT:
                // Selecting an index found in neither map changes neither tracked value.
                if (fonts.count(r.Value())) font = fonts[r.Value()];
                if (brushes.count(r.Value())) brush = brushes[r.Value()];
                break;
            case gdi::EMR_SETTEXTCOLOR:
                textColor = r.Value();
                break;
            case gdi::EMR_EXTTEXTOUTW: {
                const gdi::EmfText t = r.Text();
                Drawn d;
                d.text = true;
                d.at = t.reference;
                // Converted to UTF-8 so tests compare with narrow literals.
                d.chars = platform::Utf16ToUtf8(t.text);
                d.dx = t.dx;
                d.font = font;
                d.color = textColor;
                d.options = t.options;
                out.push_back(d);
                break;
            }
            case gdi::EMR_BITBLT: {
                const gdi::EmfBlt b = r.Blt();
                EXPECT_EQ(b.rop, gdi::PATCOPY);
                EXPECT_FALSE(b.bitmap.has_value());
                Drawn d;
                d.at = b.dest;
                d.size = b.destSize;
                d.color = brush;
                out.push_back(d);
                break;
            }
            default:
                break;
        }
    }
    return out;
}

// Text records only, in drawing order.
std::vector<Drawn> Texts(const std::vector<Drawn>& drawn) {
    std::vector<Drawn> t;
    std::copy_if(drawn.begin(), drawn.end(), std::back_inserter(t),
                 [](const Drawn& d) { return d.text; });
    return t;
}

// Fill records only, in drawing order.
std::vector<Drawn> Fills(const std::vector<Drawn>& drawn) {
    std::vector<Drawn> t;
    std::copy_if(drawn.begin(), drawn.end(), std::back_inserter(t),
                 [](const Drawn& d) { return !d.text; });
    return t;
}

// One page drawn on a fresh recorder.
struct Page {
    FormatRangeResult result;
    std::vector<std::uint8_t> emf;
    std::vector<Drawn> drawn;
};

// One FormatRange call with the area as both rectangles, the range from `first` to `last` (-1 for
// the end of the text), and the final flag set to draw. The recorder is finished before the replay
// so the EMF is complete.
Page DrawPage(PageFormatter& formatter, const Rect& area, std::int32_t first = 0,
              std::int32_t last = -1) {
    EmfRecorder recorder;
    Page page;
    page.result = formatter.FormatRange(recorder, {area, area, first, last, true});
    page.emf = recorder.Finish();
    page.drawn = Replay(page.emf);
    return page;
}

// A fresh formatter per call, so nothing kept from an earlier page carries over.
Page DrawPage(const Document& doc, const Rect& area, std::int32_t first = 0,
              std::int32_t last = -1) {
    PageFormatter formatter(doc);
    return DrawPage(formatter, area, first, last);
}

// The paging loop of the document engines: a page per call, the next call
// from the previous result, until the result reaches "length - 1".
std::vector<Page> PrintAll(const Document& doc, const Rect& area) {
    // Stops once a page's `next` reaches length - 1, so the final \r\n never gets a page of its
    // own; an empty document (length 2, limit 1) gives one page with next 2. The 10000 cap ends a
    // loop whose pages stop advancing.
    PageFormatter formatter(doc);
    const std::int32_t limit = doc.GetTextLength() - 1;
    std::vector<Page> pages;
    std::int32_t pos = 0;
    while (true) {
        pages.push_back(DrawPage(formatter, area, pos));
        const std::int32_t next = pages.back().result.next;
        if (next >= limit || pages.size() > 10000) break;
        pos = next;
    }
    return pages;
}

// Start and end of each laid line, the form the wrapping cases are written in.
std::vector<std::pair<std::int32_t, std::int32_t>> LineRanges(const FormatRangeResult& r) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const LaidLine& l : r.lines) out.emplace_back(l.start, l.end);
    return out;
}

// ---------------------------------------------------------------------------

TEST(FormatRange, TwipsBecomePixelsOfTheCanvasAndLinesStackFromTheTop) {
    // "int x;" plus its line break is positions 0..7, and "return 0;" plus the paragraph end is
    // 7..18. Each width counts only drawn characters, 6 and 9 advances, and both lines start at
    // pixel 25, the second one line height lower.
    const Document doc = Load(MonoRtf("int x;\nreturn 0;"));
    const Page page = DrawPage(doc, kTextArea);
    const int h = MonoLine();
    ASSERT_EQ(page.result.lines.size(), 2u);
    EXPECT_EQ(page.result.lines[0], (LaidLine{0, 7, 25, 25, h, Mono().tmAscent, 6 * kCharWidth}));
    EXPECT_EQ(page.result.lines[1],
              (LaidLine{7, 18, 25, 25 + h, h, Mono().tmAscent, 9 * kCharWidth}));
    EXPECT_EQ(page.result.next, doc.GetTextLength());

    const std::vector<Drawn> texts = Texts(page.drawn);
    ASSERT_EQ(texts.size(), 2u) << gdi::DumpEmf(page.emf);
    EXPECT_EQ(texts[0].chars, "int x;");
    EXPECT_EQ(texts[0].at, (gdi::Point{25, 25}));
    EXPECT_EQ(texts[0].dx, std::vector<std::int32_t>(6, kCharWidth));
    // No ExtTextOut options, so neither clipping nor an opaque box.
    EXPECT_EQ(texts[0].options, 0u);
    EXPECT_EQ(texts[1].chars, "return 0;");
    EXPECT_EQ(texts[1].at, (gdi::Point{25, 25 + h}));
    // The exporter's editor font, at the canvas's 96 PPI, black by \cf0.
    EXPECT_EQ(texts[0].font.faceName, u"Courier New");
    EXPECT_EQ(texts[0].font.height, -13);
    EXPECT_EQ(texts[0].font.weight, gdi::FW_NORMAL);
    EXPECT_EQ(texts[0].font.underline, 0);
    EXPECT_EQ(texts[0].color, RGB(0, 0, 0));
}

// A canvas at another resolution, logging what reaches it.
class PpiCanvas final : public gdi::Canvas {
  public:
    // Logs the reference point and selected font of every text output and drops every other
    // primitive, so only text placement at this PPI is checked.
    explicit PpiCanvas(int ppi) : Canvas(ppi) {}
    std::vector<gdi::Point> textAt;
    std::vector<gdi::LogFont> fonts;

  protected:
    void DoTextOut(const gdi::TextRun& run) override {
        textAt.push_back(run.reference);
        fonts.push_back(State().font);
    }
    void DoPatBlt(gdi::Point, gdi::Size, std::uint32_t) override {}
    void DoShape(const gdi::Shape&) override {}
    void DoLineTo(gdi::Point) override {}
    void DoPoly(gdi::PolyKind, std::span<const gdi::Point>,
                std::span<const std::uint32_t>) override {}
    void DoStretchDIBits(const gdi::DibBlt&) override {}
};

TEST(FormatRange, ResolutionComesFromTheCanvas) {
    // At 120 PPI 375 twips are 31.25 -> 31 px, 10 pt is a 17 px em, and
    // Courier's advance 10 px.
    Document doc = Load(MonoRtf("a\tx"));
    const gdi::TextMetric tm = Metrics(u"Courier New", -17);
    ASSERT_EQ(tm.tmAveCharWidth, 10);
    // The stop at 125 twips is pixel 10.4 -> 10, where the tab starts: the
    // tab goes on to the next stop, 250 twips = pixel 20.8 -> 21.
    doc.SetDefaultTabStops({125});
    PpiCanvas canvas(120);
    const FormatRangeResult r = FormatRange(doc, canvas, {kTextArea, kTextArea, 0, -1, true});
    // Both runs are at 31 px, which is 375 twips at 120 PPI; "x" starts 21 px further, at the
    // second stop, because the first stop is not past the tab's start.
    EXPECT_EQ(canvas.textAt, (std::vector<gdi::Point>{{31, 31}, {31 + 21, 31}}));
    EXPECT_EQ(canvas.fonts[0].height, -17);
    // Line height comes from the 17 px font's own metrics, not the 96 PPI ones.
    EXPECT_EQ(r.lines[0].height, tm.tmAscent + tm.tmDescent);
}

TEST(FormatRange, WrapsAtBlanksAndBreaksLongWordsByCharacters) {
    struct Case {
        const char* name;
        std::string text;
        int chars;  // line width in Courier characters
        std::vector<std::pair<std::int32_t, std::int32_t>> lines;
    };
    // Line ends count the paragraph end, so the last line of "aaa bbb ccc" is 8..13, "ccc" plus
    // \r\n. A word that ends exactly on the edge stays ("aaaaa bbbb" is 10), and a longer one
    // moves down. A word wider than the line is cut every 10 characters. With width 0 each
    // character takes a line, the last one also holding the paragraph end.
    const Case cases[] = {
        {"fits", "aaa bbb", 10, {{0, 9}}},
        {"the word that passes the edge moves down", "aaa bbb ccc", 10, {{0, 8}, {8, 13}}},
        {"a word ending on the edge stays", "aaaaa bbbb ccc", 10, {{0, 11}, {11, 16}}},
        {"blanks hang past the edge", "aaaaaaaaaa    b", 10, {{0, 14}, {14, 17}}},
        {"several blanks break together", "aaa    bbbbbbbb", 10, {{0, 7}, {7, 17}}},
        {"a long word breaks by characters",
         "abcdefghijklmnopqrstuvwxyz",
         10,
         {{0, 10}, {10, 20}, {20, 28}}},
        {"a long word after a short one starts its own line",
         "ab cdefghijklmn",
         10,
         {{0, 3}, {3, 13}, {13, 17}}},
        {"a tab is a blank to break after", "aaaa\tbbbbbbbbb", 10, {{0, 5}, {5, 16}}},
        {"line break", "ab\ncd", 10, {{0, 3}, {3, 7}}},
        {"empty lines", "\n\nx", 10, {{0, 1}, {1, 2}, {2, 5}}},
        {"paragraph ends count two", "ab\rcd", 10, {{0, 4}, {4, 8}}},
        {"breaks after a wrapped line", "aaaa bbbbbbb\ncc", 10, {{0, 5}, {5, 13}, {13, 17}}},
        {"narrower than a character: one per line", "abc", 0, {{0, 1}, {1, 2}, {2, 5}}},
    };
    for (const Case& c : cases) {
        const Document doc = Load(MonoRtf(c.text));
        PageFormatter formatter(doc);
        EmfRecorder recorder;
        const FormatRangeResult r =
            formatter.FormatRange(recorder, {Area(c.chars), Area(c.chars), 0, -1, false});
        EXPECT_EQ(LineRanges(r), c.lines) << c.name;
        EXPECT_EQ(r.next, doc.GetTextLength()) << c.name;
    }
}

TEST(FormatRange, DrawsWhatFitsAndNotTheHangingBlanks) {
    // "aaa bbb" is 7 characters followed by six blanks. The three blanks that reach the
    // 10-character edge are drawn, the other three hang, and the line's width is exactly ten
    // advances. The second line starts at x 0 because Area sits at the origin.
    const Document doc = Load(MonoRtf("aaa bbb      ccc"));
    const Page page = DrawPage(doc, Area(10));
    const std::vector<Drawn> texts = Texts(page.drawn);
    ASSERT_EQ(texts.size(), 2u) << gdi::DumpEmf(page.emf);
    // Blanks up to the edge are drawn with the line, the rest hang unseen.
    EXPECT_EQ(texts[0].chars, "aaa bbb   ");
    EXPECT_EQ(texts[1].chars, "ccc");
    EXPECT_EQ(texts[1].at, (gdi::Point{0, MonoLine()}));
    EXPECT_EQ(page.result.lines[0].width, 10 * kCharWidth);
}

TEST(FormatRange, SurrogatePairsStayWholeAndCarryOneAdvance) {
    // U+10FFFD (private use, a face for it is installed nowhere) in a line one
    // character wide: the missing glyph's advance, once.
    const Document doc = Load(ExporterRtf("a\\u-9217?\\u-8195?b"));
    ASSERT_EQ(doc.Text(), u"a\U0010FFFDb\r\n");
    const Page page = DrawPage(doc, Area(1));
    EXPECT_EQ(LineRanges(page.result),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {1, 3}, {3, 6}}));
    const std::vector<Drawn> texts = Texts(page.drawn);
    ASSERT_EQ(texts.size(), 3u);
    ASSERT_EQ(texts[1].dx.size(), 2u);
    // The pair's advance is carried by its first unit; the second adds 0.
    EXPECT_EQ(texts[1].dx[1], 0);
}

TEST(FormatRange, CharactersTheFontLacksAreMeasuredAndDrawnInALinkedFace) {
    // Courier New 10 pt has neither CJK ideographs nor the check mark.
    const Document doc = Load(ExporterRtf("a\\u26085?\\u26412? b\\u10003?"));
    ASSERT_EQ(doc.Text(), u"a\u65E5\u672C b\u2713\r\n");
    gdi::FontSystem& fonts = gdi::FontSystem::Instance();
    gdi::LogFont monoLf;
    monoLf.faceName = u"Courier New";
    monoLf.height = -13;
    const auto mono = fonts.CreateFont(monoLf);
    // The faces the font system links to Courier for each missing character; both must exist for
    // the test to mean anything.
    const gdi::LinkedFace* cjk = fonts.LinkedFont(*mono, U'\u65E5');
    const gdi::LinkedFace* check = fonts.LinkedFont(*mono, U'\u2713');
    ASSERT_TRUE(cjk && check);

    const Page page = DrawPage(doc, kTextArea);
    const std::vector<Drawn> texts = Texts(page.drawn);
    ASSERT_EQ(texts.size(), 4u);
    // A change of face ends a run, so the one line is drawn as four texts.
    const std::vector<std::string> chars = {"a", "\u65E5\u672C", " b", "\u2713"};
    const std::vector<std::u16string> faces = {u"Courier New", cjk->faceName, u"Courier New",
                                               check->faceName};
    const std::vector<std::vector<std::int32_t>> dx = {
        {kCharWidth},
        {cjk->font->CharAdvance(U'\u65E5'), cjk->font->CharAdvance(U'\u672C')},
        {kCharWidth, kCharWidth},
        {check->font->CharAdvance(U'\u2713')}};
    ASSERT_EQ(page.result.lines.size(), 1u);
    const LaidLine& line = page.result.lines[0];
    int x = 25;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].chars, chars[i]);
        EXPECT_EQ(texts[i].font.faceName, faces[i]);
        EXPECT_EQ(texts[i].dx, dx[i]);
        // One after the other, all on the line's baseline.
        EXPECT_EQ(texts[i].at.x, x);
        for (const std::int32_t d : texts[i].dx) x += d;
        const auto drawnFont = fonts.CreateFont(texts[i].font);
        // Each run's top plus its own font's ascent lands on the line's shared baseline.
        EXPECT_EQ(texts[i].at.y + drawnFont->Metrics().tmAscent, line.top + line.ascent);
    }
    // Measuring is drawing: the line's width is what was drawn, and its
    // height holds the linked faces too.
    EXPECT_EQ(line.left + line.width, x);
    // The line's ascent and descent are the largest of the three fonts used.
    const int ascent = std::max(
        {mono->Metrics().tmAscent, cjk->font->Metrics().tmAscent, check->font->Metrics().tmAscent});
    const int descent = std::max({mono->Metrics().tmDescent, cjk->font->Metrics().tmDescent,
                                  check->font->Metrics().tmDescent});
    EXPECT_EQ(line.ascent, ascent);
    EXPECT_EQ(line.height, ascent + descent);
    // A measure-only pass on another formatter must give identical lines, so layout used the
    // linked faces' advances as drawing did.
    EmfRecorder unused;
    PageFormatter formatter(doc);
    const FormatRangeResult measured =
        formatter.FormatRange(unused, {kTextArea, kTextArea, 0, -1, false});
    EXPECT_EQ(measured.lines, page.result.lines);
}

TEST(FormatRange, TabsAlignWithBlanksWhenStopsFollowTheEditor) {
    // The editor's stops "9,17" at Courier New 10 pt: 9 and 17 characters of
    // 120 twips, then every 8.
    const std::string nine(9, ' ');
    Document doc = Load(MonoRtf("\tx\n" + nine + "x\n\t\ty\n" + std::string(17, ' ') +
                                "y\n\t\t\tz\n" + std::string(25, ' ') + "z\nab\tw\n" + nine + "w"));
    // 120 twips is 8 px, one Courier advance at 96 PPI, so the stops fall at columns 9 and 17 and
    // then repeat at the last gap of 8 columns: 25, 33 and so on.
    doc.SetDefaultTabStops({9 * 120, 17 * 120});
    const Page page = DrawPage(doc, kTextArea);
    std::map<std::string, std::vector<int>> columns;
    for (const Drawn& d : Texts(page.drawn)) {
        std::string visible = d.chars;
        visible.erase(0, visible.find_first_not_of(' '));
        // Each leading blank of a run adds one advance before its first visible character;
        // removing the 25 px margin and dividing by the advance gives the column.
        const int x = d.at.x + static_cast<int>(d.chars.size() - visible.size()) * kCharWidth - 25;
        // "ab" sits at column 0 and is no tab target, so only "w" is collected from that line.
        if (visible == "ab") continue;
        columns[visible].push_back(x / kCharWidth);
    }
    EXPECT_EQ(columns["x"], (std::vector<int>{9, 9}));
    EXPECT_EQ(columns["y"], (std::vector<int>{17, 17}));
    EXPECT_EQ(columns["z"], (std::vector<int>{25, 25}));
    EXPECT_EQ(columns["w"], (std::vector<int>{9, 9}));
}

TEST(FormatRange, TabsUseTheDefaultStopsWithoutASetting) {
    // Every 720 twips = 48 px at 96 PPI, wherever the tab starts.
    const Document doc = Load(MonoRtf("\tx\nabcdef\ty\nabcdefg\tz"));
    const Page page = DrawPage(doc, Area(80));
    std::vector<int> xs;
    // A tab draws nothing of its own, so "x" is the first text, at 48 px (720 / 15).
    for (const Drawn& d : Texts(page.drawn)) xs.push_back(d.at.x);
    // "abcdef" ends exactly on the first stop, so its tab goes to the next.
    EXPECT_EQ(xs, (std::vector<int>{48, 0, 96, 0, 96}));
}

TEST(FormatRange, TextOfExactlyTwoPagesTakesTwoCalls) {
    const int perPage = 5;
    // Exactly five Courier lines tall: 375 twips down plus five line heights of 15 twips a pixel.
    const Rect page{375, 375, 11250, 375 + perPage * MonoLine() * 15};
    auto text = [](int lines) {
        std::string t;
        for (int i = 0; i < lines; ++i) t += (i ? "\nline " : "line ") + std::to_string(i);
        return t;
    };
    struct Case {
        int lines;
        std::size_t pages;
    };
    // Five lines fill one page exactly, a sixth needs a second page, and eleven a third.
    for (const Case c : {Case{1, 1}, Case{5, 1}, Case{6, 2}, Case{10, 2}, Case{11, 3}}) {
        const Document doc = Load(MonoRtf(text(c.lines)));
        const std::vector<Page> pages = PrintAll(doc, page);
        ASSERT_EQ(pages.size(), c.pages) << c.lines;
        std::int32_t expectedFirst = 0;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const FormatRangeResult& r = pages[p].result;
            // Full pages hold five lines; the last holds the rest.
            const std::size_t lines = std::min<std::size_t>(perPage, c.lines - p * perPage);
            ASSERT_EQ(r.lines.size(), lines) << c.lines << " page " << p;
            EXPECT_EQ(r.lines.front().start, expectedFirst);
            EXPECT_EQ(r.lines.front().top, 25);
            // Each page starts at the top margin with the line following the previous page's last,
            // so no line is lost or repeated.
            EXPECT_EQ(Texts(pages[p].drawn).front().chars, "line " + std::to_string(p * perPage));
            expectedFirst = r.next;
        }
        EXPECT_EQ(pages.back().result.next, doc.GetTextLength());
    }
}

TEST(FormatRange, ALineMustFitWhollyAndThePageTakesAtLeastOne) {
    const Document doc = Load(MonoRtf("a\nb\nc"));
    const int h = MonoLine();
    // One pixel short of two lines: the second line goes to the next page.
    Rect area{0, 0, 1500, (2 * h - 1) * 15};
    PageFormatter formatter(doc);
    EmfRecorder r1;
    // "a" and its line break are positions 0..2, so the page returns next = 2.
    EXPECT_EQ(formatter.FormatRange(r1, {area, area, 0, -1, true}).next, 2);
    // Not even one line high: the page still takes its first line.
    area.bottom = 15;
    EmfRecorder r2;
    const FormatRangeResult r = formatter.FormatRange(r2, {area, area, 2, -1, true});
    // From 2 the page takes "b" and its break, positions 2..4, even though the line is taller than
    // the page.
    EXPECT_EQ(r.next, 4);
    EXPECT_EQ(r.lines.size(), 1u);
}

TEST(FormatRange, ReturnsPositionsCountingParagraphEndsTwice) {
    const Document doc = Load(ExporterRtf("ab\\par cd\\par \\par ef"));
    ASSERT_EQ(doc.Text(), u"ab\r\ncd\r\n\r\nef\r\n");
    const int h = MonoLine();
    const Rect oneLine{0, 0, 15000, h * 15};
    PageFormatter formatter(doc);
    std::vector<std::int32_t> ends;
    std::int32_t pos = 0;
    // Each one-line page returns where the next starts: "ab\r\n" ends at 4, "cd\r\n" at 8, the
    // empty paragraph at 10, "ef\r\n" at 14. The loop stops once pos reaches length - 1 = 13.
    while (pos < doc.GetTextLength() - 1) {
        EmfRecorder recorder;
        pos = formatter.FormatRange(recorder, {oneLine, oneLine, pos, -1, true}).next;
        ends.push_back(pos);
    }
    EXPECT_EQ(ends, (std::vector<std::int32_t>{4, 8, 10, 14}));
}

TEST(FormatRange, StopsAtTheEndOfTheRange) {
    const Document doc = Load(MonoRtf("aaa bbb\nccc"));
    // In "aaa bbb", break, "ccc" positions 4 and 5 are "bb"; the range ends before the third b,
    // and the partial line is drawn from the left edge.
    const Page page = DrawPage(doc, kTextArea, 4, 6);
    EXPECT_EQ(page.result.next, 6);
    ASSERT_EQ(Texts(page.drawn).size(), 1u);
    EXPECT_EQ(Texts(page.drawn)[0].chars, "bb");
    EXPECT_EQ(Texts(page.drawn)[0].at.x, 25);
    // An empty range lays out nothing; positions are clamped to the text.
    EXPECT_EQ(DrawPage(doc, kTextArea, 5, 5).result.next, 5);
    EXPECT_EQ(DrawPage(doc, kTextArea, 5, 2).result.lines.size(), 0u);
    // A negative start becomes 0, and a start or end past the text becomes its length.
    EXPECT_EQ(DrawPage(doc, kTextArea, -3, 2).result.next, 2);
    EXPECT_EQ(DrawPage(doc, kTextArea, 99).result.next, doc.GetTextLength());
    EXPECT_EQ(DrawPage(doc, kTextArea, 0, 99).result.next, doc.GetTextLength());
}

TEST(FormatRange, AnEmptyDocumentGivesOneEmptyLine) {
    const Document doc;
    const std::vector<Page> pages = PrintAll(doc, kTextArea);
    ASSERT_EQ(pages.size(), 1u);
    // The only line holds the final \r\n, so next is 2 and nothing is drawn.
    EXPECT_EQ(pages[0].result.next, 2);
    EXPECT_EQ(pages[0].result.lines.size(), 1u);
    EXPECT_TRUE(pages[0].drawn.empty());
}

TEST(FormatRange, ColoursFontsAndStylesOfEachRun) {
    const std::string colors = "\\red0\\green0\\blue0;" + CRLF + "\\red0\\green0\\blue255;" + CRLF +
                               "\\red128\\green0\\blue0;" + CRLF;
    // As the exporter writes a token: font, size, style and colour groups.
    const Document doc =
        Load(ExporterRtf("{\\f1 {\\fs20 " + CRLF + "{\\b " + CRLF + "{\\cf1 int}}}}{\\cf0  x = }" +
                             "{\\cf2 {\\i " + CRLF + "{\\f2 {\\fs28 " + CRLF + "big}}}}{\\cf0 ;}",
                         colors));
    // Four runs: bold "int" in colour 1, plain " x = ", italic Arial "big" in colour 2 and plain
    // ";". \fs28 is 14 pt, which is -19 px at 96 PPI (14 * 96 / 72 = 18.7).
    const Page page = DrawPage(doc, kTextArea);
    const std::vector<Drawn> texts = Texts(page.drawn);
    ASSERT_EQ(texts.size(), 4u) << gdi::DumpEmf(page.emf);

    const gdi::TextMetric bold = Metrics(u"Courier New", -13, true);
    gdi::LogFont arialLf;
    arialLf.height = -19;  // 14 pt
    arialLf.faceName = u"Arial";
    arialLf.italic = 1;
    const auto arial = gdi::FontSystem::Instance().CreateFont(arialLf);
    // The tallest ascent and deepest descent among the three fonts set the line, so a taller face
    // lowers the shared baseline for all runs.
    const int ascent = std::max({Mono().tmAscent, bold.tmAscent, arial->Metrics().tmAscent});
    const int descent = std::max({Mono().tmDescent, bold.tmDescent, arial->Metrics().tmDescent});
    EXPECT_EQ(page.result.lines[0].height, ascent + descent);
    EXPECT_EQ(page.result.lines[0].ascent, ascent);

    struct Expect {
        const char* chars;
        int x;
        std::u16string face;
        int height, weight, italic;
        ColorRef color;
        int fontAscent;
    };
    // "big" starts after three advances of the bold font and five plain ones.
    const int big = 25 + 3 * bold.tmAveCharWidth + 5 * kCharWidth;
    const Expect expected[] = {
        {"int", 25, u"Courier New", -13, gdi::FW_BOLD, 0, RGB(0, 0, 255), bold.tmAscent},
        {" x = ", 25 + 3 * bold.tmAveCharWidth, u"Courier New", -13, gdi::FW_NORMAL, 0,
         RGB(0, 0, 0), Mono().tmAscent},
        {"big", big, u"Arial", -19, gdi::FW_NORMAL, 1, RGB(128, 0, 0), arial->Metrics().tmAscent},
        {";", big + arial->TextWidth(u"big"), u"Courier New", -13, gdi::FW_NORMAL, 0, RGB(0, 0, 0),
         Mono().tmAscent},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const Drawn& d = texts[i];
        const Expect& e = expected[i];
        EXPECT_EQ(d.chars, e.chars);
        EXPECT_EQ(d.at.x, e.x) << e.chars;
        // One baseline: each font's cell top sits its ascent above it.
        EXPECT_EQ(d.at.y, 25 + ascent - e.fontAscent) << e.chars;
        EXPECT_EQ(d.font.faceName, e.face) << e.chars;
        EXPECT_EQ(d.font.height, e.height) << e.chars;
        EXPECT_EQ(d.font.weight, e.weight) << e.chars;
        EXPECT_EQ(d.font.italic, e.italic) << e.chars;
        EXPECT_EQ(d.color, e.color) << e.chars;
    }
    // The advance comes from the Arial font itself, not the editor's Courier.
    EXPECT_EQ(texts[2].dx[0], arial->CharAdvance(U'b'));
}

TEST(FormatRange, HighlightsArePatBltsBehindTheirText) {
    const std::string colors = "\\red0\\green0\\blue0;" + CRLF + "\\red255\\green255\\blue0;" +
                               CRLF + "\\red0\\green255\\blue0;" + CRLF;
    // "ab" on yellow, "cd" plain, "ef" and, in another colour of text, "gh"
    // on green (one fill), a line break, then "ij" on yellow.
    const Document doc =
        Load(ExporterRtf("{\\highlight1 ab}cd{\\highlight2 ef}{\\cf1 {\\highlight2 gh}}"
                         "{\\line " +
                             CRLF + "}{\\highlight1 ij}",
                         colors));
    // Colour 1 is yellow and 2 green. Adjacent "ef" and "gh" share a highlight, so one fill covers
    // both although their text colours differ.
    const Page page = DrawPage(doc, kTextArea);
    const int h = MonoLine();
    const std::vector<Drawn> fills = Fills(page.drawn);
    ASSERT_EQ(fills.size(), 3u) << gdi::DumpEmf(page.emf);
    EXPECT_EQ(fills[0].at, (gdi::Point{25, 25}));
    // A fill spans its characters and the full line height.
    EXPECT_EQ(fills[0].size, (gdi::Size{2 * kCharWidth, h}));
    EXPECT_EQ(fills[0].color, RGB(255, 255, 0));
    // After "abcd", four advances in.
    EXPECT_EQ(fills[1].at, (gdi::Point{25 + 4 * kCharWidth, 25}));
    EXPECT_EQ(fills[1].size, (gdi::Size{4 * kCharWidth, h}));
    EXPECT_EQ(fills[1].color, RGB(0, 255, 0));
    EXPECT_EQ(fills[2].at, (gdi::Point{25, 25 + h}));
    EXPECT_EQ(fills[2].color, RGB(255, 255, 0));

    // Fills come before the text they lie behind; the text is transparent.
    const auto firstText =
        std::find_if(page.drawn.begin(), page.drawn.end(), [](const Drawn& d) { return d.text; });
    EXPECT_FALSE(std::prev(firstText)->text);
    const EmfReader reader(page.emf);
    bool transparent = false;
    for (const gdi::EmfRecord& r : reader.Records()) {
        // Tracks the background mode in force; every text record must follow a switch to
        // TRANSPARENT so the fills behind it stay visible.
        if (r.Type() == gdi::EMR_SETBKMODE) transparent = r.Value() == gdi::TRANSPARENT;
        if (r.Type() == gdi::EMR_EXTTEXTOUTW) {
            EXPECT_TRUE(transparent);
        }
    }
}

TEST(FormatRange, UnderlineAndStrikeOutAreBarsInTheTextColour) {
    const std::string colors = "\\red0\\green0\\blue0;" + CRLF + "\\red255\\green0\\blue0;" + CRLF;
    const Document doc =
        Load(ExporterRtf("a{\\cf1 {\\ul " + CRLF + "bc}}{\\strike " + CRLF + "de}", colors));
    // "bc" is underlined in red from \cf1 and "de" struck out in black; "a" before them shifts the
    // bars one and three advances right.
    const Page page = DrawPage(doc, kTextArea);
    const std::vector<Drawn> fills = Fills(page.drawn);
    ASSERT_EQ(fills.size(), 2u) << gdi::DumpEmf(page.emf);
    gdi::LogFont lf;
    lf.height = -13;
    lf.faceName = u"Courier New";
    const gdi::OutlineTextMetric& otm =
        gdi::FontSystem::Instance().CreateFont(lf)->OutlineMetrics();
    const int baseline = 25 + Mono().tmAscent;
    // Bars are placed from the baseline by the font's outline metrics, the underline as thick as
    // its underscore size.
    EXPECT_EQ(fills[0].at, (gdi::Point{25 + kCharWidth, baseline - otm.otmsUnderscorePosition}));
    EXPECT_EQ(fills[0].size, (gdi::Size{2 * kCharWidth, otm.otmsUnderscoreSize}));
    EXPECT_EQ(fills[0].color, RGB(255, 0, 0));
    EXPECT_EQ(fills[1].at, (gdi::Point{25 + 3 * kCharWidth, baseline - otm.otmsStrikeoutPosition}));
    EXPECT_EQ(fills[1].color, RGB(0, 0, 0));
    // The fonts themselves carry neither style.
    for (const Drawn& d : Texts(page.drawn)) {
        EXPECT_EQ(d.font.underline, 0);
        EXPECT_EQ(d.font.strikeOut, 0);
    }
}

TEST(FormatRange, MeasureOnlyGivesTheSameResultAndLeavesTheCanvasAlone) {
    const std::string text =
        "static int f(int a)\n{\n\treturn a * 2;  /* a comment that runs on and on */\n}\n";
    std::string big;
    for (int i = 0; i < 40; ++i) big += text;
    const Document doc = Load(MonoRtf(big));
    const Rect area{375, 375, 4000, 3000};
    // Each pass runs on its own formatter, so the two results are found separately.
    PageFormatter measuring(doc);
    PageFormatter drawing(doc);
    std::int32_t pos = 0;
    int pages = 0;
    while (pos < doc.GetTextLength() - 1) {
        EmfRecorder untouched;
        const std::uint32_t before = untouched.RecordCount();
        const FormatRangeResult m = measuring.FormatRange(untouched, {area, area, pos, -1, false});
        // Measuring adds no record to the canvas.
        EXPECT_EQ(untouched.RecordCount(), before);
        EmfRecorder recorder;
        const FormatRangeResult d = drawing.FormatRange(recorder, {area, area, pos, -1, true});
        ASSERT_EQ(m.next, d.next);
        ASSERT_EQ(m.lines, d.lines);
        pos = d.next;
        ++pages;
    }
    // The 40 copies fill more than three pages of this small area, so the comparison crosses
    // several page breaks.
    EXPECT_GT(pages, 3);
}

TEST(FormatRange, PutsTheCanvasStateBackAndDeletesItsObjects) {
    const std::string colors =
        "\\red0\\green0\\blue0;" + CRLF + "\\red255\\green255\\blue0;" + CRLF;
    const Document doc = Load(ExporterRtf("a{\\b b}{\\highlight1 c}", colors));
    EmfRecorder recorder;
    const gdi::GdiHandle mine = recorder.CreateFont(gdi::LogFont{});
    recorder.SelectObject(mine);
    recorder.SetTextColor(RGB(1, 2, 3));
    // The state after the test's own font and colour, compared once FormatRange returns.
    const gdi::DcState before = recorder.State();
    PageFormatter formatter(doc);
    formatter.FormatRange(recorder, {kTextArea, kTextArea, 0, -1, true});
    // Every save the formatter made was restored.
    EXPECT_EQ(recorder.SaveLevel(), 0);
    EXPECT_EQ(recorder.State().fontHandle, mine);
    EXPECT_EQ(recorder.State().textColor, RGB(1, 2, 3));
    EXPECT_EQ(recorder.State().bkMode, before.bkMode);
    EXPECT_EQ(recorder.State().brushHandle, before.brushHandle);
    // The handles it made are free again: the next object takes number 2.
    EXPECT_EQ(recorder.CreateSolidBrush(0).Value(), 2u);
}

TEST(FormatRange, FollowsTheDocumentWhenItIsLoadedAgain) {
    Document doc = Load(MonoRtf("abc"));
    PageFormatter formatter(doc);
    EXPECT_EQ(DrawPage(formatter, kTextArea).drawn[0].font.faceName, u"Courier New");
    // Loading new content into the same document makes the formatter lay out that content; \fs40
    // is 20 pt Arial.
    doc.LoadFromBytes("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 a much longer text}");
    const Page page = DrawPage(formatter, kTextArea);
    ASSERT_EQ(Texts(page.drawn).size(), 1u);
    EXPECT_EQ(page.drawn[0].font.faceName, u"Arial");
    EXPECT_EQ(page.drawn[0].chars, "a much longer text");
    // After FreeCache the formatter still pages the whole text in one call.
    formatter.FreeCache();
    EXPECT_EQ(DrawPage(formatter, kTextArea).result.next, doc.GetTextLength());
    // A format without a face is drawn in the default one.
    doc.LoadFromBytes("{\\rtf1 plain}");
    EXPECT_EQ(DrawPage(formatter, kTextArea).drawn[0].font.faceName, kDefaultFaceName);
}

// The exporter's own output for a coloured C file: every source line comes
// back as the text drawn on its laid line, pages follow each other without
// losing or repeating a character.
TEST(FormatRange, ExporterOutputPrintsEveryLine) {
    std::string source;
    for (int i = 0; i < 120; ++i) {
        source +=
            "int value" + std::to_string(i) + " = " + std::to_string(i * 7) + "; /* \"str\" */\n";
        if (i % 10 == 0) source += "\n";
    }
    // CppMemo holds the source, and ExportWalk writes its RTF into `out`.
    exporting::testing::CppMemo m(source);
    exporting::StringOutputStream out;
    exporting::TDCRTFExporter exporter(out);
    m.memo.ExportWalk(exporter);
    const Document doc = Load(out.Data());

    const std::vector<Page> pages = PrintAll(doc, kTextArea);
    EXPECT_EQ(pages.size(), 3u);
    std::vector<std::string> printed;
    std::int32_t expectedStart = 0;
    for (const Page& page : pages) {
        std::map<int, std::string> byTop;
        for (const LaidLine& l : page.result.lines) {
            EXPECT_EQ(l.start, expectedStart);
            expectedStart = l.end;
            // Every laid line gets an entry, so a blank source line still prints as an empty
            // string.
            byTop[l.top];
        }
        for (const Drawn& d : Texts(page.drawn)) {
            // upper_bound then one step back finds the last line whose top is at or above the
            // text's y, the line it was drawn on.
            auto it = byTop.upper_bound(d.at.y);
            ASSERT_NE(it, byTop.begin());
            --it;
            it->second += d.chars;
            EXPECT_EQ(d.font.faceName, u"Courier New");
        }
        for (const auto& [top, line] : byTop) printed.push_back(line);
    }
    // Lines chained start to end across all pages reach the text's length, so no position was
    // skipped or laid twice.
    EXPECT_EQ(expectedStart, doc.GetTextLength());
    std::string joined;
    for (const std::string& line : printed) joined += line + "\n";
    // Joining with "\n" rebuilds the source exactly, the blank line after every tenth line
    // included.
    EXPECT_EQ(joined, source);
}

}  // namespace
}  // namespace lumetra::richedit
