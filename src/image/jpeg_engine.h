#pragma once
// TgtJPEGEngine: every page as a JFIF file.

#include "engine/types.h"
#include "image/graphics_engine.h"

namespace lumetra::image {

class TgtJPEGEngine : public TgtCustomGraphicsEngine {
  public:
    TgtJPEGEngine();
    ~TgtJPEGEngine() override { WaitForEncoding(); }

    // From this quality up the colour keeps every pixel (4:4:4): at half
    // resolution (4:2:0) thin coloured strokes, as text is, fade towards
    // grey, and a page at such a quality is asked to look as drawn.
    static constexpr int kFullChromaQuality = 90;

    // 1..100; values outside are taken as the nearest end.
    int Quality = 100;
    bool ProgressiveEncoding = false;
    // The page in shades of grey (its luminance), coded as a one-component
    // JPEG.
    bool Monochrome = false;
    // Kept for the setup dialog; a JPEG is always coded from 24-bit colour.
    engine::TPixelFormat PixelFormat = engine::TPixelFormat::pf24bit;

    std::string SetupDialogClass() const override { return "TgtJPEGEngineDlg"; }

  protected:
    std::vector<std::uint8_t> EncodePage(const gdi::RasterCanvas& page) override;
};

}  // namespace lumetra::image
