#pragma once
// The items a document holds between BeginDoc and EndDoc: one text run,
// picture, shape, clip change, path step, end of a page metafile, paragraph
// or table each, queued in the lists of the page (or band) that was current
// when it was made, and handed in order to the writer's render operations.
//
// Coordinates are page pixels (doubles), already offset by the drawing
// area; colours are TColor. Items are plain objects owned by their list;
// writers read them, and only PictureToBitmap changes one (its Stretch flag).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "engine/types.h"
#include "platform/gdi/geometry.h"

namespace lumetra::engine {

class TgtCustomDocumentEngine;

class TgtDocumentItem {
  public:
    virtual ~TgtDocumentItem() = default;

  protected:
    TgtDocumentItem() = default;
    TgtDocumentItem(const TgtDocumentItem&) = default;
    TgtDocumentItem& operator=(const TgtDocumentItem&) = default;
};

using TgtItemList = std::vector<std::unique_ptr<TgtDocumentItem>>;

class TgtTextItem : public TgtDocumentItem {
  public:
    double X = 0;  // top-left of the text unless the writer adjusts
    double Y = 0;
    std::vector<std::u16string> Lines;  // normally one line
    int Rotation = 0;                   // degrees
    TFont Font;
    // Colour = the background colour; bsClear when the background is
    // transparent.
    TBrush Brush;
    TgtTextEffects TextEffects;
    bool Clipped = false;
    TgtRect ClipRect;  // valid when Clipped
    std::uint8_t Justification = 0;
    bool FromMetafile = false;
    // The advance of each character in pixels (metafile text); empty
    // otherwise.
    std::vector<double> CharAdvances;
    // Decoration drawn for the reader's eye only (line numbers, wrap marks):
    // a writer that can keep it out of copied text does.
    bool Artifact = false;
};

using TgtTextItemList = std::vector<std::unique_ptr<TgtTextItem>>;

class TgtTextBoxItem : public TgtTextItem {
  public:
    TgtRect Box;
    TgtHAlignment HAlign = TgtHAlignment::haLeft;
    TgtVAlignment VAlign = TgtVAlignment::vaTop;
    TgtFrame Frame;
    TPen Pen;
};

class TgtImageItem : public TgtDocumentItem {
  public:
    explicit TgtImageItem(const TgtImageSettings& settings) : ImageSettings(settings) {}

