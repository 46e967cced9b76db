#include "platform/gdi/detail/raster_cairo.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <utility>

namespace lumetra::gdi::detail {

namespace {

constexpr int kMaxPixelsPerEm = 16384;  // the font layer's limit
constexpr double kOutlineEm = 1024;     // above this glyphs are filled as paths
// A simulated italic slants by a fifth of the height, about 11 degrees.
constexpr double kItalicShear = 0.2;

}  // namespace

CairoContext::CairoContext(SurfacePtr surface, bool antialias)
    : surface_(std::move(surface)), antialias_(antialias) {
    data_ = cairo_image_surface_get_data(surface_.get());
    stride_ = cairo_image_surface_get_stride(surface_.get());
    Make();
}

void CairoContext::Make() {
    cr_.reset(cairo_create(surface_.get()));
    if (!antialias_) cairo_set_antialias(cr_.get(), CAIRO_ANTIALIAS_NONE);
}

std::uint32_t* CairoContext::Row(int y) const {
    // Cairo's image rows are 4-byte aligned words.
    return reinterpret_cast<std::uint32_t*>(data_ + static_cast<std::ptrdiff_t>(y) * stride_);
}

bool CairoContext::RenewIfBroken() {
    if (cairo_status(cr_.get()) == CAIRO_STATUS_SUCCESS) return false;
    Make();
    return true;
}

FontFacePtr CairoFontFace(const std::string& file, int index) {
    // Faces live as long as the process: Cairo keeps its own caches of the
    // scaled fonts made from them.
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, FontFacePtr> faces;
    std::lock_guard lock(mutex);
    auto& slot = faces[{file, index}];
    // A face that a failed scaled font left in Cairo's (sticky) error state
    // is replaced; Cairo abandons such faces too.
    if (slot && cairo_font_face_status(slot.get()) != CAIRO_STATUS_SUCCESS) slot.reset();
    if (!slot) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
        FcPatternAddInteger(pattern, FC_INDEX, index);
        FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
        FcPatternAddBool(pattern, FC_HINTING, FcTrue);
        FcPatternAddInteger(pattern, FC_RGBA, FC_RGBA_NONE);
        FontFacePtr face(cairo_ft_font_face_create_for_pattern(pattern));
        FcPatternDestroy(pattern);
        if (!face || cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) {
            faces.erase({file, index});
            return nullptr;
        }
        slot = std::move(face);
    }
    return FontFacePtr(cairo_font_face_reference(slot.get()));
}

