// The page renderer of TgtCustomDocumentEngine: the order in which a page's
// bands and items reach the writer, the frame's default render operations
// (shapes rasterised into bitmaps, text boxes, paragraphs, tables, the page
// border) and the picture helpers.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/detail/engine_internals.h"
#include "engine/detail/rasterize.h"
#include "engine/document_engine.h"
#include "engine/page_range.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/log_font.h"

namespace lumetra::engine {

namespace {

// The raster operation PictureToBitmap uses for transparent pictures.
constexpr std::uint32_t kSrcAnd = 0x008800C6;

gdi::GdiHandle MakePen(gdi::Canvas& canvas, const TPen& pen) {
    // A negative pen width is clamped to 0.
    return canvas.CreatePen(static_cast<std::uint32_t>(pen.Style), std::max(pen.Width, 0),
                            ToColorRef(pen.Color));
}

gdi::GdiHandle MakeBrush(gdi::Canvas& canvas, const TBrush* brush) {
    // No brush or a clear brush selects the stock null brush, so a shape drawn with it gets its
    // outline only.
    if (brush == nullptr || brush->Style == TBrushStyle::bsClear) {
        return gdi::Canvas::GetStockObject(gdi::StockObject::NullBrush);
    }
    gdi::LogBrush lb;
    lb.color = ToColorRef(brush->Color);
    // A pattern bitmap takes precedence over the style; otherwise bsSolid gives a solid brush and
    // any other style gives a hatch.
    if (brush->Bitmap) {
        lb.style = gdi::BS_DIBPATTERNPT;
        lb.pattern = brush->Bitmap;
    } else if (brush->Style == TBrushStyle::bsSolid) {
        lb.style = gdi::BS_SOLID;
    } else {
        lb.style = gdi::BS_HATCHED;
        // The hatch index is the style's distance from bsHorizontal, so bsHorizontal itself gives
        // hatch 0.
        lb.hatch = static_cast<std::uint32_t>(brush->Style) -
                   static_cast<std::uint32_t>(TBrushStyle::bsHorizontal);
    }
    return canvas.CreateBrush(lb);
}

gdi::Point Pt(double x, double y) {
    return {RoundToInt(x), RoundToInt(y)};
}

// A picture drawn onto a canvas over dest (logical), stretched.
void DrawPicture(gdi::Canvas& canvas, const TGraphic& picture, const gdi::Rect& dest,
                 std::uint32_t rop) {
    // A bitmap is stretched from its full size onto dest with the given raster operation; an empty
    // bitmap draws nothing.
    if (const gdi::Bitmap* b = picture.AsBitmap()) {
        if (b->IsEmpty()) return;
        canvas.StretchDIBits(dest.left, dest.top, dest.Width(), dest.Height(), 0, 0, b->Width(),
                             b->Height(), *b, rop);
    } else if (const TgtMetafile* m = picture.AsMetafile()) {
        // A metafile is replayed into dest, and rop plays no part in it.
        const gdi::EmfReader reader(m->Bytes());
        gdi::EmfPlayer(reader).Play(canvas, dest);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// RenderPage

bool TgtCustomDocumentEngine::BandOnThisPage(TgtCapability firstPageOnly) const {
    // A band is drawn on every page unless its capability limits it to the first page; with
    // HeaderOnFirstPageOnly set, for example, page 2 gets no header.
    return !capabilities_.Has(firstPageOnly) || currentPage_ == 1;
}

void TgtCustomDocumentEngine::RenderPage() {
    const int number = currentPage_;
    TgtPageItem* page = CurrentPageItem();
    if (!page) return;
    // The selection is parsed again from PagesToRender on each call. A page it leaves out never
    // reaches the writer, but it is still released below.
    if (PageSelection(PagesToRender).Selects(number)) {
        SetBand(TgtBand::Page);
        if (OnBeforeBeginPage) OnBeforeBeginPage(*this);
        BeginPage();
        if (OnAfterBeginPage) OnAfterBeginPage(*this);
        RenderPageBorder();

        // The bands_ slots are indexed by band number minus one.
        TgtBandItem& header = *bands_[static_cast<int>(TgtBand::Header) - 1];
        TgtBandItem& footer = *bands_[static_cast<int>(TgtBand::Footer) - 1];
        TgtBandItem& watermark = *bands_[static_cast<int>(TgtBand::Watermark) - 1];
        TgtBandItem& stamp = *bands_[static_cast<int>(TgtBand::Stamp) - 1];
        // In sheet mode the header and footer text lists are sorted by Y only on page 1; the sort
        // is in place, so later pages reuse that order.
        if (sheetMode_ && number == 1) {
            ArrangeTextItems(header.TextItems);
            ArrangeTextItems(footer.TextItems);
        }
        // The bands reach the writer in this order: header, watermark, page content, footer,
        // stamp.
        if (BandOnThisPage(TgtCapability::HeaderOnFirstPageOnly)) {
            RenderItems(header.Items);
            RenderTextItems(header.TextItems);
        }
        if (BandOnThisPage(TgtCapability::WatermarkOnFirstPageOnly)) {
            ArrangeTextItems(watermark.TextItems);
            RenderItems(watermark.Items);
            RenderTextItems(watermark.TextItems);
        }
        ArrangeTextItems(page->TextItems);
        RenderItems(page->Items);
        RenderTextItems(page->TextItems);
        if (BandOnThisPage(TgtCapability::FooterOnFirstPageOnly)) {
            RenderItems(footer.Items);
            RenderTextItems(footer.TextItems);
        }
        if (BandOnThisPage(TgtCapability::StampOnFirstPageOnly)) {
            ArrangeTextItems(stamp.TextItems);
            RenderItems(stamp.Items);
            RenderTextItems(stamp.TextItems);
        }

        // The band is set back to Page before the end-of-page events, whatever the bands above
        // left it as.
        SetBand(TgtBand::Page);
        if (OnBeforeEndPage) OnBeforeEndPage(*this);
        EndPage();
        if (OnAfterEndPage) OnAfterEndPage(*this);
    }
    // Rendered or not, the page's items are done with.
    if (current_ == page) current_ = nullptr;
    // The reset frees the page item and everything queued on it; the slot itself stays in pages_,
    // so later page numbers keep their indexes.
    pages_[static_cast<std::size_t>(number - 1)].reset();
}

void TgtCustomDocumentEngine::RenderItems(TgtItemList& items) {
    // By index, over the items there were at the start: a render operation
    // or event that draws appends to this very list.
    const std::size_t count = items.size();
    for (std::size_t i = 0; i < count; ++i) {
        TgtDocumentItem* item = items[i].get();
        // The first dynamic_cast that matches picks the render operation. An item of any type not
        // listed goes to RenderCustomItem, and a null item is skipped.
        if (auto* box = dynamic_cast<TgtTextBoxItem*>(item)) {
            RenderTextBox(*box);
        } else if (auto* text = dynamic_cast<TgtTextItem*>(item)) {
            RenderText(*text);
        } else if (auto* stream = dynamic_cast<TgtImageStream*>(item)) {
            RenderImageStream(*stream);
        } else if (auto* image = dynamic_cast<TgtImageItem*>(item)) {
            RenderImage(*image);
        } else if (auto* shape = dynamic_cast<TgtShapeItem*>(item)) {
            const auto& p = shape->Points;
            // A shape with no points draws nothing.
            if (p.empty()) continue;
            const TBrush* brush = shape->Brush ? &*shape->Brush : nullptr;
            // at(k) repeats the last point when a shape has fewer than k+1 points; a line with one
            // point becomes a line from that point to itself.
            const auto at = [&p](std::size_t k) { return k < p.size() ? p[k] : p.back(); };
            switch (shape->ShapeKind) {
                case TgtShapeKind::skLine:
                    RenderLine(shape->Pen, at(0).X, at(0).Y, at(1).X, at(1).Y);
                    break;
                case TgtShapeKind::skRectangle:
                    RenderRectangle(shape->Pen, brush, at(0).X, at(0).Y, at(1).X, at(1).Y);
                    break;
                case TgtShapeKind::skRoundRect:
                    RenderRoundRect(shape->Pen, brush, at(0).X, at(0).Y, at(1).X, at(1).Y, at(2).X,
                                    at(2).Y);
                    break;
                case TgtShapeKind::skEllipse:
                    RenderEllipse(shape->Pen, brush, at(0).X, at(0).Y, at(1).X, at(1).Y);
                    break;
                case TgtShapeKind::skPolygon:
                    RenderPolygon(p, brush, shape->Pen, true);
                    break;
                case TgtShapeKind::skPolyline:
                    RenderPolygon(p, brush, shape->Pen, false);
                    break;
                case TgtShapeKind::skArc:
                    RenderArc(shape->Pen, at(0).X, at(0).Y, at(1).X, at(1).Y, at(2).X, at(2).Y,
                              at(3).X, at(3).Y);
                    break;
                case TgtShapeKind::skChord:
                    RenderChord(shape->Pen, brush, at(0).X, at(0).Y, at(1).X, at(1).Y, at(2).X,
                                at(2).Y, at(3).X, at(3).Y);
                    break;
                case TgtShapeKind::skPie:
                    RenderPie(shape->Pen, brush, at(0).X, at(0).Y, at(1).X, at(1).Y, at(2).X,
                              at(2).Y, at(3).X, at(3).Y);
                    break;
                case TgtShapeKind::skPolyBezier:
                    RenderPolyBezier(p, shape->Pen);
                    break;
            }
        } else if (auto* poly = dynamic_cast<TgtPolyShapeItem*>(item)) {
            // A poly-shape is drawn only when its first shape is a polygon or a polyline, and that
            // first shape alone decides whether filling is allowed.
            const TgtShapeItem* first = poly->Shapes.empty() ? nullptr : poly->Shapes.front().get();
            if (first && (first->ShapeKind == TgtShapeKind::skPolygon ||
                          first->ShapeKind == TgtShapeKind::skPolyline)) {
                RenderPolyShape(*poly, first->ShapeKind == TgtShapeKind::skPolygon);
            }
        } else if (auto* table = dynamic_cast<TgtTableItem*>(item)) {
            RenderTable(*table);
        } else if (auto* paragraph = dynamic_cast<TgtParagraphItem*>(item)) {
            RenderParagraph(*paragraph);
        } else if (auto* clip = dynamic_cast<TgtClipItem*>(item)) {
            RenderClip(*clip);
        } else if (auto* path = dynamic_cast<TgtPathItem*>(item)) {
            RenderPath(*path);
        } else if (auto* polygons = dynamic_cast<TgtPolyPolygonItem*>(item)) {
            RenderPolyPolygon(*polygons);
        } else if (auto* eof = dynamic_cast<TgtEOFItem*>(item)) {
            RenderEOF(*eof);
        } else if (auto* draw = dynamic_cast<TgtPolyDrawItem*>(item)) {
            RenderPolyDraw(*draw);
        } else if (item) {
            RenderCustomItem(*item);
        }
    }
}

void TgtCustomDocumentEngine::RenderTextItems(const TgtTextItemList& items) {
    const std::size_t count = items.size();
    // Null entries are skipped, and as in RenderItems only the entries present at the start are
    // visited.
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i]) RenderText(*items[i]);
    }
}

void TgtCustomDocumentEngine::ArrangeTextItems(TgtTextItemList& items) {
    // stable_sort puts the text in top-down order, and text sharing a Y keeps the order it was
    // queued in.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->Y < b->Y; });
}

void TgtCustomDocumentEngine::RenderPageBorder() {
    const TgtPageItem* page = CurrentPageItem();
    // Nothing is drawn without a current page or when pageBorder_.Any() is false.
    if (!page || !pageBorder_.Any()) return;
    const TgtPageSettings& s = page->Settings;
    // The border follows the margins: a page 816 px wide with 96 px margins gets its left line at
    // x 96 and its right line at x 720.
    const double left = s.LeftMarginPx(), top = s.TopMarginPx();
    const double right = s.WidthPx() - s.RightMarginPx();
    const double bottom = s.HeightPx() - s.BottomMarginPx();
    const TPen pen = pageBorder_.Pen();
    if (pageBorder_.DrawLeft) RenderLine(pen, left, top, left, bottom);
    if (pageBorder_.DrawTop) RenderLine(pen, left, top, right, top);
    if (pageBorder_.DrawRight) RenderLine(pen, right, top, right, bottom);
    if (pageBorder_.DrawBottom) RenderLine(pen, left, bottom, right, bottom);
}

// ---------------------------------------------------------------------------
// Default shape rendering: a bitmap as large as the shape's points plus the
// pen, the shape drawn on it, handed to RenderShapeBitmap.

void TgtCustomDocumentEngine::ShapeToBitmap(
    const TPen& pen, const TBrush* brush, std::span<const TgtPoint> points, double extra,
    const std::function<void(gdi::Canvas&, double, double)>& draw) {
    // Without points there is no box to size, so nothing is drawn.
    if (points.empty()) return;
    double left = std::numeric_limits<double>::max(), top = left;
    double right = std::numeric_limits<double>::lowest(), bottom = right;
    for (const TgtPoint& p : points) {
        left = std::min(left, p.X);
        top = std::min(top, p.Y);
        right = std::max(right, p.X);
        bottom = std::max(bottom, p.Y);
    }
    // The pen reaches half its width past the points; a box without it
    // would lose half of every outline and all of a straight line.
    const double margin =
        pen.Style == TPenStyle::psClear ? 0 : std::ceil(std::max(pen.Width, 1) / 2.0) + 1;
    // The value of extra widens only the right and bottom edges; a 5 px pen, for example, adds
    // ceil(2.5) + 1 = 4 px on each side.
    left -= margin;
    top -= margin;
    right += margin + extra;
    bottom += margin + extra;
    detail::RasterTarget target;
    // Sizes are rounded. A zero or negative size skips the shape, which happens for points all at
    // one spot drawn with a clear pen.
    target.width = RoundToInt(right - left);
    target.height = RoundToInt(bottom - top);
    target.pixelsPerInch = ppi_;
    if (target.width <= 0 || target.height <= 0) return;
    const gdi::Bitmap bitmap = detail::Rasterize(target, [&](gdi::Canvas& canvas) {
        // The pen and brush are selected on the raster canvas. draw receives the bitmap's left and
        // top so it can shift page coordinates into the bitmap.
        canvas.SelectObject(MakePen(canvas, pen));
        canvas.SelectObject(MakeBrush(canvas, brush));
        // A transparent background mode keeps the gaps of styled pens and hatched brushes from
        // being painted.
        canvas.SetBkMode(gdi::TRANSPARENT);
        draw(canvas, left, top);
    });
    // The finished bitmap is placed back at (left, top) in page pixels.
    RenderShapeBitmap(bitmap, left, top);
}

void TgtCustomDocumentEngine::RenderLine(const TPen& pen, double x1, double y1, double x2,
                                         double y2) {
    const TgtPoint pts[] = {{x1, y1}, {x2, y2}};
    // A line is drawn with no brush.
    ShapeToBitmap(pen, nullptr, pts, 0, [&](gdi::Canvas& c, double l, double t) {
        c.MoveTo(RoundToInt(x1 - l), RoundToInt(y1 - t));
        c.LineTo(RoundToInt(x2 - l), RoundToInt(y2 - t));
    });
}

void TgtCustomDocumentEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1,
                                              double y1, double x2, double y2) {
    const TgtPoint pts[] = {{x1, y1}, {x2, y2}};
    ShapeToBitmap(pen, brush, pts, 0, [&](gdi::Canvas& c, double l, double t) {
        c.Rectangle(RoundToInt(x1 - l), RoundToInt(y1 - t), RoundToInt(x2 - l), RoundToInt(y2 - t));
    });
}

void TgtCustomDocumentEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1,
                                              double y1, double x2, double y2, double x3,
                                              double y3) {
    // Only the two corners size the bitmap; x3 and y3 are the size of the corner ellipse, so they
    // are passed without the shift.
    const TgtPoint pts[] = {{x1, y1}, {x2, y2}};
    ShapeToBitmap(pen, brush, pts, 0, [&](gdi::Canvas& c, double l, double t) {
        c.RoundRect(RoundToInt(x1 - l), RoundToInt(y1 - t), RoundToInt(x2 - l), RoundToInt(y2 - t),
                    RoundToInt(x3), RoundToInt(y3));
    });
}

void TgtCustomDocumentEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1,
                                            double y1, double x2, double y2) {
    const TgtPoint pts[] = {{x1, y1}, {x2, y2}};
    ShapeToBitmap(pen, brush, pts, 0, [&](gdi::Canvas& c, double l, double t) {
        c.Ellipse(RoundToInt(x1 - l), RoundToInt(y1 - t), RoundToInt(x2 - l), RoundToInt(y2 - t));
    });
}

void TgtCustomDocumentEngine::RenderPolygon(std::span<const TgtPoint> points, const TBrush* brush,
                                            const TPen& pen, bool isPolygon) {
    // A polyline gets no brush, so it is never filled.
    ShapeToBitmap(pen, isPolygon ? brush : nullptr, points, 0,
                  [&](gdi::Canvas& c, double l, double t) {
                      std::vector<gdi::Point> pts;
                      pts.reserve(points.size());
                      for (const TgtPoint& p : points) pts.push_back(Pt(p.X - l, p.Y - t));
                      if (isPolygon) {
                          c.Polygon(pts);
                      } else {
                          c.Polyline(pts);
                      }
                  });
}

