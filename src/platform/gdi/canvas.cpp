/*
 * Keeps the state of a GDI-style device context and turns each call into updated state plus a
 * notification. Attribute and mapping setters store the value and pass a change record to Changed,
 * while drawing calls build a description and hand it to the Do hooks. Objects live in a slot
 * table whose handle value is slot + 1, and stock handles are rebuilt from StockObjectValue on
 * each selection. The clip region is kept as a list of disjoint rectangles capped by
 * kMaxClipRects, falling back to one bounding box when it would be finer. With a FontSystem
 * attached, ExtTextOutW splits text the selected font lacks into runs drawn in linked faces,
 * switching fonts and alignment around each run and putting them back afterwards.
 */
#include "platform/gdi/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/codepage.h"
#include "platform/gdi/font_system.h"

namespace lumetra::gdi {

namespace {

// A clip region that covers everything: what "no clipping" combines as.
constexpr std::int32_t kHuge = 1 << 27;
// With no clip set, ClipWith treats the current region as this one box, 2^27 units from the origin
// each way, so RGN_AND reduces to the new rectangles and RGN_DIFF cuts them out of it.
constexpr Rect kEverything{-kHuge, -kHuge, kHuge, kHuge};

// Saturates instead of wrapping: 1e10 becomes the largest int32, -1e10 the smallest, and NaN
// becomes 0.
std::int32_t ToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    if (v >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

bool Finite(const XForm& x) {
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) &&
           std::isfinite(x.eM22) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

Rect Normalized(const Rect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// Returns nothing whenever the overlap IsEmpty, so callers never store an empty piece.
std::optional<Rect> Intersect(const Rect& a, const Rect& b) {
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.IsEmpty()) return std::nullopt;
    return r;
}

// a minus b as up to four disjoint rectangles.
void Subtract(const Rect& a, const Rect& b, std::vector<Rect>& out) {
    // Top and bottom bands take a's full width and side bands only the cut's height, so the pieces
    // never overlap: a = (0,0,10,10) minus b = (3,3,6,6) gives (0,0,10,3), (0,6,10,10), (0,3,3,6)
    // and (6,3,10,6).
    const auto cut = Intersect(a, b);
    if (!cut) {
        out.push_back(a);
        return;
    }
    if (cut->top > a.top) out.push_back({a.left, a.top, a.right, cut->top});
    if (cut->bottom < a.bottom) out.push_back({a.left, cut->bottom, a.right, a.bottom});
    if (cut->left > a.left) out.push_back({a.left, cut->top, cut->left, cut->bottom});
    if (cut->right < a.right) out.push_back({cut->right, cut->top, a.right, cut->bottom});
}

// Region arithmetic on lists of disjoint rectangles. A result that would
// grow past Canvas::kMaxClipRects sets `overflow` and is incomplete; the
// caller then falls back to bounding rectangles.
std::vector<Rect> SubtractAll(std::vector<Rect> from, const std::vector<Rect>& what,
                              bool& overflow) {
    for (const Rect& b : what) {
        // A rectangle that misses every piece is skipped, so the list is only rebuilt when
        // something actually changes.
        const bool touches = std::any_of(
            from.begin(), from.end(), [&](const Rect& a) { return Intersect(a, b).has_value(); });
        if (!touches) continue;
        std::vector<Rect> next;
        for (const Rect& a : from) Subtract(a, b, next);
        from = std::move(next);
        if (from.size() > Canvas::kMaxClipRects) {
            overflow = true;
            break;
        }
    }
    return from;
}

// Disjoint rectangles of a list that may overlap.
std::vector<Rect> Disjoint(const std::vector<Rect>& rects, bool& overflow) {
    std::vector<Rect> out;
    // An input list already over the limit fails at once with an empty result.
    if (rects.size() > Canvas::kMaxClipRects) {
        overflow = true;
        return out;
    }
    for (const Rect& r : rects) {
        if (r.IsEmpty()) continue;
        // Each rectangle keeps only what earlier ones did not cover, so overlapping input
        // contributes its area once.
        std::vector<Rect> pieces = SubtractAll({r}, out, overflow);
        out.insert(out.end(), pieces.begin(), pieces.end());
        if (overflow || out.size() > Canvas::kMaxClipRects) {
            overflow = true;
            break;
        }
    }
    return out;
}

// Nothing for an empty list; otherwise the smallest rectangle containing every entry.
std::optional<Rect> BoundsOf(const std::vector<Rect>& rects) {
    if (rects.empty()) return std::nullopt;
    Rect b = rects.front();
    for (const Rect& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

// Window and viewport extents that the fixed map modes imply.
std::optional<std::pair<Size, Size>> FixedExtents(int mode, int ppi) {
    int units = 0;  // logical units per inch
    switch (mode) {
        case MM_TEXT:
            return std::pair{Size{1, 1}, Size{1, 1}};
        case MM_LOMETRIC:
            units = 254;
            break;
        case MM_HIMETRIC:
            units = 2540;
            break;
        case MM_LOENGLISH:
            units = 100;
            break;
        case MM_HIENGLISH:
            units = 1000;
            break;
        case MM_TWIPS:
            units = 1440;
            break;
        default:
            return std::nullopt;
    }
    return std::pair{Size{units, units}, Size{ppi, -ppi}};
}

bool ValidMapMode(int mode) {
    return mode >= MM_TEXT && mode <= MM_ANISOTROPIC;
}

bool Scalable(int mode) {
    return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
}

// GDI's stock fonts, described by what they look like.
LogFont StockFont(std::uint32_t index) {
    LogFont f;
    switch (static_cast<StockObject>(index)) {
        case StockObject::OemFixedFont:
        case StockObject::AnsiFixedFont:
        case StockObject::SystemFixedFont:
            f.height = 16;
            f.pitchAndFamily = FIXED_PITCH | FF_MODERN;
            f.faceName = u"Courier";
            break;
        case StockObject::AnsiVarFont:
            f.height = 12;
            f.pitchAndFamily = VARIABLE_PITCH | FF_SWISS;
            f.faceName = u"MS Sans Serif";
            break;
        case StockObject::DefaultGuiFont:
            f.height = -11;
            f.faceName = u"MS Shell Dlg";
            break;
        default:  // the system font
            f.height = 16;
            f.weight = FW_BOLD;
            f.pitchAndFamily = VARIABLE_PITCH | FF_SWISS;
            f.faceName = u"System";
            break;
    }
    return f;
}

}  // namespace

// Builds a fresh value on every call, so selecting a stock handle copies that value into the
// state. 18 and 19 repeat the white brush and the black pen, and 9 or any index above 19 has no
// object.
std::optional<GdiObject> StockObjectValue(std::uint32_t index) {
    const auto brush = [](std::uint32_t style, ColorRef color) {
        LogBrush b;
        b.style = style;
        b.color = color;
        return GdiObject(b);
    };
    const auto pen = [](std::uint32_t style, ColorRef color) {
        LogPen p;
        p.style = style;
        p.color = color;
        return GdiObject(p);
    };
    switch (index) {
        case 0:
        case 18:
            return brush(BS_SOLID, RGB(255, 255, 255));
        case 1:
            return brush(BS_SOLID, RGB(0xC0, 0xC0, 0xC0));
        case 2:
            return brush(BS_SOLID, RGB(0x80, 0x80, 0x80));
        case 3:
            return brush(BS_SOLID, RGB(0x40, 0x40, 0x40));
        case 4:
            return brush(BS_SOLID, RGB(0, 0, 0));
        case 5:
            return brush(BS_NULL, RGB(0, 0, 0));
        case 6:
            return pen(PS_SOLID, RGB(255, 255, 255));
        case 7:
        case 19:
            return pen(PS_SOLID, RGB(0, 0, 0));
        case 8:
            return pen(PS_NULL, RGB(0, 0, 0));
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17:
            return GdiObject(StockFont(index));
        case 15:
            return GdiObject(LogPalette{});
        default:
            return std::nullopt;
    }
}

// The result applies a first, then b, for row vectors: with a a shift of 5 in x and b a scale of
// 2, the point (0, 0) lands at (10, 0).
XForm Combine(const XForm& a, const XForm& b) {
    XForm r;
    r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
    r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
    r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
    r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
    r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
    r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
    return r;
}

PointF Apply(const XForm& xf, double x, double y) {
    return {x * xf.eM11 + y * xf.eM21 + xf.eDx, x * xf.eM12 + y * xf.eM22 + xf.eDy};
}

// A non-positive pixels-per-inch falls back to 96, which FixedExtents uses for the metric and
// English map modes; the starting font is the system stock font.
Canvas::Canvas(int pixelsPerInch) : pixelsPerInch_(pixelsPerInch > 0 ? pixelsPerInch : 96) {
    state_.font = StockFont(static_cast<std::uint32_t>(StockObject::SystemFont));
}

Canvas::~Canvas() = default;

// --- objects

GdiHandle Canvas::Create(GdiObject object) {
    // A freed slot is reused before the table grows; the handle value is slot + 1, so 0 stays the
    // null handle.
    std::size_t slot = objects_.size();
    if (!freeSlots_.empty()) {
        slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
    } else {
        objects_.emplace_back();
    }
    objects_[slot] = std::move(object);
    const auto h = GdiHandle::FromValue(static_cast<std::uint32_t>(slot) + 1);
    // The hook runs only after the object is stored, so Object can already find it.
    OnObjectCreated(h, *objects_[slot]);
    return h;
}

GdiHandle Canvas::CreatePen(const LogPen& pen) {
    return Create(pen);
}

GdiHandle Canvas::CreatePen(std::uint32_t style, std::int32_t width, ColorRef color) {
    LogPen pen;
    pen.style = style;
    pen.width = width;
    pen.color = color;
    return Create(std::move(pen));
}

GdiHandle Canvas::CreateBrush(const LogBrush& brush) {
    return Create(brush);
}

GdiHandle Canvas::CreateSolidBrush(ColorRef color) {
    LogBrush brush;
    brush.color = color;
    return Create(std::move(brush));
}

GdiHandle Canvas::CreateFont(const LogFont& font) {
    return Create(font);
}

GdiHandle Canvas::CreatePalette(const LogPalette& palette) {
    return Create(palette);
}

const GdiObject* Canvas::Object(GdiHandle h) const {
    // Stock handles, the null handle and values past the table give nullptr, as does a slot freed
    // by DeleteObject.
    if (h.IsNull() || h.IsStock() || h.Value() > objects_.size()) return nullptr;
    const auto& slot = objects_[h.Value() - 1];
    return slot ? &*slot : nullptr;
}

GdiHandle Canvas::SelectObject(GdiHandle h) {
    std::optional<GdiObject> stock;
    const GdiObject* object = nullptr;
    if (h.IsStock()) {
        stock = StockObjectValue(h.Value() & ~GdiHandle::kStockBit);
        if (stock) object = &*stock;
    } else {
        object = Object(h);
    }
    // An unknown or deleted handle returns the null handle and leaves both the state and the hooks
    // untouched.
    if (object == nullptr) return {};
    GdiHandle previous;
    // The returned previous handle is the one of the same kind only, and the state keeps a copy of
    // the object, not a reference into objects_.
    if (const auto* pen = std::get_if<LogPen>(object)) {
        previous = std::exchange(state_.penHandle, h);
        state_.pen = *pen;
    } else if (const auto* brush = std::get_if<LogBrush>(object)) {
        previous = std::exchange(state_.brushHandle, h);
        state_.brush = *brush;
    } else if (const auto* font = std::get_if<LogFont>(object)) {
        previous = std::exchange(state_.fontHandle, h);
        state_.font = *font;
    } else {
        return {};  // palettes go through SelectPalette
    }
    OnObjectSelected(h);
    return previous;
}

GdiHandle Canvas::SelectPalette(GdiHandle h) {
    std::optional<GdiObject> stock;
    const GdiObject* object = nullptr;
    if (h.IsStock()) {
        stock = StockObjectValue(h.Value() & ~GdiHandle::kStockBit);
        if (stock) object = &*stock;
    } else {
        object = Object(h);
    }
    const auto* palette = object ? std::get_if<LogPalette>(object) : nullptr;
    if (palette == nullptr) return {};
    const GdiHandle previous = std::exchange(state_.paletteHandle, h);
    state_.palette = *palette;
    OnObjectSelected(h);
    return previous;
}

bool Canvas::DeleteObject(GdiHandle h) {
    // Stock handles and handles already deleted fail. The state keeps its copy of a selected
    // object and its handle, and that handle may later name whatever object reuses the slot.
    if (Object(h) == nullptr) return false;
    objects_[h.Value() - 1].reset();
    freeSlots_.insert(h.Value() - 1);
    OnObjectDeleted(h);
    return true;
}

// --- mapping

bool Canvas::SetMapMode(int mode) {
    if (!ValidMapMode(mode)) return false;
    state_.mapMode = mode;
    // Only the fixed modes reset both extents; switching to MM_ISOTROPIC or MM_ANISOTROPIC keeps
    // the current ones.
    if (const auto ext = FixedExtents(mode, pixelsPerInch_)) {
        state_.windowExt = ext->first;
        state_.viewportExt = ext->second;
    }
    Changed(change::MapMode{mode});
    return true;
}

void Canvas::SetWindowOrgEx(int x, int y) {
    state_.windowOrg = {x, y};
    Changed(change::WindowOrg{{x, y}});
}

bool Canvas::SetWindowExtEx(int cx, int cy) {
    // Zero extents are refused, so PageTransform and LogicalToDevice never divide by zero; the
    // fixed modes ignore the call.
    if (!Scalable(state_.mapMode) || cx == 0 || cy == 0) return false;
    state_.windowExt = {cx, cy};
    Changed(change::WindowExt{{cx, cy}});
    return true;
}

void Canvas::SetViewportOrgEx(int x, int y) {
    state_.viewportOrg = {x, y};
    Changed(change::ViewportOrg{{x, y}});
}

bool Canvas::SetViewportExtEx(int cx, int cy) {
    if (!Scalable(state_.mapMode) || cx == 0 || cy == 0) return false;
    state_.viewportExt = {cx, cy};
    Changed(change::ViewportExt{{cx, cy}});
    return true;
}

namespace {
// Multiplies in 64 bits and truncates: extent 1000 scaled by 1/3 gives 333. A zero denominator, a
// result of 0 or one outside int32 returns nothing and leaves the extent unchanged.
std::optional<Size> Scaled(Size ext, int xNum, int xDenom, int yNum, int yDenom) {
    if (xDenom == 0 || yDenom == 0) return std::nullopt;
    const std::int64_t cx = std::int64_t{ext.cx} * xNum / xDenom;
    const std::int64_t cy = std::int64_t{ext.cy} * yNum / yDenom;
    if (cx == 0 || cy == 0 || cx != static_cast<std::int32_t>(cx) ||
        cy != static_cast<std::int32_t>(cy)) {
        return std::nullopt;
    }
    return Size{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
}
}  // namespace

bool Canvas::ScaleViewportExtEx(int xNum, int xDenom, int yNum, int yDenom) {
    if (!Scalable(state_.mapMode)) return false;
    const auto ext = Scaled(state_.viewportExt, xNum, xDenom, yNum, yDenom);
    if (!ext) return false;
    state_.viewportExt = *ext;
    Changed(change::ScaleViewportExt{xNum, xDenom, yNum, yDenom});
    return true;
}

bool Canvas::ScaleWindowExtEx(int xNum, int xDenom, int yNum, int yDenom) {
    if (!Scalable(state_.mapMode)) return false;
    const auto ext = Scaled(state_.windowExt, xNum, xDenom, yNum, yDenom);
    if (!ext) return false;
    state_.windowExt = *ext;
    Changed(change::ScaleWindowExt{xNum, xDenom, yNum, yDenom});
    return true;
}

namespace {
// Requires finite entries and a non-zero determinant, so the transform maps the plane one to one.
bool Usable(const XForm& x) {
    return Finite(x) && x.eM11 * x.eM22 - x.eM12 * x.eM21 != 0;
}
}  // namespace

bool Canvas::SetWorldTransform(const XForm& xform) {
    if (!Usable(xform)) return false;
    state_.world = xform;
    Changed(change::WorldTransform{xform});
    return true;
}

bool Canvas::ModifyWorldTransform(const XForm& xform, std::uint32_t mode) {
    XForm result;
    // MWT_IDENTITY stores a default XForm and ignores xform, which then need not be finite.
    // LEFTMULTIPLY applies xform before the current world transform and RIGHTMULTIPLY after it.
    switch (mode) {
        case MWT_IDENTITY:
            break;
        case MWT_LEFTMULTIPLY:
            result = Combine(xform, state_.world);
            break;
        case MWT_RIGHTMULTIPLY:
            result = Combine(state_.world, xform);
            break;
        case MWT_SET:
            result = xform;
            break;
        default:
            return false;
    }
    // The result must be finite and invertible and, except for MWT_IDENTITY, the given xform must
    // be finite; on failure nothing changes and no notification goes out.
    if (!Usable(result) || (mode != MWT_IDENTITY && !Finite(xform))) return false;
    state_.world = result;
    Changed(change::ModifyWorldTransform{xform, mode});
    return true;
}

XForm Canvas::PageTransform() const {
    double sx = static_cast<double>(state_.viewportExt.cx) / state_.windowExt.cx;
    double sy = static_cast<double>(state_.viewportExt.cy) / state_.windowExt.cy;
    // MM_ISOTROPIC uses the smaller scale magnitude on both axes and keeps each sign: window 100 x
    // 100 with viewport 200 x -50 gives 0.5 and -0.5.
    if (state_.mapMode == MM_ISOTROPIC) {
        const double m = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
    }
    XForm x;
    x.eM11 = static_cast<float>(sx);
    x.eM22 = static_cast<float>(sy);
    x.eDx = static_cast<float>(state_.viewportOrg.x - state_.windowOrg.x * sx);
    x.eDy = static_cast<float>(state_.viewportOrg.y - state_.windowOrg.y * sy);
    return x;
}

// Applies the world transform, then the same page mapping as PageTransform, but in double
// throughout rather than through its float fields.
PointF Canvas::LogicalToDevice(double x, double y) const {
    const PointF w = Apply(state_.world, x, y);
    double sx = static_cast<double>(state_.viewportExt.cx) / state_.windowExt.cx;
    double sy = static_cast<double>(state_.viewportExt.cy) / state_.windowExt.cy;
    if (state_.mapMode == MM_ISOTROPIC) {
        const double m = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
    }
    return {(w.x - state_.windowOrg.x) * sx + state_.viewportOrg.x,
            (w.y - state_.windowOrg.y) * sy + state_.viewportOrg.y};
}

Rect Canvas::LogicalRectToDevice(const Rect& r) const {
    // All four corners are mapped so a rotated or mirrored world transform still yields the
    // enclosing rectangle.
    const PointF corners[] = {LogicalToDevice(r.left, r.top), LogicalToDevice(r.right, r.top),
                              LogicalToDevice(r.left, r.bottom),
                              LogicalToDevice(r.right, r.bottom)};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const PointF& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Outwards, but a coordinate within rounding noise of a whole pixel
    // stays on it.
    const auto down = [](double v) { return ToInt32(std::floor(v + 1e-6)); };
    const auto up = [](double v) { return ToInt32(std::ceil(v - 1e-6)); };
    return {down(minX), down(minY), up(maxX), up(maxY)};
}

// --- attributes

void Canvas::SetTextColor(ColorRef color) {
    state_.textColor = color;
    Changed(change::TextColor{color});
}

void Canvas::SetBkColor(ColorRef color) {
    state_.bkColor = color;
    Changed(change::BkColor{color});
}

bool Canvas::SetBkMode(int mode) {
    // Each validating setter rejects out-of-range values by returning false, with no notification.
    if (mode != TRANSPARENT && mode != OPAQUE) return false;
    state_.bkMode = mode;
    Changed(change::BkMode{mode});
    return true;
}

void Canvas::SetTextAlign(std::uint32_t align) {
    state_.textAlign = align;
    Changed(change::TextAlign{align});
}

bool Canvas::SetPolyFillMode(int mode) {
    if (mode != ALTERNATE && mode != WINDING) return false;
    state_.polyFillMode = mode;
    Changed(change::PolyFillMode{mode});
    return true;
}

bool Canvas::SetROP2(int mode) {
    if (mode < R2_BLACK || mode > R2_WHITE) return false;
    state_.rop2 = mode;
    Changed(change::Rop2{mode});
    return true;
}

bool Canvas::SetStretchBltMode(int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) return false;
    state_.stretchBltMode = mode;
    Changed(change::StretchBltMode{mode});
    return true;
}

bool Canvas::SetMiterLimit(float limit) {
    if (!std::isfinite(limit) || limit < 1.0f) return false;
    state_.miterLimit = limit;
    Changed(change::MiterLimit{limit});
    return true;
}

void Canvas::MoveTo(int x, int y) {
    state_.currentPosition = {x, y};
    Changed(change::MoveTo{{x, y}});
}

// --- levels and clipping

int Canvas::SaveDC() {
    // Returns SaveLevel after the push, or 0 without saving once kMaxSaveLevels is reached.
    if (SaveLevel() >= kMaxSaveLevels) return 0;
    saved_.push_back(state_);
    Changed(change::SaveDC{});
    return SaveLevel();
}

bool Canvas::RestoreDC(int level) {
    const int count = SaveLevel();
    // Negative levels count back from the latest save: with 3 saves, -1 restores save 3 and -3
    // restores save 1. Restoring save 2 drops saves 2 and 3 and keeps only save 1; level 0 and
    // anything out of range fail.
    const int target = level < 0 ? count + level + 1 : level;  // 1-based level to restore
    if (level == 0 || target < 1 || target > count) return false;
    state_ = std::move(saved_[static_cast<std::size_t>(target - 1)]);
    saved_.resize(static_cast<std::size_t>(target - 1));
    Changed(change::RestoreDC{level});
    return true;
}

void Canvas::ClipWith(std::vector<Rect> rects, std::uint32_t mode) {
    // No stored clip means everything is visible, written as kEverything for the arithmetic. An
    // empty stored list is different: it has no area, so later AND and DIFF results stay empty.
    const std::vector<Rect> current = state_.clip ? *state_.clip : std::vector<Rect>{kEverything};
    bool overflow = false;
    // The caller's list is kept because Disjoint may stop part way on overflow, and the fallback
    // below needs the bounds of the full list.
    const std::vector<Rect> given = std::move(rects);
    rects = Disjoint(given, overflow);
    std::vector<Rect> result;
    switch (mode) {
        case RGN_AND:
            // Both lists are disjoint, so their pairwise intersections are disjoint too.
            for (const Rect& a : current) {
                for (const Rect& b : rects) {
                    if (const auto r = Intersect(a, b)) result.push_back(*r);
                }
                if (result.size() > kMaxClipRects) overflow = true;
                if (overflow) break;
            }
            break;
        case RGN_OR:
            result = current;
            // Only the parts of the new rectangles outside the current region are appended, so the
            // result stays disjoint.
            for (const Rect& r : SubtractAll(rects, current, overflow)) result.push_back(r);
            break;
        case RGN_XOR:
            result = SubtractAll(current, rects, overflow);
            for (const Rect& r : SubtractAll(rects, current, overflow)) result.push_back(r);
            break;
        case RGN_DIFF:
            result = SubtractAll(current, rects, overflow);
            break;
        default:  // RGN_COPY
            result = rects;
            break;
    }
    if (overflow || result.size() > kMaxClipRects) {
        // Too fine a region: keep its outline. Bounding rectangles are
        // never smaller than the exact region, so nothing that should show
        // is clipped away.
        std::vector<Rect> nonEmpty;
        for (const Rect& r : given) {
            if (!r.IsEmpty()) nonEmpty.push_back(r);
        }
        const std::optional<Rect> newBox = BoundsOf(nonEmpty);
        const std::optional<Rect> oldBox = BoundsOf(current);
        std::optional<Rect> box;
        // AND intersects the two boxes, and boxes that do not meet leave no box, which empties the
        // region. DIFF keeps the old box, since subtracting can only shrink the region. COPY takes
        // the new box, and OR and XOR take the box around both.
        switch (mode) {
            case RGN_AND:
                box = newBox && oldBox ? Intersect(*oldBox, *newBox) : std::nullopt;
                break;
            case RGN_DIFF:
                box = oldBox;
                break;
            case RGN_COPY:
                box = newBox;
                break;
            default:  // RGN_OR, RGN_XOR
                box = newBox && oldBox ? BoundsOf({*oldBox, *newBox}) : newBox ? newBox : oldBox;
                break;
        }
        result.clear();
        if (box) result.push_back(*box);
    }
    state_.clip = std::move(result);
}

// The region gets the rectangle normalized and converted to device units, while the notification
// carries it as given, in logical units.
void Canvas::IntersectClipRect(int left, int top, int right, int bottom) {
    const Rect r{left, top, right, bottom};
    ClipWith({LogicalRectToDevice(Normalized(r))}, RGN_AND);
    Changed(change::IntersectClipRect{r});
}

void Canvas::ExcludeClipRect(int left, int top, int right, int bottom) {
    const Rect r{left, top, right, bottom};
    ClipWith({LogicalRectToDevice(Normalized(r))}, RGN_DIFF);
    Changed(change::ExcludeClipRect{r});
}

bool Canvas::SelectClipRegion(std::span<const Rect> rects, std::uint32_t mode) {
    // These rectangles are combined as given, without LogicalRectToDevice, unlike
    // IntersectClipRect's. An empty list with RGN_COPY removes clipping; an empty list with
    // another mode empties the region under AND and leaves it unchanged under OR, XOR and DIFF.
    if (mode < RGN_AND || mode > RGN_COPY) return false;
    if (rects.empty() && mode == RGN_COPY) {
        state_.clip.reset();
    } else {
        std::vector<Rect> normalized;
        normalized.reserve(rects.size());
        for (const Rect& r : rects) normalized.push_back(Normalized(r));
        ClipWith(std::move(normalized), mode);
    }
    // The notification carries the caller's rectangles before normalizing.
    Changed(change::SelectClipRegion{rects, mode});
    return true;
}

// --- drawing

void Canvas::ExtTextOutW(int x, int y, std::uint32_t options, const Rect* rect,
                         std::u16string_view text, const int* dx) {
    // LinkedTextOut returns false when it has drawn nothing, and the whole string then goes out in
    // the selected font.
    if (linking_ && LinkedTextOut(x, y, options, rect, text, dx)) return;
    PlainTextOut(x, y, options, rect, text, dx);
}

void Canvas::EnableFontLinking(FontSystem& fonts) {
    // Enabling again with the same FontSystem keeps the cached linked fonts; a different one drops
    // them first.
    if (linking_ != &fonts) {
        DisableFontLinking();
        linking_ = &fonts;
    }
}

void Canvas::DisableFontLinking() {
    // Deletes every font object made for linking; an entry whose object is already gone just fails
    // in DeleteObject.
    for (const auto& [font, h] : linkHandles_) DeleteObject(h);
    linkHandles_.clear();
    linkFont_.reset();
    linking_ = nullptr;
}

GdiHandle Canvas::LinkedFontHandle(const LogFont& font) {
    // A linear search that skips entries whose object is gone; the replacement is appended and the
    // stale pair stays in the list.
    for (const auto& [f, h] : linkHandles_) {
        if (f == font && Object(h) != nullptr) return h;
    }
    const GdiHandle h = CreateFont(font);
    linkHandles_.emplace_back(font, h);
    return h;
}

bool Canvas::LinkedTextOut(int x, int y, std::uint32_t options, const Rect* rect,
                           std::u16string_view text, const int* dx) {
    // Glyph-index text, fonts with an escapement and empty strings always take the plain path.
    if (text.empty() || (options & ETO_GLYPH_INDEX) || state_.font.escapement != 0) return false;
    // The FontSystem font is rebuilt only when the selected LogFont changes; a FontError drops the
    // cache and the text is drawn plainly.
    if (!linkFont_ || !(linkLogFont_ == state_.font)) {
        try {
            linkFont_ = linking_->CreateFont(state_.font);
        } catch (const FontError&) {
            linkFont_.reset();
            return false;
        }
        linkLogFont_ = state_.font;
    }
    const Font& font = *linkFont_;
    // The common case in one pass: the font has every character.
    if (font.HasEveryUnit(text)) return false;

    // Runs of one face; a surrogate pair is one character.
    linkPieces_.clear();
    bool linked = false;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t start = i;
        // DecodeUtf16 advances i past one character, two units for a surrogate pair, so run
        // boundaries never split a pair.
        const char32_t c = platform::DecodeUtf16(text, i);
        // A character that neither the selected font nor any linked face has stays in a
        // selected-font run (face nullptr). Consecutive characters with the same face merge, so
        // "aXb" with X only in a linked face gives three runs.
        const LinkedFace* face = font.GlyphIndex(c) != 0 ? nullptr : linking_->LinkedFont(font, c);
        if (face) linked = true;
        if (!linkPieces_.empty() && linkPieces_.back().face == face)
            linkPieces_.back().end = i;
        else
            linkPieces_.push_back({start, i, face});
    }
    if (!linked) return false;

    // The advances: the caller's, or each character's in its run's face.
    const std::size_t perChar = (options & ETO_PDY) ? 2 : 1;
    if (dx == nullptr) {
        // The second unit of a surrogate pair keeps 0, so each character adds its advance once.
        linkDx_.assign(n, 0);
        for (const LinkPiece& piece : linkPieces_) {
            const Font& f = piece.face ? *piece.face->font : font;
            // Cutting the view at the run's end keeps DecodeUtf16 from reading into the next run.
            const std::u16string_view pieceText = text.substr(0, piece.end);
            for (std::size_t i = piece.begin; i < piece.end;) {
                const std::size_t at = i;
                linkDx_[at] = f.CharAdvance(platform::DecodeUtf16(pieceText, i));
            }
        }
        dx = linkDx_.data();
        // The built array holds one value per unit, so ETO_PDY no longer applies to it.
        options &= ~ETO_PDY;
    }
    // A caller's ETO_PDY array holds x, y pairs, so its x advances sit at every second entry.
    const std::size_t step = dx == linkDx_.data() ? 1 : perChar;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) total += dx[i * step];

    const std::uint32_t align = state_.textAlign;
    const std::uint32_t horizontal = align & TA_CENTER;
    const std::uint32_t vertical = align & TA_BASELINE;
    const bool updateCp = (align & TA_UPDATECP) != 0;
    const Point cp = state_.currentPosition;
    // The runs are placed by hand from the total advance: at x = 200 with a total of 90, TA_RIGHT
    // starts at 110 and TA_CENTER at 155.
    std::int64_t left = updateCp ? cp.x : x;
    const std::int64_t refY = updateCp ? cp.y : y;
    if (horizontal == TA_RIGHT) left -= total;
    if (horizontal == TA_CENTER) left -= total / 2;
    // Each run is drawn left-aligned and without TA_UPDATECP, keeping only the vertical and
    // reading-order bits; the original alignment is set back after the last run.
    const std::uint32_t runAlign = vertical | (align & TA_RTLREADING);
    if (align != runAlign) SetTextAlign(runAlign);

    const GdiHandle selected = state_.fontHandle;
    const LogFont selectedFont = state_.font;
    const TextMetric& tm = font.Metrics();
    std::int64_t offX = 0, offY = 0;
    bool first = true;
    for (const LinkPiece& piece : linkPieces_) {
        std::int64_t runY = refY;
        if (piece.face) {
            LogFont lf = selectedFont;
            lf.faceName = piece.face->faceName;
            lf.charSet = piece.face->charSet;
            SelectObject(LinkedFontHandle(lf));
            const TextMetric& ltm = piece.face->font->Metrics();
            // Keeps baselines in line across faces: with the selected font's ascent 12 and the
            // linked face's 15, a top-aligned run moves up 3 so both baselines land 12 below y.
            // Bottom alignment uses the descents instead.
            if (vertical == TA_BOTTOM)
                runY += ltm.tmDescent - tm.tmDescent;
            else if (vertical != TA_BASELINE)
                runY += tm.tmAscent - ltm.tmAscent;
        } else if (state_.fontHandle != selected) {
            if (SelectObject(selected).IsNull()) {
                // The selected font was deleted while selected: an object of
                // its own takes its place.
                SelectObject(LinkedFontHandle(selectedFont));
            }
        }
        std::uint32_t runOptions = options;
        // Only the first run may fill the rectangle; a later fill would paint over the earlier
        // runs.
        if (!first) runOptions &= ~ETO_OPAQUE;
        // The rectangle is passed only when the remaining options use it.
        const Rect* runRect = (runOptions & (ETO_OPAQUE | ETO_CLIPPED)) ? rect : nullptr;
        PlainTextOut(ToInt32(static_cast<double>(left + offX)),
                     ToInt32(static_cast<double>(runY + offY)), runOptions, runRect,
                     text.substr(piece.begin, piece.end - piece.begin), dx + piece.begin * step);
        // offY grows only from the y entries of an ETO_PDY array, so later runs follow the
        // caller's vertical advances.
        for (std::size_t i = piece.begin; i < piece.end; ++i) {
            offX += dx[i * step];
            if (step == 2) offY += dx[i * step + 1];
        }
        first = false;
    }
    // Selects again the font that was selected before the first run, with the same fallback when
    // its handle no longer selects.
    if (state_.fontHandle != selected && SelectObject(selected).IsNull())
        SelectObject(LinkedFontHandle(selectedFont));
    if (align != runAlign) SetTextAlign(align);
    // Centred text leaves the current position where it was; otherwise it moves by the total
    // advance, leftwards for TA_RIGHT.
    if (updateCp && horizontal != TA_CENTER) {
        MoveTo(ToInt32(static_cast<double>(horizontal == TA_RIGHT ? cp.x - total : cp.x + total)),
               cp.y);
    }
    return true;
}

void Canvas::PlainTextOut(int x, int y, std::uint32_t options, const Rect* rect,
                          std::u16string_view text, const int* dx) {
    // run.text and run.dx view the caller's memory and are valid only during DoTextOut; dx must
    // hold text.size() entries, or twice that with ETO_PDY.
    TextRun run;
    run.reference = {x, y};
    run.options = options;
    if (rect) run.rect = *rect;
    run.text = text;
    const std::size_t perChar = (options & ETO_PDY) ? 2 : 1;
    if (dx != nullptr) run.dx = std::span<const int>(dx, text.size() * perChar);
    DoTextOut(run);
    // The current position moves here only when advances are given: TA_UPDATECP with advances 10,
    // 12 and 8 moves it 30 right, 30 left with TA_RIGHT, and not at all when centred.
    if ((state_.textAlign & TA_UPDATECP) != 0 && !run.dx.empty()) {
        std::int64_t advance = 0;
        for (std::size_t i = 0; i < run.dx.size(); i += perChar) advance += run.dx[i];
        const std::uint32_t horizontal = state_.textAlign & TA_CENTER;
        if (horizontal == TA_RIGHT) advance = -advance;
        if (horizontal != TA_CENTER) {
            state_.currentPosition.x = ToInt32(static_cast<double>(state_.currentPosition.x) +
                                               static_cast<double>(advance));
        }
    }
}

void Canvas::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
    DoPatBlt({x, y}, {width, height}, rop);
}

void Canvas::FillRect(const Rect& rect, GdiHandle brush) {
    const GdiHandle previous = SelectObject(brush);
    // A null returned handle ends the call before anything is drawn; otherwise the earlier object
    // is selected again afterwards.
    if (previous.IsNull()) return;
    // right - left is taken in double and saturated, so an extent past int32 clamps instead of
    // wrapping.
    const auto extent = [](std::int32_t from, std::int32_t to) {
        return ToInt32(static_cast<double>(to) - static_cast<double>(from));
    };
    PatBlt(rect.left, rect.top, extent(rect.left, rect.right), extent(rect.top, rect.bottom),
           PATCOPY);
    SelectObject(previous);
}

void Canvas::LineTo(int x, int y) {
    // DoLineTo runs while the current position still holds the starting point.
    DoLineTo({x, y});
    state_.currentPosition = {x, y};
}

void Canvas::ShapeCall(ShapeKind kind, Rect box, Size corner, Point start, Point end) {
    // Collects the bounding box, corner size and arc end points into one Shape for DoShape; fields
    // a kind does not use stay default.
    Shape s;
    s.kind = kind;
    s.box = box;
    s.corner = corner;
    s.start = start;
    s.end = end;
    DoShape(s);
}

void Canvas::Rectangle(int left, int top, int right, int bottom) {
    ShapeCall(ShapeKind::Rectangle, {left, top, right, bottom}, {}, {}, {});
}

void Canvas::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    ShapeCall(ShapeKind::RoundRect, {left, top, right, bottom}, {width, height}, {}, {});
}

