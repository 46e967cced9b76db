#include "platform/gdi/wmf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/codepage.h"
#include "platform/gdi/bmp_codec.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/detail/little_endian.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"

namespace lumetra::gdi {

namespace {

// [MS-WMF] 2.1.1.1 RecordType: the records we write.
enum : std::uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_RESTOREDC = 0x0127,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHDIB = 0x0F43,
};

constexpr std::size_t kHeaderBytes = 18;  // METAHEADER, 9 words
constexpr std::size_t kEofBytes = 6;
// Points of one POLYGON/POLYLINE and figures of one POLYPOLYGON: the
// counts are signed 16-bit.
constexpr std::size_t kMaxPoints = 32767;
// Text bytes of one EXTTEXTOUT (a signed 16-bit length).
constexpr std::size_t kMaxTextBytes = 32767;
// WMF objects kept made for reuse; past this the least recently used one
// that no saved level selects is deleted before a new one is made.
constexpr std::size_t kObjectCache = 32;
// Clip regions of more rectangles are clipped to their bounding rectangle.
constexpr std::size_t kMaxClipGridRects = 64;
constexpr double kPi = 3.14159265358979323846;

// v rounded into [lo, hi]; NaN gives lo.
int ClampedInt(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    return v >= hi ? hi : static_cast<int>(std::round(v));
}

std::int16_t S16(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

// One record: size (32-bit, in words), function, parameters in words.
class WmfRecord {
  public:
    explicit WmfRecord(std::uint16_t function) {
        W().U32(0);
        W().U16(function);
    }
    WmfRecord& Word(int v) {
        W().U16(static_cast<std::uint16_t>(v));
        return *this;
    }
    WmfRecord& Dword(std::uint32_t v) {
        W().U32(v);
        return *this;
    }
    WmfRecord& Byte(std::uint8_t v) {
        W().U8(v);
        return *this;
    }
    WmfRecord& Bytes(std::span<const std::uint8_t> b) {
        W().Bytes(b);
        return *this;
    }
    WmfRecord& Point(std::int16_t x, std::int16_t y) { return Word(x).Word(y); }
    // Padded to a whole word, the size filled in.
    std::vector<std::uint8_t> Take() {
        if (bytes_.size() % 2 != 0) W().U8(0);
        // Records longer than the size field can count are refused by the
        // file (see WmfFile::Append), so the truncation never reaches one.
        W().PatchU32(
            0, static_cast<std::uint32_t>(std::min<std::size_t>(bytes_.size() / 2, 0xFFFFFFFFu)));
        return std::move(bytes_);
    }

  private:
    detail::ByteWriter W() { return detail::ByteWriter(bytes_); }

    std::vector<std::uint8_t> bytes_;
};

// The file being written: header, records, EOF, within the size limit.
class WmfFile {
  public:
    explicit WmfFile(std::uint64_t maxBytes) : maxBytes_(maxBytes) { bytes_.resize(kHeaderBytes); }

    // False (and nothing from here on is written) when the record would
    // not leave room for the EOF record within the limit.
    bool Append(std::vector<std::uint8_t> record) {
        if (full_) return false;
        const std::uint64_t words = record.size() / 2;
        if (words > 0xFFFFFFFFu || bytes_.size() + record.size() + kEofBytes > maxBytes_) {
            full_ = true;
            return false;
        }
        maxRecordWords_ = std::max<std::uint64_t>(maxRecordWords_, words);
        bytes_.insert(bytes_.end(), record.begin(), record.end());
        return true;
    }
    bool Append(WmfRecord record) { return Append(record.Take()); }
    bool Full() const { return full_; }

    // [MS-WMF] 2.3.2.2 META_HEADER, then META_EOF.
    std::vector<std::uint8_t> Finish(std::uint16_t objects) {
        full_ = false;
        maxBytes_ = std::numeric_limits<std::uint64_t>::max();
        Append(WmfRecord(META_EOF));
        std::vector<std::uint8_t> header;
        detail::ByteWriter w(header);
        w.U16(1);       // memory metafile
        w.U16(9);       // header size in words
        w.U16(0x0300);  // version
        w.U32(static_cast<std::uint32_t>(bytes_.size() / 2));
        w.U16(objects);
        w.U32(static_cast<std::uint32_t>(maxRecordWords_));
        w.U16(0);
        std::copy(header.begin(), header.end(), bytes_.begin());
        return std::move(bytes_);
    }

  private:
    std::uint64_t maxBytes_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t maxRecordWords_ = 3;
    bool full_ = false;
};

// Characters to the bytes of a font's character set, one character at a
// time so that each one the code page lacks becomes "?". DEFAULT_CHARSET
// and unknown sets write Windows-1252, the code page WMF readers take then.
class CharsetEncoder {
  public:
    std::string Encode(char32_t cp, std::uint8_t charset) {
        const int codePage = platform::CodePageOfCharset(charset);
        std::string bytes =
            encoder_.Encode(cp, codePage != 0 ? codePage : platform::kCodePageWindows1252);
        return bytes.empty() ? "?" : bytes;
    }

  private:
    platform::CodePageEncoder encoder_;
};

// A figure of a path or a flattened shape, in WMF units.
struct Figure {
    std::vector<PointF> points;
    bool closed = false;
};

// The GDI state the WMF has so far, which drawing records need to match:
// what a reader's device context holds when it plays the records written.
// Objects start unknown so the first drawing selects its own.
struct WmfState {
    std::optional<std::uint16_t> pen, brush, font;
    ColorRef textColor = RGB(0, 0, 0);
    ColorRef bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    std::uint32_t textAlign = 0;
    int polyFillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    int stretchBltMode = BLACKONWHITE;
    std::optional<std::pair<std::int16_t, std::int16_t>> position{{0, 0}};
};

enum Needs : unsigned { kNeedPen = 1, kNeedBrush = 2, kNeedFont = 4, kNullPen = 8 };

// The EMF is played onto it: the canvas base keeps the metafile's state
// (objects, mapping, levels, clipping, current position), the drawing
// primitives write WMF records in pixels, and the hooks take the path
// records (which the 16-bit form lacks: their figures are flattened) and end
// the play when the file is full.
class Converter final : public Canvas, private EmfPlayHooks {
  public:
    Converter(const EmfReader& emf, const WmfOptions& options)
        : Canvas(PixelsPerInchOf(emf.Header())), emf_(emf), file_(options.maxBytes) {
        const EmfHeader& h = emf.Header();
        // Device pixels of the metafile to pixels at 96 PPI, through the
        // reference device's size in millimetres (our recorder's 1920 pixels
        // in 508 mm are exactly 96 PPI, so its pixels stay whole).
        if (h.device.cx > 0 && h.millimeters.cx > 0) {
            scaleX_ = (960.0 * h.millimeters.cx) / (254.0 * h.device.cx);
        }
        if (h.device.cy > 0 && h.millimeters.cy > 0) {
            scaleY_ = (960.0 * h.millimeters.cy) / (254.0 * h.device.cy);
        }
        const Rect frame = EmfPlayer(emf).FramePixels();
        originX_ = frame.left * scaleX_;
        originY_ = frame.top * scaleY_;
        extX_ = std::clamp<std::int16_t>(
            S16((static_cast<double>(frame.right) - frame.left) * scaleX_), 1, 32767);
        extY_ = std::clamp<std::int16_t>(
            S16((static_cast<double>(frame.bottom) - frame.top) * scaleY_), 1, 32767);
    }

    std::vector<std::uint8_t> Run() {
        // The mapping: the window is the frame in pixels.
        file_.Append(WmfRecord(META_SETMAPMODE).Word(MM_ANISOTROPIC));
        file_.Append(WmfRecord(META_SETWINDOWORG).Word(0).Word(0));
        file_.Append(WmfRecord(META_SETWINDOWEXT).Word(extY_).Word(extX_));
        EmfPlayer(emf_).Play(*this, *this);
        return file_.Finish(static_cast<std::uint16_t>(slots_.size()));
    }

  protected:
    void DoTextOut(const TextRun& run) override;
    void DoPatBlt(Point origin, gdi::Size size, std::uint32_t rop) override;
    void DoShape(const Shape& shape) override;
    void DoLineTo(Point to) override;
    void DoPoly(PolyKind kind, std::span<const Point> points,
                std::span<const std::uint32_t> counts) override;
    void DoStretchDIBits(const DibBlt& blt) override;
    void OnStateChanged(const StateChange& change) override;

  private:
    struct Level {
        bool clipLayer;  // ours, holding a clip region; else the metafile's SAVEDC
        WmfState saved;
        bool arcsClockwise;  // the metafile's arc direction when it saved
    };
    struct CachedObject {
        std::uint16_t index;
        std::uint64_t lastUse;
    };

    static int PixelsPerInchOf(const EmfHeader& h) {
        if (h.device.cx <= 0 || h.millimeters.cx <= 0) return 96;
        return ClampedInt(h.device.cx * 25.4 / h.millimeters.cx, 1, 1 << 20);
    }

    bool GoOn() override { return !file_.Full(); }
    void Unplayed(const EmfRecord& r) override;
    void PlayPathDrawing(std::uint32_t type);

    // Coordinates: logical -> WMF units.
    PointF Px(double x, double y) const {
        const PointF d = LogicalToDevice(x, y);
        return {d.x * scaleX_ - originX_, d.y * scaleY_ - originY_};
    }
    PointF Px(Point p) const { return Px(p.x, p.y); }
    // The lengths in WMF units of a logical unit along x and along y.
    double UnitX() const {
        const XForm t = DeviceTransform();
        return std::hypot(t.eM11 * scaleX_, t.eM12 * scaleY_);
    }
    double UnitY() const {
        const XForm t = DeviceTransform();
        return std::hypot(t.eM21 * scaleX_, t.eM22 * scaleY_);
    }
    bool AxisAligned() const {
        const XForm t = DeviceTransform();
        return t.eM12 == 0 && t.eM21 == 0;
    }

    // State: make the WMF's device context match the metafile's for a
    // drawing. False when an object could not be written (the file is full).
    bool Sync(unsigned needs);
    void SyncPosition();
    bool SelectCached(std::optional<std::uint16_t>& selected, std::vector<std::uint8_t> create);
    std::uint16_t FreeSlot();
    bool Referenced(std::uint16_t index) const;
    void EvictOne();
    std::vector<std::uint8_t> PenRecord(bool null) const;
    std::vector<std::uint8_t> BrushRecord() const;
    std::vector<std::uint8_t> FontRecord();

    void PushLevel(bool clipLayer);
    void PopLevels(std::size_t count);
    void ClipChanged();
    void WriteClip(const std::vector<Rect>& deviceRects);

    // Paths and flattening.
    std::vector<PointF> ShapePoints(const Shape& shape) const;
    void EndFigure();
    void DrawFigures(const std::vector<Figure>& figures, bool fill, bool stroke);
    void WritePolyline(const std::vector<PointF>& points);

    const EmfReader& emf_;
    WmfFile file_;
    double scaleX_ = 1, scaleY_ = 1;
    double originX_ = 0, originY_ = 0;
    std::int16_t extX_ = 1, extY_ = 1;

    WmfState wmf_;
    std::vector<Level> levels_;
    // Creation records by length, then bytes: any fixed order does, and this
    // one compares no further than the shorter record.
    struct RecordOrder {
        bool operator()(const std::vector<std::uint8_t>& a,
                        const std::vector<std::uint8_t>& b) const {
            if (a.size() != b.size()) return a.size() < b.size();
            return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
        }
    };
    std::map<std::vector<std::uint8_t>, CachedObject, RecordOrder> cache_;  // record -> object
    std::vector<bool> slots_;  // WMF object table in use
    std::uint64_t clock_ = 0;
    CharsetEncoder encoder_;

    // SETARCDIRECTION: the 16-bit form has no such state, so clockwise
    // arcs are written counterclockwise from their end to their start.
    bool arcsClockwise_ = false;

    bool inPath_ = false;
    std::vector<Figure> path_;
    Figure figure_;
};

// --- records of the metafile

void Converter::Unplayed(const EmfRecord& r) {
    switch (r.Type()) {
        // Paths: the drawing records between BEGINPATH and ENDPATH add
        // figures instead of drawing.
        case EMR_SETARCDIRECTION:
            arcsClockwise_ = r.Value() == 2;  // AD_CLOCKWISE
            break;
        case EMR_BEGINPATH:
            path_.clear();
            figure_ = {};
            inPath_ = true;
            break;
        case EMR_ENDPATH:
            EndFigure();
            inPath_ = false;
            break;
        case EMR_CLOSEFIGURE:
            if (inPath_ && !figure_.points.empty()) {
                figure_.closed = true;
                EndFigure();
            }
            break;
        case EMR_ABORTPATH:
            path_.clear();
            figure_ = {};
            inPath_ = false;
            break;
        case EMR_FILLPATH:
        case EMR_STROKEPATH:
        case EMR_STROKEANDFILLPATH:
            PlayPathDrawing(r.Type());
            break;

        default:
            // No 16-bit equivalent, or nothing to draw (see the player).
            break;
    }
}

void Converter::PlayPathDrawing(std::uint32_t type) {
    EndFigure();
    inPath_ = false;
    std::vector<Figure> figures = std::move(path_);
    path_.clear();
    if (type == EMR_FILLPATH) {
        DrawFigures(figures, true, false);
    } else if (type == EMR_STROKEPATH) {
        DrawFigures(figures, false, true);
    } else {
        DrawFigures(figures, true, true);
    }
}

// --- state

void Converter::OnStateChanged(const StateChange& change) {
    if (std::holds_alternative<change::SaveDC>(change)) {
        PushLevel(false);
    } else if (std::holds_alternative<change::RestoreDC>(change)) {
        // Back to the canvas's level: ours and the clip layers above it go.
        std::size_t metafileLevels = 0;
        for (const Level& l : levels_) metafileLevels += l.clipLayer ? 0 : 1;
        std::size_t pop = 0;
        while (metafileLevels > static_cast<std::size_t>(SaveLevel())) {
            ++pop;
            if (!levels_[levels_.size() - pop].clipLayer) --metafileLevels;
        }
        if (pop > 0) {
            arcsClockwise_ = levels_[levels_.size() - pop].arcsClockwise;
            PopLevels(pop);
        }
    } else if (std::holds_alternative<change::IntersectClipRect>(change) ||
               std::holds_alternative<change::ExcludeClipRect>(change) ||
               std::holds_alternative<change::SelectClipRegion>(change)) {
        ClipChanged();
    } else if (inPath_ && std::holds_alternative<change::MoveTo>(change)) {
        // A move starts a new figure.
        EndFigure();
    }
}

void Converter::PushLevel(bool clipLayer) {
    file_.Append(WmfRecord(META_SAVEDC));
    levels_.push_back({clipLayer, wmf_, arcsClockwise_});
}

void Converter::PopLevels(std::size_t count) {
    file_.Append(WmfRecord(META_RESTOREDC).Word(-static_cast<int>(count)));
    wmf_ = levels_[levels_.size() - count].saved;
    levels_.resize(levels_.size() - count);
    // GDI restores the current position and the selections too, but not
    // every reader does: the next drawing that needs them sets them again.
    wmf_.position.reset();
    wmf_.pen.reset();
    wmf_.brush.reset();
    wmf_.font.reset();
}

// The WMF can only narrow its clipping (INTERSECTCLIPRECT,
// EXCLUDECLIPRECT), so the metafile's clip region is set in a level of its
// own above the metafile's last SAVEDC: each change drops that level, back
// to the clipping of the SAVEDC, and sets the new region in a new one.
void Converter::ClipChanged() {
    if (!levels_.empty() && levels_.back().clipLayer) PopLevels(1);
    if (!State().clip) return;
    PushLevel(true);
    WriteClip(*State().clip);
}

void Converter::WriteClip(const std::vector<Rect>& deviceRects) {
    std::vector<Rect> rects;
    for (const Rect& d : deviceRects) {
        const Rect r{S16(d.left * scaleX_ - originX_), S16(d.top * scaleY_ - originY_),
                     S16(d.right * scaleX_ - originX_), S16(d.bottom * scaleY_ - originY_)};
        if (!r.IsEmpty()) rects.push_back(r);
    }
    const auto write = [this](std::uint16_t function, const Rect& r) {
        file_.Append(WmfRecord(function).Word(r.bottom).Word(r.right).Word(r.top).Word(r.left));
    };
    if (rects.empty()) {
        write(META_INTERSECTCLIPRECT, Rect{});
        return;
    }
    Rect box = rects.front();
    for (const Rect& r : rects) {
        box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
    }
    write(META_INTERSECTCLIPRECT, box);
    if (rects.size() == 1 || rects.size() > kMaxClipGridRects) return;
    // The gaps: cells of the grid of all edges that no rectangle covers,
    // joined along each band.
    std::vector<std::int32_t> xs, ys;
    for (const Rect& r : rects) {
        xs.insert(xs.end(), {r.left, r.right});
        ys.insert(ys.end(), {r.top, r.bottom});
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        std::optional<std::int32_t> gapStart;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const bool covered = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) {
                return r.left <= xs[i] && xs[i + 1] <= r.right && r.top <= ys[j] &&
                       ys[j + 1] <= r.bottom;
            });
            if (!covered && !gapStart) gapStart = xs[i];
            if (covered && gapStart) {
                write(META_EXCLUDECLIPRECT, Rect{*gapStart, ys[j], xs[i], ys[j + 1]});
                gapStart.reset();
            }
        }
        if (gapStart) write(META_EXCLUDECLIPRECT, Rect{*gapStart, ys[j], xs.back(), ys[j + 1]});
    }
}

