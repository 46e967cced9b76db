// End-to-end tests of `lumetra-cli convert --to svg|png|jpg|bmp`: one file a
// page named with its page number, every page accepted by a real reader
// (xmllint, pngcheck, djpeg, PIL), A4 at 96 pixels per inch, colours and
// places of the text, the options, and text beyond ASCII in SVG.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "convert_fixture.h"
#include "run_cli.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::HaveTool;
using testing::ReadFile;
using testing::RunCli;
using testing::RunProgram;

// Adds the helpers these tests share to the conversion fixture: running a checking tool, asking
// read_picture.py about a raster page, listing the numbered page files, and counting a source's
// pages through a PDF made from it.
class ConvertPicture : public testing::ConvertFixture {
  protected:
    CliResult Tool(const std::string& exe, const std::vector<std::string>& args) {
        return RunProgram(exe, args, dir_);
    }
    // Runs read_picture.py with the system Python. The first argument picks what it reports (size,
    // count, ink or pixel here), and the rest are files and numbers; the tests compare its
    // standard output.
    CliResult Picture(const std::vector<std::string>& args) {
        std::vector<std::string> all = {LUMETRA_SOURCE_DIR "/tests/cli/read_picture.py"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram(testing::kSystemPython, all, dir_);
    }
    // The files of `folder` named stem + page + "." + extension, in page order.
    std::vector<std::string> Pages(const std::string& folder, const std::string& stem,
                                   const std::string& extension) {
        std::vector<std::string> pages;
        // Counts up from page 1 and stops at the first missing number, so a gap in the numbering
        // hides every later page. For stem "stl_algo" and extension "png" it tries stl_algo1.png,
        // then stl_algo2.png, and so on.
        for (int n = 1;; ++n) {
            const fs::path p = fs::path(folder) / (stem + std::to_string(n) + "." + extension);
            if (!fs::exists(p)) break;
            pages.push_back(p.string());
        }
        return pages;
    }
    // Gives the page count of the PDF made from the same source, as a second opinion on how many
    // picture pages to expect. It returns -1 when pdfinfo is missing, the conversion fails, or the
    // report has no "Pages:" line.
    int PdfPages(const std::string& source) {
        if (!HaveTool("pdfinfo")) return -1;
        const std::string pdf = Path("reference.pdf");
        if (Convert("pdf", {"-o", pdf, source}).status != 0) return -1;
        const std::string info = Tool("pdfinfo", {pdf}).out;
        const std::size_t at = info.find("Pages:");
        // Skips the six characters of "Pages:"; std::stoi passes over the spaces that follow, so
        // "Pages:     42" gives 42.
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
    }
};

// Sends a header long enough for many pages through each picture format. Bmp has no checking tool
// here, so only its file count and pixel size are tested.
TEST_F(ConvertPicture, EveryPageOfAHeaderIsAFileItsReaderAccepts) {
    const std::string source = testing::StlAlgoHeader();
    if (source.empty()) GTEST_SKIP() << "no libstdc++ headers";
    const int expectedPages = PdfPages(source);
    struct Reader {
        const char* format;
        const char* tool;
    };
    for (const Reader& r : {Reader{"png", "pngcheck"}, Reader{"jpg", "djpeg"},
                            Reader{"svg", "xmllint"}, Reader{"bmp", nullptr}}) {
        SCOPED_TRACE(r.format);
        const std::string folder = Path(r.format);
        fs::create_directories(folder);
        // The trailing slash makes the output a folder, and the pages are expected inside it named
        // after the source: stl_algo1, stl_algo2, and so on.
        const CliResult c = Convert(r.format, {"-o", folder + "/", source});
        ASSERT_EQ(c.status, 0) << c.err;
        EXPECT_EQ(c.err, "");
        const std::vector<std::string> pages = Pages(folder, "stl_algo", r.format);
        // More than ten pages shows that the source really spans pages.
        ASSERT_GT(pages.size(), 10U);
        // Compared only when PdfPages found a count, so the test still runs without pdfinfo.
        if (expectedPages > 0) EXPECT_EQ(static_cast<int>(pages.size()), expectedPages);
        std::size_t files = 0;
        // Counting every regular file catches both stray files and a gap in the numbering, which
        // Pages would stop at without reporting.
        for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, pages.size()) << "one file a page and nothing else";
        if (r.tool != nullptr && HaveTool(r.tool)) {
            for (const std::string& page : pages) {
                // xmllint --noout only parses; djpeg decodes to /dev/null so only its exit status
                // counts; pngcheck runs with -q.
                const std::vector<std::string> args =
                    std::string(r.tool) == "xmllint" ? std::vector<std::string>{"--noout", page}
                    : std::string(r.tool) == "djpeg"
                        ? std::vector<std::string>{"-outfile", "/dev/null", page}
                        : std::vector<std::string>{"-q", page};
                const CliResult check = Tool(r.tool, args);
                EXPECT_EQ(check.status, 0) << page << ": " << check.out << check.err;
            }
        }
        // SVG has no pixel size to measure. The first and last pages together show that every page
        // has one size.
        if (std::string(r.format) != "svg" && testing::HavePythonModule("PIL")) {
            // A4 at 96 pixels per inch.
            const CliResult size = Picture({"size", pages.front(), pages.back()});
            // 210 mm is 210 / 25.4 × 96 ≈ 793.7, which rounds to 794 pixels; 297 mm gives ≈
            // 1122.5, which rounds to 1123.
            EXPECT_EQ(size.out, "794 1123\n794 1123\n") << size.err;
        }
    }
}

