// The double-byte code pages of Japanese, Chinese and Korean: when a text
// gets one, and its bytes, whole characters at a time, checked against the
// C library's converter in the other direction (bytes to characters).

#include <gtest/gtest.h>
#include <iconv.h>

#include <stdexcept>
#include <string>

#include "platform/codepage.h"

namespace lumetra::platform {
namespace {

// The bytes back to UTF-8 through the C library.
std::string Decoded(const std::string& bytes, const char* from) {
    iconv_t cd = iconv_open("UTF-8", from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = bytes;
    std::string out(bytes.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

TEST(ChooseCodePageWithDoubleByte, CjkTextGetsTheCodePageOfItsScript) {
    struct Case {
        const char* name;
        std::u16string text;
        int codePage;
        std::size_t unencodable;
    };
    for (const Case& c : {
             Case{"no CJK: as before", u"caf\u00e9 \u041f\u0440\u0438\u0432\u0435\u0442", 1251, 1},
             Case{"ascii", u"int x;", 1252, 0},
             Case{"japanese with kana", u"\u65e5\u672c\u8a9e\u306e", 932, 0},
             Case{"kana beside a simplified character", u"\u306e\u91ca", 936, 0},
             Case{"simplified chinese", u"\u4e2d\u6587\u8bf4\u660e", 936, 0},
             Case{"korean", u"\ud55c\uad6d\uc5b4", 949, 0},
             Case{"full-width forms", u"\uff21\uff11", 936, 0},
             Case{"CJK with Cyrillic", u"\u4e2d\u041f", 936, 0},
             Case{"CJK and an emoji", u"\u4e2d\U0001F600", 936, 1},
         }) {
        SCOPED_TRACE(c.name);
        const CodePageChoice choice = ChooseCodePageWithDoubleByte(c.text);
        EXPECT_EQ(choice.CodePage, c.codePage);
        EXPECT_EQ(choice.Unencodable, c.unencodable);
    }
}

TEST(EncodeText, DoubleByteTextReadsBackAndIsCutAtWholeCharacters) {
    struct Case {
        int codePage;
        const char* iconvName;
        std::u16string text;
        const char* utf8;
    };
    for (const Case& c : {
             Case{932, "CP932", u"a\u65e5\u672c\u8a9e\u306e\uff71", "a日本語のｱ"},
             Case{936, "CP936", u"\u4e2d\u6587 \u8bf4", "中文 说"},
             Case{949, "CP949", u"\ud55c\uad6d\uc5b4!", "한국어!"},
             Case{950, "CP950", u"\u7e41\u9ad4", "繁體"},
         }) {
        SCOPED_TRACE(c.codePage);
        EXPECT_TRUE(IsDoubleByteCodePage(c.codePage));
        std::size_t lost = 0;
        const std::string bytes = EncodeText(c.text, c.codePage, '?', &lost);
        EXPECT_EQ(lost, 0U);
        EXPECT_EQ(Decoded(bytes, c.iconvName), c.utf8);
        // One byte short of the whole: the last character is left out,
        // never half of it.
        const std::string cut =
            EncodeText(c.text, c.codePage, '?', &lost, nullptr, bytes.size() - 1);
        EXPECT_LT(cut.size(), bytes.size());
        EXPECT_EQ(bytes.substr(0, cut.size()), cut);
        EXPECT_NO_THROW(Decoded(cut, c.iconvName));
        EXPECT_EQ(Decoded(cut, c.iconvName) + Decoded(bytes.substr(cut.size()), c.iconvName),
                  c.utf8);
    }
}

TEST(EncodeText, WhatTheCodePageLacksIsReplacedAndCountedUpToTheCut) {
    std::size_t lost = 0;
    char32_t first = 0;
    EXPECT_EQ(EncodeText(u"\u4e2d\U0001F600\ud55c", 932, '?', &lost, &first), "\x92\x86??");
    EXPECT_EQ(lost, 2U);
    EXPECT_EQ(first, U'\U0001F600');
    // Past the cut nothing is counted.
    lost = 0;
    EXPECT_EQ(EncodeText(u"ab\ud55c", 932, '?', &lost, nullptr, 2), "ab");
    EXPECT_EQ(lost, 0U);
    // Single-byte code pages as EncodeSingleByte has them.
    EXPECT_EQ(EncodeText(u"caf\u00e9\u0416", 1252), "caf\xe9?");
    EXPECT_FALSE(IsDoubleByteCodePage(1252));
    EXPECT_THROW(EncodeText(u"x", 65001), std::invalid_argument);
}

}  // namespace
}  // namespace lumetra::platform
