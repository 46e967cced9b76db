/*
 * Checks the rich edit Document through its public calls. RTF loaded from bytes, a file or a
 * stream becomes UTF-16 text that ends in a counted "\r\n" and is split into runs that point into
 * a format list. A successful load or Clear replaces the content and gives a new ContentId, while
 * a throwing load leaves the text, tab stops and id as they were. Default tab stops are checked
 * when set and drive NextTabStop.
 */
#include "platform/richedit/document.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lumetra::richedit {
namespace {

// Builds a fresh document from RTF bytes; an ERtfError from bad input goes on to the test.
Document Load(std::string_view rtf) {
    Document doc;
    doc.LoadFromBytes(rtf);
    return doc;
}

// Each paragraph end is the two characters \r\n, adding two to GetTextLength, and ParagraphEnds
// lists the position of its \r. For "ab\par cd" the text is "ab\r\ncd\r\n", length 8, ends {2, 6};
// a \line is the single character U+000B instead.
TEST(Document, ParagraphEndsCountTwoInLengthAndPositions) {
    struct Case {
        std::string_view rtf;
        std::u16string_view text;
        std::vector<std::int32_t> ends;
    };
    const Case cases[] = {
        // The control's own final paragraph end is always there and counted.
        {"{\\rtf1}", u"\r\n", {0}},
        {"{\\rtf1 ab}", u"ab\r\n", {2}},
        {"{\\rtf1 ab\\line cd}", u"ab\u000Bcd\r\n", {5}},
        // A final \par is that paragraph end, not one more.
        {"{\\rtf1 ab\\par}", u"ab\r\n", {2}},
        {"{\\rtf1 ab\\par{\\b }}", u"ab\r\n", {2}},
        {"{\\rtf1 ab\\par cd}", u"ab\r\ncd\r\n", {2, 6}},
        {"{\\rtf1 \\par\\par}", u"\r\n\r\n", {0, 2}},
        {"{\\rtf1 a\\par\\par b\\par}", u"a\r\n\r\nb\r\n", {1, 3, 6}},
    };
    for (const Case& c : cases) {
        const Document doc = Load(c.rtf);
        EXPECT_EQ(doc.Text(), c.text) << c.rtf;
        EXPECT_EQ(doc.GetTextLength(), static_cast<std::int32_t>(c.text.size())) << c.rtf;
        EXPECT_EQ(doc.ParagraphEnds(), c.ends) << c.rtf;
    }
}

TEST(Document, PagingLimitStaysPastTheLastVisibleCharacter) {
    // A paging loop stops once a page ends at or past "length - 1". With the
    // final paragraph end counted, a page that ends just before the last
    // character ('}' of a last line) is still below that limit.
    const Document doc = Load("{\\rtf1 int f()\\line \\{\\line \\}}");
    // The text is "int f()", break, "{", break, "}" (11 characters) plus \r\n: length 13, limit
    // 12, the last '}' at 10, and position 12 is the final '\n'.
    const std::int32_t limit = doc.GetTextLength() - 1;
    const auto lastVisible = static_cast<std::int32_t>(doc.Text().rfind(u'}'));
    EXPECT_LT(lastVisible, limit);
    EXPECT_EQ(doc.Text()[static_cast<std::size_t>(limit)], u'\n');
}

// A default-constructed document already holds the final paragraph end: one run over positions
// 0..2 with format 0, one default CharFormat, no tab stops.
TEST(Document, EmptyDocument) {
    const Document doc;
    EXPECT_EQ(doc.Text(), u"\r\n");
    ASSERT_EQ(doc.Runs().size(), 1u);
    EXPECT_EQ(doc.Runs()[0], (TextRun{0, 2, 0}));
    EXPECT_EQ(doc.Formats(), std::vector<CharFormat>{CharFormat{}});
    EXPECT_TRUE(doc.DefaultTabStops().empty());
}

// Copying keeps the id; LoadFromBytes and Clear each assign a new one, and two separately built
// documents get different ids.
TEST(Document, EveryLoadGetsANewContentIdAndCopiesKeepIt) {
    Document doc = Load("{\\rtf1 a}");
    const std::uint64_t first = doc.ContentId();
    const Document copy = doc;
    EXPECT_EQ(copy.ContentId(), first);
    doc.LoadFromBytes("{\\rtf1 a}");
    EXPECT_NE(doc.ContentId(), first);
    const std::uint64_t second = doc.ContentId();
    doc.Clear();
    EXPECT_NE(doc.ContentId(), second);
    // A failed load changes nothing, the id included.
    const std::uint64_t third = doc.ContentId();
    EXPECT_THROW(doc.LoadFromBytes("{\\rtf1 {"), ERtfError);
    EXPECT_EQ(doc.ContentId(), third);
    EXPECT_NE(Document().ContentId(), Document().ContentId());
}

TEST(Document, RunLookup) {
    const Document doc = Load("{\\rtf1 a{\\b bc}\\par{\\i d}}");
    // a | bc | \r\n | d\r\n
    ASSERT_EQ(doc.Runs().size(), 4u);
    // expected[pos] is the run holding pos over a, b, c, \r, \n, d, \r, \n; the last \r\n joins
    // the italic run, which is why position 7 reports italic.
    const std::size_t expected[] = {0, 1, 1, 2, 2, 3, 3, 3};
    for (std::int32_t pos = 0; pos < doc.GetTextLength(); ++pos) {
        EXPECT_EQ(doc.RunIndexAt(pos), expected[pos]) << pos;
    }
    EXPECT_TRUE(doc.FormatAt(1).bold);
    EXPECT_TRUE(doc.FormatAt(7).italic);
}

// Text and tab stops survive the throwing load together; Clear then resets both to the empty
// document's state.
TEST(Document, FailedLoadKeepsTheDocument) {
    Document doc = Load("{\\rtf1\\deftab100 keep}");
    EXPECT_THROW(doc.LoadFromBytes("{\\rtf1 lost"), ERtfError);
    EXPECT_EQ(doc.Text(), u"keep\r\n");
    EXPECT_EQ(doc.DefaultTabStops(), std::vector<std::int32_t>{100});
    doc.Clear();
    EXPECT_EQ(doc.Text(), u"\r\n");
    EXPECT_TRUE(doc.DefaultTabStops().empty());
}

TEST(Document, LoadFromFileAndStream) {
    testing::TempDir dir;
    const std::string path = dir / "doc.rtf";
    std::ofstream(path, std::ios::binary) << "{\\rtf1 from file}";
    Document doc;
    doc.LoadFromFile(path);
    EXPECT_EQ(doc.Text(), u"from file\r\n");

    // A missing file throws EFOpenError and, like a bad RTF load, keeps the earlier text.
    EXPECT_THROW(doc.LoadFromFile(dir / "missing.rtf"), EFOpenError);
    EXPECT_EQ(doc.Text(), u"from file\r\n");

    // The seek skips the seven characters of "skipped", so only the RTF after them is parsed.
    std::istringstream in("skipped{\\rtf1 from stream}");
    in.seekg(7);  // the stream is read from where it stands
    doc.LoadFromStream(in);
    EXPECT_EQ(doc.Text(), u"from stream\r\n");
}

TEST(Document, NextDefaultTabStop) {
    Document doc;
    struct Case {
        std::vector<std::int32_t> stops;
        std::int32_t from;
        std::int32_t next;
    };
    // With no stops the answer is the next multiple of 720 strictly past `from` (720 gives 1440,
    // 10000 gives 10080). Past the last given stop the step is the last gap: 150 for {100, 250},
    // so 250 -> 400 -> 550, or the stop itself for {500}. Results stop at INT_MAX.
    const Case cases[] = {
        {{}, 0, 720},           {{}, 719, 720},          {{}, 720, 1440},
        {{}, -5, 720},          {{}, 10000, 10080},      {{100, 250}, -1, 100},
        {{100, 250}, 0, 100},   {{100, 250}, 100, 250},  {{100, 250}, 250, 400},
        {{100, 250}, 399, 400}, {{100, 250}, 400, 550},  {{500}, 0, 500},
        {{500}, 500, 1000},     {{500}, 1200, 1500},     {{}, INT_MAX - 1, INT_MAX},
        {{}, INT_MAX, INT_MAX}, {{INT_MAX}, 0, INT_MAX}, {{INT_MAX}, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        doc.SetDefaultTabStops(c.stops);
        EXPECT_EQ(doc.DefaultTabStops(), c.stops);
        EXPECT_EQ(doc.NextTabStop(c.from), c.next) << c.from;
    }
}

// Zero, negative, repeated and descending lists each throw Error, and {360}, set before, stays in
// force.
TEST(Document, InvalidTabStopsAreRefused) {
    Document doc;
    doc.SetDefaultTabStops({360});
    for (const std::vector<std::int32_t>& stops :
         {std::vector<std::int32_t>{0}, {-720}, {100, 100}, {200, 100}}) {
        EXPECT_THROW(doc.SetDefaultTabStops(stops), Error);
    }
    EXPECT_EQ(doc.DefaultTabStops(), std::vector<std::int32_t>{360});
}

}  // namespace
}  // namespace lumetra::richedit
