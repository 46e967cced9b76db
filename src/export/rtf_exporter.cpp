#include "export/rtf_exporter.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "export/visible_controls.h"
#include "platform/codepage.h"

namespace lumetra::exporting {

namespace {

constexpr std::string_view kCrLf = "\r\n";

void AppendInt(std::string& out, int value) {
    std::array<char, 16> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    (void)ec;
    out.append(buf.data(), end);
}

// \uN and, for readers without Unicode, the character's Windows-1252 byte
// (the file is \ansi) or else "?", as \'hh. A bare "?" is valid RTF too,
// but unrtf then drops the rest of the word after it: "na\u239?ve" reads
// as "na" and an i-diaeresis, without "ve".
void AppendUnicode(std::string& out, int unit, char32_t cp) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    out += "\\u";
    AppendInt(out, unit);
    const int ansi = platform::CodePointToCp1252(cp);
    const auto fallback = static_cast<unsigned>(ansi >= 0x80 ? ansi : '?');
    out += "\\'";
    out += kHex[fallback >> 4];
    out += kHex[fallback & 15];
}

}  // namespace

std::string RtfEncodeText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendRtfText(out, utf8);
    return out;
}

void AppendRtfText(std::string& out, std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            // Runs of ASCII are the common case; copy them in one go.
            size_t j = i + 1;
            while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
            out.append(utf8.substr(i, j - i));
            i = j;
            continue;
        }
        const size_t len = platform::Utf8SequenceLength(utf8, i);
        if (len == 0) {
            // A byte outside UTF-8 comes from a source in a single-byte code
            // page: Windows-1252, the superset of Latin-1 such sources use,
            // names its character. As \'hh it would be read in the font's
            // charset, which \fcharset1 leaves to the reader's guess
            // (LibreOffice shows U+FFFD).
            const char32_t cp = platform::Cp1252ToCodePoint(b);
            AppendUnicode(out, static_cast<int>(cp), cp);
            ++i;
            continue;
        }
        size_t next = i;
        const char32_t cp = platform::DecodeUtf8(utf8, next);
        i = next;
        // \u takes a signed 16-bit number; characters above the BMP go as
        // their UTF-16 surrogate pair.
        std::u16string units;
        platform::AppendUtf16(units, cp);
        for (const char16_t unit : units) {
            AppendUnicode(
                out, unit >= 0x8000 ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit),
                units.size() == 1 ? cp : U'?');
        }
    }
}

// ---- TRTFWriterList --------------------------------------------------------

TRTFWriterList::TRTFWriterList() {
    fonts_.push_back({"\\fnil Times New Roman", 1});
}

void TRTFWriterList::Append(std::string_view entry) {
    if (entry.empty()) return;
    // Fixed-size chunks instead of one growing buffer: a large document
    // never needs twice its size while the buffer is copied to grow.
    if (chunks_.empty() || chunks_.back().size() + entry.size() > kChunkSize) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunkSize, entry.size()));
    }
    chunks_.back().append(entry);
    if (firstEntryEnd_ == std::string::npos) firstEntryEnd_ = chunks_.back().size();
}

void TRTFWriterList::AppendText(std::string_view utf8) {
    if (utf8.empty()) return;
    // Encoded text is at most ten times as long as the bytes it comes from
    // (a stray byte 0x80 becomes \u8364\'80).
    const size_t bound = 10 * utf8.size();
    if (chunks_.empty() || chunks_.back().size() + bound > chunks_.back().capacity()) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunkSize, bound));
    }
    AppendRtfText(chunks_.back(), utf8);
    if (firstEntryEnd_ == std::string::npos) firstEntryEnd_ = chunks_.back().size();
}

void TRTFWriterList::OpenGroup(std::string_view word) {
    std::string group = "{\\";
    group.append(word).append(" ");
    Append(group);
    Append(kCrLf);
}

void TRTFWriterList::OpenFontGroup(const std::string& name, int charset) {
    std::string group = "{\\f";
    AppendInt(group, FontNumber(name, charset));
    group += ' ';
    Append(group);
}

void TRTFWriterList::OpenColorGroup(platform::TColor color) {
    std::string group = "{\\cf";
    AppendInt(group, ColorNumber(color));
    group += ' ';
    Append(group);
}

void TRTFWriterList::OpenHighlightGroup(platform::TColor color) {
    std::string group = "{\\highlight";
    AppendInt(group, ColorNumber(color));
    group += ' ';
    Append(group);
}

void TRTFWriterList::CloseGroup() {
    Append("}");
}

int TRTFWriterList::FontNumber(const std::string& name, int charset) {
    // Runs name the same few fonts again and again: try exact names first.
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (fonts_[i].name == name) return static_cast<int>(i);
    }
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (platform::SameTextIgnoringCase(fonts_[i].name, name)) return static_cast<int>(i);
    }
    fonts_.push_back({name, charset});
    return static_cast<int>(fonts_.size() - 1);
}

