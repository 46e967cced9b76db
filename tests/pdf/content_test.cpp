/*
 * Checks PageContent, which turns the engine's drawing items into PDF content-stream operators,
 * first against exact text and then through real readers. Coordinates go through kA4At96: pixel x
 * becomes 0.75 x points and pixel y becomes 841.8898 - 0.75 y, so pixel 100 is 75.0000 across and
 * 766.8898 up. A shape drawn on its own is wrapped in q ... Q with its colour and line setup.
 * Inside an active clip a shape is written bare, and between Path Begin and End its geometry is
 * collected silently until a later Path item paints, clips or aborts it. Clips open saves that a
 * clip reset, EndOfMetafile or FinishPage must close.
 */
#include "pdf/detail/content.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hand_pdf.h"
#include "pdf/detail/format.h"
#include "support/files.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::pdf {
namespace {

using engine::TBrush;
using engine::TBrushStyle;
using engine::TgtPoint;
using engine::TPen;
using engine::TPenStyle;
namespace fs = std::filesystem;

// 96 pixels per inch on an A4 page: a pixel is 0.75 pt, y = 841.8898 - 0.75 y.
constexpr PageGeometry kA4At96{0.75, 0.75, 0.75, 841.8898};

// Pattern names passed to PageContent for hatched brushes. The tests only need distinct names for
// the styles they use, and every other style shares PX.
std::string HatchName(TBrushStyle style) {
    switch (style) {
        case TBrushStyle::bsHorizontal:
            return "PH";
        case TBrushStyle::bsVertical:
            return "PV";
        case TBrushStyle::bsCross:
            return "PC";
        default:
            return "PX";
    }
}

// Builds a pen with only style, width and colour set. Width 1 becomes 0.7500 w at 0.75 points a
// pixel.
TPen Pen(TPenStyle style = TPenStyle::psSolid, int width = 1,
         platform::TColor color = platform::clBlack) {
    TPen pen;
    pen.Style = style;
    pen.Width = width;
    pen.Color = color;
    return pen;
}

// Builds a brush, solid red by default, which the fill setup writes as 1.0000 0.0000 0.0000 rg.
TBrush Brush(TBrushStyle style = TBrushStyle::bsSolid, platform::TColor color = platform::clRed) {
    TBrush brush;
    brush.Style = style;
    brush.Color = color;
    return brush;
}

// A clip item. In the tests below mode 5 replaces the clip and mode 1 intersects it.
engine::TgtClipItem ClipItem(int mode, std::vector<gdi::Rect> rects) {
    engine::TgtClipItem item;
    item.Mode = mode;
    item.Rects = std::move(rects);
    return item;
}

// A clip item that ends the current clip.
engine::TgtClipItem ClipReset() {
    engine::TgtClipItem item;
    item.Reset = true;
    return item;
}

// A path bracket item. The pen and brush matter only to the painting operations, and the mode only
// to SelectClip.
engine::TgtPathItem PathOp(engine::TgtPathOperation op, bool alternate = false,
                           std::optional<TPen> pen = std::nullopt,
                           std::optional<TBrush> brush = std::nullopt, int mode = 0) {
    engine::TgtPathItem item;
    item.Operation = op;
    item.AlternateFill = alternate;
    item.Pen = pen;
    item.Brush = brush;
    item.Mode = mode;
    return item;
}

// One part of a poly-shape item, carrying its own pen and brush.
std::unique_ptr<engine::TgtShapeItem> Shape(engine::TgtShapeKind kind, std::vector<TgtPoint> points,
                                            TPen pen, std::optional<TBrush> brush) {
    auto shape = std::make_unique<engine::TgtShapeItem>();
    shape->ShapeKind = kind;
    shape->Points = std::move(points);
    shape->Pen = pen;
    shape->Brush = brush;
    return shape;
}

class PdfContent : public ::testing::Test {
  protected:
    // Each test starts on a page that names patterns with HatchName. BeginPage also empties the
    // buffer, which is why each case below can compare the whole text.
    PdfContent() : content_(HatchName) { content_.BeginPage(kA4At96); }
    PageContent content_;
};

// Pieces of the expected text, in page points for the pixels 100 and 200.
const std::string kBlack1 = "[]0 d 0.7500 w 0.0000 0.0000 0.0000 RG ";
const std::string kRed = "1.0000 0.0000 0.0000";
// x = 0.75 × 100 = 75 and y = 841.8898 - 0.75 × 200 = 691.8898 give the lower left corner in page
// space, and 100 pixels is 75 points each way. In kEllipse the Bézier controls sit 37.5 × 0.5523 ≈
// 20.7107 points from each axis end, as 133.2107 - 112.5 shows.
const std::string kBox = "75.0000 691.8898 75.0000 75.0000 re";  // (100,100)-(200,200)
// The ellipse inscribed in that box, clockwise on the page from its top.
const std::string kEllipse =
    "112.5000 766.8898 m 133.2107 766.8898 150.0000 750.1005 150.0000 729.3898 c 150.0000 "
    "708.6791 133.2107 691.8898 112.5000 691.8898 c 91.7893 691.8898 75.0000 708.6791 75.0000 "
    "729.3898 c 75.0000 750.1005 91.7893 766.8898 112.5000 766.8898 c";

// The dash array depends only on the style. psClear and psInsideFrame write no dash but still a
// width and a colour. Width 2 gives 1.5000 w, and clBlue gives the stroke colour 0 0 1.
TEST_F(PdfContent, StrokeSetupByPenStyle) {
    const struct {
        TPenStyle style;
        const char* dash;
    } cases[] = {{TPenStyle::psSolid, "[]0 d "},
                 {TPenStyle::psDash, "[16 8]0 d "},
                 {TPenStyle::psDot, "[3 4]0 d "},
                 {TPenStyle::psDashDot, "[8 4 2 4]0 d "},
                 {TPenStyle::psDashDotDot, "[8 4 2 4 2 8]0 d "},
                 {TPenStyle::psClear, ""},
                 {TPenStyle::psInsideFrame, ""}};
    for (const auto& c : cases) {
        std::string out;
        content_.AppendStrokeSetup(out, Pen(c.style, 2, platform::clBlue));
        EXPECT_EQ(out, std::string(c.dash) + "1.5000 w 0.0000 0.0000 1.0000 RG ")
            << static_cast<int>(c.style);
    }
}

// A hatched fill selects the CSP pattern colour space and passes the brush colour as components,
// with the callback's pattern name, to scn, then ends with n. A clear brush writes nothing.
TEST_F(PdfContent, FillSetupByBrushStyle) {
    std::vector<TBrushStyle> asked;
    // The callback records the styles it is asked for, so the test can check it runs only for the
    // hatched styles, once each and in order.
    PageContent content([&](TBrushStyle s) {
        asked.push_back(s);
        return HatchName(s);
    });
    content.BeginPage(kA4At96);
    const struct {
        TBrushStyle style;
        std::string text;
    } cases[] = {
        {TBrushStyle::bsSolid, kRed + " rg "},
        {TBrushStyle::bsClear, ""},
        {TBrushStyle::bsHorizontal, "/CSP cs " + kRed + " /PH scn n "},
        {TBrushStyle::bsCross, "/CSP cs " + kRed + " /PC scn n "},
    };
    for (const auto& c : cases) {
        std::string out;
        content.AppendFillSetup(out, Brush(c.style));
        EXPECT_EQ(out, c.text) << static_cast<int>(c.style);
    }
    EXPECT_EQ(asked, (std::vector{TBrushStyle::bsHorizontal, TBrushStyle::bsCross}));
}

// One shape on a fresh page, and the exact text it adds.
struct ShapeCase {
    const char* name;
    std::function<void(PageContent&)> draw;
    std::string expected;
};

// Outside any clip or bracket each shape opens with \r\nq\r\n and closes with \r\nQ, writing the
// fill and then the stroke as separate painting operators. A shape with nothing to paint writes
// nothing at all. A width-0 pen still outlines rectangles and ellipses. RoundRect, Arc and Pie
// drop their outline for it, and Chord writes the stroke setup without stroking.
TEST_F(PdfContent, ShapesOutsidePathBrackets) {
    const TBrush red = Brush();
    const TBrush hatch = Brush(TBrushStyle::bsHorizontal, platform::clBlue);
    const TBrush clear = Brush(TBrushStyle::bsClear);
    // Pixels (100,100), (200,100) and (150,200) become 75 766.8898, 150 766.8898 and 112.5
    // 691.8898 in triangleG.
    const std::vector<TgtPoint> triangle{{100, 100}, {200, 100}, {150, 200}};
    const std::string triangleG = "75.0000 766.8898 m 150.0000 766.8898 l 112.5000 691.8898 l ";
    // The quarter of the (100,100)-(200,200) ellipse from its right end (150, 729.3898) up to its
    // top (112.5, 766.8898). Arc, Pie and Chord all share it.
    const std::string arcQuarter =
        "150.0000 729.3898 m 150.0000 750.1005 133.2107 766.8898 112.5000 766.8898 c";
    const ShapeCase cases[] = {
        {"solid rectangle, clear pen: only the fill",
         [&](PageContent& c) { c.Rectangle(Pen(TPenStyle::psClear), &red, 100, 100, 200, 200); },
         "\r\nq\r\n" + kRed + " rg " + kBox + " f \r\nQ"},
        {"rectangle with a width-0 pen is still outlined",
         [&](PageContent& c) { c.Rectangle(Pen(TPenStyle::psSolid, 0), &red, 100, 100, 200, 200); },
         "\r\nq\r\n" + kRed + " rg " + kBox + " f []0 d 0.0000 w 0.0000 0.0000 0.0000 RG " + kBox +
             " s\r\nQ"},
        {"rectangle with edges given in either order",
         [&](PageContent& c) { c.Rectangle(Pen(), nullptr, 200, 200, 100, 100); },
         "\r\nq\r\n" + kBlack1 + kBox + " s\r\nQ"},
        {"hatched rectangle",
         [&](PageContent& c) { c.Rectangle(Pen(TPenStyle::psClear), &hatch, 100, 100, 200, 200); },
         "\r\nq\r\n/CSP cs 0.0000 0.0000 1.0000 /PH scn n " + kBox + " f \r\nQ"},
        {"rectangle with nothing to draw",
         [&](PageContent& c) { c.Rectangle(Pen(TPenStyle::psClear), &clear, 100, 100, 200, 200); },
         ""},
        {"line",
         [&](PageContent& c) {
             // A line opens with \r\nq followed by a space rather than a line break, and for width
             // 2 its dash pattern is [16 8].
             c.Line(Pen(TPenStyle::psDash, 2, platform::clRed), 100, 100, 200, 200);
         },
         "\r\nq [16 8]0 d 1.5000 w " + kRed + " RG 75.0000 766.8898 m 150.0000 691.8898 l S\r\nQ"},
        {"line with a clear pen",
         [&](PageContent& c) { c.Line(Pen(TPenStyle::psClear), 1, 2, 3, 4); }, ""},
        {"hatched polygon fills with the pattern",
         [&](PageContent& c) { c.Polygon(triangle, &hatch, Pen(TPenStyle::psClear), true); },
         "\r\nq\r\n/CSP cs 0.0000 0.0000 1.0000 /PH scn n " + triangleG + " f \r\nQ"},
        {"filled and outlined polygon",
         [&](PageContent& c) { c.Polygon(triangle, &red, Pen(), true); },
         "\r\nq\r\n" + kRed + " rg " + kBlack1 + triangleG + " b \r\nQ"},
        {"outlined polygon", [&](PageContent& c) { c.Polygon(triangle, &clear, Pen(), true); },
         "\r\nq\r\n" + kBlack1 + triangleG + " s \r\nQ"},
        {"polygon with nothing to draw",
         [&](PageContent& c) { c.Polygon(triangle, nullptr, Pen(TPenStyle::psClear), true); }, ""},
        {"polyline ignores the brush",
         [&](PageContent& c) { c.Polygon(triangle, &red, Pen(), false); },
         "\r\nq\r\n" + kBlack1 + triangleG + " S \r\nQ"},
        {"ellipse begins at the top middle",
         [&](PageContent& c) { c.Ellipse(Pen(), &red, 100, 100, 200, 200); },
         "\r\nq\r\n" + kRed + " rg " + kEllipse + " f " + kBlack1 + kEllipse + " s\r\nQ"},
        {"ellipse outlined by a width-0 pen",
         [&](PageContent& c) {
             c.Ellipse(Pen(TPenStyle::psSolid, 0), nullptr, 100, 100, 200, 200);
         },
         "\r\nq\r\n[]0 d 0.0000 w 0.0000 0.0000 0.0000 RG " + kEllipse + " s\r\nQ"},
        {"rounded rectangle begins at the left end of the top edge's straight part",
         [&](PageContent& c) { c.RoundRect(Pen(), nullptr, 100, 100, 200, 200, 40, 20); },
         "\r\nq\r\n" + kBlack1 +
             "90.0000 766.8898 m 135.0000 766.8898 l 143.2843 766.8898 150.0000 763.5319 "
             "150.0000 759.3898 c 150.0000 699.3898 l 150.0000 695.2477 143.2843 691.8898 "
             "135.0000 691.8898 c 90.0000 691.8898 l 81.7157 691.8898 75.0000 695.2477 75.0000 "
             "699.3898 c 75.0000 759.3898 l 75.0000 763.5319 81.7157 766.8898 90.0000 766.8898 "
             "c s\r\nQ"},
        {"rounded rectangle outline needs a pen width",
         [&](PageContent& c) {
             // Corner diameters of 40 by 20 pixels give radii of 15 by 7.5 points. The outline
             // above therefore starts at 75 + 15 = 90 and turns at 150 - 15 = 135, with its first
             // corner control at 135 + 15 × 0.5523 ≈ 143.2843. With a width-0 pen the same rounded
             // rectangle writes nothing.
             c.RoundRect(Pen(TPenStyle::psSolid, 0), nullptr, 100, 100, 200, 200, 40, 20);
         },
         ""},
        {"arc from right of the centre to straight above: one counter-clockwise quarter",
         [&](PageContent& c) { c.Arc(Pen(), 100, 100, 200, 200, 200, 150, 150, 100); },
         "\r\nq\r\n" + kBlack1 + kBlack1 + arcQuarter + " S\r\nQ"},
        {"arc with the points swapped: three quarters",
         [&](PageContent& c) { c.Arc(Pen(), 100, 100, 200, 200, 150, 100, 200, 150); },
         "\r\nq\r\n" + kBlack1 + kBlack1 +
             "112.5000 766.8898 m 91.7893 766.8898 75.0000 750.1005 75.0000 729.3898 c 75.0000 "
             "708.6791 91.7893 691.8898 112.5000 691.8898 c 133.2107 691.8898 150.0000 708.6791 "
             "150.0000 729.3898 c S\r\nQ"},
        {"arc with start and end in one direction: only the move, still stroked",
         [&](PageContent& c) { c.Arc(Pen(), 100, 100, 200, 200, 200, 150, 250, 150); },
         "\r\nq\r\n" + kBlack1 + kBlack1 + "150.0000 729.3898 m S\r\nQ"},
        {"arc needs a pen width",
         [&](PageContent& c) {
             // An arc runs counter-clockwise on screen from the start ray to the end ray, as the
             // three cases above show, and its expected text holds the stroke setup twice. When
             // both points lie on one ray from the centre, only the move is written, and it is
             // still stroked.
             c.Arc(Pen(TPenStyle::psSolid, 0), 100, 100, 200, 200, 200, 150, 150, 100);
         },
         ""},
        {"pie: fill and outline closed through the centre",
         [&](PageContent& c) { c.Pie(Pen(), &red, 100, 100, 200, 200, 200, 150, 150, 100); },
         "\r\nq\r\n" + kRed + " rg " + kBlack1 + arcQuarter + " 112.5000 729.3898 l f " + kBlack1 +
             kBlack1 + arcQuarter + " 112.5000 729.3898 l s\r\nQ"},
        {"chord filled only",
         [&](PageContent& c) {
             // The pie above closes its quarter with a line to the centre, pixel (150,150) = 112.5
             // 729.3898. A chord closes straight from its end back to its start, and with a clear
             // pen it is only filled.
             c.Chord(Pen(TPenStyle::psClear), &red, 100, 100, 200, 200, 200, 150, 150, 100);
         },
         "\r\nq\r\n" + kRed + " rg " + arcQuarter + " f \r\nQ"},
        {"chord with a width-0 pen: the fill carries the setup, no outline",
         [&](PageContent& c) {
             c.Chord(Pen(TPenStyle::psSolid, 0), &red, 100, 100, 200, 200, 200, 150, 150, 100);
         },
         "\r\nq\r\n" + kRed + " rg []0 d 0.0000 w 0.0000 0.0000 0.0000 RG " + arcQuarter +
             " f \r\nQ"},
        {"pie with nothing to draw",
         [&](PageContent& c) {
             c.Pie(Pen(TPenStyle::psSolid, 0), &clear, 100, 100, 200, 200, 200, 150, 150, 100);
         },
         ""},
        {"poly-bezier",
         [&](PageContent& c) {
             // Four points, one start and three controls, make one c segment. The controls
             // (120,100) and (180,200) become 90 766.8898 and 135 691.8898.
             c.PolyBezier(std::vector<TgtPoint>{{100, 100}, {120, 100}, {180, 200}, {200, 200}},
                          Pen());
         },
         "\r\nq\r\n" + kBlack1 +
             "75.0000 766.8898 m 90.0000 766.8898 135.0000 691.8898 150.0000 691.8898 c S\r\nQ"},
        {"poly-bezier whose second control point is the end point uses y",
         [&](PageContent& c) {
             // When the second control equals the end point, the shorter y operator is written
             // with only the first control and the end.
             c.PolyBezier(std::vector<TgtPoint>{{100, 100}, {120, 100}, {200, 200}, {200, 200}},
                          Pen());
         },
         "\r\nq\r\n" + kBlack1 + "75.0000 766.8898 m 90.0000 766.8898 150.0000 691.8898 y S\r\nQ"},
        {"poly-bezier of three points writes nothing",
         [&](PageContent& c) {
             // Three points make no whole segment, so nothing is written, not even q.
             c.PolyBezier(std::vector<TgtPoint>{{100, 100}, {120, 100}, {200, 200}}, Pen());
         },
         ""},
    };
    for (const auto& c : cases) {
        // Each case starts a fresh page, so the buffer holds only that case's text.
        content_.BeginPage(kA4At96);
        c.draw(content_);
        EXPECT_EQ(content_.Buffer(), c.expected) << c.name;
    }
}

// PolyShape writes one setup, then every part's points in one path, then one painting operator: f*
// for fill only, B* for fill and stroke, S for stroke only. A closed part ends with an l back to
// its first point rather than an h. A clear pen still writes a width and colour, but no dash
// array.
TEST_F(PdfContent, PolyShapes) {
    const auto item = [](bool polygon, TPen pen, std::optional<TBrush> brush) {
        auto poly = std::make_unique<engine::TgtPolyShapeItem>();
        const auto kind =
            polygon ? engine::TgtShapeKind::skPolygon : engine::TgtShapeKind::skPolyline;
        // Two parts, a triangle and a two-point segment, sharing the same pen and brush.
        poly->Shapes.push_back(Shape(kind, {{100, 100}, {200, 100}, {200, 200}}, pen, brush));
        poly->Shapes.push_back(Shape(kind, {{300, 100}, {400, 100}}, pen, brush));
        return poly;
    };
    const std::string open =
        "75.0000 766.8898 m 150.0000 766.8898 l 150.0000 691.8898 l 225.0000 766.8898 m 300.0000 "
        "766.8898 l ";
    const std::string closed =
        "75.0000 766.8898 m 150.0000 766.8898 l 150.0000 691.8898 l 75.0000 766.8898 l 225.0000 "
        "766.8898 m 300.0000 766.8898 l 225.0000 766.8898 l ";
    const std::string clearPen = "0.7500 w 0.0000 0.0000 0.0000 RG ";
    const struct {
        const char* name;
        std::unique_ptr<engine::TgtPolyShapeItem> item;
        bool polygon;
        std::string expected;
    } cases[] = {
        {"filled, clear pen", item(true, Pen(TPenStyle::psClear), Brush()), true,
         "\r\nq\r\n" + clearPen + kRed + " rg\r\n" + closed + "\r\nf*\r\nQ"},
        {"hatched, clear pen",
         item(true, Pen(TPenStyle::psClear), Brush(TBrushStyle::bsHorizontal)), true,
         "\r\nq\r\n" + clearPen + "/CSP cs " + kRed + " /PH scn n\r\n" + closed + "\r\nf*\r\nQ"},
        {"filled and outlined", item(true, Pen(), Brush()), true,
         "\r\nq\r\n" + kBlack1 + kRed + " rg\r\n" + closed + "\r\nB*\r\nQ"},
        {"open, outlined", item(false, Pen(), Brush()), false,
         "\r\nq\r\n" + kBlack1 + open + "\r\nS\r\nQ"},
        {"closed, clear brush, outlined", item(true, Pen(), Brush(TBrushStyle::bsClear)), true,
         "\r\nq\r\n" + kBlack1 + closed + "\r\nS\r\nQ"},
        {"open, width-0 pen", item(false, Pen(TPenStyle::psSolid, 0), Brush()), false, ""},
        {"closed, no brush, clear pen", item(true, Pen(TPenStyle::psClear), std::nullopt), true,
         ""},
    };
    for (const auto& c : cases) {
        content_.BeginPage(kA4At96);
        content_.PolyShape(*c.item, c.polygon);
        EXPECT_EQ(content_.Buffer(), c.expected) << c.name;
    }
}

// PolyPolygon fills with the brush and never strokes, and AlternateFill chooses f* over f. With
// PointCounts {5, 3, 2}, the first entry matches the number of points and the next two split them,
// three into the first figure and two into the second.
TEST_F(PdfContent, PolyPolygons) {
    engine::TgtPolyPolygonItem item;
    item.PointCounts = {5, 3, 2};
    item.Points = {{100, 100}, {200, 100}, {200, 200}, {300, 100}, {400, 100}};
    item.Pen = Pen();
    // Each point is written on its own line, and the group ends with an empty line.
    const std::string g =
        "75.0000 766.8898 m \r\n150.0000 766.8898 l \r\n150.0000 691.8898 l \r\n225.0000 766.8898 "
        "m "
        "\r\n300.0000 766.8898 l \r\n\r\n";

    item.Brush = Brush();
    item.AlternateFill = true;
    content_.PolyPolygon(item);
    EXPECT_EQ(content_.Buffer(), "\r\nq\r\n\r\n" + kRed + " rg\r\n" + g + "\r\nf*\r\nQ");

    content_.BeginPage(kA4At96);
    item.Brush = Brush(TBrushStyle::bsVertical);
    item.AlternateFill = false;
    content_.PolyPolygon(item);
    EXPECT_EQ(content_.Buffer(),
              "\r\nq\r\n\r\n/CSP cs " + kRed + " /PV scn n\r\n" + g + "\r\nf\r\nQ");

    // A clear brush still writes its (empty) group; the pen is not used.
    content_.BeginPage(kA4At96);
    item.Brush = Brush(TBrushStyle::bsClear);
    content_.PolyPolygon(item);
    EXPECT_EQ(content_.Buffer(), "\r\nq\r\n\r\n\r\nQ");
}

// The clip rectangle (100,100)-(200,200) as a closed five-point path, saved with q and made the
// clip by W* n.
const std::string kClip100 =
    " q 75.0000 766.8898 m \r\n150.0000 766.8898 l \r\n150.0000 691.8898 l \r\n75.0000 691.8898 l "
    "\r\n75.0000 766.8898 l \r\n W* n \r\n";
// The same for (300,300)-(400,400): 225 = 0.75 × 300 and 616.8898 = 841.8898 - 0.75 × 300.
const std::string kClip300 =
    " q 225.0000 616.8898 m \r\n300.0000 616.8898 l \r\n300.0000 541.8898 l \r\n225.0000 541.8898 "
    "l "
    "\r\n225.0000 616.8898 l \r\n W* n \r\n";

// While a clip is active, shapes are written between bare line breaks with no q or Q of their own,
// inside the clip's save. The reset writes Q, and later shapes are wrapped again.
TEST_F(PdfContent, ShapesInsideAClipAreNotWrappedUntilItsReset) {
    const TBrush red = Brush();
    content_.Clip(ClipItem(5, {{100, 100, 200, 200}}));
    EXPECT_TRUE(content_.ClipActive());
    content_.Rectangle(Pen(TPenStyle::psClear), &red, 100, 100, 200, 200);
    content_.Line(Pen(), 100, 100, 200, 200);
    content_.Clip(ClipReset());
    EXPECT_FALSE(content_.ClipActive());
    content_.Rectangle(Pen(TPenStyle::psClear), &red, 100, 100, 200, 200);
    const std::string fill = kRed + " rg " + kBox + " f ";
    EXPECT_EQ(content_.Buffer(), kClip100 + "\r\n" + fill + "\r\n" + "\r\n" + kBlack1 +
                                     "75.0000 766.8898 m 150.0000 691.8898 l S\r\n" + " Q \r\n" +
                                     "\r\nq\r\n" + fill + "\r\nQ");
}

// Mode 5 and mode 1 each start a clip when none is active, while mode 2 writes nothing and leaves
// no clip. Over an active clip, a copy or a one-rectangle intersect is not written. An intersect
// with a region opens a nested save, which the same reset closes.
TEST_F(PdfContent, ClipRules) {
    // bounds spans a and b, standing for the leading rectangle of a multi-rectangle item, which is
    // not drawn. In that case kClip100 loses its trailing " W* n \r\n" (8 characters) and kClip300
    // its leading " q " (3), leaving one save and one W* n around both rectangles.
    const gdi::Rect bounds{100, 100, 400, 400}, a{100, 100, 200, 200}, b{300, 300, 400, 400};
    const struct {
        const char* name;
        std::vector<engine::TgtClipItem> items;
        std::string expected;
        bool activeAfter;
        bool endOfMetafile = false;
    } cases[] = {
        {"reset without a clip writes nothing", {ClipReset()}, "", false},
        {"copy", {ClipItem(5, {a})}, kClip100, true},
        {"intersect", {ClipItem(1, {a})}, kClip100, true},
        {"the first of several rectangles is the bounds",
         {ClipItem(1, {bounds, a, b})},
         kClip100.substr(0, kClip100.size() - 8) + kClip300.substr(3),
         true},
        {"a mode PDF cannot express leaves the clip off", {ClipItem(2, {a})}, "", false},
        {"copy over an active clip writes nothing",
         {ClipItem(5, {a}), ClipItem(5, {b})},
         kClip100,
         true},
        {"intersect of one rectangle over an active clip writes nothing",
         {ClipItem(1, {a}), ClipItem(1, {b})},
         kClip100,
         true},
        // Both saves are restored by the one reset.
        {"intersect of a region over an active clip nests",
         {ClipItem(1, {a}), ClipItem(1, {bounds, b}), ClipReset()},
         kClip100 + kClip300 + " Q \r\n Q \r\n",
         false},
        {"the end of the metafile ends the clip",
         {ClipItem(5, {a})},
         kClip100 + " Q ",
         false,
         true},
    };
    for (const auto& c : cases) {
        content_.BeginPage(kA4At96);
        for (const auto& item : c.items) content_.Clip(item);
        // EndOfMetafile writes " Q " for the clip's save and ends the clip.
        if (c.endOfMetafile) content_.EndOfMetafile({});
        EXPECT_EQ(content_.Buffer(), c.expected) << c.name;
        EXPECT_EQ(content_.ClipActive(), c.activeAfter) << c.name;
    }
}

// With no clip, EndOfMetafile has no save to restore.
TEST_F(PdfContent, EndOfMetafileWithoutClipWritesNothing) {
    content_.EndOfMetafile({});
    EXPECT_EQ(content_.Buffer(), "");
}

using Op = engine::TgtPathOperation;

// A closed square (100,100)-(200,200) collected from lines.
void CollectSquare(PageContent& c, bool close) {
    // The three lines join end to start, so only the first adds a move. CloseFigure marks the
    // figure closed without adding a point to the text.
    c.Path(PathOp(Op::Begin));
    c.Line(Pen(), 100, 100, 200, 100);
    c.Line(Pen(), 200, 100, 200, 200);
    c.Line(Pen(), 200, 200, 100, 200);
    if (close) c.Path(PathOp(Op::CloseFigure));
    c.Path(PathOp(Op::End));
}

// The move and the three line ends of CollectSquare.
const std::string kSquare =
    "75.0000 766.8898 m 150.0000 766.8898 l 150.0000 691.8898 l 75.0000 691.8898 l ";

// StrokeAndFill writes b when the figure is closed and B when it is open, adding * for alternate
// fill. With a clear pen it falls to f when closed or F when open, and with a clear brush to s.
// Fill writes h first. Stroke on an open figure still writes the red brush's fill setup.
TEST_F(PdfContent, PathPainting) {
    const TPen black = Pen();
    const TPen clearPen = Pen(TPenStyle::psClear);
    const TBrush red = Brush();
    const TBrush clearBrush = Brush(TBrushStyle::bsClear);
    // Both setups, pen before brush, then a line break before the geometry.
    const std::string both = kBlack1 + kRed + " rg \r\n";
    const struct {
        const char* name;
        bool closed;
        engine::TgtPathItem item;
        std::string expected;
    } cases[] = {
        {"stroke and fill, closed, alternate", true, PathOp(Op::StrokeAndFill, true, black, red),
         both + kSquare + "b*"},
        {"stroke and fill, closed, winding", true, PathOp(Op::StrokeAndFill, false, black, red),
         both + kSquare + "b"},
        {"stroke and fill, open, alternate", false, PathOp(Op::StrokeAndFill, true, black, red),
         both + kSquare + "B*"},
        {"stroke and fill, open, winding", false, PathOp(Op::StrokeAndFill, false, black, red),
         both + kSquare + "B"},
        {"stroke and fill, clear pen, open, winding", false,
         PathOp(Op::StrokeAndFill, false, clearPen, red), kRed + " rg\r\n" + kSquare + "F"},
        {"stroke and fill, clear pen, closed", true,
         PathOp(Op::StrokeAndFill, false, clearPen, red), kRed + " rg\r\n" + kSquare + "f"},
        {"stroke and fill, clear brush, closed", true,
         PathOp(Op::StrokeAndFill, true, black, clearBrush), kBlack1 + "\r\n" + kSquare + "s"},
        {"stroke of a closed figure", true, PathOp(Op::Stroke, false, black, clearBrush),
         kBlack1 + "\r\n" + kSquare + "s"},
        {"stroke of an open figure", false, PathOp(Op::Stroke, false, black, red),
         both + kSquare + "S"},
        {"fill, alternate", false, PathOp(Op::Fill, true, clearPen, red),
         kRed + " rg\r\n" + kSquare + "h f*"},
        {"fill, winding", false, PathOp(Op::Fill, false, clearPen, red),
         kRed + " rg\r\n" + kSquare + "h f"},
    };
    for (const auto& c : cases) {
        content_.BeginPage(kA4At96);
        CollectSquare(content_, c.closed);
        EXPECT_EQ(content_.Buffer(), "") << c.name << ": collecting draws nothing";
        content_.Path(c.item);
        EXPECT_EQ(content_.Buffer(), c.expected) << c.name;
        // The path is gone: the next line paints.
        content_.Line(Pen(), 1, 1, 2, 2);
        EXPECT_TRUE(content_.Buffer().ends_with("l S\r\nQ")) << c.name;
    }
}

// Every shape kind feeds an open bracket: the rectangle adds a re, and the Line, which does not
// start at the rectangle's end, begins a figure with m. The polygon starts at (200,100), the
// line's end, so it adds only an l to (200,200). The bezier and poly-draw then continue from the
// current point.
TEST_F(PdfContent, PathGeometryFromEveryKind) {
    const TBrush red = Brush();
    content_.Path(PathOp(Op::Begin));
    content_.Rectangle(Pen(), &red, 100, 100, 200, 200);
    // A line that does not start where the path ends starts a new figure.
    content_.Line(Pen(), 100, 100, 200, 100);
    content_.Polygon(std::vector<TgtPoint>{{200, 100}, {200, 200}}, &red, Pen(), true);
    content_.PolyBezier(std::vector<TgtPoint>{{200, 200}, {180, 200}, {120, 200}, {100, 200}},
                        Pen());
    engine::TgtPolyDrawItem draw;
    draw.Points = {{300, 100}, {400, 100}, {400, 150}, {350, 200}, {300, 200}};
    // As the expected text shows, type 6 begins a figure with m, 2 adds an l, and three 4s make
    // one c. With the extra 1 on the last type the path is closed, so it is stroked with s.
    draw.Types = {6, 2, 4, 4, 4 | 1};
    content_.PolyDraw(draw);
    content_.Path(PathOp(Op::End));
    content_.Path(PathOp(Op::Stroke, false, Pen(), Brush(TBrushStyle::bsClear)));
    EXPECT_EQ(content_.Buffer(),
              kBlack1 + "\r\n" + kBox +
                  " 75.0000 766.8898 m 150.0000 766.8898 l 150.0000 691.8898 l 135.0000 691.8898 "
                  "90.0000 691.8898 75.0000 691.8898 c 225.0000 766.8898 m \r\n300.0000 766.8898 l "
                  "\r\n300.0000 729.3898 262.5000 691.8898 225.0000 691.8898 c s");
}

// Poly-draw only adds to a bracket, so with none open it writes nothing.
TEST_F(PdfContent, PolyDrawOutsideABracketDrawsNothing) {
    engine::TgtPolyDrawItem draw;
    draw.Points = {{300, 100}, {400, 100}};
    draw.Types = {6, 2};
    content_.PolyDraw(draw);
    EXPECT_EQ(content_.Buffer(), "");
}

// A figure whose first type is 2 still begins with m at that point.
TEST_F(PdfContent, PolyDrawStartingWithALineMovesFirst) {
    engine::TgtPolyDrawItem draw;
    draw.Points = {{100, 100}, {200, 100}};
    draw.Types = {2, 2};
    content_.Path(PathOp(Op::Begin));
    content_.PolyDraw(draw);
    content_.Path(PathOp(Op::End));
    content_.Path(PathOp(Op::Stroke, false, Pen(), Brush(TBrushStyle::bsClear)));
    EXPECT_EQ(content_.Buffer(), kBlack1 + "\r\n75.0000 766.8898 m \r\n150.0000 766.8898 l \r\nS");
}

// Abort writes n, so the reader's current path is discarded too, and it drops the collected
// geometry.
TEST_F(PdfContent, AbortAndEmptyBrackets) {
    CollectSquare(content_, false);
    content_.Path(PathOp(Op::Abort));
    EXPECT_EQ(content_.Buffer(), " n \r\n");
    // The aborted path is not painted later.
    content_.Path(PathOp(Op::Fill, true, Pen(), Brush()));
    EXPECT_EQ(content_.Buffer(), " n \r\n");
    // Nor is a bracket without geometry.
    content_.Path(PathOp(Op::Begin));
    content_.Path(PathOp(Op::End));
    content_.Path(PathOp(Op::StrokeAndFill, true, Pen(), Brush()));
    // SelectClip on an empty bracket makes no clip.
    content_.Path(PathOp(Op::SelectClip, false, Pen(), Brush(), 5));
    EXPECT_EQ(content_.Buffer(), " n \r\n");
    EXPECT_FALSE(content_.ClipActive());
}

// Buffer returns a writable reference. With "Q" already there, the painting starts after \r\n so
// that its operators do not run into that Q.
TEST_F(PdfContent, PaintingAfterAnOperatorStartsOnANewLine) {
    content_.Buffer() = "Q";
    CollectSquare(content_, true);
    content_.Path(PathOp(Op::Stroke, false, Pen(), Brush(TBrushStyle::bsClear)));
    EXPECT_EQ(content_.Buffer(), "Q\r\n" + kBlack1 + "\r\n" + kSquare + "s");
}

// The path clip writes its figure, closed back to its start with an l, then W* n, with no q before
// it. EndOfMetafile's " Q  q " restores through the page's save and opens a fresh one.
TEST_F(PdfContent, ClipPaths) {
    const TBrush red = Brush();
    const std::string closedSquare = kSquare + "75.0000 766.8898 l ";
    const std::string fill = kRed + " rg " + kBox + " f ";

    // Copy: the clip needs no save of its own; shapes are not wrapped; the
    // end of the metafile restores down through the page's save and gives
    // it back.
    CollectSquare(content_, true);
    content_.Path(PathOp(Op::SelectClip, false, std::nullopt, std::nullopt, 5));
    EXPECT_TRUE(content_.ClipActive());
    content_.Rectangle(Pen(TPenStyle::psClear), &red, 100, 100, 200, 200);
    content_.EndOfMetafile({});
    EXPECT_FALSE(content_.ClipActive());
    content_.Rectangle(Pen(TPenStyle::psClear), &red, 100, 100, 200, 200);
    EXPECT_EQ(content_.Buffer(), "\r\n" + closedSquare + " W* n \r\n" + "\r\n" + fill + "\r\n" +
                                     " Q  q " + "\r\nq\r\n" + fill + "\r\nQ");

    // A second copy replaces the first; an intersect nests.
    content_.BeginPage(kA4At96);
    CollectSquare(content_, false);
    content_.Path(PathOp(Op::SelectClip, false, std::nullopt, std::nullopt, 5));
    CollectSquare(content_, false);
    // A second copy first writes " Q q " to drop the old clip, then the new path.
    content_.Path(PathOp(Op::SelectClip, false, std::nullopt, std::nullopt, 5));
    CollectSquare(content_, false);
    // An intersect keeps the clip and pushes one more q, so EndOfMetafile restores twice before
    // saving again.
    content_.Path(PathOp(Op::SelectClip, false, std::nullopt, std::nullopt, 1));
    content_.EndOfMetafile({});
    EXPECT_EQ(content_.Buffer(), "\r\n" + kSquare + " W* n \r\n" + "\r\n Q q \r\n" + kSquare +
                                     " W* n \r\n" + "\r\n q \r\n" + kSquare + " W* n \r\n" +
                                     " Q  Q  q ");
}

// Every q has its Q, whatever order clips come in.
TEST_F(PdfContent, SavesAndRestoresBalance) {
    // Walks the whitespace-separated tokens, counting q up and Q down, and tracks the lowest depth
    // reached.
    const auto balance = [](const std::string& s) {
        int depth = 1;  // the page's own save around the content
        int lowest = depth;
        std::istringstream in(s);
        std::string token;
        while (in >> token) {
            if (token == "q") ++depth;
            if (token == "Q") --depth;
            lowest = std::min(lowest, depth);
        }
        return std::pair{depth, lowest};
    };
    // Collects a square and turns it into a clip with the given mode.
    const auto pathClip = [](PageContent& c, int mode) {
        CollectSquare(c, false);
        c.Path(PathOp(Op::SelectClip, false, std::nullopt, std::nullopt, mode));
    };
    const struct {
        const char* name;
        std::function<void(PageContent&)> run;
    } cases[] = {{"region clip, path clip",
                  [&](PageContent& c) {
                      c.Clip(ClipItem(5, {{1, 1, 9, 9}}));
                      pathClip(c, 5);
                  }},
                 {"path clip, reset, path clip",
                  [&](PageContent& c) {
                      pathClip(c, 5);
                      c.Clip(ClipReset());
                      pathClip(c, 5);
                  }},
                 {"path clip, intersect, reset",
                  [&](PageContent& c) {
                      pathClip(c, 5);
                      pathClip(c, 1);
                      c.Clip(ClipReset());
                  }},
                 {"path clip, reset, region clip",
                  [&](PageContent& c) {
                      pathClip(c, 5);
                      c.Clip(ClipReset());
                      c.Clip(ClipItem(1, {{1, 1, 9, 9}}));
                  }},
                 {"nested region clips", [&](PageContent& c) {
                      c.Clip(ClipItem(1, {{1, 1, 9, 9}}));
                      c.Clip(ClipItem(1, {{1, 1, 9, 9}, {2, 2, 3, 3}}));
                      c.Clip(ClipItem(1, {{1, 1, 9, 9}, {2, 2, 3, 3}}));
                  }}};
    for (const auto& c : cases) {
        content_.BeginPage(kA4At96);
        c.run(content_);
        content_.EndOfMetafile({});
        // Twice: a second metafile on the page finds nothing left to undo.
        content_.EndOfMetafile({});
        // The appended " Q" stands for the page's closing restore. Depth 0 means every save was
        // closed, and a lowest depth of 0 or more means no Q came before its q.
        const auto [depth, lowest] = balance(content_.Buffer() + " Q");
        EXPECT_EQ(depth, 0) << c.name << ": " << content_.Buffer();
        EXPECT_GE(lowest, 0) << c.name << ": " << content_.Buffer();
        EXPECT_FALSE(content_.ClipActive()) << c.name;

        // A page that ends with its clips still open (no end of metafile):
        // the page's closing restore still balances.
        content_.BeginPage(kA4At96);
        c.run(content_);
        // FinishPage closes the clips still open, so the page's closing restore balances.
        content_.FinishPage();
        const auto [endDepth, endLowest] = balance(content_.Buffer() + " Q");
        EXPECT_EQ(endDepth, 0) << c.name << " (page end): " << content_.Buffer();
        EXPECT_GE(endLowest, 0) << c.name << " (page end): " << content_.Buffer();
    }
}

// ---- a real reader

using lumetra::testing::RunTool;

// A one-page PDF around a content stream, with the "CSP" colour space and
// the horizontal hatch "PH" as resources.
std::string MinimalPdf(const std::string& content) {
    // The content of the horizontal hatch cell: one line across the 5-by-5 cell at height 2.5.
    const std::string hatch = "2 J 2 j 0.3 w 0 2.5 m 5 2.5 l S";
    // Body i becomes object i + 1, so the references 2 0 R through 6 0 R resolve. Object 5 holds
    // the resources and object 6 is the PH pattern, uncoloured (PaintType 2) so that scn supplies
    // its colour.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.2756 841.8898] /Resources 5 0 R "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\r\nstream\r\n" + content +
            "\r\nendstream",
        "<< /ColorSpace << /CSP [/Pattern /DeviceRGB] >> /Pattern << /PH 6 0 R >> >>",
        "<< /Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 5 5] /XStep 5 "
        "/YStep 5 /Resources << >> /Length " +
            std::to_string(hatch.size()) + " >>\r\nstream\r\n" + hatch + "\r\nendstream",
    };
    std::string pdf = "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Each object's byte offset is taken before the object is appended, and the xref table
        // lists these offsets.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\r\n" + bodies[i] + "\r\nendobj\r\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 is the free-list head, so the table has bodies.size() + 1 entries.
    pdf += "xref\r\n0 " + std::to_string(bodies.size() + 1) + "\r\n0000000000 65535 f\r\n";
    for (std::size_t offset : offsets) {
        char line[24];
        // Each xref entry is exactly 20 bytes: ten offset digits, a space, a five-digit
        // generation, a space, n and CR LF. line holds that plus the terminating zero.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        pdf += line;
    }
    pdf += "trailer\r\n<< /Size " + std::to_string(bodies.size() + 1) +
           " /Root 1 0 R >>\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n";
    return pdf;
}

