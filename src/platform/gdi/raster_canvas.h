#pragma once
// A canvas that paints into a bitmap held in memory (a Cairo image surface),
// the device the image writers play their page metafiles onto.
//
// Contract
// - The surface is fixed at construction: width x height device pixels,
//   32 bits per pixel (RGB24: x8r8g8b8; ARGB32: premultiplied alpha),
//   filled with the background colour (or, for ARGB32 when asked, left
//   transparent). Pixel (0, 0) is the top-left one, y goes down, and the
//   canvas's device space is exactly the surface's pixel grid.
// - Drawing calls go through the base class (state, mapping, clipping) and
//   land in the six primitives, which paint at once. Nothing is deferred:
//   Pixel(), ToBitmap() and Surface() see everything drawn so far.
// - Text is drawn with the faces the font layer resolves (FontSystem):
//   the same file and face index, the same metrics and whole-pixel
//   advances, rendered anti-aliased by FreeType through cairo-ft.
// - Single-threaded: one canvas belongs to one thread. Several canvases may
//   draw on several threads at once.
// - Throws RasterError when the surface cannot be made; drawing calls never
//   throw for odd arguments (they draw what GDI would, or nothing) but may
//   throw FontError when no font can be found at all.
//
// GDI conventions kept (in device pixels, after the mapping):
// - Coordinates are rounded to whole device pixels before drawing, as GDI
//   does. Under a rotating or shearing transform, boxes (shapes, blits,
//   text rectangles) are drawn through the transform instead, without the
//   pixel rules below.
// - Rectangles are right/bottom exclusive: PatBlt(0, 0, 10, 10) and a
//   FillRect of {0, 0, 10, 10} cover pixels 0..9. Rectangle(0, 0, 10, 10)
//   with a one-pixel pen puts its outline on pixels 0 and 9; with the null
//   pen its interior covers 0..8 (one pixel less on the right and bottom).
//   Ellipses, round rectangles, chords and pies use the same box.
// - Pens are centred on the outline, which runs through pixel centres: a
//   one-pixel line is exactly one pixel wide, not two half-covered ones.
//   A line, polyline or LineTo covers its first point and stops before its
//   last one (GDI's excluded end pixel); polygon outlines are closed, so a
//   square from (0, 0) to (10, 10) covers pixels 0..10.
// - Polygon interiors are filled up to, but not over, the right and bottom
//   edges, with the alternate or winding rule of the state.
// - PS_INSIDEFRAME pens of closed shapes stay inside the box. A width of 0
//   is one device pixel whatever the mapping; other widths scale with the
//   mapping and are rounded to whole pixels. Dashes of thin pens are
//   18/6 (dash), 3/3 (dot), 9/6/3/6 (dash-dot) and 9/3/3/3/3/3 (dash-dot-
//   dot) pixels; geometric pens use 3/1, 1/1, 3/1/1/1 and 3/1/1/1/1/1 pen
//   widths; a pen wider than one logical unit created without PS_GEOMETRIC
//   draws solid. With the OPAQUE background mode the gaps are painted in
//   the background colour.
// - Arcs, chords and pies run counter-clockwise as seen on the device,
//   from the start radial to the end radial; equal radials give the whole
//   ellipse.
// - Brush patterns and hatches are aligned on device pixel (0, 0). Hatches
//   are 8 x 8 pixels; their background is the background colour in OPAQUE
//   mode and left alone in TRANSPARENT mode. A BS_PATTERN bitmap's 0 bits
//   are the text colour and its 1 bits the background colour.
// - Text: the reference point is the current position with TA_UPDATECP;
//   TA_TOP/TA_BASELINE/TA_BOTTOM place it at the cell's top (ascent above
//   the baseline), the baseline or the cell's bottom (descent below it);
//   TA_LEFT/TA_CENTER/TA_RIGHT at the start, middle or end of the run's
//   advance. Glyph origins follow the dx array (ETO_PDY: dx/dy pairs) or,
//   without one, the font's whole-pixel advances; unrotated glyph origins
//   are rounded to whole pixels. ETO_OPAQUE fills the rectangle with the
//   background colour; the OPAQUE background mode fills the text cell
//   (advance by ascent + descent); ETO_CLIPPED clips the text to the
//   rectangle. Underline and strike-out come from the font's outline
//   metrics (top of the stroke, thickness at least one pixel). A simulated
//   bold draws every glyph twice, one pixel apart, as GDI's emboldening;
//   a simulated italic slants the glyphs by a fifth of the em. Escapement
//   turns the run counter-clockwise on the device; the world transform,
//   when it rotates, turns it too. Glyphs are never mirrored.
// - Clipping is the base state's device region, pixel-exact.
//
// Approximations and omissions:
// - Shapes and lines are anti-aliased by default (RasterOptions::antialias
//   turns it off, which gives GDI's hard edges); GDI's exact rasterisation
//   of diagonal lines and ellipses is not reproduced.
// - ROP2 mix modes: R2_COPYPEN, R2_BLACK, R2_WHITE, R2_NOP and R2_NOT are
//   exact; R2_XORPEN, R2_NOTXORPEN, R2_MASKPEN, R2_MERGEPEN, R2_MASKNOTPEN and
//   R2_MERGENOTPEN are blend operators that are exact for colour channels of
//   0 and 255; R2_NOTCOPYPEN paints the inverted pen colour; the remaining
//   four (R2_NOTMERGEPEN, R2_MASKPENNOT, R2_NOTMASKPEN, R2_MERGEPENNOT) paint
//   as R2_COPYPEN. Pattern and hatch brushes keep their colours under the
//   inverting mixes. Text ignores the mix mode, as in GDI.
// - Raster operations (PatBlt, StretchDIBits): every ternary ROP is exact,
//   bit by bit on the RGB channels, over the pixels whose centres lie in the
//   destination; a PatBlt ROP that needs a source takes black for it.
//   ARGB32 pixels touched by a ROP other than a plain copy become opaque.
// - StretchDIBits: nearest pixel for BLACKONWHITE, WHITEONBLACK and
//   COLORONCOLOR (GDI's row-merging of the first two is not copied),
//   filtered (bilinear, box-filtered when shrinking) for HALFTONE. A
//   32-bit bitmap's fourth byte is ignored. Source rectangles reaching
//   outside the bitmap repeat its edge pixels.
// - Text: no font fallback for characters the face lacks (its missing
//   glyph is drawn), no kerning, no right-to-left reordering
//   (ETO_RTLREADING, TA_RTLREADING are ignored), lfOrientation is taken to
//   be the escapement. Without a dx array TA_UPDATECP does not move the
//   current position (the base class measures nothing). Glyphs above 1024
//   pixels per em are filled as outlines.
// - Device coordinates are clamped to +-2^22 pixels, so that very distant
//   points cannot overflow the rasteriser's fixed-point numbers (a line to
//   such a point bends slightly off the surface, and its dashes may shift).
// - Dash patterns shorter than two pixels in all draw solid.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/error.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/canvas.h"

