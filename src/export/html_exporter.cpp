#include "export/html_exporter.h"

#include <algorithm>
#include <array>

#include "export/markup_escape.h"
#include "export/visible_controls.h"
#include "platform/codepage.h"

namespace lumetra::exporting {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The page is UTF-8 (the cleaner reads it so and declares it): valid UTF-8
// passes unchanged, and each byte that starts no valid sequence is read as
// Windows-1252, as on every other road, instead of reaching the cleaner as a
// byte it would replace by U+FFFD. The five bytes Windows-1252 leaves
// undefined become the C1 controls of the same number (0x81 is U+0081), the
// program's one reading of them; in the text EscapeText has already shown
// them as every control character is shown (visible_controls.h).
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t len = b < 0x80 ? 1 : platform::Utf8SequenceLength(text, i);
        if (len > 0) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            platform::AppendUtf8(out, platform::Cp1252ToCodePoint(b));
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string HtmlPageText(std::string_view text) {
    return IsAscii(text) ? std::string(text) : ToUtf8(text);
}

std::string HtmlColorText(platform::TColor color) {
    // Runs repeat a handful of colours; remember the last one.
    thread_local platform::TColor lastColor = 0xFFFFFFFF;
    thread_local std::string lastText;
    if (color == lastColor && !lastText.empty()) return lastText;
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    const platform::Rgb rgb = platform::ColorToRgb(color);
    std::string text = "#";
    for (std::uint8_t v : {rgb.r, rgb.g, rgb.b}) {
        text += kHex[v >> 4];
        text += kHex[v & 15];
    }
    lastColor = color;
    lastText = text;
    return text;
}

int HtmlFontSize(int points) {
    if (points >= 1 && points <= 8) return 1;
    if (points >= 9 && points <= 11) return 2;
    if (points >= 12 && points <= 13) return 3;
    if (points >= 14 && points <= 17) return 4;
    if (points >= 18 && points <= 23) return 5;
    if (points >= 24 && points <= 35) return 6;
    return 7;
}

void TDCHTMLExporter::WriteText(std::string_view text) {
    if (text.empty()) return;
    if (IsAscii(text)) {
        Stream().Write(text);
    } else {
        Stream().Write(ToUtf8(text));
    }
}

void TDCHTMLExporter::OpenTag(std::string_view name) {
    std::string tag = "<";
    tag.append(name).append(">");
    WriteText(tag);
}

void TDCHTMLExporter::CloseTag(std::string_view name) {
    std::string tag = "</";
    tag.append(name).append(">");
    WriteText(tag);
}

void TDCHTMLExporter::NamedTag(std::string_view name, std::string_view content) {
    // Only a change of element starts a new line of the page.
    if (!lastTagName_.empty() && lastTagName_ != name) WriteText(kCrLf);
    WriteText("<");
    WriteText(content.empty() ? name : content);
    WriteText(">");
    if (lastTagName_ != name) lastTagName_.assign(name);
}

void TDCHTMLExporter::TagWithAttributes(std::string_view name,
                                        std::initializer_list<Attribute> attributes) {
    std::string& content = scratch_;
    content.assign(name);
    for (const Attribute& a : attributes) {
        if (a.value.empty()) continue;
        content.append(" ").append(a.name).append("=\"").append(a.value).append("\"");
    }
    NamedTag(name, content);
}

void TDCHTMLExporter::BeginExport(const std::string& title) {
    OpenTag("Html");
    OpenTag("Head");
    CloseTag("Head");
    OpenTag("Title");
    // The title is the source's file name, which may hold markup; blanks
    // stay blanks (a title shows no runs of them) so the name reads back as
    // it is.
    WriteText(EscapeMarkup(title));
    CloseTag("Title");
    OpenTag("Body");
    BeginFontFace("Times New Roman");
}

void TDCHTMLExporter::SetPageColor(platform::TColor color) {
    TagWithAttributes("Body", {{"BGCOLOR", HtmlColorText(color)}});
}

void TDCHTMLExporter::BeginFontFace(const std::string& name) {
    TagWithAttributes("font", {{"face", name}});
}

void TDCHTMLExporter::BeginFontName(const std::string& name, int) {
    BeginFontFace(name);
}
void TDCHTMLExporter::EndFontName() {
    CloseTag("font");
}

void TDCHTMLExporter::BeginFontSize(int points) {
    TagWithAttributes("font", {{"SIZE", std::to_string(HtmlFontSize(points))}});
}
void TDCHTMLExporter::EndFontSize() {
    CloseTag("font");
}

void TDCHTMLExporter::BeginBold() {
    OpenTag("B");
}
void TDCHTMLExporter::EndBold() {
    CloseTag("B");
}
void TDCHTMLExporter::BeginItalic() {
    OpenTag("I");
}
void TDCHTMLExporter::EndItalic() {
    CloseTag("I");
}
void TDCHTMLExporter::BeginUnderline() {
    OpenTag("U");
}
void TDCHTMLExporter::EndUnderline() {
    CloseTag("U");
}
void TDCHTMLExporter::BeginStrikeOut() {
    OpenTag("S");
}
void TDCHTMLExporter::EndStrikeOut() {
    CloseTag("S");
}

void TDCHTMLExporter::BeginTextColor(platform::TColor color) {
    TagWithAttributes("font", {{"color", HtmlColorText(color)}});
}
void TDCHTMLExporter::EndTextColor() {
    CloseTag("font");
}

std::string TDCHTMLExporter::EscapeText(std::string_view text) const {
    return EscapeMarkup(text, Blanks::NonBreaking);
}

void TDCHTMLExporter::NewLine() {
    OpenTag("BR");
    WriteText(kCrLf);
}

void TDCHTMLExporter::WriteLineNumber(std::string_view number, platform::TColor color) {
    WriteText("<span style=\"color:" + HtmlColorText(color) +
              ";font-weight:normal;font-style:normal;-webkit-user-select:none;"
              "user-select:none\">");
    WriteText(EscapeText(number));
    WriteText("</span>");
}

void TDCHTMLExporter::EndBody() {
    CloseTag("Body");
}

void TDCHTMLExporter::EndExport() {
    CloseTag("font");
    CloseTag("Body");
    CloseTag("Html");
}

}  // namespace lumetra::exporting
