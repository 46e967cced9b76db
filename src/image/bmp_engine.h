#pragma once
// TgtBMPEngine: every page as a Windows bitmap file (BITMAPFILEHEADER,
// BITMAPINFOHEADER, bottom-up rows).

#include "engine/types.h"
#include "image/graphics_engine.h"

namespace lumetra::image {

class TgtBMPEngine : public TgtCustomGraphicsEngine {
  public:
    TgtBMPEngine();
    ~TgtBMPEngine() override { WaitForEncoding(); }

    // pf32bit and pfDevice give 32 bits per pixel, pf1bit one bit, every
    // other format 24 bits (the bitmaps keep no 15- or 16-bit pixels, and a
    // page of coloured text has more colours than 4 or 8 bits can index).
    engine::TPixelFormat PixelFormat = engine::TPixelFormat::pf24bit;
    // One bit per pixel, black and white, whatever PixelFormat says.
    bool Monochrome = false;

    std::string SetupDialogClass() const override { return "TgtBMPEngineDlg"; }

  protected:
    std::vector<std::uint8_t> EncodePage(const gdi::RasterCanvas& page) override;
    bool OneBitPage() const override {
        return Monochrome || PixelFormat == engine::TPixelFormat::pf1bit;
    }
};

}  // namespace lumetra::image
