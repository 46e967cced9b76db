/*
 * Maps RTF font character sets to Windows code page numbers and decodes byte strings in a code
 * page into UTF-16. ByteDecoder::Decode handles UTF-8, the symbol page and Windows-1252 itself,
 * and hands every other page to a Converter. There is one Converter per page, holding an iconv
 * descriptor opened on first use and kept in converters_. A page iconv cannot open is stored as
 * null, so later calls fall back to Windows-1252 without retrying. Converter::Decode drains iconv
 * through a fixed buffer and reads each byte iconv rejects as Windows-1252.
 */
#include "platform/richedit/detail/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "platform/codepage.h"

namespace lumetra::richedit::detail {

namespace {

void AppendCp1252(std::u16string& out, unsigned char byte) {
    out.push_back(static_cast<char16_t>(platform::Cp1252ToCodePoint(byte)));
}

// Code page 10000 gets its own iconv name; every other page becomes "CP" and the number, so 932
// asks for "CP932". Whether iconv knows the name is settled by iconv_open in ConverterFor.
std::string IconvName(int codePage) {
    if (codePage == 10000) return "MACINTOSH";
    return "CP" + std::to_string(codePage);
}

}  // namespace

// Unlisted sets, such as 1, return documentCodePage unchanged. A listed set ignores the document:
// 204 gives 1251 whatever the document's page.
int CodePageOfCharSet(int charSet, int documentCodePage) {
    switch (charSet) {
        case 0:
            return kCodePage1252;  // ANSI_CHARSET
        case 2:
            return kCodePageSymbol;  // SYMBOL_CHARSET
        case 77:
            return 10000;  // MAC_CHARSET
        case 128:
            return 932;  // SHIFTJIS_CHARSET
        case 129:
            return 949;  // HANGUL_CHARSET
        case 130:
            return 1361;  // JOHAB_CHARSET
        case 134:
            return 936;  // GB2312_CHARSET
        case 136:
            return 950;  // CHINESEBIG5_CHARSET
        case 161:
            return 1253;  // GREEK_CHARSET
        case 162:
            return 1254;  // TURKISH_CHARSET
        case 163:
            return 1258;  // VIETNAMESE_CHARSET
        case 177:
            return 1255;  // HEBREW_CHARSET
        case 178:
            return 1256;  // ARABIC_CHARSET
        case 186:
            return 1257;  // BALTIC_CHARSET
        case 204:
            return 1251;  // RUSSIAN_CHARSET
        case 222:
            return 874;  // THAI_CHARSET
        case 238:
            return 1250;  // EASTEUROPE_CHARSET
        case 254:
            return 437;  // PC437_CHARSET
        case 255:
            return 850;  // OEM_CHARSET
        default:
            return documentCodePage;  // DEFAULT_CHARSET and the rest
    }
}

// One iconv descriptor from a code page to UTF-16LE.
class ByteDecoder::Converter {
  public:
    explicit Converter(iconv_t cd) : cd_(cd) {}
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    void Decode(std::string_view bytes, std::u16string& out) {
        // The descriptor is cached and reused across calls, so a shift state left by the previous
        // string must not carry into this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // initial shift state
        char* in = const_cast<char*>(bytes.data());      // iconv's signature; never written
        size_t inLeft = bytes.size();
        // 1024 bytes hold 512 UTF-16 units. Each pass empties the buffer into out, so input of any
        // length decodes in pieces.
        char buffer[1024];
        for (;;) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            // Once the input is used up, one more call lets a converter that
            // holds back a character (waiting for combining marks) release it.
            const bool flushing = inLeft == 0;
            const size_t rc = flushing ? iconv(cd_, nullptr, nullptr, &outPtr, &outLeft)
                                       : iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            const int err = errno;
            // Output iconv produced before it stopped is kept even when it stopped on an error.
            Append(buffer, static_cast<size_t>(outPtr - buffer), out);
            // A non-flushing success has consumed all input, so the next turn flushes; a
            // successful flush ends the call.
            if (rc != static_cast<size_t>(-1)) {
                if (flushing) return;
                continue;
            }
            // The buffer filled up. It was just emptied, so iconv is called again from where in
            // stopped.
            if (err == E2BIG) continue;
            if (flushing) return;
            // An undefined or cut-off sequence: its first byte as Windows-1252.
            AppendCp1252(out, static_cast<unsigned char>(*in));
            // in points at the rejected byte, so stepping one byte resynchronises. A double-byte
            // character cut off at the end yields its lead byte as Windows-1252, then the flush.
            ++in;
            --inLeft;
            // Reset again so the byte after the skipped one starts from the initial state.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
    }

  private:
    // Each unit is two bytes, low byte first; the i + 1 < size test leaves out a lone trailing
    // byte. Surrogate pairs pass through as two units.
    static void Append(const char* utf16le, size_t size, std::u16string& out) {
        for (size_t i = 0; i + 1 < size; i += 2) {
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf16le[i]) |
                                                (static_cast<unsigned char>(utf16le[i + 1]) << 8)));
        }
    }

    iconv_t cd_;
};

// Defined here, where Converter is complete, because the unique_ptrs in converters_ need its
// destructor.
ByteDecoder::ByteDecoder() = default;
ByteDecoder::~ByteDecoder() = default;

// iconv_open signals failure with (iconv_t)-1. The map then holds null for that page, so a page
// already looked up is never opened again.
ByteDecoder::Converter* ByteDecoder::ConverterFor(int codePage) {
    auto it = converters_.find(codePage);
    if (it == converters_.end()) {
        std::unique_ptr<Converter> converter;
        const iconv_t cd = iconv_open("UTF-16LE", IconvName(codePage).c_str());
        if (cd != reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)))
            converter = std::make_unique<Converter>(cd);
        it = converters_.emplace(codePage, std::move(converter)).first;
    }
    return it->second.get();
}

void ByteDecoder::Decode(std::string_view bytes, int codePage, std::u16string& out) {
    if (codePage == kCodePageUtf8) {
        for (size_t pos = 0; pos < bytes.size();)
            platform::AppendUtf16(out, platform::DecodeUtf8(bytes, pos));
        return;
    }
    if (codePage == kCodePageSymbol) {
        // Symbol bytes become U+0000..U+00FF unchanged; the unsigned cast keeps bytes above 0x7F
        // from turning negative.
        for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
        return;
    }
    // Windows-1252 never goes through iconv, and a page without a converter takes the same table
    // path.
    Converter* converter = codePage == kCodePage1252 ? nullptr : ConverterFor(codePage);
    if (converter == nullptr) {
        for (char c : bytes) AppendCp1252(out, static_cast<unsigned char>(c));
        return;
    }
    converter->Decode(bytes, out);
}

}  // namespace lumetra::richedit::detail
