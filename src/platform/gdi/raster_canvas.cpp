/*
 * Draws a Canvas's GDI-style primitives onto a Cairo image surface held in RGB24 or ARGB32 words:
 * text runs, pattern and DIB blits, shapes, lines and polylines. Each primitive first calls
 * PrepareClip, which rebuilds the Cairo clip from the DC state's rectangles only after a
 * clip-changing state change has set clipDirty_. It then builds a Mapping from the canvas's
 * logical-to-device transform. An axial mapping gets GDI's whole-pixel rounding; any other mapping
 * is drawn through the matrix without pixel rules. Cairo drawing runs inside a PaintScope that
 * saves and restores the context. Other raster operations go through RopPixels, which rewrites
 * pixel words between a flush and a mark-dirty. Pixel, Alpha and ToBitmap flush first and
 * unpremultiply ARGB words.
 */
#include "platform/gdi/raster_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/gdi/detail/raster_cairo.h"
#include "platform/gdi/detail/raster_paint.h"
#include "platform/gdi/font_system.h"

namespace lumetra::gdi {

namespace {

using detail::BrushTile;
using detail::CairoContext;
using detail::Mix;
using detail::PatternPtr;
using detail::PenShape;
using detail::PixelWord;
using detail::SurfacePtr;

// Farther than this (pixels) from the origin Cairo's 24.8 fixed-point
// coordinates would overflow.
constexpr double kMaxCoord = 4194304.0;
// Keeps only the 0x00BBGGRR bytes of a ColorRef before it becomes a Cairo colour, so 0x010000FF
// paints as pure red.
constexpr ColorRef kColorMask = 0x00FFFFFF;
// Raster operation index bytes, compared with what detail::RopIndex returns; kRopDest leaves the
// destination as it is, so PatternBlt returns at once for it, while the other four are drawn with
// plain Cairo fills.
constexpr std::uint8_t kRopPatCopy = 0xF0, kRopSrcCopy = 0xCC, kRopDest = 0xAA,
                       kRopBlackness = 0x00, kRopWhiteness = 0xFF;

// NaN becomes 0 because std::clamp gives no defined answer for it; infinities and huge values end
// at the nearest of -kMaxCoord and kMaxCoord.
double ClampCoord(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, -kMaxCoord, kMaxCoord);
}

// GDI's rounding of device coordinates: to the nearest pixel, halves up.
double RoundPx(double v) {
    // Halves go toward positive infinity: 2.5 becomes 3 and -2.5 becomes -2.
    return std::floor(v + 0.5);
}

struct Vec {
    double x = 0;
    double y = 0;
};

// The canvas's logical -> device map as a Cairo matrix.
struct Mapping {
    // Logical to device: xx and yx are the image of the logical x unit, xy and yy that of the y
    // unit, x0 and y0 that of the origin.
    cairo_matrix_t m{};
    bool usable = false;  // finite and invertible
    bool axial = false;   // no rotation or shear: boxes stay boxes
    // The sign tells whether the map mirrors; DoShape uses it to pick the direction arcs run in
    // box space.
    double det = 1;
    // The square root of the determinant's magnitude: scaling x by 2 and y by 8 gives det 16 and
    // scale 4; pen widths are scaled by it.
    double scale = 1;  // how much a logical length grows, on average

    Vec Apply(double x, double y) const {
        double dx = x, dy = y;
        cairo_matrix_transform_point(&m, &dx, &dy);
        return {ClampCoord(dx), ClampCoord(dy)};
    }
    // Whole device pixels, as GDI converts coordinates.
    Vec Round(double x, double y) const {
        const Vec v = Apply(x, y);
        return {RoundPx(v.x), RoundPx(v.y)};
    }
};

// Reads the map off three probe points, which holds for an affine transform. Example: (0,0) to
// (10,20), (1,0) to (12,20) and (0,1) to (10,23) give xx 2, yx 0, xy 0, yy 3 and offset (10,20).
Mapping MappingOf(const Canvas& canvas) {
    const PointF o = canvas.LogicalToDevice(0, 0);
    const PointF px = canvas.LogicalToDevice(1, 0);
    const PointF py = canvas.LogicalToDevice(0, 1);
    Mapping map;
    cairo_matrix_init(&map.m, px.x - o.x, px.y - o.y, py.x - o.x, py.y - o.y, o.x, o.y);
    const cairo_matrix_t& m = map.m;
    map.det = m.xx * m.yy - m.yx * m.xy;
    // A primitive returns early on an unusable map; RopPixels and DoStretchDIBits invert the
    // matrix, which needs a finite, non-zero determinant.
    map.usable = std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) &&
                 std::isfinite(m.yy) && std::isfinite(m.x0) && std::isfinite(m.y0) &&
                 std::isfinite(map.det) && map.det != 0;
    // With no cross terms a logical box maps to a device box, so whole-pixel rounding applies; any
    // rotation or shear clears it.
    map.axial = m.yx == 0 && m.xy == 0;
    map.scale = std::sqrt(std::abs(map.det));
    return map;
}

// Always opaque: the ColorRef's bytes become Cairo's 0..1 channels, 255 giving 1.0.
void SetColor(cairo_t* cr, ColorRef c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Only the difference, multiply and screen blends become Cairo operators; every other mix draws
// with OVER, its colour already given by detail::MixedColor.
cairo_operator_t OperatorOf(const Mix& mix) {
    switch (mix.blend) {
        case Mix::Blend::Difference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case Mix::Blend::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case Mix::Blend::Screen:
            return CAIRO_OPERATOR_SCREEN;
        default:
            return CAIRO_OPERATOR_OVER;
    }
}

// A Cairo surface holding a brush's tile, repeated from device (0, 0).
PatternPtr TilePattern(const BrushTile& tile) {
    // ARGB32 so a hatch's transparent background survives; a failed surface gives no pattern, and
    // SetBrush then leaves the source unchanged.
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tile.width, tile.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Flush before writing the pixel memory directly and mark it dirty afterwards, so Cairo
    // neither overwrites nor ignores the copied words.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < tile.height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        // The tile words go in as they are, so Cairo reads them as its premultiplied ARGB words;
        // rows are tile.width words apart in the tile and stride bytes apart on the surface.
        std::copy_n(tile.pixels.begin() + static_cast<std::ptrdiff_t>(y) * tile.width, tile.width,
                    row);
    }
    cairo_surface_mark_dirty(surface.get());
    PatternPtr pattern(cairo_pattern_create_for_surface(surface.get()));
    // With an identity pattern matrix the tile repeats from device (0, 0), the same alignment
    // RopPixels gets from BrushTile::At(x, y); nearest filtering keeps every tile pixel sharp.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
    return pattern;
}

// Makes a brush the source, painted with the mix's operator.
void SetBrush(cairo_t* cr, const BrushTile& tile, const Mix& mix) {
    cairo_set_operator(cr, OperatorOf(mix));
    // A mix that yields plain black or white ignores the brush's colours, so even a patterned
    // brush becomes one flat source colour.
    const bool plain = mix.colour == Mix::Colour::Black || mix.colour == Mix::Colour::White;
    if (tile.solid || plain) {
        SetColor(cr, detail::MixedColor(mix, tile.color));
        return;
    }
    // A pattern keeps its colours; inverting mixes are not applied to it.
    const PatternPtr pattern = TilePattern(tile);
    if (pattern) cairo_set_source(cr, pattern.get());
}

