#pragma once
// The colouring scheme of the exports and the terminal view.

#include <string>

#include "syntax/parser.h"

namespace lumetra::app {

// Loads `path` into `parser`, or the cpp.sch of `dataFolder` when `path` is
// empty. Without cpp.sch the built-in scheme (plain text) stays in force, as
// in the desktop program. Returns "" on success, else why the scheme could
// not be read, naming the file.
std::string LoadColouringScheme(syntax::TSyntaxParser& parser, const std::string& path,
                                const std::string& dataFolder);

}  // namespace lumetra::app
