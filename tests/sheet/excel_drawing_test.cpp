// Drawing objects of the Excel writer, read back record by record: anchors,
// shapes, polygons with their point lists, pictures with their image data
// split over CONTINUE records, text boxes and the sheet background.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "excel_readers.h"
#include "excel_records.h"
#include "platform/gdi/bitmap.h"
#include "sheet/excel_engine.h"
#include "support/quiet_engine.h"

namespace lumetra::sheet {
namespace {

using engine::TgtUnitType;
using xlstest::BiffRec;
using xlstest::Workbook;

constexpr std::uint16_t kObj = 0x005D, kImData = 0x007F, kContinue = 0x003C, kCoordList = 0x00A9,
                        kLabel = 0x0204, kEof = 0x000A, kPalette = 0x0092;

struct Doc {
    TgtExcelEngine engine;
    engine::MemorySink sink;
    Doc() {
        lumetra::testing::MakeQuiet(engine);
        lumetra::testing::WriteIntoMemory(engine, sink);
        engine.ItemsToRender.Include(engine::TgtItemsToRenderKind::irShape);
    }
    Workbook Read() const { return xlstest::ReadWorkbook(sink.Data()); }
};

struct Anchor {
    int colL, dxL, rwT, dyT, colR, dxR, rwB, dyB;
    friend bool operator==(const Anchor&, const Anchor&) = default;
};
std::ostream& operator<<(std::ostream& os, const Anchor& a) {
    return os << "{" << a.colL << "," << a.dxL << "," << a.rwT << "," << a.dyT << " - " << a.colR
              << "," << a.dxR << "," << a.rwB << "," << a.dyB << "}";
}
Anchor AnchorOf(const BiffRec& obj) {
    return {obj.U16(10), obj.U16(12), obj.U16(14), obj.U16(16),
            obj.U16(18), obj.U16(20), obj.U16(22), obj.U16(24)};
}

// The colour index a record names for an RGB colour, through the palette.
int PaletteSlot(const Workbook& w, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const BiffRec palette = w.FindGlobal(kPalette).at(0);
    for (int i = 0; i < palette.U16(0); ++i) {
        const std::size_t at = 2 + 4 * static_cast<std::size_t>(i);
        if (palette.body[at] == r && palette.body[at + 1] == g && palette.body[at + 2] == b) {
            return i + 8;
        }
    }
    return -1;
}

TEST(ExcelDrawing, AnchorsInCellsAndFractions) {
    Doc d;
    d.engine.BeginDoc();
    const double cu = d.engine.ColumnUnit(), lh = d.engine.LineHeight();
    const int w = static_cast<int>(std::lround(cu));  // W(k) of every column
    // A rectangle whose left edge lies on the boundary of column 2 and which
    // is exactly one column wide ends in that column at 1024/1024.
    d.engine.Rectangle(2 * cu, 0, 2 * cu + w, lh, false);
    // One starting half way down row 0, two pixels high: it ends in row 0.
    d.engine.Rectangle(0, lh / 2, 10, lh / 2 + 2, false);
    // One and a half columns wide from column 1: it ends half way into 2.
    d.engine.Rectangle(cu, 0, cu + 1.5 * w, 3 * lh, false);
    d.engine.EndDoc();

    const Workbook book = d.Read();
    const std::vector<BiffRec> objs = book.Find(0, kObj);
    ASSERT_EQ(objs.size(), 3U);
    EXPECT_EQ(AnchorOf(objs[0]), (Anchor{2, 0, 0, 0, 2, 1024, 1, 0}));
    const int dyT = static_cast<int>(std::trunc(0.5 * d.engine.RowUnit() / lh * 256));
    const double h = 2 - lh + dyT / 256.0 * lh;
    EXPECT_EQ(AnchorOf(objs[1]),
              (Anchor{0, 0, 0, dyT, 0, static_cast<int>(std::lround(10.0 / w * 1024)), 0,
                      static_cast<int>(std::lround((lh + h) / lh * 256))}));
    EXPECT_EQ(AnchorOf(objs[2]), (Anchor{1, 0, 0, 0, 2, 512, 3, 0}));
}

TEST(ExcelDrawing, ShapeRecords) {
    Doc d;
    d.engine.BeginDoc();
    d.engine.Pen().Color = 0x0000FF;  // red
    d.engine.Pen().Style = engine::TPenStyle::psDash;
    d.engine.Pen().Width = 3;
    d.engine.Brush().Color = 0x00FF00;  // green
    d.engine.Brush().Style = engine::TBrushStyle::bsCross;
    d.engine.Line(0, 0, 100, 50);
    d.engine.Rectangle(0, 0, 100, 50, false);
    d.engine.Rectangle(0, 0, 100, 50, true);
    d.engine.Ellipse(0, 0, 100, 50, true);
    d.engine.RoundRect(0, 0, 100, 50, 10, 20, true);
    d.engine.EndDoc();

    const Workbook w = d.Read();
    const int red = PaletteSlot(w, 255, 0, 0), green = PaletteSlot(w, 0, 255, 0),
              white = PaletteSlot(w, 255, 255, 255);
    ASSERT_GE(red, 8);
    ASSERT_GE(green, 8);
    ASSERT_GE(white, 8);
    const std::vector<BiffRec> objs = w.Find(0, kObj);
    ASSERT_EQ(objs.size(), 5U);
    for (const BiffRec& o : objs) {
        EXPECT_EQ(o.U32(0), 0U);  // no picture yet
        EXPECT_EQ(o.U16(8), 0x0604);
        ASSERT_EQ(o.body.size(), 44U);
    }
    struct Expected {
        const char* what;
        std::uint16_t type;
        std::vector<std::uint8_t> tail;  // bytes 34..43
    };
    const auto r = static_cast<std::uint8_t>(red), g = static_cast<std::uint8_t>(green),
               wh = static_cast<std::uint8_t>(white);
    const Expected expected[] = {
        {"line", 1, {r, 1, 3, 0, 0, 0, 0, 0, 0, 0}},
        {"rectangle without a brush", 2, {wh, 0, 0, 0, r, 1, 3, 0, 0, 0}},
        {"rectangle", 2, {wh, g, 15, 0, r, 1, 3, 0, 0, 0}},
        {"oval", 3, {wh, g, 15, 0, r, 1, 3, 0, 0, 0}},
        // g = Round((10 + 20) / 2) = 15: 15 * 4 + 1 = 61.
        {"rounded rectangle", 2, {wh, g, 15, 0, r, 1, 3, 0, 61, 0}},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_EQ(objs[i].U16(4), expected[i].type);
        EXPECT_EQ(std::vector<std::uint8_t>(objs[i].body.begin() + 34, objs[i].body.end()),
                  expected[i].tail);
    }
}

TEST(ExcelDrawing, PolygonsListTheirPointsAndCloseTheFigure) {
    Doc d;
    d.engine.BeginDoc();
    const engine::TgtPoint triangle[] = {{110, 20}, {150, 80}, {90, 80}};
    d.engine.Polygon(triangle, true);
    d.engine.PolyLine(triangle);
    d.engine.EndDoc();

    const Workbook w = d.Read();
    std::vector<BiffRec> records;
    for (const BiffRec& r : w.sheets.at(0)) {
        if (r.number == kObj || r.number == kCoordList) records.push_back(r);
    }
    ASSERT_EQ(xlstest::Numbers(records),
              (std::vector<std::uint16_t>{kObj, kCoordList, kObj, kCoordList}));
    // The closed triangle: four points, the last one the first.
    const BiffRec& closed = records[0];
    ASSERT_EQ(closed.body.size(), 66U);
    EXPECT_EQ(closed.U16(4), 9);
    EXPECT_EQ(closed.body[44], 1);
    EXPECT_EQ(closed.U16(56), 4);
    EXPECT_EQ(records[1].body,
              (std::vector<std::uint8_t>{20, 0, 0, 0, 60, 0, 60, 0, 0, 0, 60, 0, 20, 0, 0, 0}));
    // The open line: three points, no fill.
    const BiffRec& open = records[2];
    EXPECT_EQ(open.body[44], 0);
    EXPECT_EQ(open.body[35], 0);
    EXPECT_EQ(open.body[36], 0);
    EXPECT_EQ(open.U16(56), 3);
    EXPECT_EQ(records[3].body.size(), 12U);
}

// A bitmap of 1 x 1247 pixels at 24 bits: a 12-byte header and 1247 rows
// of 4 bytes, 5000 bytes of image data.
gdi::Bitmap Column1247() {
    gdi::Bitmap b(1, 1247, 24);
    for (int y = 0; y < 1247; ++y) b.SetPixel(0, y, gdi::RGB(static_cast<std::uint8_t>(y), 0, 0));
    return b;
}

TEST(ExcelDrawing, PictureDataIsSplitOverContinueRecordsAndCounted) {
    Doc d;
    ASSERT_TRUE(d.engine.ImageSettings().SetOutputImageFormat(engine::TgtOutputImageFormat::ifBMP));
    d.engine.BeginDoc();
    d.engine.DrawImage(engine::TgtRect{0, 0, 1, 1247}, engine::TGraphic(Column1247()));
    d.engine.EndDoc();

    const Workbook w = d.Read();
    std::vector<BiffRec> records;
    for (const BiffRec& r : w.sheets.at(0)) {
        if (r.number == kObj || r.number == kImData || r.number == kContinue) records.push_back(r);
    }
    ASSERT_EQ(xlstest::Numbers(records),
              (std::vector<std::uint16_t>{kObj, kImData, kContinue, kContinue}));
    const BiffRec& obj = records[0];
    ASSERT_EQ(obj.body.size(), 60U);
    EXPECT_EQ(obj.U32(0), 1U);  // the first picture
    EXPECT_EQ(obj.U16(4), 8);
    EXPECT_EQ(obj.U16(6), 1);
    EXPECT_EQ(obj.body[44], 9);  // a bitmap
    EXPECT_EQ(obj.body[49], 0x3D);
    EXPECT_EQ(obj.body[54], 1);
    EXPECT_EQ(records[1].body.size(), 2076U);
    EXPECT_EQ(records[2].body.size(), 2068U);
    EXPECT_EQ(records[3].body.size(), 864U);
    const BiffRec& im = records[1];
    EXPECT_EQ(im.U16(0), 9);
    EXPECT_EQ(im.U16(2), 1);
    EXPECT_EQ(im.U32(4), 5000U);
    // The core header, then the bottom row first: blue, green, red, pad.
    EXPECT_EQ(
        std::vector<std::uint8_t>(im.body.begin() + 8, im.body.begin() + 28),
        (std::vector<std::uint8_t>{12, 0, 0,          0, 1, 0, 0xDF,       0x04, 1, 0, 24, 0,  //
                                   0,  0, 1246 % 256, 0, 0, 0, 1245 % 256, 0}));

    // The counter runs on over the engine's documents.
    engine::MemorySink second;
    d.engine.UserStream = &second;
    d.engine.BeginDoc();
    d.engine.DrawImage(engine::TgtRect{0, 0, 1, 1247}, engine::TGraphic(Column1247()));
    d.engine.EndDoc();
    EXPECT_EQ(d.engine.PictureCounter(), 2);
    const Workbook w2 = xlstest::ReadWorkbook(second.Data());
    EXPECT_EQ(w2.Find(0, kObj).at(0).U32(0), 2U);
}

TEST(ExcelDrawing, TextBoxCarriesItsTextAndRuns) {
    Doc d;
    d.engine.BeginDoc();
    d.engine.TextBox(engine::TgtRect{10, 10, 200, 60}, u"  Hello  ",
                     engine::TgtHAlignment::haCenter, engine::TgtVAlignment::vaCenter);
    d.engine.EndDoc();
    const Workbook w = d.Read();
    const std::vector<BiffRec> objs = w.Find(0, kObj);
    ASSERT_EQ(objs.size(), 1U);
    const BiffRec& box = objs[0];
    ASSERT_EQ(box.body.size(), 5U + 86U);
    EXPECT_EQ(box.U16(4), 6);
    EXPECT_EQ(box.U16(44), 5);
    EXPECT_EQ(box.body[48], 16);
    EXPECT_EQ(box.body[54], 4 + 32);
    EXPECT_EQ(std::string(box.body.begin() + 70, box.body.begin() + 75), "Hello");
    EXPECT_EQ(box.U16(75), 0);
    EXPECT_GE(box.U16(77), 5);  // a font of the FONT records
    EXPECT_EQ(box.U16(83), 5);
    EXPECT_EQ(box.U16(85), 0);
}

TEST(ExcelDrawing, BackgroundPictureIsTheLastObjectBeforeEof) {
    Doc d;
    gdi::Bitmap picture(4, 3, 24);
    d.engine.BackgroundImage = engine::TGraphic(picture);
    d.engine.BeginDoc();
    d.engine.TextOut(0, 0, u"cell");
    d.engine.EndDoc();
    const Workbook w = d.Read();
    const std::vector<BiffRec>& sheet = w.sheets.at(0);
    ASSERT_GE(sheet.size(), 4U);
    const std::size_t n = sheet.size();
    EXPECT_EQ(sheet[n - 1].number, kEof);
    EXPECT_EQ(sheet[n - 2].number, kImData);
    ASSERT_EQ(sheet[n - 3].number, kObj);
    EXPECT_EQ(sheet[n - 4].number, kLabel);
    const BiffRec& obj = sheet[n - 3];
    ASSERT_EQ(obj.body.size(), 72U);
    EXPECT_EQ(obj.body[30], 10);
    EXPECT_EQ(obj.body[60], 10);
    EXPECT_EQ(std::string(obj.body.begin() + 61, obj.body.begin() + 71), "__BkgndObj");
    EXPECT_EQ(obj.body[71], 0);
    EXPECT_EQ(AnchorOf(obj).rwT, 0);
    EXPECT_EQ(sheet[n - 2].U32(4), 12U + 12U * 3U);
}

// The image data of the n-th picture: IMDATA and its CONTINUE records.
std::vector<std::uint8_t> PictureData(const std::vector<BiffRec>& sheet, std::size_t n) {
    std::vector<std::uint8_t> data;
    std::size_t seen = 0;
    bool in = false;
    for (const BiffRec& r : sheet) {
        if (r.number == kImData) {
            in = seen++ == n;
            if (in) data.assign(r.body.begin() + 8, r.body.end());
        } else if (r.number == kContinue && in) {
            data.insert(data.end(), r.body.begin(), r.body.end());
        } else {
            in = false;
        }
    }
    return data;
}

// With MetafileAsImage a page is one picture: its metafile converted to a
// Windows metafile behind the 8-byte header, which libwmf draws.
TEST(ExcelDrawing, APageAsOneMetafilePictureReadsBackInWmf2svg) {
    LUMETRA_REQUIRE_TOOL("wmf2svg", "to draw the picture's Windows metafile (libwmf-bin)");
    std::string out;
    Doc d;
    d.engine.ExcelPreferences().MetafileAsImage = true;
    d.engine.BeginDoc();
    gdi::Canvas& canvas = *d.engine.PageCanvas();
    canvas.SelectObject(canvas.CreateSolidBrush(gdi::RGB(255, 0, 0)));
    canvas.Rectangle(10, 10, 90, 40);
    d.engine.EndDoc();

    const Workbook w = d.Read();
    EXPECT_TRUE(w.Find(0, kLabel).empty());
    const std::vector<BiffRec> objs = w.Find(0, kObj);
    ASSERT_EQ(objs.size(), 1U);
    EXPECT_EQ(objs[0].U16(4), 8);
    EXPECT_EQ(objs[0].body[44], 2);  // a metafile
    const std::vector<BiffRec> im = w.Find(0, kImData);
    ASSERT_EQ(im.size(), 1U);
    EXPECT_EQ(im[0].U16(0), 2);
    const std::vector<std::uint8_t> data = PictureData(w.sheets[0], 0);
    ASSERT_EQ(data.size(), im[0].U32(4));
    ASSERT_GT(data.size(), 8U + 18U);
    EXPECT_EQ(data[0] | data[1] << 8, 8);  // MM_ANISOTROPIC
    EXPECT_GT(data[2] | data[3] << 8, 0);  // the frame in 0.01 mm
    EXPECT_GT(data[4] | data[5] << 8, 0);
    // METAHEADER: a memory metafile of a 9-word header.
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 8, data.begin() + 12),
              (std::vector<std::uint8_t>{1, 0, 9, 0}));

