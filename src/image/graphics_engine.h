#pragma once
// TgtCustomGraphicsEngine: the base of the raster page writers (BMP, JPEG,
// PNG). Every page becomes one picture file.
//
// Contract
// - Driven like every document engine: BeginDoc, drawing, EndDoc. At
//   EndDoc each page is rendered in turn: BeginPage opens an EMF recording
//   of the page's size (page settings of that page, rounded to pixels) and
//   paints the background colour and picture; the render hooks draw the
//   page's items on it; EndPage finishes the recording, plays it stretched
//   onto a raster canvas of the page size times ScaleX x ScaleY (rounded),
//   hands the canvas to the format's EncodePage and writes the bytes.
// - Output: with Preferences().OutputToUserStream and a UserStream, every
//   page's bytes go to that stream one after the other, and OnNeedFileName
//   is not called. Otherwise page n goes to OutputFilePath(n) ("code3.png"
//   for the name "code"), or, when OnNeedFileName is set, to the name it
//   returns for FileName() + n, plus "." and the extension. Each file is
//   made with CreateOutputFile: complete when its page ends, never half
//   written; a failure deletes the pages written so far (AbortDocument) and
//   raises EFileCreateError.
// - Shapes are drawn on the page with their pen and brush, coordinates
//   rounded to whole pixels. Poly-polygons and poly-shapes are drawn the
//   same way; a shape that still reaches RenderShapeBitmap is placed as a
//   bitmap at its position. Clips, paths, poly-draw and end-of-metafile
//   items draw nothing.
// - Single-threaded, like the frame.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/document_engine.h"
#include "engine/graphic.h"
#include "engine/items.h"

namespace lumetra::gdi {
class EmfRecorder;
class RasterCanvas;
}  // namespace lumetra::gdi

namespace lumetra::image {

// A picture drawn at (X, Y) at its own size; the items a writer or a
// caller queues to put an EMF picture on a raster page as it is.
class TgtGfxMetafileItem : public engine::TgtDocumentItem {
  public:
    explicit TgtGfxMetafileItem(engine::TgtMetafile metafile) : Metafile(std::move(metafile)) {}
    double X = 0;
    double Y = 0;
    engine::TgtMetafile Metafile;
};

class TgtCustomGraphicsEngine : public engine::TgtCustomDocumentEngine {
  public:
    // fileName comes in as the page's name without extension ("code3") and
    // may be changed; the writer adds "." and its extension.
    using TgtOnNeedFileNameEvent =
        std::function<void(TgtCustomGraphicsEngine& sender, std::string& fileName, int pageNo)>;

    ~TgtCustomGraphicsEngine() override;

    // The page's picture is the page size times these, rounded.
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    TgtOnNeedFileNameEvent OnNeedFileName;
    // Encode pages on the other cores while the next ones are drawn, when
    // the process may run on more than one (one page in flight per core).
    // The files are still written here, one after the other in page order,
    // and their bytes are the same either way.
    bool EncodeAside = true;

  protected:
    explicit TgtCustomGraphicsEngine(std::unique_ptr<engine::TgtPreferences> preferences = nullptr);

    // The file's bytes for one finished page (a Cairo RGB24 surface). May
    // run on another thread than the engine's while the next page is drawn:
    // it reads only the page and the writer's settings. A writer's
    // destructor calls WaitForEncoding first, so no page is still being
    // encoded with its settings once they are gone (a failed document can
    // leave one behind).
    virtual std::vector<std::uint8_t> EncodePage(const gdi::RasterCanvas& page) = 0;
    void WaitForEncoding();

    // True when the format keeps one bit a pixel: text is then drawn solid
    // (no grey edges) in black or white, whichever stands out from what is
    // behind it, and shapes get hard edges, so that cutting the page to
    // black and white loses no light-coloured or thin text.
    virtual bool OneBitPage() const { return false; }

    // The resolution a page's picture states, in pixels per inch: the page
    // is drawn at PixelsPerInch() and scaled, so it keeps the paper's size
    // whatever the scale. At least 1.
    double ResolutionX() const;
    double ResolutionY() const;
    // The same in pixels per metre, rounded (96 per inch: 3780).
    std::int32_t PixelsPerMetreX() const;
    std::int32_t PixelsPerMetreY() const;

    void BeginDocument() override;
    void EndDocument() override;
    void BeginPage() override;
    void EndPage() override;

    void RenderText(const engine::TgtTextItem& item) override;
    void RenderImage(engine::TgtImageItem& item) override;
    void RenderCustomItem(engine::TgtDocumentItem& item) override;
    void RenderLine(const engine::TPen& pen, double x1, double y1, double x2, double y2) override;
    void RenderRectangle(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                         double x2, double y2) override;
    void RenderRoundRect(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                         double x2, double y2, double x3, double y3) override;
    void RenderEllipse(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                       double x2, double y2) override;
    void RenderPolygon(std::span<const engine::TgtPoint> points, const engine::TBrush* brush,
                       const engine::TPen& pen, bool isPolygon) override;
    void RenderPolyShape(const engine::TgtPolyShapeItem& item, bool isPolygon) override;
    void RenderPolyPolygon(const engine::TgtPolyPolygonItem& item) override;
    void RenderArc(const engine::TPen& pen, double x1, double y1, double x2, double y2, double x3,
                   double y3, double x4, double y4) override;
    void RenderPie(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                   double x2, double y2, double x3, double y3, double x4, double y4) override;
    void RenderChord(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                     double x2, double y2, double x3, double y3, double x4, double y4) override;
    void RenderPolyBezier(std::span<const engine::TgtPoint> points,
                          const engine::TPen& pen) override;
    void RenderShapeBitmap(const gdi::Bitmap& bitmap, double x, double y) override;

  private:
    // Selects the pen and brush (nullptr: none) on the page, runs draw, and
    // puts the stock objects back (the brush solid white), deleting what it
    // made.
    void WithPenAndBrush(const engine::TPen& pen, const engine::TBrush* brush,
                         const std::function<void(gdi::Canvas&)>& draw);
    void DrawBackground();
    void WritePage(std::span<const std::uint8_t> bytes, int pageNo);
    // Waits for the oldest page being encoded aside and writes it.
    void FinishPendingPage();

    struct PendingPage;
    std::unique_ptr<gdi::EmfRecorder> canvas_;  // the page being rendered
    // Pages being encoded aside, oldest first.
    std::deque<std::unique_ptr<PendingPage>> pending_;
    // A written page's canvas, whose pixels the next page of its size
    // draws on.
    std::unique_ptr<gdi::RasterCanvas> spare_;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
};

}  // namespace lumetra::image
