#pragma once
// The one clock documents are dated by: the PDF's dates, the date variables
// of page texts and the date of code printing's page decorations.

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

namespace lumetra::engine {

// The system clock read in local time by default. A fixed moment (a
// reproducible run's, SOURCE_DATE_EPOCH) is read in UTC: the same input must
// give the same bytes in every time zone. Copies tell the same time.
class DocumentClock {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    DocumentClock() = default;
    // Always `moment`, read in UTC.
    static DocumentClock Fixed(TimePoint moment);
    // What `now` tells, read in local time (a test's own clock).
    static DocumentClock Local(std::function<TimePoint()> now);

    TimePoint Now() const;
    // Now broken down: in UTC for a fixed clock, else in local time (with
    // its offset from UTC in tm_gmtoff).
    std::tm Calendar() const;
    // "YYYY-MM-DD" of Calendar().
    std::string IsoDate() const;

  private:
    std::function<TimePoint()> now_;  // empty: the system clock
    bool utc_ = false;
};

}  // namespace lumetra::engine
