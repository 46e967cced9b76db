#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/richedit/document.h"

namespace lumetra::richedit {
namespace {

using gdi::RGB;

Document Load(std::string_view rtf) {
    Document doc;
    doc.LoadFromBytes(rtf);
    return doc;
}

// The text without the final paragraph end, for short comparisons.
std::u16string Body(const Document& doc) {
    return doc.Text().substr(0, doc.Text().size() - 2);
}

// What our own exporter writes for the one-line document 'int x;' in a
// 10-point Courier New, 'int' bold and blue, the rest black.
constexpr std::string_view kExporterIntX =
    "{\\rtf1\\ansi {\\fonttbl\r\n"
    "{\\f0\\fcharset1 \\fnil Times New Roman;}\r\n"
    "{\\f1\\fcharset1 Courier New;}\r\n"
    "}\r\n"
    "{\\colortbl\r\n"
    "\\red0\\green0\\blue0;\r\n"
    "\\red0\\green0\\blue255;\r\n"
    "}\r\n"
    "\r\n"
    "{\\plain \r\n"
    "{\\f1 {\\fs20 \r\n"
    "{\\cf0 {\\f1 {\\fs20 \r\n"
    "{\\b \r\n"
    "{\\cf1 int}}}}{\\cf0  x;}}}}}}";

TEST(RtfReader, ExporterOutput) {
    const Document doc = Load(kExporterIntX);
    EXPECT_EQ(doc.Text(), u"int x;\r\n");
    EXPECT_EQ(doc.GetTextLength(), 8);
    EXPECT_EQ(doc.ParagraphEnds(), std::vector<std::int32_t>{6});

    CharFormat keyword;
    keyword.faceName = u"Courier New";
    keyword.sizeHalfPoints = 20;
    keyword.bold = true;
    keyword.textColor = RGB(0, 0, 255);
    CharFormat rest = keyword;
    rest.bold = false;
    rest.textColor = RGB(0, 0, 0);

    ASSERT_EQ(doc.Runs().size(), 2u);
    EXPECT_EQ(doc.Runs()[0], (TextRun{0, 3, 0}));
    EXPECT_EQ(doc.Runs()[1], (TextRun{3, 5, 1}));  // " x;" and the final paragraph end
    EXPECT_EQ(doc.Formats(), (std::vector<CharFormat>{keyword, rest}));
    EXPECT_EQ(doc.FormatAt(2), keyword);
    EXPECT_EQ(doc.FormatAt(3), rest);
    EXPECT_EQ(doc.FormatAt(7), rest);
}

TEST(RtfReader, ExporterEscapesAndBytes) {
    // Escaped braces and backslashes, tabs as \tab, line breaks as groups,
    // raw UTF-8 and a raw byte that is not UTF-8, and \'FF.
    const Document doc = Load(
        "{\\rtf1\\ansi {\\fonttbl\r\n{\\f0\\fcharset1 \\fnil Times New Roman;}\r\n}\r\n\r\n"
        "{\\plain \r\n{\\f0 {\\fs20 \r\n"
        "a\\{b\\}\\\\c{\\line \r\n}\\tab x\xC3\xA9{\\line \r\n}\xE9\\'FF}}}}");
    EXPECT_EQ(Body(doc), u"a{b}\\c\u000B\tx\u00E9\u000B\u00E9\u00FF");
    EXPECT_EQ(doc.ParagraphEnds().size(), 1u);  // one paragraph: \line is no paragraph end
}

// A document as a word processor writes it, by hand: generator, info and
// style sheet to skip, \pard\plain, \uN with fallbacks, \'hh in two code
// pages and a surrogate pair written as two \u.
constexpr std::string_view kWordStyle =
    R"({\rtf1\ansi\ansicpg1252\deff0\nouicompat\deflang1033{\fonttbl{\f0\fnil\fcharset0 Calibri;}{\f1\froman\fprq2\fcharset0 Times New Roman{\*\falt Times};}
{\f2\fswiss\fcharset238{\*\panose 020b0604020202020204}Arial CE;}}
{\colortbl ;\red255\green0\blue0;\red0\green0\blue255;}
{\*\generator Riched20 10.0.19041}{\info{\title Test}{\author Someone}}
{\stylesheet{\s0\snext0 Normal;}{\*\cs10 \additive Default Paragraph Font;}}
\viewkind4\uc1
\pard\plain\sa200\sl276\slmult1\f0\fs22\lang9 Price: 5\u8364? and caf\'e9\par
\pard\plain\f1\fs24\b Bold \b0\i italic\i0  \ul under\ulnone  \strike gone\strike0\par
{\cf1 red}{\highlight2 marked}\cf0 auto\tab x\line y\par
\f2 \'e8 \uc2\u-10179\'3f\'3f\u-8704\'3f\'3f end\par
}
)";

