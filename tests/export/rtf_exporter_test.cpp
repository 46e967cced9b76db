#include "export/rtf_exporter.h"

#include <gtest/gtest.h>

#include "export_fixture.h"

namespace lumetra::exporting {
namespace {

using testing::CppMemo;

const std::string CRLF = "\r\n";

std::string Rtf(TDCMemo& memo) {
    StringOutputStream out;
    TDCRTFExporter exporter(out);
    memo.ExportWalk(exporter);
    return out.Data();
}

const std::string kHeader = "{\\rtf1\\ansi {\\fonttbl" + CRLF +
                            "{\\f0\\fcharset1 \\fnil Times New Roman;}" + CRLF +
                            "{\\f1\\fcharset1 Courier New;}" + CRLF + "}" + CRLF;

TEST(RtfExport, TheIntExampleByteForByte) {
    CppMemo m("int x;");
    const std::string expected = kHeader + "{\\colortbl" + CRLF + "\\red0\\green0\\blue0;" + CRLF +
                                 "\\red0\\green0\\blue255;" + CRLF + "}" + CRLF + CRLF +
                                 "{\\plain " + CRLF + "{\\f1 {\\fs20 " + CRLF +
                                 "{\\cf0 {\\f1 {\\fs20 " + CRLF + "{\\b " + CRLF +
                                 "{\\cf1 int}}}}{\\cf0  x;}}}}}}";
    EXPECT_EQ(Rtf(m.memo), expected);
}

TEST(RtfExport, AnEmptyDocumentIsTheFrame) {
    CppMemo m;
    EXPECT_EQ(Rtf(m.memo), kHeader + "{\\colortbl" + CRLF + "\\red0\\green0\\blue0;" + CRLF + "}" +
                               CRLF + CRLF + "{\\plain " + CRLF + "{\\f1 {\\fs20 " + CRLF +
                               "{\\cf0 }}}}}");
}

TEST(RtfExport, EscapesAndTabs) {
    StringOutputStream out;
    TDCRTFExporter e(out);
    EXPECT_EQ(e.EscapeText("a{b}\\c"), "a\\{b\\}\\\\c");
    EXPECT_EQ(e.EscapeText("\tx"), "\\tab x");
    EXPECT_EQ(e.EscapeText("_page rtf1"), "_page rtf1");
}

TEST(RtfExport, TabsStayTabsInTheRunText) {
    CppMemo m("\tx");
    const std::string rtf = Rtf(m.memo);
    EXPECT_NE(rtf.find("\\tab x}"), std::string::npos) << rtf;
}

TEST(RtfEncodeText, NonAsciiAsUnicodeAndStrayBytesAsHex) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain {ascii}", "plain {ascii}"},
        {"caf\xC3\xA9", "caf\\u233?"},
        {"\xE2\x82\xAC", "\\u8364?"},                 // U+20AC
        {"\xEF\xBF\xBD", "\\u-3?"},                   // U+FFFD: signed 16 bits
        {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},  // U+1F600: D83D DE00
        {"\xFF", "\\'FF"},                            // never UTF-8
        {"\xE9x", "\\'E9x"},                          // a lone Latin-1 byte
        {"\xC3", "\\'C3"},                            // cut sequence
    };
    for (const Case& c : cases) EXPECT_EQ(RtfEncodeText(c.in), c.out) << c.in;
}

TEST(RtfWriterList, ColoursInOrderOfFirstUseAndFontsIgnoringCase) {
    TRTFWriterList list;
    EXPECT_EQ(list.ColorNumber(platform::clBlue), 0);
    EXPECT_EQ(list.ColorNumber(platform::clBlack), 1);
    EXPECT_EQ(list.ColorNumber(0xFF0000), 0);  // the same red, green and blue
    EXPECT_EQ(list.ColorNumber(platform::clWindowText), 1);

    EXPECT_EQ(list.FontNumber("Courier New", 1), 1);
    EXPECT_EQ(list.FontNumber("COURIER NEW", 0), 1);
    EXPECT_EQ(list.FontNumber("\xC3\x89tude", 1), 2);  // accented letters compare too
    EXPECT_EQ(list.FontNumber("\xC3\xA9TUDE", 1), 2);
    // The fixed first entry carries its family word, so the face gets its own.
    EXPECT_EQ(list.FontNumber("Times New Roman", 1), 3);
}

TEST(RtfExport, BalancedBracesAndNoCrLfAtTheEnd) {
    CppMemo m("int main() {\n\treturn 0; // \"}\"\n}\n\n");
    const std::string rtf = Rtf(m.memo);
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;  // an escaped character or the first letter of a word
            continue;
        }
        if (rtf[i] == '{') ++depth;
        if (rtf[i] == '}') --depth;
        ASSERT_GE(depth, 0) << "at " << i;
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(rtf.substr(rtf.size() - 2), "}}");
}

}  // namespace
}  // namespace lumetra::exporting
