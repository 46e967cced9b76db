#pragma once
// The readable form of colouring: per line the state word in hex and the
// attribute runs, "0-2:11 3-3:1" (inclusive byte offsets, attribute number).
// Used by `lumetra-cli cat --dump`, by tests and by people writing schemes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::syntax {

class TSyntaxParser;

std::string FormatRuns(std::string_view attrs);

struct ColouredLine {
    std::string attrs;        // one attribute byte per byte of the line
    std::uint32_t state = 0;  // the state after the line
};

// Colours `lines` in order from state 0, as an editor does.
std::vector<ColouredLine> ColourLines(TSyntaxParser& parser, const std::vector<std::string>& lines);

// Splits text into lines at LF, CR LF or a lone CR; a final line end does not
// start another line.
std::vector<std::string> SplitLines(std::string_view text);

// "XXXXXXXX runs" per line, each ending in '\n'.
std::string DumpColouring(TSyntaxParser& parser, std::string_view text);

}  // namespace lumetra::syntax
