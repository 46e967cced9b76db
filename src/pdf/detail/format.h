#pragma once
// The small text forms every PDF object is made of: numbers with four
// decimals, RGB colours, hex strings, escaped literal strings and UTF-16
// text strings, and the zlib compression of streams.
//
// Numbers and colours never depend on the C locale: the decimal point is
// always ".".

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/settings.h"
#include "platform/color.h"

namespace lumetra::pdf {

inline constexpr std::string_view kCrLf = "\r\n";

// Fixed point with exactly four decimals: "595.2756", "0.0000", "-12.5000".
// Appends to out (the writer's hot path builds one buffer per page).
void AppendPDFNumber(std::string& out, double x);
std::string FormatPDFNumber(double x);
// Several numbers separated by single blanks.
void AppendPDFNumbers(std::string& out, std::initializer_list<double> values);

// "r g b" with each component / 255 in four decimals, red first; system
// colours resolve through the platform palette.
void AppendPDFColor(std::string& out, platform::TColor color);
std::string FormatPDFColor(platform::TColor color);

// "<" two uppercase hex digits per byte ">".
std::string HexString(std::span<const std::uint8_t> bytes);
std::string HexString(std::string_view bytes);

// The body of a literal string (without the parentheses): backspace, form
// feed, CR, LF, "(", ")" and "\" escaped; a tab becomes spaces up to the
// next multiple of 8 columns, counted from the start of the text (every
// byte but backspace and form feed is one column).
void AppendEscapedLiteral(std::string& out, std::string_view bytes);
std::string EscapeLiteral(std::string_view bytes);

// A text string's bytes: FE FF, then every UTF-16 code unit high byte first.
std::string TextStringBytes(std::u16string_view text);

// zlib format (header, deflate data, Adler-32): clFastest is level 0 (stored
// blocks), clNormal level 1, clMaxCompress the library's default (6).
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, TgtCompressionLevel level);

}  // namespace lumetra::pdf
