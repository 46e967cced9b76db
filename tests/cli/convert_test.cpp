// End-to-end tests of `lumetra-cli convert`: output bytes, naming, batches,
// the cleaner, and the results read back by independent readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "run_cli.h"
#include "support/folder_test.h"
#include "support/tools.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::ReadFile;
using testing::RunCli;
using testing::RunProgram;

// Quotes and CRLF line ends are spelled out through these two constants so the expected bytes
// below stay readable; the HTML and RTF outputs both use CRLF where they break lines.
const std::string Q = "\"";
const std::string CRLF = "\r\n";

class ConvertCommand : public testing::FolderTest {
  protected:
    void SetUp() override {
        // A data folder of the test's own: runs in parallel must not share
        // the cleaner's report file.
        testing::MakeTestDataFolder(dir_ / "data");
    }

    // Takes the argument list by value so "convert" can be put in front without touching the
    // caller's vector. Each run works in the test's folder, and LUMETRA_DATA_DIR points at that
    // test's own data folder.
    CliResult Convert(std::vector<std::string> args) {
        args.insert(args.begin(), "convert");
        return RunCli(args, dir_, {"LUMETRA_DATA_DIR=" + (dir_ / "data").string()});
    }
    // The cleaner counts as present only when a file named "tidy" is in the test's data folder.
    // Tests that need it skip when it is absent, and one test deletes it on purpose.
    bool HasCleaner() const { return fs::exists(dir_ / "data" / "tidy"); }
};

// The expected bytes show the raw page form: the source path as given in the title, keywords bold
// in #0000FF, and the blank after "int" as &nbsp;. In the RTF, colour table entry 1 (0,0,255) is
// the one \cf1 selects for the keyword.
TEST_F(ConvertCommand, TheIntExamplesComeOutByteForByte) {
    const std::string src = Write("int.cpp", "int x;");
    ASSERT_EQ(Convert({"--to", "html", "--no-clean", src}).status, 0);
    EXPECT_EQ(ReadFile(Path("int.html")),
              "<Html><Head></Head><Title>" + src + "</Title><Body><font face=" + Q +
                  "Times New Roman" + Q + ">" + CRLF + "<Body BGCOLOR=" + Q + "#FFFFFF" + Q + ">" +
                  CRLF + "<font face=" + Q + "Courier New" + Q + "><font SIZE=" + Q + "2" + Q +
                  "><font color=" + Q + "#000000" + Q + ">" + "<font face=" + Q + "Courier New" +
                  Q + "><font SIZE=" + Q + "2" + Q + "><B><font color=" + Q + "#0000FF" + Q +
                  ">int</font></B></font></font>" + "<font color=" + Q + "#000000" + Q +
                  ">&nbsp;x;</font>" + "</font></font></font></Body></font></Body></Html>");

    // The RTF run is given no --no-clean, yet its bytes must still match exactly.
    ASSERT_EQ(Convert({"--to", "rtf", src}).status, 0);
    EXPECT_EQ(ReadFile(Path("int.rtf")),
              "{\\rtf1\\ansi {\\fonttbl" + CRLF + "{\\f0\\fcharset1 \\fnil Times New Roman;}" +
                  CRLF + "{\\f1\\fcharset1 Courier New;}" + CRLF + "}" + CRLF + "{\\colortbl" +
                  CRLF + "\\red0\\green0\\blue0;" + CRLF + "\\red0\\green0\\blue255;" + CRLF + "}" +
                  CRLF + CRLF + "{\\plain " + CRLF + "{\\f1 {\\fs20 " + CRLF +
                  "{\\cf0 {\\f1 {\\fs20 " + CRLF + "{\\b " + CRLF +
                  "{\\cf1 int}}}}{\\cf0  x;}}}}}}");
}

