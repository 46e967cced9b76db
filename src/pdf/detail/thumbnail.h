#pragma once
// Page thumbnails: small pictures of the pages that a viewer shows in its
// page panel (PDF 1.4, 8.2.3 "Thumbnail Images": a page's /Thumb entry
// names an image stream in DeviceRGB).
//
// The picture of a thumbnail is the page itself: the metafiles recorded for
// the page (and for the bands every page shares) are played onto a raster
// canvas of the thumbnail's size, filled with the page's background colour
// first. What the drawing API queues as items without a metafile does not
// show in a thumbnail.
//
// Contract
// - A TgtThumbnails lives for one document. The writer hands it every page
//   metafile as it is processed (Record), asks for the thumbnail object of
//   a page when the page ends (PageEnded: the number goes into the page's
//   /Thumb entry), and writes the objects at the end (Write).
// - The last request for a page counts; requests with a size below one
//   pixel are ignored. Without any request, and when the viewer is to show
//   thumbnails, every page gets one of DefaultThumbnailSize.
// - Thumbnails of equal settings whose pictures come out equal share one
//   image object (blank pages, repeated pages): one object per distinct
//   image, written in the order of first use.
// - Samples are 24-bit RGB rows, deflated when compression is on, or a
//   baseline JPEG for ifJPEG; any other output format gives the RGB form,
//   the only other one a thumbnail may hold here.
// - Metafile records that do not decode end the drawing of their metafile;
//   what was drawn stays. Errors of the raster canvas (a size it cannot
//   make) propagate.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/document_engine.h"
#include "engine/types.h"
#include "pdf/detail/pdf_file.h"
#include "platform/gdi/bitmap.h"

namespace lumetra::pdf {

// A caller's request for the thumbnail of one page.
struct TgtPDFThumbnailItem {
    int PageNumber = 1;
    // The bitmap's size in pixels.
    int Width = 0;
    int Height = 0;
    // The depth the page is drawn in before it becomes RGB samples (1, 4
    // and 8 bits through the default palettes).
    engine::TPixelFormat PixelFormat = engine::TPixelFormat::pf24bit;
    engine::TgtOutputImageFormat OutputFormat = engine::TgtOutputImageFormat::ifBMP;
    int JPEGQuality = 100;  // 0..100, for ifJPEG
};

// One metafile drawn for a page: its bytes and the page position (pixels)
// of its origin.
struct TgtPageDrawing {
    std::vector<std::uint8_t> Emf;
    double X = 0;
    double Y = 0;
};

// An eighth of the page at 96 pixels per inch (about 12 pixels per inch of
// paper: 99 x 140 for A4), shrunk to fit 150 x 150, at least 1 x 1. The
// page size is in pixels at pixelsPerInch.
gdi::Size DefaultThumbnailSize(double pageWidthPx, double pageHeightPx, int pixelsPerInch);

// The drawings played in order onto a bitmap of `size` (24 bits, or the
// depth of pixelFormat) filled with `background`; the page of
// pageWidthPx x pageHeightPx pixels is stretched onto it.
gdi::Bitmap DrawThumbnail(std::span<const TgtPageDrawing* const> drawings, double pageWidthPx,
                          double pageHeightPx, gdi::Size size, engine::TPixelFormat pixelFormat,
                          gdi::ColorRef background, int pixelsPerInch);

class TgtThumbnails {
  public:
    struct Options {
        std::vector<TgtPDFThumbnailItem> Requests;
        // Every page gets a default thumbnail when there is no request.
        bool DefaultForEveryPage = false;
        gdi::ColorRef Background = gdi::RGB(255, 255, 255);
        int PixelsPerInch = 96;
        TgtCompression Compression;
    };

    explicit TgtThumbnails(Options options);

    // Whether any page can get a thumbnail (else nothing needs recording).
    bool Wanted() const { return wanted_; }

    // A metafile processed for the current band of page `page`: band Page
    // belongs to that page, the others to every page.
    void Record(int page, engine::TgtBand band, std::span<const std::uint8_t> emf, double x,
                double y);

    // The page has been rendered: draws and encodes its thumbnail, if it
    // gets one, and returns the image object's number (allocated from
    // `file` for a new image), or 0. Forgets the page's recordings.
    int PageEnded(int page, double pageWidthPx, double pageHeightPx, PdfFile& file);

    // The image objects, in order of first use; each stream encrypted for
    // its number through the file's hook.
    void Write(PdfFile& file);

  private:
    struct Image {
        int number = 0;
        // The content key is the dictionary body (with its closing CR LF)
        // followed by the samples.
        std::size_t dictionaryLength = 0;
    };
    using ImageMap = std::map<std::string, Image, std::less<>>;

    std::vector<std::uint8_t> Samples(const gdi::Bitmap& bitmap,
                                      engine::TgtOutputImageFormat format, int quality,
                                      std::string& filter) const;

    Options options_;
    bool wanted_ = false;
    std::map<int, TgtPDFThumbnailItem> requests_;  // by page
    std::map<int, std::vector<TgtPageDrawing>> pages_;
    // The bands every page shares, by TgtBand - 1 (header, footer,
    // watermark, stamp).
    std::vector<TgtPageDrawing> bands_[4];
    // One entry per distinct image, found by its content; listed again in
    // the order of first use.
    ImageMap images_;
    std::vector<const ImageMap::value_type*> order_;
};

}  // namespace lumetra::pdf
