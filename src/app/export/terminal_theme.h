#pragma once
// Themes for the terminal view: the global text styles of the colouring
// (the editor's named styles and its background), shipped as files
// themes/NAME.ini of the data folder.
//
// A theme file has a [Theme] section with the Background of the text, and a
// section per text style, named as the style ("[Reserved words]"), with its
// Color, its Style (a comma-separated list of bold, italic, underline,
// strikeout; empty for none) and, for a style with a background of its own,
// Background. Colours are "#RRGGBB" or colour names ("clNavy", "navy"). A
// style the file leaves out keeps the default; every name is compared
// ignoring ASCII case.

#include <string>
#include <vector>

#include "syntax/global_options.h"

namespace lumetra::app {

// The names of the themes in `dataFolder`, sorted.
std::vector<std::string> ThemeNames(const std::string& dataFolder);

// Loads theme `name` of `dataFolder` into `options`, starting from the
// default styles. Returns "" on success, else one line: an unknown name with
// the names of the themes there are, or what is wrong in the file and where.
std::string LoadTheme(const std::string& dataFolder, const std::string& name,
                      syntax::TMemoEnvOptions& options);

// The same for a theme file given by its path.
std::string LoadThemeFile(const std::string& path, syntax::TMemoEnvOptions& options);

}  // namespace lumetra::app
