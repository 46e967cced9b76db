/*
 * Exercises TDCMemo, the text holder the exporters walk: how text splits into stored lines and is
 * saved again, how loading and saving set the document name, how byte order marks are decoded, how
 * the syntax parser's per-character attributes carry across lines and follow text or parser
 * changes, how tabs expand for display, and how URLs are marked. Most cases build the memo through
 * the fixture's CppMemo, which takes the text and exposes the memo and its options. Attribute
 * strings are compared by position, so each expected index is counted from the start of its line.
 */
#include "export/memo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "export/url_scan.h"
#include "export_fixture.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::exporting {
namespace {

using testing::CppMemo;

// Collects the stored form of each line, tabs kept and line ends dropped, for comparison with the
// expected lists.
std::vector<std::string> Lines(const TDCMemo& memo) {
    std::vector<std::string> lines;
    for (int i = 0; i < memo.LineCount(); ++i) lines.emplace_back(memo.StoredLine(i));
    return lines;
}

TEST(Memo, SplitsLinesAtEveryKindOfLineEnd) {
    // In each case, text is what SetText gets, lines is what the memo stores, and saved is what
    // Text() gives back.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        std::string saved;
    } cases[] = {
        {"", {}, ""},
        {"a", {"a"}, "a\n"},
        {"a\n", {"a"}, "a\n"},
        {"a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
        {"a\rb", {"a", "b"}, "a\rb\r"},
        {"a\n\n", {"a", ""}, "a\n\n"},
        {"\n", {""}, "\n"},
        {"a\r\n\nb", {"a", "", "b"}, "a\r\n\r\nb\r\n"},  // the first line end is kept
    };
    for (const Case& c : cases) {
        TDCMemo memo;
        // One trailing line end adds no empty line. The first line end found is reused for every
        // saved line, and a plain LF is used when there is none: "a\rb" saves as "a\rb\r".
        memo.SetText(c.text);
        EXPECT_EQ(Lines(memo), c.lines) << c.text;
        EXPECT_EQ(memo.Text(), c.saved) << c.text;
        // IsEmpty follows the line count, not the text, so "\n" holding one empty line is not
        // empty.
        EXPECT_EQ(memo.IsEmpty(), c.lines.empty());
    }
}

// Only loading and saving under a source name change DocumentName; the HTML export does not.
TEST(Memo, LoadingAndSavingSetTheDocumentName) {
    const lumetra::testing::TempDir temp;
    const std::string& dir = temp.Path();
    { std::ofstream(dir + "/in.cpp") << "x\n"; }
    TDCMemo memo;
    EXPECT_EQ(memo.DocumentName(), "");
    memo.LoadFromFile(dir + "/in.cpp");
    EXPECT_EQ(memo.DocumentName(), dir + "/in.cpp");
    memo.SaveToFile(dir + "/Indent.cpp");
    EXPECT_EQ(memo.DocumentName(), dir + "/Indent.cpp");
    memo.SaveToHTMLFile(dir + "/out.html");  // exports leave it alone
    EXPECT_EQ(memo.DocumentName(), dir + "/Indent.cpp");
    // A file that cannot be opened throws Error rather than leaving an empty memo.
    EXPECT_THROW(memo.LoadFromFile(dir + "/missing.cpp"), Error);
}

TEST(Memo, SourcesWithAByteOrderMarkLoadAsText) {
    using namespace std::string_literals;
    const lumetra::testing::TempDir temp;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"NoMark", "int a;\r\n// caf\xC3\xA9\r\n"s},
        {"Utf8Mark", "\xEF\xBB\xBFint a;\r\n// caf\xC3\xA9\r\n"s},
        {"Utf16LE", "\xFF\xFEi\0n\0t\0 \0a\0;\0\r\0\n\0/\0/\0 \0c\0a\0f\0\xE9\0\r\0\n\0"s},
        {"Utf16BE", "\xFE\xFF\0i\0n\0t\0 \0a\0;\0\r\0\n\0/\0/\0 \0c\0a\0f\0\xE9\0\r\0\n"s},
    };
    CppMemo plain("int a;\r\n// caf\xC3\xA9\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file name is built from the case name so that every encoding gets its own file.
        const std::string path = temp / (std::string(c.name) + ".cpp");
        { std::ofstream(path, std::ios::binary) << c.bytes; }
        CppMemo fromFile;
        fromFile.memo.LoadFromFile(path);
        CppMemo fromInput;
        // Text handed over in memory goes through the same decoding as a file, under the name
        // given.
        fromInput.memo.LoadFromText(std::string(c.bytes), "stdin");
        for (CppMemo* m : {&fromFile, &fromInput}) {
            EXPECT_EQ(Lines(m->memo), (std::vector<std::string>{"int a;", "// caf\xC3\xA9"}));
            // The mark is no character: "int" is the keyword it is without one.
            EXPECT_EQ(m->memo.StoredAttributes(0), plain.memo.StoredAttributes(0));
        }
        EXPECT_EQ(fromInput.memo.DocumentName(), "stdin");
        // What the memo saves is the program's text: the formatter's work file.
        fromFile.memo.SaveToFile(temp / "work.cpp");
        // Whatever the source encoding, the work file is written as UTF-8 with no mark and with CR
        // LF kept; the UTF-16 0xE9 comes back as C3 A9.
        EXPECT_EQ(platform::ReadFileBytes(temp / "work.cpp"), "int a;\r\n// caf\xC3\xA9\r\n");
    }
}

