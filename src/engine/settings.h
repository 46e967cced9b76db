#pragma once
// The engine's settings objects: measurement units, page settings with the
// paper table, preferences, document information, image settings, text
// effects, borders and frames, paragraph and table formatting.
//
// Lengths are held in screen pixels (doubles). Objects whose lengths the
// caller reads and writes in the engine's measurement unit (page settings,
// text formatting, table settings) keep a copy of the unit factor (pixels
// per unit), which the engine sets whenever its unit changes; their getters
// return pixels / factor and their setters store value * factor. The *Px
// accessors read and write pixels whatever the unit. All of them are values:
// copying one is the Assign of the settings.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/types.h"

namespace lumetra::engine {

// Pixels per unit at the given pixels per inch.
double UnitFactor(TgtUnitType unit, int ppi);

enum class TgtPaperSize : std::uint8_t {
    Letter,
    LetterSmall,
    Tabloid,
    Ledger,
    Legal,
    Statement,
    Executive,
    A3,
    A4,
    A4Small,
    A5,
    B4,
    B5,
    Folio,
    Quarto,
    ps10X14,
    ps11X17,
    Note,
    Env10,
    Env11,
    Env12,
    Env14,
    CSheet,
    DSheet,
    ESheet,
    EnvDL,
    EnvC5,
    EnvC3,
    EnvC4,
    EnvC6,
    EnvC65,
    EnvB4,
    EnvB5,
    EnvB6,
    EnvItaly,
    EnvMonarch,
    EnvPersonal,
    FanfoldUS,
    FanfoldStdGerman,
    ISOB4,
    Custom,
};
inline constexpr int kPaperSizeCount = 41;

struct PaperInches {
    double width = 0;
    double height = 0;
};
// The portrait size of a paper in inches; Custom has none (0 x 0).
PaperInches PaperSizeInches(TgtPaperSize size);

class TgtPageSettings {
  public:
    // A4 portrait, no margins, unit factor 1 (pixels), at ppi.
    explicit TgtPageSettings(int ppi);

    TgtPaperSize PaperSize() const { return paperSize_; }
    // Any size but Custom loads its width and height from the paper table
    // (swapped in landscape); Custom keeps the current ones.
    void SetPaperSize(TgtPaperSize size);
    TPrinterOrientation Orientation() const { return orientation_; }
    // A change swaps the stored width and height.
    void SetOrientation(TPrinterOrientation orientation);

    // In the unit. Width and Height can be set only while the paper size is
    // Custom; otherwise the call is ignored.
    double Width() const { return widthPx_ / factor_; }
    double Height() const { return heightPx_ / factor_; }
    void SetWidth(double v);
    void SetHeight(double v);
    double LeftMargin() const { return leftPx_ / factor_; }
    double RightMargin() const { return rightPx_ / factor_; }
    double TopMargin() const { return topPx_ / factor_; }
    double BottomMargin() const { return bottomPx_ / factor_; }
    double HeaderHeight() const { return headerPx_ / factor_; }
    double FooterHeight() const { return footerPx_ / factor_; }
    void SetLeftMargin(double v) { leftPx_ = v * factor_; }
    void SetRightMargin(double v) { rightPx_ = v * factor_; }
    void SetTopMargin(double v) { topPx_ = v * factor_; }
    void SetBottomMargin(double v) { bottomPx_ = v * factor_; }
    void SetHeaderHeight(double v) { headerPx_ = v * factor_; }
    void SetFooterHeight(double v) { footerPx_ = v * factor_; }
    int BinNumber() const { return binNumber_; }
    void SetBinNumber(int bin) { binNumber_ = bin; }

    // Pixels.
    double WidthPx() const { return widthPx_; }
    double HeightPx() const { return heightPx_; }
    double LeftMarginPx() const { return leftPx_; }
    double RightMarginPx() const { return rightPx_; }
    double TopMarginPx() const { return topPx_; }
    double BottomMarginPx() const { return bottomPx_; }
    double HeaderHeightPx() const { return headerPx_; }
    double FooterHeightPx() const { return footerPx_; }

    double UnitFactor() const { return factor_; }
    void SetUnitFactor(double factor) { factor_ = factor; }
    int PixelsPerInch() const { return ppi_; }

    friend bool operator==(const TgtPageSettings&, const TgtPageSettings&) = default;

  private:
    void LoadPaper();

    int ppi_;
    double factor_ = 1;
    TgtPaperSize paperSize_ = TgtPaperSize::A4;
    TPrinterOrientation orientation_ = TPrinterOrientation::poPortrait;
    double widthPx_ = 0, heightPx_ = 0;
    double leftPx_ = 0, rightPx_ = 0, topPx_ = 0, bottomPx_ = 0;
    double headerPx_ = 0, footerPx_ = 0;
    int binNumber_ = 0;
};

// The preferences of a document. Writers with preferences of their own
// derive from it and hand an instance to the engine's constructor.
class TgtPreferences {
  public:
    virtual ~TgtPreferences() = default;
    TgtPreferences() = default;
    TgtPreferences(const TgtPreferences&) = default;
    TgtPreferences& operator=(const TgtPreferences&) = default;

