/*
 * Checks the document engine's settings: unit conversion, page geometry, preference defaults,
 * image-format negotiation and rounding. A RecordingWriter stands in as the engine. Its
 * measurement unit decides the units that ToPixels, FromPixels and the page's Width and Height
 * getters use, while the Px getters answer in pixels. TgtPageSettings keeps paper size,
 * orientation and custom dimensions together, so changing one reshapes the others, as the tests
 * show.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/dialogs.h"
#include "engine/settings.h"
#include "recording_writer.h"

namespace lumetra::engine {
namespace {

using testing::RecordingWriter;

// A factor is pixels per unit: an inch is the PPI itself and a point is PPI / 72 (96 / 72 =
// 1.3333). A millimetre is 2.83464 points (2.83464 × 1.3333 = 3.77952), and a twip is PPI / 1440
// (96 / 1440 = 0.0667).
TEST(Units, FactorsAtTwoResolutions) {
    struct Case {
        TgtUnitType unit;
        double at96, at120;
    };
    // Pixels a unit; a millimetre is 2.83464 points, a twip a twentieth of one.
    const Case cases[] = {
        {TgtUnitType::muPixels, 1, 1},
        {TgtUnitType::muInches, 96, 120},
        {TgtUnitType::muMM, 3.77952, 4.7244},
        {TgtUnitType::muPoints, 1.3333333333333333, 1.6666666666666667},
        {TgtUnitType::muTwips, 0.066666666666666667, 0.083333333333333333},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(UnitFactor(c.unit, 96), c.at96, 1e-12) << static_cast<int>(c.unit);
        EXPECT_NEAR(UnitFactor(c.unit, 120), c.at120, 1e-12) << static_cast<int>(c.unit);
    }
}

TEST(Units, ToPixelsIsTheIdentityInPixelsAndScalesByInputResolution) {
    RecordingWriter engine;
    // A new engine measures in inches, so 1 becomes 96 pixels.
    EXPECT_EQ(engine.MeasurementUnit(), TgtUnitType::muInches);
    EXPECT_DOUBLE_EQ(engine.ToPixelsX(1), 96);
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    EXPECT_DOUBLE_EQ(engine.ToPixelsX(25), 25);
    EXPECT_DOUBLE_EQ(engine.ToPixelsY(800), 800);
    // A factor of exactly one converts through the input resolution.
    engine.SetInputXRes(192);
    engine.SetInputYRes(48);
    // 100 × 96 / 192 = 50 and 100 × 96 / 48 = 200: in pixels the value is scaled by 96 over the
    // input resolution.
    EXPECT_DOUBLE_EQ(engine.ToPixelsX(100), 50);
    EXPECT_DOUBLE_EQ(engine.ToPixelsY(100), 200);
    EXPECT_DOUBLE_EQ(engine.FromPixelsX(50), 100);
    EXPECT_DOUBLE_EQ(engine.FromPixelsY(200), 100);
    // Any other unit ignores it.
    engine.SetMeasurementUnit(TgtUnitType::muPoints);
    // 72 points × 96 / 72 = 96 pixels; the input resolution of 192 plays no part.
    EXPECT_DOUBLE_EQ(engine.ToPixelsX(72), 96);
    // A resolution below 1 would divide by zero; it is refused.
    engine.SetInputXRes(0);
    EXPECT_EQ(engine.InputXRes(), 192);
}

TEST(PageSettings, DefaultIsA4PortraitOf793_7By1122_5PixelsAt96) {
    RecordingWriter engine;
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    const TgtPageSettings& page = engine.Page();
    EXPECT_EQ(page.PaperSize(), TgtPaperSize::A4);
    EXPECT_EQ(page.Orientation(), TPrinterOrientation::poPortrait);
    // A4 is about 793.7 by 1122.5 pixels. In inches the width is 793.7 / 96 = 8.2677, and in
    // millimetres the height is 1122.5184 / 3.77952 = 297.000254.
    EXPECT_NEAR(page.Width(), 793.7, 0.05);
    EXPECT_NEAR(page.Height(), 1122.5, 0.05);
    EXPECT_EQ(page.LeftMargin(), 0);
    EXPECT_EQ(page.HeaderHeight(), 0);
    // The same page read in inches and millimetres.
    engine.SetMeasurementUnit(TgtUnitType::muInches);
    EXPECT_NEAR(engine.Page().Width(), 8.2677, 1e-9);
    engine.SetMeasurementUnit(TgtUnitType::muMM);
    EXPECT_NEAR(engine.Page().Height(), 297.000254000508, 1e-9);
}

TEST(PageSettings, TheTableHas41SizesInOrder) {
    // Custom is the 41st entry, at index 40, the last.
    EXPECT_EQ(kPaperSizeCount, 41);
    EXPECT_EQ(static_cast<int>(TgtPaperSize::Custom), 40);
    struct Case {
        TgtPaperSize size;
        double w, h;  // pixels at 96 per inch
    };
    const Case cases[] = {
        {TgtPaperSize::Letter, 816, 1056},
        {TgtPaperSize::Ledger, 1632, 1056},
        {TgtPaperSize::Executive, 696, 1008},
        {TgtPaperSize::A3, 1122.5184, 1587.3984},
        {TgtPaperSize::Folio, 816, 1248},
        {TgtPaperSize::Quarto, 812.592, 1039.3632},
        {TgtPaperSize::ps11X17, 960, 1632},
        {TgtPaperSize::Env11, 432, 996},
        {TgtPaperSize::EnvC3, 1224.5664, 1731.0144},
        {TgtPaperSize::EnvC4, 874.1472, 1224.5664},
        {TgtPaperSize::EnvB6, 665.1936, 472.4352},
        {TgtPaperSize::EnvPersonal, 348, 624},
        {TgtPaperSize::FanfoldUS, 1428, 1056},
        {TgtPaperSize::ISOB4, 944.88, 1334.1696},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case at 96 PPI, so each size is read in its default orientation;
        // EnvB6 and FanfoldUS come out wider than tall.
        TgtPageSettings page(96);
        page.SetPaperSize(c.size);
        EXPECT_NEAR(page.WidthPx(), c.w, 1e-9) << static_cast<int>(c.size);
        EXPECT_NEAR(page.HeightPx(), c.h, 1e-9) << static_cast<int>(c.size);
    }
}

TEST(PageSettings, OrientationSwapsAndPaperSizesFollowIt) {
    TgtPageSettings page(96);
    page.SetPaperSize(TgtPaperSize::Letter);
    page.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_DOUBLE_EQ(page.WidthPx(), 1056);
    EXPECT_DOUBLE_EQ(page.HeightPx(), 816);
    // Setting the same orientation again changes nothing.
    page.SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_DOUBLE_EQ(page.WidthPx(), 1056);
    // A paper chosen in landscape comes in landscape.
    page.SetPaperSize(TgtPaperSize::A5);
    // Choosing a paper while in landscape swaps its dimensions at once: A5 in portrait is 559.3632
    // by 793.6992.
    EXPECT_NEAR(page.WidthPx(), 793.6992, 1e-9);
    EXPECT_NEAR(page.HeightPx(), 559.3632, 1e-9);
    page.SetOrientation(TPrinterOrientation::poPortrait);
    EXPECT_NEAR(page.WidthPx(), 559.3632, 1e-9);
}

TEST(PageSettings, WidthAndHeightAreSetOnlyForCustomPaper) {
    TgtPageSettings page(120);
    // This factor makes Width, Height and the margins read in inches at 120 PPI.
    page.SetUnitFactor(UnitFactor(TgtUnitType::muInches, 120));
    page.SetWidth(5);
    // Setting the width of a standard paper has no effect.
    EXPECT_NEAR(page.Width(), 8.2677, 1e-9);  // still A4
    page.SetPaperSize(TgtPaperSize::Custom);
    EXPECT_NEAR(page.Width(), 8.2677, 1e-9);  // Custom keeps the size it had
    page.SetWidth(5);
    page.SetHeight(7);
    // 5 × 120 = 600, 7 × 120 = 840, and later 0.5 × 120 = 60.
    EXPECT_DOUBLE_EQ(page.WidthPx(), 600);
    EXPECT_DOUBLE_EQ(page.HeightPx(), 840);
    page.SetLeftMargin(0.5);
    EXPECT_DOUBLE_EQ(page.LeftMarginPx(), 60);
}

TEST(Preferences, Defaults) {
    RecordingWriter engine;
    TgtPreferences p;
    EXPECT_TRUE(p.OpenAfterCreate);
    EXPECT_FALSE(p.EmailAfterCreate);
    EXPECT_FALSE(p.OutputToUserStream);
    EXPECT_FALSE(p.ProcessAfterEachPage);
    EXPECT_TRUE(p.ShowSetupDialog);
    EXPECT_TRUE(p.CalculateVariables);
    // The image settings hold 96 DPI, full JPEG quality and 24-bit pixels until changed.
    EXPECT_EQ(engine.ImageSettings().SourceDPI, 96);
    EXPECT_EQ(engine.ImageSettings().JPEGQuality, 100);
    EXPECT_EQ(engine.ImageSettings().ImagePixelFormat, TPixelFormat::pf24bit);
    EXPECT_EQ(engine.BackgroundColor, platform::clWhite);
    EXPECT_EQ(engine.ReferencePoint(), TgtReferencePoint::rpBand);
    EXPECT_EQ(engine.Capabilities(),
              (TgtCapabilities{TgtCapability::Text, TgtCapability::Images, TgtCapability::Shapes}));
}

// Accepts only PNG and explains any refusal in message.
class PngOnlyWriter : public RecordingWriter {
  public:
    bool SupportsImageFormat(TgtOutputImageFormat format, std::string& message) override {
        if (format == TgtOutputImageFormat::ifPNG) return true;
        message = "Only PNG pictures";
        return false;
    }
};

TEST(ImageSettings, TheEngineRefusesFormatsItsWriterCannotStore) {
    std::vector<std::string> boxes;
    // Error boxes are captured into boxes instead of being shown; the previous presenter is
    // restored at the end.
    auto previous = SetErrorBoxPresenter([&](const std::string& m) { boxes.push_back(m); });
    PngOnlyWriter engine;
    // The engine's settings ask the writer: the refusal shows the writer's message once and keeps
    // the previous format, BMP.
    EXPECT_FALSE(engine.ImageSettings().SetOutputImageFormat(TgtOutputImageFormat::ifJPEG));
    EXPECT_EQ(engine.ImageSettings().OutputImageFormat(), TgtOutputImageFormat::ifBMP);
    EXPECT_EQ(boxes, std::vector<std::string>{"Only PNG pictures"});
    EXPECT_TRUE(engine.ImageSettings().SetOutputImageFormat(TgtOutputImageFormat::ifPNG));
    EXPECT_EQ(engine.ImageSettings().OutputImageFormat(), TgtOutputImageFormat::ifPNG);
    // A copy (what items carry) asks no one.
    TgtImageSettings copy = engine.ImageSettings();
    EXPECT_TRUE(copy.SetOutputImageFormat(TgtOutputImageFormat::ifGIF));
    // Assigning into the engine's settings keeps the engine's check.
    engine.ImageSettings() = copy;
    // CCITT3 is refused, so the assignment copied the values while the settings still ask the
    // writer.
    EXPECT_FALSE(engine.ImageSettings().SetOutputImageFormat(TgtOutputImageFormat::ifCCITT3));
    SetErrorBoxPresenter(std::move(previous));
}

TEST(PixelFormats, BitsPerPixel) {
    EXPECT_EQ(BitsPerPixelOf(TPixelFormat::pf1bit), 1);
    EXPECT_EQ(BitsPerPixelOf(TPixelFormat::pf4bit), 4);
    EXPECT_EQ(BitsPerPixelOf(TPixelFormat::pf8bit), 8);
    // pf16bit counts as 24 bits and pfDevice as 32.
    EXPECT_EQ(BitsPerPixelOf(TPixelFormat::pf16bit), 24);
    EXPECT_EQ(BitsPerPixelOf(TPixelFormat::pf24bit), 24);
    EXPECT_EQ(BitsPerPixelOf(TPixelFormat::pfDevice), 32);
}

TEST(Rounding, HalvesGoToEven) {
    EXPECT_EQ(RoundToInt(0.5), 0);
    EXPECT_EQ(RoundToInt(1.5), 2);
    EXPECT_EQ(RoundToInt(2.5), 2);
    EXPECT_EQ(RoundToInt(-1.5), -2);
    EXPECT_EQ(RoundToInt(793.6992), 794);
    // Values out of range saturate at INT_MAX, and NaN yields INT_MIN.
    EXPECT_EQ(RoundToInt(1e300), INT_MAX);
    EXPECT_EQ(RoundToInt(std::nan("")), INT_MIN);
}

}  // namespace
}  // namespace lumetra::engine