bool Converter::Sync(unsigned needs) {
    const DcState& s = State();
    const auto value = [this](std::uint16_t function, int v) {
        file_.Append(WmfRecord(function).Word(v));
    };
    const auto color = [this](std::uint16_t function, ColorRef c) {
        file_.Append(WmfRecord(function).Dword(c & 0x00FFFFFF));
    };
    if (s.textColor != wmf_.textColor) color(META_SETTEXTCOLOR, wmf_.textColor = s.textColor);
    if (s.bkColor != wmf_.bkColor) color(META_SETBKCOLOR, wmf_.bkColor = s.bkColor);
    if (s.bkMode != wmf_.bkMode) value(META_SETBKMODE, wmf_.bkMode = s.bkMode);
    if (s.textAlign != wmf_.textAlign) {
        value(META_SETTEXTALIGN, static_cast<int>((wmf_.textAlign = s.textAlign) & 0xFFFF));
    }
    if (s.polyFillMode != wmf_.polyFillMode) {
        value(META_SETPOLYFILLMODE, wmf_.polyFillMode = s.polyFillMode);
    }
    if (s.rop2 != wmf_.rop2) value(META_SETROP2, wmf_.rop2 = s.rop2);
    if (s.stretchBltMode != wmf_.stretchBltMode) {
        value(META_SETSTRETCHBLTMODE, wmf_.stretchBltMode = s.stretchBltMode);
    }
    if ((needs & (kNeedPen | kNullPen)) && !SelectCached(wmf_.pen, PenRecord(needs & kNullPen))) {
        return false;
    }
    if ((needs & kNeedBrush) && !SelectCached(wmf_.brush, BrushRecord())) return false;
    if ((needs & kNeedFont) && !SelectCached(wmf_.font, FontRecord())) return false;
    return !file_.Full();
}

