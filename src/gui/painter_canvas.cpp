/*
 * Plays the canvas's GDI-style drawing calls onto a borrowed QPainter. Each Do* method first calls
 * Prepare, which sets the clip in scaled device pixels and then the full logical transform; a
 * false result (an empty clip or R2_NOP) makes the method draw nothing. Pens and brushes are
 * rebuilt from the current DcState on every call by CurrentPen and CurrentBrush. Text becomes
 * glyph runs of a QRawFont that RawFont caches in rawFonts_: it first looks for a font-database
 * face whose 'head' table equals the realised face's, and otherwise loads the face's own bytes.
 * Shapes, polylines and Béziers become QPainterPaths, and DIB stretches become drawImage calls.
 */
#include "gui/painter_canvas.h"

#include <QBrush>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/codepage.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/font_system.h"

namespace lumetra::gui {

using gdi::ColorRef;

namespace {

// Only the red, green and blue bytes are read, so the colour is always opaque.
QColor ToQColor(ColorRef c) {
    return QColor(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
}

// Both types map a point as x*m11 + y*m21 + dx, so the six fields carry over one to one.
QTransform ToQTransform(const gdi::XForm& x) {
    return QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
}

// Any hatch value not listed, the diagonal cross included, gives DiagCrossPattern.
Qt::BrushStyle HatchStyle(std::uint32_t hatch) {
    switch (hatch) {
        case gdi::HS_HORIZONTAL:
            return Qt::HorPattern;
        case gdi::HS_VERTICAL:
            return Qt::VerPattern;
        case gdi::HS_FDIAGONAL:
            return Qt::FDiagPattern;
        case gdi::HS_BDIAGONAL:
            return Qt::BDiagPattern;
        case gdi::HS_CROSS:
            return Qt::CrossPattern;
        default:
            return Qt::DiagCrossPattern;
    }
}

// With monoPattern, index 0 takes zeroBits and every other index takes oneBits; otherwise the
// bitmap's own colours are used and both colours are ignored.
QImage ToQImage(const gdi::Bitmap& bitmap, ColorRef zeroBits, ColorRef oneBits, bool monoPattern) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            ColorRef c = 0;
            if (monoPattern) {
                c = bitmap.GetIndex(x, y) == 0 ? zeroBits : oneBits;
            } else {
                c = bitmap.GetPixel(x, y);
            }
            line[x] = qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
        }
    }
    return image;
}

// The angle, counter-clockwise on the device in degrees, of the radial
// through `p` of the ellipse in `box`.
double RadialAngle(const QRectF& box, gdi::Point p) {
    // Dividing by the half-axes turns the ellipse into a unit circle, so the angle is the
    // parametric one that arcTo counts. The 1e-9 floor keeps a flat box from dividing by zero. In
    // a box of 0,0,200,100, the point (100,0) gives atan2(1,0) = 90 degrees.
    const QPointF c = box.center();
    const double rx = std::max(box.width() / 2, 1e-9);
    const double ry = std::max(box.height() / 2, 1e-9);
    // The y term is negated because device y grows downward, while the angle counts
    // counter-clockwise.
    return std::atan2(-(p.y - c.y()) / ry, (p.x - c.x()) / rx) * 180 / std::numbers::pi;
}

}  // namespace

// A null font system falls back to the shared instance.
PainterCanvas::PainterCanvas(QPainter& painter, int pixelsPerInch, double scale,
                             gdi::FontSystem* fonts)
    : Canvas(pixelsPerInch),
      painter_(painter),
      scale_(scale),
      fonts_(fonts != nullptr ? fonts : &gdi::FontSystem::Instance()) {}

PainterCanvas::~PainterCanvas() = default;

QTransform PainterCanvas::LogicalTransform() const {
    // The device transform is applied first and the scale second. With scale 12.5, a point mapped
    // to device (10,0) lands at painter (125,0).
    return ToQTransform(DeviceTransform()) * QTransform::fromScale(scale_, scale_);
}

