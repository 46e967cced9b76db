#pragma once
// Messages on standard error are one line each, and never carry the raw
// control characters of a file name or of a system text to the terminal.

#include <string>
#include <string_view>
#include <vector>

namespace lumetra::cli {

// `text` with control characters shown as C escapes (\n, \r, \t, \x1b);
// backslashes stay as they are.
std::string EscapeControls(std::string_view text);

// A path in double quotes, its control characters escaped.
std::string Quoted(std::string_view path);

// `text` made one line: each path of `paths` found in it escaped, runs of
// line breaks (with the spaces around them) turned into one space, and any
// other control character escaped; no trailing line break.
std::string OneLine(std::string_view text, const std::vector<std::string>& paths = {});

}  // namespace lumetra::cli
