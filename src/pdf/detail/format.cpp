/*
 * Turns values into the text and byte forms PDF objects are written in, handing fixed-point
 * numbers and compression to the codec library. The Append variants write into a caller's buffer,
 * and the Format and Escape variants wrap them to return a fresh string, so both give identical
 * text.
 */
#include "pdf/detail/format.h"

#include "codec/deflate.h"
#include "codec/number.h"

#include "engine/types.h"

namespace lumetra::pdf {

void AppendPDFNumber(std::string& out, double x) {
    codec::AppendFixed4(out, x);
}

// Writes a blank before every value but the first, so an empty list appends nothing.
void AppendPDFNumbers(std::string& out, std::initializer_list<double> values) {
    bool first = true;
    for (double v : values) {
        if (!first) out += ' ';
        first = false;
        AppendPDFNumber(out, v);
    }
}

std::string FormatPDFNumber(double x) {
    return codec::FormatFixed4(x);
}

// The colour is first resolved to a ColorRef; red is its low byte, green the next and blue the
// third, each divided by 255, so a component of 255 prints as 1.0000.
void AppendPDFColor(std::string& out, platform::TColor color) {
    const gdi::ColorRef c = engine::ToColorRef(color);
    AppendPDFNumber(out, (c & 0xFF) / 255.0);
    out += ' ';
    AppendPDFNumber(out, ((c >> 8) & 0xFF) / 255.0);
    out += ' ';
    AppendPDFNumber(out, ((c >> 16) & 0xFF) / 255.0);
}

std::string FormatPDFColor(platform::TColor color) {
    std::string s;
    AppendPDFColor(s, color);
    return s;
}

std::string HexString(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    // Capacity is two digits per byte plus the two angle brackets.
    s.reserve(bytes.size() * 2 + 2);
    s += '<';
    for (std::uint8_t b : bytes) {
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    s += '>';
    return s;
}

std::string HexString(std::string_view bytes) {
    return HexString(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void AppendEscapedLiteral(std::string& out, std::string_view bytes) {
    // column counts output columns from the start of this call and is used only for tab expansion.
    std::size_t column = 0;
    for (char c : bytes) {
        switch (c) {
            // Backspace and form feed use continue, so they skip the column increment below.
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            // CR and LF are escaped but still advance column by one; the count is never reset at
            // line breaks.
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '(':
                out += "\\(";
                break;
            case ')':
                out += "\\)";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                // The do-while always writes at least one space: from column 3 it writes 5 spaces
                // to reach 8, and from column 8 a full 8 spaces to reach 16.
                do {
                    out += ' ';
                    ++column;
                } while (column % 8 != 0);
                continue;
            default:
                out += c;
                break;
        }
        ++column;
    }
}

std::string EscapeLiteral(std::string_view bytes) {
    std::string s;
    AppendEscapedLiteral(s, bytes);
    return s;
}

std::string TextStringBytes(std::u16string_view text) {
    std::string s;
    s.reserve(2 + text.size() * 2);
    // Each code unit, surrogates included, is written high byte first, so U+00E9 becomes 00 E9.
    s += '\xFE';
    s += '\xFF';
    for (char16_t u : text) {
        s += static_cast<char>(u >> 8);
        s += static_cast<char>(u & 0xFF);
    }
    return s;
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, TgtCompressionLevel level) {
    // Any level other than clFastest and clNormal takes the codec's default.
    const int zlevel = level == TgtCompressionLevel::clFastest  ? 0
                       : level == TgtCompressionLevel::clNormal ? 1
                                                                : codec::kDefaultCompression;
    return codec::Deflate(data, zlevel);
}

}  // namespace lumetra::pdf
