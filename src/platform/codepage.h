#pragma once
// Text conversions. Lumetra's 8-bit "ANSI" text is UTF-8; wide text is
// UTF-16. Bytes that are not valid UTF-8 are taken as Windows-1252, so no
// input is ever rejected or lost.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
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

// ---- Windows character sets and code pages
//
// The one place that answers which code page a font's character set
// stands for, what the C library's converter calls a code page, and how
// text goes into and out of one. Code pages are Windows numbers; the
// conversions beyond Windows-1252 are the C library's (iconv).

namespace detail {
class Iconv;
}

inline constexpr int kCodePageSymbol = 42;  // CP_SYMBOL: a byte is its glyph's code
inline constexpr int kCodePageOem = 437;    // the OEM code page of a US system
inline constexpr int kCodePageWindows1252 = 1252;
inline constexpr int kCodePageMacRoman = 10000;
inline constexpr int kCodePageUtf8 = 65001;

// The code page of a Windows character set (LOGFONT lfCharSet, RTF
// \fcharset), as Windows answers: ANSI_CHARSET 1252, a national set its
// Windows code page (RUSSIAN_CHARSET 1251, SHIFTJIS_CHARSET 932, ...),
// SYMBOL_CHARSET kCodePageSymbol, MAC_CHARSET 10000, and both OEM sets
// (PC437_CHARSET 254, OEM_CHARSET 255) the OEM code page, 437. Returns 0
// for DEFAULT_CHARSET and for sets Windows does not know: the caller's
// ANSI code page applies then.
int CodePageOfCharset(int charset);

// The character set whose text a code page holds, the reverse of the
// national rows above (1251 -> RUSSIAN_CHARSET 204, 1361 -> JOHAB_CHARSET
// 130, kCodePageSymbol -> SYMBOL_CHARSET 2). Every other code page (1252,
// UTF-8, the OEM and Macintosh ones, unknown numbers) gives ANSI_CHARSET, 0.
int CharsetOfCodePage(int codePage);

// A code page this module has a name for. SingleByte: one byte per
// character, every byte one character or unassigned, so the single-byte
// functions below take it.
struct CodePageInfo {
    int Number;
    const char* IconvName;  // nullptr when no converter holds it (the symbol page)
    bool SingleByte;
};
// The code pages of the Windows character sets, the OEM ones, ISO 8859-1,
// UTF-8 and the symbol page, in a fixed order.
std::span<const CodePageInfo> KnownCodePages();

// The name the C library's converter knows a code page by: the table's
// name for a known code page, "CP<number>" for any other positive number
// (the C library has many of those, e.g. CP1125), empty for the symbol page
// and numbers below 1. Whether the converter really has it is for
// CanConvertCodePage to say.
std::string IconvName(int codePage);

// Whether text can be converted into and out of the code page: Windows-1252,
// UTF-8 and the symbol page always, any other when the C library has a
// converter for it.
bool CanConvertCodePage(int codePage);

// Characters to the bytes of one code page, a character at a time, as the
// writers of 8-bit records need them. A character may take more than one
// byte: two in a double-byte code page, a base letter and a combining mark
// where the converter composes (1255, 1258). Windows-1252 follows Windows'
// own table (its five unassigned bytes stand for U+0081, U+008D, U+008F,
// U+0090, U+009D); the symbol page takes U+F000..U+F0FF (where symbol text
// is carried) and U+0000..U+00FF to their low byte; UTF-8 is UTF-8; any
// other code page goes through the C library's converter, and one the C
// library cannot convert is written as Windows-1252. Keeps one converter
// per code page for its life; not for two threads at once.
class CodePageEncoder {
  public:
    CodePageEncoder();
    ~CodePageEncoder();
    CodePageEncoder(const CodePageEncoder&) = delete;
    CodePageEncoder& operator=(const CodePageEncoder&) = delete;

    // The bytes of one character; empty when the code page cannot hold it
    // (a surrogate code point never is held).
    std::string Encode(char32_t cp, int codePage);

    // UTF-8 text (invalid bytes read as Windows-1252) in the code page;
    // each character the code page cannot hold becomes `replacement`, and
    // is counted, the first of them kept.
    struct Result {
        std::string Bytes;
        std::size_t Unencodable = 0;
        char32_t FirstUnencodable = 0;  // 0 when every character was held
    };
    Result EncodeText(std::string_view utf8, int codePage, char replacement = '?');

  private:
    std::map<int, std::unique_ptr<detail::Iconv>> converters_;  // null: the C library has none
};

// Bytes of a code page to text. A byte (or cut-off sequence) the code page
// does not define, and every byte of a code page the C library cannot
// convert, is read as Windows-1252, one byte each, so no byte is lost and
// nothing is refused. UTF-8 reads invalid bytes the same way; the symbol
// page reads a byte as U+0000..U+00FF. Keeps one converter per code page
// for its life; not for two threads at once.
class CodePageDecoder {
  public:
    CodePageDecoder();
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    // Appends the UTF-16 of `bytes` to `out`.
    void Decode(std::string_view bytes, int codePage, std::u16string& out);
    // The UTF-8 of `bytes`.
    std::string DecodeToUtf8(std::string_view bytes, int codePage);

  private:
    std::map<int, std::unique_ptr<detail::Iconv>> converters_;  // null: the C library has none
};

// ---- Single-byte code pages
//
// The code pages KnownCodePages marks SingleByte (the Windows code pages
// 874 and 1250..1258, the DOS code pages 437 and 850, Macintosh Roman 10000
// and 28591, ISO 8859-1), one byte per character as the C library's
// converter defines them; Windows-1252's five unassigned bytes stay
// unassigned here, as readers of the sheet formats decode them. A table per
// code page is built at its first use; every function here may be called
// from any thread.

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