bool PainterCanvas::Prepare() {
    const gdi::DcState& st = State();
    // Clip rectangles are in device pixels. The region is set under the scale alone, so Qt keeps
    // it in painter coordinates when the logical transform replaces this one below.
    painter_.setWorldTransform(QTransform::fromScale(scale_, scale_));
    if (st.clip) {
        QRegion region;
        for (const gdi::Rect& r : *st.clip) region += QRect(r.left, r.top, r.Width(), r.Height());
        // An empty clip returns before the painter's clip is changed; nothing is drawn, so the old
        // clip does no harm.
        if (region.isEmpty()) return false;
        painter_.setClipRegion(region);
    } else {
        painter_.setClipping(false);
    }
    painter_.setWorldTransform(LogicalTransform());
    // R2_NOP leaves the destination as it is, so drawing is skipped once the transform is set.
    return st.rop2 != gdi::R2_NOP;
}

QPen PainterCanvas::CurrentPen() const {
    const gdi::DcState& st = State();
    const gdi::LogPen& lp = st.pen;
    // Only the style bits choose null, dashed or inside-frame. The other bits carry the geometric,
    // cap and join flags read below.
    const std::uint32_t style = lp.style & gdi::PS_STYLE_MASK;
    if (style == gdi::PS_NULL) return Qt::NoPen;
    ColorRef colour = lp.color;
    // R2_BLACK and R2_WHITE replace the pen's colour whatever it is.
    if (st.rop2 == gdi::R2_BLACK) colour = gdi::RGB(0, 0, 0);
    if (st.rop2 == gdi::R2_WHITE) colour = gdi::RGB(255, 255, 255);
    // Width 0 is one device pixel of the page, a hairline of the printer
    // would be far thinner than the same line on the exports.
    QPen pen(ToQColor(colour), std::max(1, lp.width));
    const bool geometric = (lp.style & gdi::PS_GEOMETRIC) != 0;
    if (geometric) {
        // The default branch takes both the round-cap flag and any unlisted value; the join switch
        // below works the same way.
        switch (lp.style & 0xF00) {
            case gdi::PS_ENDCAP_SQUARE:
                pen.setCapStyle(Qt::SquareCap);
                break;
            case gdi::PS_ENDCAP_FLAT:
                pen.setCapStyle(Qt::FlatCap);
                break;
            default:
                pen.setCapStyle(Qt::RoundCap);
                break;
        }
        switch (lp.style & 0xF000) {
            case gdi::PS_JOIN_BEVEL:
                pen.setJoinStyle(Qt::BevelJoin);
                break;
            case gdi::PS_JOIN_MITER:
                pen.setJoinStyle(Qt::MiterJoin);
                break;
            default:
                pen.setJoinStyle(Qt::RoundJoin);
                break;
        }
    } else {
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    }
    // Dashes of thin pens in device pixels, as the raster canvas draws them;
    // Qt counts dash lengths in pen widths.
    const double w = pen.widthF();
    // The width is at least 1, so the division is defined. For width 2, PS_DASH becomes 9 and 3
    // pen widths, which is 18 and 6 pixels.
    const auto dashes = [&](std::initializer_list<double> pixels) {
        QList<qreal> pattern;
        for (double p : pixels) pattern << p / w;
        pen.setDashPattern(pattern);
    };
    switch (style) {
        case gdi::PS_DASH:
            dashes({18, 6});
            break;
        case gdi::PS_DOT:
        // PS_ALTERNATE is drawn like PS_DOT.
        case gdi::PS_ALTERNATE:
            dashes({3, 3});
            break;
        case gdi::PS_DASHDOT:
            dashes({9, 6, 3, 6});
            break;
        case gdi::PS_DASHDOTDOT:
            dashes({9, 3, 3, 3, 3, 3});
            break;
        case gdi::PS_USERSTYLE:
            // Zero entries are raised to 1. Geometric pens keep the entries as given, while
            // cosmetic ones convert them from pixels to pen widths.
            if (!lp.styleEntries.empty()) {
                QList<qreal> pattern;
                for (std::uint32_t e : lp.styleEntries)
                    pattern << std::max<double>(e, 1) / (geometric ? 1.0 : w);
                // Qt patterns alternate dash and gap in pairs, so an odd list gets its last entry
                // repeated: entries 4,2,1 become 4,2,1,1.
                if (pattern.size() % 2 != 0) pattern << pattern.back();
                pen.setDashPattern(pattern);
            }
            break;
        default:
            break;
    }
    return pen;
}