// Strokes the current path with a dashed pen, only where it can show.
// Cairo lays out every dash of a path, on the surface or not, so a far
// reaching path would cost millions of dashes: the path is flattened, cut
// to the surface (widened by the pen), and each visible piece is stroked
// with the dash offset it has along the whole path.
void StrokeVisibleDashes(cairo_t* cr, const PenShape& pen) {
    // Flattening turns curves into line segments, so the clipping below only has to cut straight
    // lines.
    const std::unique_ptr<cairo_path_t, decltype(&cairo_path_destroy)> flat(
        cairo_copy_path_flat(cr), &cairo_path_destroy);
    // The current path is cleared because the visible pieces are rebuilt and stroked one by one.
    cairo_new_path(cr);
    if (!flat || flat->status != CAIRO_STATUS_SUCCESS) return;
    cairo_surface_t* target = cairo_get_target(cr);
    // Widening the surface by the pen width plus two pixels keeps caps, joins and dashes that
    // begin just off the edge.
    const double margin = pen.width + 2;
    const double minX = -margin, minY = -margin;
    const double maxX = cairo_image_surface_get_width(target) + margin;
    const double maxY = cairo_image_surface_get_height(target) + margin;
    // One repeat of the dash pattern; each piece's offset is reduced modulo it.
    double period = 0;
    for (double d : pen.dashes) period += d;

    struct Piece {
        std::vector<Vec> points;
        double offset = 0;  // along the whole subpath
        bool closed = false;
    };
    std::vector<Piece> pieces;
    // True while the last visible segment reached its own end point, so the next segment may
    // extend that piece.
    bool open = false;  // the last piece continues at the current point
    Vec start, current;
    double length = 0;
    // Lets a closing segment tell whether the subpath produced exactly one piece.
    std::size_t subpathFirst = 0;  // index of the subpath's first piece
    bool wholeSubpath = true;      // every segment so far fully visible

    // Adds the visible part of one segment to the pieces and always adds the segment's whole
    // length, visible or not, so later dash offsets stay right.
    const auto segment = [&](Vec a, Vec b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::hypot(dx, dy);
        // Liang-Barsky: the part of a..b inside the rectangle.
        double t0 = 0, t1 = 1;
        // p is the segment's component toward an edge and q the distance from a to it. With p zero
        // the segment runs parallel, visible only on the inner side. Entering edges raise t0 and
        // leaving edges lower t1. Example: a (-10,5), b (10,5), minX -3 gives edge(-20, -7), r
        // 0.35, so the part starts at x -3.
        const auto edge = [&](double p, double q) {
            if (p == 0) return q >= 0;
            const double r = q / p;
            if (p < 0) {
                if (r > t1) return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0) return false;
                t1 = std::min(t1, r);
            }
            return true;
        };
        const bool visible = edge(-dx, a.x - minX) && edge(dx, maxX - a.x) &&
                             edge(-dy, a.y - minY) && edge(dy, maxY - a.y);
        // A hidden segment, or one whose clipped span is empty, breaks the chain; the next visible
        // part starts a new piece.
        if (!visible || t0 > t1) {
            wholeSubpath = false;
            open = false;
        } else {
            const Vec from{a.x + t0 * dx, a.y + t0 * dy}, to{a.x + t1 * dx, a.y + t1 * dy};
            // A segment extends the previous piece only if that piece ran to its end and this one
            // starts at its own start. Otherwise a new piece starts, with the path length up to
            // where it enters: after 100 units, entering a 40-long segment at t0 0.25 gives offset
            // 110.
            if (!(open && t0 == 0)) {
                pieces.push_back({{from}, length + t0 * len, false});
            }
            pieces.back().points.push_back(to);
            // Only a segment that reaches its end leaves the piece open for the next one.
            open = t1 == 1;
            if (t0 > 0 || t1 < 1) wholeSubpath = false;
        }
        length += len;
    };

    // Cairo path data is a header followed by its points; header.length steps over both.
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t& head = flat->data[i];
        switch (head.header.type) {
            case CAIRO_PATH_MOVE_TO:
                start = current = {flat->data[i + 1].point.x, flat->data[i + 1].point.y};
                // Dash offsets count from each subpath's start, and a new subpath may begin a new
                // chain of pieces.
                length = 0;
                open = false;
                subpathFirst = pieces.size();
                wholeSubpath = true;
                break;
            case CAIRO_PATH_LINE_TO: {
                const Vec p{flat->data[i + 1].point.x, flat->data[i + 1].point.y};
                segment(current, p);
                current = p;
                break;
            }
            case CAIRO_PATH_CLOSE_PATH:
                // The closing edge back to the start is stroked like any other line segment.
                segment(current, start);
                current = start;
                // A closed figure wholly on view keeps its joins all round.
                if (wholeSubpath && pieces.size() == subpathFirst + 1) {
                    pieces.back().closed = true;
                    // That piece's last point repeats its first, so it is dropped and
                    // cairo_close_path draws the join there instead of two caps.
                    pieces.back().points.pop_back();
                }
                open = false;
                break;
            default:
                break;
        }
    }
    // Each piece is a path of its own, stroked with the dash offset it has along the whole
    // subpath, so dashes fall as they would on the unclipped path.
    for (const Piece& piece : pieces) {
        cairo_new_path(cr);
        cairo_move_to(cr, piece.points[0].x, piece.points[0].y);
        for (std::size_t i = 1; i < piece.points.size(); ++i)
            cairo_line_to(cr, piece.points[i].x, piece.points[i].y);
        if (piece.closed) cairo_close_path(cr);
        cairo_set_dash(cr, pen.dashes.data(), static_cast<int>(pen.dashes.size()),
                       std::fmod(piece.offset, period));
        cairo_stroke(cr);
    }
    // Clears the dash so later strokes on this context are solid.
    cairo_set_dash(cr, nullptr, 0, 0);
}

// Strokes the current path with a pen: the gaps of a styled pen first in
// the background colour when the background mode is OPAQUE.
void StrokePath(cairo_t* cr, const PenShape& pen, const Mix& mix, const DcState& state) {
    // The width is already in device pixels, scaled by detail::MakePenShape.
    cairo_set_line_width(cr, pen.width);
    switch (pen.cap) {
        case PenShape::Cap::Flat:
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            break;
        case PenShape::Cap::Square:
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
            break;
        default:
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            break;
    }
    switch (pen.join) {
        case PenShape::Join::Bevel:
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
            break;
        case PenShape::Join::Miter:
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            // Thin pens use a fixed miter limit of 10; wider ones use the DC state's limit.
            cairo_set_miter_limit(cr, pen.thin ? 10.0 : state.miterLimit);
            break;
        default:
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            break;
    }
    cairo_set_operator(cr, OperatorOf(mix));
    // A solid pen is a single stroke in the mixed pen colour.
    if (pen.dashes.empty()) {
        SetColor(cr, detail::MixedColor(mix, pen.color));
        cairo_stroke(cr);
        return;
    }
    // With an opaque background the whole path is first stroked in the background colour. The path
    // is kept because StrokeVisibleDashes flattens the current path, and its dashes then overdraw
    // in the pen colour, leaving the gaps in the background colour.
    if (state.bkMode == OPAQUE) {
        SetColor(cr, detail::MixedColor(mix, state.bkColor));
        cairo_stroke_preserve(cr);
    }
    SetColor(cr, detail::MixedColor(mix, pen.color));
    StrokeVisibleDashes(cr, pen);
}

// Builds a path in some space ("box space") that an optional matrix maps
// to the device; points are clamped on the device.
class PathBuilder {
  public:
    // A null matrix means box space is device space.
    PathBuilder(cairo_t* cr, const cairo_matrix_t* through) : cr_(cr), through_(through) {}

    void Move(double x, double y) {
        const Vec p = Map(x, y);
        cairo_move_to(cr_, p.x, p.y);
    }
    void Line(double x, double y) {
        const Vec p = Map(x, y);
        cairo_line_to(cr_, p.x, p.y);
    }
    void Curve(double x1, double y1, double x2, double y2, double x3, double y3) {
        const Vec a = Map(x1, y1), b = Map(x2, y2), c = Map(x3, y3);
        cairo_curve_to(cr_, a.x, a.y, b.x, b.y, c.x, c.y);
    }
    void Close() { cairo_close_path(cr_); }

  private:
    Vec Map(double x, double y) const {
        // Every point is mapped and then clamped, so no coordinate handed to Cairo can overflow
        // its fixed-point range.
        if (through_ != nullptr) cairo_matrix_transform_point(through_, &x, &y);
        return {ClampCoord(x), ClampCoord(y)};
    }

    cairo_t* cr_;
    const cairo_matrix_t* through_;
};