void Converter::SyncPosition() {
    const PointF p = Px(State().currentPosition);
    const std::pair<std::int16_t, std::int16_t> at{S16(p.x), S16(p.y)};
    if (wmf_.position == at) return;
    file_.Append(WmfRecord(META_MOVETO).Word(at.second).Word(at.first));
    wmf_.position = at;
}

bool Converter::SelectCached(std::optional<std::uint16_t>& selected,
                             std::vector<std::uint8_t> create) {
    auto it = cache_.find(create);
    if (it == cache_.end()) {
        if (cache_.size() >= kObjectCache) EvictOne();
        const std::uint16_t index = FreeSlot();
        if (index == 0xFFFF || !file_.Append(create)) return false;
        slots_[index] = true;
        it = cache_.emplace(std::move(create), CachedObject{index, 0}).first;
    }
    it->second.lastUse = ++clock_;
    if (selected == it->second.index) return true;
    if (!file_.Append(WmfRecord(META_SELECTOBJECT).Word(it->second.index))) return false;
    selected = it->second.index;
    return true;
}

// The lowest free index of the WMF object table, as a reader assigns them;
// 0xFFFF when the table is full.
std::uint16_t Converter::FreeSlot() {
    const auto free = std::find(slots_.begin(), slots_.end(), false);
    if (free != slots_.end()) return static_cast<std::uint16_t>(free - slots_.begin());
    if (slots_.size() >= 0xFFFF) return 0xFFFF;
    slots_.push_back(false);
    return static_cast<std::uint16_t>(slots_.size() - 1);
}

