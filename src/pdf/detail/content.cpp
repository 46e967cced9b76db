/*
 * Turns drawing items into PDF content-stream operators for one page, collecting the text in
 * buffer_. BeginPage sets the pixel-to-point geometry and clears all state. Most shapes then
 * either write their own fill and stroke text, bracketed in q/Q unless a clip is active, or, while
 * a path bracket is collecting, add only their outline to path_. Path operations later paint or
 * clip with path_ and clear it through PathDone. Clip and SelectClip push graphics-state saves
 * counted in clipDepth_, which a clip reset, FinishPage and EndOfMetafile give back with Q.
 */
#include "pdf/detail/content.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pdf/detail/format.h"

namespace lumetra::pdf {

using engine::TBrush;
using engine::TBrushStyle;
using engine::TgtPoint;
using engine::TPen;
using engine::TPenStyle;

namespace {

// Windows PolyDraw point types.
constexpr std::uint8_t kPtCloseFigure = 1;
constexpr std::uint8_t kPtLineTo = 2;
constexpr std::uint8_t kPtBezierTo = 4;
// The value 6 shares bit 2 with kPtLineTo, so PolyDraw tests for a move by equality, with the
// close-figure bit masked off, before it tests the line bit.
constexpr std::uint8_t kPtMoveTo = 6;

// Region modes of clip items.
constexpr int kRgnAnd = 1;
// These are the only two modes that can produce a clip; Clip and SelectClip leave the clip
// unchanged for any other mode.
constexpr int kRgnCopy = 5;

// Below this a remaining sweep (degrees) is rounding noise, not a piece.
constexpr double kSweepEpsilon = 1e-9;

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// The control-point factor of a quarter of a circle, 4/3 (sqrt 2 - 1).
double Kappa() {
    // This evaluates to about 0.5523: each control point sits that fraction of the radius along
    // the tangent from its end of a quarter arc.
    return 4.0 / 3.0 * (std::sqrt(2.0) - 1.0);
}

// "x y" of a point already in page points.
void AppendXY(std::string& out, double x, double y) {
    // Unlike AppendPoint, this applies no geometry conversion, so callers pass values already in
    // page points.
    AppendPDFNumbers(out, {x, y});
}

// A cubic curve from the current point (PDF 1.4, 4.4.1): "x1 y1 x2 y2 x3 y3
// c", or the shorter "x1 y1 x3 y3 y" when the second control point is the
// end point (as written, so both forms draw the same curve).
void AppendCurve(std::string& out, double x1, double y1, double x2, double y2, double x3,
                 double y3) {
    std::string second;
    AppendXY(second, x2, y2);
    std::string end;
    AppendXY(end, x3, y3);
    AppendXY(out, x1, y1);
    out += ' ';
    if (second == end) {
        out += end;
        out += " y";
    } else {
        out += second;
        out += ' ';
        out += end;
        out += " c";
    }
}

// Returns the dash array and phase for the "d" operator, in page units, so the dashes do not grow
// with the pen width. Clear and inside-frame styles give an empty view, so AppendStrokeSetup
// writes no "d" and whatever dash is in force stays.
std::string_view DashText(TPenStyle style) {
    switch (style) {
        case TPenStyle::psSolid:
            return "[]0";
        case TPenStyle::psDash:
            return "[16 8]0";
        case TPenStyle::psDot:
            return "[3 4]0";
        case TPenStyle::psDashDot:
            return "[8 4 2 4]0";
        case TPenStyle::psDashDotDot:
            return "[8 4 2 4 2 8]0";
        case TPenStyle::psClear:
        case TPenStyle::psInsideFrame:
            break;
    }
    return {};
}

bool PenStrokes(const TPen& pen) {
    // A zero-width pen fails this test, so RoundRect, PolyShape, PolyBezier, Arc, Pie and Chord
    // skip their outline. Line, Rectangle, Ellipse and Polygon test only PenDraws and still
    // stroke.
    return PageContent::PenDraws(pen) && pen.Width > 0;
}

// The direction of (x, y) seen from (cx, cy) in degrees, counter-clockwise
// from the positive x axis, in [0, 360).
double Direction(double x, double y, double cx, double cy) {
    // The atan of the slope lies in (-90, 90). The right half therefore adds 360 and wraps, and
    // the left half adds 180. For example, offset (1, 1) gives 405 then 45, (1, -1) gives 315, and
    // (-1, 1) gives 135. A point straight above or below gives 90 or 270, and the centre itself
    // gives 270.
    if (x > cx) {
        double d = std::atan((y - cy) / (x - cx)) * 180.0 / std::numbers::pi + 360.0;
        if (d >= 360.0) d -= 360.0;
        return d;
    }
    if (x < cx) return std::atan((y - cy) / (x - cx)) * 180.0 / std::numbers::pi + 180.0;
    return y > cy ? 90.0 : 270.0;
}

// Edges of a pixel rectangle in page points, top above bottom.
struct Edges {
    double L, R, T, B;
};

Edges ConvertEdges(const PageGeometry& g, double x1, double y1, double x2, double y2) {
    // T comes from the smaller pixel y and B from the larger, and L and R likewise from the two x
    // values, so callers may pass the two corners in either order.
    return {g.X(std::min(x1, x2)), g.X(std::max(x1, x2)), g.Y(std::min(y1, y2)),
            g.Y(std::max(y1, y2))};
}

}  // namespace

PageContent::PageContent(PatternNameFn patternName) : patternName_(std::move(patternName)) {}

// This clears the buffer, so any text from an earlier page must be taken out before the call.
// clipDepth_ restarts at 0 and every path flag returns to its starting value.
void PageContent::BeginPage(const PageGeometry& geometry) {
    geometry_ = geometry;
    buffer_.clear();
    clipActive_ = clipPathActive_ = figureClosed_ = false;
    startPending_ = true;
    pathState_ = PathState::None;
    path_.clear();
    clipDepth_ = 0;
}

// ---- shared pieces

void PageContent::AppendStrokeSetup(std::string& out, const TPen& pen) const {
    // Dash, width and stroke colour are written in that order, each followed by a space, so
    // geometry text can follow at once.
    const std::string_view dash = DashText(pen.Style);
    if (!dash.empty()) {
        out += dash;
        out += " d ";
    }
    AppendPDFNumber(out, geometry_.PenWidth(pen.Width));
    out += " w ";
    AppendPDFColor(out, pen.Color);
    out += " RG ";
}

void PageContent::AppendFillSetup(std::string& out, const TBrush& brush) const {
    switch (brush.Style) {
        case TBrushStyle::bsClear:
            return;
        case TBrushStyle::bsSolid:
            AppendPDFColor(out, brush.Color);
            out += " rg ";
            return;
        default:
            // Hatches are uncoloured tiling patterns painted in the brush's
            // colour (PDF 1.4, 4.6.2).
            out += "/CSP cs ";
            AppendPDFColor(out, brush.Color);
            out += " /";
            out += PatternName(brush.Style);
            out += " scn n ";
            return;
    }
}

void PageContent::AppendWrapped(std::string_view s) {
    // Without an active clip, each piece is bracketed in q/Q so its colour, width and dash
    // settings end with it. While a clip is active, the text goes in unbracketed and those
    // settings stay in force for later pieces.
    if (s.empty()) return;
    buffer_ += clipActive_ ? "\r\n" : "\r\nq\r\n";
    buffer_ += s;
    buffer_ += clipActive_ ? "\r\n" : "\r\nQ";
}

void PageContent::AppendPoint(std::string& out, double x, double y) const {
    // Converts from pixels to page points through geometry_; AppendXY does not.
    AppendPDFNumbers(out, {geometry_.X(x), geometry_.Y(y)});
}

bool PageContent::PenDraws(const TPen& pen) {
    return pen.Style != TPenStyle::psClear;
}

bool PageContent::BrushFills(const TBrush* brush) {
    return brush && brush->Style != TBrushStyle::bsClear;
}

// ---- path geometry

void PageContent::PathSeparate() {
    // A space is added only when the last character is not already a space or newline, so tokens
    // never run together and spaces are not doubled.
    if (!path_.empty() && path_.back() != ' ' && path_.back() != '\n') path_ += ' ';
}

void PageContent::PathContinueAt(const TgtPoint& p, std::string_view moveEnd) {
    PathSeparate();
    // A move is written only at the start of a figure or when the point differs from where the
    // last segment ended. For example, lines (0,0)-(5,5) then (5,5)-(9,9) give one "m" and two
    // "l", keeping a single figure.
    if (startPending_ || p != lastPoint_) {
        AppendPoint(path_, p.X, p.Y);
        path_ += moveEnd;
        figureStart_ = p;
        startPending_ = false;
    }
    lastPoint_ = p;
}

void PageContent::PathDone() {
    path_.clear();
    pathState_ = PathState::None;
    startPending_ = true;
    figureClosed_ = false;
}

void PageContent::AppendSeparated(std::string_view s) {
    // Operators must not run into the token before them.
    if (!buffer_.empty() && !s.empty() && s.front() != ' ' && s.front() != '\r') {
        const char last = buffer_.back();
        if (last != ' ' && last != '\n' && last != '\r') buffer_ += kCrLf;
    }
    buffer_ += s;
}

void PageContent::WriteQ(int count, std::string_view text) {
    // A count of zero or below writes nothing. This matters because a clip reset can leave
    // clipDepth_ at -1.
    for (int i = 0; i < count; ++i) buffer_ += text;
}

// ---- shapes

void PageContent::Line(const TPen& pen, double x1, double y1, double x2, double y2) {
    // While a path is collecting, the segment only joins path_; the pen is not used.
    if (Collecting()) {
        PathContinueAt({x1, y1}, " m ");
        AppendPoint(path_, x2, y2);
        path_ += " l ";
        lastPoint_ = {x2, y2};
        return;
    }
    if (!PenDraws(pen)) return;
    // Because this tests PenDraws rather than PenStrokes, a zero-width pen still produces a
    // stroked line.
    std::string s = clipActive_ ? "\r\n" : "\r\nq ";
    AppendStrokeSetup(s, pen);
    AppendPoint(s, x1, y1);
    s += " m ";
    AppendPoint(s, x2, y2);
    s += " l S";
    s += clipActive_ ? "\r\n" : "\r\nQ";
    buffer_ += s;
}

void PageContent::Rectangle(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                            double y2) {
    std::string g;
    // "re" takes a corner plus a width and height. The corner uses the smaller x and the larger y,
    // and the sizes use absolute differences, so (10,20)-(4,8) gives X(4), Y(20) with Width(6),
    // Height(12).
    AppendXY(g, geometry_.X(std::min(x1, x2)), geometry_.Y(std::max(y1, y2)));
    g += ' ';
    AppendXY(g, geometry_.Width(std::abs(x2 - x1)), geometry_.Height(std::abs(y2 - y1)));
    g += " re";
    if (Collecting()) {
        PathSeparate();
        path_ += g;
        // "re" is a closed figure of its own: what follows starts anew.
        startPending_ = true;
        return;
    }
    std::string s;
    // The fill goes first so the outline lies over it. "f" consumes the path, so the geometry is
    // written again for the stroke. With neither a fill nor a stroke, s stays empty and
    // AppendWrapped writes nothing.
    if (BrushFills(brush)) {
        AppendFillSetup(s, *brush);
        s += g;
        s += " f ";
    }
    if (PenDraws(pen)) {
        AppendStrokeSetup(s, pen);
        s += g;
        s += " s";
    }
    AppendWrapped(s);
}

void PageContent::RoundRect(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                            double y2, double x3, double y3) {
    const bool fills = BrushFills(brush);
    const bool strokes = PenStrokes(pen);
    if (!fills && !strokes) return;
    const auto [L, R, T, B] = ConvertEdges(geometry_, x1, y1, x2, y2);
    // Corners larger than the rectangle are cut to it, as the display does.
    const double a = std::min(geometry_.Width(std::abs(x3)) / 2, (R - L) / 2);
    const double b = std::min(geometry_.Height(std::abs(y3)) / 2, (T - B) / 2);
    const double k = Kappa();
    std::string g;
    const auto lineTo = [&g](double x, double y) {
        g += ' ';
        AppendXY(g, x, y);
        g += " l ";
    };
    // Each straight edge is followed by a quarter-ellipse curve, and the last curve ends at this
    // starting point, so the closing "s" adds no visible segment.
    AppendXY(g, L + a, T);
    g += " m ";
    AppendXY(g, R - a, T);
    g += " l ";
    AppendCurve(g, R - a + k * a, T, R, T - b + k * b, R, T - b);
    lineTo(R, B + b);
    AppendCurve(g, R, B + b - k * b, R - a + k * a, B, R - a, B);
    lineTo(L + a, B);
    AppendCurve(g, L + a - k * a, B, L, B + b - k * b, L, B + b);
    lineTo(L, T - b);
    AppendCurve(g, L, T - b + k * b, L + a - k * a, T, L + a, T);
    std::string s;
    if (fills) {
        AppendFillSetup(s, *brush);
        s += g;
        s += " f ";
    }
    if (strokes) {
        AppendStrokeSetup(s, pen);
        s += g;
        s += " s";
    }
    AppendWrapped(s);
}

void PageContent::Ellipse(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                          double y2) {
    const bool fills = BrushFills(brush);
    // This tests PenDraws, unlike RoundRect, so a zero-width pen still strokes the outline.
    const bool draws = PenDraws(pen);
    if (!fills && !draws) return;
    const auto [L, R, T, B] = ConvertEdges(geometry_, x1, y1, x2, y2);
    const double cx = (L + R) / 2, cy = (T + B) / 2;
    const double rx = (R - L) / 2, ry = (T - B) / 2;
    const double k = Kappa();
    std::string g;
    AppendXY(g, cx, T);
    g += " m ";
    AppendCurve(g, cx + k * rx, T, R, cy + k * ry, R, cy);
    g += ' ';
    AppendCurve(g, R, cy - k * ry, cx + k * rx, B, cx, B);
    g += ' ';
    AppendCurve(g, cx - k * rx, B, L, cy - k * ry, L, cy);
    g += ' ';
    AppendCurve(g, L, cy + k * ry, cx - k * rx, T, cx, T);
    std::string s;
    if (fills) {
        AppendFillSetup(s, *brush);
        s += g;
        s += " f ";
    }
    if (draws) {
        AppendStrokeSetup(s, pen);
        s += g;
        s += " s";
    }
    AppendWrapped(s);
}

void PageContent::Polygon(std::span<const TgtPoint> points, const TBrush* brush, const TPen& pen,
                          bool isPolygon) {
    if (points.empty()) return;
    // While collecting, the points join path_ as open lines whatever isPolygon says; the brush and
    // pen are not used.
    if (Collecting()) {
        PathContinueAt(points[0], " m ");
        for (const TgtPoint& p : points.subspan(1)) {
            AppendPoint(path_, p.X, p.Y);
            path_ += " l ";
        }
        lastPoint_ = points.back();
        return;
    }
    std::string g;
    AppendPoint(g, points[0].X, points[0].Y);
    g += " m ";
    for (const TgtPoint& p : points.subspan(1)) {
        AppendPoint(g, p.X, p.Y);
        g += " l ";
    }
    const bool draws = PenDraws(pen);
    std::string s;
    if (isPolygon) {
        const bool fills = BrushFills(brush);
        if (!fills && !draws) return;
        // Both setups precede the single path, because "b" fills and strokes that path with one
        // operator.
        if (fills) AppendFillSetup(s, *brush);
        if (draws) AppendStrokeSetup(s, pen);
        s += g;
        // "b" and "s" close the figure first: "B" and "S" would leave the
        // edge back to the first point unstroked.
        s += fills && draws ? " b " : fills ? " f " : " s ";
    } else {
        if (!draws) return;
        AppendStrokeSetup(s, pen);
        s += g;
        s += " S ";
    }
    AppendWrapped(s);
}

void PageContent::PolyShape(const engine::TgtPolyShapeItem& item, bool isPolygon) {
    // The first non-null shape supplies the pen and brush for every shape in the item.
    const engine::TgtShapeItem* first = nullptr;
    for (const auto& shape : item.Shapes) {
        if (shape) {
            first = shape.get();
            break;
        }
    }
    if (!first) return;
    const TPen& pen = first->Pen;
    const TBrush* brush = first->Brush ? &*first->Brush : nullptr;
    const bool filled = isPolygon && BrushFills(brush);
    const bool strokes = PenStrokes(pen);
    if (!filled && !strokes) return;
    std::string g;
    for (const auto& shape : item.Shapes) {
        if (!shape || shape->Points.empty()) continue;
        const std::vector<TgtPoint>& pts = shape->Points;
        AppendPoint(g, pts[0].X, pts[0].Y);
        g += " m ";
        for (std::size_t i = 1; i < pts.size(); ++i) {
            AppendPoint(g, pts[i].X, pts[i].Y);
            g += " l ";
        }
        if (isPolygon) {
            AppendPoint(g, pts[0].X, pts[0].Y);
            g += " l ";
        }
    }
    if (g.empty()) return;
    std::string s;
    AppendStrokeSetup(s, pen);
    if (filled) {
        // One path painted once: filled, and outlined when the pen draws
        // (the lists already return to their first points).
        if (brush->Style == TBrushStyle::bsSolid) {
            AppendPDFColor(s, brush->Color);
            s += " rg";
        } else {
            s += "/CSP cs ";
            AppendPDFColor(s, brush->Color);
            s += " /";
            s += PatternName(brush->Style);
            s += " scn n";
        }
        s += kCrLf;
        s += g;
        s += kCrLf;
        // Both operators use the even-odd rule, so an area covered by two shapes is left unfilled.
        s += strokes ? "B*" : "f*";
    } else {
        s += g;
        s += kCrLf;
        s += "S";
    }
    AppendWrapped(s);
}

void PageContent::PolyPolygon(const engine::TgtPolyPolygonItem& item) {
    std::string g;
    std::size_t at = 0;
    // PointCounts is read from index 1 up to PolygonCount, so index 0 is never used. The points
    // are taken in sequence, and reading stops once they run out even if the counts ask for more.
    for (int i = 1; i <= item.PolygonCount(); ++i) {
        const int count = item.PointCounts[static_cast<std::size_t>(i)];
        for (int j = 0; j < count && at < item.Points.size(); ++j, ++at) {
            AppendPoint(g, item.Points[at].X, item.Points[at].Y);
            g += j == 0 ? " m " : " l ";
            g += kCrLf;
        }
    }
    g += kCrLf;
    std::string s(kCrLf);
    // Only a fill is written here; the pen plays no part. AlternateFill chooses even-odd filling
    // ("f*") over nonzero winding ("f").
    if (item.Brush && item.Brush->Style != TBrushStyle::bsClear) {
        const TBrush& brush = *item.Brush;
        if (brush.Style == TBrushStyle::bsSolid) {
            AppendPDFColor(s, brush.Color);
            s += " rg";
        } else {
            s += "/CSP cs ";
            AppendPDFColor(s, brush.Color);
            s += " /";
            s += PatternName(brush.Style);
            s += " scn n";
        }
        s += kCrLf;
        s += g;
        s += kCrLf;
        s += item.AlternateFill ? "f*" : "f";
    }
    AppendWrapped(s);
}

void PageContent::PolyBezier(std::span<const TgtPoint> points, const TPen& pen) {
    if (points.empty()) return;
    const bool collecting = Collecting();
    // Painting needs at least four points: a start plus one curve. While collecting, even a single
    // point is accepted, as a move.
    if (!collecting && (points.size() <= 3 || !PenStrokes(pen))) return;
    std::string g;
    if (collecting) {
        PathContinueAt(points[0], " m ");
    } else {
        AppendPoint(g, points[0].X, points[0].Y);
        g += " m ";
    }
    std::string& out = collecting ? path_ : g;
    std::size_t i = 1;
    // Points come in triples after the start, and any after the last full triple are dropped. For
    // example, with 6 points only points 1 to 3 form a curve.
    for (; i + 2 < points.size(); i += 3) {
        const TgtPoint &c1 = points[i], &c2 = points[i + 1], &e = points[i + 2];
        AppendCurve(out, geometry_.X(c1.X), geometry_.Y(c1.Y), geometry_.X(c2.X), geometry_.Y(c2.Y),
                    geometry_.X(e.X), geometry_.Y(e.Y));
        out += ' ';
    }
    if (collecting) {
        // After the loop i is 1 + 3n, so this is the end of the last full curve, or points[0] when
        // there is none.
        lastPoint_ = points[i - 1];
        return;
    }
    std::string s;
    AppendStrokeSetup(s, pen);
    s += g;
    s += "S";
    AppendWrapped(s);
}

void PageContent::Arc(const TPen& pen, double x1, double y1, double x2, double y2, double x3,
                      double y3, double x4, double y4) {
    if (!PenStrokes(pen)) return;
    std::string s;
    AppendStrokeSetup(s, pen);
    s += ArcText(pen, x1, y1, x2, y2, x3, y3, x4, y4);
    s += " S";
    AppendWrapped(s);
}

void PageContent::Pie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                      double y2, double x3, double y3, double x4, double y4) {
    std::string p = ArcText(pen, x1, y1, x2, y2, x3, y3, x4, y4);
    const auto [L, R, T, B] = ConvertEdges(geometry_, x1, y1, x2, y2);
    p += ' ';
    // The centre of the bounding box is already in page points, so AppendXY is used rather than
    // AppendPoint.
    AppendXY(p, (L + R) / 2, (T + B) / 2);
    p += " l";
    PaintClosedArc(pen, brush, p);
}

