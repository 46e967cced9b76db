/*
 * Turns setting enums into numbers and keeps page and image settings. Pixel formats map to bit
 * depths, units to a pixels-per-unit factor at a given PPI, and paper sizes to portrait inches
 * from a table indexed by the enum. TgtPageSettings holds width and height in pixels: a listed
 * paper size recomputes them from the table and the orientation, while Custom keeps whatever
 * SetWidth and SetHeight stored. TgtImageSettings copies and compares every field except its
 * format check.
 */
#include "engine/settings.h"

#include <climits>
#include <cmath>
#include <utility>

#include "platform/color.h"

namespace lumetra::engine {

// pfDevice counts as 32 bits, while pf15bit, pf16bit, pf24bit, pfCustom and any other value fall
// through to 24.
int BitsPerPixelOf(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit:
            return 1;
        case TPixelFormat::pf4bit:
            return 4;
        case TPixelFormat::pf8bit:
            return 8;
        case TPixelFormat::pfDevice:
        case TPixelFormat::pf32bit:
            return 32;
        case TPixelFormat::pf15bit:
        case TPixelFormat::pf16bit:
        case TPixelFormat::pf24bit:
        case TPixelFormat::pfCustom:
            break;
    }
    return 24;
}

double RoundHalfEven(double v) {
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);  // the default rounding mode: to nearest, ties to even
}

int RoundToInt(double v) {
    const double r = RoundHalfEven(v);
    // NaN fails every comparison, so the negated test sends it to INT_MIN; values beyond either
    // end saturate instead of overflowing the cast.
    if (!(r > INT_MIN)) return INT_MIN;  // also NaN
    if (r >= INT_MAX) return INT_MAX;
    return static_cast<int>(r);
}

gdi::ColorRef ToColorRef(TColor c) {
    const platform::Rgb rgb = platform::ColorToRgb(c);
    return gdi::RGB(rgb.r, rgb.g, rgb.b);
}

double UnitFactor(TgtUnitType unit, int ppi) {
    // At 96 PPI, perPoint is 1.333..., so an inch is 96 pixels, a point is 1.333 and a twip is
    // 0.0667 (1/20 point).
    const double perPoint = ppi / 72.0;
    switch (unit) {
        case TgtUnitType::muPixels:
            return 1;
        case TgtUnitType::muInches:
            return perPoint * 72;
        case TgtUnitType::muMM:
            return perPoint * 2.83464;
        case TgtUnitType::muPoints:
            return perPoint;
        case TgtUnitType::muTwips:
            return perPoint * 0.05;
    }
    return 1;
}

namespace {

// Portrait width and height in inches, in the order of TgtPaperSize.
constexpr std::array<PaperInches, kPaperSizeCount> kPapers{{
    {8.5, 11},           // Letter
    {8.5, 11},           // LetterSmall
    {11, 17},            // Tabloid
    {17, 11},            // Ledger
    {8.5, 14},           // Legal
    {5.5, 8.5},          // Statement
    {7.25, 10.5},        // Executive
    {11.6929, 16.5354},  // A3
    {8.2677, 11.6929},   // A4
    {8.2677, 11.6929},   // A4Small
    {5.8267, 8.2677},    // A5
    {9.8425, 13.8976},   // B4
    {6.9291, 9.8425},    // B5
    {8.5, 13},           // Folio
    {8.4645, 10.8267},   // Quarto
    {10, 14},            // ps10X14
    {10, 17},            // ps11X17
    {8.5, 11},           // Note
    {4.125, 9.5},        // Env10
    {4.5, 10.375},       // Env11
    {4.75, 11},          // Env12
    {5, 11.5},           // Env14
    {17, 22},            // CSheet
    {22, 34},            // DSheet
    {34, 44},            // ESheet
    {4.3307, 8.6614},    // EnvDL
    {6.3779, 9.0157},    // EnvC5
    {12.7559, 18.0314},  // EnvC3
    {9.1057, 12.7559},   // EnvC4
    {4.4881, 6.3779},    // EnvC6
    {4.4881, 9.0157},    // EnvC65
    {9.8425, 13.8976},   // EnvB4
    {6.9291, 9.8425},    // EnvB5
    {6.9291, 4.9212},    // EnvB6
    {4.3307, 9.0551},    // EnvItaly
    {3.875, 7.5},        // EnvMonarch
    {3.625, 6.5},        // EnvPersonal
    {14.875, 11},        // FanfoldUS
    {8.5, 12},           // FanfoldStdGerman
    {9.8425, 13.8976},   // ISOB4
    {0, 0},              // Custom
}};

}  // namespace

