#pragma once
// Colour values as the rest of the program stores them: a 32-bit number,
// 0x00BBGGRR for a fixed colour (red in the low byte), 0xFF000000 + index for
// a system colour, plus the two special values clNone and clDefault.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::platform {

using TColor = std::uint32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor kSystemColorFlag = 0xFF000000;

inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
                        clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080,
                        clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
                        clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000,
                        clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                        clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF,
                        clMedGray = 0xA4A0A0;

constexpr TColor SystemColor(int index) {
    return kSystemColorFlag + static_cast<TColor>(index);
}
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);

constexpr bool IsSystemColor(TColor c) {
    return (c & 0xFF000000u) == kSystemColorFlag;
}

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Fixed colours give their own red, green and blue; system colours the values
// of our one table of system colours (window white, window text black, ...);
// clNone and clDefault and unknown indexes give white for backgrounds' sake
// (callers that treat them specially test for them first).
Rgb ColorToRgb(TColor c);

// Colour names of the scheme notation (clBlack .. clMenuBar), any letter case.
std::optional<TColor> ColorFromName(std::string_view name);
// The name of a colour when it has one ("clWindow"), else "$00BBGGRR".
std::string ColorToText(TColor c);

}  // namespace lumetra::platform