void PageContent::Chord(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                        double y2, double x3, double y3, double x4, double y4) {
    PaintClosedArc(pen, brush, ArcText(pen, x1, y1, x2, y2, x3, y3, x4, y4));
}

void PageContent::PaintClosedArc(const TPen& pen, const TBrush* brush, std::string_view p) {
    const bool fills = BrushFills(brush);
    const bool strokes = PenStrokes(pen);
    if (!fills && !strokes) return;
    // "f" and "s" close the figure: the chord's line, or the pie's line
    // back from the centre.
    std::string s;
    if (fills) {
        AppendFillSetup(s, *brush);
        s += p;
        s += " f ";
    }
    if (strokes) {
        AppendStrokeSetup(s, pen);
        s += p;
        s += " s";
    }
    AppendWrapped(s);
}

std::string PageContent::ArcText(const TPen& pen, double x1, double y1, double x2, double y2,
                                 double x3, double y3, double x4, double y4) const {
    std::string a;
    if (PenDraws(pen)) AppendStrokeSetup(a, pen);
    const auto [L, R, T, B] = ConvertEdges(geometry_, x1, y1, x2, y2);
    const double cx = (L + R) / 2, cy = (T + B) / 2;
    const double rx = (R - L) / 2, ry = (T - B) / 2;
    const auto at = [&](double degrees) {
        return TgtPoint{cx + rx * std::cos(Radians(degrees)), cy + ry * std::sin(Radians(degrees))};
    };
    const double phi1 = Direction(geometry_.X(x3), geometry_.Y(y3), cx, cy);
    // The sweep runs counter-clockwise from the first radial to the second. For example, phi1 =
    // 300 and phi2 = 30 raise phi2 to 390, a sweep of 90. Equal angles leave only the move.
    double phi2 = Direction(geometry_.X(x4), geometry_.Y(y4), cx, cy);
    while (phi2 < phi1) phi2 += 360.0;
    const TgtPoint start = at(phi1);
    AppendXY(a, start.X, start.Y);
    a += " m";
    // Counter-clockwise on the page, in pieces of at most 90 degrees, each
    // one cubic curve.
    const auto piece = [&](double from, double to) {
        const double d = Radians(to - from);
        // This is the control-point fraction for an arc of angle d; for d = 90 degrees it gives
        // 4/3 (1 - 0.7071) / 0.7071, about 0.5523, matching Kappa. The controls lie along the
        // tangents at each end, scaled by rx and ry.
        const double m = 4.0 / 3.0 * (1.0 - std::cos(d / 2)) / std::sin(d / 2);
        const double ca = std::cos(Radians(from)), sa = std::sin(Radians(from));
        const double cb = std::cos(Radians(to)), sb = std::sin(Radians(to));
        a += ' ';
        AppendCurve(a, cx + rx * (ca - m * sa), cy + ry * (sa + m * ca), cx + rx * (cb + m * sb),
                    cy + ry * (sb - m * cb), cx + rx * cb, cy + ry * sb);
    };
    double phi = phi1;
    // The epsilon keeps rounding from producing an extra sliver. A sweep of 200 degrees gives
    // pieces of 90, 90 and 20, while 180.0000000001 gives just two pieces.
    while (phi2 - phi > 90.0 + kSweepEpsilon) {
        piece(phi, phi + 90.0);
        phi += 90.0;
    }
    if (phi2 - phi > kSweepEpsilon) piece(phi, phi2);
    return a;
}

