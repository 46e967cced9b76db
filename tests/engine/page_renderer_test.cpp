/*
 * Tests how the engine turns queued document items into calls on a writer: the order of bands on
 * each page, page selection, which render operation each shape kind reaches, shapes drawn as
 * bitmaps, text boxes, page borders, paragraph alignment and the conversion of pictures to bitmaps
 * and metafiles. RecordingWriter logs each render call as a line of text in Calls and also keeps
 * the rendered texts and shape bitmaps, so most tests compare those logs with expected lists. Page
 * selection and comma-text splitting are tested on their own as well, with one case per input
 * form.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/page_range.h"
#include "platform/gdi/emf_reader.h"
#include "recording_writer.h"

namespace lumetra::engine {
namespace {

using ::testing::ElementsAre;
using testing::RecordingWriter;
using ::testing::StartsWith;

class Renderer : public ::testing::Test {
  protected:
    // Pixels as the unit make the logged coordinates equal to the numbers passed to the drawing
    // calls.
    void SetUp() override { engine.SetMeasurementUnit(TgtUnitType::muPixels); }
    RecordingWriter engine;
};

// Lines of the log that are not the page metafile's end item.
std::vector<std::string> WithoutEof(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        // rfind with a start position of 0 only matches at the front of the string, so this is a
        // prefix test.
        if (c.rfind("RenderEOF", 0) != 0) out.push_back(c);
    }
    return out;
}

TEST_F(Renderer, BandsAndItemsComeInTheirOrder) {
    // With ForwardToFrame off, the line shows up in the log as RenderLine.
    engine.ForwardToFrame = false;
    engine.Page().SetHeaderHeight(20);
    engine.Page().SetFooterHeight(20);
    engine.BeginDoc();
    // Bands are drawn here in a scrambled order (body, stamp, footer, watermark, header) so that
    // the expected list proves the renderer reorders them.
    engine.TextOut(0, 0, u"body 1");
    engine.BeginStamp();
    engine.TextOut(0, 0, u"stamp");
    engine.EndStamp();
    engine.BeginFooter();
    engine.TextOut(0, 0, u"footer");
    engine.EndFooter();
    engine.BeginWatermark();
    engine.TextOut(0, 0, u"watermark");
    engine.EndWatermark();
    engine.BeginHeader();
    engine.TextOut(0, 0, u"header");
    engine.EndHeader();
    engine.Line(0, 0, 5, 5);
    // Page 2 draws no bands of its own; the bands drawn on page 1 must still appear on page 2.
    engine.NewPage();
    engine.TextOut(0, 0, u"body 2");
    engine.EndDoc();
    std::vector<std::string> order;
    // Text calls are reduced to their quoted string and lines to "line", while other calls are
    // kept whole, so the expected list reads as content in order.
    for (const auto& c : WithoutEof(engine.Calls)) {
        const auto quote = c.find('"');
        if (c.rfind("RenderText ", 0) == 0) {
            // Takes the text between the first and second quote, so RenderText ... "body 1" ...
            // gives body 1.
            order.push_back(c.substr(quote + 1, c.find('"', quote + 1) - quote - 1));
        } else if (c.rfind("RenderLine", 0) == 0) {
            order.push_back("line");
        } else {
            order.push_back(c);
        }
    }
    // Every band on every page: header, watermark, body, footer, stamp.
    EXPECT_THAT(order, ElementsAre("BeginDocument", "BeginPage 1", "RenderPageBorder", "header",
                                   "watermark", "body 1", "line", "footer", "stamp", "EndPage 1",
                                   "BeginPage 2", "RenderPageBorder", "header", "watermark",
                                   "body 2", "footer", "stamp", "EndPage 2", "EndDocument"));
}

TEST_F(Renderer, DrawingWhileAPageRendersIsSafe) {
    // An event may draw on the page about to render: it is rendered with it.
    // A writer that draws from a render operation appends to the list being
    // rendered: that item comes too late for this page and is dropped with it.
    class DrawsWhileRendering : public RecordingWriter {
      protected:
        // Each rendered text queues 100 more texts onto the list that is being rendered at that
        // moment.
        void RenderText(const TgtTextItem& item) override {
            RecordingWriter::RenderText(item);
            for (int i = 0; i < 100; ++i) TextOut(0, 0, u"late");
        }
    };
    DrawsWhileRendering w;
    // The event runs before each page renders and draws onto that page; with two pages its text
    // appears once on each.
    w.OnBeforeBeginPage = [](TgtCustomDocumentEngine& e) { e.TextOut(1, 1, u"from the event"); };
    w.BeginDoc();
    w.TextOut(0, 0, u"body");
    w.NewPage();
    w.EndDoc();
    std::vector<std::string> texts;
    for (const auto& t : w.Texts) texts.push_back(std::to_string(t.page) + " " + t.text);
    // None of the 200 "late" texts reach the log, and body is rendered only once.
    EXPECT_THAT(texts, ElementsAre("1 body", "1 from the event", "2 from the event"));
}

TEST_F(Renderer, FirstPageOnlyCapabilitiesKeepBandsToPageOne) {
    engine.ForwardToFrame = false;
    // Only header and stamp are limited to the first page; footer and watermark stay on every
    // page.
    engine.SetCapabilities({TgtCapability::Text, TgtCapability::HeaderOnFirstPageOnly,
                            TgtCapability::StampOnFirstPageOnly});
    engine.Page().SetHeaderHeight(20);
    engine.Page().SetFooterHeight(20);
    engine.BeginDoc();
    // Judging by the expected texts, the digits are header 1, footer 2, watermark 3 and stamp 4.
    for (TgtBand band : {TgtBand::Header, TgtBand::Footer, TgtBand::Watermark, TgtBand::Stamp}) {
        switch (band) {
            case TgtBand::Header:
                engine.BeginHeader();
                break;
            case TgtBand::Footer:
                engine.BeginFooter();
                break;
            case TgtBand::Watermark:
                engine.BeginWatermark();
                break;
            default:
                engine.BeginStamp();
                break;
        }
        engine.TextOut(0, 0, u"band " + std::u16string(1, u'0' + static_cast<int>(band)));
        engine.EndHeader();
    }
    engine.NewPage();
    engine.EndDoc();
    std::vector<std::string> perPage;
    for (const auto& t : engine.Texts) perPage.push_back(std::to_string(t.page) + " " + t.text);
    // Page 1 shows all four bands in the band order header, watermark, footer, stamp; page 2 shows
    // only watermark (3) and footer (2).
    EXPECT_THAT(perPage, ElementsAre("1 band 1", "1 band 3", "1 band 2", "1 band 4", "2 band 3",
                                     "2 band 2"));
}

TEST_F(Renderer, PagesToRenderSelectsPagesAndTheOthersAreFreedAllTheSame) {
    struct Case {
        const char* selection;
        std::vector<std::string> pages;
    };
    // An empty selection renders all five pages, an entry that is not a number is skipped while
    // the rest still apply, and page 9 is past the end, so nothing renders.
    const Case cases[] = {
        {"", {"BeginPage 1", "BeginPage 2", "BeginPage 3", "BeginPage 4", "BeginPage 5"}},
        {"2,4-5", {"BeginPage 2", "BeginPage 4", "BeginPage 5"}},
        {"x,3", {"BeginPage 3"}},
        {"9", {}},
    };
    for (const Case& c : cases) {
        RecordingWriter w;
        w.PagesToRender = c.selection;
        w.BeginDoc();
        // BeginDoc's page plus four NewPage calls gives five pages.
        for (int i = 0; i < 4; ++i) w.NewPage();
        w.EndDoc();
        // Each page that is begun is also ended, and EndDocument is called once even when no page
        // is selected.
        EXPECT_EQ(w.CallsStartingWith("BeginPage"), c.pages) << c.selection;
        EXPECT_EQ(w.CallsStartingWith("EndPage").size(), c.pages.size()) << c.selection;
        EXPECT_EQ(w.CallsStartingWith("EndDocument").size(), 1u);
    }
}

TEST(PageSelection, EntriesAndMalformedOnes) {
    struct Case {
        const char* text;
        std::vector<int> selected;  // of pages 1..8
    };
    // Empty text selects every page; spaces separate entries like commas; quotes group an entry. A
    // reversed, open-ended or double-dashed range selects nothing, a malformed entry such as 2a is
    // skipped, an overlong upper bound still covers pages 1 to 8, and 0 selects nothing.
    const Case cases[] = {
        {"", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"2,4-5", {2, 4, 5}},
        {"x,3", {3}},
        {"1 3  5", {1, 3, 5}},
        {" 2 , 6 ", {2, 6}},
        {"\"2-3\",7", {2, 3, 7}},
        {"5-3", {}},
        {"-", {}},
        {"-3", {}},
        {"3-", {}},
        {"1-2-3", {}},
        {"2a,8", {8}},
        {"1-99999999999999999999", {1, 2, 3, 4, 5, 6, 7, 8}},
        {",,,", {}},
        {"0", {}},
    };
    for (const Case& c : cases) {
        // Each case is checked by asking Selects for pages 1 to 8 in turn.
        const PageSelection selection(c.text);
        std::vector<int> got;
        for (int page = 1; page <= 8; ++page) {
            if (selection.Selects(page)) got.push_back(page);
        }
        EXPECT_EQ(got, c.selected) << "\"" << c.text << "\"";
    }
}

TEST(PageSelection, CommaTextSplitting) {
    // Commas and spaces both separate items; a quoted item keeps its spaces, and a doubled quote
    // inside quotes gives one quote character.
    EXPECT_THAT(SplitCommaText("a,b c"), ElementsAre("a", "b", "c"));
    EXPECT_THAT(SplitCommaText("\"a b\",c"), ElementsAre("a b", "c"));
    EXPECT_THAT(SplitCommaText("\"a\"\"b\""), ElementsAre("a\"b"));
    EXPECT_THAT(SplitCommaText("a,,b"), ElementsAre("a", "", "b"));
    EXPECT_THAT(SplitCommaText("a,"), ElementsAre("a", ""));
    // Empty fields between or after commas are kept, but text that is only blanks gives no items.
    EXPECT_TRUE(SplitCommaText("   ").empty());
}

TEST_F(Renderer, ShapeKindsReachTheirRenderOperationsAndEmptyOnesNone) {
    engine.ForwardToFrame = false;
    engine.BeginDoc();
    // Builds a bare shape item of the given kind; its pen and brush are left at their defaults.
    auto shape = [](TgtShapeKind kind, std::vector<TgtPoint> points) {
        auto s = std::make_unique<TgtShapeItem>();
        s->ShapeKind = kind;
        s->Points = std::move(points);
        return s;
    };
    // The same four points serve every kind, so only the kind decides which operation is called.
    const std::vector<TgtPoint> four{{1, 1}, {9, 9}, {9, 5}, {5, 1}};
    for (TgtShapeKind kind :
         {TgtShapeKind::skLine, TgtShapeKind::skRectangle, TgtShapeKind::skRoundRect,
          TgtShapeKind::skEllipse, TgtShapeKind::skPolygon, TgtShapeKind::skPolyline,
          TgtShapeKind::skArc, TgtShapeKind::skChord, TgtShapeKind::skPie,
          TgtShapeKind::skPolyBezier}) {
        engine.QueueItem(shape(kind, four));
    }
    // A rectangle with no points renders nothing: the expected list has only one RenderRectangle.
    engine.QueueItem(shape(TgtShapeKind::skRectangle, {}));
    // A poly-shape renders only when its first segment is a polygon or polyline.
    auto polys = std::make_unique<TgtPolyShapeItem>();
    polys->Shapes.push_back(shape(TgtShapeKind::skPolyline, four));
    engine.QueueItem(std::move(polys));
    auto arcs = std::make_unique<TgtPolyShapeItem>();
    // This one starts with an arc and the one below has no segments; neither appears, which leaves
    // a single RenderPolyShape in the log.
    arcs->Shapes.push_back(shape(TgtShapeKind::skArc, four));
    arcs->Shapes.push_back(shape(TgtShapeKind::skPolygon, four));
    engine.QueueItem(std::move(arcs));
    engine.QueueItem(std::make_unique<TgtPolyShapeItem>());
    engine.QueueItem(std::make_unique<TgtClipItem>());
    engine.QueueItem(std::make_unique<TgtPathItem>());
    engine.QueueItem(std::make_unique<TgtPolyDrawItem>());
    struct Custom : TgtDocumentItem {};
    // An item type the engine does not know goes to RenderCustomItem.
    engine.QueueItem(std::make_unique<Custom>());
    engine.EndDoc();
    std::vector<std::string> names;
    // Keeps each call's name, which is the text before the first space.
    for (const auto& c : WithoutEof(engine.Calls)) names.push_back(c.substr(0, c.find(' ')));
    EXPECT_THAT(names,
                ElementsAre("BeginDocument", "BeginPage", "RenderPageBorder", "RenderLine",
                            "RenderRectangle", "RenderRoundRect", "RenderEllipse", "RenderPolygon",
                            "RenderPolyline", "RenderArc", "RenderChord", "RenderPie",
                            "RenderPolyBezier", "RenderPolyShape", "RenderClip", "RenderPath",
                            "RenderPolyDraw", "RenderCustomItem", "EndPage", "EndDocument"));
    // The one poly-shape that renders is the polyline one: one segment, not a polygon.
    EXPECT_EQ(engine.CallsStartingWith("RenderPolyShape")[0],
              "RenderPolyShape segments=1 polygon=0");
}

TEST_F(Renderer, DefaultShapesBecomeBitmapsCoveringThePen) {
    engine.BeginDoc();
    // A pen of width 4 grows the line's bitmap by 3 on every side: from (10, 20)-(110, 20) to
    // 106x6 at (7, 17).
    engine.Pen().Width = 4;
    engine.Line(10, 20, 110, 20);  // horizontal: no height without the pen
    engine.Pen().Width = 1;
    engine.Rectangle(10, 10, 50, 30, true);
    engine.Pen().Style = TPenStyle::psClear;
    engine.Ellipse(10, 10, 50, 30, true);
    engine.EndDoc();
    // The rectangle with a 1-pixel pen grows by 2 on each side (40x20 becomes 44x24 at (8, 8));
    // the ellipse with a clear pen does not grow at all.
    EXPECT_THAT(
        engine.CallsStartingWith("RenderShapeBitmap"),
        ElementsAre("RenderShapeBitmap 106x6 at (7, 17)", "RenderShapeBitmap 44x24 at (8, 8)",
                    "RenderShapeBitmap 40x20 at (10, 10)"));
}

// The opacity of a shape bitmap's pixel.
int Alpha(const gdi::Bitmap& b, int x, int y) {
    // A 32-bit pixel takes four bytes with alpha as the fourth, so pixel x of row y is at byte x *
    // 4 + 3.
    return b.Row(y)[static_cast<std::size_t>(x) * 4 + 3];
}

TEST_F(Renderer, ShapeBitmapsAreOpaqueWhereTheShapeIsAndClearElsewhere) {
    engine.BeginDoc();
    engine.Pen().Color = platform::clRed;
    engine.Brush().Color = platform::clBlue;
    engine.Rectangle(10, 10, 50, 30, true);
    engine.Pen().Width = 3;
    engine.Line(0, 100, 100, 100);
    engine.EndDoc();
    ASSERT_EQ(engine.ShapeBitmaps.size(), 2u);
    // 44 x 24 from (8, 8): the rectangle's outline on its first column and
    // row, its fill inside, nothing in the margin.
    const gdi::Bitmap& rect = engine.ShapeBitmaps[0].bitmap;
    ASSERT_EQ(rect.BitsPerPixel(), 32);
    // The bitmap starts 2 pixels before the rectangle, so (0, 0) lies in the clear margin and (2,
    // 2) is the first outline pixel.
    EXPECT_EQ(Alpha(rect, 0, 0), 0);
    EXPECT_EQ(Alpha(rect, 2, 2), 255);
    EXPECT_EQ(rect.GetPixel(2, 2), gdi::RGB(255, 0, 0));
    EXPECT_EQ(rect.GetPixel(20, 12), gdi::RGB(0, 0, 255));
    // (43, 23) is the last pixel of the 44x24 bitmap, inside the margin on the far side.
    EXPECT_EQ(Alpha(rect, 43, 23), 0);
    // The thick line is three pixels high around y = 100 and stays inside.
    const auto& line = engine.ShapeBitmaps[1];
    // line.y is the bitmap's top on the page, so this is the bitmap row that holds page y 100.
    const int row = 100 - static_cast<int>(line.y);
    EXPECT_EQ(Alpha(line.bitmap, 50, row), 255);
    EXPECT_EQ(line.bitmap.GetPixel(50, row), gdi::RGB(255, 0, 0));
    // The first and last rows are margin above and below the 3-pixel stroke.
    EXPECT_EQ(Alpha(line.bitmap, 50, 0), 0);
    EXPECT_EQ(Alpha(line.bitmap, 50, line.bitmap.Height() - 1), 0);
}

TEST_F(Renderer, PolyPolygonsGetTwoPixelsMore) {
    engine.BeginDoc();
    auto item = std::make_unique<TgtPolyPolygonItem>();
    // The points span 0 to 30, giving a bitmap of 32x32 even with a clear pen; the counts {6, 3,
    // 3} ask for 12 points, but only 6 exist.
    item->Points = {{0, 0}, {10, 0}, {10, 10}, {20, 20}, {30, 20}, {30, 30}};
    item->PointCounts = {6, 3, 3};
    item->Pen = ClearPen();
    engine.QueueItem(std::move(item));
    // Counts that promise more points than there are must not be trusted.
    auto bad = std::make_unique<TgtPolyPolygonItem>();
    bad->Points = {{0, 0}, {10, 0}, {10, 10}};
    // The counts ask for 2000 points but only 3 exist; the bitmap covers those three (0 to 10,
    // giving 12x12).
    bad->PointCounts = {1000, 1000};
    bad->Pen = ClearPen();
    engine.QueueItem(std::move(bad));
    engine.EndDoc();
    EXPECT_THAT(
        engine.CallsStartingWith("RenderShapeBitmap"),
        ElementsAre("RenderShapeBitmap 32x32 at (0, 0)", "RenderShapeBitmap 12x12 at (0, 0)"));
}

TEST_F(Renderer, TextBoxesFillThenFrameThenText) {
    engine.BeginDoc();
    engine.Font().Name = "Courier New";
    engine.Font().Size = 10;
    engine.Brush().Color = platform::clYellow;
    engine.Frame().DrawTop = true;
    engine.Frame().DrawBottom = true;
    engine.TextBox({0, 0, 100, 40}, u"ab\ncd", TgtHAlignment::haCenter, TgtVAlignment::vaCenter);
    engine.EndDoc();
    std::vector<std::string> names;
    for (const auto& c : WithoutEof(engine.Calls)) {
        // Shape bitmaps are left out and each call is cut before " brush", so the list does not
        // depend on brush details.
        if (c.rfind("RenderShapeBitmap", 0) != 0) names.push_back(c.substr(0, c.find(" brush")));
    }
    EXPECT_THAT(
        names,
        ElementsAre("BeginDocument", "BeginPage 1", "RenderPageBorder", StartsWith("RenderTextBox"),
                    "RenderRectangle pen=psClear 1 clBlack",
                    "RenderLine pen=psSolid 1 clBlack (0, 0)-(100, 0)",
                    "RenderLine pen=psSolid 1 clBlack (0, 40)-(100, 40)",
                    StartsWith("RenderText (42, 5) rot=0 \"ab\""),
                    StartsWith("RenderText (42, 20) rot=0 \"cd\""), "EndPage 1", "EndDocument"));
}

TEST_F(Renderer, PageBorderRunsAlongTheMargins) {
    engine.Page().SetPaperSize(TgtPaperSize::Custom);
    engine.Page().SetWidth(200);
    engine.Page().SetHeight(100);
    engine.Page().SetLeftMargin(10);
    engine.Page().SetTopMargin(5);
    engine.PageBorder().DrawLeft = true;
    engine.PageBorder().DrawBottom = true;
    // Only the left and bottom edges are drawn, with a pen 2 wide.
    engine.PageBorder().Width = 2;
    engine.PageBorder().Color = platform::clRed;
    engine.ForwardToFrame = true;
    engine.BeginDoc();
    engine.EndDoc();
    // The left edge runs down x 10 from the top margin at 5 to the paper height of 100; the bottom
    // edge runs along y 100 from 10 to the paper width of 200.
    EXPECT_THAT(engine.CallsStartingWith("RenderLine"),
                ElementsAre("RenderLine pen=psSolid 2 clRed (10, 5)-(10, 100)",
                            "RenderLine pen=psSolid 2 clRed (10, 100)-(200, 100)"));
}

TEST_F(Renderer, ParagraphAlignments) {
    engine.ForwardToFrame = true;
    engine.Font().Name = "Courier New";
    engine.Font().Size = 10;
    engine.Page().SetPaperSize(TgtPaperSize::Custom);
    engine.Page().SetWidth(90);
    engine.Page().SetHeight(200);
    engine.BeginDoc();
    for (TgtHAlignment a : {TgtHAlignment::haLeft, TgtHAlignment::haRight, TgtHAlignment::haCenter,
                            TgtHAlignment::haJustify}) {
        engine.TextFormatting().Alignment = a;
        engine.BeginPara();
        engine.ParagraphTextOut(u"aaaa bbbb cc");  // 11 characters a line: "aaaa bbbb", "cc"
        engine.EndPara();
    }
    engine.EndDoc();
    std::vector<std::string> placed;
    for (const auto& c : engine.CallsStartingWith("RenderText ")) {
        // "RenderText " is 11 characters; the position, rotation and text run from there up to "
        // font".
        placed.push_back(c.substr(11, c.find(" font") - 11));
    }
    // With 8-pixel characters on a 90-pixel page, right alignment puts "aaaa bbbb" (72) at 18 and
    // "cc" (16) at 74; centring halves these to 9 and 37. Lines are 15 apart, and each paragraph
    // continues below the last.
    EXPECT_THAT(placed, ElementsAre("(0, 0) rot=0 \"aaaa bbbb\"", "(0, 15) rot=0 \"cc\"",
                                    "(18, 30) rot=0 \"aaaa bbbb\"", "(74, 45) rot=0 \"cc\"",
                                    "(9, 60) rot=0 \"aaaa bbbb\"", "(37, 75) rot=0 \"cc\"",
                                    "(0, 90) rot=0 \"aaaa bbbb\"", "(0, 105) rot=0 \"cc\""));
    // Justified lines but the paragraph's last are marked for the writer.
    ASSERT_EQ(engine.CallsStartingWith("RenderText (0, 90)").size(), 1u);
    // In the justified paragraph only the first line carries justify=1; its last line, at y 105,
    // carries none.
    EXPECT_THAT(engine.CallsStartingWith("RenderText (0, 90)")[0],
                ::testing::HasSubstr("justify=1"));
    EXPECT_THAT(engine.CallsStartingWith("RenderText (0, 105)")[0],
                ::testing::Not(::testing::HasSubstr("justify")));
}

TEST_F(Renderer, PictureToBitmapKeepsTheNaturalSizeWhenTheWriterScales) {
    engine.BeginDoc();
    // The first picture asks for 8 bits per pixel; the second, 24 bits with transparency.
    engine.ImageSettings().ImagePixelFormat = TPixelFormat::pf8bit;
    engine.DrawImage({0, 0, 100, 50}, gdi::Bitmap(40, 20, 24));
    engine.ImageSettings().ImagePixelFormat = TPixelFormat::pf24bit;
    engine.ImageSettings().Transparent = true;
    engine.Brush().Color = platform::clLime;
    engine.DrawImage({0, 0, 100, 50}, gdi::Bitmap(40, 20, 24));
    // The items are still queued on the current page, so PictureToBitmap is called directly on
    // them before EndDoc renders anything.
    auto& items = *engine.CurrentItems();
    auto& first = dynamic_cast<TgtImageItem&>(*items[0]);
    auto& second = dynamic_cast<TgtImageItem&>(*items[1]);

    // The frame's own capabilities: stretched to the item.
    EXPECT_FALSE(first.ImageSettings.Stretch);
    // The call sets Stretch on the item and returns a bitmap of the item's 100x50 size, not the
    // picture's 40x20.
    TgtPictureBitmap b = engine.PictureToBitmap(first);
    // The picture is black: its pixels come out black in the grey palette.
    EXPECT_EQ(b.Bitmap.GetPixel(50, 25), gdi::RGB(0, 0, 0));
    EXPECT_TRUE(first.ImageSettings.Stretch);
    EXPECT_EQ(b.Bitmap.Width(), 100);
    EXPECT_EQ(b.Bitmap.Height(), 50);
    EXPECT_EQ(b.Bitmap.BitsPerPixel(), 8);
    EXPECT_FALSE(b.TransparentColor.has_value());
    b = engine.PictureToBitmap(second);
    ASSERT_TRUE(b.TransparentColor.has_value());
    // With Transparent set, the brush colour (lime, 0, 255, 0) becomes the transparent colour.
    EXPECT_EQ(*b.TransparentColor, gdi::RGB(0, 255, 0));
    EXPECT_EQ(b.Bitmap.BitsPerPixel(), 24);

    // A writer that scales pictures gets the picture's own size.
    engine.SetCapabilities(
        {TgtCapability::Text, TgtCapability::Images, TgtCapability::WriterScalesPictures});
    b = engine.PictureToBitmap(first);
    EXPECT_EQ(b.Bitmap.Width(), 40);
    EXPECT_EQ(b.Bitmap.Height(), 20);
    // Unless the item is sized by source DPI; then Stretch is not touched.
    first.ImageSettings.SizeBySourceDPI = true;
    first.ImageSettings.Stretch = false;
    b = engine.PictureToBitmap(first);
    EXPECT_EQ(b.Bitmap.Width(), 100);
    EXPECT_FALSE(first.ImageSettings.Stretch);
    engine.EndDoc();
}

TEST_F(Renderer, PictureToBitmapStretchesThePicture) {
    // A two-pixel picture, red then blue, stretched to 40 pixels must give a red left half and a
    // blue right half.
    gdi::Bitmap picture(2, 1, 24);
    picture.SetPixel(0, 0, gdi::RGB(255, 0, 0));
    picture.SetPixel(1, 0, gdi::RGB(0, 0, 255));
    engine.BeginDoc();
    engine.DrawImage({0, 0, 40, 10}, picture);
    auto& item = dynamic_cast<TgtImageItem&>(*engine.CurrentItems()->at(0));
    const TgtPictureBitmap b = engine.PictureToBitmap(item);
    ASSERT_EQ(b.Bitmap.Width(), 40);
    // x 5 falls on the red half and x 35 on the blue half.
    EXPECT_EQ(b.Bitmap.GetPixel(5, 5), gdi::RGB(255, 0, 0));
    EXPECT_EQ(b.Bitmap.GetPixel(35, 5), gdi::RGB(0, 0, 255));
    engine.EndDoc();
}

TEST_F(Renderer, PictureToMetafileRecordsTheFillAndThePicture) {
    engine.BeginDoc();
    engine.DrawImage({0, 0, 60, 30}, gdi::Bitmap(40, 20, 24));
    auto& item = dynamic_cast<TgtImageItem&>(*engine.CurrentItems()->at(0));
    struct Case {
        bool stretch, centre, writerScales;
        int w, h;
        gdi::Rect dest;
    };
    // Without stretching, the 40x20 picture sits at the top left of a 60x30 metafile, or centred
    // at (10, 5) = ((60 - 40) / 2, (30 - 20) / 2). With stretching it fills 60x30, unless the
    // writer scales pictures, in which case the metafile is just 40x20.
    const Case cases[] = {
        {false, false, false, 60, 30, {0, 0, 40, 20}},
        {false, true, false, 60, 30, {10, 5, 50, 25}},
        {true, false, false, 60, 30, {0, 0, 60, 30}},
        {true, false, true, 40, 20, {0, 0, 40, 20}},
    };
    for (const Case& c : cases) {
        item.ImageSettings.Stretch = c.stretch;
        item.ImageSettings.Centre = c.centre;
        engine.SetCapabilities(c.writerScales ? TgtCapabilities{TgtCapability::Images,
                                                                TgtCapability::WriterScalesPictures}
                                              : TgtCapabilities{TgtCapability::Images});
        const TgtMetafile m = engine.PictureToMetafile(item);
        EXPECT_EQ(m.Width(), c.w);
        EXPECT_EQ(m.Height(), c.h);
        const gdi::EmfReader reader(m.Bytes());
        bool filled = false;
        for (const auto& r : reader.Records()) {
            // The BITBLT record is the fill; it must come before the STRETCHDIBITS record that
            // draws the picture.
            if (r.Type() == gdi::EMR_BITBLT) filled = true;
            if (r.Type() != gdi::EMR_STRETCHDIBITS) continue;
            EXPECT_TRUE(filled);  // the fill comes first
            const gdi::EmfBlt blt = r.Blt();
            // The destination rectangle is built from the record's origin plus its size.
            EXPECT_EQ((gdi::Rect{blt.dest.x, blt.dest.y, blt.dest.x + blt.destSize.cx,
                                 blt.dest.y + blt.destSize.cy}),
                      c.dest);
        }
    }
    engine.EndDoc();
}

}  // namespace
}  // namespace lumetra::engine
