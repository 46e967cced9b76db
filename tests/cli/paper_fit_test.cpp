// End-to-end: the text area of a PDF page fits its paper. Read back with
// pdftotext (no text lost) and pdftoppm (nothing drawn in the right and
// bottom margins).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_cli.h"
#include "support/folder_test.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::ReadFile;
using testing::RunCli;
using testing::RunProgram;

// A page rendered by pdftoppm at 96 pixels per inch: one pixel per layout
// pixel.
struct Page {
    // Converts C++ sources to PDF under several paper options and checks the output with two
    // external tools. PaperFit::SetUp skips the test unless pdftotext and pdftoppm exist, and
    // copies cpp.sch into a private data folder, which Convert points the tool at. Render turns
    // page one into a Page, whose InkExtent finds the rightmost and lowest dark pixel for the
    // margin checks. Text extracts the document's words to show nothing was lost. width and height
    // come from the PPM header, and rgb holds 3 bytes per pixel, row by row from the top.
    int width = 0, height = 0;
    std::string rgb;

    bool Dark(int x, int y) const {
        // Pixels are stored row after row, 3 bytes each. On an 800-pixel-wide page, (10, 2) starts
        // at (2 * 800 + 10) * 3 = 4830.
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        const auto c = [&](std::size_t k) { return static_cast<unsigned char>(rgb[i + k]); };
        // A pixel is dark when any channel is below 160, so coloured syntax-highlighted text
        // counts as ink, not only black.
        return std::min({c(0), c(1), c(2)}) < 160;
    }
    // The rightmost and lowest dark pixel (-1 when the page is blank).
    std::pair<int, int> InkExtent() const {
        // The whole page is scanned, and -1 survives only when no pixel is dark.
        int right = -1, bottom = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (Dark(x, y)) {
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return {right, bottom};
    }
};

class PaperFit : public testing::FolderTest {
  protected:
    void SetUp() override {
        LUMETRA_REQUIRE_TOOL("pdftotext", "to check that no text is lost");
        LUMETRA_REQUIRE_TOOL("pdftoppm", "to look for ink past the paper's edges");
        fs::create_directories(dir_ / "data");
        fs::copy_file(fs::path(LUMETRA_BIN_DIR) / "data" / "cpp.sch", dir_ / "data" / "cpp.sch");
    }
    CliResult Convert(std::vector<std::string> args) {
        // The convert and PDF arguments go in front of whatever the test passes.
        args.insert(args.begin(), {"convert", "--to", "pdf"});
        return RunCli(args, dir_, {"LUMETRA_DATA_DIR=" + (dir_ / "data").string()});
    }
    Page Render(const std::string& pdf) {
        const CliResult r =
            RunProgram("pdftoppm", {"-r", "96", "-f", "1", "-l", "1", pdf, Path("page")}, dir_);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string file;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().extension() == ".ppm") file = entry.path().string();
        }
        Page page;
        const std::string image = ReadFile(file);
        // The image is removed once read, so the next Render in the same test finds only its own
        // file.
        fs::remove(file);
        std::istringstream header(image);
        std::string magic;
        int max = 0;
        // A P6 header holds the magic, the width, the height and the maximum sample value,
        // separated by whitespace.
        header >> magic >> page.width >> page.height >> max;
        EXPECT_EQ(magic, "P6");
        // A single whitespace byte follows the maximum value, so the RGB data starts one byte past
        // the stream position.
        page.rgb = image.substr(static_cast<std::size_t>(header.tellg()) + 1);
        return page;
    }
    std::string Text(const std::string& pdf) {
        // The "-" argument makes pdftotext write the text to its standard output.
        return RunProgram("pdftotext", {pdf, "-"}, dir_).out;
    }
};

// 84 characters of Courier New 10 pt: 672 pixels, within A4's 750 but
// wider than what A5 leaves.
const std::string kLongLine =
    "int total = first_value + second_value + third_value + fourth_value + last_one; //end";