void PageContent::PolyDraw(const engine::TgtPolyDrawItem& item) {
    // Outside a path bracket the whole item is ignored.
    if (!Collecting()) return;
    const std::size_t n = std::min(item.Types.size(), item.Points.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t type = item.Types[i];
        const TgtPoint& p = item.Points[i];
        // Unlike PathContinueAt, a move here is always written, even when it repeats the current
        // point.
        if ((type & ~kPtCloseFigure) == kPtMoveTo) {
            PathSeparate();
            AppendPoint(path_, p.X, p.Y);
            path_ += " m \r\n";
            figureStart_ = lastPoint_ = p;
            startPending_ = false;
        } else if ((type & kPtBezierTo) != 0) {
            if (i + 2 >= n) break;  // an incomplete curve draws nothing
            // With no current point, the figure first moves to the curve's first control point,
            // and the curve starts there.
            if (startPending_) PathContinueAt(p, " m \r\n");
            PathSeparate();
            const TgtPoint &c2 = item.Points[i + 1], &e = item.Points[i + 2];
            AppendCurve(path_, geometry_.X(p.X), geometry_.Y(p.Y), geometry_.X(c2.X),
                        geometry_.Y(c2.Y), geometry_.X(e.X), geometry_.Y(e.Y));
            path_ += ' ';
            lastPoint_ = e;
            // figureClosed_ is one flag for the whole path, so a close bit on any figure makes the
            // paint operators, and SelectClip's closing line, treat the path as closed.
            if ((item.Types[i + 2] & kPtCloseFigure) != 0) figureClosed_ = true;
            i += 2;
        } else if ((type & kPtLineTo) != 0) {
            if (startPending_) {
                // No current point to draw from: the line starts the figure.
                PathContinueAt(p, " m \r\n");
            } else {
                PathSeparate();
                AppendPoint(path_, p.X, p.Y);
                path_ += " l \r\n";
                lastPoint_ = p;
            }
            if ((type & kPtCloseFigure) != 0) figureClosed_ = true;
        }
    }
}

