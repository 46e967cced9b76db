// Windows character sets, code pages and the conversions into and out of
// them (the declarations are in codepage.h).

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/codepage.h"

namespace lumetra::platform {

namespace detail {

// One descriptor of the C library's converter, closed with its owner.
class Iconv {
  public:
    // iconv_open reports failure by returning (iconv_t)-1, which cd_ keeps as it is. Every user
    // must test IsOpen before converting, as Cached, CanConvertCodePage and BuildTable do.
    Iconv(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    // Only a descriptor that was really opened is closed, so a failed open can still be destroyed.
    ~Iconv() {
        if (IsOpen()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // (iconv_t)-1 is iconv_open's failure value; the cast goes through intptr_t because iconv_t is
    // a pointer type.
    bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }
    // Calling iconv with every argument null returns the descriptor to its initial shift state.
    // Callers do this after a failed conversion so that state left half-way does not carry into
    // the next character.
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    // iconv(3) on the whole of [in, in + inLeft) into [out, out + outLeft);
    // (size_t)-1 with errno on a failure.
    std::size_t Convert(char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
        return iconv(cd_, in, inLeft, out, outLeft);
    }
    // Lets a converter that holds a character back release it.
    std::size_t Flush(char** out, std::size_t* outLeft) {
        return iconv(cd_, nullptr, nullptr, out, outLeft);
    }

  private:
    iconv_t cd_;
};

}  // namespace detail

namespace {

using detail::Iconv;

// A row's index is its slot for TableOf, and the array size also sizes TableOf's once flags and
// tables, so the count of 21 must follow the rows. The symbol page's null name makes IconvName
// return empty for it.
constexpr std::array<CodePageInfo, 21> kCodePages = {{
    {1252, "CP1252", true},
    {1250, "CP1250", true},
    {1251, "CP1251", true},
    {1253, "CP1253", true},
    {1254, "CP1254", true},
    {1255, "CP1255", true},
    {1256, "CP1256", true},
    {1257, "CP1257", true},
    {1258, "CP1258", true},
    {874, "CP874", true},
    {932, "CP932", false},
    {936, "CP936", false},
    {949, "CP949", false},
    {950, "CP950", false},
    {1361, "JOHAB", false},
    {437, "CP437", true},
    {850, "CP850", true},
    {kCodePageMacRoman, "MACINTOSH", true},
    {28591, "ISO-8859-1", true},
    {kCodePageUtf8, "UTF-8", false},
    {kCodePageSymbol, nullptr, false},
}};

// One row maps a character set both ways; CodePageOfCharset reads every row, CharsetOfCodePage
// only the reverse ones.
struct CharsetRow {
    int charset;
    int codePage;
    // Whether the code page's text is this set's (CharsetOfCodePage). The
    // OEM and Macintosh sets name a code page whose text Windows gives no
    // set of its own.
    bool reverse;
};

// PC437 and OEM both map to 437 with reverse false, so CharsetOfCodePage(437) finds no row and
// gives 0. MAC_CHARSET behaves the same way for 10000.
constexpr std::array<CharsetRow, 19> kCharsets = {{
    {0, kCodePageWindows1252, true},  // ANSI_CHARSET
    {2, kCodePageSymbol, true},       // SYMBOL_CHARSET
    {77, kCodePageMacRoman, false},   // MAC_CHARSET
    {128, 932, true},                 // SHIFTJIS_CHARSET
    {129, 949, true},                 // HANGUL_CHARSET
    {130, 1361, true},                // JOHAB_CHARSET
    {134, 936, true},                 // GB2312_CHARSET
    {136, 950, true},                 // CHINESEBIG5_CHARSET
    {161, 1253, true},                // GREEK_CHARSET
    {162, 1254, true},                // TURKISH_CHARSET
    {163, 1258, true},                // VIETNAMESE_CHARSET
    {177, 1255, true},                // HEBREW_CHARSET
    {178, 1256, true},                // ARABIC_CHARSET
    {186, 1257, true},                // BALTIC_CHARSET
    {204, 1251, true},                // RUSSIAN_CHARSET
    {222, 874, true},                 // THAI_CHARSET
    {238, 1250, true},                // EASTEUROPE_CHARSET
    {254, kCodePageOem, false},       // PC437_CHARSET
    {255, kCodePageOem, false},       // OEM_CHARSET
}};

// This is a linear search over 21 rows. A number outside the table, such as 1125, gives nullptr.
const CodePageInfo* InfoOf(int codePage) {
    for (const CodePageInfo& info : kCodePages) {
        if (info.Number == codePage) return &info;
    }
    return nullptr;
}

}  // namespace

// DEFAULT_CHARSET (1) has no row, so it falls through to 0 like any unknown set.
int CodePageOfCharset(int charset) {
    for (const CharsetRow& row : kCharsets) {
        if (row.charset == charset) return row.codePage;
    }
    return 0;
}

// Example: 1251 matches the RUSSIAN row and gives 204. For 10000 the only row has reverse false,
// so the result is 0, which is also ANSI_CHARSET's value.
int CharsetOfCodePage(int codePage) {
    for (const CharsetRow& row : kCharsets) {
        if (row.reverse && row.codePage == codePage) return row.charset;
    }
    return 0;
}

std::span<const CodePageInfo> KnownCodePages() {
    return kCodePages;
}

// Example: 42 is found with a null name and gives ""; 1125 is not in the table and gives "CP1125";
// 0 and negative numbers give "".
std::string IconvName(int codePage) {
    if (const CodePageInfo* info = InfoOf(codePage)) return info->IconvName ? info->IconvName : "";
    if (codePage < 1) return "";
    return "CP" + std::to_string(codePage);
}

// The probe opens a temporary UTF-16LE-from-code-page descriptor that is closed at once; it checks
// only the decoding direction.
bool CanConvertCodePage(int codePage) {
    if (codePage == kCodePageWindows1252 || codePage == kCodePageUtf8 ||
        codePage == kCodePageSymbol)
        return true;
    const std::string name = IconvName(codePage);
    return !name.empty() && Iconv("UTF-16LE", name).IsOpen();
}

// ---------------------------------------------------------------------------
// Encoding

namespace {

// The converter of a code page in one direction, opened at its first use;
// null when the C library has none.
Iconv* Cached(std::map<int, std::unique_ptr<Iconv>>& cache, int codePage, bool toCodePage) {
    // The cache is keyed by code page alone, not by direction. This works because the encoder and
    // the decoder each own a separate map. A failed open is stored as null, so that code page is
    // not tried again.
    auto it = cache.find(codePage);
    if (it == cache.end()) {
        std::unique_ptr<Iconv> cd;
        const std::string name = IconvName(codePage);
        if (!name.empty()) {
            // Encoding feeds one character as four UTF-32LE bytes. Decoding produces UTF-16LE,
            // which AppendUtf16Le reads back.
            cd = toCodePage ? std::make_unique<Iconv>(name, "UTF-32LE")
                            : std::make_unique<Iconv>("UTF-16LE", name);
        }
        if (cd && !cd->IsOpen()) cd.reset();
        it = cache.emplace(codePage, std::move(cd)).first;
    }
    return it->second.get();
}

// The character is laid out as little-endian UTF-32, so U+20AC becomes AC 20 00 00. Sixteen output
// bytes give room for a double-byte character or a base letter with a combining mark. A failed
// conversion, or one that writes no byte, gives empty, and the descriptor is reset for the next
// character.
std::string EncodeChar(Iconv& cd, char32_t cp) {
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                  static_cast<char>((cp >> 16) & 0xFF), static_cast<char>(cp >> 24)};
    char out[16];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = sizeof in, outLeft = sizeof out;
    if (cd.Convert(&inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        outPtr == out) {
        cd.Reset();
        return {};
    }
    return std::string(out, outPtr);
}

}  // namespace

CodePageEncoder::CodePageEncoder() = default;
CodePageEncoder::~CodePageEncoder() = default;

std::string CodePageEncoder::Encode(char32_t cp, int codePage) {
    // The symbol page is handled before the surrogate test. U+F041 gives byte 0x41, U+0041 also
    // gives 0x41, and U+0100 gives empty.
    if (codePage == kCodePageSymbol) {
        if (cp >= 0xF000 && cp <= 0xF0FF) return std::string(1, static_cast<char>(cp & 0xFF));
        if (cp < 0x100) return std::string(1, static_cast<char>(cp));
        return {};
    }
    if (IsHighSurrogate(cp) || IsLowSurrogate(cp) || cp > 0x10FFFF) return {};
    if (codePage == kCodePageUtf8) {
        std::string out;
        AppendUtf8(out, cp);
        return out;
    }
    // Windows-1252 uses the module's own table rather than iconv's, so its five unassigned bytes
    // still round-trip. A code page without a converter falls back to the same table.
    Iconv* cd = codePage == kCodePageWindows1252 ? nullptr : Cached(converters_, codePage, true);
    if (cd == nullptr) {
        const int b = CodePointToCp1252(cp);
        return b < 0 ? std::string() : std::string(1, static_cast<char>(b));
    }
    return EncodeChar(*cd, cp);
}

// The loop always advances, because DecodeUtf8 consumes at least one byte and reads invalid bytes
// as Windows-1252. The post-increment sets FirstUnencodable only on the first miss.
CodePageEncoder::Result CodePageEncoder::EncodeText(std::string_view utf8, int codePage,
                                                    char replacement) {
    Result result;
    // This is a size estimate only; multi-byte UTF-8 usually shrinks when encoded into an 8-bit
    // page.
    result.Bytes.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = DecodeUtf8(utf8, pos);
        const std::string bytes = Encode(cp, codePage);
        if (!bytes.empty()) {
            result.Bytes += bytes;
            continue;
        }
        result.Bytes += replacement;
        if (result.Unencodable++ == 0) result.FirstUnencodable = cp;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

// Every Windows-1252 code point lies in the Basic Multilingual Plane, so one char16_t holds it;
// 0x80 gives U+20AC.
void AppendCp1252(std::u16string& out, unsigned char byte) {
    out.push_back(static_cast<char16_t>(Cp1252ToCodePoint(byte)));
}

// Each pair of bytes becomes one unit, low byte first. A trailing odd byte is ignored.
void AppendUtf16Le(const char* utf16le, std::size_t size, std::u16string& out) {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf16le[i]) |
                                            (static_cast<unsigned char>(utf16le[i + 1]) << 8)));
    }
}

