// Drawing objects of the Excel writer: BIFF5 OBJ records (lines,
// rectangles, ovals, polygons with their COORDLIST, text boxes, pictures
// with their IMDATA), anchored to cells.

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/raster_canvas.h"
#include "platform/gdi/wmf_writer.h"
#include "sheet/detail/biff.h"
#include "sheet/excel_engine.h"

namespace lumetra::sheet {

using detail::BiffBody;
using detail::BiffRecord;
using engine::RoundToInt;

namespace {

// OBJ object types.
constexpr std::uint16_t kObjLine = 1;
constexpr std::uint16_t kObjRectangle = 2;
constexpr std::uint16_t kObjOval = 3;
constexpr std::uint16_t kObjTextBox = 6;
constexpr std::uint16_t kObjPicture = 8;
constexpr std::uint16_t kObjPolygon = 9;

// The offsets of the rows in the common part of an OBJ body.
constexpr std::size_t kObjTopRow = 14;
constexpr std::size_t kObjBottomRow = 22;

// Image data goes into an IMDATA record and CONTINUE records of this many
// bytes each.
constexpr std::size_t kImageChunk = 2068;

// Out-of-range values saturate instead of wrapping: a pen width of 300 gives 255 and -1 gives 0;
// Word does the same in 0..65535, so an anchor column of 70000 is written as 65535.
std::uint8_t Byte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}
std::uint16_t Word(long long v) {
    return static_cast<std::uint16_t>(std::clamp(v, 0LL, 65535LL));
}

// Strips every leading and trailing char16_t at or below the space, so control characters go too;
// a line of blanks becomes empty.
std::u16string_view TrimWide(std::u16string_view s) {
    while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
    while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
    return s;
}

}  // namespace

TgtExExcelEngine::TgtExExcelEngine() = default;
TgtExExcelEngine::~TgtExExcelEngine() = default;

bool TgtExExcelEngine::SupportsImageFormat(engine::TgtOutputImageFormat format,
                                           std::string& message) {
    return TgtCustomExcelEngine::SupportsImageFormat(format, message);
}

// The base runs first; the row-height record then starts empty, so the new document's objects are
// anchored only against its own rows.
void TgtExExcelEngine::BeginDocument() {
    TgtCustomExcelEngine::BeginDocument();
    rowHeights_.clear();
    lastRowSeen_ = -1;
    pendingHeight_ = 0;
}

void TgtExExcelEngine::EndDocument() {
    TgtCustomExcelEngine::EndDocument();
    rowHeights_ = {};
}

// Only the row tracker is reset; rowHeights_ keeps growing, so the new page's rows are appended
// after the previous page's.
void TgtExExcelEngine::BeginPage() {
    TgtCustomExcelEngine::BeginPage();
    lastRowSeen_ = -1;
}

// The heights of the rows text went into, for anchoring objects: the
// tallest "W" of a row's fonts, LineHeight for the rows between.
void TgtExExcelEngine::RenderText(const engine::TgtTextItem& item) {
    // The base writes the cell first; only TgtFmTextItem cells carry a Row, so other text items
    // leave the heights alone.
    TgtCustomExcelEngine::RenderText(item);
    const auto* cell = dynamic_cast<const TgtFmTextItem*>(&item);
    if (cell == nullptr) return;
    const int row = cell->Row;
    const int lineHeight = RoundToInt(LineHeight());
    // A further item in the same row can only raise the row's height, to the tallest "W" among its
    // fonts; a row's height starts at LineHeight, so it is never below that.
    if (row == lastRowSeen_) {
        pendingHeight_ = std::max(pendingHeight_, TextExtent(u"W", item.Font).cy);
        return;
    }
    // Moving on to a later row commits the pending row and fills the skipped rows with LineHeight.
    // With lastRowSeen_ 2 and row 5: push the pending height of row 2, then LineHeight for rows 3
    // and 4, and row 5 becomes pending.
    if (lastRowSeen_ != -1) rowHeights_.push_back(pendingHeight_);
    for (int r = lastRowSeen_ + 1; r < row; ++r) rowHeights_.push_back(lineHeight);
    pendingHeight_ = lineHeight;
    lastRowSeen_ = row;
}