// ---- path brackets

void PageContent::PathPaint(const engine::TgtPathItem& item, std::string_view op) {
    if (path_.empty()) {
        // Painting operators need a current path; an empty bracket paints
        // nothing.
        PathDone();
        return;
    }
    // A missing pen or brush counts as clear.
    const TPen pen = item.Pen.value_or(engine::ClearPen());
    const TBrush brush = item.Brush.value_or(engine::ClearBrush());
    std::string s;
    // With a clear pen, only the brush colour is set, even when the brush is clear as well. A
    // hatched brush here fills with its plain colour, and no pattern is selected.
    if (pen.Style == TPenStyle::psClear) {
        AppendPDFColor(s, brush.Color);
        s += " rg";
        s += kCrLf;
    } else if (brush.Style == TBrushStyle::bsClear) {
        AppendStrokeSetup(s, pen);
        s += kCrLf;
    } else {
        AppendStrokeSetup(s, pen);
        AppendPDFColor(s, brush.Color);
        s += " rg ";
        s += kCrLf;
    }
    s += path_;
    if (s.back() != ' ' && s.back() != '\n') s += ' ';
    s += op;
    // The painted path goes in without a q/Q bracket, so its colours and width stay in force after
    // it.
    AppendSeparated(s);
    PathDone();
}

