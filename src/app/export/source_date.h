#pragma once
// Reproducible outputs: the SOURCE_DATE_EPOCH convention. When the variable
// is set, every date an export writes (PDF creation and modification dates,
// the date variables of page texts) is that moment in UTC, and what is made
// from a date (the PDF file identifier) follows, so the same input and
// command give the same bytes on every run and in every time zone.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::engine {
class TgtCustomDocumentEngine;
}

namespace lumetra::app {

struct SourceDate {
    // The fixed moment; empty when the variable is unset or empty.
    std::optional<std::chrono::system_clock::time_point> time;
    // One line when the value is not a whole number of seconds since
    // 1970-01-01 UTC (up to the end of the year 9999, the last year a PDF
    // date holds, or the system clock's last second when that is sooner);
    // "" otherwise.
    std::string error;
};

// `value` as SOURCE_DATE_EPOCH gives it (null: unset).
SourceDate ParseSourceDateEpoch(const char* value);
// The process's SOURCE_DATE_EPOCH, read from the environment.
SourceDate SourceDateFromEnvironment();

// Gives `engine` the fixed clock of `date` (nothing when it has no time).
void UseSourceDate(engine::TgtCustomDocumentEngine& engine, const SourceDate& date);

}  // namespace lumetra::app
