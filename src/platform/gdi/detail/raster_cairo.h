#pragma once
// The Cairo side of the raster canvas: owning handles, the drawing context
// on the canvas's surface, the process-wide cache of cairo-ft font faces
// and the fonts a text run is drawn with.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/font_system.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/log_font.h"

namespace lumetra::gdi::detail {

struct CairoDeleter {
    void operator()(cairo_t* p) const { cairo_destroy(p); }
    void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
    void operator()(cairo_font_face_t* p) const { cairo_font_face_destroy(p); }
    void operator()(cairo_scaled_font_t* p) const { cairo_scaled_font_destroy(p); }
    void operator()(cairo_font_options_t* p) const { cairo_font_options_destroy(p); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoDeleter>;
using FontFacePtr = std::unique_ptr<cairo_font_face_t, CairoDeleter>;
using ScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, CairoDeleter>;

// The surface and a drawing context on it. A context that fell into an
// error state (Cairo's errors stick) is replaced by Renew(); the caller
// then sets its clip again.
class CairoContext {
  public:
    CairoContext(SurfacePtr surface, bool antialias);

    cairo_t* Get() const { return cr_.get(); }
    cairo_surface_t* Surface() const { return surface_.get(); }
    // The pixel words, after a flush; rows Stride() bytes apart.
    std::uint32_t* Row(int y) const;
    int Stride() const { return stride_; }
    // True when the context was replaced.
    bool RenewIfBroken();

  private:
    void Make();

    SurfacePtr surface_;
    CairoPtr cr_;
    unsigned char* data_ = nullptr;
    int stride_ = 0;
    bool antialias_ = true;
};

// A new reference to the cairo-ft face of a font file (one per file and
// face index for the whole process), hinted lightly and anti-aliased in
// grey; nullptr when Cairo cannot use the file.
FontFacePtr CairoFontFace(const std::string& file, int index);

// A logical font realised for one device transform: the font at its
// device size and the scaled Cairo font that draws its glyphs along the
// run's baseline.
struct RasterText {
    // What the entry was made for.
    LogFont logFont;
    double xx = 1, yx = 0, xy = 0, yy = 1;  // the linear part of the transform

    std::shared_ptr<const Font> font;  // at the device's pixel em
    ScaledFontPtr scaled;              // null when Cairo cannot draw the face
    bool outlines = false;             // too large for the glyph cache: fill paths
    bool antialiased = true;           // false: NONANTIALIASED_QUALITY, every pixel in or out

    // Device vectors of one logical unit along x and y, turned by the
    // escapement: where dx (and ETO_PDY dy) values move the pen.
    double exX = 1, exY = 0, eyX = 0, eyY = 1;
    // Unit vectors along the baseline and from it towards the descent.
    double alongX = 1, alongY = 0, downX = 0, downY = 1;
    bool upright = true;      // along is (1, 0): glyph origins snap to pixels
    double advanceScale = 1;  // device font advances -> device pixels
    int ascent = 0, descent = 0;
    int underlineTop = 0, underlineSize = 1;  // below the baseline, pixels
    int strikeTop = 0, strikeSize = 1;        // below the baseline (negative: above)
};

// Makes the entry for a logical font under the linear map (xx yx; xy yy)
// of logical to device vectors.
std::unique_ptr<RasterText> MakeRasterText(FontSystem& fonts, const LogFont& logFont, double xx,
                                           double yx, double xy, double yy);

}  // namespace lumetra::gdi::detail
