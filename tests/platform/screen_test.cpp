/*
 * Tests ScreenPixelsPerInch. It takes its value from the LUMETRA_PPI environment variable when
 * that holds a positive integer, and otherwise gives 96. The value is read once per process and
 * kept. FontDesc converts between point size and negative pixel height using that value.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "platform/font_desc.h"

namespace lumetra::platform {
namespace {

// The value is read once per process, so each case runs in a fresh process
// ("threadsafe" death tests re-execute the binary) with its own environment.
class ScreenPpiDeathTest : public ::testing::Test {
  protected:
    // The threadsafe style runs each case in a re-executed binary, so no cached value from an
    // earlier case is carried over.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A null value unsets the variable, as for a run where it was never set.
int PpiWith(const char* value) {
    if (value == nullptr) {
        ::unsetenv("LUMETRA_PPI");
    } else {
        ::setenv("LUMETRA_PPI", value, 1);
    }
    return ScreenPixelsPerInch();
}

TEST_F(ScreenPpiDeathTest, OverrideMustBeAPositiveInteger) {
    struct Case {
        const char* env;
        int ppi;
    };
    // Only digits count: "12x" has trailing text and " 120" a leading blank, so both fall back to
    // 96. So do "0" and "-96", which are not positive.
    const Case cases[] = {{nullptr, 96}, {"120", 120}, {"72", 72}, {"0", 96},   {"-96", 96},
                          {"", 96},      {"12x", 96},  {"x", 96},  {" 120", 96}};
    for (const Case& c : cases) {
        // The comparison becomes the child's exit code. std::_Exit ends the process without
        // running exit handlers.
        EXPECT_EXIT(std::_Exit(PpiWith(c.env) == c.ppi ? 0 : 1), ::testing::ExitedWithCode(0), "")
            << (c.env ? c.env : "(unset)");
    }
}

// Changing the variable after the first read must not change the result: the second call still
// gives 144.
TEST_F(ScreenPpiDeathTest, ValueIsReadOnce) {
    EXPECT_EXIT(
        {
            const int first = PpiWith("144");
            std::_Exit(first == 144 && PpiWith("96") == 144 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ScreenPpiDeathTest, FontHeightFollowsTheOverride) {
    EXPECT_EXIT(
        {
            PpiWith("120");
            FontDesc font;
            font.Size = 10;  // 10 * 120 / 72 = 16.67
            const bool heightOk = font.Height() == -17;
            font.SetHeight(-20);  // 20 * 72 / 120 = 12
            std::_Exit(heightOk && font.Size == 12 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumetra::platform