bool Converter::Referenced(std::uint16_t index) const {
    const auto in = [index](const WmfState& s) {
        return s.pen == index || s.brush == index || s.font == index;
    };
    return in(wmf_) ||
           std::any_of(levels_.begin(), levels_.end(), [&](const Level& l) { return in(l.saved); });
}

void Converter::EvictOne() {
    auto victim = cache_.end();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (Referenced(it->second.index)) continue;
        if (victim == cache_.end() || it->second.lastUse < victim->second.lastUse) victim = it;
    }
    if (victim == cache_.end()) return;  // all in use: the table grows
    file_.Append(WmfRecord(META_DELETEOBJECT).Word(victim->second.index));
    slots_[victim->second.index] = false;
    cache_.erase(victim);
}

// [MS-WMF] 2.3.4.5 META_CREATEPENINDIRECT: style, width (a point whose y
// is unused), colour. The width follows the mapping as GDI's geometric
// widths do; 0 stays the one-pixel pen.
std::vector<std::uint8_t> Converter::PenRecord(bool null) const {
    const LogPen& pen = State().pen;
    std::uint32_t style = pen.style & PS_STYLE_MASK;
    if (style == PS_USERSTYLE) style = PS_DASH;  // no dash lists in the 16-bit form
    if (style == PS_ALTERNATE) style = PS_DOT;
    if (style > PS_ALTERNATE) style = PS_SOLID;
    if (null) style = PS_NULL;
    style |= pen.style & 0xFF00;  // end cap and join
    int width = 0;
    if (pen.width != 0) {
        const double scale = std::sqrt(UnitX() * UnitY());
        width = ClampedInt(std::abs(static_cast<double>(pen.width)) * scale, 1, 32767);
    }
    return WmfRecord(META_CREATEPENINDIRECT)
        .Word(static_cast<int>(style))
        .Word(width)
        .Word(0)
        .Dword(pen.color & 0x00FFFFFF)
        .Take();
}

