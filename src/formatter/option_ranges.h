#pragma once
// The values the formatter's numeric style options may take.
//
// clang-format itself takes any number, and some options build whole lines
// of blanks from theirs (an indent width of 100000000 ends the program for
// want of memory). These bounds are far beyond any real style. The
// formatter refuses a value outside them; the configuration editor keeps its
// numbers inside them. Header only: the editor needs no clang-format.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::formatter {

struct NumericRange {
    long min = 0;
    long max = 0;
};

// The range of the numeric option `name` (nested ones as Parent.Child);
// nullopt for options that are no numbers.
inline std::optional<NumericRange> NumericOptionRange(std::string_view name) {
    struct Entry {
        std::string_view name;
        NumericRange range;
    };
    constexpr NumericRange kWidth{0, 1000};
    static constexpr Entry kRanges[] = {
        {"AccessModifierOffset", {-1000, 1000}},
        {"ColumnLimit", {0, 10000}},
        {"ConstructorInitializerIndentWidth", kWidth},
        {"ContinuationIndentWidth", kWidth},
        {"IndentWidth", kWidth},
        {"MaxEmptyLinesToKeep", kWidth},
        {"ObjCBlockIndentWidth", kWidth},
        {"PPIndentWidth", {-1, 1000}},  // -1: the indent width
        {"ShortNamespaceLines", {0, 10000}},
        {"SpacesBeforeTrailingComments", kWidth},
        {"SpacesInLineCommentPrefix.Maximum", {-1, 1000}},  // -1: no maximum
        {"SpacesInLineCommentPrefix.Minimum", kWidth},
        {"TabWidth", {1, 1000}},  // a tab of width 0 stands for nothing
    };
    for (const Entry& e : kRanges) {
        if (e.name == name) return e.range;
    }
    // The penalties weigh line breaks against each other.
    if (name.starts_with("Penalty")) return NumericRange{0, 1000000};
    return std::nullopt;
}

// Empty when `value` is a whole number inside the range of option `name`
// (or the option has no range), else the reason it is refused, with the
// range.
inline std::string NumericValueProblem(std::string_view name, std::string_view value) {
    const std::optional<NumericRange> range = NumericOptionRange(name);
    if (!range) return {};
    std::string_view digits = value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    long number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    const std::string allowed =
        "allowed " + std::to_string(range->min) + ".." + std::to_string(range->max);
    if (digits.empty() || end != digits.data() + digits.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        return "\"" + std::string(value) + "\" is not a whole number (" + allowed + ")";
    }
    if (ec == std::errc::result_out_of_range || number < range->min || number > range->max) {
        return std::string(value) + " is out of range (" + allowed + ")";
    }
    return {};
}

}  // namespace lumetra::formatter
