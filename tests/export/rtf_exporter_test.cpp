#include "export/rtf_exporter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "export_fixture.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::exporting {
namespace {

using testing::CppMemo;

// Every line the exporter writes ends in CR LF.
const std::string CRLF = "\r\n";

std::string Rtf(TDCMemo& memo) {
    StringOutputStream out;
    TDCRTFExporter exporter(out);
    memo.ExportWalk(exporter);
    return out.Data();
}

// Font 0 is a fixed first entry with its family word; the editor's Courier New becomes font 1.
const std::string kHeader = "{\\rtf1\\ansi {\\fonttbl" + CRLF +
                            "{\\f0\\fcharset1 \\fnil Times New Roman;}" + CRLF +
                            "{\\f1\\fcharset1 Courier New;}" + CRLF + "}" + CRLF;

// Colours are numbered in order of first use: black (cf0) for the editor font, then blue (cf1) for
// the bold reserved word. " x;" goes back to black.
TEST(RtfExport, TheIntExampleByteForByte) {
    CppMemo m("int x;");
    const std::string expected = kHeader + "{\\colortbl" + CRLF + "\\red0\\green0\\blue0;" + CRLF +
                                 "\\red0\\green0\\blue255;" + CRLF + "}" + CRLF + CRLF +
                                 "{\\plain " + CRLF + "{\\f1 {\\fs20 " + CRLF +
                                 "{\\cf0 {\\f1 {\\fs20 " + CRLF + "{\\b " + CRLF +
                                 "{\\cf1 int}}}}{\\cf0  x;}}}}}}";
    EXPECT_EQ(Rtf(m.memo), expected);
}

// With nothing to write, only the editor font's black enters the colour table and its groups close
// empty.
TEST(RtfExport, AnEmptyDocumentIsTheFrame) {
    CppMemo m;
    EXPECT_EQ(Rtf(m.memo), kHeader + "{\\colortbl" + CRLF + "\\red0\\green0\\blue0;" + CRLF + "}" +
                               CRLF + CRLF + "{\\plain " + CRLF + "{\\f1 {\\fs20 " + CRLF +
                               "{\\cf0 }}}}}");
}

TEST(RtfExport, EscapesAndTabs) {
    StringOutputStream out;
    TDCRTFExporter e(out);
    // Braces and backslash each get a backslash in front.
    EXPECT_EQ(e.EscapeText("a{b}\\c"), "a\\{b\\}\\\\c");
    // The blank after \tab keeps the next letter out of the control word.
    EXPECT_EQ(e.EscapeText("\tx"), "\\tab x");
    // Only a backslash starts a control word, so text that looks like one passes unchanged.
    EXPECT_EQ(e.EscapeText("_page rtf1"), "_page rtf1");
}

TEST(RtfExport, TabsStayTabsInTheRunText) {
    CppMemo m("\tx");
    const std::string rtf = Rtf(m.memo);
    // The RTF walk gets tabs as they are, not the blanks of the display form.
    EXPECT_NE(rtf.find("\\tab x}"), std::string::npos) << rtf;
}

TEST(RtfEncodeText, NonAsciiAsUnicodeWithAnAnsiFallback) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain {ascii}", "plain {ascii}"},
        {"caf\xC3\xA9s", "caf\\u233\\'E9s"},
        {"\xE2\x82\xAC", "\\u8364\\'80"},                     // U+20AC, in Windows-1252
        {"\xE4\xB8\xAD", "\\u20013\\'3F"},                    // U+4E2D, not: "?"
        {"\xEF\xBF\xBD", "\\u-3\\'3F"},                       // U+FFFD: signed 16 bits
        {"\xF0\x9F\x98\x80", "\\u-10179\\'3F\\u-8704\\'3F"},  // U+1F600: D83D DE00
        // Bytes outside UTF-8: a Latin-1 or Windows-1252 source.
        {"caf\xE9s", "caf\\u233\\'E9s"},
        {"\xFF", "\\u255\\'FF"},
        {"\x80\xA9", "\\u8364\\'80\\u169\\'A9"},  // euro sign, copyright sign
        {"\x81", "\\u129\\'81"},                  // unassigned in Windows-1252
        {"\xC3", "\\u195\\'C3"},                  // cut sequence
        {"\xC3(", "\\u195\\'C3("},
    };
    for (const Case& c : cases) EXPECT_EQ(RtfEncodeText(c.in), c.out) << c.in;
}