int TRTFWriterList::ColorNumber(platform::TColor color) {
    const platform::Rgb rgb = platform::ColorToRgb(color);
    const std::uint32_t key =
        static_cast<std::uint32_t>(rgb.r) << 16 | static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
    for (size_t i = 0; i < colorKeys_.size(); ++i) {
        if (colorKeys_[i] == key) return static_cast<int>(i);
    }
    colorKeys_.push_back(key);
    std::string entry = "red";
    AppendInt(entry, rgb.r);
    entry += "\\green";
    AppendInt(entry, rgb.g);
    entry += "\\blue";
    AppendInt(entry, rgb.b);
    colors_.push_back(std::move(entry));
    return static_cast<int>(colors_.size() - 1);
}

void TRTFWriterList::WriteTo(OutputStream& stream) const {
    const std::string_view head = chunks_.empty() ? std::string_view() : chunks_.front();
    const size_t first = firstEntryEnd_ == std::string::npos ? head.size() : firstEntryEnd_;
    stream.Write(head.substr(0, first));

    // Font table.
    std::string tables = "{\\fonttbl";
    tables += kCrLf;
    for (size_t i = 0; i < fonts_.size(); ++i) {
        tables += "{\\f";
        AppendInt(tables, static_cast<int>(i));
        tables += "\\fcharset";
        AppendInt(tables, fonts_[i].charset);
        tables += ' ';
        tables += RtfEncodeText(fonts_[i].name);
        tables += ";}";
        tables += kCrLf;
    }
    tables += "}";
    tables += kCrLf;
    // Colour table, only when a colour was used; colour 0 is the first used.
    if (!colors_.empty()) {
        tables += "{\\colortbl";
        tables += kCrLf;
        for (const std::string& c : colors_) {
            tables.append("\\").append(c).append(";").append(kCrLf);
        }
        tables += "}";
        tables += kCrLf;
    }
    stream.Write(tables);
    if (first < head.size()) stream.Write(head.substr(first));
    for (size_t i = 1; i < chunks_.size(); ++i) stream.Write(chunks_[i]);
}

// ---- TDCRTFExporter --------------------------------------------------------

void TDCRTFExporter::BeginExport(const std::string&) {
    list_.OpenGroup("rtf1\\ansi");
    list_.OpenGroup("plain");
}

void TDCRTFExporter::BeginFontName(const std::string& name, int charset) {
    list_.OpenFontGroup(name, charset);
}
void TDCRTFExporter::EndFontName() {
    list_.CloseGroup();
}

void TDCRTFExporter::BeginFontSize(int points) {
    std::string word = "fs";
    AppendInt(word, 2 * points);
    list_.OpenGroup(word);
}
void TDCRTFExporter::EndFontSize() {
    list_.CloseGroup();
}

void TDCRTFExporter::BeginBold() {
    list_.OpenGroup("b");
}
void TDCRTFExporter::EndBold() {
    list_.CloseGroup();
}
void TDCRTFExporter::BeginItalic() {
    list_.OpenGroup("i");
}
void TDCRTFExporter::EndItalic() {
    list_.CloseGroup();
}
void TDCRTFExporter::BeginUnderline() {
    list_.OpenGroup("ul");
}
void TDCRTFExporter::EndUnderline() {
    list_.CloseGroup();
}
void TDCRTFExporter::BeginStrikeOut() {
    list_.OpenGroup("strike");
}
void TDCRTFExporter::EndStrikeOut() {
    list_.CloseGroup();
}

void TDCRTFExporter::BeginTextColor(platform::TColor color) {
    list_.OpenColorGroup(color);
}
void TDCRTFExporter::EndTextColor() {
    list_.CloseGroup();
}
void TDCRTFExporter::BeginBackColor(platform::TColor color) {
    list_.OpenHighlightGroup(color);
}
void TDCRTFExporter::EndBackColor() {
    list_.CloseGroup();
}

std::string TDCRTFExporter::EscapeText(std::string_view text) const {
    // Readers skip control characters or act on them (U+000B breaks the
    // line), and the paged formats made from this RTF would draw nothing:
    // shown as on every output road, before the RTF escapes (one form, "^\", needs one).
    if (HasControlCharacters(text)) return EscapeText(ShowControlCharacters(text));
    std::string out;
    out.reserve(text.size() + 8);
    size_t plain = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        std::string_view escaped;
        switch (text[i]) {
            case '\t':
                escaped = "\\tab ";
                break;
            case '\\':
                escaped = "\\\\";
                break;
            case '{':
                escaped = "\\{";
                break;
            case '}':
                escaped = "\\}";
                break;
            default:
                continue;
        }
        out.append(text.substr(plain, i - plain)).append(escaped);
        plain = i + 1;
    }
    out.append(text.substr(plain));
    return out;
}

void TDCRTFExporter::WriteText(std::string_view text) {
    list_.AppendText(text);
}

void TDCRTFExporter::WriteLineNumber(std::string_view number, platform::TColor color) {
    list_.OpenColorGroup(color);
    list_.Append("\\b0\\i0\\ul0\\strike0 ");
    list_.AppendText(EscapeText(number));
    list_.CloseGroup();
}

void TDCRTFExporter::NewLine() {
    list_.OpenGroup("line");
    list_.CloseGroup();
}

void TDCRTFExporter::EndExport() {
    list_.CloseGroup();
    list_.CloseGroup();
    list_.WriteTo(Stream());
}

}  // namespace lumetra::exporting