// Searching from the end makes the last width set for a column win. A ScaleX of 0 counts as 1.
// With ColumnUnit 64 and scale 1, a width of 8.43 gives 64 pixels; a column with no width set
// gives ColumnUnit.
double TgtExExcelEngine::ColumnPixels(int column) const {
    const double scale = Formatting.ScaleX != 0 ? Formatting.ScaleX : 1.0;
    const std::vector<ColumnWidth>& widths = ColumnWidths();
    for (auto it = widths.rbegin(); it != widths.rend(); ++it) {
        if (it->Column == column) return RoundToInt(ColumnUnit() * it->Width / scale / 8.43);
    }
    return RoundToInt(ColumnUnit() / scale);
}

// A row is as tall as RenderText recorded it; rows past the record are taken as LineHeight.
double TgtExExcelEngine::RowPixels(int row) const {
    if (row >= 0 && row < static_cast<int>(rowHeights_.size())) {
        return rowHeights_[static_cast<std::size_t>(row)];
    }
    return LineHeight();
}

// Converts a pixel rectangle into a BIFF cell anchor: a column plus 1/1024 of its width on each
// side, and a row plus 1/256 of its height at top and bottom. The start column comes from a
// uniform ColumnUnit; the end column is found by walking the real column widths. With ColumnUnit
// 64, every column 64 pixels wide, left 96 and right 200: c is 1.5, so colL is 1 and dxL is 512.
// Then o = 32 + 104 = 136, and walking two columns leaves 8, so colR is 3 and dxR is 128.
TgtExExcelEngine::Anchor TgtExExcelEngine::AnchorOf(double left, double top, double right,
                                                    double bottom) {
    Anchor a;
    // Columns: whole columns and 1/1024 of the last one's width.
    const double c = std::max(left, 0.0) / ColumnUnit();
    a.colL = static_cast<int>(std::trunc(c));
    double e = std::max(ColumnPixels(a.colL), 1.0);
    a.dxL = static_cast<int>(std::trunc((c - a.colL) * ColumnUnit() / e * 1024));
    a.colR = a.colL;
    double o = (c - a.colL) * ColumnUnit() + (right - left);
    // The walk stops once it passes the last column, and CheckColumn then throws ESheetLimitError
    // rather than writing an anchor that cannot exist.
    while (o > 0) {
        if (e >= o) {
            a.dxR = RoundToInt(o / e * 1024);
            break;
        }
        ++a.colR;
        o -= e;
        e = std::max(ColumnPixels(a.colR), 1.0);
        if (a.colR > kExcelLastColumn) break;
    }
    CheckColumn(a.colR);

    // Rows: whole rows and 1/256 of the last one's height.
    const double height = bottom - top;
    // Rows work the same way with RowUnit. dyT is capped at 256, and h is the height left after
    // the rest of the start row. With e 20, dyT 64 and height 10, h = 10 - 20 + 5 = -5, so the
    // object ends in the same row with dyB = 15/20*256 = 192.
    const double d = std::max(top, 0.0) / RowUnit();
    a.rwT = static_cast<int>(std::trunc(std::fabs(d)));
    e = std::max(RowPixels(a.rwT), 1.0);
    a.dyT = std::min(static_cast<int>(std::trunc((d - a.rwT) * RowUnit() / e * 256)), 256);
    const double h = height - e + (a.dyT / 256.0) * e;
    if (h < 0) {
        a.rwB = a.rwT;
        a.dyB = RoundToInt((e + h) / e * 256);
    } else {
        // Otherwise the walk goes through the recorded rows that follow. With h 30 and rows of 20,
        // the first row brings s to 20; the second would make 40 > 30, so rwB is rwT + 2 and dyB
        // is 10/20*256 = 128.
        double s = 0;
        int k = a.rwT + 1;
        bool found = false;
        for (; k < static_cast<int>(rowHeights_.size()); ++k) {
            const double hk = std::max(RowPixels(k), 1.0);
            if (s + hk > h) {
                a.rwB = k;
                a.dyB = static_cast<int>(std::trunc((h - s) / hk * 256));
                found = true;
                break;
            }
            s += hk;
        }
        // Past the recorded rows, the remaining height is counted in LineHeight rows from k, with
        // the fraction as dyB.
        if (!found) {
            const double t = (h - s) / LineHeight();
            a.rwB = k + static_cast<int>(std::trunc(t));
            a.dyB = static_cast<int>(std::trunc((t - std::trunc(t)) * 256));
        }
    }
    // MaxRow grows to cover the object's bottom row; WorksheetHook undoes this for the background.
    if (a.rwB > MaxRow()) SetMaxRow(a.rwB);
    return a;
}