// Data passes through a fixed 1 KB buffer that is emptied into `out` after every call. Once the
// input is used up, one flush ends the loop.
void DecodeBytes(Iconv& cd, std::string_view bytes, std::u16string& out) {
    cd.Reset();                                  // initial shift state
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; never written
    std::size_t inLeft = bytes.size();
    char buffer[1024];
    for (;;) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // Once the input is used up, one more call lets a converter that
        // holds back a character (waiting for combining marks) release it.
        const bool flushing = inLeft == 0;
        const std::size_t rc =
            flushing ? cd.Flush(&outPtr, &outLeft) : cd.Convert(&in, &inLeft, &outPtr, &outLeft);
        // errno is saved before AppendUtf16Le runs, because its allocation could overwrite errno.
        const int err = errno;
        AppendUtf16Le(buffer, static_cast<std::size_t>(outPtr - buffer), out);
        if (rc != static_cast<std::size_t>(-1)) {
            if (flushing) return;
            continue;
        }
        // E2BIG means only that the buffer filled. Its contents are already appended, so the same
        // call is repeated with an empty buffer; this applies to a flush too.
        if (err == E2BIG) continue;
        if (flushing) return;
        // An undefined or cut-off sequence: its first byte as Windows-1252.
        AppendCp1252(out, static_cast<unsigned char>(*in));
        ++in;
        --inLeft;
        cd.Reset();
    }
}

}  // namespace