// An elliptic arc as Bézier segments of at most a quarter turn, from
// parametric angle a0 by `sweep` radians (positive: clockwise with y down).
void AppendArc(PathBuilder& path, double cx, double cy, double rx, double ry, double a0,
               double sweep, bool connect) {
    // Quarter turns at most, so each Bézier stays close to the ellipse; the small epsilon stops an
    // exact quarter or full turn from gaining an extra segment through rounding. A full turn gives
    // 4 segments of pi/2.
    const int segments =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / segments;
    // The handle length for a circular arc of angle step, scaled by rx and ry for the ellipse: for
    // pi/2 it is 4/3 tan(pi/8), about 0.5523.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    const double sx = cx + rx * std::cos(a), sy = cy + ry * std::sin(a);
    // Connecting draws a line from the current point to the arc's start, as round-rectangle
    // corners and a pie's radial need; otherwise the arc opens a new subpath.
    if (connect)
        path.Line(sx, sy);
    else
        path.Move(sx, sy);
    for (int i = 0; i < segments; ++i) {
        const double b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        // The controls step from each end along the tangent (-sin, cos) by k, forward at the start
        // and backward at the end.
        path.Curve(cx + rx * (ca - k * sa), cy + ry * (sa + k * ca), cx + rx * (cb + k * sb),
                   cy + ry * (sb - k * cb), cx + rx * cb, cy + ry * sb);
        a = b;
    }
}

struct BoxF {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The outline of a shape in box space. counterClockwise: the way arcs run
// as seen with y down in box space.
void ShapePath(PathBuilder& path, const Shape& shape, const BoxF& box, double cornerWidth,
               double cornerHeight, Vec start, Vec end, bool counterClockwise) {
    const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const double rx = (box.right - box.left) / 2, ry = (box.bottom - box.top) / 2;
    constexpr double kTurn = 2 * std::numbers::pi, kQuarter = std::numbers::pi / 2;
    switch (shape.kind) {
        case ShapeKind::Rectangle:
            path.Move(box.left, box.top);
            path.Line(box.right, box.top);
            path.Line(box.right, box.bottom);
            path.Line(box.left, box.bottom);
            path.Close();
            return;
        case ShapeKind::Ellipse:
            AppendArc(path, cx, cy, rx, ry, 0, kTurn, false);
            path.Close();
            return;
        case ShapeKind::RoundRect: {
            // The corner size is the corner ellipse's full width and height, so it is halved and
            // capped at half the box: 20 x 10 on a 100 x 50 box gives radii 10 and 5.
            const double w = std::min(std::abs(cornerWidth) / 2, rx);
            const double h = std::min(std::abs(cornerHeight) / 2, ry);
            // A zero or NaN radius fails the test, and the shape is drawn as a plain rectangle.
            if (!(w > 0) || !(h > 0)) {
                Shape plain = shape;
                plain.kind = ShapeKind::Rectangle;
                ShapePath(path, plain, box, 0, 0, start, end, counterClockwise);
                return;
            }
            // Clockwise with y down from the top edge; each corner's quarter arc starts where the
            // previous straight edge ended.
            path.Move(box.left + w, box.top);
            path.Line(box.right - w, box.top);
            AppendArc(path, box.right - w, box.top + h, w, h, -kQuarter, kQuarter, true);
            path.Line(box.right, box.bottom - h);
            AppendArc(path, box.right - w, box.bottom - h, w, h, 0, kQuarter, true);
            path.Line(box.left + w, box.bottom);
            AppendArc(path, box.left + w, box.bottom - h, w, h, kQuarter, kQuarter, true);
            path.Line(box.left, box.top + h);
            AppendArc(path, box.left + w, box.top + h, w, h, 2 * kQuarter, kQuarter, true);
            path.Close();
            return;
        }
        default:
            break;
    }
    // Arc, chord, pie: from the start radial to the end radial.
    const auto param = [&](Vec p) {
        // The parametric angle of a radial point: the offset from the centre divided by the radii,
        // a zero radius divided by 1 instead.
        return std::atan2((p.y - cy) / (ry > 0 ? ry : 1), (p.x - cx) / (rx > 0 ? rx : 1));
    };
    const double a0 = param(start), a1 = param(end);
    // Counterclockwise with y down means decreasing angles. Example: start at angle 0 (right), end
    // at pi/2 (below) gives fmod(-pi/2, 2pi), wrapped to 3pi/2, then -3pi/2: from the right over
    // the top and left to the bottom.
    double sweep = counterClockwise ? std::fmod(a0 - a1, kTurn) : std::fmod(a1 - a0, kTurn);
    if (sweep < 0) sweep += kTurn;
    if (sweep < 1e-9) sweep = kTurn;  // the same radial: the whole ellipse
    if (counterClockwise) sweep = -sweep;
    switch (shape.kind) {
        case ShapeKind::Arc:
            AppendArc(path, cx, cy, rx, ry, a0, sweep, false);
            return;
        case ShapeKind::Chord:
            AppendArc(path, cx, cy, rx, ry, a0, sweep, false);
            path.Close();
            return;
        // The pie runs from the centre out along the start radial, round the arc, and closes back
        // to the centre.
        default:  // Pie
            path.Move(cx, cy);
            AppendArc(path, cx, cy, rx, ry, a0, sweep, true);
            path.Close();
            return;
    }
}

// A logical rectangle's outline on the device: whole pixels when the
// mapping keeps boxes, else the mapped quadrilateral.
void RectPath(cairo_t* cr, const Mapping& map, double left, double top, double right,
              double bottom) {
    // Both corners are rounded to whole pixels; min and abs keep a flipped mapping, such as y
    // growing upward, from giving a negative size.
    if (map.axial) {
        const Vec a = map.Round(left, top), b = map.Round(right, bottom);
        cairo_rectangle(cr, std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                        std::abs(b.y - a.y));
        return;
    }
    // Without rounding, the four logical corners are mapped through the matrix, so a rotated
    // rectangle stays a rotated quadrilateral.
    PathBuilder path(cr, &map.m);
    path.Move(left, top);
    path.Line(right, top);
    path.Line(right, bottom);
    path.Line(left, bottom);
    path.Close();
}

// Saves the context for one primitive and restores it after; a context
// that broke on the way is replaced (and its clip must be set again).
class PaintScope {
  public:
    PaintScope(CairoContext& context, bool& clipDirty) : context_(context), clipDirty_(clipDirty) {
        cairo_save(context_.Get());
    }
    ~PaintScope() {
        cairo_restore(context_.Get());
        // A replacement context starts with no clip, so setting clipDirty_ makes the next
        // PrepareClip rebuild it.
        if (context_.RenewIfBroken()) clipDirty_ = true;
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

  private:
    CairoContext& context_;
    bool& clipDirty_;
};

// Rounds to nearest and caps at 255: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha
// 0 gives 0.
std::uint8_t Unpremultiply(std::uint32_t channel, std::uint32_t alpha) {
    if (alpha == 0) return 0;
    return static_cast<std::uint8_t>(
        std::min<std::uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
}

// A pixel word with its colour unpremultiplied (the alpha byte kept).
PixelWord Straight(PixelWord w, bool argb) {
    // An RGB24 word's top byte carries no alpha, so it is forced to 255; fully opaque ARGB words
    // are already straight.
    if (!argb) return w | 0xFF000000u;
    const std::uint32_t a = w >> 24;
    if (a == 255) return w;
    return (a << 24) | (std::uint32_t{Unpremultiply((w >> 16) & 0xFF, a)} << 16) |
           (std::uint32_t{Unpremultiply((w >> 8) & 0xFF, a)} << 8) | Unpremultiply(w & 0xFF, a);
}

// A Cairo word holds red in bits 16 to 23 and blue in the low byte, the reverse of a ColorRef; the
// alpha byte is dropped.
ColorRef ColorOf(PixelWord w) {
    return RGB(static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
               static_cast<std::uint8_t>(w));
}

// Part of a bitmap as an opaque Cairo surface (the 32-bit fourth byte is
// not alpha in a DIB).
SurfacePtr SourceSurface(const Bitmap& bitmap, int u0, int v0, int u1, int v1) {
    // The surface covers only columns u0..u1 and rows v0..v1 of the bitmap, so its pixel (0, 0) is
    // bitmap pixel (u0, v0).
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, u1 - u0, v1 - v0));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const int bpp = bitmap.BitsPerPixel();
    for (int v = v0; v < v1; ++v) {
        auto* out =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(v - v0) * stride);
        const auto row = bitmap.Row(v);
        for (int u = u0; u < u1; ++u) {
            PixelWord w;
            // 24- and 32-bit rows are read directly as blue, green, red bytes at u times the byte
            // width; any fourth byte is skipped. Other depths go through GetPixel and
            // detail::OpaqueWord.
            if (bpp == 24 || bpp == 32) {
                const std::size_t at =
                    static_cast<std::size_t>(u) * static_cast<std::size_t>(bpp / 8);
                w = 0xFF000000u | (std::uint32_t{row[at + 2]} << 16) |
                    (std::uint32_t{row[at + 1]} << 8) | row[at];
            } else {
                w = detail::OpaqueWord(bitmap.GetPixel(u, v));
            }
            out[u - u0] = w;
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Rectangles that only touch, or do not meet, give nullopt.
std::optional<Rect> Intersect(const Rect& a, const Rect& b) {
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.IsEmpty()) return std::nullopt;
    return r;
}

// The device pixels a logical rectangle may touch, within `limit`.
Rect DeviceBounds(const Mapping& map, double left, double top, double right, double bottom,
                  const Rect& limit) {
    // The sentinels are overwritten, since Apply clamps every corner into plus or minus kMaxCoord.
    double minX = kMaxCoord, minY = kMaxCoord, maxX = -kMaxCoord, maxY = -kMaxCoord;
    for (const auto& [x, y] : {std::pair{left, top}, std::pair{right, top}, std::pair{left, bottom},
                               std::pair{right, bottom}}) {
        const Vec v = map.Apply(x, y);
        minX = std::min(minX, v.x);
        minY = std::min(minY, v.y);
        maxX = std::max(maxX, v.x);
        maxY = std::max(maxY, v.y);
    }
    const auto clampTo = [](double v, int lo, int hi) {
        return static_cast<std::int32_t>(
            std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
    };
    // Floor and ceil take every pixel the shape may touch: corners at x 3.2 and 7.6 give columns 3
    // to 8, right exclusive, then clamped to limit.
    return {clampTo(std::floor(minX), limit.left, limit.right),
            clampTo(std::floor(minY), limit.top, limit.bottom),
            clampTo(std::ceil(maxX), limit.left, limit.right),
            clampTo(std::ceil(maxY), limit.top, limit.bottom)};
}

}  // namespace

// ---------------------------------------------------------------------------

RasterCanvas::RasterCanvas(gdi::Size size, const RasterOptions& options)
    : RasterCanvas(size, options, nullptr) {}

// The previous canvas's surface is taken over only when it still has a context of the same size
// and format; otherwise a new surface is made.
RasterCanvas::RasterCanvas(gdi::Size size, const RasterOptions& options, RasterCanvas&& previous)
    : RasterCanvas(size, options,
                   previous.cairo_ && previous.size_.cx == size.cx &&
                           previous.size_.cy == size.cy &&
                           previous.options_.format == options.format
                       ? &previous
                       : nullptr) {}

RasterCanvas::RasterCanvas(gdi::Size size, const RasterOptions& options, RasterCanvas* reused)
    : Canvas(options.pixelsPerInch),
      size_(size),
      options_(options),
      fonts_(options.fonts != nullptr ? options.fonts : &FontSystem::Instance()) {
    if (reused != nullptr) {
        cairo_surface_t* pixels = reused->cairo_->Surface();
        // The extra reference keeps the pixels alive when the previous context is destroyed on the
        // next line.
        cairo_surface_reference(pixels);
        reused->cairo_.reset();
        cairo_ = std::make_unique<CairoContext>(SurfacePtr(pixels), options.antialias);
        // Reused pixels are painted over too, so nothing of the earlier drawing shows.
        PaintBackground();
        return;
    }
    // Multiplying as size_t at 4 bytes per pixel keeps the byte count from overflowing int before
    // it is compared with Bitmap::kMaxBytes.
    if (size.cx < 0 || size.cy < 0 || size.cx > kMaxSide || size.cy > kMaxSide ||
        static_cast<std::size_t>(size.cx) * static_cast<std::size_t>(size.cy) * 4 >
            Bitmap::kMaxBytes) {
        throw RasterError("A raster surface of " + std::to_string(size.cx) + " x " +
                          std::to_string(size.cy) + " pixels cannot be made");
    }
    const bool argb = options.format == RasterFormat::Argb32;
    SurfacePtr surface(cairo_image_surface_create(argb ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                  size.cx, size.cy));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw RasterError(std::string("A raster surface cannot be made: ") +
                          cairo_status_to_string(cairo_surface_status(surface.get())));
    }
    cairo_ = std::make_unique<CairoContext>(std::move(surface), options.antialias);
    PaintBackground();
}

void RasterCanvas::PaintBackground() {
    cairo_t* cr = cairo_->Get();
    // SOURCE replaces alpha as well as colour, so a transparent background really is alpha 0; OVER
    // is restored for later drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Transparency needs ARGB32; an RGB24 surface always gets the background colour.
    if (options_.format == RasterFormat::Argb32 && options_.transparent)
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    else
        SetColor(cr, options_.background & kColorMask);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

RasterCanvas::~RasterCanvas() = default;

cairo_surface_t* RasterCanvas::Surface() const {
    // Flushed so a caller reading the surface sees every drawing made so far.
    cairo_surface_flush(cairo_->Surface());
    return cairo_->Surface();
}

ColorRef RasterCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= size_.cx || y >= size_.cy)
        throw RasterError("Pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") is outside the raster surface");
    cairo_surface_flush(cairo_->Surface());
    // The word is unpremultiplied first, so a half-transparent red pixel reads back as full red.
    return ColorOf(Straight(cairo_->Row(y)[x], options_.format == RasterFormat::Argb32));
}