std::unique_ptr<RasterText> MakeRasterText(FontSystem& fonts, const LogFont& logFont, double xx,
                                           double yx, double xy, double yy) {
    auto t = std::make_unique<RasterText>();
    t->logFont = logFont;
    t->xx = xx;
    t->yx = yx;
    t->xy = xy;
    t->yy = yy;

    // The font at the device's size: GDI realises a font in device pixels,
    // so the advances and metrics are whole device pixels.
    const std::shared_ptr<const Font> logical = fonts.CreateFont(logFont);
    const double sx = std::hypot(xx, yx);
    const double sy = std::hypot(xy, yy);
    const double em = std::round(logical->PixelsPerEm() * sy);
    const int ppem = std::isfinite(em) ? static_cast<int>(std::clamp(em, 1.0, 16384.0)) : 1;
    LogFont device = logFont;
    device.height = -ppem;
    if (logFont.width != 0) {
        const double w = std::round(std::abs(static_cast<double>(logFont.width)) * sx);
        device.width = std::isfinite(w) ? static_cast<std::int32_t>(std::clamp(w, 1.0, 1e6)) : 1;
    }
    t->font = ppem == logical->PixelsPerEm() && device.width == logFont.width
                  ? logical
                  : fonts.CreateFont(device);
    const Font& font = *t->font;

    double widthScale = sy > 0 ? sx / sy : 1.0;
    if (logFont.width != 0 && font.Metrics().tmAveCharWidth > 0)
        widthScale = static_cast<double>(device.width) / font.Metrics().tmAveCharWidth;
    if (!std::isfinite(widthScale) || widthScale <= 0) widthScale = 1;
    t->advanceScale = widthScale;

    // Escapement: counter-clockwise on the device, in tenths of a degree.
    const double angle = std::fmod(static_cast<double>(logFont.escapement), 3600.0) / 10.0 *
                         std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const auto turn = [&](double x, double y) { return std::pair{x * c + y * s, -x * s + y * c}; };
    std::tie(t->exX, t->exY) = turn(xx, yx);
    std::tie(t->eyX, t->eyY) = turn(xy, yy);
    const double length = std::hypot(t->exX, t->exY);
    if (length > 0 && std::isfinite(length)) {
        t->alongX = t->exX / length;
        t->alongY = t->exY / length;
    }
    if (std::abs(t->alongX - 1) < 1e-9 && std::abs(t->alongY) < 1e-9) {
        t->alongX = 1;
        t->alongY = 0;
        t->upright = true;
    } else {
        t->upright = false;
    }
    t->downX = -t->alongY;
    t->downY = t->alongX;

    const TextMetric& tm = font.Metrics();
    const OutlineTextMetric& otm = font.OutlineMetrics();
    t->ascent = tm.tmAscent;
    t->descent = tm.tmDescent;
    t->underlineTop = -otm.otmsUnderscorePosition;
    t->underlineSize = std::max(1, otm.otmsUnderscoreSize);
    t->strikeTop = -otm.otmsStrikeoutPosition;
    t->strikeSize = std::max(
        1, static_cast<int>(std::min<std::uint32_t>(otm.otmsStrikeoutSize, kMaxPixelsPerEm)));

    FontFacePtr face = CairoFontFace(font.FilePath(), font.FaceIndex());
    if (!face) return t;
    // FreeType takes sizes up to the font layer's limit; a width far out of
    // proportion is cut to it.
    const double emY = ppem;
    const double emX =
        std::clamp(ppem * widthScale, 1.0 / 64, static_cast<double>(kMaxPixelsPerEm));
    const double shear = font.SimulatedItalic() ? kItalicShear : 0.0;
    cairo_matrix_t fontMatrix;
    cairo_matrix_init(&fontMatrix, emX * t->alongX, emX * t->alongY,
                      emY * t->downX - shear * emY * t->alongX,
                      emY * t->downY - shear * emY * t->alongY, 0, 0);
    cairo_matrix_t ctm;
    cairo_matrix_init_identity(&ctm);
    std::unique_ptr<cairo_font_options_t, CairoDeleter> options(cairo_font_options_create());
    t->antialiased = logFont.quality != NONANTIALIASED_QUALITY;
    cairo_font_options_set_antialias(options.get(),
                                     t->antialiased ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    // Light vertical hinting keeps upright stems and baselines crisp; turned
    // glyphs are left as drawn. Glyphs without grey pixels need the full
    // hinting, whose dropout control keeps thin strokes from vanishing.
    cairo_font_options_set_hint_style(options.get(), !t->upright      ? CAIRO_HINT_STYLE_NONE
                                                     : t->antialiased ? CAIRO_HINT_STYLE_SLIGHT
                                                                      : CAIRO_HINT_STYLE_FULL);
    ScaledFontPtr scaled(cairo_scaled_font_create(face.get(), &fontMatrix, &ctm, options.get()));
    if (scaled && cairo_scaled_font_status(scaled.get()) == CAIRO_STATUS_SUCCESS &&
        cairo_font_face_status(face.get()) == CAIRO_STATUS_SUCCESS) {
        t->scaled = std::move(scaled);
        t->outlines = std::max(emX, emY) > kOutlineEm;
    }
    return t;
}

}  // namespace lumetra::gdi::detail
