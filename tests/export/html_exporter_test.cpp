/*
 * Checks the HTML exporter byte for byte: the frame of head, body and default font, escaping of
 * text and title, mapping of bytes that are not UTF-8, tab expansion, font sizes, colours and
 * where line breaks fall. Html runs a memo's export walk into a string. Head and kTail build the
 * fixed frame around the body, so each test spells out only its own runs.
 */
#include "export/html_exporter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "export_fixture.h"
#include "support/temp_dir.h"

namespace lumetra::exporting {
namespace {

using testing::CppMemo;

// Q and CRLF keep the expected strings readable; the exporter writes quoted attributes and CRLF
// line ends.
const std::string Q = "\"";
const std::string CRLF = "\r\n";

std::string Html(TDCMemo& memo) {
    StringOutputStream out;
    TDCHTMLExporter exporter(out);
    memo.ExportWalk(exporter);
    return out.Data();
}

// The frame as written for any document: the page font, a white background, then the editor font
// Courier New at HTML size 2 in black, with the document name as title.
std::string Head(const std::string& title) {
    return "<Html><Head></Head><Title>" + title + "</Title><Body><font face=" + Q +
           "Times New Roman" + Q + ">" + CRLF + "<Body BGCOLOR=" + Q + "#FFFFFF" + Q + ">" + CRLF +
           "<font face=" + Q + "Courier New" + Q + "><font SIZE=" + Q + "2" + Q +
           "><font color=" + Q + "#000000" + Q + ">";
}

// Closes the three editor font tags, the inner body, the page font, the outer body and the
// document, in that order.
const std::string kTail = "</font></font></font></Body></font></Body></Html>";

// The keyword int gets its own face and size tags, bold and blue; the rest returns to black, with
// the blank written as &nbsp;.
TEST(HtmlExport, TheIntExampleByteForByte) {
    CppMemo m("int x;");
    const std::string expected = Head("") + "<font face=" + Q + "Courier New" + Q +
                                 "><font SIZE=" + Q + "2" + Q + "><B><font color=" + Q + "#0000FF" +
                                 Q + ">int</font></B></font></font>" + "<font color=" + Q +
                                 "#000000" + Q + ">&nbsp;x;</font>" + kTail;
    EXPECT_EQ(Html(m.memo), expected);
}

TEST(HtmlExport, TitleIsTheDocumentNameEscaped) {
    // A file name is text, never markup; blanks stay blanks.
    CppMemo m;
    const lumetra::testing::TempDir temp;
    const std::string& dir = temp.Path();
    // The name holds &, <, > and double quotes; each must appear in the title as its entity.
    const std::string path = dir + "/a&b <img src=x onerror=\"alert(1)\">.cpp";
    { std::ofstream(path) << ""; }
    m.memo.LoadFromFile(path);
    EXPECT_EQ(Html(m.memo),
              Head(dir + "/a&amp;b &lt;img src=x onerror=&quot;alert(1)&quot;&gt;.cpp") +
                  kTail);  // an empty document: the frame only
}

TEST(HtmlExport, EscapesBlanksQuotesAndMarkup) {
    StringOutputStream out;
    TDCHTMLExporter e(out);
    // Every blank becomes &nbsp;, so runs of blanks survive in HTML.
    EXPECT_EQ(e.EscapeText("  "), "&nbsp;&nbsp;");
    EXPECT_EQ(e.EscapeText("a<b>&\"c\"\t\xC3\xA9"),
              "a&lt;b&gt;&amp;&quot;c&quot;\t\xC3\xA9");  // tabs and UTF-8 unchanged
}

TEST(HtmlExport, BytesThatAreNoUtf8AreWindows1252) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},                    // euro sign
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},  // curly quotes
        {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},            // S caron, Y diaeresis
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},            // no-break space, y diaeresis
        // Undefined in Windows-1252: the C1 control of the same number.
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        // Valid UTF-8 passes unchanged, up to four bytes a character.
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // A cut sequence, an overlong form and an encoded surrogate: byte by byte.
        {"\xE2\x82x", "\xC3\xA2\xE2\x80\x9Ax"},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"plain <ascii>", "plain <ascii>"},
    };
    // Each case writes straight into a fresh exporter, without the frame.
    for (const Case& c : cases) {
        StringOutputStream out;
        TDCHTMLExporter e(out);
        e.WriteText(c.in);
        EXPECT_EQ(out.Data(), c.out) << ::testing::PrintToString(c.in);
    }

    // Through the walk: the text and the title (the document's name).
    CppMemo m;
    const lumetra::testing::TempDir temp;
    const std::string path = temp.Path() + "/caf\xE9.cpp";
    { std::ofstream(path, std::ios::binary) << "// caf\xE9 \x80\n"; }
    // Both the file's name and its content hold bytes that are not UTF-8.
    m.memo.LoadFromFile(path);
    const std::string page = Html(m.memo);
    // The page must begin with the frame whose title carries the name converted to UTF-8, and the
    // raw byte must not remain before the dot.
    EXPECT_EQ(page.rfind(Head(temp.Path() + "/caf\xC3\xA9.cpp"), 0), 0u) << page;
    EXPECT_NE(page.find("caf\xC3\xA9&nbsp;\xE2\x82\xAC"), std::string::npos) << page;
    EXPECT_EQ(page.find("\xE9."), std::string::npos);
}