TEST(RtfReader, WordStyleDocument) {
    const Document doc = Load(kWordStyle);
    EXPECT_EQ(doc.Text(),
              u"Price: 5\u20AC and caf\u00E9\r\n"
              u"Bold italic under gone\r\n"
              u"redmarkedauto\tx\u000By\r\n"
              u"\u010D \U0001F600 end\r\n");
    // The last \par is the document's final paragraph end, not one more.
    EXPECT_EQ(doc.ParagraphEnds(), (std::vector<std::int32_t>{18, 42, 61, 71}));
    EXPECT_EQ(doc.GetTextLength(), 73);

    const CharFormat& price = doc.FormatAt(0);
    EXPECT_EQ(price.faceName, u"Calibri");
    EXPECT_EQ(price.charSet, 0);
    EXPECT_EQ(price.sizeHalfPoints, 22);
    EXPECT_FALSE(price.textColor.has_value());
    EXPECT_FALSE(price.highlight.has_value());

    const std::u16string& text = doc.Text();
    const auto at = [&](std::u16string_view s) {
        return doc.FormatAt(static_cast<std::int32_t>(text.find(s)));
    };
    EXPECT_EQ(at(u"Bold").faceName, u"Times New Roman");
    EXPECT_TRUE(at(u"Bold").bold);
    EXPECT_FALSE(at(u"italic").bold);
    EXPECT_TRUE(at(u"italic").italic);
    EXPECT_TRUE(at(u"under").underline);
    EXPECT_FALSE(at(u" gone").underline);
    EXPECT_TRUE(at(u"gone").strikeOut);
    EXPECT_EQ(at(u"red").textColor, RGB(255, 0, 0));
    EXPECT_EQ(at(u"marked").highlight, RGB(0, 0, 255));
    EXPECT_FALSE(at(u"marked").textColor.has_value());
    EXPECT_FALSE(at(u"auto").textColor.has_value());  // \cf0 is the empty entry
    EXPECT_EQ(at(u"\u010D").faceName, u"Arial CE");
    EXPECT_EQ(at(u"\u010D").charSet, 238);
}

TEST(RtfReader, UnicodeFallbackCharacters) {
    struct Case {
        std::string_view rtf;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"{\\rtf1 \\u8364?x}", u"\u20ACx"},                // \uc1 by default
        {"{\\rtf1 \\u8364\\'80x}", u"\u20ACx"},            // \'hh is one character
        {"{\\rtf1 \\uc2\\u8364\\'80\\'80x}", u"\u20ACx"},  //
        {"{\\rtf1 \\uc2\\u8364 ab c}", u"\u20AC c"},       // the blank after \u8364 delimits
        {"{\\rtf1 \\uc0\\u8364 x}", u"\u20ACx"},           //
        {"{\\rtf1 \\u8364\\tab x}", u"\u20ACx"},           // a control word is one character
        {"{\\rtf1 \\u8364\\{x}", u"\u20ACx"},              // a control symbol too
        {"{\\rtf1 {\\uc3\\u8364 a}b}", u"\u20ACb"},        // a group ends the fallback
        {"{\\rtf1 {\\uc2 \\u8364 ab}\\u8364 ab}", u"\u20AC\u20ACb"},  // \uc is per group
        {"{\\rtf1 \\u-4064?}", u"\uF020"},                            // negative: the unit + 65536
        {"{\\rtf1 \\u55357?\\u56832?}", u"\U0001F600"},               // a pair from two \u
        {"{\\rtf1 \\u8364\\bin2 {}x}", u"\u20ACx"},                   // \bin's data is skipped too
        {"{\\rtf1 \\u0?a}", u"a"},                                    // NUL is not text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Body(Load(c.rtf)), c.text) << c.rtf;
    }
}

