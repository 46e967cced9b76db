#pragma once
// A device context that draws with a QPainter: what the print commands lay
// their pages out on, and what a page metafile can be played onto
// (gdi::EmfPlayer) to show it on a Qt device.
//
// The canvas has its own resolution (pixelsPerInch, 96 for pages laid out
// like the paged exports) and maps its device pixels onto the painter's
// coordinates with `scale` (a printer at 1200 dots per inch takes 12.5), so
// text is laid out exactly as on the exports whatever the device, and the
// device only decides how finely it is drawn.
//
// Text is drawn as glyph runs of the very face the font system resolves (the
// same file and face index, the same em and whole-pixel advances), so a page
// printed to PDF carries the same glyphs at the same places as the PDF
// export, and its text can be extracted. Shapes, lines and bitmaps follow the
// GDI rules closely enough for pages (pens, brushes with hatches, fill modes,
// clipping); raster operations other than copying, black and white are drawn
// as copies, since printers cannot combine with what is under them.

#include <QRawFont>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/gdi/canvas.h"

class QPainter;
class QPen;
class QBrush;
class QTransform;

namespace lumetra::gdi {
class Font;
class FontSystem;
}  // namespace lumetra::gdi

namespace lumetra::gui {

class PainterCanvas final : public gdi::Canvas {
  public:
    // `painter` is borrowed and must be active while the canvas draws.
    PainterCanvas(QPainter& painter, int pixelsPerInch, double scale,
                  gdi::FontSystem* fonts = nullptr);
    ~PainterCanvas() override;

  protected:
    void DoTextOut(const gdi::TextRun& run) override;
    void DoPatBlt(gdi::Point origin, gdi::Size size, std::uint32_t rop) override;
    void DoShape(const gdi::Shape& shape) override;
    void DoLineTo(gdi::Point to) override;
    void DoPoly(gdi::PolyKind kind, std::span<const gdi::Point> points,
                std::span<const std::uint32_t> counts) override;
    void DoStretchDIBits(const gdi::DibBlt& blt) override;

  private:
    // Sets the painter's clip and transform for the current state; false
    // when the clip leaves nothing to draw on.
    bool Prepare();
    QTransform LogicalTransform() const;
    QPen CurrentPen() const;
    QBrush CurrentBrush() const;
    // The face of a realised font at its em, as Qt draws it.
    const QRawFont& RawFont(const gdi::Font& font);

    QPainter& painter_;
    double scale_;
    gdi::FontSystem* fonts_;
    // By file, face index, em, bold and italic.
    std::map<std::tuple<std::string, int, int, bool, bool>, QRawFont> rawFonts_;
};

}  // namespace lumetra::gui