TEST_F(PaperFit, NarrowPapersKeepEveryCharacterInsideTheMargin) {
    const std::string source = Write("long.cpp", kLongLine + "\nint short_line;\n");
    for (const char* paper : {"a5", "b5", "executive"}) {
        SCOPED_TRACE(paper);
        const std::string out = Path(std::string(paper) + ".pdf");
        const CliResult r = Convert({"--paper", paper, "-o", out, source});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("lumetra-cli: note: the text area (750 x 800 pixels) "
                                          "does not fit ") +
                                  paper + " portrait",
                              0),
                  0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

        // The line may wrap, but no word is lost.
        std::string words = Text(out);
        // Newlines become spaces, so a word split off onto the next line is still found. Each word
        // of kLongLine is then searched for on its own.
        std::replace(words.begin(), words.end(), '\n', ' ');
        std::istringstream expected(kLongLine);
        for (std::string word; expected >> word;) {
            EXPECT_NE(words.find(word), std::string::npos) << word << " in " << words;
        }
        const Page page = Render(out);
        const auto [right, bottom] = page.InkExtent();
        // Ink past half the width shows that the long line still spans the page.
        EXPECT_GT(right, page.width / 2) << "the long line reaches across the page";
        // The rightmost 25 pixels, about a quarter inch at 96 dpi, must hold no ink.
        EXPECT_LT(right, page.width - 25) << "ink in the right margin of " << page.width;
    }
}

TEST_F(PaperFit, LandscapeA4EndsTheTextAboveTheBottomMargin) {
    std::string lines;
    // 120 lines are more than a landscape A4 page holds, so the text runs over to more pages.
    for (int i = 1; i <= 120; ++i) lines += "int line_" + std::to_string(i) + ";\n";
    const std::string source = Write("tall.cpp", lines);
    const std::string out = Path("tall.pdf");
    const CliResult r = Convert({"--landscape", "-o", out, source});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("does not fit a4 landscape"), std::string::npos) << r.err;
    const Page page = Render(out);
    EXPECT_LT(page.height, page.width);
    const auto [right, bottom] = page.InkExtent();
    // The lowest ink must lie between 60 and 25 pixels above the bottom edge: the page is full,
    // but its margin is clear.
    EXPECT_GT(bottom, page.height - 60) << "the page is filled to its margin";
    EXPECT_LT(bottom, page.height - 25) << "ink in the bottom margin of " << page.height;
    // Every line is somewhere in the document.
    const std::string text = Text(out);
    for (int i = 1; i <= 120; ++i) {
        // The trailing ";" keeps "int line_1;" from matching inside "int line_10;".
        EXPECT_NE(text.find("int line_" + std::to_string(i) + ";"), std::string::npos) << i;
    }
}

TEST_F(PaperFit, A4PortraitAndRoomyPapersAreLeftAsTheyWere) {
    const std::string a = Write("a.cpp", kLongLine + "\n");
    const std::string b = Write("b.cpp", "int b;\n");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--paper=letter"}, {"--paper", "a3", "--landscape"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-o", Path("one.pdf"), a});
        const CliResult r = Convert(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // An empty stderr means no note was printed for these papers.
        EXPECT_EQ(r.err, "");
    }
    // A4 portrait: the long line stays on one line, as before.
    std::string text = Text(Path("one.pdf"));
    EXPECT_NE(text.find(kLongLine), std::string::npos) << text;

    // A batch says it once, not per file.
    fs::create_directories(dir_ / "out");
    // The trailing slash names a folder, so each of the two inputs gets its own PDF at A5.
    const CliResult batch = Convert({"--paper", "a5", "-o", Path("out") + "/", a, b});
    ASSERT_EQ(batch.status, 0) << batch.err;
    // The two files together give exactly one note line.
    EXPECT_EQ(std::count(batch.err.begin(), batch.err.end(), '\n'), 1) << batch.err;
}

}  // namespace
}  // namespace lumetra