TEST_F(ConvertPicture, KeywordsHaveTheirColourAndTextStaysInTheTextArea) {
    LUMETRA_REQUIRE_PYTHON_MODULE("PIL", "to read the picture's pixels");
    std::string text;
    // Forty lines that each start with the keyword return give many blue pixels and still fit on
    // page 1.
    for (int i = 0; i < 40; ++i) text += "return value" + std::to_string(i) + ";\n";
    const std::string source = Write("k.cpp", text);
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        // Written as k.png or k.bmp, the first page is named k1 plus the extension, because the
        // page number goes before the extension.
        ASSERT_EQ(Convert(format, {"-o", Path(std::string("k.") + format), source}).status, 0);
        const std::string page = Path(std::string("k1.") + format);
        // The default scheme draws keywords in blue (0000FF).
        const int blue = std::stoi(Picture({"count", page, "0", "0", "255", "40"}).out);
        // More than 200 matching pixels rules out keywords drawn in the plain text colour.
        EXPECT_GT(blue, 200);
        // Text from 25 pixels in, up to the text area's right and bottom.
        std::istringstream box(Picture({"ink", page}).out);
        // Bounds of 24 rather than 25 leave one pixel of slack at the left and top edges.
        int left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(box >> left >> top >> right >> bottom);
        EXPECT_GE(left, 24);
        EXPECT_GE(top, 24);
        EXPECT_LE(right, 751);
        EXPECT_LE(bottom, 801);
    }
}

TEST_F(ConvertPicture, OptionsScaleColourAndEncode) {
    LUMETRA_REQUIRE_PYTHON_MODULE("PIL", "to read the picture's pixels");
    const std::string source = Write("o.cpp", "int x = 1;\n");
    // Twice the size.
    ASSERT_EQ(Convert("png", {"--scale", "2", "-o", Path("big.png"), source}).status, 0);
    // Twice 794 by 1123 is 1588 by 2246.
    EXPECT_EQ(Picture({"size", Path("big1.png")}).out, "1588 2246\n");
    // The background colour fills the page.
    ASSERT_EQ(Convert("png", {"--background", "#FFFFE0", "-o", Path("bg.png"), source}).status, 0);
    // Pixel 700,1100 lies near the bottom right of the page, far from the single line of text.
    // FFFFE0 reads back as 255 255 224.
    EXPECT_EQ(Picture({"pixel", Path("bg1.png"), "700", "1100"}).out, "255 255 224\n");
    ASSERT_EQ(Convert("bmp", {"--background", "clSilver", "-o", Path("bg.bmp"), source}).status, 0);
    // A colour name is accepted too, and pixel 5,5 lies outside the text area.
    EXPECT_EQ(Picture({"pixel", Path("bg1.bmp"), "5", "5"}).out, "192 192 192\n");
    if (HaveTool("pngcheck")) {
        ASSERT_EQ(Convert("png", {"--png-colors", "grey", "-o", Path("g.png"), source}).status, 0);
        EXPECT_NE(Tool("pngcheck", {Path("g1.png")}).out.find("grayscale"), std::string::npos);
    }
    // A lower quality makes a smaller file.
    ASSERT_EQ(Convert("jpg", {"--quality", "30", "-o", Path("low.jpg"), source}).status, 0);
    // Without --quality the converter uses its default, which must give a larger file than quality
    // 30.
    ASSERT_EQ(Convert("jpg", {"-o", Path("best.jpg"), source}).status, 0);
    EXPECT_LT(fs::file_size(Path("low1.jpg")), fs::file_size(Path("best1.jpg")));
}