TEST(HtmlExport, TabsArriveAsBlanks) {
    CppMemo m("\tx");
    const std::string page = Html(m.memo);
    std::string nbsp9;
    for (int i = 0; i < 9; ++i) nbsp9 += "&nbsp;";
    // A tab at column 0 arrives as nine blanks, each an &nbsp;.
    EXPECT_NE(page.find(">" + nbsp9 + "x</font>"), std::string::npos) << page;
}

TEST(HtmlExport, FontSizesAndColourTexts) {
    struct Case {
        int points;
        int size;
    } sizes[] = {{-3, 7}, {0, 7},  {1, 1},  {8, 1},  {9, 2},  {10, 2}, {11, 2}, {12, 3}, {13, 3},
                 {14, 4}, {17, 4}, {18, 5}, {23, 5}, {24, 6}, {35, 6}, {36, 7}, {100, 7}};
    // Points map to HTML sizes in steps: up to 8 gives 1, 9 to 11 give 2, 12 to 13 give 3, 14 to
    // 17 give 4, 18 to 23 give 5, 24 to 35 give 6, and 36 and above give 7; zero and negative
    // values also give 7.
    for (const Case& c : sizes) EXPECT_EQ(HtmlFontSize(c.points), c.size) << c.points;

    EXPECT_EQ(HtmlColorText(platform::clBlue), "#0000FF");
    EXPECT_EQ(HtmlColorText(platform::clMaroon), "#800000");
    EXPECT_EQ(HtmlColorText(platform::clWindow), "#FFFFFF");
    // The colour value holds red in its low byte: 0x00ABCDEF is red EF, green CD, blue AB.
    EXPECT_EQ(HtmlColorText(0x00ABCDEF), "#EFCDAB");
}

TEST(HtmlExport, EmptyLinesBreakInsideTheRunBeforeThem) {
    CppMemo m("x\n\ny\n\n");
    const std::string black = "<font color=" + Q + "#000000" + Q + ">";
    const std::string runStart =
        "<font face=" + Q + "Courier New" + Q + "><font SIZE=" + Q + "2" + Q + ">" + black;
    // Each text line ends with <BR> inside its own run, the empty line adds a <BR> after the
    // closed tags, and no <BR> follows the last run.
    EXPECT_EQ(Html(m.memo), Head("") + runStart + "x<BR>" + CRLF + "</font></font></font><BR>" +
                                CRLF + runStart + "y<BR>" + CRLF + "</font></font></font>" + kTail);
}

TEST(HtmlExport, StylesOfTheEditorFontOpenOnceWithoutColouring) {
    syntax::TMemoEnvOptions options;
    options.Font.Style =
        platform::FontStyles(platform::FontStyle::Bold) | platform::FontStyle::Italic;
    // Without a parser nothing is coloured, so the editor font's bold and italic open once around
    // the whole text in the default black.
    TDCMemo memo(options);
    memo.SetText("a b");
    const std::string expected =
        "<Html><Head></Head><Title></Title><Body><font face=" + Q + "Times New Roman" + Q + ">" +
        CRLF + "<Body BGCOLOR=" + Q + "#FFFFFF" + Q + ">" + CRLF + "<font face=" + Q +
        "Courier New" + Q + "><font SIZE=" + Q + "2" + Q + "><B><I><font color=" + Q + "#000000" +
        Q + ">a&nbsp;b</font></I></B></font></font></Body>" + "</font></Body></Html>";
    EXPECT_EQ(Html(memo), expected);
}

}  // namespace
}  // namespace lumetra::exporting
