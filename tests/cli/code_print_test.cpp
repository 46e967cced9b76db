// End-to-end tests of convert's code-printing options, read back by poppler,
// qpdf, tidy and xmllint: line numbers in the gutter (and kept out of the
// PDF's text), header and footer fields, wrapping that loses no character,
// the merged PDF's outline, the tab size, and HTML for the web.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "convert_fixture.h"

namespace lumetra {
namespace {

using testing::CliResult;
using testing::ReadFile;
using testing::RunProgram;

// One word of `pdftotext -bbox`: its page (1-based), text and box.
struct Word {
    int page = 0;
    std::string text;
    // Points with the origin at the top left, so a larger yMin is lower on the page.
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// A final newline gives no empty last element, and a '\r' stays on its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Drops spaces, line breaks and form feeds, so comparisons ignore layout, page breaks and where a
// line was wrapped.
std::string WithoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f' || c == '\r'; });
    return text;
}

// A C++ source of `count` numbered functions, three lines each.
std::string Functions(int count) {
    // Two functions, for example, make six lines: "int f1(int x) {", "    return x + 1;", "}",
    // then the same for f2.
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "int f" + std::to_string(i) + "(int x) {\n    return x + " + std::to_string(i) +
                ";\n}\n";
    }
    return text;
}

class CodePrint : public testing::ConvertFixture {
  protected:
    // Runs an outside program in the test folder and captures its status and output.
    CliResult Tool(const std::string& tool, const std::vector<std::string>& args) {
        return RunProgram(tool, args, dir_);
    }

    // Pages are numbered from 1 by counting <page elements; each word line gives its box in xMin,
    // yMin, xMax, yMax order and its text as pdftotext wrote it.
    std::vector<Word> Words(const std::string& pdf) {
        const CliResult r = Tool("pdftotext", {"-bbox", pdf, "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<Word> words;
        int page = 0;
        const std::regex word(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>)re");
        for (const std::string& line : Lines(r.out)) {
            if (line.find("<page ") != std::string::npos) ++page;
            std::smatch m;
            if (std::regex_search(line, m, word)) {
                words.push_back({page, m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]),
                                 std::stod(m[4])});
            }
        }
        return words;
    }

    // The decompressed content of the PDF, for what a reader does not show.
    std::string Content(const std::string& pdf) {
        const std::string plain = Path("plain.pdf");
        // --qdf with object streams off writes the streams uncompressed, so marked-content
        // operators can be searched as plain text.
        const CliResult r = Tool("qpdf", {"--qdf", "--object-streams=disable", pdf, plain});
        EXPECT_EQ(r.status, 0) << r.err;
        return ReadFile(plain);
    }

