#include "cli/terminal.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/color.h"
#include "syntax/dump.h"
#include "syntax/parser.h"

namespace lumetra::cli {

namespace {

// ";38;2;R;G;B" (24-bit) or ";38;5;N" (palette) for `layer` 38 (text) or
// 48 (background).
std::string ColourParameters(int layer, platform::TColor colour, ColorDepth depth) {
    const platform::Rgb c = platform::ColorToRgb(colour);
    std::string s = ";";
    s += std::to_string(layer);
    if (depth == ColorDepth::Palette256) {
        s += ";5;";
        s += std::to_string(NearestPaletteColor(c.r, c.g, c.b));
        return s;
    }
    s += ";2;";
    s += std::to_string(c.r);
    s += ';';
    s += std::to_string(c.g);
    s += ';';
    s += std::to_string(c.b);
    return s;
}

std::string Sgr(const syntax::TSyntaxParser& parser, unsigned char attr,
                const TerminalOptions& options) {
    if (options.colors == ColorDepth::None) return "";
    const platform::FontDesc& font = parser.GetFont(attr);
    std::string s = "\x1b[0";
    if (font.Style.Has(platform::FontStyle::Bold)) s += ";1";
    if (font.Style.Has(platform::FontStyle::Italic)) s += ";3";
    if (font.Style.Has(platform::FontStyle::Underline)) s += ";4";
    if (font.Style.Has(platform::FontStyle::StrikeOut)) s += ";9";
    s += ColourParameters(38, font.Color, options.colors);
    if (options.background) {
        platform::TColor back = platform::clWindow;
        parser.GetBackColor(attr, back);
        s += ColourParameters(48, back, options.colors);
    }
    return s + 'm';
}

// The length of the well-formed UTF-8 sequence (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF) at the start of `text`, and
// its code point; 0 when the first byte does not begin one.
std::size_t Utf8Sequence(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Where each character of `line` starts: a well-formed UTF-8 sequence is
// one character, any other byte is one.
std::vector<bool> CharacterStarts(std::string_view line) {
    std::vector<bool> starts(line.size(), false);
    std::size_t i = 0;
    while (i < line.size()) {
        starts[i] = true;
        char32_t codePoint = 0;
        i += std::max<std::size_t>(1, Utf8Sequence(line.substr(i), codePoint));
    }
    return starts;
}

// A C0 or C1 control code (0..31, 127, 128..159) as cat -v shows it.
void AppendCaret(std::string& out, unsigned value) {
    if (value >= 128) out += "M-";
    value &= 0x7F;
    out += '^';
    out += static_cast<char>(value == 127 ? '?' : value + 64);
}

// `text` with every control character shown in caret notation, tabs kept:
// ^[ for ESC, ^? for DEL, and M-^[ for a C1 control, whether it comes as a
// stray byte (0x9B) or as a well-formed UTF-8 character (U+009B), since
// terminals act on both. Bytes of other UTF-8 characters pass unchanged.
void WriteVisible(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            if ((u < 32 && u != '\t') || u == 127) {
                AppendCaret(out, u);
            } else {
                out += static_cast<char>(u);
            }
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = Utf8Sequence(text.substr(i), codePoint);
        if (length == 0) {
            if (u < 0xA0) {
                AppendCaret(out, u);
            } else {
                out += static_cast<char>(u);
            }
            ++i;
        } else if (codePoint < 0xA0) {
            AppendCaret(out, static_cast<unsigned>(codePoint));
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
}

}  // namespace

ColorDepth ChooseColorDepth(std::string_view when, bool terminal, const char* noColor,
                            const char* colorTerm) {
    if (when == "never") return ColorDepth::None;
    if (when != "always" && (!terminal || (noColor != nullptr && *noColor != '\0'))) {
        return ColorDepth::None;
    }
    const std::string_view announced = colorTerm == nullptr ? "" : colorTerm;
    return announced == "truecolor" || announced == "24bit" ? ColorDepth::TrueColor
                                                            : ColorDepth::Palette256;
}

int NearestPaletteColor(int r, int g, int b) {
    // The cube's levels per channel, and the grey ramp 232..255: 8 + 10 i.
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    auto nearestLevel = [](int v) {
        int best = 0;
        for (int i = 1; i < 6; ++i) {
            if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
        }
        return best;
    };
    auto distance = [&](int cr, int cg, int cb) {
        return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
    };
    const int ri = nearestLevel(r), gi = nearestLevel(g), bi = nearestLevel(b);
    const int cube = 16 + 36 * ri + 6 * gi + bi;
    const int cubeDistance = distance(kLevels[ri], kLevels[gi], kLevels[bi]);
    const int average = (r + g + b) / 3;
    const int greyStep = std::clamp((average - 3) / 10, 0, 23);
    int bestGrey = greyStep;
    for (int step : {greyStep - 1, greyStep + 1}) {
        if (step < 0 || step > 23) continue;
        const int v = 8 + 10 * step, w = 8 + 10 * bestGrey;
        if (distance(v, v, v) < distance(w, w, w)) bestGrey = step;
    }
    const int grey = 8 + 10 * bestGrey;
    // On a tie the cube wins: it holds pure black and white exactly.
    return distance(grey, grey, grey) < cubeDistance ? 232 + bestGrey : cube;
}

void WriteColoured(std::ostream& out, syntax::TSyntaxParser& parser, std::string_view text,
                   const TerminalOptions& options) {
    const auto lines = syntax::SplitLines(text);
    const auto coloured = syntax::ColourLines(parser, lines);
    std::string buffer;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::string& attrs = coloured[n].attrs;
        const std::vector<bool> starts = CharacterStarts(line);
        size_t i = 0;
        std::string current;
        while (i < line.size()) {
            size_t j = i + 1;
            while (j < line.size() && attrs[j] == attrs[i]) ++j;
            // A character is never cut in two by a change of colour.
            while (j < line.size() && !starts[j]) ++j;
            // Attributes that look alike share one escape sequence.
            std::string sgr = Sgr(parser, static_cast<unsigned char>(attrs[i]), options);
            if (sgr != current) {
                buffer += sgr;
                current = std::move(sgr);
            }
            WriteVisible(buffer, std::string_view(line).substr(i, j - i));
            i = j;
        }
        buffer += options.colors == ColorDepth::None ? "\n" : "\x1b[0m\n";
        if (buffer.size() > (1u << 16)) {
            out << buffer;
            buffer.clear();
        }
    }
    out << buffer;
}

}  // namespace lumetra::cli
