#pragma once
// Text conversions. Lumetra's 8-bit "ANSI" text is UTF-8; wide text is
// UTF-16. Bytes that are not valid UTF-8 are taken as Windows-1252, so no
// input is ever rejected or lost.

#include <cstddef>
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

// ---- Single-byte code pages
//
// The Windows code pages 874 and 1250..1258, the DOS code pages 437 and 850,
// and 28591 (ISO 8859-1), as the C library's converter defines them. A
// table per code page is built at its first use; every function here may be
// called from any thread.

// Whether EncodeSingleByte knows the code page.
bool IsSingleByteCodePage(int codePage);

// The byte for one character, or -1 when the code page has none (a
// character beyond U+FFFF never has one). Throws std::invalid_argument for
// a code page IsSingleByteCodePage refuses.
int EncodeSingleByteChar(char32_t cp, int codePage);

// The character of one byte, or -1 when the code page leaves it unassigned.
// Throws std::invalid_argument as above.
std::int32_t DecodeSingleByteChar(unsigned char byte, int codePage);

// Text in a single-byte code page; each character the code page cannot
// hold (a surrogate pair is one character) becomes `replacement`. When
// given, *unencodable grows by the number of such characters, and *first
// receives the first of them unless it already holds a character (non-zero),
// so one pair of counters can follow a whole document.
std::string EncodeSingleByte(std::u16string_view text, int codePage, char replacement = '?',
                             std::size_t* unencodable = nullptr, char32_t* first = nullptr);

// The code page for a text: 1252 when it holds every character (ASCII-only
// text included); otherwise the first of 1250, 1251, 1253, 1254, 1257,
// 1255, 1256, 1258, 874 that holds every character; otherwise the one that
// holds the most (ties: 1252 first, then that order). Unencodable is the
// number of characters the chosen code page cannot hold.
struct CodePageChoice {
    int CodePage = 1252;
    std::size_t Unencodable = 0;
};
CodePageChoice ChooseCodePage(std::u16string_view text);

}  // namespace lumetra::platform