void PageContent::Path(const engine::TgtPathItem& item) {
    using engine::TgtPathOperation;
    switch (item.Operation) {
        case TgtPathOperation::Begin:
            // A new bracket discards a path that was never painted.
            path_.clear();
            figureClosed_ = false;
            pathState_ = PathState::Collecting;
            startPending_ = true;
            return;
        case TgtPathOperation::End:
            // path_ is kept after End, for a later Fill, Stroke, StrokeAndFill or SelectClip.
            if (Collecting()) pathState_ = PathState::Ended;
            return;
        case TgtPathOperation::CloseFigure:
            if (Collecting()) figureClosed_ = true;
            return;
        case TgtPathOperation::Abort:
            buffer_ += " n \r\n";
            PathDone();
            return;
        case TgtPathOperation::Fill:
            PathPaint(item, item.AlternateFill ? "h f*" : "h f");
            return;
        case TgtPathOperation::StrokeAndFill: {
            const bool penClear = !item.Pen || item.Pen->Style == TPenStyle::psClear;
            const bool brushClear = !item.Brush || item.Brush->Style == TBrushStyle::bsClear;
            std::string_view op;
            // Lower-case operators close the figure first, and the starred ones use even-odd
            // filling. For example, a drawing pen, a solid brush, AlternateFill and a closed
            // figure give "b*".
            if (penClear) {
                op = item.AlternateFill ? "f*" : figureClosed_ ? "f" : "F";
            } else if (brushClear) {
                op = figureClosed_ ? "s" : "S";
            } else if (item.AlternateFill) {
                op = figureClosed_ ? "b*" : "B*";
            } else {
                op = figureClosed_ ? "b" : "B";
            }
            PathPaint(item, op);
            return;
        }
        case TgtPathOperation::Stroke:
            PathPaint(item, figureClosed_ ? "s" : "S");
            return;
        case TgtPathOperation::SelectClip: {
            if (path_.empty() || (item.Mode != kRgnAnd && item.Mode != kRgnCopy)) {
                // Nothing to clip to, or a combination PDF clipping cannot
                // express: the clip stays as it is.
                PathDone();
                return;
            }
            // Only the start of the last figure is known, so only that figure gets an explicit
            // closing line.
            if (figureClosed_) {
                PathSeparate();
                AppendPoint(path_, figureStart_.X, figureStart_.Y);
                path_ += " l ";
            }
            std::string s;
            // The first path clip pushes no save and leaves clipDepth_ unchanged. After that, a
            // copy restores and reopens the current save, replacing the clip at the same depth,
            // while an intersect pushes one more save.
            if (clipPathActive_) {
                if (item.Mode == kRgnCopy && clipDepth_ >= 0) {
                    s += "\r\n Q q \r\n";
                } else {
                    // Intersect saves the clip in force; a copy after a
                    // reset has nothing left to restore.
                    s += "\r\n q \r\n";
                    ++clipDepth_;
                }
            } else {
                s += kCrLf;
            }
            s += path_;
            // "W*" clips with the even-odd rule, and "n" ends the path without painting it.
            s += " W* n \r\n";
            buffer_ += s;
            clipPathActive_ = clipActive_ = true;
            PathDone();
            return;
        }
    }
}