TEST(RtfReader, CharactersAndCodePages) {
    struct Case {
        std::string_view rtf;
        std::u16string_view text;
    };
    const Case cases[] = {
        {"{\\rtf1 a\\~b\\-c\\_d}", u"a\u00A0b\u00ADc\u2011d"},
        {"{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet}",
         u"\u2014\u2013\u2018\u2019\u201C\u201D\u2022"},
        {"{\\rtf1 a\r\nb\nc\rd}", u"abcd"},              // line ends in the file are not text
        {"{\\rtf1 a\\\r\nb}", u"a\r\nb"},                // backslash + line end is \par
        {"{\\rtf1 \xE2\x82\xAC\x80}", u"\u20AC\u20AC"},  // raw UTF-8, else Windows-1252
        {"{\\rtf1 \xC3{}\xA9}", u"\u00C3\u00A9"},        // a brace splits raw bytes
        {"{\\rtf1 \\'80\\'e9}", u"\u20AC\u00E9"},        // 1252 by default
        {"{\\rtf1\\ansicpg1251 \\'e0}", u"\u0430"},      // the document's code page
        {"{\\rtf1\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 A;}}\\f0 \\'e0}", u"\u00E0"},  // charset 0
        {"{\\rtf1\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 A;}}\\f0 \\'e0}",
         u"\u0430"},                                                              // 1: document
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset161 A;}}\\f0 \\'e1}", u"\u03B1"},       // Greek
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset128 A;}}\\f0 \\'82\\'a0}", u"\u3042"},  // DBCS
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'b7}", u"\u00B7"},    // symbol
        // Both OEM sets are the OEM code page of a US system, 437 (0x9B: a
        // cent sign there, where 850 has an o with a stroke).
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset255 A;}}\\f0 \\'9b}", u"\u00A2"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset254 A;}}\\f0 \\'9b}", u"\u00A2"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset77 A;}}\\f0 \\'8e}", u"\u00E9"},  // Macintosh
        {"{\\rtf1\\pca \\'9b}", u"\u00F8"},                                 // \pca names 850 itself
        {"{\\rtf1\\ansicpg65001 \\'c3\\'a9}", u"\u00E9"},                   // UTF-8 as a code page
        {"{\\rtf1\\ansicpg12345 \\'e9}", u"\u00E9"},      // unknown code page: 1252
        {"{\\rtf1 a\\'0d\\'0ab\\'0dc}", u"a\r\nb\r\nc"},  // CR LF from escapes: paragraph ends
        {"{\\rtf1 {\\*\\unknown skipped {nested}}{\\info{\\title t}}{\\pict\\bin3 }}}}x}", u"x"},
        {"{\\rtf1 {\\header h}{\\footnote f}{\\*\\fldinst HYPERLINK}{\\fldrslt shown}}", u"shown"},
        {"{\\rtf1 \\unknownword5 \\pard\\ql\\li720 x\\|\\:y}", u"xy"},
        {"{\\rtf1 a}trailing {ignored", u"a"},  // bytes after the document
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Body(Load(c.rtf)), c.text) << c.rtf;
    }
}

TEST(RtfReader, FontTable) {
    const Document doc = Load(
        "{\\rtf1\\deff1{\\fonttbl\\f0\\fswiss Arial;\\f1\\froman Times;"
        "{\\f2 \\'c9cole \xC3\xA9t\xC3\xA9;}{\\f3 " +
        std::string(40, 'n') +
        ";}{\\f4\\fcharset204 \\'c0;}}"
        "a\\f0 b\\f2 c\\f3 d\\f4 e\\f9 f\\plain g}");
    const std::u16string faces[] = {
        u"Times",  u"Arial", u"\u00C9cole \u00E9t\u00E9", std::u16string(31, u'n'),
        u"\u0410", u"Times",  // \f9 is not in the table
        u"Times"};            // \plain: the default font
    for (std::int32_t pos = 0; pos < 7; ++pos) {
        EXPECT_EQ(doc.FormatAt(pos).faceName, faces[pos]) << pos;
    }

    // Without \deff, text outside any font has no face.
    EXPECT_EQ(Load("{\\rtf1{\\fonttbl{\\f0 Arial;}}x}").FormatAt(0).faceName, u"");
}

TEST(RtfReader, CharacterFormatting) {
    const Document doc = Load(
        "{\\rtf1{\\colortbl\\red1\\green2\\blue3;;\\red9\\green9\\blue9;}"
        "\\fs30\\b\\i\\ul\\strike\\cf0\\highlight2 a"
        "\\b0\\i0\\ul0\\strike0 b"
        "\\b1\\uldb\\striked1 c\\ulnone\\striked0 d"
        "\\cf1 e\\cf7 f\\highlight1 g\\highlight0 h"
        "\\plain i\\fs k}");
    const auto f = [&](int pos) { return doc.FormatAt(pos); };
    EXPECT_EQ(f(0).sizeHalfPoints, 30);
    EXPECT_TRUE(f(0).bold && f(0).italic && f(0).underline && f(0).strikeOut);
    EXPECT_EQ(f(0).textColor, RGB(1, 2, 3));
    EXPECT_EQ(f(0).highlight, RGB(9, 9, 9));
    EXPECT_FALSE(f(1).bold || f(1).italic || f(1).underline || f(1).strikeOut);
    EXPECT_TRUE(f(2).bold && f(2).underline && f(2).strikeOut);
    EXPECT_FALSE(f(3).underline || f(3).strikeOut);
    EXPECT_FALSE(f(4).textColor.has_value());  // the empty entry
    EXPECT_FALSE(f(5).textColor.has_value());  // no entry 7
    EXPECT_FALSE(f(6).highlight.has_value());
    EXPECT_EQ(f(7).highlight, RGB(1, 2, 3));  // entry 0 is a colour here
    EXPECT_EQ(f(8), CharFormat{});            // \plain
    EXPECT_EQ(f(9).sizeHalfPoints, 24);       // \fs alone: the default
}