PaperInches PaperSizeInches(TgtPaperSize size) {
    const auto i = static_cast<std::size_t>(size);
    // An index past the table, such as a value outside the enum, yields 0 by 0 instead of reading
    // out of range.
    return i < kPapers.size() ? kPapers[i] : PaperInches{};
}

TgtPageSettings::TgtPageSettings(int ppi) : ppi_(ppi) {
    LoadPaper();
}

void TgtPageSettings::LoadPaper() {
    // Custom keeps the current pixel size, so switching to Custom keeps the previous paper's
    // dimensions.
    if (paperSize_ == TgtPaperSize::Custom) return;
    const PaperInches in = PaperSizeInches(paperSize_);
    // perInch equals ppi, so A4 at 96 PPI gives 8.2677 * 96 = 793.7 by 11.6929 * 96 = 1122.5
    // pixels.
    const double perInch = 72 * (ppi_ / 72.0);
    widthPx_ = in.width * perInch;
    heightPx_ = in.height * perInch;
    if (orientation_ == TPrinterOrientation::poLandscape) std::swap(widthPx_, heightPx_);
}

void TgtPageSettings::SetPaperSize(TgtPaperSize size) {
    // Out-of-range sizes are ignored, leaving both the size and the pixels unchanged.
    if (static_cast<int>(size) >= kPaperSizeCount) return;
    paperSize_ = size;
    LoadPaper();
}

void TgtPageSettings::SetOrientation(TPrinterOrientation orientation) {
    // Swaps only on a real change, so setting the same orientation twice does not turn the page;
    // this also applies to Custom sizes.
    if (orientation == orientation_) return;
    orientation_ = orientation;
    std::swap(widthPx_, heightPx_);
}

void TgtPageSettings::SetWidth(double v) {
    // Ignored unless the paper is Custom, because a listed size always comes from the table.
    if (paperSize_ == TgtPaperSize::Custom) widthPx_ = v * factor_;
}

void TgtPageSettings::SetHeight(double v) {
    if (paperSize_ == TgtPaperSize::Custom) heightPx_ = v * factor_;
}

TgtImageSettings::TgtImageSettings(int ppi) : SourceDPI(ppi) {}

// check_ is left out, so the copy does not take over the check of o.
TgtImageSettings::TgtImageSettings(const TgtImageSettings& o)
    : SourceDPI(o.SourceDPI),
      ImagePixelFormat(o.ImagePixelFormat),
      JPEGQuality(o.JPEGQuality),
      Centre(o.Centre),
      SizeBySourceDPI(o.SizeBySourceDPI),
      Stretch(o.Stretch),
      Transparent(o.Transparent),
      KeepAspectRatio(o.KeepAspectRatio),
      Rotation(o.Rotation),
      DrawFrame(o.DrawFrame),
      outputImageFormat_(o.outputImageFormat_) {}

TgtImageSettings& TgtImageSettings::operator=(const TgtImageSettings& o) {
    // The check stays the one of this instance: assigning into the engine's
    // settings keeps them the engine's.
    SourceDPI = o.SourceDPI;
    ImagePixelFormat = o.ImagePixelFormat;
    JPEGQuality = o.JPEGQuality;
    Centre = o.Centre;
    SizeBySourceDPI = o.SizeBySourceDPI;
    Stretch = o.Stretch;
    Transparent = o.Transparent;
    KeepAspectRatio = o.KeepAspectRatio;
    Rotation = o.Rotation;
    DrawFrame = o.DrawFrame;
    outputImageFormat_ = o.outputImageFormat_;
    return *this;
}

bool TgtImageSettings::SetOutputImageFormat(TgtOutputImageFormat format) {
    // With no check set, any format is accepted; a rejected format leaves the current one in place
    // and returns false.
    if (check_ && !check_(format)) return false;
    outputImageFormat_ = format;
    return true;
}

bool operator==(const TgtImageSettings& a, const TgtImageSettings& b) {
    // check_ takes no part in the comparison, matching the copy operations.
    return a.SourceDPI == b.SourceDPI && a.ImagePixelFormat == b.ImagePixelFormat &&
           a.JPEGQuality == b.JPEGQuality && a.Centre == b.Centre &&
           a.SizeBySourceDPI == b.SizeBySourceDPI && a.Stretch == b.Stretch &&
           a.Transparent == b.Transparent && a.KeepAspectRatio == b.KeepAspectRatio &&
           a.Rotation == b.Rotation && a.DrawFrame == b.DrawFrame &&
           a.outputImageFormat_ == b.outputImageFormat_;
}

}  // namespace lumetra::engine