    bool OpenAfterCreate = true;
    bool EmailAfterCreate = false;  // stored only
    bool OutputToUserStream = false;
    bool ProcessAfterEachPage = false;
    bool ShowSetupDialog = true;
    bool CalculateVariables = true;
};

struct TgtDocInfo {
    std::u16string Author;
    std::u16string Subject;
    std::u16string Creator;
    std::u16string Title;
    std::u16string Keywords;
    friend bool operator==(const TgtDocInfo&, const TgtDocInfo&) = default;
};

// Image settings. The engine's own instance asks the engine before it
// accepts an output format (SetOutputImageFormat); copies made from it
// (the ones items carry) ask no one.
class TgtImageSettings {
  public:
    // Decides whether a format may be set (and tells the user why not).
    using FormatCheck = std::function<bool(TgtOutputImageFormat)>;

    explicit TgtImageSettings(int ppi);
    TgtImageSettings(const TgtImageSettings& o);
    TgtImageSettings& operator=(const TgtImageSettings& o);

    int SourceDPI;
    TPixelFormat ImagePixelFormat = TPixelFormat::pf24bit;
    int JPEGQuality = 100;  // 1..100
    bool Centre = false;
    bool SizeBySourceDPI = false;
    bool Stretch = false;
    bool Transparent = false;
    bool KeepAspectRatio = false;
    int Rotation = 0;  // degrees
    bool DrawFrame = false;

    TgtOutputImageFormat OutputImageFormat() const { return outputImageFormat_; }
    // False (and no change) when the check refuses the format.
    bool SetOutputImageFormat(TgtOutputImageFormat format);

    // Installed by the engine on its own instance; not copied.
    void SetFormatCheck(FormatCheck check) { check_ = std::move(check); }

    friend bool operator==(const TgtImageSettings& a, const TgtImageSettings& b);

  private:
    TgtOutputImageFormat outputImageFormat_ = TgtOutputImageFormat::ifBMP;
    FormatCheck check_;
};

struct TgtTextEffects {
    TgtTextRenderMode TextRenderMode = TgtTextRenderMode::trmFill;
    TgtTextRise TextRise = TgtTextRise::trNormal;
    friend bool operator==(const TgtTextEffects&, const TgtTextEffects&) = default;
};

struct TgtBorder {
    bool DrawLeft = false;
    bool DrawRight = false;
    bool DrawTop = false;
    bool DrawBottom = false;
    TColor Color = 0;
    TPenStyle Style = TPenStyle::psSolid;
    int Width = 1;

    bool Any() const { return DrawLeft || DrawRight || DrawTop || DrawBottom; }
    TPen Pen() const { return TPen{Style, Color, Width}; }
    friend bool operator==(const TgtBorder&, const TgtBorder&) = default;
};

// The border of a paragraph.
struct TgtParaBorder : TgtBorder {};

// The frame of a picture or text box: which sides, drawn with which pen.
struct TgtFrame {
    bool DrawLeft = false;
    bool DrawRight = false;
    bool DrawTop = false;
    bool DrawBottom = false;
    TPen Pen;

    bool Any() const { return DrawLeft || DrawRight || DrawTop || DrawBottom; }
    friend bool operator==(const TgtFrame&, const TgtFrame&) = default;
};

// How paragraphs are laid out. Lengths in the unit, like page settings.
class TgtTextFormatting {
  public:
    TgtHAlignment Alignment = TgtHAlignment::haLeft;

    double LeftIndent() const { return leftPx_ / factor_; }
    double RightIndent() const { return rightPx_ / factor_; }
    double FirstLineIndent() const { return firstPx_ / factor_; }
    double BeforeSpace() const { return beforePx_ / factor_; }
    double AfterSpace() const { return afterPx_ / factor_; }
    void SetLeftIndent(double v) { leftPx_ = v * factor_; }
    void SetRightIndent(double v) { rightPx_ = v * factor_; }
    void SetFirstLineIndent(double v) { firstPx_ = v * factor_; }
    void SetBeforeSpace(double v) { beforePx_ = v * factor_; }
    void SetAfterSpace(double v) { afterPx_ = v * factor_; }

    double LeftIndentPx() const { return leftPx_; }
    double RightIndentPx() const { return rightPx_; }
    double FirstLineIndentPx() const { return firstPx_; }
    double BeforeSpacePx() const { return beforePx_; }
    double AfterSpacePx() const { return afterPx_; }

    TgtParaBorder Border;

    void SetUnitFactor(double factor) { factor_ = factor; }
    friend bool operator==(const TgtTextFormatting&, const TgtTextFormatting&) = default;

  private:
    double factor_ = 1;
    double leftPx_ = 0, rightPx_ = 0, firstPx_ = 0, beforePx_ = 0, afterPx_ = 0;
};

// How tables are drawn. Lengths in the unit.
class TgtTableSettings {
  public:
    bool DrawGrid = true;
    TPen GridPen;

    double CellPadding() const { return paddingPx_ / factor_; }
    void SetCellPadding(double v) { paddingPx_ = v * factor_; }
    double CellPaddingPx() const { return paddingPx_; }

    void SetUnitFactor(double factor) { factor_ = factor; }
    friend bool operator==(const TgtTableSettings&, const TgtTableSettings&) = default;

  private:
    double factor_ = 1;
    double paddingPx_ = 2;
};

}  // namespace lumetra::engine