void TgtCustomDocumentEngine::RenderPolyShape(const TgtPolyShapeItem& item, bool isPolygon) {
    std::vector<TgtPoint> all;
    for (const auto& s : item.Shapes) {
        // The points of all the shapes together size one shared bitmap; null shapes are skipped.
        if (s) all.insert(all.end(), s->Points.begin(), s->Points.end());
    }
    if (all.empty()) return;
    const TgtShapeItem& first = *item.Shapes.front();
    // The first shape's pen and brush are used for every shape in the item.
    const TBrush* brush = first.Brush ? &*first.Brush : nullptr;
    ShapeToBitmap(first.Pen, isPolygon ? brush : nullptr, all, 0,
                  [&](gdi::Canvas& c, double l, double t) {
                      for (const auto& s : item.Shapes) {
                          if (!s || s->Points.empty()) continue;
                          std::vector<gdi::Point> pts;
                          for (const TgtPoint& p : s->Points) pts.push_back(Pt(p.X - l, p.Y - t));
                          // Inside a polygon group, a shape of any other kind is drawn open.
                          if (isPolygon && s->ShapeKind == TgtShapeKind::skPolygon) {
                              c.Polygon(pts);
                          } else {
                              c.Polyline(pts);
                          }
                      }
                  });
}

void TgtCustomDocumentEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2,
                                        double x3, double y3, double x4, double y4) {
    // The bitmap is sized by the bounding box alone; the two radial points only set where the arc
    // starts and ends.
    const TgtPoint pts[] = {{x1, y1}, {x2, y2}};
    ShapeToBitmap(pen, nullptr, pts, 0, [&](gdi::Canvas& c, double l, double t) {
        c.Arc(RoundToInt(x1 - l), RoundToInt(y1 - t), RoundToInt(x2 - l), RoundToInt(y2 - t),
              RoundToInt(x3 - l), RoundToInt(y3 - t), RoundToInt(x4 - l), RoundToInt(y4 - t));
    });
}

void TgtCustomDocumentEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1,
                                        double x2, double y2, double x3, double y3, double x4,
                                        double y4) {
    const TgtPoint pts[] = {{x1, y1}, {x2, y2}};
    ShapeToBitmap(pen, brush, pts, 0, [&](gdi::Canvas& c, double l, double t) {
        c.Pie(RoundToInt(x1 - l), RoundToInt(y1 - t), RoundToInt(x2 - l), RoundToInt(y2 - t),
              RoundToInt(x3 - l), RoundToInt(y3 - t), RoundToInt(x4 - l), RoundToInt(y4 - t));
    });
}

void TgtCustomDocumentEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1,
                                          double y1, double x2, double y2, double x3, double y3,
                                          double x4, double y4) {
    const TgtPoint pts[] = {{x1, y1}, {x2, y2}};
    ShapeToBitmap(pen, brush, pts, 0, [&](gdi::Canvas& c, double l, double t) {
        c.Chord(RoundToInt(x1 - l), RoundToInt(y1 - t), RoundToInt(x2 - l), RoundToInt(y2 - t),
                RoundToInt(x3 - l), RoundToInt(y3 - t), RoundToInt(x4 - l), RoundToInt(y4 - t));
    });
}

void TgtCustomDocumentEngine::RenderPolyBezier(std::span<const TgtPoint> points, const TPen& pen) {
    ShapeToBitmap(pen, nullptr, points, 0, [&](gdi::Canvas& c, double l, double t) {
        std::vector<gdi::Point> pts;
        for (const TgtPoint& p : points) pts.push_back(Pt(p.X - l, p.Y - t));
        c.PolyBezier(pts);
    });
}