// The same words from a UTF-8 source and from a Latin-1 one, each accent
// followed by more letters, as LibreOffice Writer and unrtf read them.
TEST(RtfReaders, EveryAccentReachesWriterAndUnrtfWhateverTheSourceEncoding) {
    // Both programs must be available, since the check depends on their output.
    LUMETRA_REQUIRE_TOOL("soffice", "to read the RTF as LibreOffice Writer users do");
    LUMETRA_REQUIRE_TOOL("unrtf", "to read the RTF as a second, independent reader");
    lumetra::testing::TempDir dir;
    const struct {
        const char* name;
        std::string source;
    } sources[] = {
        {"utf8", "// caf\xC3\xA9s na\xC3\xAFve \xC2\xA9\xE2\x82\xAC\xC3\xBF;\nint x;\n"},
        {"latin1", "// caf\xE9s na\xEFve \xA9\x80\xFF;\nint x;\n"},  // 0x80: Windows-1252's euro
    };
    std::string files;
    for (const auto& s : sources) {
        CppMemo m(s.source);
        // Written in binary so the CR LF line ends reach the readers unchanged.
        std::ofstream(dir / (std::string(s.name) + ".rtf"), std::ios::binary) << Rtf(m.memo);
        // The file names are collected so that one Writer run converts both.
        files += " " + dir / (std::string(s.name) + ".rtf");
    }
    // One start of Writer for both files, with a profile of this test's own.
    const lumetra::testing::ToolRun writer = lumetra::testing::RunTool(
        "soffice -env:UserInstallation=file://" + dir / "profile" +
        " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " + dir / "txt" + files);
    ASSERT_EQ(writer.status, 0) << writer.text;
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        const std::string text = lumetra::testing::ReadFile(dir / "txt/" + s.name + ".txt");
        // Both sources must give the same UTF-8 text, so Latin-1's 0x80 has to read as the euro
        // sign.
        EXPECT_NE(text.find("// caf\xC3\xA9s na\xC3\xAFve \xC2\xA9\xE2\x82\xAC\xC3\xBF;"),
                  std::string::npos)
            << text;
        const lumetra::testing::ToolRun unrtf = lumetra::testing::RunTool(
            "unrtf --html " + dir / (std::string(s.name) + ".rtf"), false);
        ASSERT_EQ(unrtf.status, 0) << unrtf.text;
        EXPECT_NE(unrtf.text.find("caf&eacute;s na&iuml;ve &copy;&euro;&yuml;;"), std::string::npos)
            << unrtf.text;
    }
}

TEST(RtfWriterList, ColoursInOrderOfFirstUseAndFontsIgnoringCase) {
    TRTFWriterList list;
    // The first colour asked for gets entry 0.
    EXPECT_EQ(list.ColorNumber(platform::clBlue), 0);
    EXPECT_EQ(list.ColorNumber(platform::clBlack), 1);
    EXPECT_EQ(list.ColorNumber(0xFF0000), 0);  // the same red, green and blue
    // The system text colour resolves to the same entry as black here.
    EXPECT_EQ(list.ColorNumber(platform::clWindowText), 1);

    // Entry 0 is the fixed first font, so the first face asked for gets 1.
    EXPECT_EQ(list.FontNumber("Courier New", 1), 1);
    // Names match without regard to case, so no new entry is added.
    EXPECT_EQ(list.FontNumber("COURIER NEW", 0), 1);
    // Case folding covers accented letters as well: É and é find the same entry.
    EXPECT_EQ(list.FontNumber("\xC3\x89tude", 1), 2);  // accented letters compare too
    EXPECT_EQ(list.FontNumber("\xC3\xA9TUDE", 1), 2);
    // The fixed first entry carries its family word, so the face gets its own.
    EXPECT_EQ(list.FontNumber("Times New Roman", 1), 3);
}

TEST(RtfExport, BalancedBracesAndNoCrLfAtTheEnd) {
    CppMemo m("int main() {\n\treturn 0; // \"}\"\n}\n\n");
    const std::string rtf = Rtf(m.memo);
    int depth = 0;
    // Counts brace depth over the whole output. Escaped braces, such as the quoted "}" in the
    // source's comment, must not count.
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;  // an escaped character or the first letter of a word
            continue;
        }
        if (rtf[i] == '{') ++depth;
        if (rtf[i] == '}') --depth;
        // Stops at the first closing brace without an opening one.
        ASSERT_GE(depth, 0) << "at " << i;
    }
    EXPECT_EQ(depth, 0);
    // The output ends on its closing braces, with no CR LF after them.
    EXPECT_EQ(rtf.substr(rtf.size() - 2), "}}");
}

}  // namespace
}  // namespace lumetra::exporting
