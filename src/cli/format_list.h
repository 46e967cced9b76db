#pragma once
// The formats `lumetra-cli convert` writes, as --list-formats shows them.

#include <string>

namespace lumetra::cli {

// One line a format, in the order of --to's choices: its name, the
// extension of its files and what it is, in aligned columns.
std::string FormatList();

}  // namespace lumetra::cli
