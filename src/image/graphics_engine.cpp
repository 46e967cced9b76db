/*
 * Renders document pages to raster images and writes one file or stream chunk per page. Between
 * BeginPage and EndPage each Render call draws onto an EMF recording of the page at unscaled size.
 * EndPage plays that recording onto a RasterCanvas scaled by ScaleX and ScaleY and passes the
 * pixels to the subclass's EncodePage. Encoding runs either inline or on std::async workers, at
 * most one page per usable CPU; pending_ is drained oldest first so files come out in page order,
 * and a finished raster is kept in spare_ for reuse. BeginDocument and EndDocument bracket the
 * pages and clear or drain that queue.
 */
#include "image/graphics_engine.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <future>

#include "engine/errors.h"
#include "image/detail/surface.h"
#include "platform/color.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/log_font.h"
#include "platform/gdi/raster_canvas.h"

namespace lumetra::image {

using engine::RoundToInt;
using engine::TBrush;
using engine::TBrushStyle;
using engine::TgtPoint;
using engine::ToColorRef;
using engine::TPen;

namespace {

// These are the GDI raster operations DrawMasked uses: destination AND source, then destination OR
// source.
constexpr std::uint32_t kSrcAnd = 0x008800C6;
constexpr std::uint32_t kSrcPaint = 0x00EE0086;
// lfOutPrecision: TrueType outlines only.
constexpr std::uint8_t kOutTrueTypeOnly = 7;

gdi::Point Pt(double x, double y) {
    return {RoundToInt(x), RoundToInt(y)};
}

std::vector<gdi::Point> Points(std::span<const TgtPoint> points) {
    std::vector<gdi::Point> out;
    out.reserve(points.size());
    for (const TgtPoint& p : points) out.push_back(Pt(p.X, p.Y));
    return out;
}

gdi::GdiHandle MakeBrush(gdi::Canvas& canvas, const TBrush& brush) {
    // A clear brush becomes the stock null brush, which must not be deleted; WithPenAndBrush
    // checks IsStock for that reason.
    if (brush.Style == TBrushStyle::bsClear) {
        return gdi::Canvas::GetStockObject(gdi::StockObject::NullBrush);
    }
    gdi::LogBrush lb;
    lb.color = ToColorRef(brush.Color);
    // A pattern bitmap takes precedence over the style. A hatch index is the style's offset from
    // bsHorizontal, so the hatched styles must follow it in GDI's hatch order.
    if (brush.Bitmap) {
        lb.style = gdi::BS_DIBPATTERNPT;
        lb.pattern = brush.Bitmap;
    } else if (brush.Style == TBrushStyle::bsSolid) {
        lb.style = gdi::BS_SOLID;
    } else {
        lb.style = gdi::BS_HATCHED;
        lb.hatch = static_cast<std::uint32_t>(brush.Style) -
                   static_cast<std::uint32_t>(TBrushStyle::bsHorizontal);
    }
    return canvas.CreateBrush(lb);
}

// A picture at dest (logical): bitmaps stretched, metafiles played.
void DrawPicture(gdi::Canvas& canvas, const engine::TGraphic& picture, const gdi::Rect& dest) {
    if (const gdi::Bitmap* b = picture.AsBitmap()) {
        // An empty bitmap draws nothing, and so does a picture that is neither a bitmap nor a
        // metafile.
        if (b->IsEmpty()) return;
        canvas.StretchDIBits(dest.left, dest.top, dest.Width(), dest.Height(), 0, 0, b->Width(),
                             b->Height(), *b, gdi::SRCCOPY);
    } else if (const engine::TgtMetafile* m = picture.AsMetafile()) {
        const gdi::EmfReader reader(m->Bytes());
        gdi::EmfPlayer(reader).Play(canvas, dest);
    }
}

// Draws the pixels of `bitmap` for which opaque(x, y) holds at (x, y), the
// rest left as it is: an AND with a mask that is black where the picture
// goes, then an OR with the picture blacked out elsewhere. Both raster
// operations are exact, so nothing around the picture changes.
template <class Opaque>
void DrawMasked(gdi::Canvas& canvas, const gdi::Bitmap& bitmap, int x, int y, Opaque opaque) {
    const int w = bitmap.Width(), h = bitmap.Height();
    // Opaque pixels keep mask index 0 (black) and take their colour. The others get mask index 1
    // (white) and stay black in the colour bitmap, so the AND keeps the page there and the OR adds
    // nothing.
    gdi::Bitmap mask(w, h, 1);  // palette: 0 black, 1 white
    gdi::Bitmap colour(w, h, 24);
    for (int py = 0; py < h; ++py) {
        auto out = colour.Row(py);
        for (int px = 0; px < w; ++px) {
            if (opaque(px, py)) {
                const gdi::ColorRef c = bitmap.GetPixel(px, py);
                // ColorRef holds red in its low byte, while 24-bit DIB rows store blue first, so
                // the bytes are swapped into place.
                out[px * 3] = static_cast<std::uint8_t>(c >> 16);
                out[px * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
                out[px * 3 + 2] = static_cast<std::uint8_t>(c);
            } else {
                mask.SetIndex(px, py, 1);
            }
        }
    }
    canvas.StretchDIBits(x, y, w, h, 0, 0, w, h, mask, kSrcAnd);
    canvas.StretchDIBits(x, y, w, h, 0, 0, w, h, colour, kSrcPaint);
}

// The side of the one-bit threshold a colour falls on.
bool IsLightColor(gdi::ColorRef c) {
    // Reorders the 0x00BBGGRR ColorRef into the surface's 0x00RRGGBB before applying the shared
    // threshold: RGB(200, 200, 200) weighs 200000 against 128000 and counts as light.
    return detail::IsLight(((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
}

// Cumulative rounding keeps a long run of fractional advances from
// drifting away from where the layout put its characters.
std::vector<int> WholePixelAdvances(const std::vector<double>& advances) {
    // Example: advances of 2.4, 2.4 and 2.4 sum to 2.4, 4.8 and 7.2, which round to 2, 5 and 7. So
    // dx is 2, 3, 2 and the run ends at 7, not at the 6 that rounding each advance alone would
    // give.
    std::vector<int> dx(advances.size());
    double sum = 0;
    int placed = 0;
    for (std::size_t i = 0; i < advances.size(); ++i) {
        sum += advances[i];
        const int end = RoundToInt(sum);
        dx[i] = end - placed;
        placed = end;
    }
    return dx;
}

}  // namespace

TgtCustomGraphicsEngine::TgtCustomGraphicsEngine(
    std::unique_ptr<engine::TgtPreferences> preferences)
    : TgtCustomDocumentEngine(std::move(preferences)) {}

struct TgtCustomGraphicsEngine::PendingPage {
    int pageNo = 0;
    // The page owns its raster until it is finished; the page's encoder reads this canvas by
    // reference.
    std::unique_ptr<gdi::RasterCanvas> raster;
    // Declared last, so destroyed first: a page dropped unfinished (a
    // failed document) is waited for before its canvas goes.
    std::future<std::vector<std::uint8_t>> bytes;
};

namespace {

// The CPUs this process may run on (taskset and cgroups' cpusets count, the
// machine's total does not).
int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the affinity cannot be read, one CPU is assumed, which makes EndPage encode inline.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace

TgtCustomGraphicsEngine::~TgtCustomGraphicsEngine() {
    // A worker calls this object's virtual EncodePage, so it must end before members are
    // destroyed. A subclass that encodes from its own members also waits in its own destructor, as
    // TgtBMPEngine does.
    WaitForEncoding();
}

void TgtCustomGraphicsEngine::WaitForEncoding() {
    for (const auto& page : pending_) {
        // Futures already taken by FinishPendingPage are no longer valid and are skipped; waiting
        // does not rethrow an encoder's error.
        if (page->bytes.valid()) page->bytes.wait();
    }
}

double TgtCustomGraphicsEngine::ResolutionX() const {
    // The floor of 1 keeps a zero or negative scale from giving a resolution of zero.
    return std::max(1.0, PixelsPerInch() * ScaleX);
}

double TgtCustomGraphicsEngine::ResolutionY() const {
    return std::max(1.0, PixelsPerInch() * ScaleY);
}

namespace {

// Example: 96 per inch is 3779.5 per metre, which rounds to 3780.
std::int32_t PerMetre(double perInch) {
    // The scale is at most a few hundred; the clamp only keeps a runaway
    // one from overflowing.
    return static_cast<std::int32_t>(std::lround(std::min(perInch / 0.0254, 2e9)));
}

}  // namespace

std::int32_t TgtCustomGraphicsEngine::PixelsPerMetreX() const {
    return PerMetre(ResolutionX());
}

std::int32_t TgtCustomGraphicsEngine::PixelsPerMetreY() const {
    return PerMetre(ResolutionY());
}

void TgtCustomGraphicsEngine::BeginDocument() {
    // Clearing pending_ destroys pages still being encoded, each one waiting for its worker; their
    // bytes and errors are dropped.
    pending_.clear();
    canvas_.reset();
}

// Pages are finished oldest first. An encoder's error propagates out of FinishPendingPage and
// leaves the later pages queued.
void TgtCustomGraphicsEngine::EndDocument() {
    while (!pending_.empty()) FinishPendingPage();
    canvas_.reset();
    spare_.reset();
}

void TgtCustomGraphicsEngine::FinishPendingPage() {
    if (pending_.empty()) return;
    const std::unique_ptr<PendingPage> page = std::move(pending_.front());
    pending_.pop_front();
    // The queue entry is already removed, so a thrown error discards this page and its raster.
    const std::vector<std::uint8_t> bytes = page->bytes.get();  // rethrows
    // The raster goes to spare_ before writing, so the next EndPage can reuse its storage.
    spare_ = std::move(page->raster);
    WritePage(bytes, page->pageNo);
}

// ---------------------------------------------------------------------------
// Pages

void TgtCustomGraphicsEngine::BeginPage() {
    const engine::TgtPageItem* page = CurrentPageItem();
    // Without a current page item the document's default page settings apply; both sizes are at
    // least one pixel.
    const engine::TgtPageSettings& settings = page ? page->Settings : Page();
    pageWidth_ = std::max(1, RoundToInt(settings.WidthPx()));
    pageHeight_ = std::max(1, RoundToInt(settings.HeightPx()));
    // The page is recorded at unscaled size; EndPage applies ScaleX and ScaleY when it plays the
    // recording.
    canvas_ = std::make_unique<gdi::EmfRecorder>(gdi::Rect{0, 0, pageWidth_, pageHeight_});
    // Characters the chosen face lacks come from a face that has them, as
    // in every other writer.
    canvas_->EnableFontLinking(gdi::FontSystem::Instance());
    // The background is drawn first so every item of the page lands on top of it.
    DrawBackground();
}

void TgtCustomGraphicsEngine::DrawBackground() {
    gdi::Canvas& c = *canvas_;
    // The background colour is the raster's own: the page's pixels start
    // with it (EndPage).
    if (!BackgroundImage) return;
    const engine::TGraphic& picture = *BackgroundImage;
    const int w = picture.Width(), h = picture.Height();
    if (w <= 0 || h <= 0) return;
    using engine::TgtBackgroundDisplayType;
    const TgtBackgroundDisplayType type = BackgroundImageDisplayType;
    if (type == TgtBackgroundDisplayType::dtTile) {
        // Tiles start at the top-left corner, one every picture width and height, as long as a
        // tile starts inside the page.
        for (int y = 0; y < pageHeight_; y += h) {
            for (int x = 0; x < pageWidth_; x += w) DrawPicture(c, picture, {x, y, x + w, y + h});
        }
        return;
    }
    // Display types not named below keep 0 for that axis.
    int x = 0, y = 0;
    switch (type) {
        case TgtBackgroundDisplayType::dtTopCenter:
        case TgtBackgroundDisplayType::dtCenter:
        case TgtBackgroundDisplayType::dtBottomCenter:
            x = (pageWidth_ - w) / 2;  // truncated toward zero
            break;
        case TgtBackgroundDisplayType::dtTopRight:
        case TgtBackgroundDisplayType::dtCenterRight:
        case TgtBackgroundDisplayType::dtBottomRight:
            x = pageWidth_ - w;
            break;
        default:
            break;
    }
    switch (type) {
        case TgtBackgroundDisplayType::dtCenterLeft:
        case TgtBackgroundDisplayType::dtCenter:
        case TgtBackgroundDisplayType::dtCenterRight:
            // Example: a 700-high picture on a 600-high page gives (600 - 700) / 2 = -50, so it
            // overhangs the top and bottom edges equally.
            y = (pageHeight_ - h) / 2;
            break;
        case TgtBackgroundDisplayType::dtBottomLeft:
        case TgtBackgroundDisplayType::dtBottomCenter:
        case TgtBackgroundDisplayType::dtBottomRight:
            y = pageHeight_ - h;
            break;
        default:
            break;
    }
    DrawPicture(c, picture, {x, y, x + w, y + h});
}

void TgtCustomGraphicsEngine::EndPage() {
    if (!canvas_) return;
    // Finishing ends the recording, and dropping canvas_ makes later Render calls do nothing until
    // the next BeginPage.
    const std::vector<std::uint8_t> emf = canvas_->Finish();
    canvas_.reset();
    TgtCustomDocumentEngine::EndPage();

    // Example: an 800-pixel page at ScaleX 1.5 becomes 1200 pixels wide; PixelsPerInch is passed
    // unscaled.
    const int width = std::max(1, RoundToInt(pageWidth_ * ScaleX));
    const int height = std::max(1, RoundToInt(pageHeight_ * ScaleY));
    gdi::RasterOptions options;
    options.pixelsPerInch = PixelsPerInch();
    options.background = ToColorRef(BackgroundColor);
    // One-bit pages get no antialiasing, so no grey edge pixels are left for the encoder's
    // black-or-white cut.
    options.antialias = !OneBitPage();
    const gdi::Size size{width, height};
    // Reuses the storage of the last finished raster, if there is one, for the new page.
    auto raster = spare_ ? std::make_unique<gdi::RasterCanvas>(size, options, std::move(*spare_))
                         : std::make_unique<gdi::RasterCanvas>(size, options);
    spare_.reset();
    const gdi::EmfReader reader(emf);
    // Playing the recording into the full raster rectangle stretches it from unscaled to scaled
    // size.
    gdi::EmfPlayer(reader).Play(*raster, gdi::Rect{0, 0, width, height});

    // One page is encoded aside per CPU at most; the oldest goes out first,
    // so files are written in page order.
    static const int cpus = UsableCpus();
    // cpus is read once per process. With a single CPU or EncodeAside off, the page is encoded and
    // written inline and its raster is kept as the spare.
    if (!EncodeAside || cpus < 2) {
        WritePage(EncodePage(*raster), CurrentPage());
        spare_ = std::move(raster);
        return;
    }
    while (static_cast<int>(pending_.size()) >= cpus) FinishPendingPage();
    // At this point the oldest pages have been finished until fewer than cpus remain: with 4 CPUs,
    // a fifth page first waits for page 1 to be encoded and written.
    auto page = std::make_unique<PendingPage>();
    page->pageNo = CurrentPage();
    page->raster = std::move(raster);
    // The lambda holds a reference to the raster owned by this PendingPage, which keeps it until
    // FinishPendingPage takes it.
    page->bytes = std::async(std::launch::async,
                             [this, &canvas = *page->raster] { return EncodePage(canvas); });
    pending_.push_back(std::move(page));
}

void TgtCustomGraphicsEngine::WritePage(std::span<const std::uint8_t> bytes, int pageNo) {
    // With a user stream, every page's bytes go into that one stream, one after another.
    if (Preferences().OutputToUserStream && UserStream != nullptr) {
        UserStream->Write(bytes);
        return;
    }
    std::string path;
    if (OnNeedFileName) {
        // The handler may rename the file: for FileName() "out" and page 3 it receives "out3", and
        // the extension is added after its answer.
        std::string name = FileName() + std::to_string(pageNo);
        OnNeedFileName(*this, name, pageNo);
        path = name + "." + FileExtension();
    } else {
        path = OutputFilePath(pageNo);
    }
    const std::unique_ptr<engine::TgtOutputFile> file = CreateOutputFile(path);
    file->Write(bytes);
    file->Commit();
}

// ---------------------------------------------------------------------------
// Text and pictures

void TgtCustomGraphicsEngine::RenderText(const engine::TgtTextItem& item) {
    if (!canvas_ || item.Lines.empty()) return;
    // Only the first line is drawn. Variables are expanded only when a "<%" marker is present, and
    // a trailing CRLF is dropped.
    std::u16string text = item.Lines.front();
    if (text.find(u"<%") != std::u16string::npos) text = ExpandVariables(text, true);
    if (text.ends_with(u"\r\n")) text.resize(text.size() - 2);
    if (text.empty()) return;

    gdi::Canvas& c = *canvas_;
    gdi::LogFont lf = gdi::LogFontFromDesc(item.Font, PixelsPerInch());
    const bool rotated = item.Rotation % 360 != 0;
    if (!item.Clipped) {
        // Escapement is in tenths of a degree, so 90 becomes 900. Clipped text keeps the
        // escapement LogFontFromDesc gave, while rotated text is limited to TrueType outlines.
        lf.escapement = lf.orientation = (item.Rotation % 360) * 10;
        lf.outPrecision = kOutTrueTypeOnly;
    }
    const TBrush& brush = item.Brush;
    gdi::ColorRef color = ToColorRef(item.Font.Color);
    // On a one-bit page the text is black or white depending on what lies behind it. That is the
    // brush when it paints a background (a solid brush, or any non-clear brush when the text is
    // rotated, unless its colour is the window colour); otherwise it is the page background.
    if (OneBitPage()) {
        lf.quality = gdi::NONANTIALIASED_QUALITY;
        const bool onBrush = brush.Style != TBrushStyle::bsClear &&
                             (brush.Style == TBrushStyle::bsSolid || rotated) &&
                             ToColorRef(brush.Color) != ToColorRef(platform::clWindow);
        const gdi::ColorRef behind = ToColorRef(onBrush ? brush.Color : BackgroundColor);
        color = IsLightColor(behind) ? gdi::RGB(0, 0, 0) : gdi::RGB(255, 255, 255);
    }
    const gdi::GdiHandle font = c.CreateFont(lf);
    c.SelectObject(font);
    c.SetTextColor(color);
    c.SetTextAlign(gdi::TA_TOP | gdi::TA_LEFT);

    const int x = RoundToInt(item.X), y = RoundToInt(item.Y);
    // These background cases mirror onBrush above: the window colour counts as no background, and
    // a rotated hatched brush is painted as its solid colour.
    if (brush.Style == TBrushStyle::bsClear) {
        // A clear brush paints nothing behind the text, whatever its colour.
        c.SetBkMode(gdi::TRANSPARENT);
    } else if (brush.Style == TBrushStyle::bsSolid || rotated) {
        const gdi::ColorRef back = ToColorRef(brush.Color);
        if (back == ToColorRef(platform::clWindow)) {
            c.SetBkMode(gdi::TRANSPARENT);
        } else {
            c.SetBkMode(gdi::OPAQUE);
            c.SetBkColor(back);
        }
    } else {
        // A hatched background: the text's box filled with the hatch.
        const gdi::Size extent = TextExtent(text, item.Font);
        // The hatch fills the unrotated text box at (x, y), which is why only text that is not
        // rotated reaches this branch.
        const gdi::GdiHandle hatch = MakeBrush(c, brush);
        c.FillRect({x, y, x + extent.cx, y + extent.cy}, hatch);
        c.DeleteObject(hatch);
        c.SetBkMode(gdi::TRANSPARENT);
    }

    std::vector<int> dx;
    // Per-character advances are used only when there is one per UTF-16 unit of the text being
    // drawn; otherwise the font's own spacing applies.
    if (item.CharAdvances.size() == text.size()) dx = WholePixelAdvances(item.CharAdvances);
    const int* advances = dx.empty() ? nullptr : dx.data();
    if (item.Clipped) {
        const gdi::Rect clip{RoundToInt(item.ClipRect.Left), RoundToInt(item.ClipRect.Top),
                             RoundToInt(item.ClipRect.Right), RoundToInt(item.ClipRect.Bottom)};
        c.ExtTextOutW(x, y, gdi::ETO_CLIPPED, &clip, text, advances);
    } else {
        c.ExtTextOutW(x, y, 0, nullptr, text, advances);
    }
    // The font is deselected before it is deleted, because GDI does not delete an object that is
    // still selected.
    c.SelectObject(gdi::Canvas::GetStockObject(gdi::StockObject::SystemFont));
    c.DeleteObject(font);
}

void TgtCustomGraphicsEngine::RenderImage(engine::TgtImageItem& item) {
    if (!canvas_) return;
    const engine::TgtPictureBitmap picture = PictureToBitmap(item);
    const gdi::Bitmap& bitmap = picture.Bitmap;
    if (bitmap.IsEmpty()) return;
    gdi::Canvas& c = *canvas_;
    const int w = bitmap.Width(), h = bitmap.Height();

    // The frame lies outside the picture, one pen width on each framed side.
    const engine::TgtFrame& frame = item.Frame;
    // Each frame side takes at least one pixel, even with a zero-width pen.
    const bool framed = item.ImageSettings.DrawFrame && frame.Any();
    const int pw = std::max(item.Pen.Width, 1);
    const int left = framed && frame.DrawLeft ? pw : 0;
    const int top = framed && frame.DrawTop ? pw : 0;
    const int right = framed && frame.DrawRight ? pw : 0;
    const int bottom = framed && frame.DrawBottom ? pw : 0;

    const int angle = item.ImageSettings.Rotation % 360;
    // ox, oy is the frame's outer top-left corner; the picture sits left and top pixels further
    // in, at px, py.
    int ox = RoundToInt(item.X) - left, oy = RoundToInt(item.Y) - top;
    if (angle != 0) {
        // Turned counter-clockwise about the picture's top-left corner,
        // as the PDF writer turns it.
        const double a = angle * 3.14159265358979323846 / 180;
        c.SaveDC();
        // After this transform the origin is the frame's corner, so drawing starts at (0, 0);
        // RestoreDC at the end undoes the transform.
        c.SetWorldTransform({static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a)),
                             static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)),
                             static_cast<float>(ox), static_cast<float>(oy)});
        ox = oy = 0;
    }
    const int px = ox + left, py = oy + top;
    if (picture.TransparentColor) {
        const gdi::ColorRef key = *picture.TransparentColor;
        // Pixels equal to the transparent colour are skipped, so the page shows through them.
        DrawMasked(c, bitmap, px, py, [&](int x, int y) { return bitmap.GetPixel(x, y) != key; });
    } else {
        c.StretchDIBits(px, py, w, h, 0, 0, w, h, bitmap, gdi::SRCCOPY);
    }
    if (framed) {
        // Example: a 100 by 50 picture at (10, 10) with a 2-pixel frame on every side gives x0 =
        // y0 = 8, x1 = 112 and y1 = 62.
        const int x0 = ox, y0 = oy, x1 = px + w + right, y1 = py + h + bottom;
        // Each side half a pen width in from the frame's outer edge.
        const int inLow = pw / 2, inHigh = (pw - 1) / 2 + 1;
        engine::TPen pen = item.Pen;
        pen.Width = pw;
        WithPenAndBrush(pen, nullptr, [&](gdi::Canvas& k) {
            auto line = [&](int ax, int ay, int bx, int by) {
                k.MoveTo(ax, ay);
                k.LineTo(bx, by);
            };
            if (frame.DrawLeft) line(x0 + inLow, y0, x0 + inLow, y1);
            if (frame.DrawTop) line(x0, y0 + inLow, x1, y0 + inLow);
            if (frame.DrawRight) line(x1 - inHigh, y0, x1 - inHigh, y1);
            if (frame.DrawBottom) line(x0, y1 - inHigh, x1, y1 - inHigh);
        });
    }
    if (angle != 0) c.RestoreDC(-1);
}

void TgtCustomGraphicsEngine::RenderCustomItem(engine::TgtDocumentItem& item) {
    // Only metafile items are drawn, at the metafile's own width and height; other custom items
    // are ignored.
    auto* picture = dynamic_cast<TgtGfxMetafileItem*>(&item);
    if (!canvas_ || picture == nullptr) return;
    const int x = RoundToInt(picture->X), y = RoundToInt(picture->Y);
    const gdi::EmfReader reader(picture->Metafile.Bytes());
    gdi::EmfPlayer(reader).Play(
        *canvas_, {x, y, x + picture->Metafile.Width(), y + picture->Metafile.Height()});
}

// ---------------------------------------------------------------------------
// Shapes

void TgtCustomGraphicsEngine::WithPenAndBrush(const TPen& pen, const TBrush* brush,
                                              const std::function<void(gdi::Canvas&)>& draw) {
    if (!canvas_) return;
    gdi::Canvas& c = *canvas_;
    // The pen style's numeric value is passed to GDI as it is, and a negative width becomes 0.
    const gdi::GdiHandle p = c.CreatePen(static_cast<std::uint32_t>(pen.Style),
                                         std::max(pen.Width, 0), ToColorRef(pen.Color));
    const gdi::GdiHandle b =
        brush ? MakeBrush(c, *brush) : gdi::Canvas::GetStockObject(gdi::StockObject::NullBrush);
    c.SelectObject(p);
    c.SelectObject(b);
    // Transparent background mode keeps the gaps of dashed pens and hatches from being filled.
    c.SetBkMode(gdi::TRANSPARENT);
    draw(c);
    // Stock objects are selected first so that ours are no longer selected when they are deleted;
    // a stock brush from MakeBrush is never deleted.
    c.SelectObject(gdi::Canvas::GetStockObject(gdi::StockObject::BlackPen));
    // After a filled shape the brush goes back to solid white.
    c.SelectObject(gdi::Canvas::GetStockObject(gdi::StockObject::WhiteBrush));
    c.DeleteObject(p);
    if (!b.IsStock()) c.DeleteObject(b);
}

void TgtCustomGraphicsEngine::RenderLine(const TPen& pen, double x1, double y1, double x2,
                                         double y2) {
    WithPenAndBrush(pen, nullptr, [&](gdi::Canvas& c) {
        c.MoveTo(RoundToInt(x1), RoundToInt(y1));
        c.LineTo(RoundToInt(x2), RoundToInt(y2));
    });
}

void TgtCustomGraphicsEngine::RenderRectangle(const TPen& pen, const TBrush* brush, double x1,
                                              double y1, double x2, double y2) {
    WithPenAndBrush(pen, brush, [&](gdi::Canvas& c) {
        c.Rectangle(RoundToInt(x1), RoundToInt(y1), RoundToInt(x2), RoundToInt(y2));
    });
}

void TgtCustomGraphicsEngine::RenderRoundRect(const TPen& pen, const TBrush* brush, double x1,
                                              double y1, double x2, double y2, double x3,
                                              double y3) {
    WithPenAndBrush(pen, brush, [&](gdi::Canvas& c) {
        c.RoundRect(RoundToInt(x1), RoundToInt(y1), RoundToInt(x2), RoundToInt(y2), RoundToInt(x3),
                    RoundToInt(y3));
    });
}

void TgtCustomGraphicsEngine::RenderEllipse(const TPen& pen, const TBrush* brush, double x1,
                                            double y1, double x2, double y2) {
    WithPenAndBrush(pen, brush, [&](gdi::Canvas& c) {
        c.Ellipse(RoundToInt(x1), RoundToInt(y1), RoundToInt(x2), RoundToInt(y2));
    });
}

void TgtCustomGraphicsEngine::RenderPolygon(std::span<const TgtPoint> points, const TBrush* brush,
                                            const TPen& pen, bool isPolygon) {
    const std::vector<gdi::Point> pts = Points(points);
    // A polyline is never filled, so it gets no brush.
    WithPenAndBrush(pen, isPolygon ? brush : nullptr, [&](gdi::Canvas& c) {
        if (isPolygon) {
            c.Polygon(pts);
        } else {
            c.Polyline(pts);
        }
    });
}

void TgtCustomGraphicsEngine::RenderPolyShape(const engine::TgtPolyShapeItem& item,
                                              bool isPolygon) {
    if (item.Shapes.empty() || !item.Shapes.front()) return;
    const engine::TgtShapeItem& first = *item.Shapes.front();
    // Every shape uses the first shape's pen and brush. Inside a polygon group, shapes not of kind
    // skPolygon are still drawn as open polylines.
    const TBrush* brush = first.Brush ? &*first.Brush : nullptr;
    WithPenAndBrush(first.Pen, isPolygon ? brush : nullptr, [&](gdi::Canvas& c) {
        for (const auto& s : item.Shapes) {
            if (!s || s->Points.empty()) continue;
            const std::vector<gdi::Point> pts = Points(s->Points);
            if (isPolygon && s->ShapeKind == engine::TgtShapeKind::skPolygon) {
                c.Polygon(pts);
            } else {
                c.Polyline(pts);
            }
        }
    });
}

void TgtCustomGraphicsEngine::RenderPolyPolygon(const engine::TgtPolyPolygonItem& item) {
    if (item.PolygonCount() == 0) return;
    const std::vector<gdi::Point> pts = Points(item.Points);
    std::vector<std::uint32_t> counts;
    // The counts are taken from PointCounts[1] onward, with negative counts passed as 0.
    for (std::size_t i = 1; i < item.PointCounts.size(); ++i) {
        counts.push_back(static_cast<std::uint32_t>(std::max(item.PointCounts[i], 0)));
    }
    const TBrush* brush = item.Brush ? &*item.Brush : nullptr;
    WithPenAndBrush(item.Pen, brush, [&](gdi::Canvas& c) {
        // Alternate fill leaves regions covered an even number of times empty; winding fills every
        // region the outline winds around.
        c.SetPolyFillMode(item.AlternateFill ? gdi::ALTERNATE : gdi::WINDING);
        c.PolyPolygon(pts, counts);  // refuses counts that do not add up
    });
}

void TgtCustomGraphicsEngine::RenderArc(const TPen& pen, double x1, double y1, double x2, double y2,
                                        double x3, double y3, double x4, double y4) {
    WithPenAndBrush(pen, nullptr, [&](gdi::Canvas& c) {
        c.Arc(RoundToInt(x1), RoundToInt(y1), RoundToInt(x2), RoundToInt(y2), RoundToInt(x3),
              RoundToInt(y3), RoundToInt(x4), RoundToInt(y4));
    });
}

void TgtCustomGraphicsEngine::RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1,
                                        double x2, double y2, double x3, double y3, double x4,
                                        double y4) {
    WithPenAndBrush(pen, brush, [&](gdi::Canvas& c) {
        c.Pie(RoundToInt(x1), RoundToInt(y1), RoundToInt(x2), RoundToInt(y2), RoundToInt(x3),
              RoundToInt(y3), RoundToInt(x4), RoundToInt(y4));
    });
}

void TgtCustomGraphicsEngine::RenderChord(const TPen& pen, const TBrush* brush, double x1,
                                          double y1, double x2, double y2, double x3, double y3,
                                          double x4, double y4) {
    WithPenAndBrush(pen, brush, [&](gdi::Canvas& c) {
        c.Chord(RoundToInt(x1), RoundToInt(y1), RoundToInt(x2), RoundToInt(y2), RoundToInt(x3),
                RoundToInt(y3), RoundToInt(x4), RoundToInt(y4));
    });
}

void TgtCustomGraphicsEngine::RenderPolyBezier(std::span<const TgtPoint> points, const TPen& pen) {
    const std::vector<gdi::Point> pts = Points(points);
    WithPenAndBrush(pen, nullptr, [&](gdi::Canvas& c) { c.PolyBezier(pts); });
}

void TgtCustomGraphicsEngine::RenderShapeBitmap(const gdi::Bitmap& bitmap, double x, double y) {
    // Only 32-bit bitmaps carry coverage, and anything else is ignored. At the cut, a coverage of
    // 128 is kept while 127 is not.
    if (!canvas_ || bitmap.IsEmpty() || bitmap.BitsPerPixel() != 32) return;
    // The fourth byte is the shape's coverage; the page takes the pixels
    // that are more than half covered.
    DrawMasked(*canvas_, bitmap, RoundToInt(x), RoundToInt(y),
               [&](int px, int py) { return bitmap.Row(py)[px * 4 + 3] >= 128; });
}

}  // namespace lumetra::image