    // The base SetUp runs first, then each outside reader the tests use is required.
    void SetUp() override {
        ConvertFixture::SetUp();
        LUMETRA_REQUIRE_TOOL("pdftotext", "to read the printed pages' text");
        LUMETRA_REQUIRE_TOOL("qpdf", "to check the printed file's structure");
        LUMETRA_REQUIRE_TOOL("tidy", "to check the HTML pages");
        LUMETRA_REQUIRE_TOOL("xmllint", "to check the HTML pages' markup");
    }
};

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Searching resumes one past each match, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(CodePrint, LineNumbersStandInTheGutterAndStayOutOfThePdfText) {
    // Four functions of three lines make twelve lines.
    const std::string source = Write("f.cpp", Functions(4));
    const CliResult r = Convert("pdf", {"--line-numbers", source, "-o", Path("f.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;

    // Extracted text is the source's, without a number in front.
    const CliResult text = Tool("pdftotext", {"-layout", Path("f.pdf"), "-"});
    std::vector<std::string> read;
    for (const std::string& line : Lines(text.out)) {
        // Keeps only lines with something other than blanks and form feeds.
        if (line.find_first_not_of(" \f") != std::string::npos) read.push_back(line);
    }
    ASSERT_EQ(read.size(), 12u) << text.out;
    EXPECT_NE(read[0].find("int f1(int x) {"), std::string::npos);
    for (const std::string& line : read) {
        // The first non-blank character of every line is a letter or a brace in this source, so a
        // digit there would be a leaked line number.
        EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(line[line.find_first_not_of(' ')])))
            << line;
    }
    // The text is moved right by the gutter: two digits and a blank.
    const std::vector<Word> numbered = Words(Path("f.pdf"));
    ASSERT_EQ(Convert("pdf", {source, "-o", Path("plain-f.pdf")}).status, 0);
    const std::vector<Word> plain = Words(Path("plain-f.pdf"));
    ASSERT_FALSE(numbered.empty());
    ASSERT_FALSE(plain.empty());
    // Two digits for up to twelve lines plus a blank make three character widths, 18 pt at 6 pt
    // each.
    EXPECT_NEAR(numbered[0].xMin - plain[0].xMin, 3 * 6.0, 1.0);  // Courier New 10 pt: 6 pt
    EXPECT_NEAR(numbered[0].yMin, plain[0].yMin, 0.5);

    // Each number is drawn, inside a span whose replacement text is empty.
    const std::string content = Content(Path("f.pdf"));
    // Each of the twelve numbers sits in a marked-content span whose empty ActualText replaces the
    // drawn digits for text extractors; one EMC closes each.
    EXPECT_EQ(Count(content, "/Span <</ActualText ()>> BDC"), 12u);
    EXPECT_EQ(Count(content, "EMC"), 12u);
}

TEST_F(CodePrint, HeaderAndFooterFieldsAreFilledOnEveryPage) {
    const std::string source = Write("long.cpp", Functions(40));  // 120 lines: several pages
    // %f is the file name, %p and %P the page and page count, %d the date matched below, and %% a
    // literal percent, so 100%% prints as 100%.
    const CliResult r = Convert("pdf", {"--header", "HEAD %f %p/%P 100%%", "--footer", "FOOT %d",
                                        source, "-o", Path("long.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Word> words = Words(Path("long.pdf"));
    int pages = 0;
    for (const Word& w : words) pages = std::max(pages, w.page);
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        std::vector<Word> on;
        std::copy_if(words.begin(), words.end(), std::back_inserter(on),
                     [&](const Word& w) { return w.page == page; });
        auto find = [&](const std::string& text) {
            return std::find_if(on.begin(), on.end(),
                                [&](const Word& w) { return w.text == text; });
        };
        const auto head = find("HEAD");
        ASSERT_NE(head, on.end()) << "page " << page;
        EXPECT_NE(find(source), on.end());
        EXPECT_NE(find(std::to_string(page) + "/" + std::to_string(pages)), on.end());
        EXPECT_NE(find("100%"), on.end());
        const auto foot = find("FOOT");
        ASSERT_NE(foot, on.end());
        ASSERT_LT(foot + 1, on.end());
        // The date is the word right after FOOT.
        EXPECT_TRUE(std::regex_match((foot + 1)->text, std::regex(R"(\d{4}-\d\d-\d\d)")));
        // The header above every line of code, the footer below.
        for (const Word& w : on) {
            // Words on the header's or footer's own line belong to them and are skipped.
            if (w.yMin == head->yMin || w.yMin == foot->yMin) continue;
            EXPECT_GT(w.yMin, head->yMax) << w.text;
            EXPECT_LT(w.yMax, foot->yMin) << w.text;
        }
        EXPECT_NEAR(head->xMin, on[1].xMin, 40);  // at the text's left edge
    }
}

TEST_F(CodePrint, PageTemplatesWithUnknownFieldsAreRefused) {
    const std::string source = Write("a.cpp", "int a;\n");
    // An unknown field, a lone trailing '%', and a '%' before a two-byte UTF-8 character, which
    // the message quotes whole.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--footer", "page %x"}, "--footer: unknown field \"%x\""},
        {{"--header", "50%"}, "--header: a '%' ends the text"},
        {{"--header", "%\xC3\xA9"}, "unknown field \"%\xC3\xA9\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(source);
        const CliResult r = Convert("pdf", args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // No PDF is left behind for a refused template.
        EXPECT_FALSE(std::filesystem::exists(Path("a.pdf")));
    }
}

TEST_F(CodePrint, WrapLosesNoCharacterAndMarksEachContinuation) {
    // Sixty "valueN + " terms make one line far wider than the page, and the 300 x's a line with
    // no break point at all.
    std::string longLine = "int total = ";
    for (int i = 0; i < 60; ++i) longLine += "value" + std::to_string(i) + " + ";
    longLine += "0;";
    const std::string text = "int a;\n" + longLine + "\nint b;\n" + std::string(300, 'x') + "\n";
    const std::string source = Write("w.cpp", text);
    const CliResult r = Convert("pdf", {"--wrap", "--line-numbers", source, "-o", Path("w.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;

    const CliResult read = Tool("pdftotext", {"-layout", Path("w.pdf"), "-"});
    // Every non-blank character survives the wrapping, in order.
    EXPECT_EQ(WithoutBlanks(read.out), WithoutBlanks(text));
    std::size_t shown = 0;
    for (const std::string& line : Lines(read.out)) {
        if (line.find_first_not_of(" \f") != std::string::npos) ++shown;
    }
    // The source has four lines, so every further non-blank line shown is a continuation.
    const std::size_t continuations = shown - 4;
    EXPECT_GE(continuations, 4u) << read.out;
    // Every continuation starts further right than a line of its own.
    const std::vector<Word> words = Words(Path("w.pdf"));
    // Counts words starting more than one 6 pt character right of the first word.
    const double left = words.front().xMin;
    int indented = 0;
    for (const Word& w : words) {
        if (w.xMin > left + 6) ++indented;
    }
    EXPECT_GE(indented, 4);
    // A mark per continuation and a number per line, out of the text.
    EXPECT_EQ(Count(Content(Path("w.pdf")), "/Span <</ActualText ()>> BDC"), 4 + continuations);
}

TEST_F(CodePrint, MergedPdfHasAnOutlineEntryPerFileAndDefinition) {
    const std::string first = Write("one.cpp",
                                    "namespace geo {\n"
                                    "class Point {\n"
                                    "  public:\n"
                                    "    int X() const { return x_; }\n"
                                    "    int x_ = 0;\n"
                                    "};\n"
                                    "int Area(int w, int h);\n"  // a declaration: no entry
                                    "}  // namespace geo\n" +
                                        Functions(30));
    const std::string second = Write("two.c", "static int helper(void)\n{\n    return 1;\n}\n");
    // The empty file is skipped with a message and gets neither an outline entry nor a page.
    const std::string empty = Write("empty.c", "");
    const CliResult r = Convert("pdf", {"--merge", first, empty, second, "-o", Path("all.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("skipped"), std::string::npos) << r.err;

    const CliResult json = Tool("qpdf", {"--json", Path("all.pdf")});
    ASSERT_EQ(json.status, 0) << json.err;
    // Titles and target pages in document order, indented by depth.
    std::ofstream(Path("json.txt"), std::ios::binary) << json.out;
    // Prints each outline entry as its title and 1-based target page, indented two spaces per
    // depth, in document order.
    const CliResult outline =
        RunProgram("/usr/bin/python3",
                   {"-c",
                    "import json,sys\n"
                    "def walk(items, depth):\n"
                    "    for e in items:\n"
                    "        print('  ' * depth + e['title'] + ' @' + str(e['destpageposfrom1']))\n"
                    "        walk(e['kids'], depth + 1)\n"
                    "walk(json.load(open(sys.argv[1]))['outlines'], 0)\n",
                    Path("json.txt")},
                   dir_);
    ASSERT_EQ(outline.status, 0) << outline.err;
    // Each entry leads to the page its name is on; each file starts a page.
    const std::vector<Word> words = Words(Path("all.pdf"));
    // Gives 0 for a word not found, which would put "@0" in the expected text and fail the
    // comparison.
    auto pageOf = [&](const std::string& text) {
        const auto at =
            std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
        return at == words.end() ? 0 : at->page;
    };
    // The file, the namespace, the class and its method each get an entry; the field x_ and the
    // declaration of Area get none.
    std::string expected = first + " @1\n  namespace geo @1\n    class Point @1\n      X() @1\n";
    for (int i = 1; i <= 30; ++i) {
        const std::string name = "f" + std::to_string(i);
        expected += "  " + name + "() @" + std::to_string(pageOf(name + "(int")) + "\n";
    }
    // Thirty functions push one.cpp past its first page, and two.c starts on the page after its
    // last.
    const int last = pageOf("f30(int");
    EXPECT_GE(last, 2);
    const std::string next = std::to_string(last + 1);
    expected += second + " @" + next + "\n  helper() @" + next + "\n";
    EXPECT_EQ(outline.out, expected);
    EXPECT_EQ(pageOf("helper(void)"), last + 1);
}

TEST_F(CodePrint, MergeNeedsOneOutputAndPdf) {
    const std::string source = Write("a.cpp", "int a;\n");
    // A merge needs -o naming a file, not a folder, works only for PDF, and refuses to overwrite
    // one of its inputs.
    const CliResult noOutput = Convert("pdf", {"--merge", source});
    EXPECT_EQ(noOutput.status, 2);
    EXPECT_NE(noOutput.err.find("--merge needs -o"), std::string::npos) << noOutput.err;
    std::filesystem::create_directories(Path("folder"));
    const CliResult folder = Convert("pdf", {"--merge", source, "-o", Path("folder")});
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find("not a folder"), std::string::npos) << folder.err;
    // No "folder.pdf" is made beside the folder as a fallback.
    EXPECT_FALSE(std::filesystem::exists(Path("folder.pdf")));
    const CliResult html = Convert("html", {"--merge", source, "-o", Path("a.html")});
    EXPECT_EQ(html.status, 2);
    const CliResult self = Convert("pdf", {"--merge", source, "-o", source});
    EXPECT_EQ(self.status, 1);
    // The refused self-overwrite is a failure on a file, status 1, and the input stays as it was.
    EXPECT_EQ(ReadFile(source), "int a;\n");
}

TEST_F(CodePrint, HtmlLineNumbersAreLeftOutOfASelection) {
    const std::string source = Write("n.cpp", "int a;\n\nint b;\n");
    // Inline styles by default, a bare fragment, and CSS classes.
    for (const std::string& mode : {"", "--html-fragment", "--html-css"}) {
        std::vector<std::string> args = {"--line-numbers", source, "-o", Path("n.html")};
        if (!mode.empty()) args.insert(args.begin(), mode);
        const CliResult r = Convert("html", args);
        ASSERT_EQ(r.status, 0) << mode << r.err;
        const std::string page = ReadFile(Path("n.html"));
        // With classes the page's own sheet holds the rule.
        EXPECT_NE(page.find("user-select:none"), std::string::npos) << mode;
        // Each number ends its own element with a space or a non-breaking space.
        for (const std::string number : {"1", "2", "3"}) {
            EXPECT_TRUE(page.find(">" + number + " <") != std::string::npos ||
                        page.find(">" + number + "&nbsp;<") != std::string::npos)
                << mode << number << page;
        }
    }
    const CliResult rtf = Convert("rtf", {"--line-numbers", source, "-o", Path("n.rtf")});
    ASSERT_EQ(rtf.status, 0) << rtf.err;
    // In RTF the number 2 of the blank line follows a reset of bold, italic, underline and strike.
    EXPECT_NE(ReadFile(Path("n.rtf")).find("\\b0\\i0\\ul0\\strike0 2 }"), std::string::npos);
}

TEST_F(CodePrint, TabSizeSetsTheTabStops) {
    const std::string source = Write("t.cpp", "\tx;\na\tb;\n");
    const CliResult r =
        Convert("html", {"--html-fragment", "--tab-size", "4", source, "-o", Path("t.html")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = ReadFile(Path("t.html"));
    // A tab at column 0 becomes four spaces; after "a" it reaches column 4 with three.
    EXPECT_NE(page.find("    x;"), std::string::npos) << page;
    EXPECT_NE(page.find("a   b;"), std::string::npos) << page;
    // A size of 0 is a usage error.
    const CliResult zero = Convert("html", {"--tab-size", "0", source});
    EXPECT_EQ(zero.status, 2);
    const CliResult rtf = Convert("rtf", {"--tab-size", "4", source});
    EXPECT_EQ(rtf.status, 2) << "RTF carries no tab stops of its own";
}

TEST_F(CodePrint, HtmlForTheWebIsValidForTidyAndXmllint) {
    const std::string source = Write("web.cpp",
                                     "\n// <b>&amp; \"q\"</b>\nint main() {\n"
                                     "    return 0;\n}\n");
    const struct {
        std::vector<std::string> options;
        bool fragment;
    } cases[] = {
        {{"--html-fragment"}, true},
        {{"--html-css"}, false},
        {{"--html-css", "--html-fragment"}, true},
        {{"--html-fragment", "--line-numbers"}, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {source, "-o", Path("web.html")});
        const CliResult r = Convert("html", args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string page = ReadFile(Path("web.html"));
        // A fragment starts with its <pre> element; a full page does not.
        EXPECT_EQ(page.rfind("<pre", 0) == 0, c.fragment) << page;
        // A fragment is checked as what it is: the body of a page.
        std::vector<std::string> tidy = {"-e", "-q"};
        if (c.fragment) tidy.insert(tidy.end(), {"--show-body-only", "yes"});
        tidy.push_back(Path("web.html"));
        const CliResult checked = Tool("tidy", tidy);
        EXPECT_EQ(checked.status, 0) << checked.err << page;
        const CliResult xml = Tool("xmllint", {"--html", "--noout", Path("web.html")});
        EXPECT_EQ(xml.status, 0) << xml.err;
        EXPECT_TRUE(xml.err.empty()) << xml.err;
        // The text reads back as the source, the empty first line included.
        const CliResult text = Tool(
            "/usr/bin/python3", {"-c",
                                 "import html,re,sys\n"
                                 "s=open(sys.argv[1],encoding='utf-8').read()\n"
                                 "s=re.sub(r'<span[^>]*user-select:none[^>]*>[^<]*</span>','',s)\n"
                                 "p=re.search(r'<pre[^>]*>\\n?(.*)</pre>',s,re.S).group(1)\n"
                                 "sys.stdout.write(html.unescape(re.sub(r'<[^>]+>','',p)))\n",
                                 Path("web.html")});
        if (std::find(c.options.begin(), c.options.end(), "--line-numbers") == c.options.end()) {
            // The source without its final line break.
            EXPECT_EQ(text.out, "\n// <b>&amp; \"q\"</b>\nint main() {\n    return 0;\n}")
                << text.err;
        }
        const bool sheet = std::filesystem::exists(Path("web.css"));
        // Only the --html-css fragment writes a separate web.css; a full page keeps its rules
        // inside.
        EXPECT_EQ(sheet, c.fragment && c.options.front() == "--html-css");
        if (sheet) {
            EXPECT_NE(ReadFile(Path("web.css")).find("pre.lm{background-color:#FFFFFF}"),
                      std::string::npos);
            // Removed so the next case's existence check starts from nothing.
            std::filesystem::remove(Path("web.css"));
        }
    }
}

}  // namespace
}  // namespace lumetra