// OBJ ([MS-XLS] BIFF5 OBJ): the common part, 34 bytes, of a body of `size`.
BiffBody TgtExExcelEngine::ObjCommon(std::size_t size, std::uint16_t type, const Anchor& anchor) {
    BiffBody b(size);
    b.Set32(0, static_cast<std::uint32_t>(pictureCounter_));
    b.Set16(4, type);
    b.Set16(6, static_cast<std::uint16_t>(pictureCounter_));
    b.Set16(8, 0x0604);
    b.Set16(10, Word(anchor.colL));
    b.Set16(12, Word(anchor.dxL));
    b.Set16(kObjTopRow, Word(anchor.rwT));
    b.Set16(16, Word(anchor.dyT));
    b.Set16(18, Word(anchor.colR));
    b.Set16(20, Word(anchor.dxR));
    b.Set16(kObjBottomRow, Word(anchor.rwB));
    b.Set16(24, Word(anchor.dyB));
    return b;
}

// An on-page object goes into the page buffer, with its top and bottom row fields registered. This
// puts it under the row-limit check and lets FlushPage shift it by the page's RowOffset. An
// off-page object, such as the background, goes straight to the sheet's cells with its rows as
// computed.
void TgtExExcelEngine::WriteObject(const BiffBody& body, bool onPage) {
    if (onPage) {
        WritePageRecord(BiffRecord::Obj, body, {kObjTopRow, kObjBottomRow});
    } else {
        WriteSheetRecord(BiffRecord::Obj, body);
    }
}

// OBJ line.
void TgtExExcelEngine::RenderLine(const engine::TPen& pen, double x1, double y1, double x2,
                                  double y2) {
    // A 44-byte body: the 34-byte common part, then the pen's palette colour, style and width at
    // 34 to 36.
    BiffBody b = ObjCommon(44, kObjLine, AnchorOf(x1, y1, x2, y2));
    b.Set8(34, PaletteIndex(pen.Color));
    b.Set8(35, static_cast<std::uint8_t>(pen.Style));
    b.Set8(36, Byte(pen.Width));
    WriteObject(b, true);
}

namespace {
// The fill and line bytes rectangles, ovals and polygons share.
void FillAndLine(BiffBody& b, std::uint8_t white, const TBrush* brush, std::uint8_t brushColor,
                 std::uint8_t penColor, const engine::TPen& pen) {
    // Bytes 35 and 36, the fill colour and pattern, are written only when there is a brush, so an
    // unfilled shape keeps them as the body was built.
    b.Set8(34, white);
    if (brush != nullptr) {
        b.Set8(35, brushColor);
        b.Set8(36, detail::FillPattern(brush->Style));
    }
    b.Set8(38, penColor);
    b.Set8(39, static_cast<std::uint8_t>(pen.Style));
    b.Set8(40, Byte(pen.Width));
}
}  // namespace

