#pragma once
// The colouring scheme of the command line's subcommands.

#include <iosfwd>
#include <string>

#include "syntax/parser.h"

namespace lumetra::cli {

// Loads `path`, or the data folder's cpp.sch when `path` is empty. Without
// cpp.sch the built-in scheme (plain text) stays in force, as in the desktop
// program. False, with a message on `err`, when a scheme cannot be read.
bool LoadColouringScheme(syntax::TSyntaxParser& parser, const std::string& path, std::ostream& err);

}  // namespace lumetra::cli
