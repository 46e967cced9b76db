#pragma once
// The small text forms an SVG page is made of: escaped character data,
// numbers, colours, the style attributes of a pen and a brush, and the
// cells of the hatch patterns.
//
// Everything comes out as ASCII. The page declares iso-8859-1, so a
// character beyond ASCII is written as a numeric character reference
// ("&#1055;"), which every XML reader maps back to the character whatever
// the declared encoding. Characters XML 1.0 does not allow at all (C0
// controls other than tab, LF and CR, unpaired surrogates, U+FFFE and
// U+FFFF) cannot be written even as references: they are left out and
// counted.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/types.h"

namespace lumetra::image::detail {

enum class XmlContext : std::uint8_t {
    Text,       // element content: & ' > < escaped
    Attribute,  // a value in double quotes: " escaped as well
};

// Appends text as XML. Returns the number of characters left out.
int AppendXml(std::string& out, std::u16string_view text, XmlContext context = XmlContext::Text);
// The same for UTF-8 bytes (invalid bytes read as Windows-1252).
int AppendXmlUtf8(std::string& out, std::string_view text, XmlContext context);

// Whether XML 1.0 allows the character (production Char).
constexpr bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Four decimals, "." as the decimal point.
void AppendNumber(std::string& out, double x);
// The same value without trailing zeros: "25", "7.8", "-0.125" (lists of
// character positions, where the bytes add up).
void AppendShortNumber(std::string& out, double x);
void AppendInt(std::string& out, long long v);
// "#RRGGBB", uppercase; system colours resolved first.
void AppendColor(std::string& out, platform::TColor color);

// The path of a hatch cell on a 5 x 5 grid; empty for a brush that is not
// hatched.
std::string_view HatchPath(engine::TBrushStyle style);
// The pattern cell: a path in the brush's colour.
std::string HatchCell(const engine::TBrush& brush);

// `fill="..."` for the brush (none without one) and, for a pen that draws,
// ` style="stroke:...; stroke-width:N[; stroke-dasharray: ...];"`.
// patternIndex is the hatch pattern of a hatched brush.
void AppendPaint(std::string& out, const engine::TPen* pen, const engine::TBrush* brush,
                 int patternIndex);

}  // namespace lumetra::image::detail