void TgtCustomDocumentEngine::RenderPolyPolygon(const TgtPolyPolygonItem& item) {
    const TBrush* brush = item.Brush ? &*item.Brush : nullptr;
    // An extra 2 px is added to the right and bottom of the bitmap.
    ShapeToBitmap(item.Pen, brush, item.Points, 2, [&](gdi::Canvas& c, double l, double t) {
        std::vector<gdi::Point> pts;
        for (const TgtPoint& p : item.Points) pts.push_back(Pt(p.X - l, p.Y - t));
        std::vector<std::uint32_t> counts;
        std::size_t total = 0;
        // Counts are read from PointCounts[1] onward. A non-positive count, or one that would run
        // past the points, ends the list, and points beyond the accepted counts are dropped:
        // counts {_, 3, 4} with 5 points keep only the first polygon of 3.
        for (std::size_t i = 1; i < item.PointCounts.size(); ++i) {
            const int n = item.PointCounts[i];
            if (n <= 0 || total + static_cast<std::size_t>(n) > pts.size()) break;
            counts.push_back(static_cast<std::uint32_t>(n));
            total += static_cast<std::size_t>(n);
        }
        pts.resize(total);
        // AlternateFill selects even-odd filling; otherwise nonzero winding is used.
        c.SetPolyFillMode(item.AlternateFill ? gdi::ALTERNATE : gdi::WINDING);
        c.PolyPolygon(pts, counts);
    });
}