// [MS-WMF] 2.3.4.1 META_CREATEBRUSHINDIRECT (style, colour, hatch), or
// 2.3.4.8 META_DIBCREATEPATTERNBRUSH for pattern brushes. A monochrome
// pattern takes the text and background colours in force, as GDI paints it.
std::vector<std::uint8_t> Converter::BrushRecord() const {
    const LogBrush& b = State().brush;
    if ((b.style == BS_PATTERN || b.style == BS_DIBPATTERNPT) && b.pattern &&
        !b.pattern->IsEmpty()) {
        Bitmap pattern = *b.pattern;
        if (b.style == BS_PATTERN && pattern.BitsPerPixel() == 1) {
            pattern.SetPalette({State().textColor & 0xFFFFFF, State().bkColor & 0xFFFFFF});
        }
        const DibParts dib = EncodeDib(pattern);
        return WmfRecord(META_DIBCREATEPATTERNBRUSH)
            .Word(BS_DIBPATTERNPT)
            .Word(DIB_RGB_COLORS)
            .Bytes(dib.info)
            .Bytes(dib.bits)
            .Take();
    }
    std::uint32_t style = b.style;
    if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED) style = BS_SOLID;
    return WmfRecord(META_CREATEBRUSHINDIRECT)
        .Word(static_cast<int>(style))
        .Dword(b.color & 0x00FFFFFF)
        .Word(style == BS_HATCHED ? static_cast<int>(b.hatch) : 0)
        .Take();
}

// [MS-WMF] 2.3.4.2 META_CREATEFONTINDIRECT with a 2.2.1.2 Font object:
// the sizes in pixels of the mapping in force, the face name in the
// font's code page.
std::vector<std::uint8_t> Converter::FontRecord() {
    const LogFont& f = State().font;
    const auto scaled = [](std::int32_t v, double scale) {
        return static_cast<int>(S16(static_cast<double>(v) * scale));
    };
    // A world transform that turns the text turns the escapement with it
    // (angles count counterclockwise on the screen, whose y runs down).
    const XForm t = DeviceTransform();
    int turn = 0;
    if (t.eM12 != 0) {
        turn =
            ClampedInt(std::atan2(-t.eM12 * scaleY_, t.eM11 * scaleX_) * 1800.0 / kPi, -1800, 1800);
    }
    // Whole turns dropped, so the angle fits the 16-bit field.
    const int escapement = static_cast<int>((std::int64_t{f.escapement} + turn) % 3600);
    const int orientation = static_cast<int>((std::int64_t{f.orientation} + turn) % 3600);
    std::string face;
    for (std::size_t i = 0; i < f.faceName.size();) {
        const char32_t cp = platform::DecodeUtf16(f.faceName, i);
        if (cp == 0) break;
        const std::string bytes = encoder_.Encode(cp, f.charSet);
        if (face.size() + bytes.size() > kLfFaceSize - 1) break;
        face += bytes;
    }
    WmfRecord r(META_CREATEFONTINDIRECT);
    r.Word(scaled(f.height, UnitY()))
        .Word(scaled(f.width, UnitX()))
        .Word(escapement)
        .Word(orientation)
        .Word(std::clamp(f.weight, 0, 1000))
        .Byte(f.italic)
        .Byte(f.underline)
        .Byte(f.strikeOut)
        .Byte(f.charSet)
        .Byte(f.outPrecision)
        .Byte(f.clipPrecision)
        .Byte(f.quality)
        .Byte(f.pitchAndFamily);
    std::uint8_t name[kLfFaceSize] = {};
    std::copy(face.begin(), face.end(), name);
    r.Bytes(name);
    return r.Take();
}

// --- drawing

