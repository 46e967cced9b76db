#pragma once
// Writing coloured text to a terminal with 24-bit colour escapes.

#include <iosfwd>
#include <string_view>

namespace lumetra::syntax {
class TSyntaxParser;
}

namespace lumetra::cli {

struct TerminalOptions {
    bool background = true;  // paint the resolved backgrounds too
};

// Writes `text` coloured by `parser`, line by line from state 0. Control
// characters other than tab are shown in caret notation as cat -v shows them
// (^[ for ESC, M-^[ for the C1 control 0x9B, as a stray byte or as UTF-8),
// so a source file can never send escape sequences of its own to the
// terminal; other UTF-8 characters are written as they are.
void WriteColoured(std::ostream& out, syntax::TSyntaxParser& parser, std::string_view text,
                   const TerminalOptions& options);

}  // namespace lumetra::cli