TEST_F(ConvertCommand, OutputsAreNamedAfterTheirSources) {
    // Each row is a source and its two expected output names. The first ".cpp" found, ignoring
    // case, is swapped for the format's extension. A name without one gets the extension appended.
    // A dot in a folder name, as in "dir.v2", is not taken as an extension.
    struct Case {
        std::string source;
        std::string html;
        std::string rtf;
    } cases[] = {
        {"Main.CPP", "Main.html", "Main.rtf"},
        {"x.cpp.cpp", "x.html.cpp", "x.rtf.cpp"},  // the first occurrence is replaced
        {"Makefile", "Makefile.html", "Makefile.rtf"},
        {"dir.v2/notes", "dir.v2/notes.html", "dir.v2/notes.rtf"},
        {"a.Cpp.cpp", "a.html.cpp", "a.rtf.cpp"},  // found ignoring case
    };
    for (const Case& c : cases) {
        const std::string src = Write(c.source, "int a;\n");
        ASSERT_EQ(Convert({"--to", "html", "--no-clean", src}).status, 0) << c.source;
        ASSERT_EQ(Convert({"--to", "rtf", src}).status, 0) << c.source;
        EXPECT_TRUE(fs::exists(Path(c.html))) << c.source << " -> " << c.html;
        EXPECT_TRUE(fs::exists(Path(c.rtf))) << c.source << " -> " << c.rtf;
        // Both conversions read the same file, so this checks that neither wrote over its source.
        EXPECT_EQ(ReadFile(src), "int a;\n") << "the source is untouched";
    }
}

TEST_F(ConvertCommand, TheOutputOption) {
    const std::string a = Write("a.cpp", "int a;\n");
    const std::string b = Write("b.cpp", "int b;\n");
    fs::create_directories(Path("out"));

    // With one source, a name without an extension gets ".rtf" appended ("named" gives
    // "named.rtf"). A name that has one, like "page.htm", is used as given.
    EXPECT_EQ(Convert({"--to", "rtf", a, "-o", Path("named")}).status, 0);
    EXPECT_TRUE(fs::exists(Path("named.rtf")));
    EXPECT_EQ(Convert({"--to", "html", "--no-clean", a, "-o", Path("page.htm")}).status, 0);
    EXPECT_TRUE(fs::exists(Path("page.htm")));
    // With several sources, -o names an existing folder, and each output keeps its source's base
    // name inside it.
    EXPECT_EQ(Convert({"--to", "rtf", a, b, "-o", Path("out")}).status, 0);
    EXPECT_TRUE(fs::exists(Path("out/a.rtf")));
    EXPECT_TRUE(fs::exists(Path("out/b.rtf")));

    // Several sources aimed at one file name are a usage error (2).
    const CliResult several = Convert({"--to", "rtf", a, b, "-o", Path("one.rtf")});
    EXPECT_EQ(several.status, 2);
    EXPECT_NE(several.err.find("give a folder"), std::string::npos) << several.err;
    // A trailing slash marks a folder, and a missing one is a run-time failure (1), not a usage
    // error.
    const CliResult noFolder = Convert({"--to", "rtf", a, "-o", Path("missing") + "/"});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.err.find("no such folder"), std::string::npos) << noFolder.err;
}

TEST_F(ConvertCommand, BadCommandLinesAreUsageErrors) {
    const std::string a = Write("a.cpp", "int a;\n");
    // The cases are: no --to, an unknown format, no source, --to with no value, and an unknown
    // option.
    for (const std::vector<std::string>& args : {std::vector<std::string>{a},
                                                 {"--to", "gif", a},
                                                 {"--to", "html"},
                                                 {"--to"},
                                                 {"--to", "rtf", "--bogus", a}}) {
        const CliResult r = Convert(args);
        EXPECT_EQ(r.status, 2) << r.err;
        // One line for the problem, one pointing to the help.
        const std::size_t firstEnd = r.err.find('\n');
        ASSERT_NE(firstEnd, std::string::npos) << r.err;
        // Everything after the first line must be exactly the help pointer, so the problem itself
        // fits on one line.
        EXPECT_EQ(r.err.substr(firstEnd + 1), "see 'lumetra-cli convert --help'\n") << r.err;
    }
}

// A missing source makes the batch exit 1, but the sources after it are still converted. An empty
// source is reported as skipped and produces no output.
TEST_F(ConvertCommand, ABatchGoesOnPastMissingAndEmptySources) {
    const std::string good = Write("good.cpp", "int g;\n");
    const std::string empty = Write("empty.cpp", "");
    const std::string later = Write("later.cpp", "int l;\n");
    const CliResult r =
        Convert({"--to", "html", "--no-clean", good, Path("gone.cpp"), empty, later});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("gone.cpp\": no such file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("skipped \"" + empty + "\": the file is empty"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(Path("good.html")));
    EXPECT_TRUE(fs::exists(Path("later.html")));
    EXPECT_FALSE(fs::exists(Path("empty.html")));

    // Skipping an empty source alone is not a failure.
    EXPECT_EQ(Convert({"--to", "rtf", empty}).status, 0);
}