// OBJ rectangle.
void TgtExExcelEngine::RenderRectangle(const engine::TPen& pen, const TBrush* brush, double x1,
                                       double y1, double x2, double y2) {
    BiffBody b = ObjCommon(44, kObjRectangle, AnchorOf(x1, y1, x2, y2));
    FillAndLine(b, PaletteIndex(platform::clWhite), brush, brush ? PaletteIndex(brush->Color) : 0,
                PaletteIndex(pen.Color), pen);
    WriteObject(b, true);
}

// OBJ rectangle with rounded corners.
void TgtExExcelEngine::RenderRoundRect(const engine::TPen& pen, const TBrush* brush, double x1,
                                       double y1, double x2, double y2, double x3, double y3) {
    BiffBody b = ObjCommon(44, kObjRectangle, AnchorOf(x1, y1, x2, y2));
    FillAndLine(b, PaletteIndex(platform::clWhite), brush, brush ? PaletteIndex(brush->Color) : 0,
                PaletteIndex(pen.Color), pen);
    // The corner size is the mean of x3 and y3, times 4 plus 1, clamped to 16 bits: x3 10 and y3 6
    // give 8, so 33 is written.
    const int g = RoundToInt((x3 + y3) / 2);
    b.Set16(42, Word(static_cast<long long>(g) * 4 + 1));
    WriteObject(b, true);
}

// OBJ oval.
void TgtExExcelEngine::RenderEllipse(const engine::TPen& pen, const TBrush* brush, double x1,
                                     double y1, double x2, double y2) {
    BiffBody b = ObjCommon(44, kObjOval, AnchorOf(x1, y1, x2, y2));
    FillAndLine(b, PaletteIndex(platform::clWhite), brush, brush ? PaletteIndex(brush->Color) : 0,
                PaletteIndex(pen.Color), pen);
    WriteObject(b, true);
}

// OBJ polygon, then COORDLIST with its points relative to the top-left.
void TgtExExcelEngine::RenderPolygon(std::span<const engine::TgtPoint> points, const TBrush* brush,
                                     const engine::TPen& pen, bool isPolygon) {
    // With no points, nothing is written: neither OBJ nor COORDLIST.
    if (points.empty()) return;
    double minX = points[0].X, minY = points[0].Y, maxX = 0, maxY = 0;
    for (const engine::TgtPoint& p : points) {
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
    }
    // A record body holds at most 16383 points.
    const std::size_t count = std::min<std::size_t>(points.size(), 16382);
    const std::size_t n = count + (isPolygon ? 1 : 0);
    BiffBody b = ObjCommon(66, kObjPolygon, AnchorOf(minX, minY, maxX, maxY));
    FillAndLine(b, PaletteIndex(platform::clWhite), isPolygon ? brush : nullptr,
                (isPolygon && brush) ? PaletteIndex(brush->Color) : 0, PaletteIndex(pen.Color),
                pen);
    if (isPolygon) b.Set8(44, 1);
    b.Set16(56, static_cast<std::uint16_t>(n));
    WriteObject(b, true);

    // COORDLIST follows its OBJ in the page buffer with no row fields, since it holds offsets from
    // the bounding box's top-left; each is rounded and clamped to 16 bits.
    BiffBody coords;
    auto point = [&](const engine::TgtPoint& p) {
        coords.U16(Word(RoundToInt(p.X - minX))).U16(Word(RoundToInt(p.Y - minY)));
    };
    for (std::size_t i = 0; i < count; ++i) point(points[i]);
    if (isPolygon) point(points[0]);
    WritePageRecord(BiffRecord::CoordList, coords);
}

