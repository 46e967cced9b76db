#include <gtest/gtest.h>

#include <string>

#include "engine/find_link.h"

namespace lumetra::engine {
namespace {

struct LinkCase {
    const char* name;
    std::string text;
    int pos;
    std::string link;  // empty: none, pos unchanged
    int linkPos;
};

class FindLinkCases : public ::testing::TestWithParam<LinkCase> {};

TEST_P(FindLinkCases, FindsTheLinkAndItsPosition) {
    const LinkCase& c = GetParam();
    int pos = c.pos;
    EXPECT_EQ(FindLink(c.text, pos), c.link);
    // On a miss the position must stay as it was given, so linkPos is not checked and those cases
    // pass 0.
    EXPECT_EQ(pos, c.link.empty() ? c.pos : c.linkPos);
}

// The lambda turns each case's name into the test name suffix, so every name must be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Markers, FindLinkCases,
    ::testing::Values(
        LinkCase{"WebAddressSecondWord", "see www.example.com now", 1, "www.example.com", 5},
        LinkCase{"WebAddressAnyCase", "Visit WWW.Example.COM", 0, "WWW.Example.COM", 7},
        LinkCase{"HttpWithQuery", "go http://a.org/x?q=1&r=%20 ok", 0, "http://a.org/x?q=1&r=%20",
                 4},
        LinkCase{"FtpBeforeLaterWww", "ftp://f.net www.w.org", 0, "ftp://f.net", 1},
        LinkCase{"EarliestMarkerWins", "www.w.org ftp://f.net", 0, "www.w.org", 1},
        // The start moves back over the name; the final full stop is a link
        // character.
        LinkCase{"EmailNameBeforeAt", "mail john.doe-x_1@example.org.", 1,
                 "john.doe-x_1@example.org.", 6},
        LinkCase{"EmailFromStart", "mail john.doe-x_1@example.org.", 0, "john.doe-x_1@example.org.",
                 6},
        LinkCase{"NoMarker", "plain text only", 3, "", 0}, LinkCase{"EmptyText", "", 0, "", 0},
        LinkCase{"PosPastTheEnd", "www.a.org", 12, "", 0},
        // With a start position the last character is not searched.
        LinkCase{"MarkerEndingLastCharPosZero", "go www.", 0, "www.", 4},
        LinkCase{"MarkerEndingLastCharPosOne", "go www.", 1, "", 0},
        LinkCase{"LinkRunsToTheEnd", "x http://a.b/c", 1, "http://a.b/c", 3},
        LinkCase{"LinkStopsAtNonAscii", "www.ab\xe9x y", 0, "www.ab", 1},
        LinkCase{"DrivePathPosZero", "open C:\\dir\\file.txt now", 0, "C:\\dir\\file.txt", 6},
        LinkCase{"DrivePathPosThree", "open C:\\dir\\file.txt now", 3, "C:\\dir\\file.txt", 6},
        LinkCase{"DrivePathToTheEnd", "at D:\\x\\notes.md", 0, "D:\\x\\notes.md", 4},
        LinkCase{"DrivePathWithoutDot", "in C:\\dir\\sub here", 0, "", 0},
        LinkCase{"PathWithoutDriveLetter", ":\\dir\\a.txt x", 0, "", 0},
        // An "@" without a "." up to the best start is no address: the
        // other markers still count.
        LinkCase{"AtWithoutDotThenWww", "a@b then www.x.org", 0, "www.x.org", 10},
        LinkCase{"AtWithoutDotAlone", "user@localhost", 0, "", 0}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(FindLink, ACallerScanningFromZeroFindsEveryLinkInOrder) {
    const std::string text = "a www.x.org b c@d.com";
    std::vector<std::string> links;
    std::vector<int> positions;
    int pos = 0;
    for (;;) {
        const std::string link = FindLink(text, pos);
        if (link.empty()) break;
        links.push_back(link);
        positions.push_back(pos);
        pos += static_cast<int>(link.size());
    }
    EXPECT_EQ(links, (std::vector<std::string>{"www.x.org", "c@d.com"}));
    EXPECT_EQ(positions, (std::vector<int>{3, 15}));
}

}  // namespace
}  // namespace lumetra::engine