// Cairo's own declaration, so that users of Surface() need not see Cairo's
// headers to pass the pointer on.
typedef struct _cairo_surface cairo_surface_t;  // NOLINT(modernize-use-using)

namespace lumetra::gdi {

class FontSystem;

namespace detail {
struct RasterText;
class CairoContext;
}  // namespace detail

// The surface could not be made (size, memory).
class RasterError : public Error {
  public:
    using Error::Error;
};

enum class RasterFormat : std::uint8_t {
    Rgb24,   // opaque pixels
    Argb32,  // premultiplied alpha
};

struct RasterOptions {
    RasterFormat format = RasterFormat::Rgb24;
    ColorRef background = RGB(255, 255, 255);
    // ARGB32 only: start fully transparent instead of the background colour.
    bool transparent = false;
    int pixelsPerInch = 96;
    // Anti-aliased edges for shapes and lines (text is anti-aliased unless
    // its font asks for NONANTIALIASED_QUALITY).
    bool antialias = true;
    // The fonts to draw with; nullptr: FontSystem::Instance(). Must outlive
    // the canvas.
    FontSystem* fonts = nullptr;
};

class RasterCanvas final : public Canvas {
  public:
    // Sizes up to kMaxSide pixels a side and Bitmap::kMaxBytes of pixels.
    static constexpr int kMaxSide = 32767;

    explicit RasterCanvas(gdi::Size size, const RasterOptions& options = {});
    // The same, painting over the pixels of `previous` when it has the same
    // size and format (a page after a page saves making and clearing a new
    // surface); `previous` is left without pixels and may only be destroyed.
    RasterCanvas(gdi::Size size, const RasterOptions& options, RasterCanvas&& previous);
    ~RasterCanvas() override;

    int Width() const { return size_.cx; }
    int Height() const { return size_.cy; }
    RasterFormat Format() const { return options_.format; }

    // The colour of a pixel (unpremultiplied). Throws RasterError outside.
    ColorRef Pixel(int x, int y) const;
    // Its alpha, 255 for RGB24 surfaces. Throws RasterError outside.
    std::uint8_t Alpha(int x, int y) const;

    // The picture as a top-down bitmap of 24 or 32 bits per pixel (other
    // depths throw BitmapError). The 32-bit form carries the alpha in its
    // fourth byte for ARGB32 surfaces and 0 for RGB24 ones; colours are
    // unpremultiplied.
    Bitmap ToBitmap(int bitsPerPixel = 24) const;

    // The Cairo surface itself, for writers that read it directly: flushed,
    // owned by the canvas. Whoever writes into it must call
    // cairo_surface_mark_dirty before the canvas draws again.
    cairo_surface_t* Surface() const;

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
    RasterCanvas(gdi::Size size, const RasterOptions& options, RasterCanvas* reused);
    void PaintBackground();
    // Applies the state's clip region to the context when it changed;
    // false when nothing can be drawn.
    bool PrepareClip();
    // The fonts of the selected logical font under the linear part
    // (xx yx; xy yy) of the device transform.
    const detail::RasterText& TextFont(double xx, double yx, double xy, double yy);
    // PatBlt's work on a logical rectangle, also StretchDIBits's when its
    // operation ignores the source.
    void PatternBlt(double left, double top, double right, double bottom, std::uint8_t rop);
    // Runs a ternary raster operation over the device pixels whose centres
    // lie in the logical rectangle.
    void RopPixels(double left, double top, double right, double bottom, std::uint8_t rop,
                   const void* sourceBits, int sourceStride, Rect sourceBox);

    gdi::Size size_;
    RasterOptions options_;
    FontSystem* fonts_;
    std::unique_ptr<detail::CairoContext> cairo_;
    bool clipDirty_ = true;
    bool clipEmpty_ = false;
    std::vector<Rect> clipRects_;  // the clip region within the surface

    // Fonts realised for a logical font under a device transform, the
    // last one used first.
    std::vector<std::unique_ptr<detail::RasterText>> textFonts_;
};

}  // namespace lumetra::gdi
