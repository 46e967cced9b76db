#pragma once
// Writing coloured text to a terminal with 24-bit colour escapes.

#include <iosfwd>
#include <string_view>

namespace lumetra::syntax {
class TSyntaxParser;
}

namespace lumetra::cli {

// How many colours the output uses.
enum class ColorDepth {
    None,        // plain text
    Palette256,  // the xterm palette of 256 colours
    TrueColor,   // 24-bit colour
};

struct TerminalOptions {
    bool background = true;  // paint the resolved backgrounds too
    ColorDepth colors = ColorDepth::TrueColor;
};

// The colours for --color `when` ("auto", "always", "never"): auto colours
// only a terminal and nothing when NO_COLOR is set to a non-empty value.
// Colouring gives 24-bit colour when COLORTERM announces it ("truecolor" or
// "24bit"), else the 256-colour palette every colour terminal has.
// `noColor` and `colorTerm` are the variables' values (null: unset).
ColorDepth ChooseColorDepth(std::string_view when, bool terminal, const char* noColor,
                            const char* colorTerm);

// The xterm palette colour (16 to 255: the 6x6x6 cube and the grey ramp)
// nearest to `r`, `g`, `b`.
int NearestPaletteColor(int r, int g, int b);

// Writes `text` coloured by `parser`, line by line from state 0. Control
// characters other than tab are shown in caret notation as cat -v shows them
// (^[ for ESC, M-^[ for the C1 control 0x9B, as a stray byte or as UTF-8),
// so a source file can never send escape sequences of its own to the
// terminal; other UTF-8 characters are written as they are.
void WriteColoured(std::ostream& out, syntax::TSyntaxParser& parser, std::string_view text,
                   const TerminalOptions& options);

}  // namespace lumetra::cli
