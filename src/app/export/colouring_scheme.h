#pragma once
// The colouring scheme of the exports and the terminal view.

#include <string>

#include "syntax/parser.h"

namespace lumetra::app {

// Loads `path` into `parser`, or the cpp.sch of `dataFolder` when `path` is
// empty. Returns "" on success, else why the scheme named by `path` could
// not be read, naming the file.
//
// The data folder's scheme is never an error: when it is missing, cannot
// be read or defines no colours, the built-in scheme (plain text) stays in
// force, as in the desktop program, and `warning` (when given) gets one
// line naming the file and the reason, so that uncoloured output is never
// a silent surprise.
std::string LoadColouringScheme(syntax::TSyntaxParser& parser, const std::string& path,
                                const std::string& dataFolder, std::string* warning = nullptr);

}  // namespace lumetra::app