    double X = 0;
    double Y = 0;
    double Width = 0;
    double Height = 0;
    int ImageIndex = -1;  // into the engine's image list
    TgtFrame Frame;       // with DrawFrame
    TPen Pen;             // with DrawFrame
    TBrush Brush;
    TgtImageSettings ImageSettings;
    TgtRect Bounds;
};

// Whether the picture a writer made for an earlier placement of the same
// image serves `item` too, as far as its size goes (the writer compares the
// settings that shape the picture itself). The earlier item had `earlier`
// settings and was earlierWidth x earlierHeight; naturalWidth x
// naturalHeight is the image's own size. For a writer that scales pictures
// itself, a stretched item, or one not sized by source DPI, gets its
// picture at the natural size, whatever size it asks for. When just one of
// the two is made at the natural size, that size must match the other's in
// both sides with `bothSides`, else in either.
bool PictureSizeServes(const TgtImageSettings& earlier, double earlierWidth, double earlierHeight,
                       const TgtImageItem& item, double naturalWidth, double naturalHeight,
                       bool bothSides);

// A picture given as encoded bytes (a JPEG, PNG, ... stream) that the
// writer embeds as it is.
class TgtImageStream : public TgtImageItem {
  public:
    using TgtImageItem::TgtImageItem;
    std::vector<std::uint8_t> Data;
    // Passed through from DrawImageStream to the writer unchanged.
    int Param1 = 0;
    int Param2 = 0;
};

enum class TgtShapeKind : std::uint8_t {
    skLine,
    skRectangle,
    skRoundRect,
    skEllipse,
    skPolygon,
    skPolyline,
    skArc,
    skChord,
    skPie,
    skPolyBezier,
};

class TgtShapeItem : public TgtDocumentItem {
  public:
    std::optional<TBrush> Brush;  // none: an unfilled shape
    TPen Pen;
    TgtShapeKind ShapeKind = TgtShapeKind::skLine;
    std::vector<TgtPoint> Points;
    std::size_t PointCount() const { return Points.size(); }
};

// The segments of one figure.
class TgtPolyShapeItem : public TgtDocumentItem {
  public:
    std::vector<std::unique_ptr<TgtShapeItem>> Shapes;
};

class TgtPolyPolygonItem : public TgtDocumentItem {
  public:
    std::optional<TBrush> Brush;  // none: outlines only
    TPen Pen;
    bool AlternateFill = true;  // false: winding
    // Element 0 is the total number of points, then one count per polygon.
    std::vector<int> PointCounts;
    std::vector<TgtPoint> Points;
    int PolygonCount() const {
        return PointCounts.empty() ? 0 : static_cast<int>(PointCounts.size()) - 1;
    }
};

class TgtPolyDrawItem : public TgtDocumentItem {
  public:
    std::optional<TBrush> Brush;
    TPen Pen;
    std::vector<std::uint8_t> Types;  // the PolyDraw point types
    std::vector<TgtPoint> Points;
    std::size_t PointCount() const { return Points.size(); }
};

class TgtClipItem : public TgtDocumentItem {
  public:
    std::optional<TBrush> Brush;
    std::optional<TPen> Pen;
    bool Reset = false;  // drops all clipping
    int Mode = 0;        // the region mode: 1 intersect, 5 copy
    std::vector<gdi::Rect> Rects;
    std::size_t RectCount() const { return Rects.size(); }
};

enum class TgtPathOperation : std::uint8_t {
    Begin,
    End,
    CloseFigure,
    Abort,
    Fill,
    StrokeAndFill,
    Stroke,
    SelectClip,
};

class TgtPathItem : public TgtDocumentItem {
  public:
    std::optional<TBrush> Brush;
    std::optional<TPen> Pen;
    TgtPathOperation Operation = TgtPathOperation::Begin;
    int Mode = 0;  // region mode for SelectClip
    bool AlternateFill = false;
};

class TgtEOFItem : public TgtDocumentItem {
  public:
    bool EndOfMetafile = false;
};

class TgtParagraphItem : public TgtDocumentItem {
  public:
    double X = 0;
    double Y = 0;
    double Width = 0;   // the width the lines were wrapped to
    double Height = 0;  // of the lines on this page
    double LineHeight = 0;
    TFont Font;
    TBrush Brush;
    TgtTextFormatting TextFormatting;
    std::vector<std::u16string> Lines;  // already wrapped
    // Whether the paragraph's first line is among Lines (it carries the
    // first-line indent) and its last one (a justified last line is not
    // stretched).
    bool HasFirstLine = true;
    bool HasLastLine = true;
    TgtTextEffects TextEffects;
};

struct TgtColumn {
    double Width = 0;  // pixels
    TgtHAlignment Alignment = TgtHAlignment::haLeft;
};

struct TgtTableCell {
    std::vector<std::u16string> Lines;
    int ImageIndex = -1;  // a picture of the image list, or none
    double ImageX = 0;    // offset of the picture in the cell, pixels
    double ImageY = 0;
};

struct TgtTableRow {
    double Height = 0;        // pixels
    bool AutoHeight = false;  // height from the cells
    std::vector<TgtTableCell> Cells;
};

class TgtTableItem : public TgtDocumentItem {
  public:
    explicit TgtTableItem(const TgtTableSettings& settings) : TableSettings(settings) {}

    double X = 0;
    double Y = 0;
    std::vector<TgtColumn> Columns;
    std::vector<TgtTableRow> Rows;
    TgtTableSettings TableSettings;
    TFont Font;
    TPen Pen;
    double LineHeight = 0;
    double Height() const;
};

// The lists of the page body or of a band (header, footer, watermark,
// stamp), and the Y where the next paragraph starts.
class TgtBandItem {
  public:
    virtual ~TgtBandItem() = default;
    TgtItemList Items;
    TgtTextItemList TextItems;  // text items in sheet mode
    double FlowPosition = 0;
};

// A page: its lists and the page settings it was opened with (later changes
// of the engine's page settings affect only pages opened afterwards).
class TgtPageItem : public TgtBandItem {
  public:
    TgtPageItem(TgtCustomDocumentEngine* engine, const TgtPageSettings& settings)
        : Engine(engine), Settings(settings) {}

    TgtCustomDocumentEngine* Engine;
    TgtPageSettings Settings;
};

}  // namespace lumetra::engine
