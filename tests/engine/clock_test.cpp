// The clock of document dates: a fixed moment reads the same in every time
// zone, the system's and a test's own clock read in local time.

#include "engine/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lumetra::engine {
namespace {

// Runs with the time zone `zone`, and restores the one before.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) before_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (before_) {
            ::setenv("TZ", before_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::optional<std::string> before_;
};

TEST(DocumentClock, AFixedMomentIsReadInUtcAndAnyOtherClockInLocalTime) {
    // 1970-01-01 23:00 UTC is already the 2nd fourteen hours east of it.
    const auto moment = std::chrono::system_clock::time_point(std::chrono::hours(23));
    const struct {
        const char* zone;
        const char* localDate;
        long offsetSeconds;
    } cases[] = {
        {"UTC0", "1970-01-01", 0},
        {"<+14>-14", "1970-01-02", 14 * 3600},
        {"<-10>10", "1970-01-01", -10 * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const TimeZone zone(c.zone);
        const DocumentClock fixed = DocumentClock::Fixed(moment);
        EXPECT_EQ(fixed.Now(), moment);
        EXPECT_EQ(fixed.IsoDate(), "1970-01-01");
        EXPECT_EQ(fixed.Calendar().tm_hour, 23);
        EXPECT_EQ(fixed.Calendar().tm_gmtoff, 0);

        const DocumentClock local = DocumentClock::Local([moment] { return moment; });
        EXPECT_EQ(local.IsoDate(), c.localDate);
        EXPECT_EQ(local.Calendar().tm_gmtoff, c.offsetSeconds);
        // A copy tells the same time.
        const DocumentClock copy = fixed;
        EXPECT_EQ(copy.IsoDate(), "1970-01-01");
    }
}

}  // namespace
}  // namespace lumetra::engine