std::uint8_t RasterCanvas::Alpha(int x, int y) const {
    if (x < 0 || y < 0 || x >= size_.cx || y >= size_.cy)
        throw RasterError("Pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                          ") is outside the raster surface");
    // RGB24 surfaces have no alpha, so every pixel is reported opaque.
    if (options_.format != RasterFormat::Argb32) return 255;
    cairo_surface_flush(cairo_->Surface());
    return static_cast<std::uint8_t>(cairo_->Row(y)[x] >> 24);
}

Bitmap RasterCanvas::ToBitmap(int bitsPerPixel) const {
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        throw BitmapError("A raster surface converts to 24 or 32 bits per pixel, not " +
                          std::to_string(bitsPerPixel));
    Bitmap bitmap(size_.cx, size_.cy, bitsPerPixel);
    // Flushed before the rows are read directly.
    cairo_surface_flush(cairo_->Surface());
    const bool argb = options_.format == RasterFormat::Argb32;
    const std::size_t step = static_cast<std::size_t>(bitsPerPixel / 8);
    for (int y = 0; y < size_.cy; ++y) {
        const std::uint32_t* in = cairo_->Row(y);
        const std::span<std::uint8_t> out = bitmap.Row(y);
        for (int x = 0; x < size_.cx; ++x) {
            const PixelWord w = Straight(in[x], argb);
            std::uint8_t* p = out.data() + static_cast<std::size_t>(x) * step;
            // Blue, green and red bytes in that order, as a DIB stores them. A 32-bit bitmap gets
            // the straight alpha from an ARGB surface, else 0.
            p[0] = static_cast<std::uint8_t>(w);
            p[1] = static_cast<std::uint8_t>(w >> 8);
            p[2] = static_cast<std::uint8_t>(w >> 16);
            if (step == 4) p[3] = argb ? static_cast<std::uint8_t>(w >> 24) : 0;
        }
    }
    return bitmap;
}