// OBJ text box: the text and two formatting runs follow the fixed part.
void TgtExExcelEngine::RenderTextBox(const engine::TgtTextBoxItem& item) {
    // The lines are trimmed and joined with no separator, variables are expanded and the result is
    // converted to ANSI. The text is cut so that the 70-byte fixed part, the text and the 16 bytes
    // of the two runs fit kMaxRecordBody, which is where 86 comes from.
    std::u16string joined;
    for (const std::u16string& line : item.Lines) joined += TrimWide(line);
    std::string text = ToAnsi(ExpandVariables(joined, true));
    constexpr std::size_t kMaxText = detail::kMaxRecordBody - 86;
    if (text.size() > kMaxText) text.resize(kMaxText);
    const std::size_t n = text.size();

    const Anchor anchor =
        AnchorOf(item.X, item.Y, item.X + item.Box.Width(), item.Y + item.Box.Height());
    BiffBody b = ObjCommon(70, kObjTextBox, anchor);
    b.Set8(34, PaletteIndex(platform::clWhite));
    b.Set8(35, PaletteIndex(item.Brush.Color));
    b.Set8(36, detail::FillPattern(item.Brush.Style));
    b.Set8(38, PaletteIndex(item.Pen.Color));
    b.Set8(39, static_cast<std::uint8_t>(item.Pen.Style));
    b.Set8(40, Byte(item.Pen.Width));
    b.Set16(44, static_cast<std::uint16_t>(n));
    b.Set8(48, 16);
    // The alignment byte is a horizontal code chosen by the low two bits of HAlign, plus a
    // vertical code with VAlign capped at 2: HAlign 1 and VAlign 1 give 6 + 32 = 38.
    static constexpr std::uint8_t kHorz[] = {2, 6, 4, 14};
    static constexpr std::uint8_t kVert[] = {16, 32, 48};
    b.Set8(54, static_cast<std::uint8_t>(kHorz[static_cast<int>(item.HAlign) & 3] +
                                         kVert[std::min(static_cast<int>(item.VAlign), 2)]));
    b.Bytes(text);
    // The first run starts at character 0 with font FontIndex + 5, matching the FONT records,
    // where four default fonts take indexes 0 to 3 and index 4 is skipped. The second run starts
    // at n, the end of the text.
    b.U16(0).U16(static_cast<std::uint16_t>(FontIndex(item.Font) + 5)).U32(0);
    b.U16(static_cast<std::uint16_t>(n)).U16(0).U32(0);
    WriteObject(b, true);
}

// The bitmap as a core-header DIB of 24 bits per pixel, bottom-up. Every
// depth becomes 24 bits: the core header carries no colour table here,
// and it knows no 32-bit form. Pixels with an opacity (shape bitmaps) are
// laid over white.
std::vector<std::uint8_t> TgtExExcelEngine::BitmapData(const gdi::Bitmap& bitmap, bool alpha) {
    // The 12-byte core header holds its own size 12, the width, the height, one plane and 24 bits.
    // Rows then follow from the bottom one up, each padded with zeros to the stride StrideFor
    // gives.
    const int w = bitmap.Width(), h = bitmap.Height();
    const std::size_t stride = gdi::Bitmap::StrideFor(w, 24);
    std::vector<std::uint8_t> d;
    d.reserve(12 + stride * static_cast<std::size_t>(h));
    BiffBody header;
    header.U32(12).U16(Word(w)).U16(Word(h)).U16(1).U16(24);
    d.insert(d.end(), header.View().begin(), header.View().end());
    for (int y = h - 1; y >= 0; --y) {
        const std::size_t start = d.size();
        if (bitmap.BitsPerPixel() == 24) {
            const auto row = bitmap.Row(y);
            d.insert(d.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(3 * w));
        } else if (bitmap.BitsPerPixel() == 32) {
            const auto row = bitmap.Row(y);
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &row[static_cast<std::size_t>(4 * x)];
                for (int k = 0; k < 3; ++k) {
                    // Blending over white rounds to the nearest value: a colour of 0 with an
                    // opacity of 128 gives (0 + 255*127 + 127)/255 = 127. Without alpha, the
                    // fourth byte is simply dropped.
                    d.push_back(alpha ? static_cast<std::uint8_t>(
                                            (p[k] * p[3] + 255 * (255 - p[3]) + 127) / 255)
                                      : p[k]);
                }
            }
        } else {
            // Other depths are read pixel by pixel and written in blue, green, red order, the same
            // as the 24-bit rows.
            for (int x = 0; x < w; ++x) {
                const gdi::ColorRef c = bitmap.GetPixel(x, y);
                d.push_back(gdi::GetBValue(c));
                d.push_back(gdi::GetGValue(c));
                d.push_back(gdi::GetRValue(c));
            }
        }
        d.resize(start + stride, 0);
    }
    return d;
}

