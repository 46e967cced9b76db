#pragma once
// Text conversions. Lumetra's 8-bit "ANSI" text is UTF-8; wide text is
// UTF-16. Bytes that are not valid UTF-8 are taken as Windows-1252, so no
// input is ever rejected or lost.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra::platform {

// UTF-8 (with Windows-1252 fallback per invalid byte) to UTF-16.
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Windows-1252 bytes to UTF-8 (the five unassigned bytes map to U+0081 etc.).
std::string Cp1252ToUtf8(std::string_view cp1252);
// UTF-8 to Windows-1252; a character the code page cannot hold becomes
// `replacement`.
std::string Utf8ToCp1252(std::string_view utf8, char replacement = '?');

// The code point for one Windows-1252 byte, and the byte for a code point
// (-1 when the code page has none).
char32_t Cp1252ToCodePoint(unsigned char byte);
int CodePointToCp1252(char32_t cp);

// Decodes one character at `pos`, advancing `pos`. Invalid UTF-8 yields the
// Windows-1252 reading of one byte. `pos` must be < text.size().
char32_t DecodeUtf8(std::string_view text, size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);
// The length of the valid multi-byte UTF-8 sequence at `pos` (2 to 4), or 0
// when the byte there is ASCII or not the start of one.
size_t Utf8SequenceLength(std::string_view text, size_t pos);

// UTF-16, the one place that knows surrogate pairs.
constexpr bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
// Decodes one character at `pos`, advancing `pos` past it (two units for a
// pair). An unpaired surrogate is returned as it is, so callers decide what
// it shows as. `pos` must be < text.size().
constexpr char32_t DecodeUtf16(std::u16string_view text, size_t& pos) {
    const char32_t unit = text[pos++];
    if (IsHighSurrogate(unit) && pos < text.size() && IsLowSurrogate(text[pos])) {
        return 0x10000 + ((unit - 0xD800) << 10) + (char32_t{text[pos++]} - 0xDC00);
    }
    return unit;
}
// Appends `cp` as one unit or a surrogate pair.
void AppendUtf16(std::u16string& out, char32_t cp);

// The ANSI lower- and upper-case mappings on 8-bit text. Only ASCII letters
// change: a UTF-8 sequence must keep its byte length, because attribute
// strings and keyword tables index bytes.
char AnsiLower(char c);
char AnsiUpper(char c);
std::string AnsiLowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
bool SameTextAscii(std::string_view a, std::string_view b);  // equal ignoring ASCII case
// Equal ignoring letter case by the Unicode case rules (accented letters
// too), the comparison the platform makes for names such as font faces.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

// Trim as the Windows tool kit does: every character <= ' ' at both ends.
std::string_view Trim(std::string_view s);

}  // namespace lumetra::platform