// Converting page.html to HTML would name the output page.html, the source itself. The run refuses
// with status 1 and leaves the source's bytes as they were.
TEST_F(ConvertCommand, APageIsNeverWrittenOverItsSource) {
    const std::string page = Write("page.html", "<p>hello</p>\n");
    const CliResult r = Convert({"--to", "html", page});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("would replace the source"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(page), "<p>hello</p>\n");
}

TEST_F(ConvertCommand, TheCleanerRunsOnceOverEveryPage) {
    if (!HasCleaner())
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    // The non-ASCII bytes in the comment are checked later to survive the cleaner unchanged.
    const std::string a = Write("a.cpp", "int a; // caf\xC3\xA9\n");
    const std::string b = Write("b.cpp", "int b;\n");
    // A report file is planted in the data folder beforehand; it must read the same after the run.
    Write("data/err.txt", "the desktop's report");
    const CliResult r = Convert({"--to", "html", a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* page : {"a.html", "b.html"}) {
        const std::string html = ReadFile(Path(page));
        // rfind(prefix, 0) == 0 tests that the page starts with the prefix. The doctype and the
        // UTF-8 meta line show the page went through the cleaner.
        EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << page;
        EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos) << page;
        EXPECT_NE(html.find("<font color=\"#0000FF\">int</font>"), std::string::npos) << html;
    }
    EXPECT_NE(ReadFile(Path("a.html")).find("caf\xC3\xA9"), std::string::npos);
    // The run's report is its own; the data folder's belongs to the desktop.
    EXPECT_EQ(ReadFile(Path("data/err.txt")), "the desktop's report");
}

TEST_F(ConvertCommand, WithoutTheCleanerThePageIsKeptWithAWarning) {
    // With the cleaner gone, HTML conversion still succeeds. It only warns, and keeps the raw
    // "<Html><Head>" page seen in the byte-for-byte test.
    fs::remove(dir_ / "data" / "tidy");
    const std::string a = Write("a.cpp", "int a;\n");
    const CliResult r = Convert({"--to", "html", a});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning: could not start the HTML cleaner"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(Path("a.html")).rfind("<Html><Head>", 0), 0u);
}

// ---- read back by independent readers ----------------------------------------

std::string ExpandTabs(const std::string& text) {
    std::string out;
    // Counts display columns from the line start. Each UTF-8 character advances once, because
    // continuation bytes (10xxxxxx) do not advance the column.
    int column = 0;
    for (char c : text) {
        if (c == '\t') {
            // Tab stops fall at 9, then every 8 from 17. For example, a tab at column 0 becomes 9
            // blanks; at column 20, (20-17)/8 = 0, so the stop is 25 and 5 blanks are added.
            const int stop = column < 9 ? 9 : 17 + ((column - 17) / 8 + 1) * 8;
            out.append(static_cast<size_t>(stop - column), ' ');
            column = stop;
        } else if (c == '\n') {
            out += c;
            column = 0;
        } else {
            out += c;
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
        }
    }
    return out;
}

// The text of a cleaned page's body: <br> gives a line end; the cleaner's
// own line ends and indentation are dropped (every blank of the source is
// &nbsp; in the page), the entities decoded.
std::string PageText(const std::string& html) {
    const size_t body = html.find("<body>");
    const size_t end = html.rfind("</body>");
    std::string text;
    // Scans only between "<body>" (6 characters, hence body + 6) and the last "</body>".
    for (size_t i = body + 6; i < end; ++i) {
        const char c = html[i];
        if (c == '<') {
            const size_t close = html.find('>', i);
            if (html.compare(i, 4, "<br>") == 0) text += '\n';
            // Skips the whole tag by jumping to its '>'. The loop's ++i then moves past it.
            i = close;
        } else if (c != '\n' && c != ' ') {
            text += c;
        }
    }
    // &amp; is decoded last, so "&amp;lt;" becomes the literal text "&lt;" rather than "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [entity, ch] : entities) {
        text = std::regex_replace(text, std::regex(entity), ch);
    }
    return text;
}

// The text without any blanks, tabs or line ends: the RTF reader prints a
// run of blanks as one and ends the line after a tab, so only the order of
// the visible characters is compared.
std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

// Looks in each version folder under /usr/include/c++ for bits/stl_vector.h and returns the first
// one found. The error code turns a missing folder into an empty result instead of an exception;
// the empty string means no header was found.
std::string FindLibstdcxxHeader() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/include/c++", ec)) {
        const fs::path h = entry.path() / "bits" / "stl_vector.h";
        if (fs::exists(h)) return h.string();
    }
    return "";
}

