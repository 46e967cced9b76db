/*
 * Builds one page's PDF content stream in buffer_. BeginPage stores the page geometry and resets
 * the clip, path and figure state. Each fragment then passes through AppendWrapped, which brackets
 * it in its own q/Q pair unless a clip is active. Points are mapped through the geometry's X and Y
 * before being written as PDF numbers.
 */
#include "pdf/content.h"

// Placeholder until the shape operators land: shapes write nothing.

#include "pdf/format.h"

namespace lumetra::pdf {

PageContent::PageContent(PatternNameFn patternName) : patternName_(std::move(patternName)) {}

// Whatever buffer_ still holds from the previous page is discarded here, so this must run before
// the page's first fragment.
void PageContent::BeginPage(const PageGeometry& geometry) {
    geometry_ = geometry;
    buffer_.clear();
    clipActive_ = clipPathActive_ = figureClosed_ = false;
    startPending_ = true;
    pathState_ = PathState::None;
    path_.clear();
}

void PageContent::AppendStrokeSetup(std::string&, const engine::TPen&) const {}
void PageContent::AppendFillSetup(std::string&, const engine::TBrush&) const {}
// An empty fragment adds nothing, not even an empty q/Q pair.
void PageContent::AppendWrapped(std::string_view s) {
    if (s.empty()) return;
    // With no clip active, the q/Q pair keeps graphics-state changes from reaching the next
    // fragment. With a clip active, the fragment is only separated by CR LF and so stays inside
    // the clip's saved state. The closing Q has no trailing CR LF; the next fragment's leading CR
    // LF supplies it.
    buffer_ += clipActive_ ? "\r\n" : "\r\nq\r\n";
    buffer_ += s;
    buffer_ += clipActive_ ? "\r\n" : "\r\nQ";
}
void PageContent::AppendPoint(std::string& out, double x, double y) const {
    AppendPDFNumber(out, geometry_.X(x));
    out += ' ';
    AppendPDFNumber(out, geometry_.Y(y));
}
// Only psClear counts as not drawing; every other pen style strokes.
bool PageContent::PenDraws(const engine::TPen& pen) {
    return pen.Style != engine::TPenStyle::psClear;
}
// A null brush or a bsClear brush both mean no fill.
bool PageContent::BrushFills(const engine::TBrush* brush) {
    return brush && brush->Style != engine::TBrushStyle::bsClear;
}

void PageContent::Line(const engine::TPen&, double, double, double, double) {}
void PageContent::Rectangle(const engine::TPen&, const engine::TBrush*, double, double, double,
                            double) {}
void PageContent::RoundRect(const engine::TPen&, const engine::TBrush*, double, double, double,
                            double, double, double) {}
void PageContent::Ellipse(const engine::TPen&, const engine::TBrush*, double, double, double,
                          double) {}
void PageContent::Polygon(std::span<const engine::TgtPoint>, const engine::TBrush*,
                          const engine::TPen&, bool) {}
void PageContent::PolyShape(const engine::TgtPolyShapeItem&, bool) {}
void PageContent::Arc(const engine::TPen&, double, double, double, double, double, double, double,
                      double) {}
void PageContent::Pie(const engine::TPen&, const engine::TBrush*, double, double, double, double,
                      double, double, double, double) {}
void PageContent::Chord(const engine::TPen&, const engine::TBrush*, double, double, double, double,
                        double, double, double, double) {}
void PageContent::PolyBezier(std::span<const engine::TgtPoint>, const engine::TPen&) {}
void PageContent::PolyPolygon(const engine::TgtPolyPolygonItem&) {}
void PageContent::PolyDraw(const engine::TgtPolyDrawItem&) {}
void PageContent::Path(const engine::TgtPathItem&) {}
void PageContent::Clip(const engine::TgtClipItem&) {}
void PageContent::EndOfMetafile(const engine::TgtEOFItem&) {}

}  // namespace lumetra::pdf
