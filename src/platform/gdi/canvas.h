#pragma once
// The device context of the drawing layer: a canvas that keeps the GDI
// drawing state and turns the GDI calls into a few primitives.
//
// Contract
// - The base class owns the whole state (DcState: selected objects, colours,
//   modes, mapping, world transform, current position, clip region and the
//   SaveDC stack) and the object table. Subclasses read it through State()
//   and never change it.
// - Every public call first validates its arguments (a call GDI would refuse
//   returns false or a null handle and changes nothing), then updates the
//   state, then tells the subclass: drawing calls through the pure virtual
//   Do* primitives, everything else through the On* notifications, whose
//   default does nothing. A drawing primitive runs with the state as it was
//   before the call (so DoLineTo sees the old current position); the base
//   moves the current position afterwards.
// - Coordinate spaces as in GDI. Drawing calls take logical coordinates.
//   Logical -> world transform -> page space -> window/viewport mapping of
//   the map mode -> device space (pixels of the device, PixelsPerInch()
//   per inch, y down). DeviceTransform() is that whole affine map; a raster
//   canvas draws through it, fonts and pen widths included. Clip regions are
//   kept in device coordinates. The recorder records logical coordinates
//   and needs the mapping only for the bounds it writes.
// - Objects: Create* stores a copy of the description in the canvas's
//   object table and returns a handle whose value is the table index from 1,
//   the lowest free one first (the numbering of EMF object indexes). Stock
//   objects are handles with the high bit set and are never stored or
//   deleted. SelectObject copies the object's value into the state, so a
//   selected object that is deleted stays in effect until something else is
//   selected. Handles belong to the canvas that made them.
// - No measurement: the canvas knows no font metrics. ExtTextOutW with
//   TA_UPDATECP advances the current position by the sum of the dx array
//   (nothing without one).
// - Font linking (off until EnableFontLinking): ExtTextOutW then draws the
//   characters the selected font has no glyph for with the face that
//   FontSystem::LinkedFont names. A text that needs no other face is drawn
//   exactly as without linking. Otherwise it is split into runs of one face,
//   each drawn as its own ExtTextOutW with its font selected: a font object
//   of the selected LOGFONT with the linked face name (made once, kept until
//   DisableFontLinking deletes it), the selected font put back after the
//   text. Each run starts where the advances before it end (the dx array,
//   or without one the advances measured in each run's face, which then
//   become the runs' dx arrays) and stands on the same baseline (TA_TOP and
//   TA_BOTTOM references move by the difference of the faces' ascents or
//   descents). The runs are drawn TA_LEFT without TA_UPDATECP at the
//   positions the whole text's alignment gives; the text alignment is put
//   back afterwards and, with TA_UPDATECP, the current position moved as the
//   whole text moves it (MoveTo). Metrics are taken in logical units, as a
//   page canvas (MM_TEXT, no world transform) has them; text with an
//   escapement, glyph-index text and a font the font system cannot realise
//   are never split. ETO_OPAQUE fills only with the first run; ETO_CLIPPED
//   holds for every run.
//
// Subclasses implement DoTextOut, DoPatBlt, DoShape, DoLineTo, DoPoly and
// DoStretchDIBits, and override the On* notifications they need: the EMF
// recorder turns each into a record, a raster canvas draws the primitives
// in device space and ignores most notifications.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/log_font.h"

