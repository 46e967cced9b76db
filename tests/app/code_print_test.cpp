#include "app/code_print.h"

#include <gtest/gtest.h>

namespace lumetra::app {
namespace {

TEST(PageTemplate, FieldsAreCheckedAndFilled) {
    const PageFields fields{"src/a.cpp", 3, 12, "2026-12-13"};
    EXPECT_EQ(ExpandPageTemplate("%f \xE2\x80\x94 page %p of %P, %d (100%%)", fields),
              "src/a.cpp \xE2\x80\x94 page 3 of 12, 2026-12-13 (100%)");
    EXPECT_EQ(ExpandPageTemplate("", fields), "");
    EXPECT_EQ(CheckPageTemplate("%f %p %P %d %%"), "");
    EXPECT_EQ(CheckPageTemplate("plain"), "");
    EXPECT_NE(CheckPageTemplate("%q").find("unknown field \"%q\""), std::string::npos);
    EXPECT_NE(CheckPageTemplate("100%").find("a '%' ends the text"), std::string::npos);
    EXPECT_NE(CheckPageTemplate("%%%").find("ends the text"), std::string::npos);
    EXPECT_NE(CheckPageTemplate("a\nb").find("control characters"), std::string::npos);
    EXPECT_NE(CheckPageTemplate("a\tb").find("control characters"), std::string::npos);
}

}  // namespace
}  // namespace lumetra::app
