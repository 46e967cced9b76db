/*
 * Produces the readable colouring dump. SplitLines cuts the text into lines, and ColourLines
 * parses them in order, feeding each line's returned state word to the next. DumpColouring then
 * prints, for each line, the state in eight hex digits followed by the attribute runs from
 * FormatRuns.
 */
#include "syntax/dump.h"

#include <cstdio>

#include "syntax/parser.h"

namespace lumetra::syntax {

std::string FormatRuns(std::string_view attrs) {
    std::string out;
    size_t i = 0;
    while (i < attrs.size()) {
        size_t j = i;
        while (j + 1 < attrs.size() && attrs[j + 1] == attrs[i]) ++j;
        if (!out.empty()) out += ' ';
        out += std::to_string(i) + '-' + std::to_string(j) + ':' +
               std::to_string(static_cast<unsigned char>(attrs[i]));
        i = j + 1;
    }
    return out;
}

std::vector<ColouredLine> ColourLines(TSyntaxParser& parser,
                                      const std::vector<std::string>& lines) {
    std::vector<ColouredLine> out;
    out.reserve(lines.size());
    std::uint32_t state = 0;
    for (const auto& line : lines) {
        ColouredLine c;
        c.attrs = TSyntaxParser::InitAttributes(line);
        // The state returned for one line is the input of the next, so an open comment or block
        // carries forward.
        state = parser.ParseLine(line, state, c.attrs);
        c.state = state;
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one line end, so "a\r\n\r\nb" gives "a", "" and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string DumpColouring(TSyntaxParser& parser, std::string_view text) {
    std::string out;
    for (const auto& c : ColourLines(parser, SplitLines(text))) {
        char hex[12];
        std::snprintf(hex, sizeof hex, "%08X", c.state);
        out += hex;
        // An empty line prints only its state word, with no trailing space.
        if (!c.attrs.empty()) {
            out += ' ';
            out += FormatRuns(c.attrs);
        }
        out += '\n';
    }
    return out;
}

}  // namespace lumetra::syntax
