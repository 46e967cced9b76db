/*
 * Checks the engine's text services: variable expansion and right-to-left reordering.
 * ExpandVariables replaces <%Name%> markers with document information, formatted clock values,
 * page counters when asked, and otherwise the answer of the OnCalcVariables event.
 * ReorderRightToLeft turns logical text into display order; it is tested on fixed cases and on
 * thousands of random texts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "engine/bidi.h"
#include "recording_writer.h"

namespace lumetra::engine {
namespace {

using ::testing::ElementsAre;
using testing::RecordingWriter;

// Builds a fixed local time through mktime, so date variables give the same text on every run;
// tm_mon counts from zero, and a tm_isdst of -1 lets mktime decide on daylight saving time.
std::chrono::system_clock::time_point FixedTime() {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 1;
    tm.tm_mday = 29;
    tm.tm_hour = 14;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST(Variables, DocumentInformationAndDates) {
    RecordingWriter engine;
    // The clock reads FixedTime, so date and time variables do not depend on when the test runs.
    engine.Clock = DocumentClock::Local(FixedTime);
    EXPECT_EQ(engine.ExpandVariables(u"<%Title%>", false), u"");  // empty by default
    engine.DocInfo().Title = u"T\u00eftle";
    engine.DocInfo().Author = u"Ann";
    engine.DocInfo().Creator = u"Lumetra";
    engine.DocInfo().Subject = u"Code";
    // A variable used twice is replaced each time.
    EXPECT_EQ(engine.ExpandVariables(u"<%Title%> by <%Author%>, <%Creator%> on <%Subject%> "
                                     u"<%Title%>",
                                     false),
              u"T\u00eftle by Ann, Lumetra on Code T\u00eftle");
    // The formats use strftime-style specifiers; ShortTime and LongTime, not set here, come out as
    // hours and minutes, without and with seconds.
    engine.DateFormats.ShortDate = "%Y-%m-%d";
    engine.DateFormats.LongDate = "%d %B %Y";
    EXPECT_EQ(engine.ExpandVariables(u"<%ShortDate%> <%ShortTime%> <%LongTime%>", false),
              u"2024-02-29 14:05 14:05:09");
    EXPECT_EQ(engine.ExpandVariables(u"<%LongDate%>", false), u"29 February 2024");
    // Switched off, nothing changes.
    engine.Preferences().CalculateVariables = false;
    EXPECT_EQ(engine.ExpandVariables(u"<%Title%>", false), u"<%Title%>");
}

TEST(Variables, PageNumbersOnlyWhenAsked) {
    RecordingWriter engine;
    // BeginDoc plus two NewPage calls make three pages, and page 2 is made active.
    engine.BeginDoc();
    engine.NewPage();
    engine.NewPage();
    engine.SetActivePage(2);
    // Pg# is the active page and PgCnt the page count; they are replaced only when the second
    // argument is true, while ReplacePageVariables replaces them without that flag.
    EXPECT_EQ(engine.ExpandVariables(u"Page <%Pg#%> of <%PgCnt%>", true), u"Page 2 of 3");
    EXPECT_EQ(engine.ExpandVariables(u"Page <%Pg#%> of <%PgCnt%>", false),
              u"Page <%Pg#%> of <%PgCnt%>");
    EXPECT_EQ(engine.ReplacePageVariables(u"<%Pg#%><%Pg#%>"), u"22");
    engine.EndDoc();
}

TEST(Variables, TheEventNamesTheRestOnce) {
    RecordingWriter engine;
    std::vector<std::u16string> asked;
    // The event receives each name no built-in variable covers and may set value; leaving it unset
    // keeps the marker.
    engine.OnCalcVariables = [&](TgtCustomDocumentEngine&, const std::u16string& name,
                                 std::u16string& value) {
        asked.push_back(name);
        if (name == u"Loop") value = u"<%Loop%>";  // not expanded again
        if (name == u"File") value = u"main.cpp";
    };
    // Unknown names are asked about and left as they are. The empty <%%> and Pg# (page variables
    // off) never reach the event, and a returned value is not scanned again, so <%Loop%> stays. In
    // <%a<%File%> the later <% starts the marker, so File is asked about a second time.
    EXPECT_EQ(
        engine.ExpandVariables(u"<%File%> <%Loop%> <%Unknown%> <%%> <%Pg#%> <%a<%File%>", false),
        u"main.cpp <%Loop%> <%Unknown%> <%%> <%Pg#%> <%amain.cpp");
    EXPECT_THAT(asked, ElementsAre(u"File", u"Loop", u"Unknown", u"File"));
    // A marker without a closing %> stays as it is.
    EXPECT_EQ(engine.ExpandVariables(u"<%open", false), u"<%open");
}

struct BidiCase {
    std::u16string in, out;
};

TEST(ReorderRightToLeft, Cases) {
    const std::u16string shalom = u"\u05e9\u05dc\u05d5\u05dd";  // a Hebrew word
    const std::u16string molahs = u"\u05dd\u05d5\u05dc\u05e9";  // its letters reversed
    const BidiCase cases[] = {
        {u"", u""},
        {u"plain text, 42 (yes)", u"plain text, 42 (yes)"},
        {shalom, molahs},
        {u"abc " + shalom, u"abc " + molahs},
        // A number keeps its digit order inside right-to-left text.
        {shalom + u" 123 " + shalom, molahs + u" 123 " + molahs},
        // Brackets inside right-to-left text are mirrored.
        {shalom + u" (x) " + shalom, molahs + u" )x( " + molahs},
    };
    // The free function and the engine's method must agree on every case.
    RecordingWriter engine;
    for (const BidiCase& c : cases) {
        EXPECT_EQ(ReorderRightToLeft(c.in), c.out)
            << platform::Utf16ToUtf8(c.in) << " -> "
            << platform::Utf16ToUtf8(ReorderRightToLeft(c.in));
        EXPECT_EQ(engine.ReorderRightToLeft(c.in), c.out);
    }
}

TEST(ReorderRightToLeft, NoCharacterIsEverLost) {
    // Texts of every class mix: each character comes back (a bracket maybe
    // mirrored).
    const std::u16string alphabet = u"ab1 2.,%$()\u05d0\u05d1\u0627-:";
    // Closing brackets become opening ones before sorting, so a mirrored bracket still counts as
    // the same character and only a lost or added character changes the result.
    const auto canonical = [](std::u16string s) {
        for (char16_t& c : s) {
            if (c == u')') c = u'(';
        }
        std::sort(s.begin(), s.end());
        return s;
    };
    // The fixed seed 7 repeats the same 3000 texts of 0 to 24 characters from the alphabet, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const int n = length(random);
        for (int i = 0; i < n; ++i) text += alphabet[pick(random)];
        const std::u16string out = ReorderRightToLeft(text);
        ASSERT_EQ(canonical(out), canonical(text)) << platform::Utf16ToUtf8(text);
        // Without right-to-left letters the text is unchanged.
        if (std::none_of(text.begin(), text.end(), IsRightToLeftLetter)) {
            ASSERT_EQ(out, text) << platform::Utf16ToUtf8(text);
        }
    }
}

}  // namespace
}  // namespace lumetra::engine
