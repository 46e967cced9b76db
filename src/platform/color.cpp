#include "platform/color.h"

#include <array>
#include <cstdio>

#include "platform/codepage.h"

namespace lumetra::platform {

namespace {

struct NamedColor {
    const char* name;
    TColor value;
};

// Every colour name of the scheme notation. ColorToText walks this table in
// order, so where two names could share a value the first one is the one
// written.
constexpr std::array<NamedColor, 52> kNamedColors = {{
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen},
    {"clSkyBlue", clSkyBlue},
    {"clCream", clCream},
    {"clMedGray", clMedGray},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", SystemColor(0)},
    {"clBackground", SystemColor(1)},
    {"clActiveCaption", SystemColor(2)},
    {"clInactiveCaption", SystemColor(3)},
    {"clMenu", SystemColor(4)},
    {"clWindow", SystemColor(5)},
    {"clWindowFrame", SystemColor(6)},
    {"clMenuText", SystemColor(7)},
    {"clWindowText", SystemColor(8)},
    {"clCaptionText", SystemColor(9)},
    {"clActiveBorder", SystemColor(10)},
    {"clInactiveBorder", SystemColor(11)},
    {"clAppWorkSpace", SystemColor(12)},
    {"clHighlight", SystemColor(13)},
    {"clHighlightText", SystemColor(14)},
    {"clBtnFace", SystemColor(15)},
    {"clBtnShadow", SystemColor(16)},
    {"clGrayText", SystemColor(17)},
    {"clBtnText", SystemColor(18)},
    {"clInactiveCaptionText", SystemColor(19)},
    {"clBtnHighlight", SystemColor(20)},
    {"cl3DDkShadow", SystemColor(21)},
    {"cl3DLight", SystemColor(22)},
    {"clInfoText", SystemColor(23)},
    {"clInfoBk", SystemColor(24)},
    {"clHotLight", SystemColor(26)},
    {"clGradientActiveCaption", SystemColor(27)},
    {"clGradientInactiveCaption", SystemColor(28)},
    {"clMenuHighlight", SystemColor(29)},
    {"clMenuBar", SystemColor(30)},
}};

// The system colours of a default desktop, as 0xRRGGBB for readability. They
// are fixed rather than taken from the running desktop so that the same input
// gives the same output on every machine.
constexpr std::array<std::uint32_t, 31> kSystemColorsRgb = {
    0xC8C8C8,  //  0 scroll bar
    0x000000,  //  1 desktop background
    0x99B4D1,  //  2 active caption
    0xBFCDDB,  //  3 inactive caption
    0xF0F0F0,  //  4 menu
    0xFFFFFF,  //  5 window
    0x646464,  //  6 window frame
    0x000000,  //  7 menu text
    0x000000,  //  8 window text
    0x000000,  //  9 caption text
    0xB4B4B4,  // 10 active border
    0xF4F7FC,  // 11 inactive border
    0xABABAB,  // 12 application workspace
    0x0078D7,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xF0F0F0,  // 15 button face
    0xA0A0A0,  // 16 button shadow
    0x6D6D6D,  // 17 gray text
    0x000000,  // 18 button text
    0x000000,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x696969,  // 21 3-D dark shadow
    0xE3E3E3,  // 22 3-D light
    0x000000,  // 23 tooltip text
    0xFFFFE1,  // 24 tooltip background
    0xFFFFFF,  // 25 unassigned
    0x0066CC,  // 26 hot-tracked item
    0xB9D1EA,  // 27 gradient of the active caption
    0xD7E4F2,  // 28 gradient of the inactive caption
    0x0078D7,  // 29 highlighted menu item
    0xF0F0F0,  // 30 menu bar
};

constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};

}  // namespace

Rgb ColorToRgb(TColor c) {
    if (c == clNone || c == clDefault) return kWhite;
    if (IsSystemColor(c)) {
        const TColor index = c & 0x00FFFFFFu;
        if (index >= kSystemColorsRgb.size()) return kWhite;
        const std::uint32_t rgb = kSystemColorsRgb[index];
        return Rgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                   static_cast<std::uint8_t>(rgb)};
    }
    return Rgb{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
               static_cast<std::uint8_t>(c >> 16)};
}

std::optional<TColor> ColorFromName(std::string_view name) {
    for (const auto& entry : kNamedColors) {
        if (SameTextAscii(name, entry.name)) return entry.value;
    }
    return std::nullopt;
}

std::string ColorToText(TColor c) {
    for (const auto& entry : kNamedColors) {
        if (entry.value == c) return entry.name;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(c));
    return buffer;
}

}  // namespace lumetra::platform