void RasterCanvas::OnStateChanged(const StateChange& change) {
    // Only these changes can alter the clip; RestoreDC may bring back an earlier one. Others leave
    // the built Cairo clip and clipRects_ in place.
    if (std::holds_alternative<change::IntersectClipRect>(change) ||
        std::holds_alternative<change::ExcludeClipRect>(change) ||
        std::holds_alternative<change::SelectClipRegion>(change) ||
        std::holds_alternative<change::RestoreDC>(change)) {
        clipDirty_ = true;
    }
}

// Returns whether anything on the surface can be drawn. clipRects_ also bounds RopPixels, whose
// direct pixel writes bypass Cairo's clip.
bool RasterCanvas::PrepareClip() {
    if (!clipDirty_) return !clipEmpty_;
    clipDirty_ = false;
    cairo_t* cr = cairo_->Get();
    // The previous Cairo clip is dropped before the new one is built.
    cairo_reset_clip(cr);
    clipRects_.clear();
    const Rect surface{0, 0, size_.cx, size_.cy};
    const auto& clip = State().clip;
    // No clip in the DC state means the whole surface; an empty surface leaves nothing to draw.
    if (!clip) {
        if (!surface.IsEmpty()) clipRects_.push_back(surface);
        clipEmpty_ = clipRects_.empty();
        return !clipEmpty_;
    }
    for (const Rect& r : *clip) {
        // Rectangles wholly off the surface are left out; if none remains, every primitive returns
        // before drawing.
        if (const auto inside = Intersect(r, surface)) clipRects_.push_back(*inside);
    }
    clipEmpty_ = clipRects_.empty();
    if (!clipEmpty_) {
        cairo_new_path(cr);
        for (const Rect& r : clipRects_) cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
        cairo_clip(cr);
    }
    return !clipEmpty_;
}

// A cache of realised text fonts keyed by the map's linear part and the DC's logical font, so
// translation alone reuses an entry. A hit is swapped to the front; a miss drops the back entry
// once 32 are held and inserts the one detail::MakeRasterText makes at the front.
const detail::RasterText& RasterCanvas::TextFont(double xx, double yx, double xy, double yy) {
    const LogFont& lf = State().font;
    const auto matches = [&](const detail::RasterText& t) {
        return t.xx == xx && t.yx == yx && t.xy == xy && t.yy == yy && t.logFont == lf;
    };
    for (std::size_t i = 0; i < textFonts_.size(); ++i) {
        if (!matches(*textFonts_[i])) continue;
        if (i != 0) std::swap(textFonts_[0], textFonts_[i]);  // the last one used first
        return *textFonts_[0];
    }
    constexpr std::size_t kMaxTextFonts = 32;
    if (textFonts_.size() >= kMaxTextFonts) textFonts_.pop_back();
    textFonts_.insert(textFonts_.begin(), detail::MakeRasterText(*fonts_, lf, xx, yx, xy, yy));
    return *textFonts_[0];
}

// --- text

void RasterCanvas::DoTextOut(const TextRun& run) {
    if (!PrepareClip()) return;
    const Mapping map = MappingOf(*this);
    if (!map.usable) return;
    const DcState& st = State();
    const detail::RasterText& tf = TextFont(map.m.xx, map.m.yx, map.m.xy, map.m.yy);
    const Font& font = *tf.font;

    // With TA_UPDATECP the run starts at the current position rather than at its reference point.
    const Point ref = (st.textAlign & TA_UPDATECP) != 0 ? st.currentPosition : run.reference;
    const Vec origin = map.Apply(ref.x, ref.y);

    // Glyph origins relative to the reference point, along the run.
    const std::size_t perChar = (run.options & ETO_PDY) != 0 ? 2 : 1;
    const std::u16string_view text = run.text;
    // Caller offsets are used only when they cover every code unit; otherwise each glyph advances
    // by the font's own advance.
    const bool hasDx = !run.dx.empty() && run.dx.size() >= text.size() * perChar;
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(text.size());
    double sumX = 0, sumY = 0;  // logical dx and dy so far
    Vec pen;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        std::uint16_t glyph = 0;
        if ((run.options & ETO_GLYPH_INDEX) != 0) {
            // In glyph-index mode each code unit is a glyph number and is not looked up.
            glyph = text[i];
        } else {
            std::size_t next = i;
            // Decodes one character, consuming two units for a surrogate pair, so units is 1 or 2.
            const char32_t c = platform::DecodeUtf16(text, next);
            units = next - i;
            glyph = font.GlyphIndex(c);
        }
        glyphs.push_back({glyph, pen.x, pen.y});
        if (hasDx) {
            // A pair's character moves by the offsets of both its units. The running logical sums
            // are mapped through the run's ex and ey vectors, so errors do not build up.
            for (std::size_t k = 0; k < units; ++k) {
                sumX += run.dx[(i + k) * perChar];
                if (perChar == 2) sumY += run.dx[(i + k) * perChar + 1];
            }
            pen = {sumX * tf.exX + sumY * tf.eyX, sumX * tf.exY + sumY * tf.eyY};
        } else {
            // Without offsets each glyph's whole-pixel font advance is scaled to the device and
            // laid along the run's direction.
            const double advance = font.GlyphAdvance(glyph) * tf.advanceScale;
            pen = {pen.x + advance * tf.alongX, pen.y + advance * tf.alongY};
        }
        i += units;
    }
    // After the last glyph the pen holds the run's whole advance vector, which the alignment and
    // the underline band use.
    const Vec total = pen;

    // The baseline's start from the alignment.
    Vec base = origin;
    // Centred text starts half the run before the reference point and right-aligned text a whole
    // run before it; for example, a 40-pixel run with TA_CENTER starts 20 pixels left of it.
    // Otherwise the run starts at the point.
    const std::uint32_t horizontal = st.textAlign & TA_CENTER;
    if (horizontal == TA_CENTER) {
        base = {base.x - total.x / 2, base.y - total.y / 2};
    } else if (horizontal == TA_RIGHT) {
        base = {base.x - total.x, base.y - total.y};
    }
    const std::uint32_t vertical = st.textAlign & TA_BASELINE;
    // TA_BOTTOM lifts the baseline by the descent against the down vector; TA_TOP lowers it by the
    // ascent. TA_BASELINE leaves it where it is.
    if (vertical == TA_BOTTOM) {
        base = {base.x - tf.descent * tf.downX, base.y - tf.descent * tf.downY};
    } else if (vertical != TA_BASELINE) {  // TA_TOP
        base = {base.x + tf.ascent * tf.downX, base.y + tf.ascent * tf.downY};
    }
    // For upright text the baseline and each glyph origin snap to whole pixels, so glyphs sit on
    // the pixel grid.
    if (tf.upright) base = {RoundPx(base.x), RoundPx(base.y)};
    for (cairo_glyph_t& g : glyphs) {
        g.x = ClampCoord(base.x + g.x);
        g.y = ClampCoord(base.y + g.y);
        if (tf.upright) {
            g.x = RoundPx(g.x);
            g.y = RoundPx(g.y);
        }
    }

    PaintScope scope(*cairo_, clipDirty_);
    cairo_t* cr = cairo_->Get();
    const ColorRef textColor = st.textColor & kColorMask;
    const ColorRef bkColor = st.bkColor & kColorMask;

    // ETO_OPAQUE fills the rectangle in the background colour whatever the background mode is.
    if (run.rect && (run.options & ETO_OPAQUE) != 0) {
        const Rect& r = *run.rect;
        RectPath(cr, map, r.left, r.top, r.right, r.bottom);
        SetColor(cr, bkColor);
        cairo_fill(cr);
    }
    // ETO_CLIPPED narrows the DC clip to the rectangle; the PaintScope's restore ends it with this
    // run.
    if (run.rect && (run.options & ETO_CLIPPED) != 0) {
        const Rect& r = *run.rect;
        RectPath(cr, map, r.left, r.top, r.right, r.bottom);
        cairo_clip(cr);
    }

    // A band along the run: `top` to `bottom` pixels below the baseline.
    const auto band = [&](double top, double bottom) {
        if (tf.upright) {
            const double right = RoundPx(ClampCoord(base.x + total.x));
            cairo_rectangle(cr, std::min(base.x, right), base.y + top, std::abs(right - base.x),
                            bottom - top);
            return;
        }
        PathBuilder path(cr, nullptr);
        path.Move(base.x + top * tf.downX, base.y + top * tf.downY);
        path.Line(base.x + total.x + top * tf.downX, base.y + total.y + top * tf.downY);
        path.Line(base.x + total.x + bottom * tf.downX, base.y + total.y + bottom * tf.downY);
        path.Line(base.x + bottom * tf.downX, base.y + bottom * tf.downY);
        path.Close();
    };

    // An opaque background fills the run's whole cell, from the ascent above the baseline to the
    // descent below.
    if (st.bkMode == OPAQUE && !glyphs.empty()) {
        band(-tf.ascent, tf.descent);
        SetColor(cr, bkColor);
        cairo_fill(cr);
    }

    SetColor(cr, textColor);
    // Without a scaled font no glyphs are drawn, but underline and strike-out still are.
    if (tf.scaled && !glyphs.empty()) {
        cairo_set_scaled_font(cr, tf.scaled.get());
        const int count = static_cast<int>(glyphs.size());
        const auto draw = [&] {
            // Outline mode fills the glyph paths; when the font is not antialiased, antialiasing
            // is turned off for that fill and then restored.
            if (tf.outlines) {
                cairo_new_path(cr);
                cairo_glyph_path(cr, glyphs.data(), count);
                const cairo_antialias_t shapes = cairo_get_antialias(cr);
                if (!tf.antialiased) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
                cairo_fill(cr);
                cairo_set_antialias(cr, shapes);
            } else {
                cairo_show_glyphs(cr, glyphs.data(), count);
            }
        };
        draw();
        if (font.SimulatedBold()) {
            // GDI's emboldening: the glyphs again, a pixel further on.
            for (cairo_glyph_t& g : glyphs) {
                g.x += tf.alongX;
                g.y += tf.alongY;
            }
            draw();
        }
    }
    // The bands are filled with the text colour still set as the source.
    if (st.font.underline != 0) {
        band(tf.underlineTop, tf.underlineTop + tf.underlineSize);
        cairo_fill(cr);
    }
    if (st.font.strikeOut != 0) {
        band(tf.strikeTop, tf.strikeTop + tf.strikeSize);
        cairo_fill(cr);
    }
}