// clGreen renders as 0 128 0.
constexpr std::array<int, 3> kRgbRed{255, 0, 0}, kRgbGreen{0, 128, 0}, kRgbBlue{0, 0, 255},
    kRgbWhite{255, 255, 255};

// Draws one shape of every kind on a page and checks the file with qpdf. It then renders the page
// with pdftoppm at 96 dpi, where one page pixel is one engine pixel, and samples colours at known
// points.
TEST(PdfContentReader, APageOfEveryKindReadsAndRenders) {
    LUMETRA_REQUIRE_TOOL("qpdf", "to check the file's structure");
    LUMETRA_REQUIRE_TOOL("pdftoppm", "to draw the page and look at its pixels");
    // Every hatch maps to PH, the only pattern MinimalPdf defines.
    PageContent c([](TBrushStyle) { return std::string("PH"); });
    c.BeginPage(kA4At96);
    const TPen black = Pen();
    const TPen none = Pen(TPenStyle::psClear);
    const TBrush red = Brush(), green = Brush(TBrushStyle::bsSolid, platform::clGreen),
                 blue = Brush(TBrushStyle::bsSolid, platform::clBlue),
                 hatch = Brush(TBrushStyle::bsHorizontal, platform::clBlue);
    // Row 1: closed shapes.
    c.Rectangle(black, &red, 50, 50, 150, 150);
    c.Polygon(std::vector<TgtPoint>{{200, 50}, {300, 50}, {300, 150}, {200, 150}}, &hatch, black,
              true);
    c.Ellipse(black, &green, 350, 50, 450, 150);
    c.RoundRect(black, &blue, 500, 50, 600, 150, 40, 40);
    // Row 2: arcs, pies, chords (the quarter up and to the right).
    c.Arc(Pen(TPenStyle::psDash, 2), 50, 200, 150, 300, 150, 250, 100, 200);
    c.Pie(black, &red, 200, 200, 300, 300, 300, 250, 250, 200);
    c.Chord(black, &blue, 350, 200, 450, 300, 450, 250, 350, 250);
    c.Arc(black, 500, 200, 600, 300, 600, 250, 650, 250);  // only the move
    // Row 3: open and multi-part shapes.
    c.Line(Pen(TPenStyle::psDot, 3), 50, 350, 150, 350);
    c.Polygon(std::vector<TgtPoint>{{200, 320}, {250, 380}, {300, 320}}, nullptr, black, false);
    c.PolyBezier(std::vector<TgtPoint>{{350, 350}, {380, 300}, {420, 400}, {450, 350}}, black);
    engine::TgtPolyShapeItem poly;
    poly.Shapes.push_back(
        Shape(engine::TgtShapeKind::skPolygon, {{500, 320}, {600, 320}, {600, 380}}, black, green));
    c.PolyShape(poly, true);
    engine::TgtPolyPolygonItem polygons;
    polygons.PointCounts = {6, 3, 3};
    polygons.Points = {{650, 320}, {700, 320}, {650, 380}, {700, 330}, {700, 380}, {660, 380}};
    polygons.Brush = red;
    c.PolyPolygon(polygons);
    // Row 4: a region clip around a larger red rectangle.
    c.Clip(ClipItem(5, {{50, 450, 150, 550}}));
    // This rectangle reaches past the clip (50,450)-(150,550) on every side, so pixels around the
    // clip show that it cuts.
    c.Rectangle(none, &red, 0, 420, 200, 580);
    c.Clip(ClipReset());
    // A bracket filled green.
    c.Path(PathOp(Op::Begin));
    c.Line(black, 250, 450, 350, 450);
    c.Line(black, 350, 450, 350, 550);
    c.Line(black, 350, 550, 250, 550);
    c.Path(PathOp(Op::CloseFigure));
    c.Path(PathOp(Op::End));
    c.Path(PathOp(Op::StrokeAndFill, true, black, green));
    // An aborted bracket.
    c.Path(PathOp(Op::Begin));
    c.Line(black, 0, 0, 700, 700);
    c.Path(PathOp(Op::Abort));
    // A path clip (a rectangle and a poly-draw triangle) around a blue fill,
    // ended with the metafile; then a red fill outside it shows.
    c.Path(PathOp(Op::Begin));
    c.Rectangle(black, nullptr, 400, 450, 500, 550);
    engine::TgtPolyDrawItem draw;
    draw.Points = {{520, 450}, {560, 450}, {540, 480}};
    draw.Types = {6, 2, 2 | 1};
    c.PolyDraw(draw);
    c.Path(PathOp(Op::End));
    c.Path(PathOp(Op::SelectClip, false, std::nullopt, std::nullopt, 5));
    c.Rectangle(none, &blue, 380, 430, 580, 570);
    // Ends the path clip, so the red fill that follows lies outside any clip.
    c.EndOfMetafile({});
    c.Rectangle(none, &red, 600, 450, 700, 550);
    // With every clip closed, the buffer can sit inside the page frame below, which has its own q
    // and Q.
    EXPECT_FALSE(c.ClipActive());

    // The writer's page frame: its scale and white background around the
    // items.
    const std::string content =
        "q 1.0000 0 0 1.0000 0 0 cm\r\n\r\nq\r\n1.0000 1.0000 1.0000 rg n "
        "0.0000 0.0000 595.2756 841.8898 re f \r\n\r\nQ" +
        c.Buffer() + "\r\nQ\r\n";
    const lumetra::testing::TempDir temp;
    const fs::path dir = temp.Path();
    const fs::path pdf = dir / "shapes.pdf";
    {
        std::ofstream out(pdf, std::ios::binary);
        out << MinimalPdf(content);
    }

    // qpdf --check must exit with 0 and print its no-errors line.
    const auto [qpdfStatus, qpdfOut] = RunTool("qpdf --check '" + pdf.string() + "'");
    EXPECT_EQ(qpdfStatus, 0) << qpdfOut;
    EXPECT_NE(qpdfOut.find("No syntax or stream encoding errors found"), std::string::npos)
        << qpdfOut;

    const auto [pngStatus, pngOut] =
        RunTool("pdftoppm -r 96 -png '" + pdf.string() + "' '" + (dir / "png").string() + "'");
    EXPECT_EQ(pngStatus, 0) << pngOut;
    // pdftoppm reports content errors on standard error and carries on, so any output counts as a
    // failure.
    EXPECT_EQ(pngOut, "") << "the renderer complained";
    const auto [ppmStatus, ppmOut] = RunTool("pdftoppm -r 96 -singlefile '" + pdf.string() + "' '" +
                                             (dir / "page").string() + "'");
    ASSERT_EQ(ppmStatus, 0) << ppmOut;
    const lumetra::testing::Pixmap page = lumetra::testing::ReadPnm(dir / "page.ppm");
    // A4 at 96 dpi is 595.2756 × 96 / 72 ≈ 794 by 841.8898 × 96 / 72 ≈ 1123 pixels.
    ASSERT_EQ(page.width, 794);
    ASSERT_EQ(page.height, 1123);

    EXPECT_EQ(page.Pixel(100, 100), kRgbRed) << "filled rectangle";
    EXPECT_EQ(page.Pixel(10, 10), kRgbWhite) << "background";
    // Down column 250 inside the hatched square, the thin blended blue lines come out with equal
    // red and green below 200, and the gaps between them stay white.
    int hatchBlue = 0, hatchWhite = 0;
    for (int y = 60; y < 140; ++y) {
        const auto px = page.Pixel(250, y);
        if (px[2] == 255 && px[0] < 200 && px[0] == px[1]) ++hatchBlue;  // thin, blended
        if (px == kRgbWhite) ++hatchWhite;
    }
    EXPECT_GT(hatchBlue, 5) << "hatch lines";
    EXPECT_GT(hatchWhite, 20) << "between the hatch lines";
    EXPECT_EQ(page.Pixel(400, 100), kRgbGreen) << "ellipse";
    // (353,53) lies in the corner of the ellipse's box, outside its curve.
    EXPECT_EQ(page.Pixel(353, 53), kRgbWhite) << "outside the ellipse's curve";
    EXPECT_EQ(page.Pixel(550, 100), kRgbBlue) << "rounded rectangle";
    EXPECT_EQ(page.Pixel(502, 52), kRgbWhite) << "the rounded corner";
    // The pie's box spans 200 to 300 with its centre at (250,250), and its quarter runs up and to
    // the right, so (270,230) is inside and (230,270) is outside.
    EXPECT_EQ(page.Pixel(270, 230), kRgbRed) << "pie quarter";
    EXPECT_EQ(page.Pixel(230, 270), kRgbWhite) << "outside the pie";
    // The chord runs counter-clockwise from (450,250) over the top to (350,250) and closes across
    // the middle, filling only the upper half.
    EXPECT_EQ(page.Pixel(400, 230), kRgbBlue) << "chord's upper half";
    EXPECT_EQ(page.Pixel(400, 270), kRgbWhite) << "below the chord";
    EXPECT_EQ(page.Pixel(580, 340), kRgbGreen) << "filled poly-shape";
    EXPECT_EQ(page.Pixel(665, 335), kRgbRed) << "poly-polygon";
    // The red rectangle (0,420)-(200,580) is cut down to the clip (50,450)-(150,550).
    EXPECT_EQ(page.Pixel(100, 500), kRgbRed) << "inside the region clip";
    EXPECT_EQ(page.Pixel(20, 500), kRgbWhite) << "outside the region clip";
    EXPECT_EQ(page.Pixel(100, 570), kRgbWhite) << "below the region clip";
    EXPECT_EQ(page.Pixel(300, 500), kRgbGreen) << "filled bracket";
    // The blue rectangle (380,430)-(580,570) shows only inside the square (400,450)-(500,550) and
    // the poly-draw triangle.
    EXPECT_EQ(page.Pixel(450, 500), kRgbBlue) << "inside the path clip";
    EXPECT_EQ(page.Pixel(540, 460), kRgbBlue) << "inside the poly-draw part of the path clip";
    EXPECT_EQ(page.Pixel(390, 440), kRgbWhite) << "outside the path clip";
    EXPECT_EQ(page.Pixel(650, 500), kRgbRed) << "after the end of the metafile";
    // The aborted line from (0,0) to (700,700) would pass through this pixel.
    EXPECT_EQ(page.Pixel(200, 200), kRgbWhite) << "the aborted path";
}

}  // namespace
}  // namespace lumetra::pdf
