/*
 * Converts between a source file's bytes and the program's UTF-8 text. DecodeSourceBytes takes off
 * a leading byte-order mark and records the form it named. UTF-16 content is decoded unit by unit:
 * surrogate pairs are joined into one character, and a lone surrogate is stored with
 * AppendLoneSurrogate. TextToUtf16Bytes tests each position with LoneSurrogateAt before decoding
 * UTF-8, so a lone surrogate goes back as the single unit it came from. EncodeSourceText chooses
 * the encoder from the recorded form.
 */
#include "platform/source_text.h"

#include "platform/codepage.h"
#include "platform/paths.h"

namespace lumetra::platform {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

constexpr char32_t kReplacementChar = 0xFFFD;

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// A surrogate's code unit written as if it were a character: the one UTF-8
// pattern that no valid UTF-8 holds, so it can only come from here.
void AppendLoneSurrogate(std::string& out, char32_t unit) {
    // Unit 0xD800 gives ED A0 80, and 0xDFFF gives ED BF BF. A surrogate's top nibble is always D,
    // so the first byte is always ED.
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
}

// The surrogate that AppendLoneSurrogate wrote at `pos`, or 0.
char32_t LoneSurrogateAt(std::string_view text, size_t pos) {
    if (pos + 3 > text.size()) return 0;
    const auto b0 = static_cast<unsigned char>(text[pos]);
    const auto b1 = static_cast<unsigned char>(text[pos + 1]);
    const auto b2 = static_cast<unsigned char>(text[pos + 2]);
    if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
    // 0xD000 restores the D nibble that ED carries. The low six bits of b1 are 0x20..0x3F, so the
    // result lies in 0xD800..0xDFFF; ED A0 80 gives back 0xD800.
    return 0xD000 | (char32_t{b1 & 0x3Fu} << 6) | (b2 & 0x3Fu);
}

std::string Utf16BytesToText(std::string_view bytes, bool bigEndian) {
    std::string out;
    // Each two-byte unit becomes at most three UTF-8 bytes, hence one and a half times the input.
    out.reserve(bytes.size() + bytes.size() / 2);
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        // Little-endian bytes 41 00 and big-endian bytes 00 41 both give 0x0041.
        return bigEndian ? (char32_t{first} << 8) | second : (char32_t{second} << 8) | first;
    };
    for (size_t i = 0; i < units; ++i) {
        const char32_t unit = unitAt(i);
        // A pair needs a low surrogate right after the high one. D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600, and ++i skips the low half.
        if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // Reached for a high surrogate that is not followed by a low one, or for a low
            // surrogate on its own.
            AppendLoneSurrogate(out, unit);
        } else {
            AppendUtf8(out, unit);
        }
    }
    // Half a code unit is no character; it reads as the replacement.
    if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacementChar);
    return out;
}

void AppendUnit(std::string& out, char32_t unit, bool bigEndian) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    if (bigEndian) {
        out += high;
        out += low;
    } else {
        out += low;
        out += high;
    }
}

std::string TextToUtf16Bytes(std::string_view text, bool bigEndian, bool mark) {
    std::string out;
    // Each text byte yields at most two output bytes (a four-byte character gives two units), plus
    // two bytes for the mark.
    out.reserve(2 * text.size() + 2);
    if (mark) out += bigEndian ? kUtf16BEMark : kUtf16LEMark;
    size_t pos = 0;
    while (pos < text.size()) {
        if (const char32_t unit = LoneSurrogateAt(text, pos); unit != 0) {
            AppendUnit(out, unit, bigEndian);
            pos += 3;
            continue;
        }
        // Bytes that are not UTF-8 are their Windows-1252 characters.
        const char32_t cp = DecodeUtf8(text, pos);
        if (cp < 0x10000) {
            AppendUnit(out, cp, bigEndian);
        } else {
            // 0x1F600 gives v = 0xF600 and so the units 0xD83D and 0xDE00, the reverse of the pair
            // joined in Utf16BytesToText.
            const char32_t v = cp - 0x10000;
            AppendUnit(out, 0xD800 + (v >> 10), bigEndian);
            AppendUnit(out, 0xDC00 + (v & 0x3FF), bigEndian);
        }
    }
    return out;
}

}  // namespace

SourceText DecodeSourceBytes(std::string bytes) {
    SourceText source;
    if (StartsWith(bytes, kUtf8Mark)) {
        bytes.erase(0, kUtf8Mark.size());
        source.form = {SourceEncoding::Utf8, true};
        source.text = std::move(bytes);
    } else if (StartsWith(bytes, kUtf16LEMark) || StartsWith(bytes, kUtf16BEMark)) {
        const bool bigEndian = StartsWith(bytes, kUtf16BEMark);
        source.form = {bigEndian ? SourceEncoding::Utf16BE : SourceEncoding::Utf16LE, true};
        source.text = Utf16BytesToText(std::string_view(bytes).substr(2), bigEndian);
    } else {
        // With no mark, the form stays UTF-8 without a mark and the bytes are kept as they are.
        source.text = std::move(bytes);
    }
    return source;
}

std::string EncodeSourceText(std::string_view text, SourceForm form) {
    switch (form.encoding) {
        case SourceEncoding::Utf16LE:
        case SourceEncoding::Utf16BE:
            return TextToUtf16Bytes(text, form.encoding == SourceEncoding::Utf16BE,
                                    form.byteOrderMark);
        case SourceEncoding::Utf8:
            break;
    }
    // UTF-8 is the text's own encoding, so at most the mark is added.
    if (!form.byteOrderMark) return std::string(text);
    std::string out;
    out.reserve(kUtf8Mark.size() + text.size());
    out += kUtf8Mark;
    out += text;
    return out;
}

SourceText ReadSourceFile(const std::string& path) {
    return DecodeSourceBytes(ReadFileBytes(path));
}

}  // namespace lumetra::platform
