#include "app/export/source_date.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "engine/document_engine.h"

namespace lumetra::app {

namespace {

// 9999-12-31T23:59:59Z, or the last second the system clock holds when
// that comes first (2262 with a clock of nanoseconds).
constexpr std::int64_t kLastSecond = std::min<std::int64_t>(
    253402300799,
    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max())
        .count());

}  // namespace

SourceDate ParseSourceDateEpoch(const char* value) {
    SourceDate date;
    // An empty value is what scripts leave when they export the variable
    // without giving it a value: it fixes nothing.
    if (value == nullptr || *value == '\0') return date;
    const std::string_view text(value);
    std::int64_t seconds = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars takes a leading '-', which the convention does not.
    if (ec != std::errc() || end != text.data() + text.size() || text.front() == '-' ||
        seconds > kLastSecond) {
        std::string shown;
        for (const char c : text.substr(0, 40)) {
            shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
        }
        date.error =
            "SOURCE_DATE_EPOCH needs a whole number of seconds since 1970-01-01 UTC, "
            "from 0 to " +
            std::to_string(kLastSecond) + ", not \"" + shown + (text.size() > 40 ? "..." : "") +
            "\"";
        return date;
    }
    date.time = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    return date;
}

SourceDate SourceDateFromEnvironment() {
    return ParseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
}

void UseSourceDate(engine::TgtCustomDocumentEngine& engine, const SourceDate& date) {
    if (!date.time) return;
    engine.Clock = engine::DocumentClock::Fixed(*date.time);
}

}  // namespace lumetra::app
