#include "platform/codepage.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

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
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return byte;
}

int CodePointToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == cp) return static_cast<int>(0x80 + i);
    }
    return -1;
}

char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    }
    if (length != 0 && pos + length <= text.size()) {
        bool ok = true;
        for (size_t i = 1; i < length && ok; ++i) {
            const auto b = static_cast<unsigned char>(text[pos + i]);
            ok = IsContinuation(b);
            cp = (cp << 6) | (b & 0x3F);
        }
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
        const char32_t v = cp - 0x10000;
        out += static_cast<char16_t>(0xD800 + (v >> 10));
        out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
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
        out += byte < 0 ? replacement : static_cast<char>(byte);
    }
    return out;
}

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
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) return towlower_l(static_cast<wint_t>(cp), utf8);
    return cp < 0x80 ? static_cast<wint_t>(AnsiLower(static_cast<char>(cp)))
                     : static_cast<wint_t>(cp);
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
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

// ---------------------------------------------------------------------------
// Single-byte code pages

namespace {

struct SingleByteTable {
    std::array<std::int32_t, 256> decode{};  // -1: unassigned
    std::vector<std::int16_t> encode;        // per BMP character; -1: none
};

struct KnownCodePage {
    int number;
    const char* iconvName;
};

constexpr std::array<KnownCodePage, 13> kSingleByteCodePages = {{
    {874, "CP874"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    {437, "CP437"},
    {850, "CP850"},
    {28591, "ISO-8859-1"},
}};

int CodePageSlot(int codePage) {
    for (std::size_t i = 0; i < kSingleByteCodePages.size(); ++i) {
        if (kSingleByteCodePages[i].number == codePage) return static_cast<int>(i);
    }
    return -1;
}

// One byte through the C library's decoder. The decoder of a code page with
// combining marks (1255, 1258) may hold a base letter back until it knows
// no mark follows, so every byte is followed by a flush.
std::int32_t DecodeWithIconv(iconv_t cd, unsigned char byte) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    char* inPtr = in;
    std::size_t inLeft = 1;
    char32_t out[4] = {};
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return -1;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return -1;
    // One byte must make exactly one character for a single-byte table.
    if (sizeof out - outLeft != sizeof(char32_t)) return -1;
    return static_cast<std::int32_t>(out[0]);
}

SingleByteTable BuildTable(const KnownCodePage& page) {
    SingleByteTable table;
    table.decode.fill(-1);
    table.encode.assign(0x10000, -1);
    const iconv_t cd = iconv_open("UTF-32LE", page.iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("the C library cannot convert ") + page.iconvName);
    }
    for (int b = 0; b < 256; ++b) {
        const std::int32_t cp = DecodeWithIconv(cd, static_cast<unsigned char>(b));
        table.decode[static_cast<std::size_t>(b)] = cp;
        // The first byte of a character wins should two bytes share one.
        if (cp >= 0 && cp < 0x10000 && table.encode[static_cast<std::size_t>(cp)] < 0) {
            table.encode[static_cast<std::size_t>(cp)] = static_cast<std::int16_t>(b);
        }
    }
    iconv_close(cd);
    return table;
}

const SingleByteTable& TableOf(int codePage) {
    const int slot = CodePageSlot(codePage);
    if (slot < 0) {
        throw std::invalid_argument("not a known single-byte code page: " +
                                    std::to_string(codePage));
    }
    static std::array<std::once_flag, kSingleByteCodePages.size()> once;
    static std::array<std::unique_ptr<SingleByteTable>, kSingleByteCodePages.size()> tables;
    const auto i = static_cast<std::size_t>(slot);
    std::call_once(once[i], [i] {
        tables[i] = std::make_unique<SingleByteTable>(BuildTable(kSingleByteCodePages[i]));
    });
    return *tables[i];
}

int EncodeWith(const SingleByteTable& table, char32_t cp) {
    if (cp >= 0x10000) return -1;
    return table.encode[cp];
}

}  // namespace

bool IsSingleByteCodePage(int codePage) {
    return CodePageSlot(codePage) >= 0;
}

int EncodeSingleByteChar(char32_t cp, int codePage) {
    return EncodeWith(TableOf(codePage), cp);
}

std::int32_t DecodeSingleByteChar(unsigned char byte, int codePage) {
    return TableOf(codePage).decode[byte];
}

std::string EncodeSingleByte(std::u16string_view text, int codePage, char replacement,
                             std::size_t* unencodable, char32_t* first) {
    const SingleByteTable& table = TableOf(codePage);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = DecodeUtf16(text, pos);
        const int b = EncodeWith(table, cp);
        if (b >= 0) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        out.push_back(replacement);
        if (unencodable) ++*unencodable;
        if (first && *first == 0) *first = cp;
    }
    return out;
}

CodePageChoice ChooseCodePage(std::u16string_view text) {
    static constexpr std::array<int, 10> kOrder = {1252, 1250, 1251, 1253, 1254,
                                                   1257, 1255, 1256, 1258, 874};
    std::array<std::size_t, kOrder.size()> missing{};
    std::array<const SingleByteTable*, kOrder.size()> tables{};
    for (std::size_t i = 0; i < kOrder.size(); ++i) tables[i] = &TableOf(kOrder[i]);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = DecodeUtf16(text, pos);
        if (cp < 0x80) continue;  // every one of them holds ASCII
        for (std::size_t i = 0; i < kOrder.size(); ++i) {
            if (EncodeWith(*tables[i], cp) < 0) ++missing[i];
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        if (missing[i] == 0) return {kOrder[i], 0};
        if (missing[i] < missing[best]) best = i;
    }
    return {kOrder[best], missing[best]};
}

}  // namespace lumetra::platform