namespace lumetra::gdi {

class Font;
class FontSystem;
struct LinkedFace;

// Map modes.
inline constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4,
                     MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
// Background modes.
inline constexpr int TRANSPARENT = 1, OPAQUE = 2;
// Text alignment flags.
inline constexpr std::uint32_t TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2,
                               TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
                               TA_RTLREADING = 256;
// ExtTextOut options.
inline constexpr std::uint32_t ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4, ETO_GLYPH_INDEX = 0x10,
                               ETO_RTLREADING = 0x80, ETO_NO_RECT = 0x100, ETO_PDY = 0x2000;
// Polygon fill modes.
inline constexpr int ALTERNATE = 1, WINDING = 2;
// Binary raster operations (ROP2), the common ones.
inline constexpr int R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_NOP = 11, R2_COPYPEN = 13,
                     R2_WHITE = 16;
// Stretch modes.
inline constexpr int BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;
// Ternary raster operations, the common ones.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020, PATCOPY = 0x00F00021, PATINVERT = 0x005A0049,
                               DSTINVERT = 0x00550009, BLACKNESS = 0x00000042,
                               WHITENESS = 0x00FF0062;
// Pen styles: the style (low 4 bits), end cap, join and type.
inline constexpr std::uint32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3,
                               PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6, PS_USERSTYLE = 7,
                               PS_ALTERNATE = 8, PS_STYLE_MASK = 0xF, PS_ENDCAP_ROUND = 0,
                               PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_JOIN_ROUND = 0,
                               PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_COSMETIC = 0,
                               PS_GEOMETRIC = 0x10000;
// Brush styles and hatches.
inline constexpr std::uint32_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3,
                               BS_DIBPATTERNPT = 6;
inline constexpr std::uint32_t HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2,
                               HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5;
// ModifyWorldTransform modes.
inline constexpr std::uint32_t MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3,
                               MWT_SET = 4;
// Region combination modes.
inline constexpr std::uint32_t RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

enum class StockObject : std::uint32_t {
    WhiteBrush = 0,
    LtGrayBrush = 1,
    GrayBrush = 2,
    DkGrayBrush = 3,
    BlackBrush = 4,
    NullBrush = 5,
    WhitePen = 6,
    BlackPen = 7,
    NullPen = 8,
    OemFixedFont = 10,
    AnsiFixedFont = 11,
    AnsiVarFont = 12,
    SystemFont = 13,
    DeviceDefaultFont = 14,
    DefaultPalette = 15,
    SystemFixedFont = 16,
    DefaultGuiFont = 17,
    DcBrush = 18,
    DcPen = 19,
};

// A handle to an object of one canvas. Value 0 is the null handle; stock
// objects carry the high bit and their StockObject number.
class GdiHandle {
  public:
    static constexpr std::uint32_t kStockBit = 0x80000000u;

    constexpr GdiHandle() = default;
    static constexpr GdiHandle FromValue(std::uint32_t value) { return GdiHandle(value); }
    static constexpr GdiHandle Stock(StockObject s) {
        return GdiHandle(kStockBit | static_cast<std::uint32_t>(s));
    }

    constexpr std::uint32_t Value() const { return value_; }
    constexpr bool IsNull() const { return value_ == 0; }
    constexpr bool IsStock() const { return (value_ & kStockBit) != 0; }
    constexpr explicit operator bool() const { return value_ != 0; }
    friend constexpr bool operator==(GdiHandle, GdiHandle) = default;

  private:
    constexpr explicit GdiHandle(std::uint32_t value) : value_(value) {}
    std::uint32_t value_ = 0;
};

// LOGPEN, or EXTLOGPEN without a brush pattern when style carries end cap,
// join or type bits or a PS_USERSTYLE dash list.
struct LogPen {
    std::uint32_t style = PS_SOLID;
    std::int32_t width = 0;  // logical units; 0 = one device pixel
    ColorRef color = 0;
    std::vector<std::uint32_t> styleEntries;  // PS_USERSTYLE dashes and gaps
    friend bool operator==(const LogPen&, const LogPen&) = default;
};

// LOGBRUSH. BS_PATTERN and BS_DIBPATTERNPT brushes carry their pattern
// bitmap (BS_PATTERN: one bit per pixel, 0 = text colour, 1 = background),
// shared and immutable so that brushes and saved states copy cheaply;
// brushes compare the patterns' pixels.
struct LogBrush {
    std::uint32_t style = BS_SOLID;
    ColorRef color = RGB(255, 255, 255);
    std::uint32_t hatch = 0;
    std::shared_ptr<const Bitmap> pattern;

