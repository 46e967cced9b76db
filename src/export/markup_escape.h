#pragma once
// The one escaper of text for HTML pages: the exporters' runs, line numbers
// and titles all go through it.

#include <string>
#include <string_view>

namespace lumetra::exporting {

// How blanks are written: as they are, or as &nbsp; where a page must keep
// runs of them without a <pre> around the text.
enum class Blanks { Keep, NonBreaking };

// `text` with &, <, > and " as entities (and blanks as &nbsp; when asked).
// Control characters are no HTML text (readers drop them, show U+FFFD or
// stop): they are shown as on every output road (visible_controls.h).
std::string EscapeMarkup(std::string_view text, Blanks blanks = Blanks::Keep);

}  // namespace lumetra::exporting