QBrush PainterCanvas::CurrentBrush() const {
    const gdi::DcState& st = State();
    const gdi::LogBrush& lb = st.brush;
    switch (lb.style) {
        case gdi::BS_NULL:
            return Qt::NoBrush;
        case gdi::BS_HATCHED:
            return QBrush(ToQColor(lb.color), HatchStyle(lb.hatch));
        case gdi::BS_PATTERN:
        case gdi::BS_DIBPATTERNPT:
            // A missing or empty pattern bitmap gives no fill at all.
            if (lb.pattern && !lb.pattern->IsEmpty()) {
                // Only a 1-bit BS_PATTERN takes two colours: 0 bits take the text colour and 1
                // bits the background colour. DIB patterns and deeper bitmaps keep their own
                // pixels.
                const bool mono = lb.style == gdi::BS_PATTERN && lb.pattern->BitsPerPixel() == 1;
                return QBrush(ToQImage(*lb.pattern, st.textColor, st.bkColor, mono));
            }
            return Qt::NoBrush;
        default:
            // Solid brushes and any other style fill with the brush colour.
            return QBrush(ToQColor(lb.color));
    }
}

namespace {

// The face as the font database has it, when it is the very face the font
// system chose: the PDF writer embeds only faces it knows by file, and text
// drawn in any other face becomes outlines that no reader can extract.
QRawFont DatabaseFont(const gdi::Font& font) {
    // The map is static and shared by every canvas, so each file is registered once. A failed
    // registration is stored as an empty list, so it is not tried again.
    static std::map<std::string, QStringList> families;  // per font file
    auto it = families.find(font.FilePath());
    if (it == families.end()) {
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(font.FilePath()));
        it = families
                 .emplace(font.FilePath(),
                          id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id))
                 .first;
    }
    const std::vector<std::uint8_t> head = font.GetFontData(0x68656164);  // 'head'
    const QByteArray expected(reinterpret_cast<const char*>(head.data()),
                              static_cast<qsizetype>(head.size()));
    // A simulated style means the file lacks it, so the plain face is asked for here; DoTextOut
    // draws the emboldening and slant itself.
    const bool bold = font.RequestedWeight() >= 600 && !font.SimulatedBold();
    const bool italic = font.RequestedItalic() && !font.SimulatedItalic();
    // The first family whose 'head' table equals the realised face's wins. An empty expected table
    // matches nothing, and the caller then falls back to the raw bytes.
    for (const QString& family : it->second) {
        QFont qtFont(family);
        qtFont.setPixelSize(std::max(1, font.PixelsPerEm()));
        qtFont.setWeight(bold ? QFont::Bold : QFont::Normal);
        qtFont.setItalic(italic);
        qtFont.setStyleStrategy(QFont::NoFontMerging);
        qtFont.setHintingPreference(QFont::PreferNoHinting);
        QRawFont raw = QRawFont::fromFont(qtFont);
        if (raw.isValid() && !expected.isEmpty() && raw.fontTable("head") == expected) return raw;
    }
    return QRawFont();
}

}  // namespace

const QRawFont& PainterCanvas::RawFont(const gdi::Font& font) {
    // Weight enters only as bold or not, so weights 600 and 700 share one entry.
    const auto key = std::make_tuple(font.FilePath(), font.FaceIndex(), font.PixelsPerEm(),
                                     font.RequestedWeight() >= 600, font.RequestedItalic());
    // std::map nodes never move, so the returned reference stays valid while more fonts are added.
    if (auto it = rawFonts_.find(key); it != rawFonts_.end()) return it->second;
    QRawFont raw = DatabaseFont(font);
    if (!raw.isValid()) {
        // A face of a collection comes as a font file of its own, so the
        // glyph numbers of the font system hold for it.
        const std::vector<std::uint8_t> bytes = font.GetFontData(0);
        const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
        raw = QRawFont(data, std::max(1, font.PixelsPerEm()), QFont::PreferNoHinting);
    }
    // An invalid font is cached too, so a face that fails is not retried; DoTextOut then still
    // draws the background and the lines, but no glyphs.
    return rawFonts_.emplace(key, std::move(raw)).first->second;
}

// ---- text

