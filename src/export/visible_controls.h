#pragma once
// Control characters of a source, shown the way `cat -v` shows them: ^@ to
// ^_ for the C0 codes, ^? for DEL and M-^@ to M-^_ for the C1 codes U+0080
// to U+009F. Every output road (HTML, RTF, and through RTF the paged
// formats) writes this one form, so a control character is never written
// raw into a document, where it makes HTML and SVG invalid, draws nothing
// in a PDF or a picture, and has no place in a spreadsheet's code page.
//
// The text is the editor's: UTF-8, any byte that starts no valid sequence
// read as Windows-1252. A C1 code is therefore a UTF-8 character U+0080 to
// U+009F or one of the five bytes Windows-1252 leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D); any other stray byte is a Windows-1252 letter or
// sign (0x85 is an ellipsis), not a control character. Tab is not one
// either: it keeps its meaning. Line ends never reach a line.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumetra::exporting {

// False when no control character can start with byte `b` (most bytes of
// code): the cheap test before ControlCharacterAt. True for the C0 codes
// but tab, DEL, the lead byte of U+0080..U+009F in UTF-8 (0xC2) and the
// five bytes Windows-1252 leaves undefined.
constexpr bool MayStartControlCharacter(unsigned char b) {
    return (b < 0x20 && b != '\t') || b == 0x7F || b == 0xC2 || b == 0x81 || b == 0x8D ||
           b == 0x8F || b == 0x90 || b == 0x9D;
}

// The shown form of the control character that starts at `pos` of `text`
// ("^A" for U+0001, "^[" for ESC, "M-^[" for U+009B), with the bytes it
// takes in `length`; "" (and `length` untouched) when none starts there.
// `pos` must be < text.size() and the start of a character.
std::string_view ControlCharacterAt(std::string_view text, std::size_t pos, std::size_t& length);

// True when `text` holds a control character.
bool HasControlCharacters(std::string_view text);

// `text` with every control character in its shown form; other bytes as
// they are.
std::string ShowControlCharacters(std::string_view text);

}  // namespace lumetra::exporting