TEST(Memo, CarriesLineStatesAcrossLines) {
    CppMemo m("/* a\nb */ int\nint");
    // The comment attribute continues on line 2 up to "*/"; "int" after it
    // and on line 3 is a reserved word.
    const std::string_view l1 = m.memo.StoredAttributes(1);
    const std::string_view l2 = m.memo.StoredAttributes(2);
    EXPECT_EQ(l1[0], m.memo.StoredAttributes(0)[0]);
    EXPECT_EQ(l1[5], l2[0]);
    EXPECT_NE(l1[0], l1[5]);
}

TEST(Memo, RecoloursWhenTheTextOrParserChanges) {
    CppMemo m("int");
    const char reserved = m.memo.StoredAttributes(0)[0];
    EXPECT_NE(reserved, 0);
    // SetText reparses at once: index 2 is the 'i' now inside the comment.
    m.memo.SetText("/*int*/");
    EXPECT_NE(m.memo.StoredAttributes(0)[2], reserved);
    // Without a parser every one of the 7 attributes is zero.
    m.memo.SetSyntaxParser(nullptr);
    EXPECT_EQ(m.memo.StoredAttributes(0), std::string(7, '\0'));
    EXPECT_FALSE(m.memo.ColouringActive());
}

TEST(Memo, DisplayFormsFollowTheTabStops) {
    // The default stops put the first tab at column 9, so "\tx" shows nine blanks. In
    // "abcdefgh\tx" the tab sits at column 8 and needs one blank.
    CppMemo m("\tx\nabcdefgh\tx");
    EXPECT_EQ(m.memo.StoredLine(0), "\tx");
    EXPECT_EQ(m.memo.DisplayLine(0), std::string(9, ' ') + "x");
    EXPECT_EQ(m.memo.DisplayLine(1), "abcdefgh x");
    EXPECT_EQ(m.memo.DisplayAttributes(1).size(), 10u);
    // Changing the options the memo was built with shows on the next display call.
    m.options.TabStops = "4";
    EXPECT_EQ(m.memo.DisplayLine(0), "    x");
    // SetTabStops on the memo itself also changes the display.
    m.memo.SetTabStops("2");
    EXPECT_EQ(m.memo.DisplayLine(0), "  x");
}

TEST(Memo, SameLookComparesResolvedFonts) {
    CppMemo m;
    // Identifiers (4) and delimiters (13) are both plain black; reserved
    // words (8) are bold blue.
    EXPECT_TRUE(m.memo.SameLook(4, 13));
    EXPECT_FALSE(m.memo.SameLook(4, 8));
    EXPECT_TRUE(m.memo.SameLook(200, 201));  // unused numbers resolve alike
}

// The two editors the program exports from: the main window's follows the
// global options and marks no URLs; the batch editor has its own Tahoma
// (height -11) and marks URLs.
struct EditorCase {
    // Also used as the instance name of the test.
    const char* name;
    // Picks the batch editor's font and URL marking instead of the main window's defaults.
    bool batch;
};

class ExportEditors : public ::testing::TestWithParam<EditorCase> {};

TEST_P(ExportEditors, ColourTheSameTextTheirOwnWay) {
    CppMemo m("// see HTTP://x.org/ now");
    if (GetParam().batch) {
        platform::FontDesc font;
        font.Name = "Tahoma";
        font.SetHeight(-11);
        m.memo.SetFont(font);
        m.memo.SetHighlightUrls(true);
    }
    const std::string_view attrs = m.memo.StoredAttributes(0);
    // Index 7 is the 'H' that starts the URL; the upper-case scheme is still matched.
    const size_t url = 7;
    EXPECT_EQ(attrs[url] == static_cast<char>(kUrlAttribute), GetParam().batch);
    EXPECT_NE(attrs[url - 1], static_cast<char>(kUrlAttribute));   // the blank before
    EXPECT_NE(attrs[url + 15], static_cast<char>(kUrlAttribute));  // the blank after

    testing::RecordingExporter e;
    m.memo.ExportWalk(e);
    const auto& calls = e.calls;
    const bool hasUnderline = std::find(calls.begin(), calls.end(), "<u") != calls.end();
    EXPECT_EQ(hasUnderline, GetParam().batch);
    const std::string base = GetParam().batch ? "<name Tahoma" : "<name Courier New";
    // The first two calls are BeginExport and the page colour, so the font name and size come
    // next.
    EXPECT_EQ(calls[2], base);
    // The batch editor's height of -11 comes out as size 8.
    EXPECT_EQ(calls[3], GetParam().batch ? "<size 8" : "<size 10");
}

// The name generator gives the instances MainWindow and Batch instead of numbers.
INSTANTIATE_TEST_SUITE_P(, ExportEditors,
                         ::testing::Values(EditorCase{"MainWindow", false},
                                           EditorCase{"Batch", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Memo, UrlMarksWithoutAParserUseTheUrlStyle) {
    syntax::TMemoEnvOptions options;
    TDCMemo memo(options);
    memo.SetHighlightUrls(true);
    memo.SetText("go www.x.org");
    // URL marking alone turns colouring on, so the walk splits the line into runs.
    EXPECT_TRUE(memo.ColouringActive());
    testing::RecordingExporter e;
    memo.ExportWalk(e);
    // "go " in the editor's font, the URL blue and underlined.
    EXPECT_EQ(e.calls[5], "<name Courier New");
    EXPECT_EQ(e.calls[8], "'go '");
    EXPECT_NE(std::find(e.calls.begin(), e.calls.end(), "<u"), e.calls.end());
    EXPECT_NE(std::find(e.calls.begin(), e.calls.end(), "'www.x.org'"), e.calls.end());
}

}  // namespace
}  // namespace lumetra::exporting
