#include "export/url_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace lumetra::exporting {
namespace {

// '^' under each character marked as a URL.
std::string Marks(const std::string& line) {
    std::string attrs(line.size(), '\0');
    MarkUrls(line, reinterpret_cast<std::uint8_t*>(attrs.data()));
    std::string marks;
    for (char a : attrs) marks += a == static_cast<char>(kUrlAttribute) ? '^' : ' ';
    while (!marks.empty() && marks.back() == ' ') marks.pop_back();
    return marks;
}

TEST(MarkUrls, MarksTheWordsThatAreUrls) {
    struct Case {
        std::string line;
        std::string marks;
    } cases[] = {
        {"see http://x.org/a?b=c now", "    ^^^^^^^^^^^^^^^^^^"},
        {"HtTp://X.ORG", "^^^^^^^^^^^^"},
        {"(www.example.com)", " ^^^^^^^^^^^^^^^"},
        {"ftp://f gopher://g mailto:me", "^^^^^^^ ^^^^^^^^^^ ^^^^^^^^^"},
        {"mail me@host.org.", "     ^^^^^^^^^^^^"},
        {"a@b@c.org", ""},        // two '@' and no prefix
        {"me@host", ""},          // no '.' after the '@'
        {"first.last@host", ""},  // the last '.' stands before the '@'
        {"me@.org", ""},          // '.' right after the '@'
        {"me@ x.org", ""},        // the '@' ends the word; a blank follows it
        {"x = 'http:'", ""},      // no "//" after the scheme
        {"", ""},
        {"plain text", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Marks(c.line), c.marks) << "line \"" << c.line << "\"";
}

TEST(IsUrl, TestsTheWordWithTheCharacterThatEndedIt) {
    EXPECT_TRUE(IsUrl("www."));
    EXPECT_TRUE(IsUrl("a@b.c"));
    EXPECT_FALSE(IsUrl("a@"));
    EXPECT_FALSE(IsUrl("ab.c"));
}

}  // namespace
}  // namespace lumetra::exporting
