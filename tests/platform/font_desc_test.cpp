/*
 * Checks how FontDesc converts between a point Size and a pixel Height at 96 pixels per inch.
 * Height must be the negated, rounded pixel size, and SetHeight must round halves away from zero.
 * Every size from 6 to 72 must survive the trip both ways.
 */
#include "platform/font_desc.h"

#include <gtest/gtest.h>

#include "platform/screen.h"

namespace lumetra::platform {
namespace {

class FontDescTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // All expected numbers assume 96 pixels per inch, so the fixture skips every test when the
        // screen reports another density.
        if (ScreenPixelsPerInch() != 96) GTEST_SKIP() << "LUMETRA_PPI is set";
    }
};

TEST_F(FontDescTest, HeightIsTheNegatedPixelSizeRounded) {
    struct Case {
        int size, height;
    };
    // size * 96 / 72, rounded to nearest.
    for (const Case c : {Case{8, -11}, Case{9, -12}, Case{10, -13}, Case{11, -15}, Case{12, -16},
                         Case{0, 0}, Case{-12, 16}}) {
        FontDesc font;
        font.Size = c.size;
        EXPECT_EQ(font.Height(), c.height) << "size " << c.size;
    }
}

TEST_F(FontDescTest, SetHeightRoundsHalvesAwayFromZero) {
    struct Case {
        int height, size;
    };
    // height * 72 / 96: -13 -> 9.75, -11 -> 8.25, -2 -> 1.5, -6 -> 4.5, 16 -> -12.
    for (const Case c : {Case{-13, 10}, Case{-11, 8}, Case{-2, 2}, Case{-6, 5}, Case{-10, 8},
                         Case{16, -12}, Case{2, -2}, Case{0, 0}}) {
        FontDesc font;
        font.SetHeight(c.height);
        EXPECT_EQ(font.Size, c.size) << "height " << c.height;
    }
}

TEST_F(FontDescTest, CommonSizesSurviveARoundTrip) {
    for (int size = 6; size <= 72; ++size) {
        FontDesc font;
        font.Size = size;
        const int height = font.Height();
        font.SetHeight(height);
        EXPECT_EQ(font.Size, size);
    }
}

}  // namespace
}  // namespace lumetra::platform