void Canvas::Ellipse(int left, int top, int right, int bottom) {
    ShapeCall(ShapeKind::Ellipse, {left, top, right, bottom}, {}, {}, {});
}

void Canvas::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                 int yEnd) {
    ShapeCall(ShapeKind::Arc, {left, top, right, bottom}, {}, {xStart, yStart}, {xEnd, yEnd});
}

void Canvas::Pie(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                 int yEnd) {
    ShapeCall(ShapeKind::Pie, {left, top, right, bottom}, {}, {xStart, yStart}, {xEnd, yEnd});
}

void Canvas::Chord(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                   int yEnd) {
    ShapeCall(ShapeKind::Chord, {left, top, right, bottom}, {}, {xStart, yStart}, {xEnd, yEnd});
}

void Canvas::Poly(PolyKind kind, std::span<const Point> points) {
    const std::size_t n = points.size();
    bool enough = false;
    // Too few points draw nothing. Bézier counts must be 1 + 3k, so 7 points make two curves and 6
    // are refused, and PolyBezierTo needs a multiple of 3. Kinds not listed in the switch, such as
    // the poly-poly ones, are refused too.
    switch (kind) {
        case PolyKind::Polygon:
        case PolyKind::Polyline:
            enough = n >= 2;
            break;
        case PolyKind::PolyBezier:
            enough = n >= 4 && (n - 1) % 3 == 0;
            break;
        case PolyKind::PolylineTo:
            enough = n >= 1;
            break;
        case PolyKind::PolyBezierTo:
            enough = n >= 3 && n % 3 == 0;
            break;
        default:
            break;
    }
    if (!enough) return;
    // The whole list goes to DoPoly as a single figure.
    const std::uint32_t count[] = {static_cast<std::uint32_t>(n)};
    DoPoly(kind, points, count);
    // Only the "To" forms move the current position, and they move it to the last point.
    if (kind == PolyKind::PolylineTo || kind == PolyKind::PolyBezierTo) {
        state_.currentPosition = points.back();
    }
}

