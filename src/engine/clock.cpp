/*
 * DocumentClock's factories choose the time source and whether Calendar reads it in UTC; Calendar
 * and IsoDate both go through Now.
 */
#include "engine/clock.h"

#include <cstdio>
#include <utility>

namespace lumetra::engine {

DocumentClock DocumentClock::Fixed(TimePoint moment) {
    DocumentClock clock;
    clock.now_ = [moment] { return moment; };
    clock.utc_ = true;
    return clock;
}

DocumentClock DocumentClock::Local(std::function<TimePoint()> now) {
    DocumentClock clock;
    clock.now_ = std::move(now);
    return clock;
}

DocumentClock::TimePoint DocumentClock::Now() const {
    // No function, as in a default-constructed clock, means the system clock.
    return now_ ? now_() : std::chrono::system_clock::now();
}

std::tm DocumentClock::Calendar() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(Now());
    std::tm tm{};
    if (utc_) {
        ::gmtime_r(&t, &tm);
    } else {
        ::localtime_r(&t, &tm);
    }
    return tm;
}

std::string DocumentClock::IsoDate() const {
    const std::tm tm = Calendar();
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return text;
}

}  // namespace lumetra::engine
