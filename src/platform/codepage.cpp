/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, and compares and trims it. DecodeUtf8
 * underlies most of it: it reads one code point and advances the caller's position. Any byte that
 * does not begin a complete, shortest-form sequence is read as one Windows-1252 character, so
 * conversion and comparison accept legacy or mixed text without failing. AppendUtf8 writes U+FFFD
 * for values it cannot encode, and Utf8ToCp1252 writes the caller's byte for code points the code
 * page lacks.
 */
#include "platform/codepage.h"

#include <locale.h>
#include <wctype.h>

#include <array>

namespace lumetra::platform {

namespace {

// Windows-1252 for 0x80..0x9F. The five bytes the code page leaves unassigned
// keep the C1 control of the same value, as the Windows conversion does, so
// every byte survives a round trip.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

constexpr char32_t kReplacementChar = 0xFFFD;

constexpr bool IsSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}
constexpr bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
    // Only 0x80..0x9F differ from Latin-1, so 0xE9 gives U+00E9, while 0x80 gives U+20AC from the
    // table.
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return byte;
}

int CodePointToCp1252(char32_t cp) {
    // Other code points are searched in the 32-entry table, so U+20AC returns 0x80 and U+4E2D
    // returns -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == cp) return static_cast<int>(0x80 + i);
    }
    return -1;
}

char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    // Precondition: pos < text.size(), which the callers' loops keep.
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // Leads 0xC0 and 0xC1 (always overlong), 0xF5..0xFF and stray continuation bytes leave length
    // 0 and take the Windows-1252 path.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    }
    // A sequence cut off by the end of text is also read byte by byte.
    if (length != 0 && pos + length <= text.size()) {
        bool ok = true;
        for (size_t i = 1; i < length && ok; ++i) {
            const auto b = static_cast<unsigned char>(text[pos + i]);
            ok = IsContinuation(b);
            cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects overlong forms, values above U+10FFFF and surrogates; E0 80 80 gives 0, below
        // 0x800, so the bytes decode as U+00E0, U+20AC, U+20AC.
        if (ok && cp >= minimum && cp <= 0x10FFFF && !IsSurrogate(cp)) {
            pos += length;
            return cp;
        }
    }
    // Not UTF-8: the byte is Windows-1252 text from an older editor.
    ++pos;
    return Cp1252ToCodePoint(lead);
}

size_t Utf8SequenceLength(std::string_view text, size_t pos) {
    // Returns 2 to 4 for a valid sequence ("C3 A9" gives 2), and 0 for ASCII or an invalid byte
    // ("C3 41" gives 0).
    if (static_cast<unsigned char>(text[pos]) < 0x80) return 0;
    size_t next = pos;
    DecodeUtf8(text, next);
    // An invalid byte is read as one Windows-1252 character.
    return next - pos > 1 ? next - pos : 0;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacementChar;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // U+1F600 gives v = 0xF600, so the pair is 0xD83D, 0xDE00.
        const char32_t v = cp - 0x10000;
        out += static_cast<char16_t>(0xD800 + (v >> 10));
        out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Each byte yields at most one UTF-16 unit (four bytes yield two), so the byte count is an
    // upper bound.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) AppendUtf16(out, DecodeUtf8(utf8, pos));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    size_t pos = 0;
    // An unpaired surrogate becomes U+FFFD in AppendUtf8.
    while (pos < utf16.size()) AppendUtf8(out, DecodeUtf16(utf16, pos));
    return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (char c : cp1252) AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const int byte = CodePointToCp1252(DecodeUtf8(utf8, pos));
        // One byte per code point: the three-byte euro sign becomes 0x80, and a CJK character
        // becomes a single replacement byte.
        out += byte < 0 ? replacement : static_cast<char>(byte);
    }
    return out;
}

// Only ASCII letters change, whatever the locale, so UTF-8 bytes and accented Windows-1252 letters
// pass through unchanged.
char AnsiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char AnsiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AnsiLower(c);
    return out;
}

std::string AnsiUpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AnsiUpper(c);
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AnsiLower(a[i]) != AnsiLower(b[i])) return false;
    }
    return true;
}

namespace {

// The C library's Unicode case tables; without a UTF-8 locale on the machine
// the comparison falls back to ASCII letters.
wint_t FoldCase(char32_t cp) {
    // The locale is made on the first call and kept for the life of the process.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) return towlower_l(static_cast<wint_t>(cp), utf8);
    return cp < 0x80 ? static_cast<wint_t>(AnsiLower(static_cast<char>(cp)))
                     : static_cast<wint_t>(cp);
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    // Each side advances by its own sequence length, so the valid UTF-8 pair C3 89 and the lone
    // Windows-1252 byte 0xC9 both give U+00C9 and match. The strings are equal only if both are
    // used up together.
    while (i < a.size() && j < b.size()) {
        if (FoldCase(DecodeUtf8(a, i)) != FoldCase(DecodeUtf8(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

std::string_view Trim(std::string_view s) {
    // Compare as unsigned: bytes of UTF-8 sequences are above ' ' and must stay.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && blank(s[begin])) ++begin;
    while (end > begin && blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

}  // namespace lumetra::platform
