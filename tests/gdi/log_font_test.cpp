/*
 * Checks how LogFontFromDesc turns a point-size font description into a GDI-style LogFont: a
 * negative pixel height rounded from points at the given PPI, bold and underline flags, and the
 * face name cut to kLfFaceSize - 1 characters.
 */
#include "platform/gdi/log_font.h"

#include <gtest/gtest.h>

namespace lumetra::gdi {
namespace {

using platform::FontDesc;
using platform::FontStyle;
using platform::FontStyles;

TEST(LogFontFromDesc, HeightStylesAndFace) {
    FontDesc desc;
    desc.Name = "Courier New";
    desc.Size = 10;
    desc.Style = FontStyles(FontStyle::Bold) | FontStyle::Underline;
    const LogFont lf = LogFontFromDesc(desc, 96);
    // Negative height asks for the character height, not the cell height.
    EXPECT_EQ(lf.height, -13);  // 10 * 96 / 72 = 13.33
    EXPECT_EQ(lf.weight, FW_BOLD);
    EXPECT_EQ(lf.italic, 0);
    EXPECT_EQ(lf.underline, 1);
    EXPECT_EQ(lf.faceName, u"Courier New");

    desc.Size = 9;  // 12 px exactly; 8 pt at 96 is 10.67 -> 11
    // 9 * 96 / 72 = 12 exactly, while 8 pt gives 10.67, which rounds to 11 rather than truncating
    // to 10.
    EXPECT_EQ(LogFontFromDesc(desc, 96).height, -12);
    desc.Size = 8;
    EXPECT_EQ(LogFontFromDesc(desc, 96).height, -11);
}

TEST(LogFontFromDesc, LongFaceNamesAreCut) {
    FontDesc desc;
    desc.Name = std::string(40, 'x');
    // Forty characters are cut to one fewer than kLfFaceSize, leaving room for a terminator in the
    // fixed-size field.
    EXPECT_EQ(LogFontFromDesc(desc, 96).faceName.size(), kLfFaceSize - 1);
}

}  // namespace
}  // namespace lumetra::gdi