// ---------------------------------------------------------------------------
// Text boxes, paragraphs and tables

void TgtCustomDocumentEngine::RenderTextBox(const TgtTextBoxItem& item) {
    const TgtRect& box = item.Box;
    // The fill first, so that it cannot cover the frame.
    const TPen noPen = ClearPen();
    // The fill is drawn with a clear pen, so it has no outline; the frame's sides are drawn
    // separately.
    if (item.Brush.Style != TBrushStyle::bsClear) {
        RenderRectangle(noPen, &item.Brush, box.Left, box.Top, box.Right, box.Bottom);
    }
    const TPen& framePen = item.Frame.Pen;
    if (item.Frame.DrawLeft) RenderLine(framePen, box.Left, box.Top, box.Left, box.Bottom);
    if (item.Frame.DrawTop) RenderLine(framePen, box.Left, box.Top, box.Right, box.Top);
    if (item.Frame.DrawRight) RenderLine(framePen, box.Right, box.Top, box.Right, box.Bottom);
    if (item.Frame.DrawBottom) RenderLine(framePen, box.Left, box.Bottom, box.Right, box.Bottom);

    // The lines are stacked at the font's line height, and the vertical alignment moves the whole
    // block: 3 lines of 20 px, centred in a 100 px box, start 20 px down.
    const double lineHeight = LineHeight(item.Font);
    const double textHeight = lineHeight * static_cast<double>(item.Lines.size());
    double y = box.Top;
    if (item.VAlign == TgtVAlignment::vaCenter) y += (box.Height() - textHeight) / 2;
    if (item.VAlign == TgtVAlignment::vaBottom) y += box.Height() - textHeight;
    for (const std::u16string& line : item.Lines) {
        const double w = TextExtent(line, item.Font).cx;
        double x = box.Left;
        // Each line is aligned on its own measured width.
        if (item.HAlign == TgtHAlignment::haCenter) x += (box.Width() - w) / 2;
        if (item.HAlign == TgtHAlignment::haRight) x += box.Width() - w;
        TgtTextItem text;
        text.X = x;
        text.Y = y;
        text.Lines = {line};
        text.Rotation = item.Rotation;
        text.Font = item.Font;
        // The text gets a clear brush in the box brush's colour, so it paints no background over
        // the fill drawn above.
        text.Brush = ClearBrush(item.Brush.Color);
        text.TextEffects = item.TextEffects;
        // The text is clipped to the box, so lines longer than the box are cut at its edges.
        text.Clipped = true;
        text.ClipRect = box;
        RenderText(text);
        y += lineHeight;
    }
}

