#pragma once
// TgtSVGEngine: every page of a document as an SVG 1.1 file of its own
// (FileName + page number + ".svg"), pictures beside the pages as JPEG or
// PNG files the pages refer to by name.
//
// A page, in the order it is written:
//   XML declaration, <svg> with the page's size in pixels, <title>, <desc>
//                                                               BeginPage
//   one element per item, in item order, as its render hook runs
//   <defs> with the page's hatch patterns (only when it has any), </svg>
//                                                               EndPage
// Coordinates are the frame's page pixels, unchanged. Every byte is ASCII:
// the declaration says iso-8859-1 and characters beyond ASCII are numeric
// character references, so the text reads back exactly whatever a reader
// makes of the declared encoding (detail/svg_markup.h).
//
// Pictures: each distinct placement of a picture of the image list is
// written once per document as FileName + "_" + n + "_I.jpg" (or ".png"),
// shapes the frame rasterises as FileName + "_" + n + "_S.png", n being the
// picture counter, which runs over the engine's whole life. Picture files
// are written atomically but are not part of the output-file list: they
// stay when a later page fails. PictureFiles() names them.

#include <memory>
#include <string>
#include <vector>

#include "engine/plain_sheet_engine.h"
#include "platform/gdi/font_system.h"

namespace lumetra::image {

class TgtSVGEngine : public engine::TgtCustomPlainsheetEngine {
  public:
    TgtSVGEngine();
    ~TgtSVGEngine() override;

    // Accepts ifJPEG and ifPNG.
    bool SupportsImageFormat(engine::TgtOutputImageFormat format, std::string& message) override;
    std::string SetupDialogClass() const override { return "TgtSVGEngineDlg"; }

    // The picture files written by this engine, in order.
    const std::vector<std::string>& PictureFiles() const { return pictureFiles_; }
    // The number the next picture file gets (1 for a new engine).
    int PictureCounter() const { return pictureCounter_; }
    // Characters of the last document XML cannot hold (C0 controls but tab,
    // LF and CR; unpaired surrogates; U+FFFE, U+FFFF), left out of the pages.
    int DroppedCharacters() const { return dropped_; }

  protected:
    void BeginDocument() override;
    void EndDocument() override;
    void BeginPage() override;
    void EndPage() override;

    void RenderText(const engine::TgtTextItem& item) override;
    void RenderImage(engine::TgtImageItem& item) override;
    void RenderLine(const engine::TPen& pen, double x1, double y1, double x2, double y2) override;
    void RenderRectangle(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                         double x2, double y2) override;
    void RenderRoundRect(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                         double x2, double y2, double x3, double y3) override;
    void RenderEllipse(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                       double x2, double y2) override;
    void RenderPolygon(std::span<const engine::TgtPoint> points, const engine::TBrush* brush,
                       const engine::TPen& pen, bool isPolygon) override;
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
    struct Document;
    struct Rotation {
        bool set = false;
        double angle = 0;
        double cx = 0, cy = 0;
    };
    enum class ArcEnd : std::uint8_t { Open, Chord, Pie };

    // Appends the rotation attribute when one is pending.
    void AppendRotation(std::string& out) const;
    // Ends a shape element: rotation, the paint attributes, " />" CR LF; the
    // element goes to the page and the pending rotation is cleared.
    void FinishShape(std::string& out, const engine::TPen* pen, const engine::TBrush* brush);
    // The index of a hatched brush's pattern on this page, defining it on
    // first use.
    int PatternIndex(const engine::TBrush& brush);
    void WriteArc(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                  double x2, double y2, double x3, double y3, double x4, double y4, ArcEnd end);
    void AppendText(std::string& out, std::u16string_view text);
    // The anchors of the links in escaped text (see RenderText).
    void AppendLinks(std::string& escaped, std::u16string_view text);
    const gdi::Font& ScreenFont(const engine::TFont& font);
    // Writes a picture file; returns the name the page refers to it by.
    std::string SavePicture(const std::vector<std::uint8_t>& bytes, const char* suffix);
    // Hands the page's elements to the sink once enough have gathered.
    void Emit();

    std::unique_ptr<Document> doc_;
    std::unique_ptr<engine::TgtOutputFile> file_;
    engine::OutputSink* sink_ = nullptr;
    std::string page_;  // the page's elements not yet handed to the sink
    Rotation rotation_;
    int pictureCounter_ = 1;
    std::vector<std::string> pictureFiles_;
    int dropped_ = 0;
};

}  // namespace lumetra::image