// ---- clipping

void PageContent::Clip(const engine::TgtClipItem& item) {
    if (item.Reset) {
        if (clipActive_) {
            // Every save the clips made is restored; a clip selected from a
            // path sits in the page's own save, which goes too (the end of
            // the metafile gives it back).
            const int restores = std::max(clipDepth_, 1);
            WriteQ(restores, " Q \r\n");
            // For example, depth 2 gives two Q and leaves 0, while depth 0 (only a path clip)
            // gives one Q and leaves -1. clipPathActive_ stays set, so EndOfMetafile still
            // accounts for the page's save.
            clipDepth_ -= restores;
            clipActive_ = false;
        }
        return;
    }
    if (item.Rects.empty()) return;
    // With no clip active, one or more rectangles in And or Copy mode set a clip. With a clip
    // active, only And mode with at least two rectangles does, so a single And rectangle is then
    // ignored.
    const bool sets = clipActive_ ? item.Mode == kRgnAnd && item.Rects.size() >= 2
                                  : item.Mode == kRgnAnd || item.Mode == kRgnCopy;
    if (!sets) return;
    // The first of several rectangles is the region's bounds.
    const std::size_t from = item.Rects.size() >= 2 ? 1 : 0;
    // Each rectangle becomes its own closed subpath. Under "W*", an area covered by two rectangles
    // falls outside the clip. The "q" here is the save counted by ++clipDepth_.
    std::string s = " q ";
    for (std::size_t i = from; i < item.Rects.size(); ++i) {
        const gdi::Rect& r = item.Rects[i];
        AppendPoint(s, r.left, r.top);
        s += " m \r\n";
        AppendPoint(s, r.right, r.top);
        s += " l \r\n";
        AppendPoint(s, r.right, r.bottom);
        s += " l \r\n";
        AppendPoint(s, r.left, r.bottom);
        s += " l \r\n";
        AppendPoint(s, r.left, r.top);
        s += " l \r\n";
    }
    s += " W* n \r\n";
    buffer_ += s;
    clipActive_ = true;
    ++clipDepth_;
}

void PageContent::FinishPage() {
    // Only the counted clip saves are popped; clipPathActive_ is left as it is, and a depth at or
    // below zero writes nothing.
    WriteQ(clipDepth_, " Q ");
    clipDepth_ = 0;
    clipActive_ = false;
}

void PageContent::EndOfMetafile(const engine::TgtEOFItem&) {
    if (clipPathActive_) {
        // Down through the page's own save (a path clip lives in it), then
        // that save again for the page's closing restore.
        WriteQ(clipDepth_ + 1, " Q ");
        buffer_ += " q ";
    } else {
        WriteQ(clipDepth_, " Q ");
    }
    clipDepth_ = 0;
    clipActive_ = clipPathActive_ = false;
}

}  // namespace lumetra::pdf