TEST_F(ConvertPicture, SvgKeepsTextBeyondAsciiAndStaysWellFormed) {
    LUMETRA_REQUIRE_TOOL("xmllint", "to check that the pages are well-formed XML");
    const std::string source =
        Write("u.cpp", "// Привет, 中文 & <tags>\nint x; // \x01 a control character\n");
    const CliResult c = Convert("svg", {"-o", Path("u.svg"), source});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(Tool("xmllint", {"--noout", Path("u1.svg")}).status, 0);
    // The text as an XML reader reads it back.
    // (Runs of other faces, such as the CJK one, are elements of their own.)
    const CliResult text = Tool("xmllint", {"--xpath", "string(/*)", Path("u1.svg")});
    std::string read;
    std::copy_if(text.out.begin(), text.out.end(), std::back_inserter(read),
                 [](char ch) { return ch != ' ' && ch != '\n'; });
    // Finding & and < as text shows that they were escaped, not written raw.
    EXPECT_NE(read.find("Привет,中文&<tags>"), std::string::npos) << text.out;
    // Every byte of the file is ASCII: the rest are character references.
    const std::string bytes = ReadFile(Path("u1.svg"));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }));
    // When rsvg-convert is installed, the page must also render to a PNG, not just parse.
    if (HaveTool("rsvg-convert")) {
        EXPECT_EQ(Tool("rsvg-convert", {Path("u1.svg"), "-o", Path("u.png")}).status, 0);
    }
}

// Without -o, each source gets its pages in the same folder, named by its stem and a page number:
// a.cpp gives a1.png and b.h gives b1.png.
TEST_F(ConvertPicture, BatchPutsThePageNumberBeforeTheExtension) {
    const std::string a = Write("a.cpp", "int a;\n");
    const std::string b = Write("b.h", "int b;\n");
    for (const char* format : {"png", "svg"}) {
        SCOPED_TRACE(format);
        const CliResult r = Convert(format, {a, b});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(Path(std::string("a1.") + format)));
        EXPECT_TRUE(fs::exists(Path(std::string("b1.") + format)));
        // A one-line source fills one page, so no second page may appear.
        EXPECT_FALSE(fs::exists(Path(std::string("a2.") + format)));
    }
}

TEST_F(ConvertPicture, WrongOptionsAreUsageErrors) {
    const std::string source = Write("x.cpp", "int x;\n");
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* message;
    };
    // Out-of-range values, unknown colours, and options given to a format they don't belong to
    // must each fail as usage errors. Several messages are given only in part.
    const Case cases[] = {
        {"png", {"--scale", "0"}, "--scale needs a number from 0.1 to 10, not \"0\""},
        {"png", {"--scale", "11"}, "--scale needs a number from 0.1 to 10"},
        {"jpg", {"--quality", "0"}, "--quality needs a whole number from 1 to 100, not \"0\""},
        {"jpg", {"--quality", "101"}, "--quality needs a whole number from 1 to 100, not \"101\""},
        {"png", {"--background", "mauve-ish"}, "--background needs #RRGGBB or a colour name"},
        {"svg", {"--scale", "2"}, "--scale is for --to png, jpg or bmp, not --to svg"},
        {"png", {"--quality", "50"}, "--quality is for --to jpg, not --to png"},
        {"pdf", {"--png-colors", "grey"}, "--png-colors is for --to png, not --to pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        args.push_back(source);
        ExpectUsageError(c.format, args, c.message);
    }
}

}  // namespace
}  // namespace lumetra
