/*
 * Checks the color helpers against a fixed name table. ColorFromName and ColorToText must map
 * every entry both ways, match names without regard to ASCII case, and give nullopt for unknown
 * names. Colors without a name are written as a dollar sign and eight hex digits. ColorToRgb must
 * read plain colors with red in the low byte and resolve system colors through a lookup table. It
 * gives white for the special values and for indexes the table does not hold.
 */
#include "platform/color.h"

#include <gtest/gtest.h>

namespace lumetra::platform {
namespace {

struct NamedCase {
    const char* name;
    TColor value;
};

// Each entry is checked in both directions, so no two names may share a value. The system entries
// run 0xFF000000 plus an index, and index 0x19 has no name here.
constexpr NamedCase kNames[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000},
    {"clBackground", 0xFF000001},
    {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003},
    {"clMenu", 0xFF000004},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clMenuText", 0xFF000007},
    {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009},
    {"clActiveBorder", 0xFF00000A},
    {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010},
    {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012},
    {"clInactiveCaptionText", 0xFF000013},
    {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},
    {"clHotLight", 0xFF00001A},
    {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C},
    {"clMenuHighlight", 0xFF00001D},
    {"clMenuBar", 0xFF00001E},
};

TEST(ColorNameTest, EveryNameReadsAndWritesItsValue) {
    for (const auto& c : kNames) {
        // The name goes into the failure message so a failing entry can be found within the loop.
        EXPECT_EQ(ColorFromName(c.name), c.value) << c.name;
        EXPECT_EQ(ColorToText(c.value), c.name);
    }
}

TEST(ColorNameTest, NamesIgnoreAsciiCase) {
    EXPECT_EQ(ColorFromName("CLWINDOWTEXT"), clWindowText);
    EXPECT_EQ(ColorFromName("clnavy"), clNavy);
    // SystemColor(21) is 0xFF000015, the cl3DDkShadow entry, so a name with digits in mixed case
    // resolves as well.
    EXPECT_EQ(ColorFromName("CL3ddkshadow"), SystemColor(21));
}

TEST(ColorNameTest, UnknownNamesAreRejected) {
    // Apart from case, matching is exact: a bare prefix, a missing prefix, a trailing blank, hex
    // text and near misses all fail.
    for (const char* name : {"", "cl", "Black", "clBlack ", "clDkGray", "$000000FF", "clRedd"}) {
        EXPECT_EQ(ColorFromName(name), std::nullopt) << name;
    }
}

TEST(ColorNameTest, UnnamedColorsAreWrittenAsEightHexDigits) {
    EXPECT_EQ(ColorToText(0x00123456), "$00123456");
    EXPECT_EQ(ColorToText(0x000000FE), "$000000FE");
    // 25 is 0x19, the one index the name table skips, so it has no name and falls back to hex.
    EXPECT_EQ(ColorToText(SystemColor(25)), "$FF000019");
}

TEST(ColorToRgbTest, RedIsTheLowByte) {
    EXPECT_EQ(ColorToRgb(clRed), (Rgb{255, 0, 0}));
    EXPECT_EQ(ColorToRgb(clBlue), (Rgb{0, 0, 255}));
    // 0x00563412 splits low byte first: red 0x12, green 0x34, blue 0x56.
    EXPECT_EQ(ColorToRgb(0x00563412), (Rgb{0x12, 0x34, 0x56}));
    EXPECT_EQ(ColorToRgb(clSkyBlue), (Rgb{0xA6, 0xCA, 0xF0}));
}

TEST(ColorToRgbTest, SystemColorsComeFromTheTable) {
    EXPECT_EQ(ColorToRgb(clWindow), (Rgb{255, 255, 255}));
    EXPECT_EQ(ColorToRgb(clWindowText), (Rgb{0, 0, 0}));
    EXPECT_EQ(ColorToRgb(clHighlightText), (Rgb{255, 255, 255}));
    EXPECT_EQ(ColorToRgb(SystemColor(17)), (Rgb{0x6D, 0x6D, 0x6D}));
    EXPECT_EQ(ColorToRgb(clHighlight), (Rgb{0x00, 0x78, 0xD7}));
    // Text on the button face must stay readable: the face is light.
    const Rgb face = ColorToRgb(clBtnFace);
    // The channel sum must exceed 672, an average above 0xE0 per channel.
    EXPECT_GT(face.r + face.g + face.b, 3 * 0xE0);
}

TEST(ColorToRgbTest, SpecialValuesAndUnknownIndexesGiveWhite) {
    const Rgb white{255, 255, 255};
    EXPECT_EQ(ColorToRgb(clNone), white);
    EXPECT_EQ(ColorToRgb(clDefault), white);
    // Index 31 is one past the highest named index (30, clMenuBar), and 0xFFFFFF fills the whole
    // index part; both must miss the table.
    EXPECT_EQ(ColorToRgb(SystemColor(31)), white);
    EXPECT_EQ(ColorToRgb(SystemColor(0xFFFFFF)), white);
}

}  // namespace
}  // namespace lumetra::platform
