/*
 * Tests the Canvas device-context model through LogCanvas, which keeps the canvas state and logs
 * each drawing call as a string. The tests cover the object table: handles as slot indexes, stock
 * objects, selection and deletion. They check the logical-to-device mapping across map modes,
 * origins, extents and world transforms, and the bounded SaveDC/RestoreDC stack. They also check
 * clip regions kept as device-space rectangle lists, and how drawing calls use and move the
 * current position. Each test builds its own canvas, so no state carries between tests.
 */
#include "platform/gdi/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "log_canvas.h"

namespace lumetra::gdi {
namespace {

using testing::LogCanvas;

TEST(CanvasObjects, HandlesAreTableIndexesLowestFreeFirst) {
    // LogCanvas records each drawing call in its log vector and exposes the live state through
    // State().
    LogCanvas c;
    const GdiHandle pen = c.CreatePen(PS_DASH, 2, RGB(1, 2, 3));
    const GdiHandle brush = c.CreateSolidBrush(RGB(4, 5, 6));
    const GdiHandle font = c.CreateFont(LogFont{});
    // Created objects take table slots numbered from 1, in creation order, whatever their kind.
    EXPECT_EQ(pen.Value(), 1u);
    EXPECT_EQ(brush.Value(), 2u);
    EXPECT_EQ(font.Value(), 3u);
    ASSERT_NE(c.Object(brush), nullptr);
    EXPECT_EQ(std::get<LogBrush>(*c.Object(brush)).color, RGB(4, 5, 6));

    // A delete frees the slot and empties it; deleting the same handle again returns false.
    EXPECT_TRUE(c.DeleteObject(brush));
    EXPECT_EQ(c.Object(brush), nullptr);
    EXPECT_FALSE(c.DeleteObject(brush));
    EXPECT_EQ(c.CreateSolidBrush(0).Value(), 2u);  // the freed slot again
    // Slots 1, 2 and 3 are all taken again, so the next brush gets slot 4.
    EXPECT_EQ(c.CreateSolidBrush(0).Value(), 4u);

    // Stock objects, the null handle and a value never handed out cannot be deleted.
    EXPECT_FALSE(c.DeleteObject(Canvas::GetStockObject(StockObject::BlackPen)));
    EXPECT_FALSE(c.DeleteObject(GdiHandle()));
    EXPECT_FALSE(c.DeleteObject(GdiHandle::FromValue(99)));
}

TEST(CanvasObjects, SelectReturnsThePreviousOfTheSameKind) {
    LogCanvas c;
    const GdiHandle pen = c.CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    // The canvas starts with the stock black pen, which the first pen selection returns.
    EXPECT_EQ(c.SelectObject(pen), Canvas::GetStockObject(StockObject::BlackPen));
    EXPECT_EQ(c.State().pen.width, 3);
    EXPECT_EQ(c.State().penHandle, pen);
    // A brush leaves the pen alone.
    EXPECT_EQ(c.SelectObject(Canvas::GetStockObject(StockObject::DkGrayBrush)),
              Canvas::GetStockObject(StockObject::WhiteBrush));
    // The previous brush was the stock white brush, and the dark gray stock brush sets colour 0x40
    // in each channel. Selecting a brush leaves the pen handle untouched.
    EXPECT_EQ(c.State().brush.color, RGB(0x40, 0x40, 0x40));
    EXPECT_EQ(c.State().penHandle, pen);

    // Unknown handles and palettes change nothing.
    EXPECT_TRUE(c.SelectObject(GdiHandle::FromValue(42)).IsNull());
    EXPECT_TRUE(c.SelectObject(GdiHandle::FromValue(GdiHandle::kStockBit | 9)).IsNull());
    const GdiHandle palette = c.CreatePalette(LogPalette{{{1, 2, 3, 0}}});
    // Palettes are not taken by SelectObject; SelectPalette takes them and returns the previous
    // one, the stock default palette.
    EXPECT_TRUE(c.SelectObject(palette).IsNull());
    EXPECT_EQ(c.SelectPalette(palette), Canvas::GetStockObject(StockObject::DefaultPalette));
    EXPECT_EQ(c.State().palette.entries.size(), 1u);

    // A deleted selected object stays in effect.
    EXPECT_TRUE(c.DeleteObject(pen));
    // State() holds the pen's values as well as its handle, so after the delete the width 3 is
    // still in effect.
    EXPECT_EQ(c.State().pen.width, 3);
}

TEST(CanvasObjects, StockValues) {
    struct Case {
        std::uint32_t index;
        std::function<void(const GdiObject&)> check;
    };
    // Each case names a stock index and what its object must hold. For example: 0 is a white
    // brush, 5 a null brush, 6 a white pen, 8 a null pen, 13 a bold font, 15 a palette and 19 a
    // black pen.
    const Case cases[] = {
        {0, [](const GdiObject& o) { EXPECT_EQ(std::get<LogBrush>(o).color, RGB(255, 255, 255)); }},
        {3, [](const GdiObject& o) { EXPECT_EQ(std::get<LogBrush>(o).color, 0x404040u); }},
        {5, [](const GdiObject& o) { EXPECT_EQ(std::get<LogBrush>(o).style, BS_NULL); }},
        {6, [](const GdiObject& o) { EXPECT_EQ(std::get<LogPen>(o).color, 0xFFFFFFu); }},
        {8, [](const GdiObject& o) { EXPECT_EQ(std::get<LogPen>(o).style, PS_NULL); }},
        {13, [](const GdiObject& o) { EXPECT_EQ(std::get<LogFont>(o).weight, FW_BOLD); }},
        {15, [](const GdiObject& o) { EXPECT_TRUE(std::holds_alternative<LogPalette>(o)); }},
        {17, [](const GdiObject& o) { EXPECT_TRUE(std::holds_alternative<LogFont>(o)); }},
        {19, [](const GdiObject& o) { EXPECT_EQ(std::get<LogPen>(o).color, 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const auto value = StockObjectValue(c.index);
        ASSERT_TRUE(value.has_value());
        c.check(*value);
    }
    // Index 9 and index 20 have no stock object.
    EXPECT_FALSE(StockObjectValue(9).has_value());
    EXPECT_FALSE(StockObjectValue(20).has_value());
}

TEST(CanvasMapping, LogicalToDevice) {
    struct Case {
        const char* name;
        std::function<void(Canvas&)> setup;
        Point logical;
        PointF device;
    };
    // Each case gives setup calls, a logical point and the device point it must map to. In
    // MM_LOMETRIC 254 units map to 96 pixels and y points up, so (254, 254) goes to (96, -96).
    // MM_TWIPS maps 1440 to 96 with y up, so (1440, -720) goes to (96, 48).
    const Case cases[] = {
        {"text", [](Canvas&) {}, {7, 9}, {7, 9}},
        {"text origins",
         [](Canvas& c) {
             // With origins the mapping is device = logical − window origin + viewport origin: (0
             // − 10 + 100, 0 − 20 + 0) = (90, −20).
             c.SetWindowOrgEx(10, 20);
             c.SetViewportOrgEx(100, 0);
         },
         {0, 0},
         {90, -20}},
        {"anisotropic twips",
         [](Canvas& c) {
             // Anisotropic mode scales each axis by viewport extent over window extent, 96 / 1440,
             // so (1440, 720) maps to (96, 48).
             c.SetMapMode(MM_ANISOTROPIC);
             c.SetWindowExtEx(1440, 1440);
             c.SetViewportExtEx(96, 96);
         },
         {1440, 720},
         {96, 48}},
        {"isotropic keeps the aspect",
         [](Canvas& c) {
             // Isotropic mode shrinks the larger scale to the smaller while keeping signs. x would
             // scale by 200 / 100 = 2 and y by −100 / 100 = −1, so both become magnitude 1 and
             // (10, 10) maps to (10, −10).
             c.SetMapMode(MM_ISOTROPIC);
             c.SetWindowExtEx(100, 100);
             c.SetViewportExtEx(200, -100);
         },
         {10, 10},
         {10, -10}},
        {"lometric is y up", [](Canvas& c) { c.SetMapMode(MM_LOMETRIC); }, {254, 254}, {96, -96}},
        {"twips", [](Canvas& c) { c.SetMapMode(MM_TWIPS); }, {1440, -720}, {96, 48}},
        {"world before page",
         [](Canvas& c) {
             // The world transform applies first: scale 2 plus x offset 5 turns (10, 10) into (25,
             // 20). The viewport origin then adds 1 to each axis, giving (26, 21).
             c.SetWorldTransform({2, 0, 0, 2, 5, 0});
             c.SetViewportOrgEx(1, 1);
         },
         {10, 10},
         {26, 21}},
        {"extents ignored in text mode",
         [](Canvas& c) {
             // In MM_TEXT the extent setters and scalers return false, and the mapping stays one
             // to one.
             EXPECT_FALSE(c.SetWindowExtEx(10, 10));
             EXPECT_FALSE(c.ScaleViewportExtEx(2, 1, 2, 1));
         },
         {3, 4},
         {3, 4}},
        {"scale viewport",
         [](Canvas& c) {
             c.SetMapMode(MM_ANISOTROPIC);
             c.SetViewportExtEx(10, 10);
             c.SetWindowExtEx(10, 10);
             // Scaling multiplies the viewport x extent by 3/1 and y by 1/2, taking 10 × 10 to 30
             // × 5, so logical (10, 10) lands at (30, 5). A zero denominator is refused and
             // changes nothing.
             EXPECT_TRUE(c.ScaleViewportExtEx(3, 1, 1, 2));
             EXPECT_FALSE(c.ScaleViewportExtEx(1, 0, 1, 1));
         },
         {10, 10},
         {30, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCanvas canvas;
        c.setup(canvas);
        const PointF d = canvas.LogicalToDevice(c.logical.x, c.logical.y);
        EXPECT_NEAR(d.x, c.device.x, 1e-9);
        EXPECT_NEAR(d.y, c.device.y, 1e-9);
        // The composed DeviceTransform matrix must give the same point as LogicalToDevice, to a
        // looser tolerance.
        const PointF viaMatrix = Apply(canvas.DeviceTransform(), c.logical.x, c.logical.y);
        EXPECT_NEAR(viaMatrix.x, c.device.x, 1e-3);
        EXPECT_NEAR(viaMatrix.y, c.device.y, 1e-3);
    }
}

TEST(CanvasMapping, WorldTransformModes) {
    const XForm scale{2, 0, 0, 2, 0, 0};
    const XForm shift{1, 0, 0, 1, 10, 0};
    LogCanvas c;
    ASSERT_TRUE(c.SetWorldTransform(scale));
    ASSERT_TRUE(c.ModifyWorldTransform(shift, MWT_LEFTMULTIPLY));  // shift first, then scale
    // Left multiplying applies the shift before the scale, so the offset is doubled: (x + 10) × 2
    // gives an offset of 20.
    EXPECT_EQ(c.State().world, (XForm{2, 0, 0, 2, 20, 0}));
    ASSERT_TRUE(c.ModifyWorldTransform({}, MWT_IDENTITY));
    ASSERT_TRUE(c.SetWorldTransform(scale));
    ASSERT_TRUE(c.ModifyWorldTransform(shift, MWT_RIGHTMULTIPLY));  // scale first, then shift
    // Right multiplying applies the shift after the scale, so the offset stays 10.
    EXPECT_EQ(c.State().world, (XForm{2, 0, 0, 2, 10, 0}));
    ASSERT_TRUE(c.ModifyWorldTransform(shift, MWT_SET));
    EXPECT_EQ(c.State().world, shift);

    // An unknown mode, a singular matrix and non-finite entries are all refused, and the world
    // transform stays at the shift set above.
    EXPECT_FALSE(c.ModifyWorldTransform(shift, 9));
    EXPECT_FALSE(c.SetWorldTransform({0, 0, 0, 0, 0, 0}));  // singular
    EXPECT_FALSE(c.SetWorldTransform({NAN, 0, 0, 1, 0, 0}));
    EXPECT_FALSE(c.ModifyWorldTransform({INFINITY, 0, 0, 1, 0, 0}, MWT_RIGHTMULTIPLY));
    EXPECT_EQ(c.State().world, shift);
}

TEST(CanvasLevels, SaveAndRestore) {
    struct Case {
        int restore;
        bool ok;
        ColorRef colour;  // text colour after the restore
        int level;        // levels left
    };
    // Levels: 1 saved with colour 1, 2 with colour 2, 3 with colour 3; now 4.
    const Case cases[] = {
        {-1, true, 3, 2}, {-3, true, 1, 0}, {2, true, 2, 1},   {3, true, 3, 2},
        {0, false, 4, 3}, {4, false, 4, 3}, {-4, false, 4, 3},
    };
    // Negative values count back from the current level: −1 restores level 3 and −3 restores level
    // 1. Positive values name an absolute level. 0, a level not yet saved (4) and going back past
    // level 1 (−4) fail, leaving colour 4 and three saved levels.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.restore);
        LogCanvas c;
        for (ColorRef colour = 1; colour <= 3; ++colour) {
            c.SetTextColor(colour);
            // SaveDC returns the new save level, 1 for the first save.
            EXPECT_EQ(c.SaveDC(), static_cast<int>(colour));
        }
        c.SetTextColor(4);
        EXPECT_EQ(c.RestoreDC(k.restore), k.ok);
        EXPECT_EQ(c.State().textColor, k.colour);
        EXPECT_EQ(c.SaveLevel(), k.level);
    }
}

TEST(CanvasLevels, TheStackIsBounded) {
    LogCanvas c;
    for (int i = 1; i <= Canvas::kMaxSaveLevels; ++i) ASSERT_EQ(c.SaveDC(), i);
    // Past kMaxSaveLevels SaveDC returns 0 and saves nothing more.
    EXPECT_EQ(c.SaveDC(), 0);
    // Restoring level 1 unwinds the whole stack.
    EXPECT_TRUE(c.RestoreDC(1));
    EXPECT_EQ(c.SaveLevel(), 0);
}

TEST(CanvasClip, RegionArithmetic) {
    LogCanvas c;
    // With no clip value nothing is clipped, and the first IntersectClipRect makes its rectangle
    // the clip.
    EXPECT_FALSE(c.State().clip.has_value());
    c.IntersectClipRect(0, 0, 100, 100);
    // (0, 0, 100, 100) ∩ (50, −10, 200, 60) = (50, 0, 100, 60).
    c.IntersectClipRect(50, -10, 200, 60);
    ASSERT_TRUE(c.State().clip.has_value());
    EXPECT_EQ(*c.State().clip, (std::vector<Rect>{{50, 0, 100, 60}}));

    c.ExcludeClipRect(60, 10, 70, 20);  // a hole: four pieces around it
    int area = 0;
    for (const Rect& r : *c.State().clip) area += r.Width() * r.Height();
    // 50 × 60 = 3000 minus the 10 × 10 hole leaves 2900, however the pieces are cut.
    EXPECT_EQ(area, 50 * 60 - 10 * 10);

    const Rect two[] = {{0, 0, 10, 10}, {5, 5, 15, 15}};  // overlapping: made disjoint
    // Two 10 × 10 squares overlapping by 5 × 5 are stored as disjoint pieces, so summing their
    // areas gives 175, not 200.
    EXPECT_TRUE(c.SelectClipRegion(two, RGN_COPY));
    area = 0;
    for (const Rect& r : *c.State().clip) area += r.Width() * r.Height();
    EXPECT_EQ(area, 100 + 100 - 25);

    const Rect other[] = {{0, 0, 10, 10}};
    // XOR with the first square drops the 100 pixels they share from the 175, leaving 75.
    EXPECT_TRUE(c.SelectClipRegion(other, RGN_XOR));
    area = 0;
    for (const Rect& r : *c.State().clip) area += r.Width() * r.Height();
    EXPECT_EQ(area, 75);

    // An empty region with RGN_COPY removes the clip entirely.
    EXPECT_TRUE(c.SelectClipRegion({}, RGN_COPY));
    EXPECT_FALSE(c.State().clip.has_value());
    // Mode 0 is not a region mode and is refused.
    EXPECT_FALSE(c.SelectClipRegion(other, 0));

    // Clip rectangles are mapped to the device when they are set.
    c.SetMapMode(MM_ANISOTROPIC);
    c.SetWindowExtEx(2, 2);
    c.SetViewportExtEx(1, 1);
    // Window extent 2 against viewport extent 1 halves logical values, and the clip is stored in
    // device units: (10, 10, 20, 30) becomes (5, 5, 10, 15).
    c.IntersectClipRect(10, 10, 20, 30);
    EXPECT_EQ(*c.State().clip, (std::vector<Rect>{{5, 5, 10, 15}}));
}

TEST(CanvasClip, TooFineARegionKeepsItsOutline) {
    LogCanvas c;
    std::vector<Rect> rects;
    // 5000 one-pixel rectangles with one-pixel gaps are replaced by their bounding box, 0 to 2 ×
    // 4999 + 1 = 9999.
    for (int i = 0; i < 5000; ++i) rects.push_back({2 * i, 0, 2 * i + 1, 1});
    c.SelectClipRegion(rects, RGN_COPY);
    EXPECT_EQ(*c.State().clip, (std::vector<Rect>{{0, 0, 9999, 1}}));
}

TEST(CanvasDrawing, CurrentPositionFollowsTheCalls) {
    LogCanvas c;
    c.MoveTo(1, 2);
    // Each call starts from the current position the previous one left. The LineTo after
    // PolylineTo starts at that call's last point, (9, 10).
    c.LineTo(5, 6);
    const Point to[] = {{7, 8}, {9, 10}};
    c.PolylineTo(to);
    c.LineTo(0, 0);
    EXPECT_EQ(c.log,
              (std::vector<std::string>{"line (1,2)-(5,6) dev (5,6)", "poly3 (7,8) (9,10) counts 2",
                                        "line (9,10)-(0,0) dev (0,0)"}));
}

TEST(CanvasDrawing, ShortPointListsDrawNothing) {
    LogCanvas c;
    const Point three[] = {{0, 0}, {1, 1}, {2, 2}};
    // Too few points for each call: one point for a polygon, three for PolyBezier (which needs 1 +
    // 3n), two for PolyBezierTo. Counts that sum past the three points, and a polyline of one
    // point, are refused below.
    c.Polygon(std::span(three, 1));
    c.PolyBezier(three);  // needs 1 + 3n
    c.PolyBezierTo(std::span(three, 2));
    const std::uint32_t badCounts[] = {2, 2};
    EXPECT_FALSE(c.PolyPolygon(three, badCounts));
    const std::uint32_t oneShort[] = {1, 2};
    EXPECT_FALSE(c.PolyPolyline(three, oneShort));
    // None of the refused calls reaches the log.
    EXPECT_TRUE(c.log.empty());
    const std::uint32_t good[] = {3};
    EXPECT_TRUE(c.PolyPolygon(three, good));
    EXPECT_EQ(c.log.size(), 1u);
}

TEST(CanvasDrawing, FillRectUsesTheBrushAndPutsTheOldOneBack) {
    LogCanvas c;
    const GdiHandle red = c.CreateSolidBrush(RGB(255, 0, 0));
    // FillRect selects the given brush for one pattern blit of the 20 × 5 rectangle, logged with
    // the brush colour 255 (red), and then puts the previous brush back.
    c.FillRect({10, 20, 30, 25}, red);
    EXPECT_EQ(c.log, (std::vector<std::string>{"patblt (10,20) 20x5 brush 255 rop 15728673"}));
    EXPECT_EQ(c.State().brushHandle, Canvas::GetStockObject(StockObject::WhiteBrush));
    c.FillRect({0, 0, 1, 1}, GdiHandle::FromValue(77));  // not a brush: nothing
    EXPECT_EQ(c.log.size(), 1u);
}

TEST(CanvasDrawing, TextWithUpdateCpAdvancesByTheSpacing) {
    struct Case {
        std::uint32_t align;
        std::uint32_t options;
        std::vector<int> dx;
        int x;
    };
    // Starting at x = 100 with spacings 3 and 4, left alignment ends at 107, right alignment moves
    // back to 93, and centring stays at 100. With ETO_PDY the array holds x and y pairs, so only 3
    // and 4 advance x.
    const Case cases[] = {
        {TA_UPDATECP, 0, {3, 4}, 107},
        {TA_UPDATECP | TA_RIGHT, 0, {3, 4}, 93},
        {TA_UPDATECP | TA_CENTER, 0, {3, 4}, 100},
        {TA_UPDATECP, ETO_PDY, {3, 9, 4, 9}, 107},
        {TA_UPDATECP, 0, {}, 100},  // nothing to measure with
        {TA_LEFT, 0, {3, 4}, 100},
    };
    for (const Case& k : cases) {
        LogCanvas c;
        c.MoveTo(100, 0);
        c.SetTextAlign(k.align);
        // An empty dx passes a null spacing array, which gives nothing to advance by. With TA_LEFT
        // alone the current position is neither used nor moved.
        c.ExtTextOutW(0, 0, k.options, nullptr, u"ab", k.dx.empty() ? nullptr : k.dx.data());
        EXPECT_EQ(c.State().currentPosition.x, k.x) << k.align << " " << k.options;
    }
}

}  // namespace
}  // namespace lumetra::gdi