CodePageDecoder::CodePageDecoder() = default;
CodePageDecoder::~CodePageDecoder() = default;

// Output is appended, never cleared. On the UTF-8 path, characters above U+FFFF become surrogate
// pairs through AppendUtf16.
void CodePageDecoder::Decode(std::string_view bytes, int codePage, std::u16string& out) {
    if (codePage == kCodePageUtf8) {
        for (std::size_t pos = 0; pos < bytes.size();) AppendUtf16(out, DecodeUtf8(bytes, pos));
        return;
    }
    if (codePage == kCodePageSymbol) {
        // The byte value becomes the code unit, so 0xB7 gives U+00B7.
        for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
        return;
    }
    // As in Encode, Windows-1252 uses the module's own table, and a code page without a converter
    // is read as Windows-1252.
    Iconv* cd = codePage == kCodePageWindows1252 ? nullptr : Cached(converters_, codePage, false);
    if (cd == nullptr) {
        for (char c : bytes) AppendCp1252(out, static_cast<unsigned char>(c));
        return;
    }
    DecodeBytes(*cd, bytes, out);
}

// Utf16ToUtf8 turns any unpaired surrogate in the decoded text into U+FFFD.
std::string CodePageDecoder::DecodeToUtf8(std::string_view bytes, int codePage) {
    std::u16string text;
    Decode(bytes, codePage, text);
    return Utf16ToUtf8(text);
}

// ---------------------------------------------------------------------------
// Single-byte code pages

