#pragma once
// URL highlighting of an editor line: web, gopher, ftp and mail addresses get
// the attribute number 12, which attribute resolution maps to the "Url" style.

#include <cstdint>
#include <string_view>

namespace lumetra::exporting {

inline constexpr std::uint8_t kUrlAttribute = 12;

// Whether `text` (a word together with the character that ended it) is a
// URL: it begins, ignoring case, with "WWW.", "HTTP://", "GOPHER://",
// "FTP://" or "MAILTO:", or it holds exactly one '@', its last '.' stands
// after the '@', the '@' is not its last character and the character after
// it is a letter, a digit or '_'.
bool IsUrl(std::string_view text);

// Marks every URL of `line` in `attrs` (one byte per byte of the line). Words
// start at letters, digits and '_' and run over those and "-./:=?@~"; only
// the word's own characters are marked.
void MarkUrls(std::string_view line, std::uint8_t* attrs);

}  // namespace lumetra::exporting