void TgtCustomDocumentEngine::RenderParagraph(const TgtParagraphItem& item) {
    const TgtTextFormatting& f = item.TextFormatting;
    for (std::size_t i = 0; i < item.Lines.size(); ++i) {
        const std::u16string& line = item.Lines[i];
        // Only the paragraph's real first line is indented and only its real last line stays
        // unjustified; HasFirstLine and HasLastLine tell whether this piece holds those lines.
        const bool first = i == 0 && item.HasFirstLine;
        const bool last = i + 1 == item.Lines.size() && item.HasLastLine;
        const double indent = first ? f.FirstLineIndentPx() : 0;
        const double room = item.Width - indent;
        const double w = TextExtent(line, item.Font).cx;
        TgtTextItem text;
        text.X = item.X + indent;
        text.Y = item.Y + item.LineHeight * static_cast<double>(i);
        switch (f.Alignment) {
            case TgtHAlignment::haRight:
                text.X += room - w;
                break;
            case TgtHAlignment::haCenter:
                text.X += (room - w) / 2;
                break;
            case TgtHAlignment::haJustify:
                // The writer spreads the line over the width; the last line
                // of a paragraph stays as it is.
                text.Justification = last ? 0 : 1;
                break;
            case TgtHAlignment::haLeft:
                break;
        }
        text.Lines = {line};
        text.Font = item.Font;
        text.Brush = item.Brush;
        text.TextEffects = item.TextEffects;
        RenderText(text);
    }
}

void TgtCustomDocumentEngine::RenderTable(const TgtTableItem& item) {
    const double padding = item.TableSettings.CellPaddingPx();
    double y = item.Y;
    for (std::size_t r = 0; r < item.Rows.size(); ++r) {
        const TgtTableRow& row = item.Rows[r];
        double x = item.X;
        for (std::size_t c = 0; c < item.Columns.size(); ++c) {
            const TgtColumn& column = item.Columns[c];
            // Each cell starts from the grid pen (or a clear pen), a clear brush, the item's font
            // and a frame on all four sides when the grid is shown. OnCellDraw may change these
            // for this cell only.
            TPen pen = item.TableSettings.DrawGrid ? item.Pen : ClearPen();
            TBrush brush = ClearBrush();
            TFont font = item.Font;
            TgtFrame frame;
            frame.DrawLeft = frame.DrawTop = frame.DrawRight = frame.DrawBottom =
                item.TableSettings.DrawGrid;
            frame.Pen = pen;
            if (OnCellDraw) {
                OnCellDraw(*this, static_cast<int>(r), static_cast<int>(c), pen, brush, font,
                           frame);
            }
            // Columns move x on by their widths and rows move y on by their heights. A column with
            // no matching entry in row.Cells still gets its fill and frame.
            const double right = x + column.Width, bottom = y + row.Height;
            if (brush.Style != TBrushStyle::bsClear) {
                RenderRectangle(ClearPen(), &brush, x, y, right, bottom);
            }
            if (c < row.Cells.size()) {
                const TgtTableCell& cell = row.Cells[c];
                const double lineHeight = LineHeight(font);
                double ty = y + padding;
                for (const std::u16string& line : cell.Lines) {
                    const double w = TextExtent(line, font).cx;
                    double tx = x + padding;
                    // The padding is taken off both sides before the line is aligned within the
                    // cell.
                    const double room = column.Width - 2 * padding;
                    if (column.Alignment == TgtHAlignment::haRight) tx += room - w;
                    if (column.Alignment == TgtHAlignment::haCenter) tx += (room - w) / 2;
                    TgtTextItem text;
                    text.X = tx;
                    text.Y = ty;
                    text.Lines = {line};
                    text.Font = font;
                    text.Brush = ClearBrush(brush.Color);
                    text.Clipped = true;
                    // Cell text is clipped to the whole cell, padding included.
                    text.ClipRect = {x, y, right, bottom};
                    RenderText(text);
                    ty += lineHeight;
                }
                // Nothing is drawn when Image returns no picture for the cell's index.
                if (const TGraphic* g = Image(cell.ImageIndex)) {
                    TgtImageItem image(imageSettings_);
                    image.ImageIndex = cell.ImageIndex;
                    image.X = x + padding + cell.ImageX;
                    image.Y = y + padding + cell.ImageY;
                    // The picture's size is read as 96-dpi pixels and scaled to the engine's ppi:
                    // a picture 96 px wide is 300 px wide at 300 ppi.
                    image.Width = g->Width() * ppi_ / 96.0;
                    image.Height = g->Height() * ppi_ / 96.0;
                    image.Bounds = {image.X, image.Y, image.X + image.Width,
                                    image.Y + image.Height};
                    image.Brush = brush;
                    RenderImage(image);
                }
            }
            // The frame sides are drawn after the fill, text and picture, so they lie over them.
            if (frame.DrawLeft) RenderLine(frame.Pen, x, y, x, bottom);
            if (frame.DrawTop) RenderLine(frame.Pen, x, y, right, y);
            if (frame.DrawRight) RenderLine(frame.Pen, right, y, right, bottom);
            if (frame.DrawBottom) RenderLine(frame.Pen, x, bottom, right, bottom);
            x = right;
        }
        y += row.Height;
    }
}