TEST(RtfReader, RunsAreMergedAndFormatsShared) {
    const Document doc = Load("{\\rtf1 {\\b a}{\\b b}c{\\b d\\par}}");
    EXPECT_EQ(doc.Text(), u"abcd\r\n");
    ASSERT_EQ(doc.Formats().size(), 2u);
    EXPECT_EQ(doc.Runs(),
              (std::vector<TextRun>{{0, 2, 0}, {2, 1, 1}, {3, 3, 0}}));  // the \par is bold too
}

TEST(RtfReader, DefaultTabStopsFromTheDocument) {
    EXPECT_EQ(Load("{\\rtf1\\deftab360 x}").DefaultTabStops(), std::vector<std::int32_t>{360});
    EXPECT_TRUE(Load("{\\rtf1 x}").DefaultTabStops().empty());
}

TEST(RtfReader, MalformedInput) {
    struct Case {
        std::string rtf;
        std::size_t offset;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", 0, "the data does not start with {\\rtf"},
        {"plain text", 0, "the data does not start with {\\rtf"},
        {" {\\rtf1 x}", 0, "the data does not start with {\\rtf"},
        {"{\\rtf1 abc", 10, "unbalanced braces: 1 group(s) not closed"},
        {"{\\rtf1 {\\b {x}", 14, "unbalanced braces: 2 group(s) not closed"},
        {"{\\rtf1 abc\\", 10, "the data ends after a backslash"},
        {"{\\rtf1 \\'4", 7, "\\' must be followed by two hex digits"},
        {"{\\rtf1 \\'zz}", 7, "\\' must be followed by two hex digits"},
        {"{\\rtf1 x\\" + std::string(33, 'a') + "}", 8, "control word longer than 32 letters"},
        {"{\\rtf1 \\fs12345678901 x}", 7, "number too long after \\fs"},
        {"{\\rtf1 \\fs4294967296 x}", 7, "number out of range after \\fs"},
        {"{\\rtf1 \\xyz-2147483649 x}", 7, "number out of range after \\xyz"},
        {"{\\rtf1 \\fs0 x}", 7, "\\fs out of range: 0"},
        {"{\\rtf1 \\fs3277 x}", 7, "\\fs out of range: 3277"},
        {"{\\rtf1 \\u65536 x}", 7, "\\u out of range"},
        {"{\\rtf1 \\u-32769 x}", 7, "\\u out of range"},
        {"{\\rtf1 \\uc-1 x}", 7, "\\uc out of range"},
        {"{\\rtf1 \\uc256 x}", 7, "\\uc out of range"},
        {"{\\rtf1 \\bin100 ab}", 7, "\\bin data runs past the end"},
        {"{\\rtf1 \\bin-1 ab}", 7, "\\bin with a negative length"},
        {"{\\rtf1{\\colortbl\\red256;}}", 16, "colour component out of range"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset256 A;}}}", 19, "\\fcharset out of range"},
        {"{\\rtf1 " + std::string(600, '{'), 7 + 511, "groups nested deeper than 512"},
    };
    for (const Case& c : cases) {
        try {
            Load(c.rtf);
            ADD_FAILURE() << "no error for " << c.rtf.substr(0, 60);
        } catch (const ERtfError& e) {
            EXPECT_EQ(e.offset(), c.offset) << c.rtf.substr(0, 60);
            EXPECT_EQ(std::string(e.what()),
                      "Invalid RTF at byte " + std::to_string(c.offset) + ": " + c.reason)
                << c.rtf.substr(0, 60);
        }
    }
}

TEST(RtfReader, DeepButAllowedNestingReads) {
    const std::string rtf = "{\\rtf1 " + std::string(511, '{') + "x" + std::string(512, '}');
    EXPECT_EQ(Body(Load(rtf)), u"x");
}

}  // namespace
}  // namespace lumetra::richedit