// The metafile as IMDATA wants it: the mapping mode (anisotropic), the
// frame's right and bottom in 0.01 mm, then the Windows metafile.
std::vector<std::uint8_t> TgtExExcelEngine::MetafileData(const engine::TgtMetafile& metafile) {
    // The frame is read little-endian from the EMF header only when at least 40 bytes exist, and
    // otherwise counts as 0; both values are truncated to 16 bits.
    const std::span<const std::uint8_t> emf = metafile.Bytes();
    auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(emf[at] | emf[at + 1] << 8 | emf[at + 2] << 16 |
                                         static_cast<std::uint32_t>(emf[at + 3]) << 24);
    };
    // EMR_HEADER: rclFrame (left, top, right, bottom) at offset 24.
    const std::int32_t right = emf.size() >= 40 ? i32(32) : 0;
    const std::int32_t bottom = emf.size() >= 40 ? i32(36) : 0;
    BiffBody header;
    header.U16(8)
        .U16(static_cast<std::uint16_t>(right))
        .U16(static_cast<std::uint16_t>(bottom))
        .U16(0);
    std::vector<std::uint8_t> d(header.View().begin(), header.View().end());
    const std::vector<std::uint8_t> wmf = gdi::ConvertEmfToWmf(emf);
    d.insert(d.end(), wmf.begin(), wmf.end());
    return d;
}

// The background takes the 72-byte body with the 10-character name, its length at 30 and 60 and
// its characters at 61 to 70, and goes to the sheet; every other picture takes 60 bytes and goes
// to the page.
void TgtExExcelEngine::WritePicture(const Anchor& anchor, PictureData format,
                                    std::span<const std::uint8_t> data, bool background) {
    // OBJ picture.
    BiffBody b = ObjCommon(background ? 72 : 60, kObjPicture, anchor);
    b.Set8(34, 8);
    b.Set8(35, 9);
    b.Set8(38, 9);
    b.Set8(44, static_cast<std::uint8_t>(format));
    b.Set8(49, 0x3D);
    b.Set8(54, 1);
    if (background) {
        static constexpr char kName[] = "__BkgndObj";
        b.Set8(30, 10);
        b.Set8(60, 10);
        for (std::size_t i = 0; i < 10; ++i) b.Set8(61 + i, static_cast<std::uint8_t>(kName[i]));
    }
    WriteObject(b, !background);

    // IMDATA with the first bytes, CONTINUE with the rest.
    const std::size_t first = std::min(data.size(), kImageChunk);
    BiffBody im;
    im.U16(static_cast<std::uint16_t>(format)).U16(1).U32(static_cast<std::uint32_t>(data.size()));
    im.Bytes(data.first(first));
    auto write = [&](BiffRecord number, const BiffBody& body) {
        if (background) {
            WriteSheetRecord(number, body);
        } else {
            WritePageRecord(number, body);
        }
    };
    write(BiffRecord::ImData, im);
    for (std::size_t at = first; at < data.size(); at += kImageChunk) {
        BiffBody more;
        more.Bytes(data.subspan(at, std::min(kImageChunk, data.size() - at)));
        write(BiffRecord::Continue, more);
    }
}