// ---------------------------------------------------------------------------
// Pictures for writers

TgtPictureBitmap TgtCustomDocumentEngine::PictureToBitmap(TgtImageItem& item) {
    TgtPictureBitmap out;
    const TGraphic* picture = Image(item.ImageIndex);
    TgtImageSettings& s = item.ImageSettings;
    // s refers to the item's own settings, so forcing Stretch here changes the item even when no
    // picture is found.
    if (!s.SizeBySourceDPI) s.Stretch = true;
    if (!picture) return out;

    const gdi::ColorRef fill = ToColorRef(item.Brush.Color);
    std::uint32_t rop = gdi::SRCCOPY;
    // A transparent picture is drawn with kSrcAnd over the fill colour, and that colour is
    // reported as the one to treat as transparent.
    if (s.Transparent) {
        rop = kSrcAnd;
        out.TransparentColor = fill;
    }
    detail::RasterTarget target;
    target.bitsPerPixel = BitsPerPixelOf(s.ImagePixelFormat);
    target.transparent = false;
    target.background = fill;
    target.pixelsPerInch = ppi_;
    // When the writer scales pictures itself, the bitmap keeps the picture's own size; otherwise
    // it takes the item's size in engine pixels, with negatives clamped to 0.
    if (!s.SizeBySourceDPI && capabilities_.Has(TgtCapability::WriterScalesPictures)) {
        target.width = picture->Width();
        target.height = picture->Height();
    } else {
        target.width = std::max(0, RoundToInt(item.Width));
        target.height = std::max(0, RoundToInt(item.Height));
    }
    const gdi::Rect dest{0, 0, target.width, target.height};
    out.Bitmap = detail::Rasterize(
        target, [&](gdi::Canvas& canvas) { DrawPicture(canvas, *picture, dest, rop); });
    return out;
}

TgtMetafile TgtCustomDocumentEngine::PictureToMetafile(const TgtImageItem& item) {
    const TGraphic* picture = Image(item.ImageIndex);
    const TgtImageSettings& s = item.ImageSettings;
    // The item's size, rounded and clamped at 0, is the metafile's size unless a writer that
    // scales pictures replaces it below.
    int w = std::max(0, RoundToInt(item.Width));
    int h = std::max(0, RoundToInt(item.Height));
    const int pw = picture ? picture->Width() : 0;
    const int ph = picture ? picture->Height() : 0;
    // By default the picture is drawn at its own size at the top left.
    gdi::Rect dest{0, 0, pw, ph};
    if (s.SizeBySourceDPI) {
        dest = {0, 0, w, h};
    } else if (s.Stretch) {
        // A writer that scales pictures gets a metafile of the picture's own size, with the
        // picture filling it.
        if (capabilities_.Has(TgtCapability::WriterScalesPictures)) {
            w = pw;
            h = ph;
        } else {
            dest = {0, 0, w, h};
        }
    } else if (s.Centre) {
        // Centring splits the size difference: for an item 200 wide and a picture 150 wide, dx is
        // 25, and a picture larger than the item gives a negative offset.
        const int dx = RoundToInt((item.Width - pw) / 2);
        const int dy = RoundToInt((item.Height - ph) / 2);
        dest = {dx, dy, dx + pw, dy + ph};
    }
    gdi::EmfRecorder recorder(gdi::Rect{0, 0, w, h});
    const gdi::GdiHandle brush = MakeBrush(recorder, &item.Brush);
    // The whole frame is filled with the item's brush first; a clear brush maps to the stock null
    // brush here.
    recorder.FillRect({0, 0, w, h}, brush);
    // Without a picture the metafile holds the fill alone.
    if (picture) DrawPicture(recorder, *picture, dest, gdi::SRCCOPY);
    return TgtMetafile(recorder.Finish());
}

}  // namespace lumetra::engine
