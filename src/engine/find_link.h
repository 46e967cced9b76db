#pragma once
// Finding the next web address, e-mail address or drive path in a text, for
// writers that turn such text into active links.

#include <string>
#include <string_view>

namespace lumetra::engine {

// Searches text (ANSI bytes) for the first link at or after pos.
//
// pos: 0 searches the whole text; otherwise the search covers the
// Length(text) - pos characters from the 1-based position pos, so the last
// character of the text is not searched. The markers, in this order, are
// "www.", "ftp://", "http://" (any letter case), "@" and ":\"; the earliest
// one found wins. An "@" counts only with a "." after it before the earliest
// marker found so far; its link starts at the name before it (letters,
// digits, ".", "-", "_"). A ":\" needs the drive letter before it; its link
// runs to the first blank after a "." that follows the text's last "\", and
// there is none without such a ".". Other links run over the characters
// % & + - . / 0-9 : = ? @ A-Z _ a-z.
//
// Returns the link (empty: none found, pos unchanged); pos is then the
// 1-based position of the link's first character. A caller scanning a text
// starts with pos 0 and continues after each link until none comes back.
std::string FindLink(std::string_view text, int& pos);

}  // namespace lumetra::engine