// [MS-WMF] 2.3.3.5 META_EXTTEXTOUT: y, x, length, options, the rectangle
// when the options use one, the bytes (padded to a word), one advance per
// byte (a double-byte character's advance on its lead byte).
void Converter::DoTextOut(const TextRun& run) {
    // An empty text with an opaque rectangle still fills the rectangle.
    const bool fills = (run.options & ETO_OPAQUE) && run.rect;
    if (inPath_ || (run.options & ETO_GLYPH_INDEX) || (run.text.empty() && !fills)) return;
    const bool updateCp = (State().textAlign & TA_UPDATECP) != 0;
    if (!Sync(kNeedFont)) return;
    if (updateCp) SyncPosition();

    // Each character's bytes and the span of code units it came from.
    const std::uint8_t charset = State().font.charSet;
    std::string bytes;
    std::vector<std::pair<std::size_t, std::size_t>> units;  // per byte: first unit, end unit
    for (std::size_t i = 0; i < run.text.size();) {
        const std::size_t first = i;
        const char32_t cp = platform::DecodeUtf16(run.text, i);
        const std::string b = encoder_.Encode(cp, charset);
        if (bytes.size() + b.size() > kMaxTextBytes) break;
        for (std::size_t k = 0; k < b.size(); ++k) {
            units.emplace_back(k == 0 ? first : i, i);  // trail bytes advance nothing
        }
        bytes += b;
    }

    std::uint32_t options = run.options & (ETO_OPAQUE | ETO_CLIPPED | ETO_RTLREADING);
    std::optional<Rect> rect;
    if (run.rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
        const Rect& r = *run.rect;
        const PointF c[] = {Px(r.left, r.top), Px(r.right, r.top), Px(r.left, r.bottom),
                            Px(r.right, r.bottom)};
        double minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
        for (const PointF& p : c) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        rect = Rect{S16(minX), S16(minY), S16(maxX), S16(maxY)};
    } else {
        options &= ~(ETO_OPAQUE | ETO_CLIPPED);
    }

    const PointF at = Px(run.reference);
    WmfRecord r(META_EXTTEXTOUT);
    r.Word(S16(at.y)).Word(S16(at.x)).Word(static_cast<int>(bytes.size()));
    r.Word(static_cast<int>(options));
    if (rect) r.Word(rect->left).Word(rect->top).Word(rect->right).Word(rect->bottom);
    r.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (bytes.size() % 2 != 0) r.Byte(0);
    if (!run.dx.empty()) {
        // Advances from the logical positions rounded once, so the rounding
        // of many characters does not add up.
        const std::size_t step = (run.options & ETO_PDY) ? 2 : 1;
        std::vector<double> position(run.text.size() + 1, 0.0);
        for (std::size_t i = 0; i < run.text.size(); ++i) {
            const double advance = i * step < run.dx.size() ? run.dx[i * step] : 0;
            position[i + 1] = position[i] + advance;
        }
        const double unit = UnitX();
        for (const auto& [first, end] : units) {
            const double from = std::round(position[first] * unit);
            const double to = std::round(position[end] * unit);
            r.Word(S16(to - from));
        }
    }
    file_.Append(std::move(r));
    // The reader moves its current position by its own measure of the text.
    if (updateCp) wmf_.position.reset();
}

// [MS-WMF] 2.3.3.12 META_PATBLT: raster operation, height, width, y, x.
void Converter::DoPatBlt(Point origin, gdi::Size size, std::uint32_t rop) {
    if (!Sync(kNeedBrush)) return;
    const PointF a = Px(origin);
    const PointF b =
        Px(static_cast<double>(origin.x) + size.cx, static_cast<double>(origin.y) + size.cy);
    const std::int16_t x = S16(a.x), y = S16(a.y);
    file_.Append(
        WmfRecord(META_PATBLT).Dword(rop).Word(S16(b.y) - y).Word(S16(b.x) - x).Word(y).Word(x));
}

void Converter::DoShape(const Shape& given) {
    Shape shape = given;
    if (arcsClockwise_) std::swap(shape.start, shape.end);
    const bool open = shape.kind == ShapeKind::Arc;
    if (inPath_) {
        EndFigure();
        path_.push_back({ShapePoints(shape), !open});
        return;
    }
    if (!Sync(open ? kNeedPen : kNeedPen | kNeedBrush)) return;
    if (!AxisAligned()) {
        // Turned or sheared: the outline as a polygon.
        const std::vector<PointF> points = ShapePoints(shape);
        if (open) {
            WritePolyline(points);
        } else {
            DrawFigures({{points, true}}, true, true);
        }
        return;
    }
    const PointF a = Px(shape.box.left, shape.box.top);
    const PointF b = Px(shape.box.right, shape.box.bottom);
    const std::int16_t left = S16(std::min(a.x, b.x)), right = S16(std::max(a.x, b.x));
    const std::int16_t top = S16(std::min(a.y, b.y)), bottom = S16(std::max(a.y, b.y));
    switch (shape.kind) {
        case ShapeKind::Rectangle:
            file_.Append(WmfRecord(META_RECTANGLE).Word(bottom).Word(right).Word(top).Word(left));
            break;
        case ShapeKind::Ellipse:
            file_.Append(WmfRecord(META_ELLIPSE).Word(bottom).Word(right).Word(top).Word(left));
            break;
        case ShapeKind::RoundRect:
            file_.Append(WmfRecord(META_ROUNDRECT)
                             .Word(S16(std::abs(shape.corner.cy * UnitY())))
                             .Word(S16(std::abs(shape.corner.cx * UnitX())))
                             .Word(bottom)
                             .Word(right)
                             .Word(top)
                             .Word(left));
            break;
        case ShapeKind::Arc:
        case ShapeKind::Chord:
        case ShapeKind::Pie: {
            const std::uint16_t function = shape.kind == ShapeKind::Arc     ? META_ARC
                                           : shape.kind == ShapeKind::Chord ? META_CHORD
                                                                            : META_PIE;
            const PointF s = Px(shape.start), e = Px(shape.end);
            file_.Append(WmfRecord(function)
                             .Word(S16(e.y))
                             .Word(S16(e.x))
                             .Word(S16(s.y))
                             .Word(S16(s.x))
                             .Word(bottom)
                             .Word(right)
                             .Word(top)
                             .Word(left));
            break;
        }
    }
}

