/*
 * Checks how the engine puts rich text on pages. It covers the pixel-to-twip conversion of the
 * text area, tab stops taken from editor columns, and the loop that calls a formatter once per
 * page. It also follows the whole path from an RTF document, file or stream to recorded metafile
 * pages. PageWriter keeps each page's metafile bytes and counts page breaks, and TextsOf and
 * CountRecords read those bytes back, so each test asserts on what was drawn and where. A writer
 * must be inside a document (Begin, then EndDoc) for anything to be drawn.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/rich_render.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/emf_records.h"
#include "platform/richedit/document.h"
#include "recording_writer.h"
#include "support/temp_dir.h"

namespace lumetra::engine {
namespace {

using testing::RecordingWriter;

// Keeps every page's recording and counts NewPage calls.
class PageWriter : public RecordingWriter {
  public:
    // With pixels as the unit, the area 25, 25, 750, 800 used below is in pixel coordinates, which
    // the tests compare directly with metafile text positions.
    PageWriter() { SetMeasurementUnit(TgtUnitType::muPixels); }
    std::vector<std::vector<std::uint8_t>> Pages;
    int NewPages = 0;

    // Copies the bytes before passing them on, so each page stays readable after the base writer
    // has handled the span.
    void ProcessMetafile(std::span<const std::uint8_t> emf, double x, double y) override {
        Pages.emplace_back(emf.begin(), emf.end());
        RecordingWriter::ProcessMetafile(emf, x, y);
    }
    void NewPage() override {
        ++NewPages;
        RecordingWriter::NewPage();
    }
    // Clears the counter after BeginDoc, so any page break made while opening the document is not
    // counted; the tests then expect one NewPage fewer than pages.
    void Begin() {
        BeginDoc();
        NewPages = 0;
    }
};

struct DrawnText {
    gdi::Point at;
    std::string text;
};

// Collects the reference point and UTF-8 text of each EMR_EXTTEXTOUTW record in record order,
// which is the order the runs were drawn.
std::vector<DrawnText> TextsOf(const std::vector<std::uint8_t>& page) {
    std::vector<DrawnText> out;
    const gdi::EmfReader reader(page);
    for (const gdi::EmfRecord& r : reader.Records()) {
        if (r.Type() == gdi::EMR_EXTTEXTOUTW) {
            const gdi::EmfText t = r.Text();
            out.push_back({t.reference, platform::Utf16ToUtf8(t.text)});
        }
    }
    return out;
}

int CountRecords(const std::vector<std::uint8_t>& page, std::uint32_t type) {
    int n = 0;
    const gdi::EmfReader reader(page);
    for (const gdi::EmfRecord& r : reader.Records()) n += r.Type() == type ? 1 : 0;
    return n;
}

// Each line becomes its own paragraph in 10-point Courier New (\fs20 counts half points), so every
// line has the same height and each character the same width.
std::string Rtf(const std::vector<std::string>& lines) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 ";
    for (const std::string& l : lines) rtf += l + "\\par\n";
    return rtf + "}";
}

std::vector<std::string> NumberedLines(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

// How many lines of the application's text area one page holds.
int LinesPerPage() {
    richedit::Document doc;
    doc.LoadFromBytes(Rtf(NumberedLines(200)));
    gdi::EmfRecorder canvas;
    const gdi::Rect area{375, 375, 11250, 12000};
    // Formats 200 lines, more than a page holds, into the area the tests use, with the same
    // rectangle as text area and page and -1 to reach the end of the text; the count is the lines
    // the first page took.
    return static_cast<int>(
        richedit::FormatRange(doc, canvas, {area, area, 0, -1, false}).lines.size());
}

// The application passes the right and bottom edges (750 and 800) in w and h, as the expected
// twips show, together with the PPI and the expected twip rectangle.
struct RectCase {
    double l, t, w, h;
    int ppi;
    gdi::Rect twips;
};

TEST(RichTextRectTwips, GeometryInPixelsBecomesTwips) {
    // At 96 PPI a pixel is 1440 / 96 = 15 twips, so 25 becomes 375 and 800 becomes 12000. The
    // 800.4 case gives 12015 = 801 × 15: the expectations match rounding the top (25.5 to 26) and
    // the extent 774.9 (to 775) separately and adding them. On the right, 24 + 726 = 750 gives
    // 11250.
    const RectCase cases[] = {
        // The application's call at 96 PPI: text at x 25..750, y 25..800.
        {25, 25, 750, 800, 96, {375, 375, 11250, 12000}},
        // At 120 PPI the area in inches shrinks: 25 * 12 and 725 * 12 + 300.
        {25, 25, 750, 800, 120, {300, 300, 9000, 9600}},
        // Round halves to even, before the truncating division.
        {0.5, 1.5, 2.5, 4.0, 96, {0, 30, 30, 60}},
        {24.5, 25.5, 750.5, 800.4, 96, {360, 390, 11250, 12015}},
        // Truncation: 25 * 1440 / 97 = 371.1.
        {25, 0, 50, 10, 97, {371, 0, 742, 148}},
        // Products beyond 32 bits stay exact.
        {0, 0, 3000000, 2000000, 96, {0, 0, 45000000, 30000000}},
    };
    // Each message names the input and the PPI, so a failing case can be told apart from the
    // others.
    for (const RectCase& c : cases) {
        const gdi::Rect r = RichTextRectTwips(c.l, c.t, c.w, c.h, c.ppi);
        EXPECT_EQ(r.left, c.twips.left) << c.l << " at " << c.ppi;
        EXPECT_EQ(r.top, c.twips.top) << c.t << " at " << c.ppi;
        EXPECT_EQ(r.right, c.twips.right) << c.w << " at " << c.ppi;
        EXPECT_EQ(r.bottom, c.twips.bottom) << c.h << " at " << c.ppi;
    }
}

// A stop is the column times the character width in pixels times 1440 / PPI: 9 × 8 × 15 = 1080 at
// 96 PPI and 9 × 10 × 12 = 1080 at 120. From {4, 0, 3, 8, -2} only 4 and 8 remain, so a column
// that is not positive, or not beyond the last kept one, is dropped. A character width of zero
// gives no stops.
TEST(TabStopsTwips, EditorColumnsTimesTheCharacterWidth) {
    const int editor[] = {9, 17};
    EXPECT_EQ(TabStopsTwips(editor, 8, 96), (std::vector<std::int32_t>{1080, 2040}));
    EXPECT_EQ(TabStopsTwips(editor, 10, 120), (std::vector<std::int32_t>{1080, 2040}));
    const int damaged[] = {4, 0, 3, 8, -2};
    EXPECT_EQ(TabStopsTwips(damaged, 8, 96), (std::vector<std::int32_t>{480, 960}));
    EXPECT_TRUE(TabStopsTwips(editor, 0, 96).empty());

    // Here the width is measured from the font itself: 10-point Courier New at 96 PPI yields the
    // same stops as a width of 8 pixels.
    gdi::FontSystem fonts(96);
    platform::FontDesc courier;
    courier.Name = "Courier New";
    courier.Size = 10;
    EXPECT_EQ(EditorTabStopsTwips(editor, courier, fonts), (std::vector<std::int32_t>{1080, 2040}));
}

// A formatter that answers from a script and logs what it was asked.
struct ScriptedFormatter {
    std::vector<std::int32_t> answers;
    std::vector<richedit::FormatRangeRequest> requests;
    PageWriter* writer = nullptr;

    // Each call checks that it draws on the writer's current page canvas, logs the request and
    // returns the answer for its call number. Once the script runs out, the last answer repeats,
    // which is how the no-progress case keeps answering 30.
    TgtFormatRange Function() {
        return [this](gdi::Canvas& canvas, const richedit::FormatRangeRequest& request) {
            EXPECT_EQ(&canvas, writer->PageCanvas());
            requests.push_back(request);
            const std::size_t i = requests.size() - 1;
            return i < answers.size() ? answers[i] : answers.back();
        };
    }
};

// answers are the next start positions the formatter returns, one per call; calls is the number of
// formatter calls, equal to the pages expected.
struct LoopCase {
    const char* name;
    std::vector<std::int32_t> answers;
    std::int32_t textLength;
    std::int32_t endPos;
    int calls;
};

// With 100 characters an answer of 99 already ends the loop, and so does -1. An answer equal to
// the previous one (30, then 30) ends it, and with endPos 60 reaching 60 ends it before a third
// call. Every call after the first follows one NewPage.
TEST(RenderFormattedPages, OneCallPerPageUntilTheEnd) {
    const LoopCase cases[] = {
        {"fits on one page", {99}, 100, -1, 1},
        {"exactly two pages", {50, 99}, 100, -1, 2},
        {"result past the limit", {40, 70, 100}, 100, -1, 3},
        {"minus one ends at once", {-1}, 100, -1, 1},
        {"minus one after a page", {30, -1}, 100, -1, 2},
        {"no progress ends the loop", {30, 30}, 100, -1, 2},
        {"end position reached", {30, 60, 61}, 100, 60, 2},
        {"empty text", {2}, 2, -1, 1},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        PageWriter writer;
        writer.Begin();
        ScriptedFormatter f{c.answers, {}, &writer};
        RenderFormattedPages(writer, f.Function(), c.textLength, 0, 25, 25, 750, 800, c.endPos);
        ASSERT_EQ(static_cast<int>(f.requests.size()), c.calls);
        EXPECT_EQ(writer.NewPages, c.calls - 1);
        EXPECT_EQ(writer.PageCount(), c.calls);
        for (int i = 0; i < c.calls; ++i) {
            const richedit::FormatRangeRequest& r = f.requests[static_cast<std::size_t>(i)];
            // The first page starts at the start position 0, and each later page at the previous
            // call's answer.
            EXPECT_EQ(r.first, i == 0 ? 0 : c.answers[static_cast<std::size_t>(i - 1)]);
            EXPECT_EQ(r.last, c.endPos);
            EXPECT_TRUE(r.draw);
            // 25..750 by 25..800 pixels, times 15 twips each: 375, 375, 11250, 12000.
            EXPECT_EQ(r.rect, (gdi::Rect{375, 375, 11250, 12000}));
            EXPECT_EQ(r.page, r.rect);
        }
        writer.EndDoc();
    }
}

// Without BeginDoc the call returns before asking the formatter anything, so no page exists.
TEST(RenderFormattedPages, NothingHappensOutsideADocument) {
    PageWriter writer;
    ScriptedFormatter f{{99}, {}, &writer};
    RenderFormattedPages(writer, f.Function(), 100, 0, 25, 25, 750, 800);
    EXPECT_TRUE(f.requests.empty());
    EXPECT_EQ(writer.PageCount(), 0);
}

TEST(RenderFormattedPages, StartsAtTheStartPosition) {
    PageWriter writer;
    writer.Begin();
    ScriptedFormatter f{{80, 99}, {}, &writer};
    // Each call marks the canvas it was given, so the pages show which call
    // drew on them (a page's canvas may reuse the previous one's address).
    const TgtFormatRange scripted = f.Function();
    // Page number, counting from 1, that is current at each call, so the test can check that call
    // n ran on page n.
    std::vector<int> pageOfCall;
    const TgtFormatRange marking = [&](gdi::Canvas& canvas,
                                       const richedit::FormatRangeRequest& request) {
        pageOfCall.push_back(writer.CurrentPage());
        const std::u16string mark =
            u"call " + platform::Utf8ToUtf16(std::to_string(pageOfCall.size()));
        canvas.ExtTextOutW(0, 0, 0, nullptr, mark, nullptr);
        return scripted(canvas, request);
    };
    // Start position 40: the first request starts at 40, the second at the first answer 80, and
    // the answer 99 ends the loop.
    RenderFormattedPages(writer, marking, 100, 40, 25, 25, 750, 800);
    ASSERT_EQ(f.requests.size(), 2U);
    EXPECT_EQ(f.requests[0].first, 40);
    EXPECT_EQ(f.requests[1].first, 80);
    EXPECT_EQ(pageOfCall, (std::vector<int>{1, 2}));
    writer.EndDoc();
    ASSERT_EQ(writer.Pages.size(), 2U);
    // Each recorded page must carry only its own call's mark, which shows that a call's drawing
    // lands on the page current at that call.
    for (std::size_t p = 0; p < 2; ++p) {
        const auto texts = TextsOf(writer.Pages[p]);
        ASSERT_EQ(texts.size(), 1U) << "page " << p + 1;
        EXPECT_EQ(texts[0].text, "call " + std::to_string(p + 1));
    }
}

TEST(RenderRichEdit, PageCountsFollowTheText) {
    // Measured rather than fixed, so the expected page breaks follow the font's actual line
    // height.
    const int perPage = LinesPerPage();
    ASSERT_GT(perPage, 10);
    struct Case {
        int lines;
        int pages;
    };
    // A paragraph end fills a line of its own only after the last line.
    for (const Case c : {Case{1, 1}, Case{perPage, 1}, Case{2 * perPage, 2},
                         Case{2 * perPage + 1, 3}, Case{0, 1}}) {
        // One line and a full page fit on one page, two full pages need two, one more line needs a
        // third, and an empty document still yields one page.
        SCOPED_TRACE(c.lines);
        richedit::Document doc;
        doc.LoadFromBytes(Rtf(NumberedLines(c.lines)));
        PageWriter writer;
        writer.Begin();
        RenderRichEdit(writer, doc, 0, 25, 25, 750, 800, -1, platform::clWhite);
        EXPECT_EQ(writer.NewPages, c.pages - 1);
        EXPECT_EQ(writer.PageCount(), c.pages);
        writer.EndDoc();
        ASSERT_EQ(static_cast<int>(writer.Pages.size()), c.pages);

        // Every line drawn once, in order, from the area's top-left corner.
        std::vector<std::string> drawn;
        for (int p = 0; p < c.pages; ++p) {
            const auto texts = TextsOf(writer.Pages[static_cast<std::size_t>(p)]);
            // A page may have no text (the empty document); any page that has text starts at the
            // area's corner 25, 25 in the writer's pixels.
            if (!texts.empty()) {
                EXPECT_EQ(texts.front().at.x, 25);
                EXPECT_EQ(texts.front().at.y, 25);
            }
            for (const DrawnText& t : texts) drawn.push_back(t.text);
        }
        // Compared with the list the RTF was built from, so a line lost, doubled or reordered
        // across a page break fails the test.
        EXPECT_EQ(drawn, NumberedLines(c.lines));
        // No fill asked for: no brush on any page.
        for (const auto& page : writer.Pages) {
            EXPECT_EQ(CountRecords(page, gdi::EMR_CREATEBRUSHINDIRECT), 0);
        }
    }
}

TEST(RenderRichEdit, BackgroundFillsTheTextAreaOfEveryPage) {
    richedit::Document doc;
    // Three lines past a full page force a second page, so the fill is also checked on a page the
    // loop added.
    doc.LoadFromBytes(Rtf(NumberedLines(LinesPerPage() + 3)));
    PageWriter writer;
    writer.Begin();
    RenderRichEdit(writer, doc, 0, 25, 25, 750, 800, -1, platform::clYellow);
    writer.EndDoc();
    ASSERT_EQ(writer.Pages.size(), 2U);
    for (const auto& page : writer.Pages) {
        const gdi::EmfReader reader(page);
        std::vector<gdi::ColorRef> brushes;
        std::vector<gdi::EmfBlt> fills;
        // Set when a text record comes before the first BitBlt, that is, text drawn and then
        // covered by the fill.
        bool textBeforeFill = false;
        for (const gdi::EmfRecord& r : reader.Records()) {
            if (r.Type() == gdi::EMR_CREATEBRUSHINDIRECT)
                brushes.push_back(r.CreateBrush().brush.color);
            if (r.Type() == gdi::EMR_BITBLT) fills.push_back(r.Blt());
            if (r.Type() == gdi::EMR_EXTTEXTOUTW && fills.empty()) textBeforeFill = true;
        }
        EXPECT_EQ(brushes, (std::vector<gdi::ColorRef>{gdi::RGB(255, 255, 0)}));
        ASSERT_EQ(fills.size(), 1U);
        EXPECT_EQ(fills[0].dest, (gdi::Point{25, 25}));
        // 750 − 25 by 800 − 25: the fill spans from the area's corner to its right and bottom
        // edges.
        EXPECT_EQ(fills[0].destSize, (gdi::Size{725, 775}));
        EXPECT_EQ(fills[0].rop, gdi::PATCOPY);
        EXPECT_FALSE(textBeforeFill);
    }
}

TEST(RenderRichEdit, EndPositionLimitsTheText) {
    richedit::Document doc;
    doc.LoadFromBytes(Rtf(NumberedLines(3 * LinesPerPage())));
    PageWriter writer;
    writer.Begin();
    // "line 0\r\nline 1\r\n" are 16 characters.
    RenderRichEdit(writer, doc, 8, 25, 25, 750, 800, 14);
    writer.EndDoc();
    ASSERT_EQ(writer.Pages.size(), 1U);
    const auto texts = TextsOf(writer.Pages[0]);
    ASSERT_EQ(texts.size(), 1U);
    EXPECT_EQ(texts[0].text, "line 1");
}

TEST(RenderRichText, FileAndStreamLoadWithTheEditorsTabStops) {
    // A tab and nine blanks put the x at the same place with the editor's
    // stops, not at the control's 720 twips.
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 \\tab x\\par\n"
        "         x\\par\n}";
    // 1080 and 2040 twips are 72 and 136 pixels at 96 PPI; the first stop lies at nine 8-pixel
    // Courier New characters, where the nine blanks end.
    const std::vector<std::int32_t> stops{1080, 2040};
    lumetra::testing::TempDir dir;
    const std::string path = dir.Path() + "/work.rtf";
    std::ofstream(path, std::ios::binary) << rtf;

    // The same checks run through both loaders: first from the file on disk, then from an
    // in-memory stream.
    for (int viaStream = 0; viaStream < 2; ++viaStream) {
        PageWriter writer;
        writer.Begin();
        if (viaStream) {
            std::istringstream exact(rtf);
            exact.seekg(5);  // read from the start whatever the position
            RenderRichTextStream(writer, exact, 0, 25, 25, 750, 800, -1, platform::clWhite, stops);
        } else {
            RenderRichTextFile(writer, path, 0, 25, 25, 750, 800, -1, platform::clWhite, stops);
        }
        writer.EndDoc();
        ASSERT_EQ(writer.Pages.size(), 1U);
        const auto texts = TextsOf(writer.Pages[0]);
        ASSERT_EQ(texts.size(), 2U);
        // The tab moves x to the first stop, 72 pixels right of the area's left edge at 25.
        EXPECT_EQ(texts[0].at.x, 25 + 72);
        EXPECT_EQ(texts[1].text, "         x");
        // The blanks belong to the text run, so the run starts at the left edge.
        EXPECT_EQ(texts[1].at.x, 25);
    }

    // Without stops, the control's every 720 twips (48 px).
    PageWriter writer;
    writer.Begin();
    RenderRichTextFile(writer, path, 0, 25, 25, 750, 800);
    writer.EndDoc();
    // The control's default stop is 720 / 15 = 48 pixels.
    EXPECT_EQ(TextsOf(writer.Pages.at(0)).at(0).at.x, 25 + 48);
}

TEST(RenderRichText, LoadingErrorsReachTheCallerEvenWhenIdle) {
    PageWriter writer;
    // Loading comes before the check for an open document, so a missing file throws even though no
    // document is open.
    EXPECT_THROW(RenderRichTextFile(writer, "/nonexistent/work.rtf", 0, 25, 25, 750, 800), Error);
    writer.Begin();
    std::istringstream bad("{\\rtf1 {unclosed");
    EXPECT_THROW(RenderRichTextStream(writer, bad, 0, 25, 25, 750, 800), richedit::ERtfError);
    // The failed load leaves the open document with its single page.
    EXPECT_EQ(writer.PageCount(), 1);
    writer.EndDoc();
}

}  // namespace
}  // namespace lumetra::engine