    friend bool operator==(const LogBrush& a, const LogBrush& b) {
        return a.style == b.style && a.color == b.color && a.hatch == b.hatch &&
               (a.pattern == b.pattern || (a.pattern && b.pattern && *a.pattern == *b.pattern));
    }
};

struct PaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0, flags = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

struct LogPalette {
    std::vector<PaletteEntry> entries;
    friend bool operator==(const LogPalette&, const LogPalette&) = default;
};

using GdiObject = std::variant<LogPen, LogBrush, LogFont, LogPalette>;

// The value a stock object stands for (a LogPalette for DefaultPalette).
// Unknown numbers give std::nullopt.
std::optional<GdiObject> StockObjectValue(std::uint32_t index);

// A point with fractional coordinates (device space).
struct PointF {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

// first applied, then second (the product first * second of the matrices).
XForm Combine(const XForm& first, const XForm& second);
PointF Apply(const XForm& xf, double x, double y);

// The drawing state of a device context. A SaveDC level is a copy of it.
struct DcState {
    LogPen pen;
    GdiHandle penHandle = GdiHandle::Stock(StockObject::BlackPen);
    LogBrush brush;
    GdiHandle brushHandle = GdiHandle::Stock(StockObject::WhiteBrush);
    LogFont font;
    GdiHandle fontHandle = GdiHandle::Stock(StockObject::SystemFont);
    LogPalette palette;
    GdiHandle paletteHandle = GdiHandle::Stock(StockObject::DefaultPalette);

    ColorRef textColor = RGB(0, 0, 0);
    ColorRef bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    std::uint32_t textAlign = TA_TOP | TA_LEFT | TA_NOUPDATECP;
    int polyFillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    int stretchBltMode = BLACKONWHITE;
    float miterLimit = 10.0f;

    int mapMode = MM_TEXT;
    Point windowOrg;
    Size windowExt{1, 1};
    Point viewportOrg;
    Size viewportExt{1, 1};
    XForm world;

