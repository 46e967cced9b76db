#include "export/web_exporter.h"

#include "export/html_exporter.h"
#include "export/markup_escape.h"
#include "export/visible_controls.h"

namespace lumetra::exporting {

namespace {

// Class names carry a prefix of their own so they meet no class of the
// page the block is pasted into.
constexpr std::string_view kPrefix = "lm";
constexpr std::string_view kLineNumberStyle =
    "font-weight:normal;font-style:normal;text-decoration:none;-webkit-user-select:none;"
    "user-select:none";

}  // namespace

void TDCWebExporter::SetPageColor(platform::TColor color) {
    blockStyle_ = "background-color:" + HtmlColorText(color);
}

void TDCWebExporter::BeginFontName(const std::string& name, int) {
    // Characters that would end the quoted name or the attribute are left
    // out; a font name has no use for them.
    std::string clean;
    for (char c : name) {
        if (c != '\'' && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&' && c != ';' &&
            c != '{' && c != '}') {
            clean += c;
        }
    }
    Open("font-family:'" + HtmlPageText(clean) + "',monospace");
}

void TDCWebExporter::BeginFontSize(int points) {
    Open("font-size:" + std::to_string(points) + "pt");
}

void TDCWebExporter::BeginTextColor(platform::TColor color) {
    Open("color:" + HtmlColorText(color));
}

void TDCWebExporter::BeginBackColor(platform::TColor color) {
    Open("background-color:" + HtmlColorText(color));
}

std::string TDCWebExporter::EscapeText(std::string_view text) const {
    return EscapeMarkup(text);
}

void TDCWebExporter::WriteText(std::string_view text) {
    body_ += HtmlPageText(text);
}

void TDCWebExporter::WriteLineNumber(std::string_view number, platform::TColor color) {
    Open("color:" + HtmlColorText(color) + ";" + std::string(kLineNumberStyle));
    body_ += EscapeMarkup(number);
    Close();
}

std::string TDCWebExporter::ClassOf(const std::string& style) {
    auto [at, added] = classOf_.try_emplace(style);
    if (added) {
        at->second = std::string(kPrefix) + std::to_string(classOf_.size());
        sheet_ += "." + at->second + "{" + style + "}\n";
    }
    return at->second;
}

void TDCWebExporter::Open(const std::string& style) {
    if (classes_) {
        body_ += "<span class=\"" + ClassOf(style) + "\">";
    } else {
        body_ += "<span style=\"" + style + "\">";
    }
}

void TDCWebExporter::EndExport() {
    std::string block;
    if (classes_) {
        sheet_.insert(0, "pre." + std::string(kPrefix) + "{" + blockStyle_ + "}\n");
        block = "<pre class=\"" + std::string(kPrefix) + "\">";
    } else {
        block = "<pre style=\"" + blockStyle_ + "\">";
    }
    std::string out;
    if (!fragment_) {
        out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
        out += EscapeMarkup(HtmlPageText(title_));
        out += "</title>\n";
        if (classes_) out += "<style>\n" + sheet_ + "</style>\n";
        out += "</head>\n<body>\n";
    }
    Stream().Write(out);
    // A line end right after <pre> would be dropped by every reader; the
    // walk opens the editor's spans first, so an empty first line stays.
    Stream().Write(block);
    Stream().Write(body_);
    Stream().Write("</pre>\n");
    if (!fragment_) Stream().Write("</body>\n</html>\n");
}

}  // namespace lumetra::exporting
