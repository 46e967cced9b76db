// The single-byte code pages: choosing one for a text, encoding with the
// count of what a code page cannot hold, and every table checked against
// the C library's converter in the direction the tables were not built
// from (characters to bytes).

#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>
#include <string>

#include "platform/codepage.h"

namespace lumetra::platform {
namespace {

TEST(ChooseCodePage, PicksTheFirstCodePageThatHoldsTheText) {
    struct Case {
        const char* name;
        std::u16string text;
        int codePage;
    };
    for (const Case& c : {
             Case{"empty", u"", 1252},
             Case{"ascii", u"int main() { return 0; }", 1252},
             Case{"french", u"caf\u00e9", 1252},
             Case{"euro and quotes", u"\u20ac \u201cx\u201d", 1252},
             Case{"polish", u"\u0142\u00f3d\u017a", 1250},
             Case{"russian", u"\u041f\u0440\u0438\u0432\u0435\u0442", 1251},
             Case{"greek", u"\u0393\u03b5\u03b9\u03ac", 1253},
             Case{"turkish", u"\u011f\u0131\u015f", 1254},
             Case{"lithuanian", u"\u0173\u0117", 1257},
             Case{"hebrew", u"\u05e9\u05dc\u05d5\u05dd", 1255},
             Case{"arabic", u"\u0633\u0644\u0627\u0645", 1256},
             Case{"vietnamese", u"\u01a1\u01b0", 1258},
             Case{"thai", u"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35", 874},
         }) {
        const CodePageChoice choice = ChooseCodePage(c.text);
        EXPECT_EQ(choice.CodePage, c.codePage) << c.name;
        EXPECT_EQ(choice.Unencodable, 0U) << c.name;
    }
}

TEST(ChooseCodePage, MixedScriptsGetTheCodePageThatHoldsMost) {
    // Cyrillic holds six of the seven letters beyond ASCII, Latin-1 one.
    const CodePageChoice mixed = ChooseCodePage(u"caf\u00e9 \u041f\u0440\u0438\u0432\u0435\u0442");
    EXPECT_EQ(mixed.CodePage, 1251);
    EXPECT_EQ(mixed.Unencodable, 1U);

    // Nothing holds a Chinese character: a tie that 1252 wins.
    const CodePageChoice chinese = ChooseCodePage(u"\u4e2d\u6587");
    EXPECT_EQ(chinese.CodePage, 1252);
    EXPECT_EQ(chinese.Unencodable, 2U);

    // One each for Greek and Cyrillic: the tie goes to the earlier, 1251.
    const CodePageChoice tie = ChooseCodePage(u"\u0416\u03a9");
    EXPECT_EQ(tie.CodePage, 1251);
    EXPECT_EQ(tie.Unencodable, 1U);
}

TEST(EncodeSingleByte, ReplacesAndCountsWhatTheCodePageCannotHold) {
    std::size_t count = 0;
    char32_t first = 0;
    EXPECT_EQ(EncodeSingleByte(u"caf\u00e9", 1252, '?', &count, &first), "caf\xe9");
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(first, 0U);

    EXPECT_EQ(EncodeSingleByte(u"a\u0416b\U0001F600", 1252, '?', &count, &first), "a?b?");
    EXPECT_EQ(count, 2U);  // the surrogate pair is one character
    EXPECT_EQ(first, U'\u0416');

    // The counters go on across calls; the first character stays.
    EXPECT_EQ(EncodeSingleByte(u"\u03a9", 1252, '_', &count, &first), "_");
    EXPECT_EQ(count, 3U);
    EXPECT_EQ(first, U'\u0416');

    EXPECT_EQ(EncodeSingleByte(u"\u0416\u20ac", 1251), "\xc6\x88");
    EXPECT_EQ(EncodeSingleByte(u"caf\u00e9", 850), "caf\x82");
    EXPECT_EQ(EncodeSingleByte(u"caf\u00e9", 437), "caf\x82");
    EXPECT_EQ(EncodeSingleByte(u"\u00ff\u0100", 28591), "\xff?");
    // An unpaired surrogate is no character of any code page.
    EXPECT_EQ(EncodeSingleByte(std::u16string(1, char16_t{0xD800}), 1252), "?");
}

TEST(EncodeSingleByte, RefusesUnknownCodePages) {
    EXPECT_FALSE(IsSingleByteCodePage(65001));
    EXPECT_FALSE(IsSingleByteCodePage(0));
    EXPECT_TRUE(IsSingleByteCodePage(1258));
    EXPECT_THROW(EncodeSingleByte(u"x", 65001), std::invalid_argument);
    EXPECT_THROW(EncodeSingleByteChar(U'x', 932), std::invalid_argument);
}

// The character iconv's encoder makes into one byte, or -1.
int IconvEncode(const char* codePage, char32_t cp) {
    const iconv_t cd = iconv_open(codePage, "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
    char32_t in[1] = {cp};
    char* inPtr = reinterpret_cast<char*>(in);
    std::size_t inLeft = sizeof in;
    char out[8] = {};
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (r != static_cast<std::size_t>(-1)) r = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || sizeof out - outLeft != 1) return -1;
    return static_cast<unsigned char>(out[0]);
}

TEST(EncodeSingleByte, EveryByteOfEveryTableRoundTrips) {
    for (const CodePageInfo& page : KnownCodePages()) {
        if (!page.SingleByte) continue;
        SCOPED_TRACE(page.Number);
        int assigned = 0;
        for (int b = 0; b < 256; ++b) {
            const std::int32_t cp =
                DecodeSingleByteChar(static_cast<unsigned char>(b), page.Number);
            if (cp < 0) continue;
            ++assigned;
            EXPECT_EQ(EncodeSingleByteChar(static_cast<char32_t>(cp), page.Number), b) << b;
            EXPECT_EQ(IconvEncode(page.IconvName, static_cast<char32_t>(cp)), b) << b;
        }
        // ASCII everywhere, and most of the upper half.
        EXPECT_GE(assigned, 128 + 80);
        for (int b = 0; b < 128; ++b) {
            EXPECT_EQ(DecodeSingleByteChar(static_cast<unsigned char>(b), page.Number), b);
        }
    }
}

TEST(EncodeSingleByte, Windows1252AgreesWithTheFixedTable) {
    for (char32_t cp = 0; cp < 0x10000; ++cp) {
        const int b = EncodeSingleByteChar(cp, 1252);
        if (b >= 0) {
            EXPECT_EQ(CodePointToCp1252(cp), b) << static_cast<unsigned>(cp);
        }
    }
}

}  // namespace
}  // namespace lumetra::platform