    Point currentPosition;
    // Device coordinates; nullopt = no clipping. Disjoint rectangles.
    std::optional<std::vector<Rect>> clip;
};

// The state changes the notifications report, one type per GDI call.
namespace change {
struct MapMode {
    int mode;
};
struct WindowOrg {
    Point org;
};
struct WindowExt {
    Size ext;
};
struct ViewportOrg {
    Point org;
};
struct ViewportExt {
    Size ext;
};
struct ScaleViewportExt {
    std::int32_t xNum, xDenom, yNum, yDenom;
};
struct ScaleWindowExt {
    std::int32_t xNum, xDenom, yNum, yDenom;
};
struct TextColor {
    ColorRef color;
};
struct BkColor {
    ColorRef color;
};
struct BkMode {
    int mode;
};
struct TextAlign {
    std::uint32_t align;
};
struct PolyFillMode {
    int mode;
};
struct Rop2 {
    int mode;
};
struct StretchBltMode {
    int mode;
};
struct MiterLimit {
    float limit;
};
struct WorldTransform {
    XForm xform;
};
struct ModifyWorldTransform {
    XForm xform;
    std::uint32_t mode;
};
struct MoveTo {
    Point to;
};
struct SaveDC {};
struct RestoreDC {
    std::int32_t level;
};  // as given: negative = relative
struct IntersectClipRect {
    Rect rect;
};  // logical
struct ExcludeClipRect {
    Rect rect;
};  // logical
struct SelectClipRegion {
    std::span<const Rect> rects;
    std::uint32_t mode;
};  // device
}  // namespace change

using StateChange =
    std::variant<change::MapMode, change::WindowOrg, change::WindowExt, change::ViewportOrg,
                 change::ViewportExt, change::ScaleViewportExt, change::ScaleWindowExt,
                 change::TextColor, change::BkColor, change::BkMode, change::TextAlign,
                 change::PolyFillMode, change::Rop2, change::StretchBltMode, change::MiterLimit,
                 change::WorldTransform, change::ModifyWorldTransform, change::MoveTo,
                 change::SaveDC, change::RestoreDC, change::IntersectClipRect,
                 change::ExcludeClipRect, change::SelectClipRegion>;

// The arguments of the drawing primitives, logical coordinates.
struct TextRun {
    Point reference;
    std::uint32_t options = 0;
    std::optional<Rect> rect;
    std::u16string_view text;
    std::span<const int> dx;  // empty, or one (ETO_PDY: two) entries per code unit
};

enum class ShapeKind { Rectangle, Ellipse, RoundRect, Arc, Chord, Pie };

struct Shape {
    ShapeKind kind = ShapeKind::Rectangle;
    Rect box;
    Size corner;       // RoundRect
    Point start, end;  // Arc, Chord, Pie
};

// PolylineTo and PolyBezierTo start at the current position, which the
// points do not include.
enum class PolyKind {
    Polygon,
    Polyline,
    PolyBezier,
    PolylineTo,
    PolyBezierTo,
    PolyPolygon,
    PolyPolyline
};

struct DibBlt {
    Point dest;
    Size destSize;  // negative sizes mirror, as in GDI
    Point src;      // top-down pixel coordinates of the bitmap
    Size srcSize;
    const Bitmap* bitmap = nullptr;
    std::uint32_t rop = SRCCOPY;
};

class Canvas {
  public:
    virtual ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const DcState& State() const { return state_; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    // Number of SaveDC levels currently on the stack.
    int SaveLevel() const { return static_cast<int>(saved_.size()); }

    // --- objects
    GdiHandle CreatePen(const LogPen& pen);
    GdiHandle CreatePen(std::uint32_t style, std::int32_t width, ColorRef color);
    GdiHandle CreateBrush(const LogBrush& brush);
    GdiHandle CreateSolidBrush(ColorRef color);
    GdiHandle CreateFont(const LogFont& font);
    GdiHandle CreatePalette(const LogPalette& palette);
    static GdiHandle GetStockObject(StockObject s) { return GdiHandle::Stock(s); }
    // The object behind a handle of this canvas; nullptr for stock, null,
    // deleted and unknown handles.
    const GdiObject* Object(GdiHandle h) const;
    // Selects a pen, brush or font; returns the previously selected one of
    // the same kind, or the null handle (nothing changes) when h is not a
    // pen, brush or font of this canvas or the stock.
    GdiHandle SelectObject(GdiHandle h);
    GdiHandle SelectPalette(GdiHandle h);
    // False for stock, null and unknown handles.
    bool DeleteObject(GdiHandle h);

    // --- mapping
    bool SetMapMode(int mode);
    void SetWindowOrgEx(int x, int y);
    bool SetWindowExtEx(int cx,
                        int cy);  // ignored (false) outside MM_ISOTROPIC/ANISOTROPIC or for 0
    void SetViewportOrgEx(int x, int y);
    bool SetViewportExtEx(int cx, int cy);
    bool ScaleViewportExtEx(int xNum, int xDenom, int yNum, int yDenom);
    bool ScaleWindowExtEx(int xNum, int xDenom, int yNum, int yDenom);
    // Non-finite or singular transforms are refused.
    bool SetWorldTransform(const XForm& xform);
    bool ModifyWorldTransform(const XForm& xform, std::uint32_t mode);

    // --- attributes
    void SetTextColor(ColorRef color);
    void SetBkColor(ColorRef color);
    bool SetBkMode(int mode);
    void SetTextAlign(std::uint32_t align);
    bool SetPolyFillMode(int mode);
    bool SetROP2(int mode);
    bool SetStretchBltMode(int mode);
    bool SetMiterLimit(float limit);
    void MoveTo(int x, int y);

    // --- levels and clipping
    // The new level, from 1; 0 (nothing saved) past kMaxSaveLevels.
    int SaveDC();
    static constexpr int kMaxSaveLevels = 1024;
    // level > 0: back to that level; level < 0: that many levels back.
    // False (and nothing happens) when there is no such level.
    bool RestoreDC(int level);
    void IntersectClipRect(int left, int top, int right, int bottom);
    void ExcludeClipRect(int left, int top, int right, int bottom);
    // rects in device coordinates; an empty list with RGN_COPY removes the
    // clipping. Regions of more than kMaxClipRects rectangles are replaced
    // by their bounding rectangle.
    bool SelectClipRegion(std::span<const Rect> rects, std::uint32_t mode);
    static constexpr std::size_t kMaxClipRects = 4096;

    // --- drawing
    void ExtTextOutW(int x, int y, std::uint32_t options, const Rect* rect,
                     std::u16string_view text, const int* dx);
    void PatBlt(int x, int y, int width, int height, std::uint32_t rop);
    // PatBlt of the rectangle with the given brush (PATCOPY); the selected
    // brush is put back afterwards.
    void FillRect(const Rect& rect, GdiHandle brush);
    void LineTo(int x, int y);
    void Rectangle(int left, int top, int right, int bottom);
    void RoundRect(int left, int top, int right, int bottom, int width, int height);
    void Ellipse(int left, int top, int right, int bottom);
    void Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    void Pie(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    void Chord(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
               int yEnd);
    // Fewer points than the shape needs draw nothing (polygon 2, polyline 2,
    // Bézier 1 + 3n, the "To" forms 1 and 3n).
    void Polygon(std::span<const Point> points);
    void Polyline(std::span<const Point> points);
    void PolyBezier(std::span<const Point> points);
    void PolylineTo(std::span<const Point> points);
    void PolyBezierTo(std::span<const Point> points);
    // counts must add up to points.size(); false otherwise.
    bool PolyPolygon(std::span<const Point> points, std::span<const std::uint32_t> counts);
    bool PolyPolyline(std::span<const Point> points, std::span<const std::uint32_t> counts);
    // Source rectangle in top-down pixel coordinates of the bitmap.
    void StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                       int srcWidth, int srcHeight, const Bitmap& bitmap, std::uint32_t rop);
    void GdiComment(std::span<const std::uint8_t> data);

    // --- font linking (see the contract above)
    void EnableFontLinking(FontSystem& fonts);
    // Ends linking and deletes the font objects it made.
    void DisableFontLinking();
    bool FontLinkingEnabled() const { return linking_ != nullptr; }

    // --- coordinates
    // The window -> viewport map of the current map mode as an affine map.
    XForm PageTransform() const;
    // World then page: logical -> device.
    XForm DeviceTransform() const { return Combine(state_.world, PageTransform()); }
    PointF LogicalToDevice(double x, double y) const;
    // The device-space bounding box of a logical rectangle, rounded outwards.
    Rect LogicalRectToDevice(const Rect& r) const;

  protected:
    explicit Canvas(int pixelsPerInch = 96);

    virtual void DoTextOut(const TextRun& run) = 0;
    virtual void DoPatBlt(Point origin, Size size, std::uint32_t rop) = 0;
    virtual void DoShape(const Shape& shape) = 0;
    virtual void DoLineTo(Point to) = 0;
    // counts: one entry per polygon or polyline (one for the simple kinds).
    virtual void DoPoly(PolyKind kind, std::span<const Point> points,
                        std::span<const std::uint32_t> counts) = 0;
    virtual void DoStretchDIBits(const DibBlt& blt) = 0;

    virtual void OnObjectCreated(GdiHandle /*h*/, const GdiObject& /*object*/) {}
    virtual void OnObjectDeleted(GdiHandle /*h*/) {}
    virtual void OnObjectSelected(GdiHandle /*h*/) {}  // pens, brushes, fonts, palettes
    virtual void OnStateChanged(const StateChange& /*change*/) {}
    virtual void OnComment(std::span<const std::uint8_t> /*data*/) {}

  private:
    GdiHandle Create(GdiObject object);
    void Changed(const StateChange& c) { OnStateChanged(c); }
    void Poly(PolyKind kind, std::span<const Point> points);
    bool PolyPoly(PolyKind kind, std::span<const Point> points,
                  std::span<const std::uint32_t> counts);
    void ClipWith(std::vector<Rect> rects, std::uint32_t mode);
    void ShapeCall(ShapeKind kind, Rect box, Size corner, Point start, Point end);
    void PlainTextOut(int x, int y, std::uint32_t options, const Rect* rect,
                      std::u16string_view text, const int* dx);
    // Draws the text in runs of one face; false (nothing drawn) when it needs
    // no other face or cannot be split.
    bool LinkedTextOut(int x, int y, std::uint32_t options, const Rect* rect,
                       std::u16string_view text, const int* dx);
    GdiHandle LinkedFontHandle(const LogFont& font);

    int pixelsPerInch_;
    DcState state_;
    std::vector<DcState> saved_;
    std::vector<std::optional<GdiObject>> objects_;  // handle value - 1
    std::set<std::size_t> freeSlots_;                // empty entries of objects_

    // Font linking: the font system, the realised selected font (for the
    // LOGFONT it was made from) and the font objects linking made.
    FontSystem* linking_ = nullptr;
    LogFont linkLogFont_;
    std::shared_ptr<const Font> linkFont_;
    std::vector<std::pair<LogFont, GdiHandle>> linkHandles_;
    struct LinkPiece {
        std::size_t begin, end;  // code units
        const LinkedFace* face;  // nullptr: the selected font
    };
    std::vector<LinkPiece> linkPieces_;
    std::vector<int> linkDx_;
};

}  // namespace lumetra::gdi
