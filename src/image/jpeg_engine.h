#pragma once
// TgtJPEGEngine: every page as a JFIF file.

#include "engine/types.h"
#include "image/graphics_engine.h"

namespace lumetra::image {

class TgtJPEGEngine : public TgtCustomGraphicsEngine {
  public:
    TgtJPEGEngine();
    ~TgtJPEGEngine() override { WaitForEncoding(); }

    // 1..100; values outside are taken as the nearest end.
    int Quality = 100;
    bool ProgressiveEncoding = false;
    // Black and white pixels, coded as a one-component (greyscale) JPEG.
    bool Monochrome = false;
    // Kept for the setup dialog; a JPEG is always coded from 24-bit colour.
    engine::TPixelFormat PixelFormat = engine::TPixelFormat::pf24bit;

    std::string SetupDialogClass() const override { return "TgtJPEGEngineDlg"; }

  protected:
    std::vector<std::uint8_t> EncodePage(const gdi::RasterCanvas& page) override;
};

}  // namespace lumetra::image
