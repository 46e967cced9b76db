/*
 * Turns the canvas's drawing, object and state calls into enhanced-metafile records appended to
 * one growing byte buffer. Each record is written through the nested Record helper: it writes a
 * type and a zero size, and its End pads the record, patches the size and counts it. The
 * constructor writes the header first, with placeholder fields. Drawing methods first work out
 * device-pixel bounds with DeviceBounds or BoxBounds, grow the running total with AddBounds, and
 * then write their record. Finish writes the end record and patches the header's bounds, frame,
 * byte size, record count and handle count at fixed offsets; CheckOpen makes any later call throw.
 */
#include "platform/gdi/emf_recorder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/detail/little_endian.h"
#include "platform/gdi/emf_records.h"

namespace lumetra::gdi {

namespace {

// Inverted edges (right < left, bottom < top) mark an empty rectangle. Union and AddBounds skip
// it, and it is written unchanged into the header when nothing was drawn.
constexpr Rect kNoBounds{0, 0, -1, -1};

// True for an empty span, because all_of holds vacuously; this choice selects the 16-bit record
// forms.
bool Fits16(std::span<const Point> points) {
    return std::all_of(points.begin(), points.end(), [](const Point& p) {
        return p.x >= std::numeric_limits<std::int16_t>::min() &&
               p.x <= std::numeric_limits<std::int16_t>::max() &&
               p.y >= std::numeric_limits<std::int16_t>::min() &&
               p.y <= std::numeric_limits<std::int16_t>::max();
    });
}

// NaN becomes 0, and values beyond the int32 range saturate at its ends. The cast truncates any
// fraction, so callers round, floor or ceil first.
std::int32_t Clamp32(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// .01 mm of a device pixel coordinate at the recorder's resolution, plus
// `add` (-1 turns an exclusive edge into the inclusive one the frame keeps).
std::int32_t ToHundredthsMm(std::int64_t pixels, int add = 0) {
    // Example: an exclusive right edge of 1920 px gives 1920 * 2540 / 96 = 50800, and add -1 makes
    // it 50799.
    return Clamp32(std::round(static_cast<double>(pixels) * 2540.0 / EmfRecorder::kPixelsPerInch) +
                   add);
}

// All four corners are returned, not just two, so that a transform with rotation or shear still
// gets every extreme corner into DeviceBounds.
std::vector<PointF> BoxCorners(double left, double top, double right, double bottom) {
    return {{left, top}, {right, bottom}, {left, bottom}, {right, top}};
}

// An empty operand yields the other one; if both are empty the result is b, which is still empty.
Rect Union(const Rect& a, const Rect& b) {
    if (a.right < a.left || a.bottom < a.top) return b;
    if (b.right < b.left || b.bottom < b.top) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

}  // namespace

// One record being written: type and size first, the size patched by End.
class EmfRecorder::Record {
  public:
    // Binds a writer to the recorder's buffer and remembers where this record starts. The size
    // word is written as 0 here, and End patches it.
    Record(EmfRecorder& recorder, std::uint32_t type)
        : recorder_(recorder), w_(recorder.bytes_), start_(recorder.bytes_.size()) {
        w_.U32(type);
        w_.U32(0);
    }
    detail::ByteWriter& W() { return w_; }
    // Offset of the next byte from the start of the record.
    std::uint32_t Here() const { return static_cast<std::uint32_t>(w_.Size() - start_); }
    // The offset is relative to the record's first byte, so values found by Here can be written
    // back into fields reserved earlier.
    void PatchU32(std::uint32_t at, std::uint32_t v) { w_.PatchU32(start_ + at, v); }
    // Padding comes before measuring, so the stored size includes the pad bytes. The record is
    // counted in records_ only when End runs.
    void End() {
        w_.PadTo4();
        const std::size_t size = w_.Size() - start_;
        if (size > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("EMF record larger than 4 GiB");
        }
        w_.PatchU32(start_ + 4, static_cast<std::uint32_t>(size));
        ++recorder_.records_;
    }

  private:
    // The recorder whose records_ End increments.
    EmfRecorder& recorder_;
    detail::ByteWriter w_;
    // Offset in the recorder's buffer of this record's type field; the size field sits 4 bytes
    // after it.
    std::size_t start_;
};

namespace {

// RECTL layout: four int32 values in the order left, top, right, bottom.
void WriteRect(detail::ByteWriter& w, const Rect& r) {
    w.I32(r.left);
    w.I32(r.top);
    w.I32(r.right);
    w.I32(r.bottom);
}

// XFORM layout: six floats in the order eM11, eM12, eM21, eM22, eDx, eDy.
void WriteXForm(detail::ByteWriter& w, const XForm& x) {
    w.F32(x.eM11);
    w.F32(x.eM12);
    w.F32(x.eM21);
    w.F32(x.eM22);
    w.F32(x.eDx);
    w.F32(x.eDy);
}

// With small set, each coordinate is narrowed to int16, so the caller must already have checked
// Fits16.
void WritePoints(detail::ByteWriter& w, std::span<const Point> points, bool small) {
    for (const Point& p : points) {
        if (small) {
            w.I16(static_cast<std::int16_t>(p.x));
            w.I16(static_cast<std::int16_t>(p.y));
        } else {
            w.I32(p.x);
            w.I32(p.y);
        }
    }
}

}  // namespace

// The header is written at once, so it sits at offset 0 of the buffer. Finish's fixed patch
// offsets depend on that position.
EmfRecorder::EmfRecorder(std::optional<Rect> frame) : Canvas(kPixelsPerInch), frame_(frame) {
    WriteHeader();
}

EmfRecorder::~EmfRecorder() = default;

// Every public recording path calls this first, which is what makes calls after Finish throw.
void EmfRecorder::CheckOpen() const {
    if (finished_) throw std::logic_error("EmfRecorder: drawing after Finish()");
}

// EMR_HEADER ([MS-EMF] 2.3.4.2), with both header extensions; the counts,
// bounds and frame are placeholders until Finish.
void EmfRecorder::WriteHeader() {
    // The buffer is empty here, so the header's offsets are absolute: rclBounds is at 8, rclFrame
    // at 24, nBytes at 48, nRecords at 52 and nHandles at 56.
    Record r(*this, EMR_HEADER);
    auto& w = r.W();
    WriteRect(w, kNoBounds);  // rclBounds
    WriteRect(w, kNoBounds);  // rclFrame
    w.U32(kEmfSignature);
    w.U32(kEmfVersion);
    w.U32(0);  // nBytes
    w.U32(0);  // nRecords
    w.U16(0);  // nHandles
    w.U16(0);  // sReserved
    w.U32(0);  // nDescription
    w.U32(0);  // offDescription
    w.U32(0);  // nPalEntries
    w.I32(kDevicePixels.cx);
    w.I32(kDevicePixels.cy);
    w.I32(kDeviceMillimeters.cx);
    w.I32(kDeviceMillimeters.cy);
    w.U32(0);  // cbPixelFormat
    w.U32(0);  // offPixelFormat
    w.U32(0);  // bOpenGL
    // The device size in micrometres, for example 508 mm * 1000 = 508000.
    w.I32(kDeviceMillimeters.cx * 1000);
    w.I32(kDeviceMillimeters.cy * 1000);
    r.End();
}

// EMR_EOF (2.3.4.1): no palette.
void EmfRecorder::WriteEof() {
    // The fixed fields are type, size, nPalEntries and offPalEntries, 16 bytes in all, so an empty
    // palette starts at 16. SizeLast is 16 + 4 = 20, the whole record's size.
    Record r(*this, EMR_EOF);
    r.W().U32(0);   // nPalEntries
    r.W().U32(16);  // offPalEntries
    r.W().U32(20);  // SizeLast
    r.End();
}

// CheckOpen runs first so that a second Finish throws. The end record is written before any
// patching, so nBytes and nRecords include it.
std::vector<std::uint8_t> EmfRecorder::Finish() {
    CheckOpen();
    WriteEof();
    finished_ = true;
    const Rect bounds = bounds_.value_or(kNoBounds);
    Rect frame = kNoBounds;
    // A given frame has exclusive right and bottom edges, so they convert directly and then drop
    // by 1. Bounds are inclusive, so 1 is added before the conversion: a right of 99 becomes 100
    // px, 2645.8 rounds to 2646, and that gives 2645. The 64-bit addition cannot overflow at
    // INT32_MAX.
    if (frame_) {
        frame = {ToHundredthsMm(frame_->left), ToHundredthsMm(frame_->top),
                 ToHundredthsMm(frame_->right, -1), ToHundredthsMm(frame_->bottom, -1)};
    } else if (bounds_) {
        frame = {ToHundredthsMm(bounds.left), ToHundredthsMm(bounds.top),
                 ToHundredthsMm(std::int64_t{bounds.right} + 1, -1),
                 ToHundredthsMm(std::int64_t{bounds.bottom} + 1, -1)};
    }
    detail::ByteWriter w(bytes_);
    // Each signed edge is stored as its 32-bit two's-complement pattern, so -1 becomes 0xFFFFFFFF.
    const auto rect = [&](std::size_t at, const Rect& r) {
        w.PatchU32(at, static_cast<std::uint32_t>(r.left));
        w.PatchU32(at + 4, static_cast<std::uint32_t>(r.top));
        w.PatchU32(at + 8, static_cast<std::uint32_t>(r.right));
        w.PatchU32(at + 12, static_cast<std::uint32_t>(r.bottom));
    };
    rect(8, bounds);
    rect(24, frame);
    // nBytes is a 32-bit field, so a larger buffer cannot be described.
    if (bytes_.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("EMF larger than 4 GiB");
    }
    w.PatchU32(48, static_cast<std::uint32_t>(bytes_.size()));
    // The header and end records are included in this count. The following 32-bit write at 56 also
    // covers sReserved, and the clamp to 0xFFFF keeps that upper half zero.
    w.PatchU32(52, records_);
    // nHandles counts the table's reserved entry 0; sReserved stays 0.
    w.PatchU32(56, std::min<std::uint32_t>(maxIndex_ + 1, 0xFFFF));
    // The buffer is moved out; finished_ already blocks any further writes into it.
    return std::move(bytes_);
}

// Example, assuming the mapping leaves coordinates unchanged: a box from 10 to 20 gives device
// bounds 10 to 20, and then the last pixel is 19. A zero-width box stays at right == left.
Rect EmfRecorder::BoxBounds(double left, double top, double right, double bottom) const {
    // The box's right and bottom edges are outside it: the last device
    // pixel is one before them.
    Rect r = DeviceBounds(BoxCorners(left, top, right, bottom));
    if (r.right > r.left) --r.right;
    if (r.bottom > r.top) --r.bottom;
    return r;
}

// The first point seeds the extremes. The minima are floored and the maxima ceiled, so fractional
// results widen outward: x from 2.3 to 5.6 gives 2 to 6.
Rect EmfRecorder::DeviceBounds(std::span<const PointF> logical) const {
    if (logical.empty()) return kNoBounds;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const PointF& p : logical) {
        const PointF d = LogicalToDevice(p.x, p.y);
        if (first) {
            minX = maxX = d.x;
            minY = maxY = d.y;
            first = false;
        }
        minX = std::min(minX, d.x);
        maxX = std::max(maxX, d.x);
        minY = std::min(minY, d.y);
        maxY = std::max(maxY, d.y);
    }
    return {Clamp32(std::floor(minX)), Clamp32(std::floor(minY)), Clamp32(std::ceil(maxX)),
            Clamp32(std::ceil(maxY))};
}

// Empty rectangles are ignored, and the first non-empty one becomes the running bounds.
void EmfRecorder::AddBounds(const Rect& r) {
    if (r.right < r.left || r.bottom < r.top) return;
    if (!bounds_) {
        bounds_ = r;
        return;
    }
    bounds_->left = std::min(bounds_->left, r.left);
    bounds_->top = std::min(bounds_->top, r.top);
    bounds_->right = std::max(bounds_->right, r.right);
    bounds_->bottom = std::max(bounds_->bottom, r.bottom);
}

// --- objects

void EmfRecorder::OnObjectCreated(GdiHandle h, const GdiObject& object) {
    // The handle's value is used directly as the metafile object index. maxIndex_ rises even for
    // object kinds that write no record, and Finish turns it into nHandles.
    CheckOpen();
    const std::uint32_t index = h.Value();
    maxIndex_ = std::max(maxIndex_, index);
    // A pen takes the extended form if its style has bits outside the style mask, a style past
    // PS_INSIDEFRAME, or any dash entries.
    if (const auto* pen = std::get_if<LogPen>(&object)) {
        const bool extended = (pen->style & ~PS_STYLE_MASK) != 0 ||
                              (pen->style & PS_STYLE_MASK) > PS_INSIDEFRAME ||
                              !pen->styleEntries.empty();
        if (extended) {
            WriteExtCreatePen(index, *pen);
        } else {
            WriteCreatePen(index, *pen);
        }
    } else if (const auto* brush = std::get_if<LogBrush>(&object)) {
        // The pattern form needs both a bitmap and a pattern style; any other brush is written as
        // a plain LogBrush32.
        if (brush->pattern && (brush->style == BS_PATTERN || brush->style == BS_DIBPATTERNPT)) {
            WritePatternBrush(index, *brush);
        } else {
            WriteCreateBrushIndirect(index, *brush);
        }
    } else if (const auto* font = std::get_if<LogFont>(&object)) {
        WriteCreateFont(index, *font);
    } else if (const auto* palette = std::get_if<LogPalette>(&object)) {
        WriteCreatePalette(index, *palette);
    }
}

// EMR_CREATEPEN (2.3.7.7): a LogPen with the width as a point.
void EmfRecorder::WriteCreatePen(std::uint32_t index, const LogPen& pen) {
    // The width goes into the x of a point whose y is always 0.
    Record r(*this, EMR_CREATEPEN);
    r.W().U32(index);
    r.W().U32(pen.style);
    r.W().I32(pen.width);
    r.W().I32(0);
    r.W().U32(pen.color);
    r.End();
}

// EMR_EXTCREATEPEN (2.3.7.9): a LogPenEx with a solid brush and the dash
// list; no brush bitmap.
void EmfRecorder::WriteExtCreatePen(std::uint32_t index, const LogPen& pen) {
    // The fixed part is 28 bytes of record fields plus 24 bytes of LogPenEx, so end = 52 + 4 per
    // dash entry. With 2 entries it is 60, the record's end, where the empty bitmap offsets point.
    Record r(*this, EMR_EXTCREATEPEN);
    auto& w = r.W();
    const auto end = static_cast<std::uint32_t>(52 + 4 * pen.styleEntries.size());
    w.U32(index);
    w.U32(end);  // offBmi
    w.U32(0);    // cbBmi
    w.U32(end);  // offBits
    w.U32(0);    // cbBits
    w.U32(pen.style);
    w.I32(pen.width);
    w.U32(BS_SOLID);
    w.U32(pen.color);
    w.U32(0);  // hatch
    w.U32(static_cast<std::uint32_t>(pen.styleEntries.size()));
    for (std::uint32_t e : pen.styleEntries) w.U32(e);
    r.End();
}

// EMR_CREATEBRUSHINDIRECT (2.3.7.1): a LogBrush32.
void EmfRecorder::WriteCreateBrushIndirect(std::uint32_t index, const LogBrush& brush) {
    Record r(*this, EMR_CREATEBRUSHINDIRECT);
    r.W().U32(index);
    r.W().U32(brush.style);
    r.W().U32(brush.color);
    r.W().U32(brush.hatch);
    r.End();
}

// EMR_CREATEMONOBRUSH (2.3.7.5) for BS_PATTERN, EMR_CREATEDIBPATTERNBRUSHPT
// (2.3.7.8) otherwise: the pattern as a DIB after the fixed fields.
void EmfRecorder::WritePatternBrush(std::uint32_t index, const LogBrush& brush) {
    // The DIB is encoded before the record is opened, so the record is not appended until its
    // parts exist.
    const DibParts dib = EncodeDib(*brush.pattern);
    Record r(*this, brush.style == BS_PATTERN ? EMR_CREATEMONOBRUSH : EMR_CREATEDIBPATTERNBRUSHPT);
    auto& w = r.W();
    // Eight 32-bit fields come before the data (type, size, index, usage, and two offset/size
    // pairs), so the info starts at 32 and the bits follow right after it.
    const std::uint32_t offBmi = 32;
    const auto cbBmi = static_cast<std::uint32_t>(dib.info.size());
    w.U32(index);
    w.U32(DIB_RGB_COLORS);
    w.U32(offBmi);
    w.U32(cbBmi);
    w.U32(offBmi + cbBmi);
    w.U32(static_cast<std::uint32_t>(dib.bits.size()));
    w.Bytes(dib.info);
    w.Bytes(dib.bits);
    r.End();
}

// EMR_EXTCREATEFONTINDIRECTW (2.3.7.8): elw as a plain 92-byte LogFont.
void EmfRecorder::WriteCreateFont(std::uint32_t index, const LogFont& font) {
    // The record is 4 index bytes plus the 92-byte LogFont: five int32 values, eight bytes, and
    // kLfFaceSize UTF-16 units.
    Record r(*this, EMR_EXTCREATEFONTINDIRECTW);
    auto& w = r.W();
    w.U32(index);
    w.I32(font.height);
    w.I32(font.width);
    w.I32(font.escapement);
    w.I32(font.orientation);
    w.I32(font.weight);
    w.U8(font.italic);
    w.U8(font.underline);
    w.U8(font.strikeOut);
    w.U8(font.charSet);
    w.U8(font.outPrecision);
    w.U8(font.clipPrecision);
    w.U8(font.quality);
    w.U8(font.pitchAndFamily);
    // At most kLfFaceSize - 1 units are copied, so the last unit is always a 0 terminator and
    // shorter names are zero-filled.
    const std::size_t n = std::min(font.faceName.size(), kLfFaceSize - 1);
    for (std::size_t i = 0; i < kLfFaceSize; ++i) w.U16(i < n ? font.faceName[i] : 0);
    r.End();
}

// EMR_CREATEPALETTE (2.3.7.6): LogPalette version 0x300.
void EmfRecorder::WriteCreatePalette(std::uint32_t index, const LogPalette& palette) {
    Record r(*this, EMR_CREATEPALETTE);
    auto& w = r.W();
    // The entry count is a 16-bit field, so entries past 0xFFFF are dropped.
    const std::size_t n = std::min<std::size_t>(palette.entries.size(), 0xFFFF);
    w.U32(index);
    w.U16(0x300);
    w.U16(static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const PaletteEntry& e = palette.entries[i];
        w.U8(e.red);
        w.U8(e.green);
        w.U8(e.blue);
        w.U8(e.flags);
    }
    r.End();
}

// EMR_SELECTOBJECT (2.3.8.5), EMR_DELETEOBJECT (2.3.8.3),
// EMR_SELECTPALETTE (2.3.8.4): one object index.
void EmfRecorder::WriteHandleRecord(std::uint32_t type, std::uint32_t index) {
    // These records have the same layout as a single-value record.
    WriteValue(type, index);
}

void EmfRecorder::OnObjectSelected(GdiHandle h) {
    CheckOpen();
    // A handle with a known object is a palette only if it holds a LogPalette. Among handles
    // without one, only the default-palette stock handle counts as a palette.
    const GdiObject* object = Object(h);
    const bool palette = object
                             ? std::holds_alternative<LogPalette>(*object)
                             : h.Value() == GdiHandle::Stock(StockObject::DefaultPalette).Value();
    WriteHandleRecord(palette ? EMR_SELECTPALETTE : EMR_SELECTOBJECT, h.Value());
}

void EmfRecorder::OnObjectDeleted(GdiHandle h) {
    CheckOpen();
    // The record is written whatever the handle refers to.
    WriteHandleRecord(EMR_DELETEOBJECT, h.Value());
}

// --- state

// The records of one 32-bit value (2.3.11: SETMAPMODE, SETBKMODE, ...).
void EmfRecorder::WriteValue(std::uint32_t type, std::uint32_t value) {
    Record r(*this, type);
    r.W().U32(value);
    r.End();
}

// The records of a point or a size (SETWINDOWORGEX, SETWINDOWEXTEX,
// MOVETOEX, LINETO, ...).
void EmfRecorder::WritePair(std::uint32_t type, std::int32_t a, std::int32_t b) {
    Record r(*this, type);
    r.W().I32(a);
    r.W().I32(b);
    r.End();
}

// INTERSECTCLIPRECT, EXCLUDECLIPRECT (2.3.2).
void EmfRecorder::WriteRectRecord(std::uint32_t type, const Rect& rect) {
    Record r(*this, type);
    WriteRect(r.W(), rect);
    r.End();
}

// EMR_EXTSELECTCLIPRGN (2.3.2.2): RGNDATA of rectangles, or no data for the
// default clipping.
void EmfRecorder::WriteClipRegion(std::span<const Rect> rects, std::uint32_t mode) {
    // An empty list writes cbRgnData 0 and only the mode, with no RGNDATA.
    Record r(*this, EMR_EXTSELECTCLIPRGN);
    auto& w = r.W();
    if (rects.empty()) {
        w.U32(0);
        w.U32(mode);
        r.End();
        return;
    }
    // The header's bounding box is the union of every rectangle, seeded from the first.
    Rect bound = rects.front();
    for (const Rect& rc : rects) {
        bound.left = std::min(bound.left, rc.left);
        bound.top = std::min(bound.top, rc.top);
        bound.right = std::max(bound.right, rc.right);
        bound.bottom = std::max(bound.bottom, rc.bottom);
    }
    // RGNDATA is a 32-byte header plus 16 bytes per rectangle: for 3 rectangles, cbRgnData = 32 +
    // 48 = 80.
    const auto rectsSize = static_cast<std::uint32_t>(16 * rects.size());
    w.U32(32 + rectsSize);  // cbRgnData
    w.U32(mode);
    w.U32(32);  // RegionDataHeader: dwSize
    w.U32(1);   // iType RDH_RECTANGLES
    w.U32(static_cast<std::uint32_t>(rects.size()));
    w.U32(rectsSize);
    WriteRect(w, bound);
    for (const Rect& rc : rects) WriteRect(w, rc);
    r.End();
}

namespace {
// Merges the lambdas into one callable with every operator() overload, so std::visit dispatches on
// the change's type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the braced initializer below deduce the lambda types.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

// std::visit needs a matching lambda for every StateChange alternative, or the code fails to
// compile.
void EmfRecorder::OnStateChanged(const StateChange& change) {
    CheckOpen();
    // Widens enum and integer fields to the 32-bit record value.
    const auto u = [](auto v) { return static_cast<std::uint32_t>(v); };
    std::visit(
        Overloaded{
            [&](const change::MapMode& c) { WriteValue(EMR_SETMAPMODE, u(c.mode)); },
            [&](const change::WindowOrg& c) { WritePair(EMR_SETWINDOWORGEX, c.org.x, c.org.y); },
            [&](const change::WindowExt& c) { WritePair(EMR_SETWINDOWEXTEX, c.ext.cx, c.ext.cy); },
            [&](const change::ViewportOrg& c) {
                WritePair(EMR_SETVIEWPORTORGEX, c.org.x, c.org.y);
            },
            [&](const change::ViewportExt& c) {
                WritePair(EMR_SETVIEWPORTEXTEX, c.ext.cx, c.ext.cy);
            },
            // EMR_SCALEVIEWPORTEXTEX, EMR_SCALEWINDOWEXTEX (2.3.11.6, 2.3.11.7)
            [&](const change::ScaleViewportExt& c) {
                // Four int32 values in the order xNum, xDenom, yNum, yDenom.
                Record r(*this, EMR_SCALEVIEWPORTEXTEX);
                r.W().I32(c.xNum);
                r.W().I32(c.xDenom);
                r.W().I32(c.yNum);
                r.W().I32(c.yDenom);
                r.End();
            },
            [&](const change::ScaleWindowExt& c) {
                Record r(*this, EMR_SCALEWINDOWEXTEX);
                r.W().I32(c.xNum);
                r.W().I32(c.xDenom);
                r.W().I32(c.yNum);
                r.W().I32(c.yDenom);
                r.End();
            },
            [&](const change::TextColor& c) { WriteValue(EMR_SETTEXTCOLOR, c.color); },
            [&](const change::BkColor& c) { WriteValue(EMR_SETBKCOLOR, c.color); },
            [&](const change::BkMode& c) { WriteValue(EMR_SETBKMODE, u(c.mode)); },
            [&](const change::TextAlign& c) { WriteValue(EMR_SETTEXTALIGN, c.align); },
            [&](const change::PolyFillMode& c) { WriteValue(EMR_SETPOLYFILLMODE, u(c.mode)); },
            [&](const change::Rop2& c) { WriteValue(EMR_SETROP2, u(c.mode)); },
            [&](const change::StretchBltMode& c) { WriteValue(EMR_SETSTRETCHBLTMODE, u(c.mode)); },
            // EMR_SETMITERLIMIT: GDI stores a float.
            [&](const change::MiterLimit& c) {
                // The limit's bit pattern is stored, not an integer converted from it.
                WriteValue(EMR_SETMITERLIMIT, std::bit_cast<std::uint32_t>(c.limit));
            },
            // EMR_SETWORLDTRANSFORM (2.3.12.2)
            [&](const change::WorldTransform& c) {
                Record r(*this, EMR_SETWORLDTRANSFORM);
                WriteXForm(r.W(), c.xform);
                r.End();
            },
            // EMR_MODIFYWORLDTRANSFORM (2.3.12.1)
            [&](const change::ModifyWorldTransform& c) {
                Record r(*this, EMR_MODIFYWORLDTRANSFORM);
                WriteXForm(r.W(), c.xform);
                r.W().U32(c.mode);
                r.End();
            },
            [&](const change::MoveTo& c) { WritePair(EMR_MOVETOEX, c.to.x, c.to.y); },
            // EMR_SAVEDC (2.3.11): no parameters.
            [&](const change::SaveDC&) {
                // Only the type and size, so the record is 8 bytes.
                Record r(*this, EMR_SAVEDC);
                r.End();
            },
            [&](const change::RestoreDC& c) { WriteValue(EMR_RESTOREDC, u(c.level)); },
            [&](const change::IntersectClipRect& c) {
                WriteRectRecord(EMR_INTERSECTCLIPRECT, c.rect);
            },
            [&](const change::ExcludeClipRect& c) { WriteRectRecord(EMR_EXCLUDECLIPRECT, c.rect); },
            [&](const change::SelectClipRegion& c) { WriteClipRegion(c.rects, c.mode); },
        },
        change);
}

// EMR_GDICOMMENT (2.3.3): the data, padded to 4 bytes.
void EmfRecorder::OnComment(std::span<const std::uint8_t> data) {
    // The length written is the unpadded data size; End adds the padding.
    CheckOpen();
    Record r(*this, EMR_GDICOMMENT);
    r.W().U32(static_cast<std::uint32_t>(data.size()));
    r.W().Bytes(data);
    r.End();
}

// --- drawing

// EMR_EXTTEXTOUTW (2.3.5.8) with its EMRTEXT: the string and the spacing
// array follow the fixed fields, each on a 4-byte boundary.
void EmfRecorder::DoTextOut(const TextRun& run) {
    // The bounds are estimated here; the record itself keeps the run's logical coordinates.
    CheckOpen();
    const DcState& s = State();
    const std::size_t n = run.text.size();
    // Bounds: see the class comment.
    const double height = s.font.height == 0 ? 16.0 : std::abs(static_cast<double>(s.font.height));
    double width = 0;
    if (!run.dx.empty()) {
        // With ETO_PDY the array holds x,y pairs, so only even entries are summed: {5, 0, 7, 0}
        // gives a width of 12. Without an array, 4 characters at height 20 give 4 * 20 / 2 = 40.
        const std::size_t step = (run.options & ETO_PDY) ? 2 : 1;
        for (std::size_t i = 0; i < run.dx.size(); i += step) width += run.dx[i];
    } else {
        width = static_cast<double>(n) * height / 2;
    }
    const double x = run.reference.x, y = run.reference.y;
    double left = x, top = y;
    // Masking with TA_CENTER yields the left, right or centre value.
    switch (s.textAlign & TA_CENTER) {
        case TA_RIGHT:
            left = x - width;
            break;
        case TA_CENTER:
            left = x - width / 2;
            break;
        default:
            break;
    }
    // TA_BASELINE shares its bit with TA_BOTTOM, so it is tested first. A baseline puts the top
    // 0.8 of the height above y: at height 20 that is y - 16.
    if ((s.textAlign & TA_BASELINE) == TA_BASELINE) {
        top = y - height * 0.8;
    } else if (s.textAlign & TA_BOTTOM) {
        top = y - height;
    }
    std::vector<PointF> corners;
    // Empty text adds no corners, so only the opaque or clip rectangle can give bounds.
    if (n > 0) {
        corners = {
            {left, top}, {left + width, top + height}, {left, top + height}, {left + width, top}};
    }
    Rect box = kNoBounds;
    if (run.rect && (run.options & (ETO_OPAQUE | ETO_CLIPPED))) {
        box = BoxBounds(run.rect->left, run.rect->top, run.rect->right, run.rect->bottom);
    }
    const Rect bounds = Union(DeviceBounds(corners), box);
    AddBounds(bounds);

    // The scales are filled in only when the world transform equals a default XForm, and are
    // written as 0 otherwise.
    const bool compatible = s.world == XForm{};
    const XForm page = PageTransform();
    // Hundredths of a millimetre per pixel: 2540 / 96 ≈ 26.46.
    const float unit = 2540.0f / static_cast<float>(PixelsPerInch());

    Record r(*this, EMR_EXTTEXTOUTW);
    auto& w = r.W();
    WriteRect(w, bounds);
    w.U32(compatible ? GM_COMPATIBLE : GM_ADVANCED);
    w.F32(compatible ? std::abs(page.eM11) * unit : 0.0f);  // exScale
    w.F32(compatible ? std::abs(page.eM22) * unit : 0.0f);  // eyScale
    // EMRTEXT
    w.I32(run.reference.x);
    w.I32(run.reference.y);
    w.U32(static_cast<std::uint32_t>(n));
    // The fields run to a string that starts at 76: 8 bytes of type and size, 16 of bounds, 12 of
    // mode and scales, then in EMRTEXT 8 of reference, 4 of count, 4 of offString, 4 of options,
    // 16 of rect and 4 of offDx.
    const std::uint32_t offStringAt = r.Here();
    w.U32(0);  // offString
    // ETO_NO_RECT is cleared in the options written.
    w.U32(run.options & ~ETO_NO_RECT);
    WriteRect(w, run.rect.value_or(kNoBounds));
    const std::uint32_t offDxAt = r.Here();
    w.U32(0);  // offDx
    r.PatchU32(offStringAt, r.Here());
    for (char16_t c : run.text) w.U16(c);
    // The spacing array must start on a 4-byte boundary: 3 characters end at 82, so offDx becomes
    // 84.
    w.PadTo4();
    // Without an array, offDx stays 0.
    if (!run.dx.empty()) {
        r.PatchU32(offDxAt, r.Here());
        for (int d : run.dx) w.I32(d);
    }
    r.End();
}

// EMR_BITBLT (2.3.1.2) without a source: a pattern fill with the brush.
void EmfRecorder::DoPatBlt(Point origin, gdi::Size size, std::uint32_t rop) {
    CheckOpen();
    // The right and bottom edges are computed in double, so origin plus size cannot overflow
    // int32.
    const Rect bounds = BoxBounds(origin.x, origin.y, static_cast<double>(origin.x) + size.cx,
                                  static_cast<double>(origin.y) + size.cy);
    AddBounds(bounds);
    Record r(*this, EMR_BITBLT);
    auto& w = r.W();
    WriteRect(w, bounds);
    w.I32(origin.x);
    w.I32(origin.y);
    w.I32(size.cx);
    w.I32(size.cy);
    w.U32(rop);
    w.I32(0);  // xSrc
    w.I32(0);  // ySrc
    // No source: the source transform is a default XForm, and the source bitmap offsets and sizes
    // are all 0.
    WriteXForm(w, XForm{});
    w.U32(0);  // BkColorSrc
    w.U32(DIB_RGB_COLORS);
    w.U32(0);  // offBmiSrc
    w.U32(0);  // cbBmiSrc
    w.U32(0);  // offBitsSrc
    w.U32(0);  // cbBitsSrc
    r.End();
}

// EMR_RECTANGLE, EMR_ELLIPSE (2.3.5.35, 2.3.5.5), EMR_ROUNDRECT (2.3.5.36),
// EMR_ARC, EMR_CHORD, EMR_PIE (2.3.5.2, 2.3.5.4, 2.3.5.15).
void EmfRecorder::DoShape(const Shape& shape) {
    CheckOpen();
    // The bounds come from the box alone; the pen width is ignored.
    AddBounds(BoxBounds(shape.box.left, shape.box.top, shape.box.right, shape.box.bottom));
    std::uint32_t type = EMR_RECTANGLE;
    switch (shape.kind) {
        case ShapeKind::Rectangle:
            type = EMR_RECTANGLE;
            break;
        case ShapeKind::Ellipse:
            type = EMR_ELLIPSE;
            break;
        case ShapeKind::RoundRect:
            type = EMR_ROUNDRECT;
            break;
        case ShapeKind::Arc:
            type = EMR_ARC;
            break;
        case ShapeKind::Chord:
            type = EMR_CHORD;
            break;
        case ShapeKind::Pie:
            type = EMR_PIE;
            break;
    }
    Record r(*this, type);
    auto& w = r.W();
    WriteRect(w, shape.box);
    // A round rectangle adds its corner size; arc, chord and pie add their start and end points; a
    // rectangle or ellipse stores only the box.
    if (shape.kind == ShapeKind::RoundRect) {
        w.I32(shape.corner.cx);
        w.I32(shape.corner.cy);
    } else if (shape.kind != ShapeKind::Rectangle && shape.kind != ShapeKind::Ellipse) {
        w.I32(shape.start.x);
        w.I32(shape.start.y);
        w.I32(shape.end.x);
        w.I32(shape.end.y);
    }
    r.End();
}

// EMR_LINETO (2.3.5.13).
void EmfRecorder::DoLineTo(Point to) {
    CheckOpen();
    // The bounds span from the current position to the target.
    const Point from = State().currentPosition;
    const PointF ends[] = {{static_cast<double>(from.x), static_cast<double>(from.y)},
                           {static_cast<double>(to.x), static_cast<double>(to.y)}};
    AddBounds(DeviceBounds(ends));
    WritePair(EMR_LINETO, to.x, to.y);
}

// EMR_POLYGON16 .. EMR_POLYBEZIERTO16 (2.3.5.16-2.3.5.30) when every point
// fits 16 bits, else the 32-bit forms; POLYPOLYGON(16) and POLYPOLYLINE(16)
// with their counts first.
void EmfRecorder::DoPoly(PolyKind kind, std::span<const Point> points,
                         std::span<const std::uint32_t> counts) {
    CheckOpen();
    std::vector<PointF> all;
    all.reserve(points.size() + 1);
    // The "To" forms draw from the current position, so it is included in the bounds. It is not
    // written and not checked by Fits16.
    if (kind == PolyKind::PolylineTo || kind == PolyKind::PolyBezierTo) {
        const Point cp = State().currentPosition;
        all.push_back({static_cast<double>(cp.x), static_cast<double>(cp.y)});
    }
    for (const Point& p : points) {
        all.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    }
    const Rect bounds = DeviceBounds(all);
    AddBounds(bounds);

    const bool small = Fits16(points);
    std::uint32_t type = 0;
    bool poly = false;
    switch (kind) {
        case PolyKind::Polygon:
            type = small ? EMR_POLYGON16 : EMR_POLYGON;
            break;
        case PolyKind::Polyline:
            type = small ? EMR_POLYLINE16 : EMR_POLYLINE;
            break;
        case PolyKind::PolyBezier:
            type = small ? EMR_POLYBEZIER16 : EMR_POLYBEZIER;
            break;
        case PolyKind::PolylineTo:
            type = small ? EMR_POLYLINETO16 : EMR_POLYLINETO;
            break;
        case PolyKind::PolyBezierTo:
            type = small ? EMR_POLYBEZIERTO16 : EMR_POLYBEZIERTO;
            break;
        case PolyKind::PolyPolygon:
            type = small ? EMR_POLYPOLYGON16 : EMR_POLYPOLYGON;
            poly = true;
            break;
        case PolyKind::PolyPolyline:
            type = small ? EMR_POLYPOLYLINE16 : EMR_POLYPOLYLINE;
            poly = true;
            break;
    }
    Record r(*this, type);
    auto& w = r.W();
    WriteRect(w, bounds);
    // Poly-poly records write the polygon count, the total point count and every per-polygon count
    // before the points.
    if (poly) {
        w.U32(static_cast<std::uint32_t>(counts.size()));
        w.U32(static_cast<std::uint32_t>(points.size()));
        for (std::uint32_t c : counts) w.U32(c);
    } else {
        w.U32(static_cast<std::uint32_t>(points.size()));
    }
    WritePoints(w, points, small);
    r.End();
}

// EMR_STRETCHDIBITS (2.3.1.7): BITMAPINFOHEADER, colour table and bottom-up
// bits after the fixed fields; the source's y counts from the bottom row.
void EmfRecorder::DoStretchDIBits(const DibBlt& blt) {
    CheckOpen();
    const Rect bounds =
        BoxBounds(blt.dest.x, blt.dest.y, static_cast<double>(blt.dest.x) + blt.destSize.cx,
                  static_cast<double>(blt.dest.y) + blt.destSize.cy);
    AddBounds(bounds);
    const DibParts dib = EncodeDib(*blt.bitmap);
    // DIB rows run bottom-up, so the source y is mirrored: height 100, y 10 and a source height of
    // 20 give 100 - 10 - 20 = 70. The 64-bit arithmetic is clamped into int32.
    const std::int64_t ySrc =
        std::int64_t{blt.bitmap->Height()} - blt.src.y - std::int64_t{blt.srcSize.cy};

    Record r(*this, EMR_STRETCHDIBITS);
    auto& w = r.W();
    // The fixed fields end at 80: 8 bytes of type and size, 16 of bounds, 24 for six int32
    // positions and sizes, 16 for the bitmap offsets, 8 for usage and ROP, and 8 for the
    // destination size.
    const std::uint32_t offBmi = 80;
    const auto cbBmi = static_cast<std::uint32_t>(dib.info.size());
    WriteRect(w, bounds);
    w.I32(blt.dest.x);
    w.I32(blt.dest.y);
    w.I32(blt.src.x);
    w.I32(Clamp32(static_cast<double>(ySrc)));
    w.I32(blt.srcSize.cx);
    w.I32(blt.srcSize.cy);
    w.U32(offBmi);
    w.U32(cbBmi);
    w.U32(offBmi + cbBmi);
    w.U32(static_cast<std::uint32_t>(dib.bits.size()));
    w.U32(DIB_RGB_COLORS);
    w.U32(blt.rop);
    w.I32(blt.destSize.cx);
    w.I32(blt.destSize.cy);
    w.Bytes(dib.info);
    w.Bytes(dib.bits);
    r.End();
}

}  // namespace lumetra::gdi