// [MS-WMF] 2.3.3.10 META_LINETO: y, x.
void Converter::DoLineTo(Point to) {
    const PointF p = Px(to);
    if (inPath_) {
        if (figure_.points.empty()) figure_.points.push_back(Px(State().currentPosition));
        figure_.points.push_back(p);
        return;
    }
    if (!Sync(kNeedPen)) return;
    SyncPosition();
    const std::pair<std::int16_t, std::int16_t> at{S16(p.x), S16(p.y)};
    if (file_.Append(WmfRecord(META_LINETO).Word(at.second).Word(at.first))) {
        wmf_.position = at;
    }
}

// Cubic Bézier segments (a start point and three points per curve) as a
// polyline, in segments of about two units.
std::vector<PointF> Flatten(const std::vector<PointF>& p) {
    std::vector<PointF> out{p.front()};
    for (std::size_t i = 0; i + 3 < p.size(); i += 3) {
        const PointF &a = p[i], &b = p[i + 1], &c = p[i + 2], &d = p[i + 3];
        const double length = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) +
                              std::hypot(d.x - c.x, d.y - c.y);
        const int steps = ClampedInt(std::ceil(length / 2), 1, 64);
        for (int s = 1; s <= steps; ++s) {
            const double t = static_cast<double>(s) / steps, u = 1 - t;
            out.push_back(
                {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
                 u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
        }
    }
    return out;
}

void Converter::DoPoly(PolyKind kind, std::span<const Point> points,
                       std::span<const std::uint32_t> counts) {
    const auto map = [this](std::span<const Point> pts, std::vector<PointF> out = {}) {
        for (const Point& p : pts) out.push_back(Px(p));
        return out;
    };
    const bool continues = kind == PolyKind::PolylineTo || kind == PolyKind::PolyBezierTo;
    if (continues) {
        std::vector<PointF> pts = map(points, {Px(State().currentPosition)});
        if (kind == PolyKind::PolyBezierTo) pts = Flatten(pts);
        if (inPath_) {
            if (figure_.points.empty()) figure_.points.push_back(pts.front());
            figure_.points.insert(figure_.points.end(), pts.begin() + 1, pts.end());
            return;
        }
        if (Sync(kNeedPen)) WritePolyline(pts);
        return;
    }
    std::vector<Figure> figures;
    std::size_t at = 0;
    for (std::uint32_t count : counts) {
        std::vector<PointF> pts = map(points.subspan(at, count));
        at += count;
        if (kind == PolyKind::PolyBezier) pts = Flatten(pts);
        figures.push_back(
            {std::move(pts), kind == PolyKind::Polygon || kind == PolyKind::PolyPolygon});
    }
    if (inPath_) {
        EndFigure();
        path_.insert(path_.end(), figures.begin(), figures.end());
        return;
    }
    if (kind == PolyKind::Polygon || kind == PolyKind::PolyPolygon) {
        DrawFigures(figures, true, true);
    } else if (Sync(kNeedPen)) {
        for (const Figure& f : figures) WritePolyline(f.points);
    }
}

// [MS-WMF] 2.3.3.14 META_POLYLINE: count, points; longer lines in pieces
// that share their end points.
void Converter::WritePolyline(const std::vector<PointF>& points) {
    for (std::size_t from = 0; from + 1 < points.size(); from += kMaxPoints - 1) {
        const std::size_t n = std::min(kMaxPoints, points.size() - from);
        WmfRecord r(META_POLYLINE);
        r.Word(static_cast<int>(n));
        for (std::size_t i = from; i < from + n; ++i) r.Point(S16(points[i].x), S16(points[i].y));
        file_.Append(std::move(r));
    }
}

// Closed figures as one META_POLYGON or META_POLYPOLYGON (2.3.3.15, 2.3.3.16)
// with the pen or without it; strokes alone as polylines.
void Converter::DrawFigures(const std::vector<Figure>& figures, bool fill, bool stroke) {
    if (!fill) {
        if (!Sync(kNeedPen)) return;
        for (const Figure& f : figures) {
            std::vector<PointF> pts = f.points;
            if (f.closed && !pts.empty()) pts.push_back(pts.front());
            WritePolyline(pts);
        }
        return;
    }
    std::vector<const Figure*> shapes;
    for (const Figure& f : figures) {
        if (f.points.size() >= 2 && shapes.size() < kMaxPoints) shapes.push_back(&f);
    }
    if (shapes.empty() || !Sync(kNeedBrush | (stroke ? kNeedPen : kNullPen))) return;
    const auto count = [](const Figure* f) { return std::min(f->points.size(), kMaxPoints); };
    if (shapes.size() == 1) {
        WmfRecord r(META_POLYGON);
        r.Word(static_cast<int>(count(shapes[0])));
        for (std::size_t i = 0; i < count(shapes[0]); ++i) {
            r.Point(S16(shapes[0]->points[i].x), S16(shapes[0]->points[i].y));
        }
        file_.Append(std::move(r));
        return;
    }
    WmfRecord r(META_POLYPOLYGON);
    r.Word(static_cast<int>(shapes.size()));
    for (const Figure* f : shapes) r.Word(static_cast<int>(count(f)));
    for (const Figure* f : shapes) {
        for (std::size_t i = 0; i < count(f); ++i)
            r.Point(S16(f->points[i].x), S16(f->points[i].y));
    }
    file_.Append(std::move(r));
}

// [MS-WMF] 2.3.1.3 META_STRETCHDIB: raster operation, colour usage, the
// source rectangle (y counted from the bottom of the bottom-up DIB), the
// destination, and the packed DIB.
void Converter::DoStretchDIBits(const DibBlt& blt) {
    if (blt.bitmap == nullptr || !Sync(0)) return;
    const Bitmap& bitmap = *blt.bitmap;
    const PointF a = Px(blt.dest);
    const PointF b = Px(static_cast<double>(blt.dest.x) + blt.destSize.cx,
                        static_cast<double>(blt.dest.y) + blt.destSize.cy);
    const std::int16_t x = S16(a.x), y = S16(a.y);
    const double ySrc = static_cast<double>(bitmap.Height()) - blt.src.y - blt.srcSize.cy;
    const DibParts dib = EncodeDib(bitmap, kPixelsPerMetre96);
    file_.Append(WmfRecord(META_STRETCHDIB)
                     .Dword(blt.rop)
                     .Word(DIB_RGB_COLORS)
                     .Word(S16(blt.srcSize.cy))
                     .Word(S16(blt.srcSize.cx))
                     .Word(S16(ySrc))
                     .Word(S16(blt.src.x))
                     .Word(S16(b.y) - y)
                     .Word(S16(b.x) - x)
                     .Word(y)
                     .Word(x)
                     .Bytes(dib.info)
                     .Bytes(dib.bits));
}

// --- shapes as points

std::vector<PointF> Converter::ShapePoints(const Shape& shape) const {
    const Rect& box = shape.box;
    const double cx = (box.left + static_cast<double>(box.right)) / 2;
    const double cy = (box.top + static_cast<double>(box.bottom)) / 2;
    const double rx = std::abs(static_cast<double>(box.right) - box.left) / 2;
    const double ry = std::abs(static_cast<double>(box.bottom) - box.top) / 2;
    std::vector<PointF> logical;
    // Angles counterclockwise on the page, whose y runs down.
    const auto on = [&](double ecx, double ecy, double erx, double ery, double angle) {
        return PointF{ecx + erx * std::cos(angle), ecy - ery * std::sin(angle)};
    };
    constexpr int kSteps = 64;  // per full turn
    switch (shape.kind) {
        case ShapeKind::Rectangle:
            logical = {{static_cast<double>(box.left), static_cast<double>(box.top)},
                       {static_cast<double>(box.right), static_cast<double>(box.top)},
                       {static_cast<double>(box.right), static_cast<double>(box.bottom)},
                       {static_cast<double>(box.left), static_cast<double>(box.bottom)}};
            break;
        case ShapeKind::Ellipse:
            for (int i = 0; i < kSteps; ++i)
                logical.push_back(on(cx, cy, rx, ry, 2 * kPi * i / kSteps));
            break;
        case ShapeKind::RoundRect: {
            const double ex = std::min(rx, std::abs(shape.corner.cx) / 2.0);
            const double ey = std::min(ry, std::abs(shape.corner.cy) / 2.0);
            const double l = std::min<double>(box.left, box.right),
                         r = std::max<double>(box.left, box.right);
            const double t = std::min<double>(box.top, box.bottom),
                         b = std::max<double>(box.top, box.bottom);
            const PointF centres[] = {
                {r - ex, t + ey}, {l + ex, t + ey}, {l + ex, b - ey}, {r - ex, b - ey}};
            for (int q = 0; q < 4; ++q) {
                for (int i = 0; i <= kSteps / 4; ++i) {
                    logical.push_back(
                        on(centres[q].x, centres[q].y, ex, ey, kPi / 2 * q + 2 * kPi * i / kSteps));
                }
            }
            break;
        }
        case ShapeKind::Arc:
        case ShapeKind::Chord:
        case ShapeKind::Pie: {
            const auto angleOf = [&](Point p) {
                return std::atan2(-(p.y - cy) * (rx > 0 ? rx : 1), (p.x - cx) * (ry > 0 ? ry : 1));
            };
            const double from = angleOf(shape.start);
            double sweep = angleOf(shape.end) - from;
            while (sweep <= 0) sweep += 2 * kPi;
            const int steps = ClampedInt(std::ceil(kSteps * sweep / (2 * kPi)), 2, kSteps);
            for (int i = 0; i <= steps; ++i)
                logical.push_back(on(cx, cy, rx, ry, from + sweep * i / steps));
            if (shape.kind == ShapeKind::Pie) logical.push_back({cx, cy});
            break;
        }
    }
    std::vector<PointF> out;
    out.reserve(logical.size());
    for (const PointF& p : logical) out.push_back(Px(p.x, p.y));
    return out;
}

void Converter::EndFigure() {
    if (figure_.points.size() >= 2) path_.push_back(std::move(figure_));
    figure_ = {};
}

}  // namespace

std::vector<std::uint8_t> ConvertEmfToWmf(std::span<const std::uint8_t> emf,
                                          const WmfOptions& options) {
    const EmfReader reader(emf);
    Converter converter(reader, options);
    return converter.Run();
}

}  // namespace lumetra::gdi