void Canvas::Polygon(std::span<const Point> points) {
    Poly(PolyKind::Polygon, points);
}
void Canvas::Polyline(std::span<const Point> points) {
    Poly(PolyKind::Polyline, points);
}
void Canvas::PolyBezier(std::span<const Point> points) {
    Poly(PolyKind::PolyBezier, points);
}
void Canvas::PolylineTo(std::span<const Point> points) {
    Poly(PolyKind::PolylineTo, points);
}
void Canvas::PolyBezierTo(std::span<const Point> points) {
    Poly(PolyKind::PolyBezierTo, points);
}

bool Canvas::PolyPoly(PolyKind kind, std::span<const Point> points,
                      std::span<const std::uint32_t> counts) {
    if (counts.empty()) return false;
    // Each figure needs at least two points, and the counts must add up to exactly the points
    // given, so counts 3 and 4 need 7 points. The sum is kept in 64 bits so large counts cannot
    // wrap.
    std::uint64_t total = 0;
    for (std::uint32_t c : counts) {
        if (c < 2) return false;
        total += c;
    }
    if (total != points.size()) return false;
    DoPoly(kind, points, counts);
    return true;
}

bool Canvas::PolyPolygon(std::span<const Point> points, std::span<const std::uint32_t> counts) {
    return PolyPoly(PolyKind::PolyPolygon, points, counts);
}

bool Canvas::PolyPolyline(std::span<const Point> points, std::span<const std::uint32_t> counts) {
    return PolyPoly(PolyKind::PolyPolyline, points, counts);
}

void Canvas::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                           int srcWidth, int srcHeight, const Bitmap& bitmap, std::uint32_t rop) {
    // An empty bitmap draws nothing; blt.bitmap points at the caller's bitmap, valid only for the
    // duration of DoStretchDIBits.
    if (bitmap.IsEmpty()) return;
    DibBlt blt;
    blt.dest = {xDest, yDest};
    blt.destSize = {destWidth, destHeight};
    blt.src = {xSrc, ySrc};
    blt.srcSize = {srcWidth, srcHeight};
    blt.bitmap = &bitmap;
    blt.rop = rop;
    DoStretchDIBits(blt);
}

// Comment data goes straight to the hook without touching the state.
void Canvas::GdiComment(std::span<const std::uint8_t> data) {
    OnComment(data);
}

}  // namespace lumetra::gdi
