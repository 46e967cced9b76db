#pragma once
// PageContent: the content stream of one PDF page as it is rendered, and the
// operators of the shape, path and clip items.
//
// Coordinates come in page pixels with y pointing down; they are written in
// points with the origin at the bottom left (Geometry). Every number has
// four decimals (AppendPDFNumber), every colour is "r g b".
//
// Clip and path state live for one page (BeginPage resets them): while a
// clip is active shapes are not wrapped in their own q/Q pair; between the
// begin and end of a path bracket lines, polygons, rectangles, curves and
// poly-draws add geometry to the path instead of painting.
//
// Saves and restores stay balanced: a clip reset restores every save the
// clips made, and EndOfMetafile leaves the page's own save (the "q" that
// BeginPage's scale opened) open again for the page's closing "Q".

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/items.h"
#include "engine/types.h"

namespace lumetra::pdf {

// Pixels to points for one page.
struct PageGeometry {
    double S72 = 0.75;        // 72 / PPI
    double XScale = 0.75;     // S72 * InputXRes / PPI
    double YScale = 0.75;     // S72 * InputYRes / PPI
    double YOrigin = 841.89;  // H * InputYRes / PPI, H the page height in points

    double X(double x) const { return x * XScale; }
    double Y(double y) const { return YOrigin - y * YScale; }
    double Width(double w) const { return w * XScale; }
    double Height(double h) const { return h * YScale; }
    double PenWidth(int w) const { return w * S72; }
};

class PageContent {
  public:
    // The name of the tiling pattern of a hatched brush style ("PH", "PV",
    // ...), registering it with the document on first use.
    using PatternNameFn = std::function<std::string(engine::TBrushStyle style)>;

    explicit PageContent(PatternNameFn patternName);

    // Empties the buffer and resets the clip and path state.
    void BeginPage(const PageGeometry& geometry);
    const PageGeometry& Geometry() const { return geometry_; }
    std::string& Buffer() { return buffer_; }
    bool ClipActive() const { return clipActive_; }

    // ---- shared pieces
    // dash text (" d " when not empty) + width " w " + colour " RG ".
    void AppendStrokeSetup(std::string& out, const engine::TPen& pen) const;
    // solid: colour " rg "; hatched: "/CSP cs " colour " /" name " scn n ";
    // clear: nothing.
    void AppendFillSetup(std::string& out, const engine::TBrush& brush) const;
    // CRLF "q" CRLF s CRLF "Q" without a clip, CRLF s CRLF with one;
    // nothing for an empty s.
    void AppendWrapped(std::string_view s);
    // "x y" of a converted point.
    void AppendPoint(std::string& out, double x, double y) const;
    static bool PenDraws(const engine::TPen& pen);
    static bool BrushFills(const engine::TBrush* brush);
    std::string PatternName(engine::TBrushStyle style) const { return patternName_(style); }

    // ---- shapes (outside path brackets they paint; inside, the ones that
    // can add geometry to the path)
    void Line(const engine::TPen& pen, double x1, double y1, double x2, double y2);
    void Rectangle(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                   double x2, double y2);
    void RoundRect(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                   double x2, double y2, double x3, double y3);
    void Ellipse(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                 double x2, double y2);
    void Polygon(std::span<const engine::TgtPoint> points, const engine::TBrush* brush,
                 const engine::TPen& pen, bool isPolygon);
    void PolyShape(const engine::TgtPolyShapeItem& item, bool isPolygon);
    void Arc(const engine::TPen& pen, double x1, double y1, double x2, double y2, double x3,
             double y3, double x4, double y4);
    void Pie(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1, double x2,
             double y2, double x3, double y3, double x4, double y4);
    void Chord(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
               double x2, double y2, double x3, double y3, double x4, double y4);
    void PolyBezier(std::span<const engine::TgtPoint> points, const engine::TPen& pen);
    void PolyPolygon(const engine::TgtPolyPolygonItem& item);
    void PolyDraw(const engine::TgtPolyDrawItem& item);

    // ---- path brackets, clipping, end of a page metafile
    void Path(const engine::TgtPathItem& item);
    void Clip(const engine::TgtClipItem& item);
    void EndOfMetafile(const engine::TgtEOFItem& item);
    // Restores the saves of clips still open at the end of the page, so the
    // page's own closing restore balances.
    void FinishPage();

  private:
    enum class PathState : std::uint8_t { None, Collecting, Ended };

    bool Collecting() const { return pathState_ == PathState::Collecting; }
    // Path geometry: a space between operators, a move-to when a figure
    // starts or the new piece does not begin where the last one ended.
    void PathSeparate();
    void PathContinueAt(const engine::TgtPoint& p, std::string_view moveEnd);
    void PathPaint(const engine::TgtPathItem& item, std::string_view op);
    void PathDone();
    void AppendSeparated(std::string_view s);
    void WriteQ(int count, std::string_view text);
    // The arc text of Arc, Pie and Chord: the pen's stroke setup when it
    // draws, the move to the start and one curve per piece of the sweep.
    std::string ArcText(const engine::TPen& pen, double x1, double y1, double x2, double y2,
                        double x3, double y3, double x4, double y4) const;
    void PaintClosedArc(const engine::TPen& pen, const engine::TBrush* brush, std::string_view p);

    PatternNameFn patternName_;
    PageGeometry geometry_;
    std::string buffer_;
    bool clipActive_ = false;
    bool clipPathActive_ = false;
    PathState pathState_ = PathState::None;
    bool startPending_ = true;
    bool figureClosed_ = false;
    std::string path_;
    engine::TgtPoint figureStart_;
    engine::TgtPoint lastPoint_;  // where the collected path ends
    // Saves (q) written by clip changes and not yet restored; -1 once a
    // restore has taken the page's own save, which the end of the
    // metafile gives back.
    int clipDepth_ = 0;
};

}  // namespace lumetra::pdf