// The counter goes up before anything is written, so the first picture's OBJ carries id 1. A
// bitmap is written as a DIB only when the output format is BMP; everything else, bitmaps
// included, is written as a metafile.
void TgtExExcelEngine::RenderImage(engine::TgtImageItem& item) {
    ++pictureCounter_;
    const engine::TGraphic* graphic = Image(item.ImageIndex);
    const Anchor anchor = AnchorOf(item.X, item.Y, item.X + item.Width, item.Y + item.Height);
    if (graphic != nullptr && graphic->AsBitmap() != nullptr &&
        item.ImageSettings.OutputImageFormat() == engine::TgtOutputImageFormat::ifBMP) {
        const engine::TgtPictureBitmap picture = PictureToBitmap(item);
        WritePicture(anchor, PictureData::Bitmap, BitmapData(picture.Bitmap, false), false);
    } else {
        const engine::TgtMetafile metafile = PictureToMetafile(item);
        WritePicture(anchor, PictureData::Metafile, MetafileData(metafile), false);
    }
}

void TgtExExcelEngine::RenderShapeBitmap(const gdi::Bitmap& bitmap, double x, double y) {
    WritePicture(AnchorOf(x, y, x + bitmap.Width(), y + bitmap.Height()), PictureData::Bitmap,
                 BitmapData(bitmap, true), false);
}

// The sheet background: the picture as a 24-bit bitmap, in the named
// object Excel shows behind the cells.
void TgtExExcelEngine::WorksheetHook() {
    // FinishWorksheet calls this before it appends the cells, so the background's OBJ and IMDATA
    // precede them. A metafile is rasterised at the graphic's size into a 24-bit bitmap; any other
    // kind of graphic gives no background.
    if (!BackgroundImage) return;
    const engine::TGraphic& graphic = *BackgroundImage;
    const int w = graphic.Width(), h = graphic.Height();
    if (w <= 0 || h <= 0) return;
    gdi::Bitmap bitmap;
    if (const gdi::Bitmap* b = graphic.AsBitmap()) {
        bitmap = *b;
    } else if (const engine::TgtMetafile* m = graphic.AsMetafile()) {
        gdi::RasterCanvas canvas(gdi::Size{w, h});
        const gdi::EmfReader reader(m->Bytes());
        gdi::EmfPlayer(reader).Play(canvas, gdi::Rect{0, 0, w, h});
        bitmap = canvas.ToBitmap(24);
    } else {
        return;
    }
    // Anchored at the sheet's top-left corner, whichever page ends it (its
    // rows are not the page's: they go straight to the worksheet).
    const int maxRow = MaxRow();
    const Anchor anchor = AnchorOf(0, 0, w, h);
    SetMaxRow(maxRow);
    // Sheet records get no row check in WriteSheetRecord, so the limit is enforced here.
    if (anchor.rwB > kExcelLastRow) {
        throw ESheetLimitError(
            "The background picture needs more rows than an Excel 5.0/95 "
            "worksheet holds (" +
            std::to_string(kExcelLastRow + 1) + ")");
    }
    WritePicture(anchor, PictureData::Bitmap, BitmapData(bitmap, false), true);
}

void TgtExExcelEngine::ProcessMetafile(std::span<const std::uint8_t> emf, double x, double y) {
    // Without MetafileAsImage, the base engine handles the metafile.
    if (!ExcelPreferences().MetafileAsImage) {
        TgtCustomExcelEngine::ProcessMetafile(emf, x, y);
        return;
    }
    // The whole page as one picture.
    engine::TgtMetafile metafile(std::vector<std::uint8_t>(emf.begin(), emf.end()));
    // The queued item is placed at the position converted to pixels plus the drawing area's
    // offset. Its size is the metafile's own, and its format is forced to metafile, so RenderImage
    // takes the metafile path for it.
    auto item = std::make_unique<engine::TgtImageItem>(ImageSettings());
    item->X = ToPixelsX(x) + DrawingArea().Left;
    item->Y = ToPixelsY(y) + DrawingArea().Top;
    item->Width = metafile.Width();
    item->Height = metafile.Height();
    item->Bounds = {item->X, item->Y, item->X + item->Width, item->Y + item->Height};
    item->ImageSettings.SetOutputImageFormat(engine::TgtOutputImageFormat::ifMetafile);
    item->ImageIndex = AddImage(metafile);
    QueueItem(std::move(item));
}

}  // namespace lumetra::sheet
