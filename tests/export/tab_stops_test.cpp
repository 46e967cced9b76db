#include "export/tab_stops.h"

#include <gtest/gtest.h>

namespace lumetra::exporting {
namespace {

TEST(TabStops, ListsAreContinuedByTheirLastInterval) {
    struct Case {
        const char* list;
        std::vector<int> firstStops;  // NextStop(-1), then from each stop
    } cases[] = {
        {"9,17", {9, 17, 25, 33, 41}},
        {"4", {4, 8, 12}},
        {"", {8, 16, 24}},
        {"2,5,6", {2, 5, 6, 7, 8}},
        // Entries that do not parse, are not positive or do not increase are dropped.
        {"x, 0, 5, 3, 10 ,", {5, 10, 15, 20}},
    };
    for (const Case& c : cases) {
        const TabStops stops(c.list);
        std::vector<int> got;
        int column = -1;
        for (size_t i = 0; i < c.firstStops.size(); ++i) {
            column = stops.NextStop(column);
            got.push_back(column);
        }
        EXPECT_EQ(got, c.firstStops) << "list \"" << c.list << "\"";
    }
    EXPECT_EQ(TabStops("9,17").NextStop(12), 17);
    EXPECT_EQ(TabStops("9,17").NextStop(30), 33);
}

TEST(ExpandTabs, ReplacesTabsByBlanksToTheNextStop) {
    struct Case {
        std::string line;
        std::string display;
    } cases[] = {
        {"\tx", std::string(9, ' ') + "x"},
        {"abcdefgh\tx", "abcdefgh x"},                              // tab at column 8: one blank
        {"abcdefghi\tx", "abcdefghi" + std::string(8, ' ') + "x"},  // column 9: eight
        {"\t\t", std::string(17, ' ')},
        {"a\tb\tc", "a" + std::string(8, ' ') + "b" + std::string(7, ' ') + "c"},
        // A UTF-8 character takes one column; a stray byte also one.
        {"\xC3\xA9\tx", "\xC3\xA9" + std::string(8, ' ') + "x"},
        {"\xFF\tx", "\xFF" + std::string(8, ' ') + "x"},
        // A control character takes the columns of its shown form: ^A two,
        // M-^[ (U+009B, two bytes of UTF-8) four; the line keeps its bytes.
        {"\x01\tx", "\x01" + std::string(7, ' ') + "x"},
        {"\xC2\x9B\tx", "\xC2\x9B" + std::string(5, ' ') + "x"},
        {"\x81\tx", "\x81" + std::string(5, ' ') + "x"},  // undefined in Windows-1252: C1
        {"no tabs", "no tabs"},
        {"", ""},
    };
    const TabStops stops("9,17");
    for (const Case& c : cases) {
        std::string display;
        std::string attrs;
        ExpandTabs(c.line, {}, stops, display, attrs);
        EXPECT_EQ(display, c.display) << "line \"" << c.line << "\"";
        EXPECT_TRUE(attrs.empty());
    }
}

TEST(ExpandTabs, RepeatsEachTabsAttributeOverItsBlanks) {
    std::string display;
    std::string attrs;
    ExpandTabs("a\tb", std::string("\x01\x02\x03", 3), TabStops("4"), display, attrs);
    EXPECT_EQ(display, "a   b");
    EXPECT_EQ(attrs, std::string("\x01\x02\x02\x02\x03", 5));
}

}  // namespace
}  // namespace lumetra::exporting