// --- blits

void RasterCanvas::DoPatBlt(Point origin, gdi::Size size, std::uint32_t rop) {
    // The far corner is summed in double, so an origin near the int32 limit plus a size cannot
    // overflow.
    PatternBlt(origin.x, origin.y, static_cast<double>(origin.x) + size.cx,
               static_cast<double>(origin.y) + size.cy, detail::RopIndex(rop));
}

void RasterCanvas::PatternBlt(double left, double top, double right, double bottom,
                              std::uint8_t rop) {
    // An empty clip or a raster operation that keeps the destination draws nothing.
    if (!PrepareClip() || rop == kRopDest) return;
    const Mapping map = MappingOf(*this);
    if (!map.usable) return;
    const DcState& st = State();
    const std::optional<BrushTile> brush = detail::MakeBrushTile(st.brush, st);
    if (detail::RopUsesPattern(rop) && !brush) return;  // the null brush paints nothing
    // These three need no reading of the destination, so Cairo fills them directly; every other
    // raster operation goes pixel by pixel.
    if (rop == kRopPatCopy || rop == kRopBlackness || rop == kRopWhiteness) {
        PaintScope scope(*cairo_, clipDirty_);
        cairo_t* cr = cairo_->Get();
        RectPath(cr, map, left, top, right, bottom);
        if (rop == kRopPatCopy) {
            // The default Mix: the brush's own colours, painted with OVER.
            SetBrush(cr, *brush, Mix{});
        } else {
            SetColor(cr, rop == kRopBlackness ? RGB(0, 0, 0) : RGB(255, 255, 255));
        }
        cairo_fill(cr);
        return;
    }
    RopPixels(left, top, right, bottom, rop, nullptr, 0, {});
}

void RasterCanvas::RopPixels(double left, double top, double right, double bottom, std::uint8_t rop,
                             const void* sourceBits, int sourceStride, Rect sourceBox) {
    // Relies on the caller's PrepareClip having made clipRects_ current; it does not call it
    // itself.
    const Mapping map = MappingOf(*this);
    const DcState& st = State();
    const std::optional<BrushTile> brush = detail::MakeBrushTile(st.brush, st);
    const bool usesPattern = detail::RopUsesPattern(rop);
    if (usesPattern && !brush) return;

    // Which pixels: whole device pixels of the rounded box when the mapping
    // keeps boxes, else those whose centres map back into the rectangle.
    Rect box;
    std::optional<cairo_matrix_t> inverse;
    const double u0 = std::min(left, right), u1 = std::max(left, right);
    const double v0 = std::min(top, bottom), v1 = std::max(top, bottom);
    const Rect surface{0, 0, size_.cx, size_.cy};
    if (map.axial) {
        // An axial map selects the whole device pixels of the rounded box.
        const Vec a = map.Round(left, top), b = map.Round(right, bottom);
        box = {static_cast<std::int32_t>(std::min(a.x, b.x)),
               static_cast<std::int32_t>(std::min(a.y, b.y)),
               static_cast<std::int32_t>(std::max(a.x, b.x)),
               static_cast<std::int32_t>(std::max(a.y, b.y))};
    } else {
        // Under rotation or shear, only pixels inside the bounding box whose centres map back into
        // the rectangle are taken.
        box = DeviceBounds(map, left, top, right, bottom, surface);
        cairo_matrix_t inv = map.m;
        // Without an inverse no pixel can be tested, so nothing is drawn.
        if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
        inverse = inv;
    }

    const bool argb = options_.format == RasterFormat::Argb32;
    // The words are read and written directly, so pending Cairo drawing must be flushed first.
    cairo_surface_flush(cairo_->Surface());
    for (const Rect& clip : clipRects_) {
        // clipRects_ lie on the surface, so the intersection also keeps every write within the
        // surface.
        const auto area = Intersect(clip, box);
        if (!area) continue;
        for (int y = area->top; y < area->bottom; ++y) {
            std::uint32_t* row = cairo_->Row(y);
            // The source buffer is laid out in device coordinates starting at sourceBox's corner,
            // so row y is y - top rows into it and column x is x - left words in.
            const auto* src =
                sourceBits == nullptr
                    ? nullptr
                    : reinterpret_cast<const std::uint32_t*>(
                          static_cast<const unsigned char*>(sourceBits) +
                          static_cast<std::ptrdiff_t>(y - sourceBox.top) * sourceStride);
            for (int x = area->left; x < area->right; ++x) {
                if (inverse) {
                    // The pixel centre is tested half-open: u0 <= u < u1, v0 <= v < v1.
                    double u = x + 0.5, v = y + 0.5;
                    cairo_matrix_transform_point(&*inverse, &u, &v);
                    if (u < u0 || u >= u1 || v < v0 || v >= v1) continue;
                }
                PixelWord p = 0;
                if (usesPattern) {
                    p = brush->At(x, y);
                    if ((p >> 24) == 0) continue;  // a hatch's transparent background
                }
                const PixelWord s = src != nullptr ? src[x - sourceBox.left] : 0;
                // The operation sees a straight destination word, and its result is stored as the
                // new pixel.
                row[x] = detail::Rop3(rop, p, s, Straight(row[x], argb));
            }
        }
        // Marks only the changed area dirty, so Cairo drops what it cached for it.
        cairo_surface_mark_dirty_rectangle(cairo_->Surface(), area->left, area->top, area->Width(),
                                           area->Height());
    }
}

