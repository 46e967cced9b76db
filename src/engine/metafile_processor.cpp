/*
 * Turns the records of an enhanced metafile into engine items. Process first reads the header to
 * relate the metafile's device resolution to the engine's, then hands each record to Handle, which
 * sends it to state, object or drawing handling. State records change the mapping in map_, the
 * colours, the modes, the text alignment and the saved-state stack. Object records fill the
 * 1-based objects_ table, which SELECTOBJECT later copies into the current pen, brush, font or
 * palette. Drawing records map their coordinates with that state and queue items on the
 * TgtItemQueue, which also supplied the capabilities read at construction. Records must arrive in
 * file order, because each one reads the state left by the ones before it.
 */
#include "engine/metafile_processor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>

#include "engine/items.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/log_font.h"

namespace lumetra::engine {

namespace {

// Object indexes the format can name (the header's handle count is 16 bits).
constexpr std::uint32_t kMaxObjects = 65536;
// Font sizes beyond GDI's largest font height are cut to it.
constexpr int kMaxFontPixels = 16384;
// With integer arithmetic this is 12288 points: the pixel limit taken at 96 pixels per inch.
constexpr int kMaxFontPoints = 16384 * 72 / 96;

// Saturates a 64-bit intermediate to the int32 range, so frame sizes and scaled extents built from
// extreme values cannot wrap around.
std::int32_t ClampToInt(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The world-transform records use this to ignore any transform with a NaN or infinite element, so
// Map keeps working with the last finite one.
bool Finite(const gdi::XForm& x) {
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) &&
           std::isfinite(x.eM22) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

// Only the style bits are kept. Values up to PS_INSIDEFRAME are cast by their number, and any
// larger style value comes out as psSolid.
TPenStyle PenStyleOf(std::uint32_t style) {
    const std::uint32_t s = style & gdi::PS_STYLE_MASK;
    return s <= gdi::PS_INSIDEFRAME ? static_cast<TPenStyle>(s) : TPenStyle::psSolid;
}

// The colour is always copied. A null brush becomes bsClear. A hatch index up to HS_DIAGCROSS is
// added to bsHorizontal, so hatch 0 is bsHorizontal and 1 is the style after it. Pattern brushes
// carry their bitmap, and every other style keeps TBrush's default style.
TBrush BrushOf(const gdi::LogBrush& lb) {
    TBrush brush;
    brush.Color = lb.color;
    switch (lb.style) {
        case gdi::BS_NULL:
            brush.Style = TBrushStyle::bsClear;
            break;
        case gdi::BS_HATCHED:
            if (lb.hatch <= gdi::HS_DIAGCROSS) {
                brush.Style = static_cast<TBrushStyle>(
                    static_cast<unsigned>(TBrushStyle::bsHorizontal) + lb.hatch);
            }
            break;
        case gdi::BS_PATTERN:
        case gdi::BS_DIBPATTERNPT:
            brush.Bitmap = lb.pattern;
            break;
        default:
            break;
    }
    return brush;
}

// A font the drawing layer can measure: the toolkit font at ppi.
std::shared_ptr<const gdi::Font> Realise(const TFont& font, int ppi) {
    // If the font system cannot make the face, this returns nullptr, and callers treat that as
    // having no metrics.
    try {
        return gdi::FontSystem::Instance().CreateFont(gdi::LogFontFromDesc(font, ppi));
    } catch (const gdi::FontError&) {
        return nullptr;
    }
}

}  // namespace

// Turns the realised font's pixel metrics at ppi into points. The descent is made negative and the
// cap height is taken from the ascent. Without a realised font, or with a ppi of zero or less,
// every field keeps its default.
TgtFontInfo GetFontInfo(const TFont& font, int ppi) {
    TgtFontInfo info;
    const auto realised = Realise(font, ppi);
    if (!realised || ppi <= 0) return info;
    const gdi::TextMetric& tm = realised->Metrics();
    info.Ascent = (tm.tmAscent / ppi) * 72;
    info.Descent = (-std::abs(tm.tmDescent) / ppi) * 72;
    info.CapHeight = info.Ascent;
    // The strikeout and underscore figures come only from a TrueType face's outline metrics.
    // scaled turns a pixel value into points and multiplies it by font.Size / 1000: with Size 10,
    // a value of 50 at 96 ppi gives 10 * 37.5 / 1000 = 0.375, which rounds to 0.
    if ((tm.tmPitchAndFamily & gdi::TMPF_TRUETYPE) != 0) {
        const gdi::OutlineTextMetric& otm = realised->OutlineMetrics();
        const auto scaled = [&](double value) {
            return RoundToInt(font.Size * (value / ppi * 72) / 1000);
        };
        info.StrikeoutSize = scaled(otm.otmsStrikeoutSize);
        info.StrikeoutPosition = scaled(otm.otmsStrikeoutPosition);
        info.UnderscoreSize = scaled(otm.otmsUnderscoreSize);
        // The underscore position is moved one point further than its scaled value.
        info.UnderscorePosition = scaled(otm.otmsUnderscorePosition) - 1;
    }
    return info;
}

// Only DEFAULT_CHARSET is replaced, by the charset the platform gives for the ANSI code page; any
// explicit charset is returned unchanged.
int MapFontCharset(std::uint8_t charset, int ansiCodePage) {
    if (charset != gdi::DEFAULT_CHARSET) return charset;
    return platform::CharsetOfCodePage(ansiCodePage);
}

// The capabilities and the engine's ppi are read once, here; if the engine changes them later,
// this processor does not see it.
TgtMetafileProcessor::TgtMetafileProcessor(TgtItemQueue& engine)
    : engine_(engine),
      textEnabled_(engine.TextEnabled()),
      imagesEnabled_(engine.ImagesEnabled()),
      shapesEnabled_(engine.ShapesEnabled()),
      ppi_(engine.PixelsPerInch()) {}

// x and y are the page offset that MapOffset adds to every position it places. Artifact marking
// starts off again for each metafile.
void TgtMetafileProcessor::Process(std::span<const std::uint8_t> emf, double x, double y) {
    originX_ = x;
    originY_ = y;
    artifact_ = false;
    const gdi::EmfReader reader(emf);
    // The metafile's device pixels become the engine's: a page recorded at
    // another resolution than the screen's keeps its size in inches.
    const gdi::EmfHeader& header = reader.Header();
    const auto devicePpi = [](std::int32_t pixels, std::int32_t millimeters) {
        return pixels > 0 && millimeters > 0 ? pixels * 25.4 / millimeters : 0.0;
    };
    // Whole pixels per inch, as a device has them (1920 px over 508 mm is
    // 96 dpi, not 95.99...); a header without a usable device keeps the
    // engine's.
    metaPpiX_ = std::round(devicePpi(header.device.cx, header.millimeters.cx));
    metaPpiY_ = std::round(devicePpi(header.device.cy, header.millimeters.cy));
    // A header with zero millimetres or zero pixels gives 0, fails the test, and both axes fall
    // back to ppi_, which makes deviceX_ and deviceY_ 1. A 192 dpi recording shown at 96 ppi gives
    // deviceX_ = 0.5, so its coordinates are halved.
    if (!(metaPpiX_ >= 1 && metaPpiY_ >= 1)) metaPpiX_ = metaPpiY_ = ppi_;
    deviceX_ = ppi_ / metaPpiX_;
    deviceY_ = ppi_ / metaPpiY_;
    const gdi::Rect& frame = header.bounds;
    // The header bounds are inclusive, hence the +1: left 0 and right 99 give a width of 100.
    width_ = ClampToInt(std::int64_t{frame.right} - frame.left + 1);
    height_ = ClampToInt(std::int64_t{frame.bottom} - frame.top + 1);
    // Errors are caught one record at a time, so a bad record loses only its own effect; state
    // changes it made before throwing stay in place.
    for (const gdi::EmfRecord& record : reader.Records()) {
        try {
            Handle(record);
        } catch (const Error&) {
            // A record that does not decode (EmfError, or a bitmap it
            // describes that cannot be made) is skipped; the rest of the
            // page still counts.
        }
    }
}

// ---------------------------------------------------------------------------
// Mapping

double TgtMetafileProcessor::ResX() const {
    // The ratio of the engine's ppi to the resolution the caller drew at. A resolution of zero or
    // less counts as 1:1. For example, 96 / 300 gives 0.32.
    const int res = engine_.InputXRes();
    return res > 0 ? static_cast<double>(ppi_) / res : 1.0;
}

double TgtMetafileProcessor::ResY() const {
    const int res = engine_.InputYRes();
    return res > 0 ? static_cast<double>(ppi_) / res : 1.0;
}

// Only the isotropic and anisotropic map modes bring in the window-to-viewport scale; under every
// other map mode, Map and ScaleLength use a factor of 1.
bool TgtMetafileProcessor::Scaled() const {
    return map_.MapMode == gdi::MM_ISOTROPIC || map_.MapMode == gdi::MM_ANISOTROPIC;
}

// A zero window extent keeps the previous scale instead of dividing by zero. A viewport of 500
// over a window of 1000 gives a scale of 0.5.
void TgtMetafileProcessor::RecomputeScales() {
    if (!Scaled()) return;
    if (map_.WindowExt.cx != 0) {
        map_.ScaleX = static_cast<double>(map_.ViewportExt.cx) / map_.WindowExt.cx;
    }
    if (map_.WindowExt.cy != 0) {
        map_.ScaleY = static_cast<double>(map_.ViewportExt.cy) / map_.WindowExt.cy;
    }
}

// Applies, in order, the world transform, the window origin, the window-to-viewport scale, the
// input resolution, the viewport origin and the device factor. With an identity transform,
// MM_TEXT, equal resolutions and deviceX_ 0.5, x = 200 maps to 100.
TgtPoint TgtMetafileProcessor::Map(double x, double y) const {
    const gdi::XForm& w = map_.World;
    const double x1 = x * w.eM11 + y * w.eM21 + w.eDx;
    const double y1 = x * w.eM12 + y * w.eM22 + w.eDy;
    const double sx = Scaled() ? map_.ScaleX : 1.0;
    const double sy = Scaled() ? map_.ScaleY : 1.0;
    return {((x1 - map_.WindowOrg.x) * sx * ResX() + map_.ViewportOrg.x) * deviceX_,
            ((y1 - map_.WindowOrg.y) * sy * ResY() + map_.ViewportOrg.y) * deviceY_};
}

// Used for positions placed on the page. Map alone serves for lengths and for clipRect_, which is
// kept without the page offset so that Image can compare it with mapped positions.
TgtPoint TgtMetafileProcessor::MapOffset(double x, double y) const {
    const TgtPoint p = Map(x, y);
    return {p.X + originX_, p.Y + originY_};
}

// Scales a horizontal length. With r = 1, a viewport of 1000 and a window of 2000: viewport = 1000
// and out = round(10 / 2 * 1) = 5. That result is then multiplied by eM11 and deviceX_.
double TgtMetafileProcessor::ScaleLength(double v) const {
    double out = v;
    if (Scaled()) {
        const double r = ResX();
        const double viewport = RoundHalfEven(map_.ViewportExt.cx / r);
        if (viewport != 0 && map_.WindowExt.cx != 0) {
            out = RoundHalfEven(v / (map_.WindowExt.cx / viewport) * r);
        }
    }
    return out * map_.World.eM11 * deviceX_;
}

// ---------------------------------------------------------------------------
// Records

void TgtMetafileProcessor::Handle(const gdi::EmfRecord& record) {
    // Every record type not listed below goes to HandleDrawing, which queues nothing for the types
    // it does not know.
    switch (record.Type()) {
        case gdi::EMR_SETWINDOWEXTEX:
        case gdi::EMR_SETVIEWPORTEXTEX:
        case gdi::EMR_SETWINDOWORGEX:
        case gdi::EMR_SETVIEWPORTORGEX:
        case gdi::EMR_SCALEVIEWPORTEXTEX:
        case gdi::EMR_SCALEWINDOWEXTEX:
        case gdi::EMR_SETMAPMODE:
        case gdi::EMR_SETWORLDTRANSFORM:
        case gdi::EMR_MODIFYWORLDTRANSFORM:
        case gdi::EMR_SETBKMODE:
        case gdi::EMR_SETPOLYFILLMODE:
        case gdi::EMR_SETROP2:
        case gdi::EMR_SETSTRETCHBLTMODE:
        case gdi::EMR_SETTEXTCOLOR:
        case gdi::EMR_SETBKCOLOR:
        case gdi::EMR_SETMITERLIMIT:
        case gdi::EMR_SETICMMODE:
        case gdi::EMR_SETTEXTALIGN:
        case gdi::EMR_MOVETOEX:
        case gdi::EMR_INTERSECTCLIPRECT:
        case gdi::EMR_SAVEDC:
        case gdi::EMR_RESTOREDC:
        case gdi::EMR_GDICOMMENT:
            HandleState(record);
            break;
        case gdi::EMR_SELECTOBJECT:
        case gdi::EMR_CREATEPEN:
        case gdi::EMR_EXTCREATEPEN:
        case gdi::EMR_CREATEBRUSHINDIRECT:
        case gdi::EMR_CREATEMONOBRUSH:
        case gdi::EMR_CREATEDIBPATTERNBRUSHPT:
        case gdi::EMR_EXTCREATEFONTINDIRECTW:
        case gdi::EMR_CREATEPALETTE:
        case gdi::EMR_SELECTPALETTE:
        case gdi::EMR_DELETEOBJECT:
            HandleObject(record);
            break;
        default:
            HandleDrawing(record);
            break;
    }
}

void TgtMetafileProcessor::HandleState(const gdi::EmfRecord& record) {
    switch (record.Type()) {
        case gdi::EMR_SETWINDOWEXTEX:
            // A new extent changes the scale at once, so the records after it are mapped with the
            // new ratio.
            map_.WindowExt = record.SizeValue();
            RecomputeScales();
            break;
        case gdi::EMR_SETVIEWPORTEXTEX:
            map_.ViewportExt = record.SizeValue();
            RecomputeScales();
            break;
        case gdi::EMR_SETWINDOWORGEX:
            map_.WindowOrg = record.PointValue();
            break;
        case gdi::EMR_SETVIEWPORTORGEX:
            map_.ViewportOrg = record.PointValue();
            break;
        case gdi::EMR_SCALEVIEWPORTEXTEX:
        case gdi::EMR_SCALEWINDOWEXTEX: {
            const gdi::EmfScaleExt s = record.ScaleExt();
            // A zero denominator leaves both extents unchanged rather than dividing by zero.
            if (s.xDenom == 0 || s.yDenom == 0) break;
            gdi::Size& ext =
                record.Type() == gdi::EMR_SCALEVIEWPORTEXTEX ? map_.ViewportExt : map_.WindowExt;
            // The product is formed in 64 bits before the division and then clamped: an extent of
            // 1000 scaled by 3/2 gives 1500.
            ext.cx = ClampToInt(std::int64_t{ext.cx} * s.xNum / s.xDenom);
            ext.cy = ClampToInt(std::int64_t{ext.cy} * s.yNum / s.yDenom);
            RecomputeScales();
            break;
        }
        case gdi::EMR_SETMAPMODE:
            map_.MapMode = static_cast<int>(record.Value());
            // MM_TEXT brings back the 1:1 mapping: both origins go to zero, both extents to 1x1
            // and both scales to 1.
            if (map_.MapMode == gdi::MM_TEXT) {
                map_.WindowOrg = map_.ViewportOrg = {};
                map_.WindowExt = map_.ViewportExt = {1, 1};
                map_.ScaleX = map_.ScaleY = 1;
            }
            break;
        case gdi::EMR_SETWORLDTRANSFORM: {
            const gdi::XForm x = record.Transform().xform;
            if (Finite(x)) map_.World = x;
            break;
        }
        case gdi::EMR_MODIFYWORLDTRANSFORM: {
            const gdi::EmfTransform t = record.Transform();
            if (!Finite(t.xform)) break;
            switch (t.mode) {
                case gdi::MWT_IDENTITY:
                    map_.World = {};
                    break;
                case gdi::MWT_LEFTMULTIPLY:
                    map_.World = gdi::Combine(t.xform, map_.World);
                    break;
                case gdi::MWT_RIGHTMULTIPLY:
                    map_.World = gdi::Combine(map_.World, t.xform);
                    break;
                // Any mode other than identity, left multiply and right multiply replaces the
                // world transform outright.
                default:
                    map_.World = t.xform;
                    break;
            }
            break;
        }
        case gdi::EMR_SETBKMODE:
            bkMode_ = static_cast<int>(record.Value());
            break;
        case gdi::EMR_SETPOLYFILLMODE:
            polyFillMode_ = static_cast<int>(record.Value());
            break;
        case gdi::EMR_SETROP2:
            rop2_ = static_cast<int>(record.Value());
            break;
        case gdi::EMR_SETSTRETCHBLTMODE:
            stretchMode_ = static_cast<int>(record.Value());
            break;
        case gdi::EMR_SETTEXTCOLOR:
            textColor_ = record.Value();
            break;
        case gdi::EMR_SETBKCOLOR:
            bkColor_ = record.Value();
            break;
        case gdi::EMR_SETMITERLIMIT: {
            // The record stores the miter limit as the bit pattern of a 32-bit float; memcpy reads
            // those bits as a float without any conversion.
            const std::uint32_t bits = record.Value();
            float limit = 0;
            static_assert(sizeof limit == sizeof bits);
            std::memcpy(&limit, &bits, sizeof limit);
            miterLimit_ = limit;
            break;
        }
        case gdi::EMR_SETICMMODE:
            icmMode_ = static_cast<int>(record.Value());
            break;
        case gdi::EMR_SETTEXTALIGN:
            SetAlignment(record.Value());
            break;
        case gdi::EMR_MOVETOEX:
            // Resets the advance that update-CP text adds up, so that text drawn after a move
            // starts at the new point.
            currentPos_ = record.PointValue();
            textAdvance_ = 0;
            break;
        case gdi::EMR_INTERSECTCLIPRECT: {
            // clipRect_ is replaced by the mapped rectangle, not intersected with the old one. It
            // carries no page offset and is used up by the next Image.
            const gdi::Rect r = record.RectValue();
            const TgtPoint a = Map(r.left, r.top), b = Map(r.right, r.bottom);
            clipRect_ = {a.X, a.Y, b.X, b.Y};
            clipActive_ = true;
            break;
        }
        case gdi::EMR_SAVEDC:
            // Saves only the font, brush, pen, background mode and mapping; Restore brings back
            // just these fields.
            states_.push_back({font_, brush_, pen_, bkMode_, map_.MapMode, map_.World,
                               map_.WindowOrg, map_.WindowExt, map_.ViewportOrg, map_.ViewportExt});
            break;
        case gdi::EMR_RESTOREDC: {
            Restore(static_cast<std::int32_t>(record.Value()));
            // Whether or not Restore found the level, the clip is dropped and a reset item is
            // queued, so the writer drops its clipping as well.
            clipRect_ = {};
            clipActive_ = false;
            auto item = std::make_unique<TgtClipItem>();
            item->Reset = true;
            engine_.QueueItem(std::move(item));
            break;
        }
        case gdi::EMR_GDICOMMENT: {
            // The comment name is made of the leading ASCII letters and digits and stops at the
            // first other byte. Only an exact match with one of the two artifact markers switches
            // artifact_.
            comment_.clear();
            for (const std::uint8_t c : record.Comment()) {
                if (c >= 0x80 || !std::isalnum(c)) break;
                comment_.push_back(static_cast<char>(c));
            }
            if (comment_ == kArtifactBegin) artifact_ = true;
            if (comment_ == kArtifactEnd) artifact_ = false;
            break;
        }
        default:
            break;
    }
}

void TgtMetafileProcessor::SetAlignment(std::uint32_t value) {
    // Both alignments start at top-left. TA_BASELINE shares bits with TA_BOTTOM, and TA_CENTER
    // with TA_RIGHT, so the full masks are tested first and the single bits only as the fallback.
    vAlign_ = VAlign::Top;
    hAlign_ = HAlign::Left;
    if ((value & gdi::TA_BASELINE) == gdi::TA_BASELINE) {
        vAlign_ = VAlign::Baseline;
    } else if ((value & gdi::TA_BOTTOM) != 0) {
        vAlign_ = VAlign::Bottom;
    }
    if ((value & gdi::TA_CENTER) == gdi::TA_CENTER) {
        hAlign_ = HAlign::Centre;
    } else if ((value & gdi::TA_RIGHT) != 0) {
        hAlign_ = HAlign::Right;
    }
    updateCp_ = (value & gdi::TA_UPDATECP) != 0;
}

// RESTOREDC counts levels as GDI does: a positive level is the n-th saved
// state (from 1), a negative one counts back from the last; the states
// saved after it go with it.
void TgtMetafileProcessor::Restore(std::int32_t level) {
    // Restoring level 0, or restoring with no saved state, changes nothing.
    if (states_.empty() || level == 0) return;
    const auto count = static_cast<std::int64_t>(states_.size());
    const std::int64_t index = level < 0 ? count + level : std::int64_t{level} - 1;
    if (index < 0 || index >= count) return;
    const TgtMetaState s = states_[static_cast<std::size_t>(index)];
    font_ = s.Font;
    brush_ = s.Brush;
    pen_ = s.Pen;
    bkMode_ = s.BkMode;
    map_.MapMode = s.MapMode;
    map_.World = s.World;
    map_.WindowOrg = s.WindowOrg;
    map_.WindowExt = s.WindowExt;
    map_.ViewportOrg = s.ViewportOrg;
    map_.ViewportExt = s.ViewportExt;
    RecomputeScales();
    // The restored state goes with the ones saved after it. With 3 states saved, level -1 restores
    // the third and leaves 2; level 1 restores the first and leaves none.
    states_.resize(static_cast<std::size_t>(index));
}

// ---------------------------------------------------------------------------
// Objects

bool TgtMetafileProcessor::ValidIndex(std::uint32_t index) const {
    // Object indexes are 1-based and can run from 1 to 65535; 0 never names an object.
    return index >= 1 && index < kMaxObjects;
}

TgtGDIOBJ& TgtMetafileProcessor::Entry(std::uint32_t index) {
    // Grows the table up to index and fills the gap with empty entries. Callers check ValidIndex
    // first, which limits the table to 65535 entries.
    if (objects_.size() < index) objects_.resize(index);
    return objects_[index - 1];
}

void TgtMetafileProcessor::SelectStock(std::uint32_t index) {
    const auto brushColour = [this](TColor c) {
        brush_ = TBrush();
        brush_.Color = c;
    };
    // These cases follow GDI's stock object numbers: five brush colours, the null brush, white,
    // black and null pens, the fonts, the default palette, and the DC brush and DC pen. Any number
    // not listed selects nothing.
    switch (index) {
        case 0:
            brushColour(0xFFFFFF);
            break;
        case 1:
            brushColour(0xC0C0C0);
            break;
        case 2:
            brushColour(0x808080);
            break;
        case 3:
            brushColour(0x404040);
            break;
        case 4:
            brushColour(0x000000);
            break;
        // Stock objects are whole objects: selecting one replaces every
        // field of the pen or brush, not only its colour.
        case 5:
            brush_ = ClearBrush();
            break;
        case 6:
            pen_ = TPen();
            pen_.Color = 0xFFFFFF;
            break;
        case 7:
            pen_ = TPen();
            break;
        case 8:
            pen_ = ClearPen();
            break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
            font_ = TgtFont();
            break;
        case 15:
            palette_ = TgtPalette();
            break;
        case 18:
            brush_ = TBrush();
            break;
        case 19:
            pen_ = TPen();
            break;
        default:
            break;
    }
}

// Whether a face has a symbol charset is looked up once per face name and cached in symbolFaces_.
// A face whose charsets cannot be read counts as not symbol.
void TgtMetafileProcessor::SelectFont(const TgtFont& font) {
    font_ = font;
    const std::u16string face = platform::Utf8ToUtf16(font.Font.Name);
    auto found = symbolFaces_.find(face);
    if (found == symbolFaces_.end()) {
        bool symbol = false;
        if (symbolFaceCheck_) {
            symbol = symbolFaceCheck_(face);
        } else {
            try {
                const std::vector<std::uint8_t> charsets =
                    gdi::FontSystem::Instance().FaceCharsets(face);
                symbol = std::find(charsets.begin(), charsets.end(), gdi::SYMBOL_CHARSET) !=
                         charsets.end();
            } catch (const gdi::FontError&) {
            }
        }
        found = symbolFaces_.emplace(face, symbol).first;
    }
    // In a symbol face, TextOut keeps only the low byte of each wide character.
    eightBitText_ = found->second;
}

void TgtMetafileProcessor::HandleObject(const gdi::EmfRecord& record) {
    switch (record.Type()) {
        case gdi::EMR_SELECTOBJECT: {
            const std::uint32_t h = record.Value();
            // A handle with the stock bit set names a stock object and never a slot of the table.
            if ((h & gdi::GdiHandle::kStockBit) != 0) {
                SelectStock(h & ~gdi::GdiHandle::kStockBit);
                break;
            }
            // An index past the end of the table selects nothing. A deleted or never-filled slot
            // has no kind, so it falls to the default case and selects nothing too.
            if (!ValidIndex(h) || h > objects_.size()) break;
            const TgtGDIOBJ& e = objects_[h - 1];
            switch (e.ObjKind) {
                case TgtGDIOBJ::Kind::Pen:
                    pen_ = e.Pen;
                    break;
                case TgtGDIOBJ::Kind::Brush:
                    brush_ = e.Brush;
                    break;
                case TgtGDIOBJ::Kind::Font:
                    SelectFont(e.Font);
                    break;
                default:
                    break;
            }
            break;
        }
        case gdi::EMR_SELECTPALETTE: {
            const std::uint32_t h = record.Value();
            if ((h & gdi::GdiHandle::kStockBit) != 0) {
                palette_ = TgtPalette();
            } else if (ValidIndex(h) && h <= objects_.size() &&
                       objects_[h - 1].ObjKind == TgtGDIOBJ::Kind::Palette) {
                palette_ = objects_[h - 1].Palette;
            }
            break;
        }
        case gdi::EMR_DELETEOBJECT: {
            const std::uint32_t h = record.Value();
            // The slot is emptied, not removed, so the indexes of the other objects stay the same.
            if (ValidIndex(h) && h <= objects_.size()) objects_[h - 1] = TgtGDIOBJ();
            break;
        }
        case gdi::EMR_CREATEPEN:
        case gdi::EMR_EXTCREATEPEN: {
            const gdi::EmfCreatePen p = record.CreatePen();
            if (!ValidIndex(p.index)) break;
            TgtGDIOBJ e;
            e.ObjKind = TgtGDIOBJ::Kind::Pen;
            // A pen width of 0 counts as 1 before being scaled as a length, so a thin pen keeps a
            // width of at least one unit before rounding.
            e.Pen.Width = RoundToInt(ScaleLength(std::max(p.pen.width, 1)));
            e.Pen.Style = PenStyleOf(p.pen.style);
            e.Pen.Color = p.pen.color;
            Entry(p.index) = std::move(e);
            break;
        }
        case gdi::EMR_CREATEBRUSHINDIRECT:
        case gdi::EMR_CREATEMONOBRUSH:
        case gdi::EMR_CREATEDIBPATTERNBRUSHPT: {
            const gdi::EmfCreateBrush b = record.CreateBrush();
            if (!ValidIndex(b.index)) break;
            TgtGDIOBJ e;
            e.ObjKind = TgtGDIOBJ::Kind::Brush;
            e.Brush = BrushOf(b.brush);
            // Mono and DIB pattern brushes keep the pattern from the record, whatever style
            // BrushOf worked out.
            if (record.Type() != gdi::EMR_CREATEBRUSHINDIRECT) e.Brush.Bitmap = b.brush.pattern;
            Entry(b.index) = std::move(e);
            break;
        }
        case gdi::EMR_EXTCREATEFONTINDIRECTW: {
            // With text disabled, font records create no entry, so a later select of that index
            // finds nothing and font_ stays as it was.
            if (!textEnabled_) break;
            const gdi::EmfCreateFont f = record.CreateFont();
            if (!ValidIndex(f.index)) break;
            const gdi::LogFont& lf = f.font;
            TgtGDIOBJ e;
            e.ObjKind = TgtGDIOBJ::Kind::Font;
            TFont& font = e.Font.Font;
            font.Name = platform::Utf16ToUtf8(lf.faceName);
            font.Charset = MapFontCharset(lf.charSet);
            // The low two bits of the pitch-and-family byte hold the pitch.
            switch (lf.pitchAndFamily & 3) {
                case gdi::FIXED_PITCH:
                    font.Pitch = platform::FontPitch::fpFixed;
                    break;
                case gdi::VARIABLE_PITCH:
                    font.Pitch = platform::FontPitch::fpVariable;
                    break;
                default:
                    font.Pitch = platform::FontPitch::fpDefault;
                    break;
            }
            platform::FontStyles style;
            if (lf.italic) style |= platform::FontStyle::Italic;
            // A font counts as bold only when its weight is exactly FW_BOLD; weights such as 600
            // or 800 do not.
            if (lf.weight == gdi::FW_BOLD) style |= platform::FontStyle::Bold;
            if (lf.underline) style |= platform::FontStyle::Underline;
            if (lf.strikeOut) style |= platform::FontStyle::StrikeOut;
            font.Style = style;
            // Rounded, not floored: the inverse of -MulDiv(points, ppi, 72),
            // so a 10-point font recorded as -13 pixels stays 10 points. The
            // pixels are the metafile's device's.
            font.Size =
                RoundToInt(std::min(std::fabs(lf.height * 72.0 / metaPpiY_), 1.0 * kMaxFontPoints));
            // The face as drawn, in the metafile's device pixels.
            e.Font.Drawn = lf;
            // The drawn height takes in the world transform's eM22 and the map scale, is capped at
            // kMaxFontPixels, and is stored negative, as a character height.
            e.Font.Drawn.height = -RoundToInt(
                std::min(std::fabs(lf.height * map_.World.eM22 * (Scaled() ? map_.ScaleY : 1.0)),
                         1.0 * kMaxFontPixels));
            // In the scaled map modes the toolkit height is scaled horizontally, the same way
            // ScaleLength works; otherwise it is multiplied by eM22.
            double height = font.Height();
            if (Scaled()) {
                const double r = ResX();
                const double viewport = RoundHalfEven(map_.ViewportExt.cx / r);
                if (viewport != 0 && map_.WindowExt.cx != 0) {
                    height = RoundHalfEven(height / (map_.WindowExt.cx / viewport) * r);
                }
            } else {
                height = RoundHalfEven(height * map_.World.eM22);
            }
            // A flipped y axis keeps the size positive.
            font.SetHeight(-RoundToInt(std::min(std::fabs(height), 1.0 * kMaxFontPixels)));
            e.Font.Escapement = lf.escapement;
            Entry(f.index) = std::move(e);
            break;
        }
        case gdi::EMR_CREATEPALETTE: {
            const gdi::EmfCreatePalette p = record.CreatePalette();
            if (!ValidIndex(p.index)) break;
            TgtGDIOBJ e;
            e.ObjKind = TgtGDIOBJ::Kind::Palette;
            e.Palette.Entries = p.palette.entries;
            Entry(p.index) = std::move(e);
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Drawing

void TgtMetafileProcessor::QueueShape(TgtShapeKind kind, std::vector<TgtPoint> points,
                                      bool filled) {
    // The pen is always copied. A shape that is not filled gets no brush at all, which the item
    // reads as unfilled.
    auto item = std::make_unique<TgtShapeItem>();
    item->ShapeKind = kind;
    item->Points = std::move(points);
    item->Pen = pen_;
    if (filled) item->Brush = brush_;
    engine_.QueueItem(std::move(item));
}

void TgtMetafileProcessor::HandleDrawing(const gdi::EmfRecord& record) {
    const std::uint32_t type = record.Type();
    switch (type) {
        case gdi::EMR_EXTTEXTOUTA:
        case gdi::EMR_EXTTEXTOUTW:
            if (textEnabled_) TextOut(record);
            break;
        case gdi::EMR_RECTANGLE:
        case gdi::EMR_ELLIPSE:
        case gdi::EMR_ROUNDRECT:
        case gdi::EMR_ARC:
        case gdi::EMR_CHORD:
        case gdi::EMR_PIE: {
            if (!shapesEnabled_) break;
            const gdi::EmfShape s = record.ShapeValue();
            // The bounding box becomes two mapped corner points; the kinds below add further
            // points after these.
            std::vector<TgtPoint> points{MapOffset(s.box.left, s.box.top),
                                         MapOffset(s.box.right, s.box.bottom)};
            TgtShapeKind kind = TgtShapeKind::skRectangle;
            if (type == gdi::EMR_ELLIPSE) kind = TgtShapeKind::skEllipse;
            if (type == gdi::EMR_ROUNDRECT) {
                kind = TgtShapeKind::skRoundRect;
                // The corner ellipse's size: a length, not a position.
                const TgtPoint corner = Map(s.corner.cx, s.corner.cy);
                const TgtPoint zero = Map(0, 0);
                points.push_back({corner.X - zero.X, corner.Y - zero.Y});
            }
            if (type == gdi::EMR_ARC || type == gdi::EMR_CHORD || type == gdi::EMR_PIE) {
                kind = type == gdi::EMR_ARC     ? TgtShapeKind::skArc
                       : type == gdi::EMR_CHORD ? TgtShapeKind::skChord
                                                : TgtShapeKind::skPie;
                points.push_back(MapOffset(s.start.x, s.start.y));
                points.push_back(MapOffset(s.end.x, s.end.y));
            }
            // An arc is an open curve: it has nothing to fill.
            QueueShape(kind, std::move(points), kind != TgtShapeKind::skArc);
            break;
        }
        case gdi::EMR_LINETO: {
            const gdi::Point to = record.PointValue();
            if (shapesEnabled_) {
                QueueShape(TgtShapeKind::skLine,
                           {MapOffset(currentPos_.x, currentPos_.y), MapOffset(to.x, to.y)}, false);
            }
            // The current position moves even when shapes are disabled, so later LINETO and "to"
            // records still start from the right place.
            currentPos_ = to;
            break;
        }
        case gdi::EMR_POLYGON:
        case gdi::EMR_POLYGON16:
        // The 32-bit forms are the same records with wider coordinates (what
        // a recorder writes once a coordinate does not fit 16 bits).
        case gdi::EMR_POLYLINE:
        case gdi::EMR_POLYLINETO:
        case gdi::EMR_POLYLINE16:
        case gdi::EMR_POLYLINETO16:
        case gdi::EMR_POLYBEZIER:
        case gdi::EMR_POLYBEZIER16:
        case gdi::EMR_POLYBEZIERTO:
        case gdi::EMR_POLYBEZIERTO16: {
            const bool bezier = type == gdi::EMR_POLYBEZIER || type == gdi::EMR_POLYBEZIER16;
            const bool bezierTo = type == gdi::EMR_POLYBEZIERTO || type == gdi::EMR_POLYBEZIERTO16;
            // Plain POLYBEZIER records are queued even when shapes are disabled; every other kind
            // in this group needs shapes to be enabled.
            if (!shapesEnabled_ && !bezier) break;
            const gdi::EmfPoly poly = record.Poly();
            if (poly.points.empty()) break;
            std::vector<TgtPoint> points;
            points.reserve(poly.points.size() + 1);
            // The "to" forms start at the current position: a POLYBEZIERTO with 3 points queues 4,
            // the current position followed by two control points and an end point.
            if (bezierTo) points.push_back(MapOffset(currentPos_.x, currentPos_.y));
            for (const gdi::Point& p : poly.points) points.push_back(MapOffset(p.x, p.y));
            if (bezierTo || type == gdi::EMR_POLYLINETO || type == gdi::EMR_POLYLINETO16)
                currentPos_ = poly.points.back();
            const bool polygon = type == gdi::EMR_POLYGON || type == gdi::EMR_POLYGON16;
            const TgtShapeKind kind = polygon                ? TgtShapeKind::skPolygon
                                      : (bezier || bezierTo) ? TgtShapeKind::skPolyBezier
                                                             : TgtShapeKind::skPolyline;
            QueueShape(kind, std::move(points), polygon);
            break;
        }
        case gdi::EMR_POLYPOLYLINE:
        case gdi::EMR_POLYPOLYLINE16: {
            if (!shapesEnabled_) break;
            const gdi::EmfPolyPoly pp = record.PolyPoly();
            auto item = std::make_unique<TgtPolyShapeItem>();
            std::size_t at = 0;
            for (const std::uint32_t count : pp.counts) {
                auto shape = std::make_unique<TgtShapeItem>();
                shape->ShapeKind = TgtShapeKind::skPolyline;
                shape->Pen = pen_;
                // A count larger than the points that remain is cut short, so a later figure may
                // be short or empty.
                for (std::uint32_t i = 0; i < count && at < pp.points.size(); ++i, ++at) {
                    shape->Points.push_back(MapOffset(pp.points[at].x, pp.points[at].y));
                }
                item->Shapes.push_back(std::move(shape));
            }
            engine_.QueueItem(std::move(item));
            break;
        }
        case gdi::EMR_POLYPOLYGON:
        case gdi::EMR_POLYPOLYGON16: {
            if (!shapesEnabled_) break;
            const gdi::EmfPolyPoly pp = record.PolyPoly();
            auto item = std::make_unique<TgtPolyPolygonItem>();
            // Element 0 holds the total number of points, as PolygonCount expects.
            item->PointCounts.push_back(static_cast<int>(pp.points.size()));
            for (const std::uint32_t count : pp.counts) {
                item->PointCounts.push_back(ClampToInt(count));
            }
            item->Points.reserve(pp.points.size());
            for (const gdi::Point& p : pp.points) item->Points.push_back(MapOffset(p.x, p.y));
            item->AlternateFill = polyFillMode_ == gdi::ALTERNATE;
            item->Pen = pen_;
            item->Brush = brush_;
            engine_.QueueItem(std::move(item));
            break;
        }
        case gdi::EMR_POLYDRAW:
        case gdi::EMR_POLYDRAW16: {
            if (!shapesEnabled_) break;
            const gdi::EmfPolyDraw pd = record.PolyDraw();
            if (pd.points.empty()) break;
            auto item = std::make_unique<TgtPolyDrawItem>();
            // PolyDraw points go through Map alone, so they carry no page offset.
            for (const gdi::Point& p : pd.points) item->Points.push_back(Map(p.x, p.y));
            item->Types = pd.types;
            item->Pen = pen_;
            item->Brush = brush_;
            engine_.QueueItem(std::move(item));
            break;
        }
        case gdi::EMR_FILLRGN: {
            if (!shapesEnabled_) break;
            const gdi::EmfFillRgn f = record.FillRgn();
            TBrush brush = brush_;
            // A stock brush is selected for a moment to learn its values, and brush_ is then put
            // back as it was.
            if ((f.brushIndex & gdi::GdiHandle::kStockBit) != 0) {
                const TBrush saved = brush_;
                SelectStock(f.brushIndex & ~gdi::GdiHandle::kStockBit);
                brush = brush_;
                brush_ = saved;
            } else if (ValidIndex(f.brushIndex) && f.brushIndex <= objects_.size() &&
                       objects_[f.brushIndex - 1].ObjKind == TgtGDIOBJ::Kind::Brush) {
                brush = objects_[f.brushIndex - 1].Brush;
            } else {
                break;  // names no brush
            }
            auto item = std::make_unique<TgtShapeItem>();
            item->ShapeKind = TgtShapeKind::skRectangle;
            // The region's bounds are scaled only by the device factors and shifted by the page
            // offset, without the window mapping. The pen width is set to 0.
            item->Points = {
                {f.bounds.left * deviceX_ + originX_, f.bounds.top * deviceY_ + originY_},
                {f.bounds.right * deviceX_ + originX_, f.bounds.bottom * deviceY_ + originY_}};
            item->Pen = pen_;
            item->Pen.Width = 0;
            item->Brush = brush;
            engine_.QueueItem(std::move(item));
            break;
        }
        case gdi::EMR_BITBLT:
        case gdi::EMR_STRETCHBLT:
        case gdi::EMR_MASKBLT:
        case gdi::EMR_SETDIBITSTODEVICE:
        case gdi::EMR_STRETCHDIBITS: {
            const gdi::EmfBlt blt = record.Blt();
            // A transfer with a source bitmap becomes an image, if images are enabled; a transfer
            // without one becomes a filled rectangle.
            if (blt.bitmap) {
                if (imagesEnabled_) Image(record);
            } else {
                FillRectangle(record);
            }
            break;
        }
        case gdi::EMR_EXTSELECTCLIPRGN:
            ClipRegion(record);
            break;
        case gdi::EMR_BEGINPATH:
        case gdi::EMR_ENDPATH:
        case gdi::EMR_CLOSEFIGURE:
        case gdi::EMR_ABORTPATH:
        case gdi::EMR_FILLPATH:
        case gdi::EMR_STROKEANDFILLPATH:
        case gdi::EMR_STROKEPATH:
        case gdi::EMR_SELECTCLIPPATH: {
            auto item = std::make_unique<TgtPathItem>();
            switch (type) {
                case gdi::EMR_BEGINPATH:
                    item->Operation = TgtPathOperation::Begin;
                    break;
                case gdi::EMR_ENDPATH:
                    item->Operation = TgtPathOperation::End;
                    break;
                case gdi::EMR_CLOSEFIGURE:
                    item->Operation = TgtPathOperation::CloseFigure;
                    break;
                case gdi::EMR_ABORTPATH:
                    item->Operation = TgtPathOperation::Abort;
                    break;
                case gdi::EMR_FILLPATH:
                    item->Operation = TgtPathOperation::Fill;
                    break;
                case gdi::EMR_STROKEANDFILLPATH:
                    item->Operation = TgtPathOperation::StrokeAndFill;
                    break;
                case gdi::EMR_STROKEPATH:
                    item->Operation = TgtPathOperation::Stroke;
                    break;
                default:
                    item->Operation = TgtPathOperation::SelectClip;
                    item->Mode = static_cast<int>(record.Value());
                    break;
            }
            // Only fill operations take the fill mode, and only painting operations take the pen
            // and brush; Begin, End and the other steps carry neither.
            if (type == gdi::EMR_FILLPATH || type == gdi::EMR_STROKEANDFILLPATH) {
                item->AlternateFill = polyFillMode_ == gdi::ALTERNATE;
            }
            if (type == gdi::EMR_FILLPATH || type == gdi::EMR_STROKEANDFILLPATH ||
                type == gdi::EMR_STROKEPATH) {
                item->Pen = pen_;
                item->Brush = brush_;
            }
            engine_.QueueItem(std::move(item));
            break;
        }
        case gdi::EMR_EOF: {
            auto item = std::make_unique<TgtEOFItem>();
            item->EndOfMetafile = true;
            engine_.QueueItem(std::move(item));
            // The end of the metafile ends any clip that was waiting for an image.
            clipActive_ = false;
            break;
        }
        default:
            break;  // records without an item of their own
    }
}

void TgtMetafileProcessor::TextOut(const gdi::EmfRecord& record) {
    const gdi::EmfText t = record.Text();
    const bool wide = record.Type() == gdi::EMR_EXTTEXTOUTW;
    const std::size_t length = wide ? t.text.size() : t.ansi.size();
    // With ETO_PDY, dx holds x and y pairs, so character i's horizontal advance is at 2i.
    const std::size_t dxStep = (t.options & gdi::ETO_PDY) != 0 ? 2 : 1;

    std::u16string text;
    std::vector<double> advances;
    // The advances scale like horizontal lengths: world eM11, then the map scale when scaled, then
    // the device factor.
    const double advanceScale = map_.World.eM11 * (Scaled() ? map_.ScaleX : 1.0) * deviceX_;
    for (std::size_t i = 0; i < length; ++i) {
        char16_t c = 0;
        if (wide) {
            c = eightBitText_ ? static_cast<char16_t>(t.text[i] & 0xFF) : t.text[i];
        } else {
            c = static_cast<char16_t>(static_cast<unsigned char>(t.ansi[i]));
        }
        // NUL characters are dropped together with their advance, so the advances stay matched to
        // the characters that are kept.
        if (c == 0) continue;
        text.push_back(c);
        const std::size_t d = i * dxStep;
        if (d < t.dx.size()) advances.push_back(t.dx[d] * advanceScale);
    }
    if (text.empty()) return;

    auto item = std::make_unique<TgtTextItem>();
    item->FromMetafile = true;
    item->Artifact = artifact_;
    // The advances are kept only when every kept character has one; a dx array that is too short
    // leaves CharAdvances empty.
    if (advances.size() == text.size()) item->CharAdvances = std::move(advances);

    // Text follows the current position only when the alignment asks for it and engineCall_ is
    // set; otherwise it goes at the record's reference point.
    const bool followCp = updateCp_ && engineCall_;
    TgtPoint at = followCp ? Map(currentPos_.x, currentPos_.y) : Map(t.reference.x, t.reference.y);
    if (followCp) at.X += textAdvance_;
    at.X += originX_;
    at.Y += originY_;

    // The clip rectangle is used only when ETO_CLIPPED is set and the record carries a rectangle.
    if ((t.options & gdi::ETO_CLIPPED) != 0 && t.rect) {
        item->Clipped = true;
        const TgtPoint a = MapOffset(t.rect->left, t.rect->top);
        const TgtPoint b = MapOffset(t.rect->right, t.rect->bottom);
        item->ClipRect = {a.X, a.Y, b.X, b.Y};
    }
    item->Font = font_.Font;
    // Escapement is in tenths of a degree: 900 gives a rotation of 90.
    item->Rotation = RoundToInt(font_.Escapement / 10.0);

    // A page recorded at another resolution than the screen's drew with
    // the face at the metafile's pixel size; the item's top is where the
    // screen's face puts the same baseline.
    const bool rescaled = deviceY_ != 1.0 && vAlign_ == VAlign::Top;
    // The text is measured only when a shift depends on its size; in the top-left case with no
    // rescale, w, h and ascent stay 0.
    const bool needExtent =
        followCp || vAlign_ != VAlign::Top || hAlign_ != HAlign::Left || rescaled;
    double w = 0, h = 0, ascent = 0;
    if (needExtent) {
        if (const auto realised = Realise(item->Font, ppi_)) {
            const gdi::Size extent = realised->GetTextExtent(text);
            w = extent.cx;
            h = extent.cy;
            ascent = realised->Metrics().tmAscent;
        }
    }
    // drawnAscent starts equal to the ascent, so the top-aligned shift is 0 unless the font as
    // drawn can be made for a rescaled page.
    double drawnAscent = ascent;
    if (rescaled) {
        try {
            drawnAscent =
                gdi::FontSystem::Instance().CreateFont(font_.Drawn)->Metrics().tmAscent * deviceY_;
        } catch (const gdi::FontError&) {
        }
    }
    // The next update-CP text starts where this one ends; right-aligned text moves the position to
    // the left.
    if (followCp) textAdvance_ += hAlign_ == HAlign::Right ? -w : w;

    // To the text's top-left corner (y grows downwards, angles count
    // counter-clockwise).
    const double angle = item->Rotation * std::numbers::pi / 180.0;
    // From the text's top down to the reference point: the ascent to the
    // baseline (the writers put the baseline back at the same ascent), the
    // height to the bottom.
    const double vertical = vAlign_ == VAlign::Baseline ? ascent
                            : vAlign_ == VAlign::Bottom ? h
                                                        : ascent - drawnAscent;
    const double horizontal = hAlign_ == HAlign::Centre  ? w / 2
                              : hAlign_ == HAlign::Right ? w
                                                         : 0.0;
    // Left-aligned text is shifted only vertically, along the rotated axis: baseline text with an
    // ascent of 12 moves Y up by 12 at 0 degrees, and X left by 12 at 90 degrees.
    if (hAlign_ == HAlign::Left) {
        at.Y -= vertical * std::cos(angle);
        at.X -= vertical * std::sin(angle);
    } else if (vAlign_ == VAlign::Top || horizontal == 0) {
        at.Y += horizontal * std::sin(angle);
        at.X -= horizontal * std::cos(angle);
    } else {
        // When both shifts apply, they combine into one vector of length r at the text's angle
        // less the offset's own angle; for ascent 12 and half-width 5, r = 13.
        const double r = std::hypot(vertical, horizontal);
        const double a = angle - std::atan(vertical / horizontal);
        at.Y += r * std::sin(a);
        at.X -= r * std::cos(a);
    }
    item->X = at.X;
    item->Y = at.Y;

    item->Font.Color = textColor_;
    item->Brush.Color = bkColor_;
    // In transparent background mode the item keeps bkColor_ as its colour, but with a clear
    // style.
    if (bkMode_ == gdi::TRANSPARENT) item->Brush.Style = TBrushStyle::bsClear;
    item->Lines = {std::move(text)};
    engine_.QueueItem(std::move(item));
}

// A bitmap transfer without a source: a pattern fill, as the rich-text
// control draws backgrounds and underlines with.
void TgtMetafileProcessor::FillRectangle(const gdi::EmfRecord& record) {
    const gdi::EmfBlt blt = record.Blt();
    TgtRect r;
    // The check looks at the list the engine fills in its current mode: the text list in sheet
    // mode, otherwise the main list.
    const bool textQueued = engine_.SheetMode()
                                ? engine_.CurrentTextItems() && !engine_.CurrentTextItems()->empty()
                                : engine_.CurrentItems() && !engine_.CurrentItems()->empty();
    const bool boundsEmpty =
        blt.bounds.right < blt.bounds.left || blt.bounds.bottom < blt.bounds.top;
    // Once an item is already queued, the record's inclusive bounds set the rectangle; without
    // one, or without usable bounds, the destination rectangle is used.
    if (textEnabled_ && textQueued && !boundsEmpty) {
        // The record's bounds are inclusive; the fill covers those pixels.
        r = {static_cast<double>(blt.bounds.left), static_cast<double>(blt.bounds.top),
             blt.bounds.right + 1.0, blt.bounds.bottom + 1.0};
    } else if (shapesEnabled_) {
        r = {static_cast<double>(blt.dest.x), static_cast<double>(blt.dest.y),
             static_cast<double>(blt.dest.x) + blt.destSize.cx,
             static_cast<double>(blt.dest.y) + blt.destSize.cy};
    } else {
        return;
    }
    // With shapes disabled, nothing is queued, even when the bounds were chosen above.
    if (!shapesEnabled_) return;
    // The rectangle is scaled by resolution and device factors only, without the window mapping or
    // the world transform.
    const double rx = ResX() * deviceX_, ry = ResY() * deviceY_;
    r = {r.Left * rx + originX_, r.Top * ry + originY_, r.Right * rx + originX_,
         r.Bottom * ry + originY_};

    auto item = std::make_unique<TgtShapeItem>();
    item->ShapeKind = TgtShapeKind::skRectangle;
    item->Points = {{r.Left, r.Top}, {r.Right, r.Bottom}};
    item->Pen = pen_;
    // A fill with area gets the brush, and its outline takes the background colour when opaque or
    // is clear otherwise. With R2_COPYPEN the outline takes the brush colour. A zero-width or
    // zero-height fill gets no brush and draws as a line in the brush colour.
    if (r.Width() != 0 && r.Height() != 0) {
        item->Brush = brush_;
        if (bkMode_ == gdi::OPAQUE) {
            item->Pen.Color = bkColor_;
            item->Pen.Style = TPenStyle::psSolid;
        } else {
            item->Pen.Style = TPenStyle::psClear;
        }
        if (rop2_ == gdi::R2_COPYPEN) item->Pen.Color = brush_.Color;
    } else {
        item->Pen.Color = brush_.Color;
    }
    engine_.QueueItem(std::move(item));
}

void TgtMetafileProcessor::Image(const gdi::EmfRecord& record) {
    const gdi::EmfBlt blt = record.Blt();
    // The engine gives -1 while no document is in progress, and then no image is made.
    const int index = engine_.ReserveImage();
    if (index < 0) return;
    auto item = std::make_unique<TgtImageItem>(engine_.ImageSettings());
    item->ImageIndex = index;
    const TgtPoint dest = Map(blt.dest.x, blt.dest.y);
    // Inclusive bounds: the last row and column are part of the picture.
    const TgtPoint b0 = Map(blt.bounds.left, blt.bounds.top);
    // The bounds are inclusive, so the +1 takes in the last row and column: bounds from 0 to 99 at
    // 1:1 give a width of 100.
    const TgtPoint b1 = Map(blt.bounds.right + 1.0, blt.bounds.bottom + 1.0);
    item->X = dest.X;
    item->Y = dest.Y;
    item->Width = b1.X - b0.X;
    item->Height = b1.Y - b0.Y;
    // Bounds is set before the page offset is added, so it is in mapped coordinates without the
    // offset.
    item->Bounds = {item->X, item->Y, item->X + item->Width, item->Y + item->Height};
    // A clip waiting from INTERSECTCLIPRECT or a one-rectangle region marks the picture as centred
    // when its corner differs from the destination. When the bounds start at the clip's corner,
    // the picture moves to that corner. Either way the clip is used up.
    if (clipActive_) {
        if (clipRect_.Left != item->X || clipRect_.Top != item->Y) {
            item->ImageSettings.Centre = true;
        }
        if (b0.X == clipRect_.Left && b0.Y == clipRect_.Top) {
            item->X = clipRect_.Left;
            item->Y = clipRect_.Top;
        }
        clipRect_ = {};
        clipActive_ = false;
    } else {
        // Without a clip, a destination size that differs from the mapped bounds marks the picture
        // as stretched.
        const TgtPoint destEnd = Map(static_cast<double>(blt.dest.x) + blt.destSize.cx,
                                     static_cast<double>(blt.dest.y) + blt.destSize.cy);
        if (destEnd.X - dest.X != item->Width || destEnd.Y - dest.Y != item->Height) {
            item->ImageSettings.Stretch = true;
        }
    }
    item->X += originX_;
    item->Y += originY_;
    // The image slot is filled before the item that refers to it is queued.
    engine_.SetImage(index, TGraphic(*blt.bitmap));
    engine_.QueueItem(std::move(item));
}

void TgtMetafileProcessor::ClipRegion(const gdi::EmfRecord& record) {
    const gdi::EmfClipRegion clip = record.ClipRegion();
    auto item = std::make_unique<TgtClipItem>();
    // A missing or empty region removes all clipping, both in this processor and, through the
    // reset item, in the writer.
    if (!clip.region || clip.region->rects.empty()) {
        clipRect_ = {};
        clipActive_ = false;
        item->Reset = true;
        engine_.QueueItem(std::move(item));
        return;
    }
    // Region rectangles get the device factors and the page offset and are rounded to whole
    // pixels, without the window mapping.
    const auto offset = [this](const gdi::Rect& r) {
        return gdi::Rect{
            RoundToInt(r.left * deviceX_ + originX_), RoundToInt(r.top * deviceY_ + originY_),
            RoundToInt(r.right * deviceX_ + originX_), RoundToInt(r.bottom * deviceY_ + originY_)};
    };
    const std::vector<gdi::Rect>& rects = clip.region->rects;
    item->Mode = static_cast<int>(clip.mode);
    item->Pen = pen_;
    item->Brush = brush_;
    item->Rects.reserve(rects.size());
    // Rects starts with the region's bounds, followed by the region's rectangles from the second
    // one on.
    item->Rects.push_back(offset(clip.region->bounds));
    for (std::size_t i = 1; i < rects.size(); ++i) item->Rects.push_back(offset(rects[i]));
    // A region of one rectangle is also kept as clipRect_, from its raw bounds, for the next Image
    // to compare with.
    if (rects.size() == 1) {
        const gdi::Rect& b = clip.region->bounds;
        clipRect_ = {static_cast<double>(b.left), static_cast<double>(b.top),
                     static_cast<double>(b.right), static_cast<double>(b.bottom)};
        clipActive_ = true;
    }
    engine_.QueueItem(std::move(item));
}

}  // namespace lumetra::engine