TEST_F(ConvertCommand, ARealHeaderReadsBackWithIndependentReaders) {
    const std::string header = FindLibstdcxxHeader();
    if (header.empty()) GTEST_SKIP() << "no libstdc++ headers";
    if (!HasCleaner())
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    const std::string source = ReadFile(header);
    const std::string src = Write("stl_vector.h", source);

    ASSERT_EQ(Convert({"--to", "html", src}).status, 0);
    // xmllint must exit 0 and print nothing to stderr, so the cleaned page of a large real header
    // parses without warnings.
    const CliResult lint =
        RunProgram("xmllint", {"--html", "--noout", Path("stl_vector.html")}, dir_);
    ASSERT_EQ(lint.status, 0) << "xmllint is part of the setup";
    EXPECT_EQ(lint.err, "") << "the cleaned page parses without complaint";
    const std::string page = ReadFile(Path("stl_vector.html"));
    // Among others, the colours used for keywords and plain text must each appear at least once in
    // the page.
    for (const char* colour : {"#0000FF", "#808080", "#008000", "#000000"}) {
        EXPECT_NE(page.find(std::string("color=\"") + colour + "\""), std::string::npos) << colour;
    }
    // The page text must equal the source with tabs expanded to the stops above. Trailing line
    // ends are trimmed on both sides, since the page may not end with a <br>.
    std::string expected = ExpandTabs(source);
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    std::string got = PageText(page);
    while (!got.empty() && got.back() == '\n') got.pop_back();
    EXPECT_EQ(got, expected);

    ASSERT_EQ(Convert({"--to", "rtf", src}).status, 0);
    const CliResult rtf = RunProgram("unrtf", {"--text", Path("stl_vector.rtf")}, dir_);
    ASSERT_EQ(rtf.status, 0) << "unrtf is part of the setup";
    // unrtf --text puts a header before the text, ending in a rule of 17 dashes and a line end.
    // Hence rule + 18 is where the document text starts.
    const size_t rule = rtf.out.find("-----------------\n");
    ASSERT_NE(rule, std::string::npos) << rtf.out.substr(0, 300);
    // Only visible characters are compared, because unrtf collapses blanks and breaks lines after
    // tabs.
    EXPECT_EQ(Visible(rtf.out.substr(rule + 18)), Visible(source));
}

TEST_F(ConvertCommand, TextBeyondAsciiComesOutRightInBothFormats) {
    if (!HasCleaner())
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    const std::string src =
        Write("intl.cpp", "// caf\xC3\xA9 \xE2\x82\xAC \xD0\x96\nint x; // \xE2\x80\x94\n");
    ASSERT_EQ(Convert({"--to", "html", src}).status, 0);
    const std::string text = PageText(ReadFile(Path("intl.html")));
    // The HTML text must give back the source exactly, apart from the final line end that trimming
    // drops.
    EXPECT_EQ(text, "// caf\xC3\xA9 \xE2\x82\xAC \xD0\x96\nint x; // \xE2\x80\x94");

    ASSERT_EQ(Convert({"--to", "rtf", src}).status, 0);
    const std::string rtf = ReadFile(Path("intl.rtf"));
    EXPECT_NE(rtf.find("caf\\u233\\'E9 \\u8364\\'80 \\u1046\\'3F"), std::string::npos) << rtf;
    const CliResult html = RunProgram("unrtf", {"--html", Path("intl.rtf")}, dir_);
    ASSERT_EQ(html.status, 0);
    EXPECT_NE(html.out.find("caf&eacute; &euro;"), std::string::npos) << html.out;
    EXPECT_NE(html.out.find("&mdash;"), std::string::npos) << html.out;
}

TEST_F(ConvertCommand, ALatin1SourceKeepsItsAccentsInRtf) {
    LUMETRA_REQUIRE_TOOL("unrtf", "to read the RTF as a reader of its own");
    const std::string src = Write("latin1.cpp", "// caf\xE9s na\xEFve \xA9\nint x;\n");
    ASSERT_EQ(Convert({"--to", "rtf", src}).status, 0);
    const std::string rtf = ReadFile(Path("latin1.rtf"));
    EXPECT_NE(rtf.find("caf\\u233\\'E9s na\\u239\\'EFve \\u169\\'A9"), std::string::npos) << rtf;
    const CliResult html = RunProgram("unrtf", {"--html", Path("latin1.rtf")}, dir_);
    ASSERT_EQ(html.status, 0);
    EXPECT_NE(html.out.find("caf&eacute;s na&iuml;ve &copy;"), std::string::npos) << html.out;
}

}  // namespace
}  // namespace lumetra
