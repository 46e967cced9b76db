#pragma once
// Visual reordering of right-to-left runs (Hebrew and Arabic letters) with
// the digits and neutral characters around them, for writers that place
// text strictly left to right.
//
// A left-to-right text comes back unchanged; a right-to-left word comes back
// reversed; a right-to-left word after left-to-right text stays after it,
// its letters reversed; numbers inside right-to-left text keep their digit
// order; brackets inside right-to-left text are mirrored. The result always
// holds every character of the text (brackets possibly mirrored).

#include <string>
#include <string_view>

namespace lumetra::engine {

// The locale figures the reordering treats as parts of numbers.
struct NumberPunctuation {
    char16_t thousandSeparator = u',';
    char16_t decimalSeparator = u'.';
    char16_t timeSeparator = u':';
    std::u16string currency = u"$";
};

std::u16string ReorderRightToLeft(std::u16string_view text, const NumberPunctuation& locale = {});

// Hebrew U+0590..U+05FF, Arabic U+0600..U+06FF, U+FB1E..U+FB4F,
// U+FB50..U+FDFF, U+FE70..U+FEFF.
bool IsRightToLeftLetter(char16_t c);

}  // namespace lumetra::engine