void RasterCanvas::DoStretchDIBits(const DibBlt& blt) {
    const std::uint8_t rop = detail::RopIndex(blt.rop);
    const double left = blt.dest.x, top = blt.dest.y;
    const double right = left + blt.destSize.cx, bottom = top + blt.destSize.cy;
    // A zero-sized destination, or no bitmap or an empty one, draws nothing.
    if (blt.destSize.cx == 0 || blt.destSize.cy == 0 || blt.bitmap == nullptr ||
        blt.bitmap->IsEmpty()) {
        return;
    }
    // A raster operation that ignores the source is a pattern blit on the same rectangle.
    if (!detail::RopUsesSource(rop)) {
        PatternBlt(left, top, right, bottom, rop);
        return;
    }
    if (blt.srcSize.cx == 0 || blt.srcSize.cy == 0) return;
    if (!PrepareClip()) return;
    const Mapping map = MappingOf(*this);
    if (!map.usable) return;
    const DcState& st = State();
    if (detail::RopUsesPattern(rop) && !detail::MakeBrushTile(st.brush, st)) return;

    // The bitmap's pixels the source rectangle covers (at least one).
    const Bitmap& bitmap = *blt.bitmap;
    const double su0 = blt.src.x, su1 = su0 + blt.srcSize.cx;
    const double sv0 = blt.src.y, sv1 = sv0 + blt.srcSize.cy;
    // Whole bitmap pixels the source range covers, clamped into the bitmap and never empty. For
    // example, a source at x 2.0, 3 wide, in a 4-pixel-wide bitmap gives columns 2 to 4, because
    // ceil(5) is clamped to 4.
    const auto span = [](double a, double b, int limit) {
        const int lo = static_cast<int>(std::clamp(std::floor(std::min(a, b)), 0.0, limit - 1.0));
        const int hi = static_cast<int>(
            std::clamp(std::ceil(std::max(a, b)), lo + 1.0, static_cast<double>(limit)));
        return std::pair{lo, hi};
    };
    const auto [cu0, cu1] = span(su0, su1, bitmap.Width());
    const auto [cv0, cv1] = span(sv0, sv1, bitmap.Height());

    // Source pixel -> device: onto the rounded destination box when the
    // mapping keeps boxes, else through the logical rectangle.
    cairo_matrix_t toDevice;
    if (map.axial) {
        const Vec a = map.Round(left, top), b = map.Round(right, bottom);
        // Maps the source rectangle onto the rounded destination corners: 10 source pixels onto 20
        // device pixels give sx 2. A negative destination size mirrors the image.
        const double sx = (b.x - a.x) / (su1 - su0), sy = (b.y - a.y) / (sv1 - sv0);
        cairo_matrix_init(&toDevice, sx, 0, 0, sy, a.x - su0 * sx, a.y - sv0 * sy);
    } else {
        const double sx = (right - left) / (su1 - su0), sy = (bottom - top) / (sv1 - sv0);
        cairo_matrix_t toLogical;
        cairo_matrix_init(&toLogical, sx, 0, 0, sy, left - su0 * sx, top - sv0 * sy);
        // First source to logical through the destination rectangle, then logical to device.
        cairo_matrix_multiply(&toDevice, &toLogical, &map.m);
    }
    cairo_matrix_t toSource = toDevice;
    // The pattern needs device to source; a degenerate stretch has no inverse and draws nothing.
    if (cairo_matrix_invert(&toSource) != CAIRO_STATUS_SUCCESS) return;
    cairo_matrix_t shift;
    // The source surface starts at bitmap pixel (cu0, cv0), so the shift makes bitmap coordinates
    // surface coordinates.
    cairo_matrix_init_translate(&shift, -cu0, -cv0);
    cairo_matrix_t toPattern;
    cairo_matrix_multiply(&toPattern, &toSource, &shift);

    const SurfacePtr source = SourceSurface(bitmap, cu0, cv0, cu1, cv1);
    if (!source) return;
    const PatternPtr pattern(cairo_pattern_create_for_surface(source.get()));
    cairo_pattern_set_matrix(pattern.get(), &toPattern);
    // PAD repeats the edge pixels, so filtering at the destination's border does not fade into
    // transparency.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(
        pattern.get(), st.stretchBltMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return;

    // A plain copy is a fill of the destination outline with the stretched pattern.
    if (rop == kRopSrcCopy) {
        PaintScope scope(*cairo_, clipDirty_);
        cairo_t* cr = cairo_->Get();
        RectPath(cr, map, left, top, right, bottom);
        cairo_set_source(cr, pattern.get());
        cairo_fill(cr);
        return;
    }

    // Any other operation: the stretched source first, then pixel by pixel.
    const Rect surface{0, 0, size_.cx, size_.cy};
    // Otherwise the pattern is painted into an RGB24 image the size of the destination's device
    // bounds. RopPixels then reads it with box as sourceBox, so device pixel (x, y) takes its word
    // (x - box.left, y - box.top).
    const Rect box = DeviceBounds(map, left, top, right, bottom, surface);
    if (box.IsEmpty()) return;
    const SurfacePtr stretched(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, box.Width(), box.Height()));
    if (cairo_surface_status(stretched.get()) != CAIRO_STATUS_SUCCESS) return;
    {
        // The temporary context is destroyed at the end of this block, before the flush and the
        // direct read.
        const detail::CairoPtr cr(cairo_create(stretched.get()));
        cairo_translate(cr.get(), -box.left, -box.top);
        cairo_set_source(cr.get(), pattern.get());
        cairo_paint(cr.get());
    }
    cairo_surface_flush(stretched.get());
    RopPixels(left, top, right, bottom, rop, cairo_image_surface_get_data(stretched.get()),
              cairo_image_surface_get_stride(stretched.get()), box);
}

// --- shapes and lines

void RasterCanvas::DoShape(const Shape& shape) {
    if (!PrepareClip()) return;
    const DcState& st = State();
    const Mix mix = detail::MixFor(st.rop2);
    // A mix that does not draw leaves the surface untouched.
    if (!mix.draws) return;
    const Mapping map = MappingOf(*this);
    if (!map.usable) return;
    const PenShape pen = detail::MakePenShape(st.pen, map.scale);
    const std::optional<BrushTile> brush =
        shape.kind == ShapeKind::Arc ? std::nullopt : detail::MakeBrushTile(st.brush, st);
    if (!pen.visible && !brush) return;

    const Rect& b = shape.box;
    // The box is normalised, so a box given right to left or bottom to top draws the same.
    const double l = std::min(b.left, b.right), r = std::max(b.left, b.right);
    const double t = std::min(b.top, b.bottom), bo = std::max(b.top, b.bottom);
    BoxF outline, fillBox;
    double cornerWidth = shape.corner.cx, cornerHeight = shape.corner.cy;
    Vec start{static_cast<double>(shape.start.x), static_cast<double>(shape.start.y)};
    Vec end{static_cast<double>(shape.end.x), static_cast<double>(shape.end.y)};
    const cairo_matrix_t* through = nullptr;
    bool counterClockwise = true;
    if (map.axial) {
        // Device pixels, right and bottom exclusive; the outline runs
        // through the centres of the box's outer pixels.
        const Vec p = map.Round(l, t), q = map.Round(r, bo);
        const BoxF d{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                     std::max(p.y, q.y)};
        // An inside-frame pen wider than a pixel has its centre line moved in by half the width,
        // capped at half the box so the outline cannot turn inside out.
        if (pen.visible && pen.insideFrame && pen.width > 1) {
            const double h =
                std::min({pen.width / 2, (d.right - d.left) / 2, (d.bottom - d.top) / 2});
            outline = {d.left + h, d.top + h, d.right - h, d.bottom - h};
        } else {
            // Odd widths run along pixel centres. A width-1 pen on device box (0,0) to (10,10)
            // runs from 0.5 to 9.5 and covers pixels 0 to 9; right and bottom are exclusive, hence
            // the minus 1.
            const double off = static_cast<long long>(pen.width) % 2 == 1 ? 0.5 : 0.0;
            outline = {d.left + off, d.top + off, d.right - 1 + off, d.bottom - 1 + off};
        }
        // With a pen the fill follows the outline and the stroke covers its edge; without one the
        // fill stops one pixel short on the right and bottom.
        fillBox = pen.visible ? outline : BoxF{d.left, d.top, d.right - 1, d.bottom - 1};
        // Corner sizes are scaled by the axes' factors; abs undoes a mirrored axis.
        cornerWidth = std::abs(cornerWidth * map.m.xx);
        cornerHeight = std::abs(cornerHeight * map.m.yy);
        // The radial points in the same pixel-centre space as the outline.
        const double shift = pen.visible && !(pen.insideFrame && pen.width > 1) &&
                                     static_cast<long long>(pen.width) % 2 == 1
                                 ? 0.5
                                 : 0.0;
        // The radial points are rounded and offset like the outline, so arcs start and end where
        // the outline's pixels do.
        const Vec s = map.Round(start.x, start.y), e = map.Round(end.x, end.y);
        start = {s.x + shift, s.y + shift};
        end = {e.x + shift, e.y + shift};
    } else {
        // Drawn through the transform, without pixel rules.
        through = &map.m;
        outline = fillBox = {l, t, r, bo};
        if (pen.visible && pen.insideFrame && pen.width > 1) {
            // Half the pen width in logical units, since the outline here is drawn through the
            // map.
            const double h = pen.width / 2 / map.scale;
            outline = {l + h, t + h, r - h, bo - h};
        }
        // A mirroring map, with a negative determinant, reverses how the arc direction looks on
        // the device, so the arcs are laid out clockwise in box space instead.
        counterClockwise = map.det > 0;
    }

    PaintScope scope(*cairo_, clipDirty_);
    cairo_t* cr = cairo_->Get();
    // Fill first, then the outline on top, so the pen covers the fill's edge.
    if (brush) {
        cairo_new_path(cr);
        PathBuilder path(cr, through);
        ShapePath(path, shape, fillBox, cornerWidth, cornerHeight, start, end, counterClockwise);
        SetBrush(cr, *brush, mix);
        cairo_fill(cr);
    }
    if (pen.visible) {
        cairo_new_path(cr);
        PathBuilder path(cr, through);
        ShapePath(path, shape, outline, cornerWidth, cornerHeight, start, end, counterClockwise);
        StrokePath(cr, pen, mix, st);
    }
}

