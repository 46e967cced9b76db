// Character sets and code pages: the table that maps one to the other, the
// converter names, and text into and out of a code page. The conversions
// are checked against the single-byte tables, so the two ways into a code
// page cannot drift apart.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/codepage.h"

namespace lumetra::platform {
namespace {

TEST(CodePageOfCharset, AnswersAsWindowsDoes) {
    struct Case {
        int charset;
        int codePage;  // CodePageOfCharset
        int back;      // CharsetOfCodePage(codePage)
    };
    for (const Case& c : {
             Case{0, 1252, 0},      // ANSI_CHARSET
             Case{1, 0, 0},         // DEFAULT_CHARSET: the caller's ANSI code page
             Case{2, 42, 2},        // SYMBOL_CHARSET
             Case{77, 10000, 0},    // MAC_CHARSET: Windows gives 10000 no set
             Case{128, 932, 128},   // SHIFTJIS_CHARSET
             Case{129, 949, 129},   // HANGUL_CHARSET
             Case{130, 1361, 130},  // JOHAB_CHARSET
             Case{134, 936, 134},   // GB2312_CHARSET
             Case{136, 950, 136},   // CHINESEBIG5_CHARSET
             Case{161, 1253, 161},  // GREEK_CHARSET
             Case{162, 1254, 162},  // TURKISH_CHARSET
             Case{163, 1258, 163},  // VIETNAMESE_CHARSET
             Case{177, 1255, 177},  // HEBREW_CHARSET
             Case{178, 1256, 178},  // ARABIC_CHARSET
             Case{186, 1257, 186},  // BALTIC_CHARSET
             Case{204, 1251, 204},  // RUSSIAN_CHARSET
             Case{222, 874, 222},   // THAI_CHARSET
             Case{238, 1250, 238},  // EASTEUROPE_CHARSET
             Case{254, 437, 0},     // PC437_CHARSET
             Case{255, 437, 0},     // OEM_CHARSET: the OEM code page of a US system
             Case{3, 0, 0},         // unknown sets
             Case{256, 0, 0},      Case{-1, 0, 0},
         }) {
        SCOPED_TRACE(c.charset);
        EXPECT_EQ(CodePageOfCharset(c.charset), c.codePage);
        EXPECT_EQ(CharsetOfCodePage(c.codePage), c.back);
    }
    // Code pages with no set of their own.
    for (int codePage : {65001, 850, 28591, 0, -1, 12345}) {
        EXPECT_EQ(CharsetOfCodePage(codePage), 0) << codePage;
    }
}

TEST(CodePages, NamesAndWhatTheCLibraryConverts) {
    struct Case {
        int codePage;
        const char* iconvName;
        bool converts;
    };
    for (const Case& c : {
             Case{1252, "CP1252", true},
             Case{1251, "CP1251", true},
             Case{932, "CP932", true},
             Case{1361, "JOHAB", true},
             Case{10000, "MACINTOSH", true},
             Case{28591, "ISO-8859-1", true},
             Case{65001, "UTF-8", true},
             Case{42, "", true},  // the symbol page needs no converter
             Case{12345, "CP12345", false},
             Case{0, "", false},
             Case{-437, "", false},
         }) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(IconvName(c.codePage), c.iconvName);
        EXPECT_EQ(CanConvertCodePage(c.codePage), c.converts);
    }
    // Every known code page converts, each is listed once, and every code
    // page a character set names is known.
    std::set<int> numbers;
    for (const CodePageInfo& info : KnownCodePages()) {
        EXPECT_TRUE(CanConvertCodePage(info.Number)) << info.Number;
        EXPECT_TRUE(numbers.insert(info.Number).second) << info.Number;
        EXPECT_EQ(IsSingleByteCodePage(info.Number), info.SingleByte) << info.Number;
    }
    for (int charset = 0; charset < 256; ++charset) {
        const int codePage = CodePageOfCharset(charset);
        if (codePage != 0) EXPECT_TRUE(numbers.count(codePage)) << charset;
    }
}

TEST(CodePageEncoder, BytesOfOneCharacter) {
    struct Case {
        const char* name;
        char32_t cp;
        int codePage;
        std::string bytes;  // empty: the code page cannot hold it
    };
    CodePageEncoder encoder;
    for (const Case& c : {
             Case{"ascii", U'A', 1252, "A"},
             Case{"euro", U'\u20AC', 1252, "\x80"},
             // Windows keeps its five unassigned bytes as the C1 controls.
             Case{"unassigned 1252 byte", U'\u0081', 1252, "\x81"},
             Case{"cyrillic in 1252", U'\u0416', 1252, ""},
             Case{"cyrillic", U'\u0416', 1251, "\xC6"},
             Case{"oem", U'\u00E9', 437, "\x82"},
             Case{"mac", U'\u00E9', 10000, "\x8E"},
             Case{"double byte", U'\u3042', 932, "\x82\xA0"},
             Case{"johab", U'\uAC00', 1361, "\x88\x61"},
             Case{"beyond the BMP", U'\U0001F600', 932, ""},
             // The converter writes a letter 1258 lacks as base and mark.
             Case{"composed vietnamese", U'\u1EBF', 1258, "\xEA\xEC"},
             Case{"symbol private use", U'\uF0B7', 42, "\xB7"},
             Case{"symbol latin-1", U'\u00B7', 42, "\xB7"},
             Case{"symbol beyond", U'\u0416', 42, ""},
             Case{"utf-8", U'\u00E9', 65001, "\xC3\xA9"},
             Case{"surrogate", char32_t{0xD800}, 1251, ""},
             Case{"surrogate in utf-8", char32_t{0xDC00}, 65001, ""},
             Case{"beyond unicode", char32_t{0x110000}, 1252, ""},
             // A code page the C library lacks is written as Windows-1252.
             Case{"unknown code page", U'\u00E9', 12345, "\xE9"},
             // Never the C library's reading of an empty name (the locale's).
             Case{"no code page", U'\u00E9', 0, "\xE9"},
         }) {
        EXPECT_EQ(encoder.Encode(c.cp, c.codePage), c.bytes) << c.name;
    }
}

TEST(CodePageEncoder, TextCountsWhatTheCodePageCannotHold) {
    CodePageEncoder encoder;
    const CodePageEncoder::Result held = encoder.EncodeText("caf\xC3\xA9", 1252);
    EXPECT_EQ(held.Bytes, "caf\xE9");
    EXPECT_EQ(held.Unencodable, 0U);
    EXPECT_EQ(held.FirstUnencodable, 0U);

    // "Жx€😀" in 1251: the emoji is one character, not two halves.
    const CodePageEncoder::Result some =
        encoder.EncodeText("\xD0\x96x\xE2\x82\xAC\xF0\x9F\x98\x80\xCE\xA9", 1251, '_');
    EXPECT_EQ(some.Bytes, "\xC6x\x88__");
    EXPECT_EQ(some.Unencodable, 2U);
    EXPECT_EQ(some.FirstUnencodable, U'\U0001F600');

    // A byte that is not UTF-8 is its Windows-1252 character.
    EXPECT_EQ(encoder.EncodeText("\xE9", 437).Bytes, "\x82");
    EXPECT_EQ(encoder.EncodeText("", 932).Bytes, "");
}

TEST(CodePageDecoder, BytesToText) {
    struct Case {
        const char* name;
        std::string bytes;
        int codePage;
        std::u16string text;
    };
    CodePageDecoder decoder;
    for (const Case& c : {
             Case{"1252", "\x80\xE9", 1252, u"\u20AC\u00E9"},
             Case{"unassigned 1252 bytes", "\x81\x9D", 1252, u"\u0081\u009D"},
             Case{"cyrillic", "\xE0\xC6", 1251, u"\u0430\u0416"},
             Case{"oem", "\x82\x9B", 437, u"\u00E9\u00A2"},
             Case{"mac", "\x8E", 10000, u"\u00E9"},
             Case{"double byte", "a\x82\xA0z", 932, u"a\u3042z"},
             // A cut-off or undefined sequence: its first byte as 1252.
             Case{"cut-off lead byte", "a\x82", 932, u"a\u201A"},
             Case{"undefined in 1253", "\xAA", 1253, u"\u00AA"},
             // A letter held back for a combining mark is released at the end.
             Case{"composing 1258", "a\xEC", 1258, u"\u00E1"},
             Case{"held back base letter", "xa", 1258, u"xa"},
             Case{"symbol", "\xB7\x41", 42, u"\u00B7A"},
             Case{"utf-8", "\xC3\xA9\xFF", 65001, u"\u00E9\u00FF"},
             Case{"unknown code page", "\xE9", 12345, u"\u00E9"},
             Case{"empty", "", 932, u""},
         }) {
        std::u16string out = u">";
        decoder.Decode(c.bytes, c.codePage, out);
        EXPECT_EQ(out, u">" + c.text) << c.name;
    }
    EXPECT_EQ(decoder.DecodeToUtf8("\xE0", 1251), "\xD0\xB0");
}

// The decoder and the single-byte tables give one reading of every byte;
// where the tables leave a byte unassigned the decoder reads it as 1252.
// The encoder gives every character the table has the table's byte.
TEST(CodePageDecoder, AgreesWithTheSingleByteTables) {
    CodePageDecoder decoder;
    CodePageEncoder encoder;
    for (const CodePageInfo& info : KnownCodePages()) {
        if (!info.SingleByte) continue;
        SCOPED_TRACE(info.Number);
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const std::int32_t cp = DecodeSingleByteChar(byte, info.Number);
            std::u16string text;
            decoder.Decode(std::string(1, static_cast<char>(byte)), info.Number, text);
            ASSERT_EQ(text.size(), 1U) << b;
            EXPECT_EQ(text[0], cp >= 0 ? static_cast<char16_t>(cp)
                                       : static_cast<char16_t>(Cp1252ToCodePoint(byte)))
                << b;
            if (cp >= 0) {
                EXPECT_EQ(encoder.Encode(static_cast<char32_t>(cp), info.Number),
                          std::string(1, static_cast<char>(byte)))
                    << b;
            }
        }
    }
}

}  // namespace
}  // namespace lumetra::platform