void PainterCanvas::DoTextOut(const gdi::TextRun& run) {
    if (!Prepare()) return;
    const gdi::DcState& st = State();
    const std::shared_ptr<const gdi::Font> fontRef = fonts_->CreateFont(st.font);
    const gdi::Font& font = *fontRef;
    const QRawFont& raw = RawFont(font);

    // With ETO_PDY, dx holds an x,y pair for each UTF-16 unit instead of one x value.
    const std::size_t perChar = (run.options & gdi::ETO_PDY) != 0 ? 2 : 1;
    const std::u16string_view text = run.text;
    // dx is used only when it covers every unit; 3 units with ETO_PDY need 6 entries. Otherwise
    // the font's advances are used.
    const bool hasDx = !run.dx.empty() && run.dx.size() >= text.size() * perChar;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    double x = 0, y = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        std::uint16_t glyph = 0;
        if ((run.options & gdi::ETO_GLYPH_INDEX) != 0) {
            // With ETO_GLYPH_INDEX, each unit is a glyph number and no decoding takes place.
            glyph = text[i];
        } else {
            std::size_t next = i;
            // A surrogate pair yields one glyph with units 2, and the dx entries of both units are
            // added to its advance.
            const char32_t c = platform::DecodeUtf16(text, next);
            units = next - i;
            glyph = font.GlyphIndex(c);
        }
        glyphs << glyph;
        positions << QPointF(x, y);
        if (hasDx) {
            for (std::size_t k = 0; k < units; ++k) {
                x += run.dx[(i + k) * perChar];
                // Vertical entries are subtracted, so a positive one moves the next glyph toward
                // negative y in the run's frame.
                if (perChar == 2) y -= run.dx[(i + k) * perChar + 1];
            }
        } else {
            x += font.GlyphAdvance(glyph);
        }
        i += units;
    }
    // The run's whole advance sets the alignment and the widths of the background, the underline
    // and the strike-out.
    const double total = x;
    const double ascent = font.Metrics().tmAscent;
    const double descent = font.Metrics().tmDescent;

    const gdi::Point ref =
        (st.textAlign & gdi::TA_UPDATECP) != 0 ? st.currentPosition : run.reference;
    // Both rectangles are in logical coordinates, before the run's frame is applied. The clip
    // intersection lasts until the next Prepare replaces the clip.
    if (run.rect && (run.options & gdi::ETO_OPAQUE) != 0) {
        const gdi::Rect& r = *run.rect;
        painter_.fillRect(QRectF(r.left, r.top, r.Width(), r.Height()), ToQColor(st.bkColor));
    }
    if (run.rect && (run.options & gdi::ETO_CLIPPED) != 0) {
        const gdi::Rect& r = *run.rect;
        painter_.setClipRect(QRectF(r.left, r.top, r.Width(), r.Height()), Qt::IntersectClip);
    }

    // The run's own frame: the baseline's start at the origin, x along the
    // escapement, y down.
    QTransform frame = painter_.worldTransform();
    frame.translate(ref.x, ref.y);
    // Escapement is in tenths of a degree counter-clockwise, and Qt rotates clockwise with y down.
    // So 900 becomes rotate(-90), and the text runs upward.
    if (st.font.escapement != 0) frame.rotate(-st.font.escapement / 10.0);
    double startX = 0;
    const std::uint32_t horizontal = st.textAlign & gdi::TA_CENTER;
    // A run 120 wide that is centred starts at x = -60.
    if (horizontal == gdi::TA_CENTER) startX = -total / 2;
    if (horizontal == gdi::TA_RIGHT) startX = -total;
    double baseline = 0;
    const std::uint32_t vertical = st.textAlign & gdi::TA_BASELINE;
    if (vertical == gdi::TA_BOTTOM) baseline = -descent;
    // With TA_TOP and an ascent of 12, the baseline sits 12 below the reference point; TA_BASELINE
    // leaves it at the reference.
    if (vertical == gdi::TA_TOP) baseline = ascent;
    frame.translate(startX, baseline);
    painter_.setWorldTransform(frame);

    if (st.bkMode == gdi::OPAQUE && !glyphs.empty()) {
        // The background spans from the ascent above the baseline to the descent below it, across
        // the whole advance.
        painter_.fillRect(QRectF(0, -ascent, total, ascent + descent), ToQColor(st.bkColor));
    }
    const QColor colour = ToQColor(st.textColor);
    if (!glyphs.empty() && raw.isValid()) {
        QGlyphRun glyphRun;
        glyphRun.setRawFont(raw);
        glyphRun.setGlyphIndexes(glyphs);
        glyphRun.setPositions(positions);
        painter_.setPen(colour);
        if (font.SimulatedItalic()) {
            QTransform slanted = frame;
            // A shear of -0.2 moves points above the baseline (negative y) to the right, a slant
            // of about 11 degrees.
            slanted.shear(-0.2, 0);
            painter_.setWorldTransform(slanted);
        }
        painter_.drawGlyphRun(QPointF(0, 0), glyphRun);
        // GDI's emboldening: the glyphs again, a pixel further on.
        if (font.SimulatedBold()) painter_.drawGlyphRun(QPointF(1, 0), glyphRun);
        // The frame is restored unslanted, so the underline and strike-out are not sheared.
        painter_.setWorldTransform(frame);
    }
    const gdi::OutlineTextMetric& otm = font.OutlineMetrics();
    if (st.font.underline != 0) {
        // The metric positions count upward from the baseline, so they are negated in this y-down
        // frame; a zero thickness is drawn as 1.
        const double top = -otm.otmsUnderscorePosition;
        painter_.fillRect(QRectF(0, top, total, std::max(1, otm.otmsUnderscoreSize)), colour);
    }
    if (st.font.strikeOut != 0) {
        const double top = -otm.otmsStrikeoutPosition;
        painter_.fillRect(
            QRectF(0, top, total, std::max<double>(1, static_cast<double>(otm.otmsStrikeoutSize))),
            colour);
    }
}

