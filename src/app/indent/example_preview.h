#pragma once
// The configuration editor's code example formatted with the values the
// editor shows, by the formatter library in this process (a snippet takes a
// few milliseconds), so the user sees what an option does before saving.

#include <optional>
#include <string>

#include "app/indent/indent_config.h"

namespace lumetra::app {

// `example` (CR LF or LF lines) formatted with `editor`'s current values;
// nullopt when they do not make a style the formatter takes (a section
// the formatter would read as a switch, a value it refuses, replacements
// that do not apply), in which case the example is shown as written. Line
// ends come back as `example` has them.
std::optional<std::string> FormatExample(const ConfigurationEditor& editor,
                                         const std::string& example);

}  // namespace lumetra::app
