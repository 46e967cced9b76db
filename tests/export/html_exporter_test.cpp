#include "export/html_exporter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "export_fixture.h"

namespace lumetra::exporting {
namespace {

using testing::CppMemo;

const std::string Q = "\"";
const std::string CRLF = "\r\n";

std::string Html(TDCMemo& memo) {
    StringOutputStream out;
    TDCHTMLExporter exporter(out);
    memo.ExportWalk(exporter);
    return out.Data();
}

std::string Head(const std::string& title) {
    return "<Html><Head></Head><Title>" + title + "</Title><Body><font face=" + Q +
           "Times New Roman" + Q + ">" + CRLF + "<Body BGCOLOR=" + Q + "#FFFFFF" + Q + ">" + CRLF +
           "<font face=" + Q + "Courier New" + Q + "><font SIZE=" + Q + "2" + Q +
           "><font color=" + Q + "#000000" + Q + ">";
}

const std::string kTail = "</font></font></font></Body></font></Body></Html>";

TEST(HtmlExport, TheIntExampleByteForByte) {
    CppMemo m("int x;");
    const std::string expected = Head("") + "<font face=" + Q + "Courier New" + Q +
                                 "><font SIZE=" + Q + "2" + Q + "><B><font color=" + Q + "#0000FF" +
                                 Q + ">int</font></B></font></font>" + "<font color=" + Q +
                                 "#000000" + Q + ">&nbsp;x;</font>" + kTail;
    EXPECT_EQ(Html(m.memo), expected);
}

TEST(HtmlExport, TitleIsTheDocumentNameUnescaped) {
    CppMemo m;
    const std::string path = std::string(::testing::TempDir()) + "/a&b<c.cpp";
    { std::ofstream(path) << ""; }
    m.memo.LoadFromFile(path);
    EXPECT_EQ(Html(m.memo), Head(path) + kTail);  // an empty document: the frame only
}

TEST(HtmlExport, EscapesBlanksQuotesAndMarkup) {
    StringOutputStream out;
    TDCHTMLExporter e(out);
    EXPECT_EQ(e.EscapeText("  "), "&nbsp;&nbsp;");
    EXPECT_EQ(e.EscapeText("a<b>&\"c\"\t\xC3\xA9"),
              "a&lt;b&gt;&amp;&quot;c&quot;\t\xC3\xA9");  // tabs and UTF-8 unchanged
}

TEST(HtmlExport, TabsArriveAsBlanks) {
    CppMemo m("\tx");
    const std::string page = Html(m.memo);
    std::string nbsp9;
    for (int i = 0; i < 9; ++i) nbsp9 += "&nbsp;";
    EXPECT_NE(page.find(">" + nbsp9 + "x</font>"), std::string::npos) << page;
}

TEST(HtmlExport, FontSizesAndColourTexts) {
    struct Case {
        int points;
        int size;
    } sizes[] = {{-3, 7}, {0, 7},  {1, 1},  {8, 1},  {9, 2},  {10, 2}, {11, 2}, {12, 3}, {13, 3},
                 {14, 4}, {17, 4}, {18, 5}, {23, 5}, {24, 6}, {35, 6}, {36, 7}, {100, 7}};
    for (const Case& c : sizes) EXPECT_EQ(HtmlFontSize(c.points), c.size) << c.points;

    EXPECT_EQ(HtmlColorText(platform::clBlue), "#0000FF");
    EXPECT_EQ(HtmlColorText(platform::clMaroon), "#800000");
    EXPECT_EQ(HtmlColorText(platform::clWindow), "#FFFFFF");
    EXPECT_EQ(HtmlColorText(0x00ABCDEF), "#EFCDAB");
}

TEST(HtmlExport, EmptyLinesBreakInsideTheRunBeforeThem) {
    CppMemo m("x\n\ny\n\n");
    const std::string black = "<font color=" + Q + "#000000" + Q + ">";
    const std::string runStart =
        "<font face=" + Q + "Courier New" + Q + "><font SIZE=" + Q + "2" + Q + ">" + black;
    EXPECT_EQ(Html(m.memo), Head("") + runStart + "x<BR>" + CRLF + "</font></font></font><BR>" +
                                CRLF + runStart + "y<BR>" + CRLF + "</font></font></font>" + kTail);
}

TEST(HtmlExport, StylesOfTheEditorFontOpenOnceWithoutColouring) {
    syntax::TMemoEnvOptions options;
    options.Font.Style =
        platform::FontStyles(platform::FontStyle::Bold) | platform::FontStyle::Italic;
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
