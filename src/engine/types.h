#pragma once
// The plain value types the document engine and its writers share: pens,
// brushes, points and rectangles in page pixels, and the small enumerations
// of the engine's settings.
//
// Type choices: a font is a platform::FontDesc (face, size in points, colour,
// style, charset, pitch); colours are platform::TColor (0x00BBGGRR or a
// system colour); text handed to the drawing API and held by items is UTF-16
// (std::u16string), the form the page metafiles carry; file names are UTF-8.

#include <cstdint>
#include <memory>

#include "platform/color.h"
#include "platform/font_desc.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/geometry.h"

namespace lumetra::engine {

using platform::TColor;
using TFont = platform::FontDesc;

// Pen styles, in the order of the GDI PS_* values 0..6.
enum class TPenStyle : std::uint8_t {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
};

enum class TBrushStyle : std::uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross,
};

struct TPen {
    TPenStyle Style = TPenStyle::psSolid;
    TColor Color = platform::clBlack;
    int Width = 1;  // pixels
    friend bool operator==(const TPen&, const TPen&) = default;
};

// A brush; Bitmap, when set, is the pattern of a pattern brush (shared and
// never changed, so brushes copy cheaply).
struct TBrush {
    TBrushStyle Style = TBrushStyle::bsSolid;
    TColor Color = platform::clWhite;
    std::shared_ptr<const gdi::Bitmap> Bitmap;

    friend bool operator==(const TBrush& a, const TBrush& b) {
        return a.Style == b.Style && a.Color == b.Color &&
               (a.Bitmap == b.Bitmap || (a.Bitmap && b.Bitmap && *a.Bitmap == *b.Bitmap));
    }
};

// A pen that draws nothing, and a brush that fills nothing.
inline TPen ClearPen() {
    TPen pen;
    pen.Style = TPenStyle::psClear;
    return pen;
}
inline TBrush ClearBrush(TColor color = platform::clWhite) {
    TBrush brush;
    brush.Style = TBrushStyle::bsClear;
    brush.Color = color;
    return brush;
}

// A point on the page, in pixels.
struct TgtPoint {
    double X = 0;
    double Y = 0;
    friend bool operator==(const TgtPoint&, const TgtPoint&) = default;
};

// A rectangle on the page, in pixels (or in the caller's unit where the
// drawing API takes one).
struct TgtRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    friend bool operator==(const TgtRect&, const TgtRect&) = default;
};

enum class TgtUnitType : std::uint8_t { muPixels, muInches, muMM, muPoints, muTwips };

enum class TPrinterOrientation : std::uint8_t { poPortrait, poLandscape };

enum class TgtReferencePoint : std::uint8_t { rpPage, rpMargin, rpBand };

enum class TgtTextRenderMode : std::uint8_t { trmFill, trmStroke, trmFillStroke };
enum class TgtTextRise : std::uint8_t { trNormal, trSuperscript, trSubscript };

enum class TgtOutputImageFormat : std::uint8_t {
    ifBMP,
    ifJPEG,
    ifGIF,
    ifPNG,
    ifMetafile,
    ifCCITT3,
    ifCCITT4,
};

enum class TPixelFormat : std::uint8_t {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom,
};

// The bits per pixel a TPixelFormat gets in a gdi::Bitmap: 1, 4, 8, 24 or
// 32. The device is 32 bits; 15 and 16 bits, which the bitmaps do not store,
// and custom get 24.
int BitsPerPixelOf(TPixelFormat format);

enum class TgtBackgroundDisplayType : std::uint8_t {
    dtTile,
    dtTopLeft,
    dtTopCenter,
    dtTopRight,
    dtCenterLeft,
    dtCenter,
    dtCenterRight,
    dtBottomLeft,
    dtBottomCenter,
    dtBottomRight,
};

enum class TgtHAlignment : std::uint8_t { haLeft, haRight, haCenter, haJustify };
enum class TgtVAlignment : std::uint8_t { vaTop, vaCenter, vaBottom };

// The item kinds a writer takes (ItemsToRender).
enum class TgtItemsToRenderKind : std::uint8_t { irText, irImage, irShape };

// What a writer can take and how the frame prepares it for it.
enum class TgtCapability : std::uint8_t {
    Text,
    Images,
    Shapes,
    HeaderOnFirstPageOnly,
    FooterOnFirstPageOnly,
    WatermarkOnFirstPageOnly,
    StampOnFirstPageOnly,
    WriterScalesPictures,
    MetafileAtInputResolution,
};

// A small set of enumeration values (at most 32).
template <class E>
class EnumSet {
  public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values) {
        for (E v : values) Include(v);
    }
    constexpr bool Has(E v) const { return (bits_ & Bit(v)) != 0; }
    constexpr EnumSet& Include(E v) {
        bits_ |= Bit(v);
        return *this;
    }
    constexpr EnumSet& Exclude(E v) {
        bits_ &= ~Bit(v);
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr std::uint32_t Bits() const { return bits_; }
    friend constexpr bool operator==(EnumSet, EnumSet) = default;

  private:
    static constexpr std::uint32_t Bit(E v) { return std::uint32_t{1} << static_cast<unsigned>(v); }
    std::uint32_t bits_ = 0;
};

using TgtItemsToRender = EnumSet<TgtItemsToRenderKind>;
using TgtCapabilities = EnumSet<TgtCapability>;

// Modal results of the setup dialogs.
enum class TModalResult : std::uint8_t { mrNone = 0, mrOk = 1, mrCancel = 2 };

// Round to nearest, halves to even: the rounding of the page geometry.
double RoundHalfEven(double v);
int RoundToInt(double v);  // RoundHalfEven, clamped to the int range

// A colour as a GDI COLORREF: system colours through the platform's table.
gdi::ColorRef ToColorRef(TColor c);

}  // namespace lumetra::engine
