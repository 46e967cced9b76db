#pragma once
// TgtPNGEngine: every page as a PNG file written by our own chunk writer:
// signature, IHDR, pHYs (as asked, or else the page's resolution), tRNS
// (when asked and the colour type takes one), IDAT chunks of 10240 bytes,
// six zTXt chunks with the document's information, IEND.

#include <cstdint>
#include <string_view>

#include "engine/types.h"
#include "image/graphics_engine.h"

namespace lumetra::image {

enum class TgtPNGColorType : std::uint8_t { ctGrayscale, ctRGB, ctRGBA, ctGrayAlpha };
enum class TgtPNGUnitSpecifier : std::uint8_t { usNone, usMeter };

class TgtPNGTransparency {
  public:
    bool Enabled = false;
    // The colour tRNS names as transparent (RGB and greyscale pages).
    engine::TColor TransColor = platform::clWhite;

    // The opacity of RGBA and grey-alpha pages in percent, kept as the alpha
    // byte percent * 255 / 100 and read back as byte * 100 / 255 (both
    // truncated); values outside 0..100 are taken as the nearest end.
    int ImageAlpha() const { return alpha_ * 100 / 255; }
    void SetImageAlpha(int percent);
    std::uint8_t AlphaByte() const { return alpha_; }

  private:
    std::uint8_t alpha_ = 0;
};

// What pHYs says when Enabled; otherwise it says the page's resolution in
// pixels per metre.
struct TgtPNGPixelDimensions {
    bool Enabled = false;
    std::uint32_t XPixelsPerUnit = 1;
    std::uint32_t YPixelsPerUnit = 1;
    TgtPNGUnitSpecifier UnitSpecifier = TgtPNGUnitSpecifier::usNone;
};

class TgtPNGEngine : public TgtCustomGraphicsEngine {
  public:
    // The text of the "Copyright" chunk.
    static constexpr std::string_view kCopyrightNotice =
        "Made with Lumetra. The rights to the text shown belong to its author.";

    TgtPNGEngine();
    ~TgtPNGEngine() override { WaitForEncoding(); }

    TgtPNGColorType ColorType = TgtPNGColorType::ctRGB;
    TgtPNGTransparency Transparency;
    TgtPNGPixelDimensions PixelDimensions;
    // The document information (Title, Author, Creator, Subject, Keywords)
    // is the frame's DocInfo().

    std::string SetupDialogClass() const override { return "TgtPNGEngineDlg"; }

  protected:
    std::vector<std::uint8_t> EncodePage(const gdi::RasterCanvas& page) override;
};

}  // namespace lumetra::image