// ---- blits and shapes

void PainterCanvas::DoPatBlt(gdi::Point origin, gdi::Size size, std::uint32_t rop) {
    if (!Prepare()) return;
    const QRectF box(origin.x, origin.y, size.cx, size.cy);
    // BLACKNESS and WHITENESS ignore the brush; every other raster code fills with the current
    // brush as a copy.
    if (rop == gdi::BLACKNESS) {
        painter_.fillRect(box, Qt::black);
    } else if (rop == gdi::WHITENESS) {
        painter_.fillRect(box, Qt::white);
    } else {
        const QBrush brush = CurrentBrush();
        // Normalising lets a negative size fill toward the left or the top.
        if (brush.style() != Qt::NoBrush) painter_.fillRect(box.normalized(), brush);
    }
}

void PainterCanvas::DoShape(const gdi::Shape& shape) {
    if (!Prepare()) return;
    QPen pen = CurrentPen();
    const QBrush brush = CurrentBrush();
    QRectF box =
        QRectF(QPointF(shape.box.left, shape.box.top), QPointF(shape.box.right, shape.box.bottom))
            .normalized();
    // The null pen leaves a pixel less on the right and bottom; an inside
    // frame stays within the box.
    if (pen.style() == Qt::NoPen) {
        // Right and bottom are exclusive, so a box 0,0 to 10,10 is drawn from 0,0 to 9,9.
        box.adjust(0, 0, -1, -1);
    } else if ((State().pen.style & gdi::PS_STYLE_MASK) == gdi::PS_INSIDEFRAME) {
        const double h = pen.widthF() / 2;
        // An inside-frame pen 4 wide shrinks a box from 0..10 to 2..8, so the stroke's outer edge
        // stays on 0 and 10.
        box.adjust(h, h, -h, -h);
    } else {
        box.adjust(0, 0, -1, -1);
    }
    painter_.setPen(pen);
    // Arcs are open curves, so they are never filled.
    painter_.setBrush(shape.kind == gdi::ShapeKind::Arc ? QBrush(Qt::NoBrush) : brush);
    switch (shape.kind) {
        case gdi::ShapeKind::Rectangle:
            painter_.drawRect(box);
            break;
        case gdi::ShapeKind::Ellipse:
            painter_.drawEllipse(box);
            break;
        case gdi::ShapeKind::RoundRect:
            // The corner size gives the full width and height of the corner ellipse, and Qt takes
            // radii, hence the halves.
            painter_.drawRoundedRect(box, shape.corner.cx / 2.0, shape.corner.cy / 2.0);
            break;
        case gdi::ShapeKind::Arc:
        case gdi::ShapeKind::Chord:
        case gdi::ShapeKind::Pie: {
            const double start = RadialAngle(box, shape.start);
            double sweep = RadialAngle(box, shape.end) - start;
            while (sweep <= 0) sweep += 360;
            QPainterPath path;
            if (shape.kind == gdi::ShapeKind::Pie) {
                // A pie runs from the centre out along the arc and back, a chord closes across the
                // arc's ends, and an arc stays open.
                path.moveTo(box.center());
                path.arcTo(box, start, sweep);
                path.closeSubpath();
            } else {
                // arcMoveTo puts the start on the arc without any line leading to it.
                path.arcMoveTo(box, start);
                path.arcTo(box, start, sweep);
                if (shape.kind == gdi::ShapeKind::Chord) path.closeSubpath();
            }
            painter_.drawPath(path);
            break;
        }
    }
}