namespace {

enum class Figure { OpenLines, Curves, Closed };

// One figure's device points as the pen strokes them: whole pixels moved
// to pixel centres for odd widths; a thin open line starts half a pixel
// early and stops half a pixel short, so it covers its first pixel and not
// its last one.
void AddStrokeFigure(PathBuilder& path, std::vector<Vec> points, Figure figure,
                     const PenShape& pen) {
    if (points.empty()) return;
    // Odd widths go to pixel centres, as in DoShape's outline.
    const double off = static_cast<long long>(pen.width) % 2 == 1 ? 0.5 : 0.0;
    for (Vec& p : points) p = {p.x + off, p.y + off};
    if (figure != Figure::Closed && pen.thin && points.size() >= 2) {
        // Along the first and the last leg that has a length (a curve's
        // tangents at its ends).
        const auto same = [](Vec a, Vec b) { return a.x == b.x && a.y == b.y; };
        const Vec first = points.front(), last = points.back();
        // The nearest point that differs from each end; if none exists the end is not moved, since
        // a zero-length leg has no direction.
        const auto next =
            std::find_if(points.begin() + 1, points.end(), [&](Vec p) { return !same(p, first); });
        const auto previous =
            std::find_if(points.rbegin() + 1, points.rend(), [&](Vec p) { return !same(p, last); });
        const auto nudge = [](Vec& p, Vec from, Vec to) {
            const double dx = to.x - from.x, dy = to.y - from.y;
            const double length = std::hypot(dx, dy);
            // Moves the end half a pixel back along the leg. With a flat cap, a width-1 line from
            // (0,0) to (10,0) becomes (0,0.5) to (10,0.5) and covers pixels 0 to 9.
            p = {p.x - dx / length / 2, p.y - dy / length / 2};
        };
        if (next != points.end()) nudge(points.front(), first, *next);
        if (previous != points.rend()) nudge(points.back(), *previous, last);
    }
    path.Move(points[0].x, points[0].y);
    if (figure == Figure::Curves) {
        // Points after the first are taken in threes as control, control, end; a trailing one or
        // two are ignored.
        for (std::size_t i = 1; i + 2 < points.size(); i += 3) {
            path.Curve(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x,
                       points[i + 2].y);
        }
        return;
    }
    // Only polygons close back to their first point.
    for (std::size_t i = 1; i < points.size(); ++i) path.Line(points[i].x, points[i].y);
    if (figure == Figure::Closed) path.Close();
}

}  // namespace

// The line goes through DoPoly, so it follows the same pixel rules as a polyline.
void RasterCanvas::DoLineTo(Point to) {
    const Point from = State().currentPosition;
    const Point points[] = {from, to};
    const std::uint32_t counts[] = {2};
    // A line is a two-point polyline.
    DoPoly(PolyKind::Polyline, points, counts);
}

void RasterCanvas::DoPoly(PolyKind kind, std::span<const Point> points,
                          std::span<const std::uint32_t> counts) {
    if (!PrepareClip()) return;
    const DcState& st = State();
    const Mix mix = detail::MixFor(st.rop2);
    if (!mix.draws) return;
    const Mapping map = MappingOf(*this);
    if (!map.usable) return;
    const PenShape pen = detail::MakePenShape(st.pen, map.scale);
    // Only the polygon kinds have interiors to fill.
    const bool closed = kind == PolyKind::Polygon || kind == PolyKind::PolyPolygon;
    const std::optional<BrushTile> brush =
        closed ? detail::MakeBrushTile(st.brush, st) : std::nullopt;
    if (!pen.visible && !brush) return;

    // The figures in whole device pixels; the "To" forms start at the
    // current position.
    std::vector<std::vector<Vec>> figures;
    // The To forms put the current position in front of each figure's points.
    const bool fromCurrent = kind == PolyKind::PolylineTo || kind == PolyKind::PolyBezierTo;
    std::size_t at = 0;
    for (const std::uint32_t count : counts) {
        std::vector<Vec> figure;
        figure.reserve(count + (fromCurrent ? 1 : 0));
        if (fromCurrent) figure.push_back(map.Round(st.currentPosition.x, st.currentPosition.y));
        // Each count takes that many points in turn; when the points run out, the figure is
        // shorter than its count.
        for (std::uint32_t i = 0; i < count && at < points.size(); ++i, ++at)
            figure.push_back(map.Round(points[at].x, points[at].y));
        figures.push_back(std::move(figure));
    }
    const Figure figure = closed ? Figure::Closed
                          : (kind == PolyKind::PolyBezier || kind == PolyKind::PolyBezierTo)
                              ? Figure::Curves
                              : Figure::OpenLines;

    PaintScope scope(*cairo_, clipDirty_);
    cairo_t* cr = cairo_->Get();
    if (brush) {
        // Interiors up to, not over, the right and bottom edges: the
        // vertices themselves, not the pixel centres.
        cairo_new_path(cr);
        PathBuilder path(cr, nullptr);
        for (const auto& f : figures) {
            if (f.empty()) continue;
            path.Move(f[0].x, f[0].y);
            for (std::size_t i = 1; i < f.size(); ++i) path.Line(f[i].x, f[i].y);
            path.Close();
        }
        // WINDING fills every enclosed area; any other fill mode uses even-odd, leaving doubly
        // enclosed areas empty.
        cairo_set_fill_rule(
            cr, st.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        SetBrush(cr, *brush, mix);
        cairo_fill(cr);
    }
    if (pen.visible) {
        cairo_new_path(cr);
        PathBuilder path(cr, nullptr);
        // The figures are moved into the stroke here, which is why the fill above must come first.
        for (auto& f : figures) AddStrokeFigure(path, std::move(f), figure, pen);
        StrokePath(cr, pen, mix, st);
    }
}

}  // namespace lumetra::gdi
