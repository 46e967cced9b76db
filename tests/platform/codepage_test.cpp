/*
 * Tests for conversions among UTF-8, UTF-16 and Windows-1252, and for the ASCII-only text helpers.
 * Invalid UTF-8 is never rejected: each byte of a bad sequence is read as its Windows-1252
 * character, so every byte string decodes to something. The Windows-1252 mapping is checked
 * against iconv and by a round trip of all 256 bytes.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace lumetra::platform {
namespace {

// The name becomes the suffix of the instantiated test's name through the lambda at the end of the
// instantiation.
struct DecodeCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class Utf8ToUtf16Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8ToUtf16Test, Decodes) {
    EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// For example, overlong "\xE0\x80\xAF" yields U+00E0, U+20AC, U+00AF: each byte is read alone, and
// 0x80 is the euro in Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16Test,
    ::testing::Values(DecodeCase{"Empty", "", u""}, DecodeCase{"Ascii", "int x;", u"int x;"},
                      DecodeCase{"TwoBytes", "caf\xC3\xA9", u"caf\u00E9"},
                      DecodeCase{"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
                      DecodeCase{"LastBmp", "\xEF\xBF\xBF", u"\uFFFF"},
                      DecodeCase{"FourBytesBecomeSurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      DecodeCase{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      // Each byte of an invalid sequence is read as Windows-1252 on its own.
                      DecodeCase{"LoneCp1252Byte", "caf\xE9", u"caf\u00E9"},
                      DecodeCase{"Cp1252EuroAndQuotes", "\x80\x93\x94", u"\u20AC\u201C\u201D"},
                      DecodeCase{"UnassignedCp1252Byte", "\x81\x8D\x8F\x90\x9D",
                                 u"\u0081\u008D\u008F\u0090\u009D"},
                      DecodeCase{"OverlongTwoBytes", "\xC0\xAF", u"\u00C0\u00AF"},
                      DecodeCase{"OverlongThreeBytes", "\xE0\x80\xAF", u"\u00E0\u20AC\u00AF"},
                      DecodeCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF",
                                 u"\u00F0\u008F\u00BF\u00BF"},
                      DecodeCase{"EncodedSurrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
                      DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", u"\u00F4\u0090\u20AC\u20AC"},
                      DecodeCase{"LeadByteF5", "\xF5\x80", u"\u00F5\u20AC"},
                      DecodeCase{"TruncatedAtEnd", "a\xE2\x82", u"a\u00E2\u201A"},
                      DecodeCase{"TruncatedBeforeAscii", "\xE2\x82x", u"\u00E2\u201Ax"},
                      DecodeCase{"LoneContinuation", "\xA9", u"\u00A9"},
                      DecodeCase{"NulKept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8Test, RoundTripsEveryValidInput) {
    for (const char* text : {"", "plain", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"}) {
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    }
}

// In the last case the first high surrogate has no low half and becomes U+FFFD. The following pair
// joins into U+10000, which is F0 90 80 80.
TEST(Utf16ToUtf8Test, UnpairedSurrogatesBecomeReplacementChar) {
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800)}), "a" + fffd);
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'b'}), fffd + "b");
    EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}),
              fffd + "\xF0\x90\x80\x80");
}

// All 256 bytes, including NUL and the five bytes Windows-1252 leaves unassigned, must come back
// unchanged.
TEST(Cp1252Test, EveryByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
    // The UTF-8 must be valid, so that UTF-8 readers see the same characters.
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
}

// The C library's converter is an independent reading of the code page; it
// leaves the five unassigned bytes out, so those are checked separately above.
TEST(Cp1252Test, AgreesWithIconv) {
    // Without a CP1252 converter in the C library there is nothing to compare against, so the test
    // is skipped rather than failed.
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP1252";
    for (int b = 1; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        char in = static_cast<char>(b);
        char out[8] = {};
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << b;
        EXPECT_EQ(Cp1252ToUtf8(std::string(1, in)), std::string(out, outPtr)) << "byte " << b;
    }
    iconv_close(cd);
}

TEST(Cp1252Test, CharactersOutsideTheCodePageBecomeTheReplacement) {
    // The euro maps to 0x80. The CJK character and the emoji each become one '?', and the
    // four-byte emoji counts as one character, not two UTF-16 halves.
    EXPECT_EQ(Utf8ToCp1252("a\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80z"), "a\x80??z");
    EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD", '_'), "_");
    EXPECT_EQ(CodePointToCp1252(0x20AC), 0x80);
    EXPECT_EQ(CodePointToCp1252(0x0080), -1);  // a C1 control the code page replaced by the euro
    EXPECT_EQ(CodePointToCp1252(0x0100), -1);
}

TEST(DecodeUtf8Test, AdvancesByTheLengthOfWhatItRead) {
    // The lone 0xE9 is followed by a lead byte, not a continuation, so it is read as the single
    // Windows-1252 é. That gives steps of 1, 2, 1 and 4 bytes.
    const std::string text = "a\xC3\xA9\xE9\xF0\x9F\x98\x80";
    size_t pos = 0;
    std::u32string got;
    std::vector<size_t> positions;
    while (pos < text.size()) {
        got += DecodeUtf8(text, pos);
        positions.push_back(pos);
    }
    EXPECT_EQ(got, U"a\u00E9\u00E9\U0001F600");
    EXPECT_EQ(positions, (std::vector<size_t>{1, 3, 4, 8}));
}

// Only the ASCII letters change; the bytes of é and É are left as they are.
TEST(AnsiCaseTest, ChangesAsciiLettersOnly) {
    EXPECT_EQ(AnsiUpperCase("abc_xyz 09 \xC3\xA9"), "ABC_XYZ 09 \xC3\xA9");
    EXPECT_EQ(AnsiLowerCase("ABC[\\]@ \xC3\x89"), "abc[\\]@ \xC3\x89");
    // '`' (0x60) and '{' (0x7B) sit just outside the letter ranges, so they mark the boundaries of
    // the case change.
    EXPECT_EQ(AnsiLower('`'), '`');
    EXPECT_EQ(AnsiUpper('{'), '{');
}

TEST(AnsiCaseTest, SameTextIgnoresAsciiCaseOnly) {
    EXPECT_TRUE(SameTextAscii("General", "gENERAL"));
    EXPECT_TRUE(SameTextAscii("", ""));
    EXPECT_FALSE(SameTextAscii("General", "Genera"));
    EXPECT_FALSE(SameTextAscii("\xC3\xA9", "\xC3\x89"));  // é and É differ
    // '[' and '{' differ by 0x20 just as cases do, yet they are not letters and must not match.
    EXPECT_FALSE(SameTextAscii("[", "{"));
}

TEST(TrimTest, RemovesControlCharactersAndBlanksButNotUtf8) {
    EXPECT_EQ(Trim(" \t\r\n\x01 x y \x1F\x7F"), "x y \x1F\x7F");
    // The no-break space is two bytes above 0x7F, so trimming leaves it in place.
    EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
}

}  // namespace
}  // namespace lumetra::platform

namespace lumetra::platform {
namespace {

TEST(SameTextIgnoringCase, FoldsAccentedLettersToo) {
    EXPECT_TRUE(SameTextIgnoringCase("Courier New", "COURIER new"));
    // Folding covers letters beyond ASCII, both Latin and Cyrillic; it does not strip accents, as
    // the é versus e case shows.
    EXPECT_TRUE(SameTextIgnoringCase("\xC3\x89tude", "\xC3\xA9TUDE"));  // É / é
    EXPECT_TRUE(SameTextIgnoringCase("\xD0\x96", "\xD0\xB6"));          // Ж / ж
    EXPECT_FALSE(SameTextIgnoringCase("Arial", "Arial Black"));
    EXPECT_FALSE(SameTextIgnoringCase("\xC3\xA9", "e"));
    EXPECT_TRUE(SameTextIgnoringCase("", ""));
}

TEST(Utf8SequenceLength, OnlyValidMultiByteSequencesCount) {
    struct Case {
        std::string text;
        size_t length;
    } cases[] = {{"a", 0},       {"\xC3\xA9", 2}, {"\xE2\x82\xAC", 3}, {"\xF0\x9F\x98\x80", 4},
                 {"\xC3", 0},    {"\xFF", 0},     {"\x80", 0},         {"\xED\xA0\x80", 0},
                 {"\xC0\xAF", 0}};
    // The length is 0 for ASCII and for any invalid sequence. A truncated lead, a stray
    // continuation, an encoded surrogate and an overlong form are all treated as invalid.
    for (const Case& c : cases) EXPECT_EQ(Utf8SequenceLength(c.text, 0), c.length) << c.text;
}

}  // namespace
}  // namespace lumetra::platform
