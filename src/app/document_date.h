#pragma once
// The date a document shows (page headers and footers). Reproducible runs
// fix it, for instance from SOURCE_DATE_EPOCH; otherwise it is today.

#include <chrono>
#include <optional>
#include <string>

namespace lumetra::app {

// Fixes the time every later DocumentDate() shows; nullopt goes back to the
// clock.
void SetDocumentTime(std::optional<std::chrono::system_clock::time_point> time);

// "YYYY-MM-DD": the fixed time's date in UTC (the same on every machine), or
// today's local date.
std::string DocumentDate();

}  // namespace lumetra::app
