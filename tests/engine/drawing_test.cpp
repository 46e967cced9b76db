/*
 * Tests how the document engine turns drawing calls into queued items and how EndDoc renders them,
 * seen through RecordingWriter's Calls and Texts logs. Each call copies the current pen, brush,
 * font and effects into an item in the current band's list, after clipping it to the drawing area
 * given by margins, header, footer and reference point. The Drawing fixture works in pixels. Begin
 * starts the document and clears Calls, so checks see only what follows, and each test ends with
 * EndDoc. Beyond single items, the tests cover formatted runs, image placement, metafiles, and
 * paragraphs and tables that flow onto new pages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/errors.h"
#include "platform/gdi/emf_recorder.h"
#include "recording_writer.h"

namespace lumetra::engine {
namespace {

using ::testing::ElementsAre;
using testing::RecordingWriter;

// An engine in pixels with a document begun.
class Drawing : public ::testing::Test {
  protected:
    // Pixels make positions equal to the numbers passed in; ForwardToFrame stays off except in the
    // table test, which turns it on itself.
    void SetUp() override {
        engine.SetMeasurementUnit(TgtUnitType::muPixels);
        engine.ForwardToFrame = false;
    }
    // Page settings are changed before Begin in these tests; clearing Calls drops the
    // document-start calls from the checks.
    void Begin() {
        engine.BeginDoc();
        engine.Calls.clear();
    }
    // The items of the current band.
    const TgtItemList& Items() { return *engine.CurrentItems(); }
    // The cast is checked so that an item of the wrong class fails the test with an exception
    // instead of being misread; at() throws when there are too few items.
    template <class T>
    const T& ItemAt(std::size_t i) {
        const auto* p = dynamic_cast<const T*>(Items().at(i).get());
        if (!p) throw std::runtime_error("item of another class");
        return *p;
    }

    RecordingWriter engine;
};

// With margins 10/20/30/40, a 50 header and a 60 footer, the page body spans top 30+50=80 to
// bottom h-40-60=h-100. Watermark and stamp take the whole margin area, rpMargin ignores the
// bands, and rpPage moves only left and top to 0.
TEST_F(Drawing, DrawingAreaFollowsReferencePointAndBand) {
    TgtPageSettings& page = engine.Page();
    page.SetLeftMargin(10);
    page.SetRightMargin(20);
    page.SetTopMargin(30);
    page.SetBottomMargin(40);
    page.SetHeaderHeight(50);
    page.SetFooterHeight(60);
    Begin();
    const double w = page.WidthPx(), h = page.HeightPx();
    struct Case {
        TgtReferencePoint point;
        TgtBand band;
        TgtRect area;
    };
    const Case cases[] = {
        {TgtReferencePoint::rpBand, TgtBand::Page, {10, 80, w - 20, h - 100}},
        {TgtReferencePoint::rpBand, TgtBand::Header, {10, 30, w - 20, 80}},
        {TgtReferencePoint::rpBand, TgtBand::Footer, {10, h - 100, w - 20, h - 40}},
        {TgtReferencePoint::rpBand, TgtBand::Watermark, {10, 30, w - 20, h - 40}},
        {TgtReferencePoint::rpBand, TgtBand::Stamp, {10, 30, w - 20, h - 40}},
        {TgtReferencePoint::rpMargin, TgtBand::Header, {10, 30, w - 20, h - 40}},
        {TgtReferencePoint::rpPage, TgtBand::Footer, {0, 0, w - 20, h - 40}},
    };
    for (const Case& c : cases) {
        engine.SetReferencePoint(c.point);
        switch (c.band) {
            case TgtBand::Header:
                engine.BeginHeader();
                break;
            case TgtBand::Footer:
                engine.BeginFooter();
                break;
            case TgtBand::Watermark:
                engine.BeginWatermark();
                break;
            case TgtBand::Stamp:
                engine.BeginStamp();
                break;
            case TgtBand::Page:
                break;
        }
        EXPECT_EQ(engine.CurrentBand(), c.band);
        EXPECT_EQ(engine.DrawingArea(), c.area)
            << static_cast<int>(c.point) << "/" << static_cast<int>(c.band);
        // EndHeader is called for every band, and the band must return to Page each time.
        engine.EndHeader();
        EXPECT_EQ(engine.CurrentBand(), TgtBand::Page);
    }
    engine.EndDoc();
}

TEST_F(Drawing, HeaderHeightMovesTheBodyDownAndDropsItemsAboveIt) {
    engine.Page().SetHeaderHeight(50);
    Begin();
    EXPECT_EQ(engine.DrawingArea().Top, 50);
    // Of these four calls only the first is kept: y = -1 lies above the area, y = Height is at the
    // exclusive bottom, and x = -0.5 lies left of it.
    engine.TextOut(0, 0, u"first body line");                    // relative: lands at y = 50
    engine.TextOut(0, -1, u"above the body");                    // anchor above the area: dropped
    engine.TextOut(0, engine.DrawingArea().Height(), u"below");  // bottom is exclusive
    engine.TextOut(-0.5, 10, u"left of it");
    ASSERT_EQ(Items().size(), 1u);
    EXPECT_EQ(ItemAt<TgtTextItem>(0).Y, 50);
    // The header band takes what lies above.
    engine.BeginHeader();
    engine.TextOut(0, 0, u"header");
    engine.EndHeader();
    engine.EndDoc();
    ASSERT_EQ(engine.Texts.size(), 2u);
    EXPECT_EQ(engine.Texts[0].text, "header");
    EXPECT_EQ(engine.Texts[0].y, 0);
}

TEST_F(Drawing, TextOutCopiesTheDrawingState) {
    Begin();
    engine.Font().Name = "Courier New";
    engine.Font().Size = 10;
    engine.Brush().Color = platform::clYellow;
    engine.TextEffects().TextRise = TgtTextRise::trSuperscript;
    // Rotation is taken modulo 360: 450 becomes 90 and -90 becomes 270.
    EXPECT_EQ(engine.SetTextRotation(450), 1);
    EXPECT_EQ(engine.TextRotation(), 90);
    engine.SetTextRotation(-90);
    EXPECT_EQ(engine.TextRotation(), 270);
    engine.SetTextJustification(3);
    engine.TextOut(12.5, 7, u"x\u00e9");
    engine.Font().Name = "Arial";  // later changes do not reach the item
    const auto& t = ItemAt<TgtTextItem>(0);
    EXPECT_EQ(t.X, 12.5);
    EXPECT_EQ(t.Y, 7);
    EXPECT_THAT(t.Lines, ElementsAre(u"x\u00e9"));
    EXPECT_EQ(t.Font.Name, "Courier New");
    EXPECT_EQ(t.Brush.Color, platform::clYellow);
    EXPECT_EQ(t.TextEffects.TextRise, TgtTextRise::trSuperscript);
    EXPECT_EQ(t.Rotation, 270);
    EXPECT_EQ(t.Justification, 3);
    EXPECT_FALSE(t.Clipped);
    EXPECT_FALSE(t.FromMetafile);
    // TextRect marks the item as clipped and stores its rectangle, while TextOut items stay
    // unclipped.
    engine.TextRect({1, 2, 30, 40}, 5, 6, u"clipped");
    const auto& r = ItemAt<TgtTextItem>(1);
    EXPECT_TRUE(r.Clipped);
    EXPECT_EQ(r.ClipRect, (TgtRect{1, 2, 30, 40}));
    engine.EndDoc();
}

TEST_F(Drawing, PositionsAreInTheUnit) {
    engine.SetMeasurementUnit(TgtUnitType::muInches);
    engine.Page().SetLeftMargin(0.5);
    Begin();
    engine.TextOut(1, 2, u"at one inch");
    // At 96 pixels an inch, the 0.5-inch margin is 48 and x = 1 inch is 96, giving 144; y = 2
    // inches gives 192.
    EXPECT_EQ(ItemAt<TgtTextItem>(0).X, 48 + 96);
    EXPECT_EQ(ItemAt<TgtTextItem>(0).Y, 192);
    engine.EndDoc();
}

TEST_F(Drawing, DisabledKindsAndCapabilitiesQueueNothing) {
    // Only text is enabled, so the line, rectangle and image queue nothing. After that,
    // capabilities limited to text drop the line even though shapes are enabled.
    engine.ItemsToRender = {TgtItemsToRenderKind::irText};
    Begin();
    engine.Line(0, 0, 10, 10);
    engine.Rectangle(0, 0, 10, 10, true);
    engine.DrawImage(0, 0, gdi::Bitmap(2, 2, 24));
    engine.TextOut(0, 0, u"text only");
    EXPECT_EQ(Items().size(), 1u);
    engine.EndDoc();
    engine.ItemsToRender = {TgtItemsToRenderKind::irText, TgtItemsToRenderKind::irShape};
    engine.SetCapabilities({TgtCapability::Text});
    Begin();
    engine.Line(0, 0, 10, 10);
    EXPECT_TRUE(Items().empty());
    engine.EndDoc();
}

TEST_F(Drawing, TextBoxIsCutAtTheAreaAndSplitIntoLines) {
    engine.Page().SetPaperSize(TgtPaperSize::Custom);
    engine.Page().SetWidth(400);
    engine.Page().SetHeight(300);
    Begin();
    engine.Frame().DrawLeft = true;
    // The 400x300 page cuts the box to {350, 250, 400, 300}. The second box starts at the right
    // edge 400 and is dropped, and the text splits on both CRLF and LF.
    engine.TextBox({350, 250, 500, 400}, u"one\r\ntwo\nthree", TgtHAlignment::haRight,
                   TgtVAlignment::vaBottom);
    engine.TextBox({400, 0, 500, 10}, u"outside", TgtHAlignment::haLeft, TgtVAlignment::vaTop);
    ASSERT_EQ(Items().size(), 1u);
    const auto& box = ItemAt<TgtTextBoxItem>(0);
    EXPECT_EQ(box.Box, (TgtRect{350, 250, 400, 300}));
    EXPECT_THAT(box.Lines, ElementsAre(u"one", u"two", u"three"));
    EXPECT_EQ(box.HAlign, TgtHAlignment::haRight);
    EXPECT_TRUE(box.Frame.DrawLeft);
    engine.EndDoc();
}

TEST_F(Drawing, FormattedTextOutMakesOneItemPerRun) {
    Begin();
    engine.Font().Name = "Courier New";
    engine.Font().Size = 10;
    // Tags are case-insensitive and nest: the style bits come out bold 1, italic 2, underline 4
    // and strikeout 8, with 3 for bold italic.
    engine.FormattedTextOut(0, 0, u"plain <b>bold <I>both</i></B> <u>under</U><S>gone</s>");
    std::vector<std::u16string> texts;
    std::vector<std::uint8_t> styles;
    for (const auto& item : Items()) {
        const auto& t = dynamic_cast<const TgtTextItem&>(*item);
        texts.push_back(t.Lines.at(0));
        styles.push_back(t.Font.Style.Bits());
    }
    EXPECT_THAT(texts, ElementsAre(u"plain ", u"bold ", u"both", u" ", u"under", u"gone"));
    EXPECT_THAT(styles, ElementsAre(0, 1, 3, 0, 4, 8));
    // Runs follow each other: Courier New is 8 pixels a character at 10 pt.
    EXPECT_EQ(ItemAt<TgtTextItem>(1).X, 6 * 8);
    EXPECT_EQ(ItemAt<TgtTextItem>(2).X, 11 * 8);
    // The tags do not stay on the engine's font.
    EXPECT_TRUE(engine.Font().Style.Empty());
    engine.EndDoc();
}

TEST_F(Drawing, CharTextOutStepsAlongTheRotation) {
    Begin();
    engine.Font().Name = "Courier New";
    engine.Font().Size = 10;
    // The second argument sets the direction (1 forward, 0 backward). At rotation 90 each step
    // goes up, so y falls by 8 pixels a character.
    engine.CharTextOut(u"abc", 1, 100, 100);
    engine.SetTextRotation(90);
    engine.CharTextOut(u"de", 1, 100, 100);
    engine.SetTextRotation(0);
    engine.CharTextOut(u"fg", 0, 100, 100);  // backwards
    std::vector<std::string> at;
    for (const auto& item : Items()) {
        const auto& t = dynamic_cast<const TgtTextItem&>(*item);
        at.push_back(RecordingWriter::Quote(t.Lines.at(0)) + RecordingWriter::Pt(t.X, t.Y));
    }
    EXPECT_THAT(
        at, ElementsAre("\"a\"(100, 100)", "\"b\"(108, 100)", "\"c\"(116, 100)", "\"d\"(100, 100)",
                        "\"e\"(100, 92)", "\"f\"(100, 100)", "\"g\"(92, 100)"));
    engine.EndDoc();
}

TEST_F(Drawing, ShapesCarryPenAndBrushOnlyWhenFilled) {
    Begin();
    engine.Pen().Color = platform::clRed;
    engine.Pen().Width = 3;
    engine.Brush().Color = platform::clBlue;
    engine.Line(1, 2, 3, 4);
    engine.Rectangle(0, 0, 10, 10, true);
    engine.Ellipse(0, 0, 10, 10, false);
    engine.RoundRect(5, 5, 50, 50, 8, 6, true);
    const TgtPoint tri[] = {{0, 0}, {10, 0}, {5, 5}};
    engine.Polygon(tri, true);
    engine.PolyLine(tri);
    // Seven items come from line, rectangle, ellipse, round rectangle, polygon, polyline and pie;
    // the empty bezier adds none.
    engine.PolyBezier({});  // no points: nothing
    engine.Pie(0, 0, 10, 10, 10, 5, 5, 0, true);
    ASSERT_EQ(Items().size(), 7u);
    const auto& line = ItemAt<TgtShapeItem>(0);
    EXPECT_EQ(line.ShapeKind, TgtShapeKind::skLine);
    EXPECT_THAT(line.Points, ElementsAre(TgtPoint{1, 2}, TgtPoint{3, 4}));
    EXPECT_EQ(line.Pen, (TPen{TPenStyle::psSolid, platform::clRed, 3}));
    EXPECT_FALSE(line.Brush.has_value());
    // Only filled shapes carry the brush: the filled rectangle has it, while the line and the
    // unfilled ellipse do not.
    ASSERT_TRUE(ItemAt<TgtShapeItem>(1).Brush.has_value());
    EXPECT_EQ(ItemAt<TgtShapeItem>(1).Brush->Color, platform::clBlue);
    EXPECT_FALSE(ItemAt<TgtShapeItem>(2).Brush.has_value());
    // The round rectangle's third point is the corner size, not a position.
    EXPECT_EQ(ItemAt<TgtShapeItem>(3).Points.at(2), (TgtPoint{8, 6}));
    EXPECT_EQ(ItemAt<TgtShapeItem>(4).ShapeKind, TgtShapeKind::skPolygon);
    EXPECT_EQ(ItemAt<TgtShapeItem>(5).ShapeKind, TgtShapeKind::skPolyline);
    // A pie is stored as four points.
    EXPECT_EQ(ItemAt<TgtShapeItem>(6).PointCount(), 4u);
    engine.EndDoc();
}

TEST_F(Drawing, SheetModePutsPlainTextInTheTextList) {
    // In sheet mode plain TextOut goes to the separate text list, which is rendered after
    // RenderEOF through RenderTextItems. Text boxes and shapes stay in the item list.
    engine.SetSheetMode(true);
    Begin();
    engine.TextOut(0, 0, u"cell");
    engine.TextBox({0, 0, 50, 50}, u"box", TgtHAlignment::haLeft, TgtVAlignment::vaTop);
    engine.Line(0, 0, 5, 5);
    EXPECT_EQ(engine.CurrentTextItems()->size(), 1u);
    ASSERT_EQ(Items().size(), 2u);
    EXPECT_NE(dynamic_cast<const TgtTextBoxItem*>(Items()[0].get()), nullptr);
    engine.EndDoc();
    EXPECT_THAT(
        engine.Calls,
        ElementsAre("BeginPage 1", "RenderPageBorder", "ArrangeTextItems 1",
                    ::testing::StartsWith("RenderTextBox"), ::testing::StartsWith("RenderLine"),
                    "RenderEOF 1", "RenderTextItems 1", ::testing::StartsWith("RenderText (0, 0)"),
                    "EndPage 1", "EndDocument"));
}

TEST_F(Drawing, ImagesAreAddedAndPlaced) {
    Begin();
    const gdi::Bitmap picture(40, 20, 24);
    // AddImage stores the picture as index 0. Drawing a bitmap directly adds it once more as index
    // 1, so two images end up stored.
    EXPECT_EQ(engine.AddImage(picture), 0);
    engine.DrawImage(10, 10, picture);  // natural size
    engine.DrawImage({0, 0, 100, 100}, 0);
    engine.DrawImage({0, 0, 100, 100}, 5);   // no such image: ignored
    engine.DrawImage({-5, 0, 100, 100}, 0);  // corner outside: ignored
    EXPECT_EQ(engine.ImageCount(), 2);
    ASSERT_EQ(Items().size(), 2u);
    const auto& natural = ItemAt<TgtImageItem>(0);
    EXPECT_EQ(natural.ImageIndex, 1);
    EXPECT_EQ(natural.Width, 40);
    EXPECT_EQ(natural.Height, 20);
    const auto& placed = ItemAt<TgtImageItem>(1);
    EXPECT_EQ(placed.Width, 100);
    EXPECT_EQ(placed.Bounds, (TgtRect{0, 0, 100, 100}));
    engine.EndDoc();
}

TEST_F(Drawing, ImagePlacementRules) {
    struct Case {
        const char* name;
        int pw, ph;
        bool keep, stretch, centre, bySource;
        int sourceDpi;
        TgtRect expected;  // X, Y, Width, Height
    };
    // The target is 100x80. A 40x20 picture stretched keeps 2:1, giving 100x50; 400x100 shrinks to
    // 100x25, and centring puts it at (80-25)/2 = 27.5. At 192 dpi, 40x20 becomes 20x10 at 96.
    const Case cases[] = {
        {"fits, no stretch: the rectangle", 40, 20, true, false, false, false, 96, {0, 0, 100, 80}},
        {"wide, stretched to the width", 40, 20, true, true, false, false, 96, {0, 0, 100, 50}},
        {"tall, stretched to the height", 20, 40, true, true, false, false, 96, {0, 0, 40, 80}},
        {"too wide", 400, 100, true, false, false, false, 96, {0, 0, 100, 25}},
        {"centred", 400, 100, true, false, true, false, 96, {0, 27.5, 100, 25}},
        {"no aspect", 400, 100, false, false, true, false, 96, {0, 0, 100, 80}},
        {"source DPI 192", 40, 20, false, false, false, true, 192, {0, 0, 20, 10}},
        {"source DPI 0 is the screen's", 40, 20, false, false, false, true, 0, {0, 0, 40, 20}},
    };
    for (const Case& c : cases) {
        Begin();
        TgtImageSettings& s = engine.ImageSettings();
        s.KeepAspectRatio = c.keep;
        s.Stretch = c.stretch;
        s.Centre = c.centre;
        s.SizeBySourceDPI = c.bySource;
        s.SourceDPI = c.sourceDpi;
        engine.DrawImage({0, 0, 100, 80}, gdi::Bitmap(c.pw, c.ph, 24));
        ASSERT_EQ(Items().size(), 1u) << c.name;
        const auto& item = ItemAt<TgtImageItem>(0);
        EXPECT_EQ((TgtRect{item.X, item.Y, item.Width, item.Height}), c.expected) << c.name;
        engine.EndDoc();
    }
}

TEST_F(Drawing, UnsupportedPicturesAreReported) {
    Begin();
    const EncodedPicture gif{"gif", {'G', 'I', 'F'}};
    // With no OnErrorMessage set, an unsupported format throws; once a handler is set, AddImage
    // returns -1 and reports it instead.
    EXPECT_THROW(engine.AddImage(gif), EUnsupportedGraphics);
    std::vector<std::string> reported;
    engine.OnErrorMessage = [&](TgtCustomDocumentEngine&, const std::exception& e) {
        reported.emplace_back(e.what());
    };
    EXPECT_EQ(engine.AddImage(gif), -1);
    EXPECT_THAT(reported, ElementsAre("Unknown Graphics format"));
    // DrawImage with the same picture reports again and queues nothing, so two messages are
    // recorded.
    engine.DrawImage(0, 0, gif);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(reported.size(), 2u);
    engine.EndDoc();
    // Without the images capability nothing is added, and nothing reported.
    engine.SetCapabilities({TgtCapability::Text});
    Begin();
    EXPECT_EQ(engine.AddImage(gdi::Bitmap(1, 1, 24)), -1);
    EXPECT_EQ(engine.AddImage(gif), -1);
    EXPECT_EQ(reported.size(), 2u);
    engine.EndDoc();
}

TEST_F(Drawing, ImageStreamsKeepTheirBytes) {
    Begin();
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    // The stream's bytes are copied into the item. The width 100 comes from 10..110, and 7 and 9
    // go to the renderer unchanged.
    engine.DrawImageStream({10, 20, 110, 70}, jpeg, 7, 9);
    const auto& item = ItemAt<TgtImageStream>(0);
    EXPECT_THAT(item.Data, ElementsAre(0xFF, 0xD8, 0xFF, 0xD9));
    EXPECT_EQ(item.Width, 100);
    EXPECT_EQ(item.Param2, 9);
    engine.EndDoc();
    EXPECT_THAT(engine.CallsStartingWith("RenderImage"),
                ElementsAre("RenderImageStream (10, 20) 100x50 bytes=4 7 9"));
}

TEST_F(Drawing, PlayMetafileQueuesItsItemsAtTheOffset) {
    class Capture : public RecordingWriter {
      public:
        std::vector<std::string> origins;
        // Records the origin each metafile is replayed at, then lets RecordingWriter process it as
        // usual.
        void ProcessMetafile(std::span<const std::uint8_t> emf, double x, double y) override {
            origins.push_back(Pt(x, y));
            RecordingWriter::ProcessMetafile(emf, x, y);
        }
    };
    Capture capture;
    capture.SetMeasurementUnit(TgtUnitType::muPixels);
    capture.Page().SetLeftMargin(5);
    gdi::EmfRecorder recorder;
    recorder.Rectangle(0, 0, 4, 4);
    const TgtMetafile metafile(recorder.Finish());
    // Before BeginDoc there is no page, so playing a metafile does nothing.
    capture.PlayMetafile(metafile);  // idle: nothing
    capture.BeginDoc();
    capture.PlayMetafile(metafile);
    capture.PlayMetafile(10, 20, metafile);
    capture.DrawGraphicAsMetafile({0, 0, 8, 8}, gdi::Bitmap(2, 2, 24));
    capture.EndDoc();
    // The offsets the processor gets leave out the drawing area; the last
    // one is the page's own recording.
    EXPECT_THAT(capture.origins, ElementsAre("(0, 0)", "(10, 20)", "(0, 0)", "(0, 0)"));
    EXPECT_EQ(capture.CallsStartingWith("RenderEOF").size(), 4u);
}

// Paragraph text wraps at word breaks within the page width and moves to a new page when the next
// line would not fit.
TEST_F(Drawing, ParagraphsWrapAndFlowOntoNewPages) {
    // Courier New at 10 pt: 8 pixels a character, 15 a line; the page takes
    // 25 characters and 6 lines.
    engine.Page().SetPaperSize(TgtPaperSize::Custom);
    engine.Page().SetWidth(200);
    engine.Page().SetHeight(100);
    engine.Font().Name = "Courier New";
    engine.Font().Size = 10;
    Begin();
    engine.TextFormatting().SetAfterSpace(4);
    engine.BeginPara();
    const double left = engine.ParagraphTextOut(u"aaaa bbbb cccc dddd eeee ffff gggg");
    // Line 1 is placed, line 2 ("ffff gggg") may still grow.
    EXPECT_EQ(left, 100 - 30);
    engine.ParagraphTextOut(
        u" hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt uuuu vvvv wwww xxxx "
        u"yyyy zzzz 1111 2222 3333 4444 5555 6666 7777 8888 9999 00000000000000000000000000000");
    engine.EndPara();
    // Six lines fill 90 pixels of page 1; the rest goes to page 2, where the 29-character run of
    // zeros is broken into 25 and 4.
    EXPECT_EQ(engine.PageCount(), 2);
    engine.BeginPara();
    engine.ParagraphTextOut(u"second");
    engine.EndPara();
    engine.EndDoc();

    EXPECT_THAT(
        engine.CallsStartingWith("RenderParagraph"),
        ElementsAre("RenderParagraph (0, 0) w=200 h=90 \"aaaa bbbb cccc dddd eeee\" \"ffff gggg "
                    "hhhh iiii jjjj\" \"kkkk llll mmmm nnnn oooo\" \"pppp qqqq rrrr ssss "
                    "tttt\" \"uuuu vvvv wwww xxxx yyyy\" \"zzzz 1111 2222 3333 4444\"",
                    // A word longer than the line is broken between characters.
                    "RenderParagraph (0, 0) w=200 h=45 \"5555 6666 7777 8888 9999\" "
                    "\"0000000000000000000000000\" \"0000\"",
                    // The next paragraph starts below, after the space.
                    "RenderParagraph (0, 49) w=200 h=15 \"second\""));
}

// Page height 40 fits two 15-pixel lines; with AutoPaginate off, "three" and "four" are dropped
// and no page is added.
TEST_F(Drawing, WithoutAutoPaginateOverflowingLinesAreDropped) {
    engine.Page().SetPaperSize(TgtPaperSize::Custom);
    engine.Page().SetWidth(200);
    engine.Page().SetHeight(40);
    engine.Font().Name = "Courier New";
    engine.Font().Size = 10;
    engine.AutoPaginate = false;
    Begin();
    engine.BeginPara();
    engine.ParagraphTextOut(u"one\ntwo\nthree\nfour");
    EXPECT_EQ(engine.ParagraphTextOut(u""), 0);
    engine.EndPara();
    EXPECT_EQ(engine.PageCount(), 1);
    engine.EndDoc();
    EXPECT_THAT(engine.CallsStartingWith("RenderParagraph"),
                ElementsAre("RenderParagraph (0, 0) w=200 h=30 \"one\" \"two\""));
}

TEST_F(Drawing, TablesFlowRowByRowOntoNewPages) {
    engine.Page().SetPaperSize(TgtPaperSize::Custom);
    engine.Page().SetWidth(300);
    engine.Page().SetHeight(100);
    engine.Font().Name = "Courier New";
    engine.Font().Size = 10;
    engine.ForwardToFrame = true;
    Begin();
    // Three columns share the 300-pixel width, 100 each, until column 0 is set to 50.
    TgtColumns* columns = engine.BeginTable(0, 10, 3);
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->Count(), 3);
    EXPECT_EQ(columns->Width(0), 100);
    columns->SetWidth(0, 50);
    columns->SetAlignment(2, TgtHAlignment::haRight);
    EXPECT_EQ(engine.NewRow(30), 0);
    engine.ColumnTextOut(0, u"a");
    engine.ColumnTextOut(2, u"right");
    // Column 7 does not exist, so this text is ignored.
    engine.ColumnTextOut(7, u"no such column");
    EXPECT_EQ(engine.NewRow(), 1);  // height from the cells: 2 lines + padding
    engine.ColumnTextOut(1, u"two\nlines");
    // Row 2 starts at 10 + 30 + 34 = 74, and its 40-pixel height would end at 114, past 100, so it
    // goes to page 2 at top 0.
    EXPECT_EQ(engine.NewRow(40), 2);  // 10 + 30 + 34 + 40 > 100: next page
    engine.ColumnTextOut(0, u"moved");
    engine.EndTable();
    EXPECT_EQ(engine.NewRow(), -1);  // no table any more
    engine.EndDoc();

    EXPECT_THAT(
        engine.CallsStartingWith("RenderTable"),
        ElementsAre("RenderTable (0, 10) columns=3 rows=2", "RenderTable (0, 0) columns=3 rows=1"));
    std::vector<std::string> texts;
    for (const auto& t : engine.Texts) {
        texts.push_back(std::to_string(t.page) + " " + t.text + " " +
                        RecordingWriter::Pt(t.x, t.y));
    }
    // Cell text sits 2 pixels inside the cell. "right" is 40 pixels wide and ends at 250 - 2, so
    // it starts at 208; the second line of "two\nlines" is 15 pixels lower.
    EXPECT_THAT(texts, ElementsAre("1 a (2, 12)", "1 right (208, 12)", "1 two (52, 42)",
                                   "1 lines (52, 57)", "2 moved (2, 2)"));
}

}  // namespace
}  // namespace lumetra::engine
