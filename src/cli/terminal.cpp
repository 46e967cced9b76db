#include "cli/terminal.h"

#include <ostream>
#include <string>

#include "platform/color.h"
#include "syntax/dump.h"
#include "syntax/parser.h"

namespace lumetra::cli {

namespace {

std::string Sgr(const syntax::TSyntaxParser& parser, unsigned char attr, bool background) {
    const platform::FontDesc& font = parser.GetFont(attr);
    std::string s = "\x1b[0";
    if (font.Style.Has(platform::FontStyle::Bold)) s += ";1";
    if (font.Style.Has(platform::FontStyle::Italic)) s += ";3";
    if (font.Style.Has(platform::FontStyle::Underline)) s += ";4";
    if (font.Style.Has(platform::FontStyle::StrikeOut)) s += ";9";
    const platform::Rgb fg = platform::ColorToRgb(font.Color);
    s += ";38;2;" + std::to_string(fg.r) + ';' + std::to_string(fg.g) + ';' + std::to_string(fg.b);
    if (background) {
        platform::TColor back = platform::clWindow;
        parser.GetBackColor(attr, back);
        const platform::Rgb bg = platform::ColorToRgb(back);
        s += ";48;2;" + std::to_string(bg.r) + ';' + std::to_string(bg.g) + ';' +
             std::to_string(bg.b);
    }
    return s + 'm';
}

void WriteVisible(std::string& out, std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 32 && c != '\t') || u == 127) {
            out += '^';
            out += static_cast<char>(u == 127 ? '?' : u + 64);
        } else {
            out += c;
        }
    }
}

}  // namespace

void WriteColoured(std::ostream& out, syntax::TSyntaxParser& parser, std::string_view text,
                   const TerminalOptions& options) {
    const auto lines = syntax::SplitLines(text);
    const auto coloured = syntax::ColourLines(parser, lines);
    std::string buffer;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::string& attrs = coloured[n].attrs;
        size_t i = 0;
        std::string current;
        while (i < line.size()) {
            size_t j = i + 1;
            while (j < line.size() && attrs[j] == attrs[i]) ++j;
            // Attributes that look alike share one escape sequence.
            std::string sgr = Sgr(parser, static_cast<unsigned char>(attrs[i]), options.background);
            if (sgr != current) {
                buffer += sgr;
                current = std::move(sgr);
            }
            WriteVisible(buffer, std::string_view(line).substr(i, j - i));
            i = j;
        }
        buffer += "\x1b[0m\n";
        if (buffer.size() > (1u << 16)) {
            out << buffer;
            buffer.clear();
        }
    }
    out << buffer;
}

}  // namespace lumetra::cli