namespace {

// encode has 65536 int16 entries, one per BMP code point; every byte value 0..255 fits in one.
struct SingleByteTable {
    std::array<std::int32_t, 256> decode{};  // -1: unassigned
    std::vector<std::int16_t> encode;        // per BMP character; -1: none
};

// The slot of a single-byte code page in kCodePages, or -1.
int CodePageSlot(int codePage) {
    // Multi-byte rows such as 932 or UTF-8 are skipped, so TableOf refuses them even though they
    // are in kCodePages.
    for (std::size_t i = 0; i < kCodePages.size(); ++i) {
        if (kCodePages[i].Number == codePage && kCodePages[i].SingleByte)
            return static_cast<int>(i);
    }
    return -1;
}

// One byte through the C library's decoder. The decoder of a code page with
// combining marks (1255, 1258) may hold a base letter back until it knows
// no mark follows, so every byte is followed by a flush.
std::int32_t DecodeWithIconv(Iconv& cd, unsigned char byte) {
    // The same descriptor serves all 256 bytes, so each byte starts from the initial state.
    cd.Reset();
    char in[1] = {static_cast<char>(byte)};
    char* inPtr = in;
    std::size_t inLeft = 1;
    char32_t out[4] = {};
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    if (cd.Convert(&inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return -1;
    if (cd.Flush(&outPtr, &outLeft) == static_cast<std::size_t>(-1)) return -1;
    // One byte must make exactly one character for a single-byte table.
    if (sizeof out - outLeft != sizeof(char32_t)) return -1;
    return static_cast<std::int32_t>(out[0]);
}

// The runtime_error escapes through call_once in TableOf. std::call_once does not mark the flag
// done when its callable throws, so a later call builds again.
SingleByteTable BuildTable(const CodePageInfo& page) {
    SingleByteTable table;
    table.decode.fill(-1);
    table.encode.assign(0x10000, -1);
    Iconv cd("UTF-32LE", page.IconvName);
    if (!cd.IsOpen()) {
        throw std::runtime_error(std::string("the C library cannot convert ") + page.IconvName);
    }
    for (int b = 0; b < 256; ++b) {
        const std::int32_t cp = DecodeWithIconv(cd, static_cast<unsigned char>(b));
        table.decode[static_cast<std::size_t>(b)] = cp;
        // The first byte of a character wins should two bytes share one.
        if (cp >= 0 && cp < 0x10000 && table.encode[static_cast<std::size_t>(cp)] < 0) {
            table.encode[static_cast<std::size_t>(cp)] = static_cast<std::int16_t>(b);
        }
    }
    return table;
}

// The function-local statics are built at most once per slot, even when many threads call at once,
// and live until the program exits.
const SingleByteTable& TableOf(int codePage) {
    const int slot = CodePageSlot(codePage);
    if (slot < 0) {
        throw std::invalid_argument("not a known single-byte code page: " +
                                    std::to_string(codePage));
    }
    static std::array<std::once_flag, kCodePages.size()> once;
    static std::array<std::unique_ptr<SingleByteTable>, kCodePages.size()> tables;
    const auto i = static_cast<std::size_t>(slot);
    std::call_once(
        once[i], [i] { tables[i] = std::make_unique<SingleByteTable>(BuildTable(kCodePages[i])); });
    return *tables[i];
}

int EncodeWith(const SingleByteTable& table, char32_t cp) {
    // Characters above U+FFFF are answered before indexing, since the table holds only the BMP.
    if (cp >= 0x10000) return -1;
    return table.encode[cp];
}

}  // namespace

bool IsSingleByteCodePage(int codePage) {
    return CodePageSlot(codePage) >= 0;
}

// The call throws std::invalid_argument through TableOf for a code page that is not single-byte.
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
        // DecodeUtf16 joins a surrogate pair, so an unencodable pair costs one replacement byte
        // and one count.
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

// All ten tables are built first, so a missing converter throws runtime_error even for ASCII text.
// ASCII is skipped because every page holds it. Example: for "Ж" the counts are 1252:1, 1250:1,
// 1251:0, so 1251 is returned at its index.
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
        // The first page with no misses wins, in kOrder order; all-ASCII text returns {1252, 0} at
        // once.
        if (missing[i] == 0) return {kOrder[i], 0};
        // The strict < keeps the earlier page on a tie, which puts 1252 first.
        if (missing[i] < missing[best]) best = i;
    }
    return {kOrder[best], missing[best]};
}

}  // namespace lumetra::platform
