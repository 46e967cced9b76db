/*
 * Supplies the date documents show: a process-wide optional time behind one mutex, set by
 * SetDocumentTime, is formatted as its UTC date, or as the current local date when unset.
 */
#include "app/document_date.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace lumetra::app {

namespace {

std::mutex& TimeMutex() {
    static std::mutex m;
    return m;
}

std::optional<std::chrono::system_clock::time_point>& FixedTime() {
    static std::optional<std::chrono::system_clock::time_point> time;
    return time;
}

}  // namespace

void SetDocumentTime(std::optional<std::chrono::system_clock::time_point> time) {
    const std::lock_guard lock(TimeMutex());
    FixedTime() = time;
}

std::string DocumentDate() {
    std::optional<std::chrono::system_clock::time_point> fixed;
    {
        const std::lock_guard lock(TimeMutex());
        // Copied under the lock so that the formatting below runs outside it.
        fixed = FixedTime();
    }
    const std::time_t t =
        std::chrono::system_clock::to_time_t(fixed.value_or(std::chrono::system_clock::now()));
    std::tm tm{};
    if (fixed) {
        ::gmtime_r(&t, &tm);
    } else {
        ::localtime_r(&t, &tm);
    }
    char text[32];
    // tm_year counts years from 1900 and tm_mon counts months from 0, hence the added 1900 and 1.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return text;
}

}  // namespace lumetra::app