    xlstest::TempDir dir;
    xlstest::WriteFile(dir / "page.wmf", std::vector<std::uint8_t>(data.begin() + 8, data.end()));
    ASSERT_EQ(xlstest::RunCommand(
                  "wmf2svg -o " + dir / "page.svg" + " " + dir / "page.wmf" + " 2>&1", out),
              0)
        << out;
    const std::string svg = xlstest::ReadFile(dir / "page.svg");
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The red rectangle, on the page's picture.
    EXPECT_NE(svg.find("<rect"), std::string::npos) << svg;
    EXPECT_NE(svg.find("fill:red"), std::string::npos) << svg;
}

// A row's height is that of the tallest "W" of the later runs in it; an
// object as tall as that row ends exactly at the next row.
TEST(ExcelDrawing, RowHeightsOfEarlierTextPlaceLaterObjects) {
    Doc d;
    d.engine.BeginDoc();
    const double lh = d.engine.LineHeight(), cu = d.engine.ColumnUnit();
    d.engine.Font().Name = "Arial";
    d.engine.Font().Size = 10;
    d.engine.TextOut(0, 0, u"a");
    d.engine.Font().Size = 30;
    d.engine.TextOut(2 * cu, 0, u"BIG");
    const int big = d.engine.TextExtent(u"W", d.engine.Font()).cy;
    ASSERT_GT(big, 2 * lh);
    d.engine.Font().Size = 10;
    d.engine.TextOut(0, 3 * lh, u"small");
    d.engine.NewPage();
    // Page 2 sees the heights of page 1's rows: row 0 is `big` high.
    d.engine.Rectangle(0, 0, 10, big, false);
    d.engine.Rectangle(0, 0, 10, lh, false);
    d.engine.EndDoc();

    const Workbook w = d.Read();
    const std::vector<BiffRec> objs = w.Find(0, kObj);
    ASSERT_EQ(objs.size(), 2U);
    const Anchor tall = AnchorOf(objs[0]), low = AnchorOf(objs[1]);
    EXPECT_EQ(tall.rwB - tall.rwT, 1);
    EXPECT_EQ(tall.dyB, 0);
    EXPECT_EQ(low.rwB, low.rwT);
    EXPECT_EQ(low.dyB, static_cast<int>(std::lround(lh / big * 256)));
    // The rows are those of page 2, below page 1's.
    EXPECT_GT(tall.rwT, w.Find(0, kLabel).back().U16(0));
}

TEST(ExcelDrawing, OnlyBitmapsAndMetafilesAreSupported) {
    TgtExcelEngine engine;
    struct Case {
        engine::TgtOutputImageFormat format;
        bool ok;
    };
    using F = engine::TgtOutputImageFormat;
    for (const Case& c : {Case{F::ifBMP, true}, Case{F::ifMetafile, true}, Case{F::ifJPEG, false},
                          Case{F::ifPNG, false}, Case{F::ifGIF, false}, Case{F::ifCCITT4, false}}) {
        std::string message;
        EXPECT_EQ(engine.SupportsImageFormat(c.format, message), c.ok);
        EXPECT_EQ(message,
                  c.ok ? "" : "The Excel Engine supports only  BMP and Metafile image formats");
    }
    EXPECT_EQ(engine.ImageSettings().OutputImageFormat(), F::ifMetafile);
    EXPECT_FALSE(engine.ImageSettings().SetOutputImageFormat(F::ifJPEG));
}

}  // namespace
}  // namespace lumetra::sheet
