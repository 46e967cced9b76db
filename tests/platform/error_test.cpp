/*
 * Checks that the file error types build their message as "Cannot open/create file", the quoted
 * path, a period and the reason. It also checks that they keep the path apart and can be caught
 * through the lumetra::Error base.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

namespace lumetra {
namespace {

TEST(ErrorTest, FileErrorsNameThePathAndTheReason) {
    const EFOpenError open("/data/cpp.sch", "No such file or directory");
    EXPECT_STREQ(open.what(), "Cannot open file \"/data/cpp.sch\". No such file or directory");
    EXPECT_EQ(open.path(), "/data/cpp.sch");

    const EFCreateError create("out/a b.pdf", "Permission denied");
    EXPECT_STREQ(create.what(), "Cannot create file \"out/a b.pdf\". Permission denied");
    EXPECT_EQ(create.path(), "out/a b.pdf");
}

TEST(ErrorTest, FrontEndsCatchOneType) {
    try {
        throw EFCreateError("x", "y");
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"x\""), std::string::npos);
        // Returning here skips the FAIL below, which runs only if the catch did not match.
        return;
    }
    FAIL() << "not caught as lumetra::Error";
}

}  // namespace
}  // namespace lumetra