void PainterCanvas::DoLineTo(gdi::Point to) {
    if (!Prepare()) return;
    const gdi::Point from = State().currentPosition;
    painter_.setPen(CurrentPen());
    painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void PainterCanvas::DoPoly(gdi::PolyKind kind, std::span<const gdi::Point> points,
                           std::span<const std::uint32_t> counts) {
    if (!Prepare() || points.empty()) return;
    QPainterPath path;
    // The fill mode is read once and holds for every figure of the path.
    path.setFillRule(State().polyFillMode == gdi::WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    const auto at = [&](std::size_t i) { return QPointF(points[i].x, points[i].y); };
    bool fill = false;
    switch (kind) {
        case gdi::PolyKind::Polygon:
        case gdi::PolyKind::PolyPolygon:
        case gdi::PolyKind::Polyline:
        case gdi::PolyKind::PolyPolyline: {
            const bool closed =
                kind == gdi::PolyKind::Polygon || kind == gdi::PolyKind::PolyPolygon;
            fill = closed;
            std::size_t first = 0;
            // Without counts, the whole point list is one figure.
            const std::vector<std::uint32_t> one{static_cast<std::uint32_t>(points.size())};
            for (const std::uint32_t n :
                 counts.empty() ? std::span<const std::uint32_t>(one) : counts) {
                // Stops at the first zero count or at one that runs past the points; the figures
                // already added are kept.
                if (n == 0 || first + n > points.size()) break;
                path.moveTo(at(first));
                for (std::size_t i = first + 1; i < first + n; ++i) path.lineTo(at(i));
                if (closed) path.closeSubpath();
                first += n;
            }
            break;
        }
        case gdi::PolyKind::PolylineTo: {
            // PolylineTo starts from the current position and is never filled.
            const gdi::Point cp = State().currentPosition;
            path.moveTo(cp.x, cp.y);
            for (std::size_t i = 0; i < points.size(); ++i) path.lineTo(at(i));
            break;
        }
        case gdi::PolyKind::PolyBezier:
        case gdi::PolyKind::PolyBezierTo: {
            std::size_t i = 0;
            if (kind == gdi::PolyKind::PolyBezier) {
                path.moveTo(at(0));
                i = 1;
            } else {
                const gdi::Point cp = State().currentPosition;
                path.moveTo(cp.x, cp.y);
            }
            // Each curve takes three points, and 1 or 2 points left over are ignored. With 6
            // points, PolyBezier starts at point 0, draws one curve from points 1 to 3, and drops
            // points 4 and 5.
            for (; i + 2 < points.size(); i += 3) path.cubicTo(at(i), at(i + 1), at(i + 2));
            break;
        }
    }
    painter_.setPen(CurrentPen());
    // Only Polygon and PolyPolygon are filled.
    painter_.setBrush(fill ? CurrentBrush() : QBrush(Qt::NoBrush));
    painter_.drawPath(path);
}

void PainterCanvas::DoStretchDIBits(const gdi::DibBlt& blt) {
    if (!Prepare() || blt.bitmap == nullptr || blt.bitmap->IsEmpty()) return;
    // The bitmap keeps its own colours here, so the two colour arguments are unused.
    const QImage image = ToQImage(*blt.bitmap, 0, 0, false);
    const QRectF target(blt.dest.x, blt.dest.y, blt.destSize.cx, blt.destSize.cy);
    const QRectF source(blt.src.x, blt.src.y, blt.srcSize.cx, blt.srcSize.cy);
    // Negative sizes mirror, as in GDI.
    QImage part = image.copy(source.normalized().toAlignedRect());
    // A direction mirrors when exactly one of the two sizes is negative: a destination of -50 with
    // a source of 50 flips, while both negative do not.
    const bool mirrorX = (blt.destSize.cx < 0) != (blt.srcSize.cx < 0);
    const bool mirrorY = (blt.destSize.cy < 0) != (blt.srcSize.cy < 0);
    if (mirrorX || mirrorY) {
        part = part.mirrored(mirrorX, mirrorY);
    }
    // The part is scaled to fill the normalised target.
    painter_.drawImage(target.normalized(), part);
}

}  // namespace lumetra::gui
