/*
 * Draws page thumbnails by playing recorded metafiles onto a raster canvas, then turns each
 * picture into a PDF image object that equal pictures share. Record keeps each metafile under its
 * page, or under a shared band that every later page reuses. PageEnded picks the page's request or
 * a default size, draws the drawings in band order, encodes the samples, and looks the
 * dictionary-plus-samples key up in images_. Write then emits each distinct image in first-use
 * order, encrypting its stream for its object number.
 */
#include "pdf/detail/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/detail/format.h"
#include "pdf/detail/image_data.h"
#include "platform/error.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/raster_canvas.h"

namespace lumetra::pdf {

using engine::TgtBand;
using engine::TgtOutputImageFormat;

namespace {

// The longest side of a default thumbnail.
constexpr double kDefaultMaxSide = 150;

// Whole device pixels per inch of a metafile's reference device, as the
// metafile processor reads them; the engine's resolution when the header
// names no usable device.
double MetafilePpi(std::int32_t pixels, std::int32_t millimeters, int fallback) {
    // Rounded to whole pixels per inch, e.g. 1920 pixels over 508 mm gives 96; a missing or zero
    // header field yields 0, which falls back.
    const double ppi = pixels > 0 && millimeters > 0 ? std::round(pixels * 25.4 / millimeters) : 0;
    return ppi >= 1 ? ppi : fallback;
}

int RoundToInt(double v) {
    return static_cast<int>(std::lround(v));
}

// Indexed depths through the default palettes: the nearest entry per pixel.
gdi::Bitmap ToIndexed(const gdi::Bitmap& rgb, int bitsPerPixel) {
    gdi::Bitmap out(rgb.Width(), rgb.Height(), bitsPerPixel);
    for (int y = 0; y < rgb.Height(); ++y) {
        for (int x = 0; x < rgb.Width(); ++x) out.SetPixel(x, y, rgb.GetPixel(x, y));
    }
    return out;
}

}  // namespace

gdi::Size DefaultThumbnailSize(double pageWidthPx, double pageHeightPx, int pixelsPerInch) {
    // Twelve thumbnail pixels per inch of paper, divided by the page resolution; e.g. at 300 ppi a
    // 2550 x 3300 page scales by 0.04 to 102 x 132. The max guards against a zero or negative
    // resolution.
    const double perInch = 96.0 / 8 / std::max(pixelsPerInch, 1);
    double w = std::max(pageWidthPx, 0.0) * perInch;
    double h = std::max(pageHeightPx, 0.0) * perInch;
    const double longest = std::max(w, h);
    // Pages over 12.5 inches on a side shrink both sides by one ratio, keeping the aspect: 240 x
    // 120 becomes 150 x 75.
    if (longest > kDefaultMaxSide) {
        w *= kDefaultMaxSide / longest;
        h *= kDefaultMaxSide / longest;
    }
    // Never below 1 x 1, so an empty page still gives a bitmap the canvas can make.
    return {std::max(1, RoundToInt(w)), std::max(1, RoundToInt(h))};
}

gdi::Bitmap DrawThumbnail(std::span<const TgtPageDrawing* const> drawings, double pageWidthPx,
                          double pageHeightPx, gdi::Size size, engine::TPixelFormat pixelFormat,
                          gdi::ColorRef background, int pixelsPerInch) {
    gdi::RasterOptions options;
    options.background = background;
    options.pixelsPerInch = pixelsPerInch;
    gdi::RasterCanvas canvas(size, options);
    // Page pixels to thumbnail pixels per axis; a page side of zero leaves the scale at 1.
    const double sx = pageWidthPx > 0 ? size.cx / pageWidthPx : 1;
    const double sy = pageHeightPx > 0 ? size.cy / pageHeightPx : 1;
    for (const TgtPageDrawing* drawing : drawings) {
        try {
            const gdi::EmfReader reader(drawing->Emf);
            const gdi::EmfHeader& header = reader.Header();
            // The metafile's device pixels are page pixels scaled by the
            // resolutions, as the metafile processor places its items.
            const double kx =
                pixelsPerInch / MetafilePpi(header.device.cx, header.millimeters.cx, pixelsPerInch);
            const double ky =
                pixelsPerInch / MetafilePpi(header.device.cy, header.millimeters.cy, pixelsPerInch);
            const gdi::EmfPlayer player(reader);
            // The frame comes in the metafile's device pixels; multiplied by kx and ky it lands in
            // page pixels, e.g. a 300 ppi reference device with a 96 ppi engine gives 0.32, so a
            // left edge of 600 becomes 192.
            const gdi::Rect frame = player.FramePixels();
            gdi::XForm toThumbnail;
            toThumbnail.eM11 = static_cast<float>(sx);
            toThumbnail.eM22 = static_cast<float>(sy);
            // The drawing's page offset is scaled with the page, and the transform is set anew for
            // each drawing.
            toThumbnail.eDx = static_cast<float>(drawing->X * sx);
            toThumbnail.eDy = static_cast<float>(drawing->Y * sy);
            canvas.SetWorldTransform(toThumbnail);
            player.Play(canvas, {RoundToInt(frame.left * kx), RoundToInt(frame.top * ky),
                                 RoundToInt(frame.right * kx), RoundToInt(frame.bottom * ky)});
        } catch (const Error&) {
            // A metafile that does not decode draws what came before the
            // fault; the page's other metafiles still count.
        }
    }
    const int bits = engine::BitsPerPixelOf(pixelFormat);
    // Only 24 and 32 bits come straight from the canvas; other depths are drawn at 24 bits and
    // then reduced.
    if (bits == 24 || bits == 32) return canvas.ToBitmap(bits);
    return ToIndexed(canvas.ToBitmap(24), bits);
}

TgtThumbnails::TgtThumbnails(Options options) : options_(std::move(options)) {
    for (const TgtPDFThumbnailItem& request : options_.Requests) {
        // A map assignment, so a later request for the same page replaces an earlier one.
        if (request.Width < 1 || request.Height < 1) continue;
        requests_[request.PageNumber] = request;
    }
    // When false, Record stores nothing at all.
    wanted_ = !requests_.empty() || options_.DefaultForEveryPage;
}

void TgtThumbnails::Record(int page, TgtBand band, std::span<const std::uint8_t> emf, double x,
                           double y) {
    if (!wanted_) return;
    TgtPageDrawing drawing{{emf.begin(), emf.end()}, x, y};
    if (band == TgtBand::Page) {
        pages_[page].push_back(std::move(drawing));
    } else {
        // Shared bands index bands_ by their enum value minus one; these lists are never cleared,
        // so each recording appears on every later page.
        bands_[static_cast<int>(band) - 1].push_back(std::move(drawing));
    }
}

std::vector<std::uint8_t> TgtThumbnails::Samples(const gdi::Bitmap& bitmap,
                                                 TgtOutputImageFormat format, int quality,
                                                 std::string& filter) const {
    // JPEG output ignores the compression setting.
    if (format == TgtOutputImageFormat::ifJPEG) {
        filter = "/Filter/DCTDecode";
        return EncodeJpeg(bitmap, quality);
    }
    std::vector<std::uint8_t> rgb = RgbSamples(bitmap);
    if (!options_.Compression.Enabled) {
        filter.clear();
        return rgb;
    }
    filter = "/Filter/FlateDecode";
    return Deflate(rgb, options_.Compression.Level);
}

int TgtThumbnails::PageEnded(int page, double pageWidthPx, double pageHeightPx, PdfFile& file) {
    TgtPDFThumbnailItem request;
    if (const auto it = requests_.find(page); it != requests_.end()) {
        request = it->second;
    } else if (requests_.empty() && options_.DefaultForEveryPage) {
        const gdi::Size size =
            DefaultThumbnailSize(pageWidthPx, pageHeightPx, options_.PixelsPerInch);
        request.PageNumber = page;
        request.Width = size.cx;
        request.Height = size.cy;
    } else {
        // Recordings are dropped even without a thumbnail so pages_ does not grow.
        pages_.erase(page);
        return 0;
    }

    // Drawn in the order the page renders its bands.
    std::vector<const TgtPageDrawing*> drawings;
    const auto add = [&](const std::vector<TgtPageDrawing>& list) {
        for (const TgtPageDrawing& d : list) drawings.push_back(&d);
    };
    // Later drawings paint over earlier ones: header, watermark, page, footer, stamp.
    add(bands_[static_cast<int>(TgtBand::Header) - 1]);
    add(bands_[static_cast<int>(TgtBand::Watermark) - 1]);
    if (const auto it = pages_.find(page); it != pages_.end()) add(it->second);
    add(bands_[static_cast<int>(TgtBand::Footer) - 1]);
    add(bands_[static_cast<int>(TgtBand::Stamp) - 1]);
    const gdi::Bitmap bitmap =
        DrawThumbnail(drawings, pageWidthPx, pageHeightPx, {request.Width, request.Height},
                      request.PixelFormat, options_.Background, options_.PixelsPerInch);
    pages_.erase(page);

    std::string filter;
    const std::vector<std::uint8_t> samples =
        Samples(bitmap, request.OutputFormat, request.JPEGQuality, filter);
    // Size, filter and samples all sit in the key, so two thumbnails share an object only when
    // their streams are byte-for-byte equal.
    std::string key = "/Width " + std::to_string(bitmap.Width()) + "/Height " +
                      std::to_string(bitmap.Height()) +
                      "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                      std::to_string(samples.size()) + filter + "\r\n";
    const std::size_t dictionaryLength = key.size();
    key.append(reinterpret_cast<const char*>(samples.data()), samples.size());
    // A repeat returns the existing number without allocating a new object.
    if (const auto it = images_.find(key); it != images_.end()) return it->second.number;
    const auto [it, inserted] =
        images_.emplace(std::move(key), Image{file.NextObjectNumber(), dictionaryLength});
    // The pointer stays valid because std::map never moves its nodes on insertion.
    order_.push_back(&*it);
    return it->second.number;
}

void TgtThumbnails::Write(PdfFile& file) {
    for (const ImageMap::value_type* image : order_) {
        const std::string& content = image->first;
        const Image& info = image->second;
        // The stored length splits the key back into the dictionary and the raw samples.
        const std::string_view dictionary(content.data(), info.dictionaryLength);
        std::vector<std::uint8_t> data(
            content.begin() + static_cast<std::ptrdiff_t>(info.dictionaryLength), content.end());
        // The stream is encrypted for its own object number before the object is written.
        file.EncryptStream(data, info.number);
        file.WriteObject(dictionary, info.number, false);
        file.WriteStream(data);
    }
}

}  // namespace lumetra::pdf
