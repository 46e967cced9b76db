/*
 * Plays an enhanced metafile's records onto a Canvas. EmfPlayer::Play builds a Playback that walks
 * the records in order until EMR_EOF or until the hooks stop it. Playback sends each record to the
 * matching canvas call and passes unhandled types to the hooks. Objects the metafile creates are
 * kept in a map from metafile index to canvas handle. For stretched play into a destination
 * rectangle, mapping records go to a MappingCanvas that draws nothing. After each of them, that
 * canvas's transform combined with the stretch and the canvas's original world transform becomes
 * the canvas's world transform. SaveDC levels are counted, so the metafile can restore only levels
 * it saved itself.
 */
#include "platform/gdi/emf_player.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>

#include "platform/codepage.h"

namespace lumetra::gdi {

namespace {

// Keeps the mapping state of the metafile while it plays stretched: a
// canvas that draws nothing.
class MappingCanvas final : public Canvas {
  public:
    MappingCanvas() : Canvas(96) {}

  protected:
    // Every drawing hook is empty. Only the mapping, world-transform and save-level state the
    // Canvas base keeps is used.
    void DoTextOut(const TextRun&) override {}
    void DoPatBlt(Point, gdi::Size, std::uint32_t) override {}
    void DoShape(const Shape&) override {}
    void DoLineTo(Point) override {}
    void DoPoly(PolyKind, std::span<const Point>, std::span<const std::uint32_t>) override {}
    void DoStretchDIBits(const DibBlt&) override {}
};

// A frame in reference-device pixels, held as doubles with right and bottom exclusive.
struct FrameF {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Example: device 1920 px over 508 mm gives perX = 1920 / 50800. A frame from 0 to 2539 then gives
// left 0 and right round(2540 * 1920 / 50800) = 96. The +1 turns the inclusive frame edge into an
// exclusive one.
FrameF FrameOf(const EmfHeader& h) {
    // .01 mm -> device pixels of the reference device; a header without a
    // device size is taken as 96 PPI.
    double perX = 96.0 / 2540.0, perY = 96.0 / 2540.0;
    if (h.device.cx > 0 && h.millimeters.cx > 0) perX = h.device.cx / (h.millimeters.cx * 100.0);
    if (h.device.cy > 0 && h.millimeters.cy > 0) perY = h.device.cy / (h.millimeters.cy * 100.0);
    // Whole device pixels: a frame written from a pixel rectangle comes
    // back as that rectangle, not off by the rounding of its .01 mm.
    FrameF f{std::round(h.frame.left * perX), std::round(h.frame.top * perY),
             std::round((h.frame.right + 1.0) * perX), std::round((h.frame.bottom + 1.0) * perY)};
    // The negated comparisons also catch NaN. An empty, inverted or NaN frame falls back to the
    // header's bounds, which are inclusive too, hence the +1.
    if (!(f.right - f.left > 0) || !(f.bottom - f.top > 0)) {
        f = {static_cast<double>(h.bounds.left), static_cast<double>(h.bounds.top),
             h.bounds.right + 1.0, h.bounds.bottom + 1.0};
    }
    return f;
}

// Non-finite input gives 0. Clamping to ±1e30 keeps the value inside float range, so the cast is
// defined.
float ToFloat(double v) {
    if (!std::isfinite(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, -1e30, 1e30));
}

std::int32_t ToInt(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

// The ExtTextOutW call of an EXTTEXTOUTW or EXTTEXTOUTA record (A's bytes
// read as Windows-1252; the advances passed only when the record has one
// per character).
void PlayTextRecord(Canvas& canvas, const EmfRecord& r) {
    const EmfText t = r.Text();
    std::u16string text = t.text;
    if (r.Type() == EMR_EXTTEXTOUTA) {
        text.clear();
        for (char c : t.ansi) {
            text.push_back(
                static_cast<char16_t>(platform::Cp1252ToCodePoint(static_cast<unsigned char>(c))));
        }
    }
    // (0, 0, -1, -1) is how a record says "no rectangle".
    const Rect none{0, 0, -1, -1};
    const Rect* rect = (t.rect && *t.rect != none) ? &*t.rect : nullptr;
    const std::size_t perChar = (t.options & ETO_PDY) ? 2 : 1;
    // With ETO_PDY each character has an x and a y advance, so 5 characters need 10 values. Any
    // other count, or none, passes no advances.
    const int* dx = t.dx.size() == text.size() * perChar && !t.dx.empty() ? t.dx.data() : nullptr;
    canvas.ExtTextOutW(t.reference.x, t.reference.y, t.options & ~ETO_NO_RECT, rect, text, dx);
}

// One play of a metafile onto a canvas: the metafile's object indexes
// mapped to the canvas's handles, the fold of its mapping into the canvas's
// world transform when it plays stretched, and the SaveDC levels it made.
class Playback {
  public:
    // baseLevel_ is read before any metafile SaveDC. Under the stretched Play it already includes
    // that Play's own SaveDC.
    Playback(const EmfReader& emf, Canvas& canvas, EmfPlayHooks& hooks)
        : emf_(emf), canvas_(canvas), hooks_(hooks), baseLevel_(canvas.SaveLevel()) {}

    // Stretched play: the metafile's device space goes through `stretch`
    // onto the canvas's logical space, then through the canvas's world
    // transform as it was.
    void Stretch(const XForm& stretch) {
        // Must come before Run. base_ is the world transform as it was, and a fresh MappingCanvas
        // starts from the default mapping. Refold applies the stretch at once, so drawing before
        // any mapping record is still stretched.
        stretch_ = stretch;
        base_ = canvas_.State().world;
        mapping_.emplace();
        Refold();
    }

    void Run() {
        for (const EmfRecord& r : emf_.Records()) {
            // GoOn is asked before every record, and EMR_EOF ends the play without being played.
            if (r.Type() == EMR_EOF || !hooks_.GoOn()) break;
            Play(r);
        }
    }

  private:
    bool Stretched() const { return mapping_.has_value(); }
    // The canvas that takes the mapping records.
    Canvas& Mapping() { return Stretched() ? static_cast<Canvas&>(*mapping_) : canvas_; }

    // Combines the MappingCanvas's whole logical-to-device transform, the stretch and the saved
    // world transform, in that order, and sets the result as the canvas's world transform. This
    // overwrites any world transform set directly on the canvas.
    void Refold() {
        if (!Stretched()) return;
        const XForm fold = Combine(Combine(mapping_->DeviceTransform(), *stretch_), base_);
        canvas_.SetWorldTransform(fold);
    }

    // Stock objects are recognised by kStockBit and rebuilt from the value. An index the metafile
    // never created gives a default GdiHandle.
    GdiHandle Handle(std::uint32_t index) const {
        if (index & GdiHandle::kStockBit) return GdiHandle::FromValue(index);
        const auto it = handles_.find(index);
        return it == handles_.end() ? GdiHandle() : it->second;
    }

    // A reused index deletes the object it held before, so the canvas object is not left without
    // an owner in handles_.
    void Created(std::uint32_t index, GdiHandle h) {
        const auto it = handles_.find(index);
        if (it != handles_.end()) {
            canvas_.DeleteObject(it->second);
            handles_.erase(it);
        }
        handles_[index] = h;
    }

    void Play(const EmfRecord& r);
    void PlayBlt(const EmfRecord& r);
    void PlayPolyDraw(const EmfRecord& r);
    void PlayClipRegion(const EmfRecord& r);
    void PlayRestore(std::int32_t level);

    const EmfReader& emf_;
    Canvas& canvas_;
    EmfPlayHooks& hooks_;
    // Holds only objects this play created; deleted ones are erased.
    std::map<std::uint32_t, GdiHandle> handles_;
    std::optional<XForm> stretch_;
    XForm base_;
    std::optional<MappingCanvas> mapping_;
    int baseLevel_;  // the canvas's levels before the metafile's
    int saved_ = 0;  // the metafile's own SaveDC levels
};

void Playback::Play(const EmfRecord& r) {
    // Reinterprets the record's word as signed, so modes and levels such as -1 arrive intact.
    const auto i32 = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    switch (r.Type()) {
        // Mapping.
        case EMR_SETMAPMODE:
            Mapping().SetMapMode(i32(r.Value()));
            Refold();
            break;
        case EMR_SETWINDOWORGEX: {
            const Point p = r.PointValue();
            Mapping().SetWindowOrgEx(p.x, p.y);
            Refold();
            break;
        }
        case EMR_SETWINDOWEXTEX: {
            const gdi::Size s = r.SizeValue();
            Mapping().SetWindowExtEx(s.cx, s.cy);
            Refold();
            break;
        }
        case EMR_SETVIEWPORTORGEX: {
            const Point p = r.PointValue();
            Mapping().SetViewportOrgEx(p.x, p.y);
            Refold();
            break;
        }
        case EMR_SETVIEWPORTEXTEX: {
            const gdi::Size s = r.SizeValue();
            Mapping().SetViewportExtEx(s.cx, s.cy);
            Refold();
            break;
        }
        case EMR_SCALEVIEWPORTEXTEX: {
            const EmfScaleExt s = r.ScaleExt();
            Mapping().ScaleViewportExtEx(s.xNum, s.xDenom, s.yNum, s.yDenom);
            Refold();
            break;
        }
        case EMR_SCALEWINDOWEXTEX: {
            const EmfScaleExt s = r.ScaleExt();
            Mapping().ScaleWindowExtEx(s.xNum, s.xDenom, s.yNum, s.yDenom);
            Refold();
            break;
        }
        case EMR_SETWORLDTRANSFORM:
            Mapping().SetWorldTransform(r.Transform().xform);
            Refold();
            break;
        case EMR_MODIFYWORLDTRANSFORM: {
            const EmfTransform t = r.Transform();
            Mapping().ModifyWorldTransform(t.xform, t.mode);
            Refold();
            break;
        }
        case EMR_SAVEDC:
            // A failed SaveDC returns 0 and is not counted, keeping the canvas, the MappingCanvas
            // and saved_ in step.
            if (canvas_.SaveDC() == 0) break;
            if (Stretched()) mapping_->SaveDC();
            ++saved_;
            break;
        case EMR_RESTOREDC:
            PlayRestore(i32(r.Value()));
            break;

        // Attributes.
        case EMR_SETBKMODE:
            canvas_.SetBkMode(i32(r.Value()));
            break;
        case EMR_SETPOLYFILLMODE:
            canvas_.SetPolyFillMode(i32(r.Value()));
            break;
        case EMR_SETROP2:
            canvas_.SetROP2(i32(r.Value()));
            break;
        case EMR_SETSTRETCHBLTMODE:
            canvas_.SetStretchBltMode(i32(r.Value()));
            break;
        case EMR_SETTEXTALIGN:
            canvas_.SetTextAlign(r.Value());
            break;
        case EMR_SETTEXTCOLOR:
            canvas_.SetTextColor(r.Value());
            break;
        case EMR_SETBKCOLOR:
            canvas_.SetBkColor(r.Value());
            break;
        // The word is read as float bits when that gives a finite value of at least 1, otherwise
        // as an integer. For example, 0x40800000 is 4.0f, while raw 10 as float bits is far below
        // 1, so it becomes 10.0.
        case EMR_SETMITERLIMIT: {
            // GDI writes a float; the format's text says an integer.
            const std::uint32_t raw = r.Value();
            const float f = std::bit_cast<float>(raw);
            canvas_.SetMiterLimit(std::isfinite(f) && f >= 1.0f ? f : static_cast<float>(raw));
            break;
        }
        case EMR_MOVETOEX: {
            const Point p = r.PointValue();
            canvas_.MoveTo(p.x, p.y);
            break;
        }
        case EMR_INTERSECTCLIPRECT: {
            const Rect c = r.RectValue();
            canvas_.IntersectClipRect(c.left, c.top, c.right, c.bottom);
            break;
        }
        case EMR_EXCLUDECLIPRECT: {
            const Rect c = r.RectValue();
            canvas_.ExcludeClipRect(c.left, c.top, c.right, c.bottom);
            break;
        }
        case EMR_EXTSELECTCLIPRGN:
            PlayClipRegion(r);
            break;

        // Objects.
        case EMR_SELECTOBJECT:
            canvas_.SelectObject(Handle(r.Value()));
            break;
        case EMR_SELECTPALETTE:
            canvas_.SelectPalette(Handle(r.Value()));
            break;
        // Only objects the metafile created are deleted; stock and unknown indexes are ignored.
        case EMR_DELETEOBJECT: {
            const auto it = handles_.find(r.Value());
            if (it != handles_.end()) {
                canvas_.DeleteObject(it->second);
                handles_.erase(it);
            }
            break;
        }
        case EMR_CREATEPEN:
        case EMR_EXTCREATEPEN: {
            const EmfCreatePen p = r.CreatePen();
            Created(p.index, canvas_.CreatePen(p.pen));
            break;
        }
        case EMR_CREATEBRUSHINDIRECT:
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: {
            const EmfCreateBrush b = r.CreateBrush();
            Created(b.index, canvas_.CreateBrush(b.brush));
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW: {
            const EmfCreateFont f = r.CreateFont();
            Created(f.index, canvas_.CreateFont(f.font));
            break;
        }
        case EMR_CREATEPALETTE: {
            const EmfCreatePalette p = r.CreatePalette();
            Created(p.index, canvas_.CreatePalette(p.palette));
            break;
        }

        // Drawing.
        case EMR_EXTTEXTOUTW:
        case EMR_EXTTEXTOUTA:
            PlayTextRecord(canvas_, r);
            break;
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
        case EMR_SETDIBITSTODEVICE:
        case EMR_STRETCHDIBITS:
            PlayBlt(r);
            break;
        case EMR_LINETO: {
            const Point p = r.PointValue();
            canvas_.LineTo(p.x, p.y);
            break;
        }
        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT:
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE: {
            const EmfShape s = r.ShapeValue();
            const Rect& b = s.box;
            switch (r.Type()) {
                case EMR_RECTANGLE:
                    canvas_.Rectangle(b.left, b.top, b.right, b.bottom);
                    break;
                case EMR_ELLIPSE:
                    canvas_.Ellipse(b.left, b.top, b.right, b.bottom);
                    break;
                case EMR_ROUNDRECT:
                    canvas_.RoundRect(b.left, b.top, b.right, b.bottom, s.corner.cx, s.corner.cy);
                    break;
                case EMR_ARC:
                    canvas_.Arc(b.left, b.top, b.right, b.bottom, s.start.x, s.start.y, s.end.x,
                                s.end.y);
                    break;
                case EMR_CHORD:
                    canvas_.Chord(b.left, b.top, b.right, b.bottom, s.start.x, s.start.y, s.end.x,
                                  s.end.y);
                    break;
                default:
                    canvas_.Pie(b.left, b.top, b.right, b.bottom, s.start.x, s.start.y, s.end.x,
                                s.end.y);
                    break;
            }
            break;
        }
        case EMR_POLYGON:
        case EMR_POLYGON16:
            canvas_.Polygon(r.Poly().points);
            break;
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
            canvas_.Polyline(r.Poly().points);
            break;
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
            canvas_.PolyBezier(r.Poly().points);
            break;
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16:
            canvas_.PolylineTo(r.Poly().points);
            break;
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16:
            canvas_.PolyBezierTo(r.Poly().points);
            break;
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16: {
            const EmfPolyPoly p = r.PolyPoly();
            canvas_.PolyPolygon(p.points, p.counts);
            break;
        }
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYLINE16: {
            const EmfPolyPoly p = r.PolyPoly();
            canvas_.PolyPolyline(p.points, p.counts);
            break;
        }
        case EMR_POLYDRAW:
        case EMR_POLYDRAW16:
            PlayPolyDraw(r);
            break;
        case EMR_FILLRGN: {
            const EmfFillRgn f = r.FillRgn();
            const GdiHandle brush = Handle(f.brushIndex);
            // Each rectangle of the region is filled separately with the looked-up brush.
            for (const Rect& rect : f.region.rects) canvas_.FillRect(rect, brush);
            break;
        }
        case EMR_GDICOMMENT:
            canvas_.GdiComment(r.Comment());
            break;
        default:
            // Records of any other type, including those named elsewhere but not handled here, go
            // to the hooks.
            hooks_.Unplayed(r);
            break;
    }
}

// Example with saved_ = 3: a level of -1 gives back = 1. A level of -5 is beyond -3 and is
// ignored. A level of 2 gives back = 3 - 2 + 1 = 2 and restores to baseLevel_ + 2. Levels of 0 or
// above 3 are ignored.
void Playback::PlayRestore(std::int32_t level) {
    // Only levels the metafile saved itself; an absolute level counts from
    // the levels the canvas had when the play began, so a recorder records
    // the same number again.
    int back = 0;
    if (level < 0) {
        back = level < -saved_ ? 0 : -level;
    } else if (level > 0 && level <= saved_) {
        back = saved_ - level + 1;
    }
    if (back == 0) return;
    canvas_.RestoreDC(level < 0 ? level : baseLevel_ + level);
    if (Stretched()) {
        // The MappingCanvas has its own absolute levels, so it goes back by the same relative
        // count. Refold then reapplies its restored mapping.
        mapping_->RestoreDC(-back);
        Refold();
    }
    saved_ -= back;
}

void Playback::PlayBlt(const EmfRecord& r) {
    const EmfBlt b = r.Blt();
    // Without a bitmap, only BitBlt, StretchBlt and MaskBlt fall back to a PatBlt with the
    // record's rop. DIB records without a bitmap draw nothing.
    if (!b.bitmap) {
        if (r.Type() == EMR_BITBLT || r.Type() == EMR_STRETCHBLT || r.Type() == EMR_MASKBLT) {
            canvas_.PatBlt(b.dest.x, b.dest.y, b.destSize.cx, b.destSize.cy, b.rop);
        }
        return;
    }
    const Bitmap& bitmap = *b.bitmap;
    Point src = b.src;
    gdi::Size srcSize = b.srcSize;
    const bool dibSource = r.Type() == EMR_STRETCHDIBITS || r.Type() == EMR_SETDIBITSTODEVICE;
    // Bottom-up DIB records measure the source from the bottom row. For example, height 100, src.y
    // 10 and cy 20 give a top-down y of 70.
    if (dibSource && b.bottomUp) {
        src.y = ToInt(static_cast<double>(bitmap.Height()) - src.y - srcSize.cy);
    }
    // 64-bit sums keep a large origin plus size from overflowing. A source rectangle that is empty
    // or not fully inside the bitmap is replaced by the whole bitmap.
    const bool inside = src.x >= 0 && src.y >= 0 && srcSize.cx > 0 && srcSize.cy > 0 &&
                        std::int64_t{src.x} + srcSize.cx <= bitmap.Width() &&
                        std::int64_t{src.y} + srcSize.cy <= bitmap.Height();
    if (!inside) {
        src = {0, 0};
        srcSize = {bitmap.Width(), bitmap.Height()};
    }
    // SetDIBitsToDevice always copies, whatever its rop field holds.
    const std::uint32_t rop = r.Type() == EMR_SETDIBITSTODEVICE ? SRCCOPY : b.rop;
    canvas_.StretchDIBits(b.dest.x, b.dest.y, b.destSize.cx, b.destSize.cy, src.x, src.y,
                          srcSize.cx, srcSize.cy, bitmap, rop);
}

void Playback::PlayPolyDraw(const EmfRecord& r) {
    const EmfPolyDraw p = r.PolyDraw();
    // A close flag draws back to the last PT_MOVETO point, or to the position before the record
    // when there was none.
    Point figureStart = canvas_.State().currentPosition;
    for (std::size_t i = 0; i < p.points.size();) {
        const std::uint8_t type = p.types[i];
        const std::uint8_t kind = type & static_cast<std::uint8_t>(~PT_CLOSEFIGURE);
        std::size_t last = i;
        if (kind == PT_MOVETO) {
            canvas_.MoveTo(p.points[i].x, p.points[i].y);
            figureStart = p.points[i];
        } else if (kind == PT_LINETO) {
            canvas_.LineTo(p.points[i].x, p.points[i].y);
        } else if (kind == PT_BEZIERTO && i + 2 < p.points.size()) {
            canvas_.PolyBezierTo(std::span<const Point>(p.points).subspan(i, 3));
            last = i + 2;
        } else {
            return;  // not a valid point type: GDI draws nothing further
        }
        // A close flag on a PT_MOVETO point draws nothing.
        if ((p.types[last] & PT_CLOSEFIGURE) != 0 && kind != PT_MOVETO) {
            canvas_.LineTo(figureStart.x, figureStart.y);
        }
        i = last + 1;
    }
}

void Playback::PlayClipRegion(const EmfRecord& r) {
    const EmfClipRegion c = r.ClipRegion();
    if (!c.region) {
        // An empty rectangle list with the mode stands for the record's missing region.
        canvas_.SelectClipRegion({}, c.mode);
        return;
    }
    std::vector<Rect> rects = c.region->rects;
    if (Stretched()) {
        // Region rectangles are in the metafile's device space; the canvas
        // wants its own device space, reached through the stretch, the
        // world transform the canvas had, and its page mapping.
        const XForm toDevice = Combine(*stretch_, Combine(base_, canvas_.PageTransform()));
        for (Rect& rect : rects) {
            const PointF corners[] = {
                Apply(toDevice, rect.left, rect.top), Apply(toDevice, rect.right, rect.top),
                Apply(toDevice, rect.left, rect.bottom), Apply(toDevice, rect.right, rect.bottom)};
            double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
            for (const PointF& p : corners) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
            rect = {ToInt(minX), ToInt(minY), ToInt(maxX), ToInt(maxY)};
        }
    }
    canvas_.SelectClipRegion(rects, c.mode);
}

}  // namespace

Rect EmfPlayer::FramePixels() const {
    const FrameF f = FrameOf(emf_.Header());
    // The frame's already whole pixel values, converted to int with NaN as 0 and clamped to int32.
    return {ToInt(f.left), ToInt(f.top), ToInt(f.right), ToInt(f.bottom)};
}

void EmfPlayer::Play(Canvas& canvas) const {
    EmfPlayHooks none;
    // Plays with default hooks, without stretching.
    Play(canvas, none);
}

void EmfPlayer::Play(Canvas& canvas, EmfPlayHooks& hooks) const {
    Playback playback(emf_, canvas, hooks);
    playback.Run();
}

// Example: a frame of 0..96 by 0..48 and dest [10,20,202,116] give sx = sy = 2, eDx = 10 and eDy =
// 20. A frame of zero width or height keeps a scale of 1 on that axis.
void EmfPlayer::Play(Canvas& canvas, const Rect& dest) const {
    const FrameF f = FrameOf(emf_.Header());
    const double width = f.right - f.left, height = f.bottom - f.top;
    const double destWidth = static_cast<double>(dest.right) - dest.left;
    const double destHeight = static_cast<double>(dest.bottom) - dest.top;
    const double sx = width > 0 ? destWidth / width : 1.0;
    const double sy = height > 0 ? destHeight / height : 1.0;
    XForm stretch;
    stretch.eM11 = ToFloat(sx);
    stretch.eM22 = ToFloat(sy);
    stretch.eDx = ToFloat(dest.left - f.left * sx);
    stretch.eDy = ToFloat(dest.top - f.top * sy);
    // The SaveDC brackets the whole play. Restoring it on both the normal and the exception path
    // undoes the world transform Refold set, and any levels the metafile left saved.
    const int level = canvas.SaveDC();
    try {
        EmfPlayHooks none;
        Playback playback(emf_, canvas, none);
        playback.Stretch(stretch);
        playback.Run();
    } catch (...) {
        canvas.RestoreDC(level);
        throw;
    }
    canvas.RestoreDC(level);
}

}  // namespace lumetra::gdi
