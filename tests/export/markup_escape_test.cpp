// The one HTML escaper: entities, blanks by choice, control characters
// shown, every other byte as it is.

#include "export/markup_escape.h"

#include <gtest/gtest.h>

namespace lumetra::exporting {
namespace {

TEST(EscapeMarkup, EntitiesBlanksAndControlCharacters) {
    const struct {
        std::string_view text;
        std::string keep;
        std::string nonBreaking;
    } cases[] = {
        {"", "", ""},
        {"int x;", "int x;", "int&nbsp;x;"},
        {"a<b && c>\"d\"", "a&lt;b &amp;&amp; c&gt;&quot;d&quot;",
         "a&lt;b&nbsp;&amp;&amp;&nbsp;c&gt;&quot;d&quot;"},
        // An apostrophe and a tab stay: neither ends a double-quoted
        // attribute nor is a control character here.
        {"'\t'", "'\t'", "'\t'"},
        // Entities already written are text like any other.
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        // Control characters as every road shows them, then escaped.
        {std::string_view("a\0b", 3), "a^@b", "a^@b"},
        {"\x1b[0m <", "^[[0m &lt;", "^[[0m&nbsp;&lt;"},
        {"\xC2\x9B", "M-^[", "M-^["},
        // Any other byte passes as it is: UTF-8 and stray Windows-1252.
        {"caf\xC3\xA9 \x85", "caf\xC3\xA9 \x85", "caf\xC3\xA9&nbsp;\x85"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(EscapeMarkup(c.text), c.keep);
        EXPECT_EQ(EscapeMarkup(c.text, Blanks::NonBreaking), c.nonBreaking);
    }
}

}  // namespace
}  // namespace lumetra::exporting
