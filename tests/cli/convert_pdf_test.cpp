// End-to-end tests of `lumetra-cli convert --to pdf`, read back by qpdf and
// poppler: structure, text line for line as the editor indents it, fonts,
// colours, encryption and text beyond Windows-1252.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "export/tab_stops.h"
#include "run_cli.h"
#include "support/folder_test.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::ReadFile;
using testing::RunCli;
using testing::RunProgram;

std::vector<std::string> NonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // pdftotext puts a form feed between pages.
        if (!line.empty() && line.front() == '\f') line.erase(0, 1);
        const std::size_t end = line.find_last_not_of(" \r");
        if (end == std::string::npos) continue;
        lines.push_back(line.substr(0, end + 1));
    }
    return lines;
}

std::size_t Indent(const std::string& line) {
    return line.find_first_not_of(' ');
}

// The source as the editor shows it: tabs by the editor's stops "9,17".
std::vector<std::string> EditorLines(const std::string& path) {
    const exporting::TabStops stops("9,17");
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line, display, attrs;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        exporting::ExpandTabs(line, {}, stops, display, attrs);
        const std::size_t end = display.find_last_not_of(' ');
        if (end == std::string::npos) continue;
        lines.push_back(display.substr(0, end + 1));
    }
    return lines;
}

class ConvertPdf : public testing::FolderTest {
  protected:
    void SetUp() override {
        LUMETRA_REQUIRE_TOOL("qpdf", "to check the files' structure");
        LUMETRA_REQUIRE_TOOL("pdftotext", "to read the text back");
        LUMETRA_REQUIRE_TOOL("pdffonts", "to list the embedded fonts");
        LUMETRA_REQUIRE_TOOL("pdftoppm", "to draw the pages");
        fs::create_directories(dir_ / "data");
        const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
        for (const char* name : {"cpp.sch", "html.sch"}) {
            fs::copy_file(shipped / name, dir_ / "data" / name);
        }
    }

    CliResult Convert(std::vector<std::string> args) {
        args.insert(args.begin(), {"convert", "--to", "pdf"});
        return RunCli(args, dir_, {"LUMETRA_DATA_DIR=" + (dir_ / "data").string()});
    }
    CliResult Tool(const std::string& exe, const std::vector<std::string>& args) {
        return RunProgram(exe, args, dir_);
    }
    void ExpectValid(const std::string& pdf, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = extra;
        args.insert(args.begin(), "--check");
        args.push_back(pdf);
        const CliResult r = Tool("qpdf", args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("No syntax or stream encoding errors"), std::string::npos) << r.out;
    }
};

TEST_F(ConvertPdf, SystemHeadersComeBackLineForLine) {
    std::vector<std::string> sources;
    if (const std::string stl = testing::StlAlgoHeader(); !stl.empty()) sources.push_back(stl);
    for (const char* h : {"/usr/include/stdio.h", "/usr/include/zlib.h"}) {
        if (fs::exists(h)) sources.push_back(h);
    }
    ASSERT_FALSE(sources.empty());
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const std::string out = Path(fs::path(source).stem().string() + ".pdf");
        const CliResult r = Convert({"-o", out, source});
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectValid(out);
        // Courier New 10 pt is 6 points a character: read the pages on that
        // grid, so columns count from the page's edge and not from each
        // page's leftmost text.
        const CliResult text = Tool("pdftotext", {"-layout", "-fixed", "6", out, "-"});
        ASSERT_EQ(text.status, 0);
        const std::vector<std::string> expected = EditorLines(source);
        const std::vector<std::string> got = NonEmptyLines(text.out);
        ASSERT_EQ(got.size(), expected.size());
        // The page's text starts 25 pixels (three 6-point columns) in.
        std::size_t margin = std::string::npos;
        for (const std::string& line : got) margin = std::min(margin, Indent(line));
        int mismatches = 0;
        for (std::size_t i = 0; i < expected.size() && mismatches < 5; ++i) {
            if (got[i].substr(std::min(margin, got[i].size())) != expected[i]) {
                ++mismatches;
                ADD_FAILURE() << "line " << i + 1 << "\n  source: [" << expected[i]
                              << "]\n  pdf:    [" << got[i] << "]";
            }
        }
    }
}

TEST_F(ConvertPdf, FontsAsChosen) {
    const std::string source = Write("a.cpp", "int main() { return 0; } // done\n");
    const struct {
        const char* mode;
        const char* emb;
        const char* sub;
    } cases[] = {{"none", "no", "no"}, {"full", "yes", "no"}, {"subset", "yes", "yes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string out = Path(std::string("fonts-") + c.mode + ".pdf");
        ASSERT_EQ(Convert({"--embed-fonts", c.mode, "-o", out, source}).status, 0);
        ExpectValid(out);
        const CliResult fonts = Tool("pdffonts", {out});
        // name type encoding emb sub uni object
        const std::regex row(std::string("\\n\\S+ +TrueType +WinAnsi +") + c.emb + " +" + c.sub +
                             " ");
        EXPECT_TRUE(std::regex_search(fonts.out, row)) << fonts.out;
        const CliResult text = Tool("pdftotext", {out, "-"});
        EXPECT_NE(text.out.find("int main() { return 0; } // done"), std::string::npos) << text.out;
    }
}

TEST_F(ConvertPdf, KeywordsInTheirColour) {
    // The scheme colours keywords; the glyph pixels of "while" must carry
    // that colour, those of the plain identifier must not.
    const std::string source = Write("k.cpp", "while\nwhile\nwhile\nidentifier_plain_text\n");
    const std::string out = Path("k.pdf");
    ASSERT_EQ(Convert({"-o", out, source}).status, 0);
    ASSERT_EQ(Tool("pdftoppm", {"-r", "96", "-png", "-f", "1", "-l", "1", out, Path("k")}).status,
              0);
    const CliResult ppm = Tool("pdftoppm", {"-r", "96", "-f", "1", "-l", "1", out, Path("kp")});
    ASSERT_EQ(ppm.status, 0);
    const std::string image = ReadFile(Path("kp-1.ppm"));
    ASSERT_EQ(image.substr(0, 2), "P6");
    std::istringstream header(image);
    std::string magic;
    int w = 0, h = 0, max = 0;
    header >> magic >> w >> h >> max;
    const std::size_t data = static_cast<std::size_t>(header.tellg()) + 1;
    auto pixel = [&](int x, int y) {
        const std::size_t i = data + (static_cast<std::size_t>(y) * w + x) * 3;
        return std::array<int, 3>{static_cast<unsigned char>(image[i]),
                                  static_cast<unsigned char>(image[i + 1]),
                                  static_cast<unsigned char>(image[i + 2])};
    };
    // Count coloured (not grey) pixels in the first line's band and in the
    // last line's band; the text starts at (25, 25) pixels.
    auto colouredIn = [&](int top, int bottom) {
        int coloured = 0, dark = 0;
        for (int y = top; y < bottom && y < h; ++y) {
            for (int x = 25; x < 300 && x < w; ++x) {
                const auto p = pixel(x, y);
                const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
                if (hi - lo > 60) ++coloured;
                if (hi < 128) ++dark;
            }
        }
        return std::pair(coloured, dark);
    };
    const auto [keywordColoured, keywordDark] = colouredIn(25, 40);
    EXPECT_GT(keywordColoured, 10);
    const auto [plainColoured, plainDark] = colouredIn(25 + 3 * 15, 25 + 4 * 15);
    EXPECT_EQ(plainColoured, 0);
    EXPECT_GT(plainDark, 10);
}

TEST_F(ConvertPdf, EncryptedWithPasswords) {
    const std::string source = Write("s.cpp", "int secret = 42; // the answer\n");
    Write("user.txt", "open sesame\n");
    Write("owner.txt", "the owner\n");
    for (const char* bits : {"40", "128"}) {
        SCOPED_TRACE(bits);
        const std::string out = Path(std::string("s") + bits + ".pdf");
        const CliResult r = Convert({"--encrypt", bits, "--user-password-file", Path("user.txt"),
                                     "--owner-password-file", Path("owner.txt"), "--allow",
                                     "print,copy", "-o", out, source});
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectValid(out, {"--password=open sesame"});
        const CliResult open = Tool("pdftotext", {"-upw", "open sesame", out, "-"});
        EXPECT_EQ(open.status, 0);
        EXPECT_NE(open.out.find("int secret = 42; // the answer"), std::string::npos) << open.out;
        const CliResult refused = Tool("pdftotext", {out, "-"});
        EXPECT_NE(refused.status, 0);
        EXPECT_EQ(refused.out.find("secret"), std::string::npos);
        const CliResult owner = Tool("pdftotext", {"-opw", "the owner", out, "-"});
        EXPECT_NE(owner.out.find("int secret"), std::string::npos);
        // The plain text is nowhere in the file.
        EXPECT_EQ(ReadFile(out).find("secret"), std::string::npos);
        const CliResult info = Tool("qpdf", {"--show-encryption", "--password=open sesame", out});
        EXPECT_NE(info.out.find(std::string("R = ") + (bits[0] == '4' ? "2" : "3")),
                  std::string::npos)
            << info.out;
    }
}

TEST_F(ConvertPdf, TextBeyondWindows1252CopiesOutRight) {
    const std::string comment = "// Привет, мир → “quotes” ü";
    const std::string source = Write("u.cpp", "int x; " + comment + "\nint y;\n");
    const std::string out = Path("u.pdf");
    ASSERT_EQ(Convert({"-o", out, source}).status, 0);
    ExpectValid(out);
    const CliResult text = Tool("pdftotext", {out, "-"});
    EXPECT_NE(text.out.find("Привет, мир → “quotes” ü"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("int y;"), std::string::npos);
    const CliResult fonts = Tool("pdffonts", {out});
    EXPECT_NE(fonts.out.find("Identity-H"), std::string::npos) << fonts.out;
}

TEST_F(ConvertPdf, CharactersTheFontLacksComeFromLinkedFaces) {
    // Courier New has the Cyrillic, the dash and the accent, not the CJK,
    // the check mark or the emoji; U+10FFFD no installed face has.
    const std::string comment = "// Привет мир — 日本語 ✓ 😀 café";
    const std::string nobody = "x\xF4\x8F\xBF\xBDy";
    const std::string source =
        Write("l.cpp", "int 日本語;\n" + comment + "\nconst char* s = \"" + nobody + "\";\n");
    const std::string out = Path("l.pdf");
    ASSERT_EQ(Convert({"--embed-fonts", "subset", "-o", out, source}).status, 0);
    ExpectValid(out);
    const CliResult text = Tool("pdftotext", {out, "-"});
    EXPECT_NE(text.out.find(comment), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(nobody), std::string::npos) << text.out;

    // The linked faces are fonts of their own, embedded like the rest.
    const CliResult fonts = Tool("pdffonts", {out});
    std::set<std::string> faces;
    std::istringstream rows(fonts.out);
    std::string row;
    for (int i = 0; std::getline(rows, row); ++i) {
        if (i < 2) continue;  // the header
        std::string name = row.substr(0, row.find(' '));
        name = name.substr(name.find('+') + 1);
        faces.insert(name.substr(0, name.find(',')));
        EXPECT_NE(row.find(" yes yes "), std::string::npos) << row;
    }
    faces.erase("CourierNew");
    EXPECT_GE(faces.size(), 2u) << fonts.out;

    // The ideographs are drawn: ink where they stand on the first line (from
    // 4 characters of 8 pixels, 25 pixels in, to the ";" three ideographs
    // further), where without them the line would have ended.
    ASSERT_EQ(Tool("pdftoppm", {"-r", "96", "-f", "1", "-l", "1", out, Path("lp")}).status, 0);
    const std::string image = ReadFile(Path("lp-1.ppm"));
    std::istringstream header(image);
    std::string magic;
    int w = 0, h = 0, max = 0;
    header >> magic >> w >> h >> max;
    ASSERT_EQ(magic, "P6");
    const std::size_t data = static_cast<std::size_t>(header.tellg()) + 1;
    int ink = 0;
    for (int y = 25; y < 42 && y < h; ++y) {
        for (int x = 25 + 6 * 8; x < 25 + 4 * 8 + 36 && x < w; ++x) {
            const std::size_t i = data + (static_cast<std::size_t>(y) * w + x) * 3;
            if (static_cast<unsigned char>(image[i]) < 200) ++ink;
        }
    }
    EXPECT_GT(ink, 20);
}

TEST_F(ConvertPdf, OptionsAndErrors) {
    const std::string source = Write("o.cpp", "int o;\n");
    // Paper and orientation reach the page size.
    ASSERT_EQ(Convert({"--paper", "letter", "--landscape", "--title", "Über", "--compress", "none",
                       "-o", Path("o.pdf"), source})
                  .status,
              0);
    const CliResult info = Tool("pdfinfo", {Path("o.pdf")});
    EXPECT_NE(info.out.find("792 x 612 pts"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Title:           Über"), std::string::npos) << info.out;
    EXPECT_NE(ReadFile(Path("o.pdf")).find("[(int)"), std::string::npos);  // uncompressed

    const struct {
        std::vector<std::string> args;
        const char* message;
    } errors[] = {
        {{"--embed-fonts", "some", source},
         "--embed-fonts needs one of none, full or subset, not \"some\""},
        {{"--compress", "zip", source},
         "--compress needs one of none, fast, normal or max, not \"zip\""},
        {{"--paper", "a9", source},
         "--paper needs one of a4, a3, a5, b4, b5, letter, legal, executive or tabloid, not "
         "\"a9\""},
        {{"--encrypt", "56", source}, "--encrypt needs 40 or 128, not \"56\""},
        {{"--user-password-file", Path("x"), source},
         "--user-password-file needs --encrypt 40 or --encrypt 128"},
        {{"--encrypt", "40", "--user-password-file", Path("missing.txt"), source},
         "cannot read the password file"},
        {{"--encrypt", "40", "--allow", "print,fly", source},
         "--allow needs a comma-separated list of print, modify, copy, annotate, fill, "
         "accessibility, assemble, high-res-print, all or none, not \"fly\""},
        {{"--text-width", "0", source}, "--text-width needs a whole number"},
    };
    for (const auto& e : errors) {
        const CliResult r = Convert(e.args);
        EXPECT_EQ(r.status, 2) << e.message;
        EXPECT_EQ(r.err.rfind(std::string("lumetra-cli: ") + e.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
    // PDF options with another format are refused.
    const CliResult html = RunCli({"convert", "--to", "html", "--embed-fonts", "full", source},
                                  dir_, {"LUMETRA_DATA_DIR=" + (dir_ / "data").string()});
    EXPECT_EQ(html.status, 2);
}

TEST_F(ConvertPdf, BatchNamingAndEmptyFiles) {
    const std::string a = Write("Main.CPP", "int a;\n");
    const std::string b = Write("util.h", "int b;\n");
    const std::string empty = Write("empty.c", "");
    const CliResult r = Convert({a, b, empty});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(Path("Main.pdf")));
    EXPECT_TRUE(fs::exists(Path("util.pdf")));
    EXPECT_FALSE(fs::exists(Path("empty.pdf")));
    EXPECT_NE(r.err.find("the file is empty"), std::string::npos);
    // The work file is gone.
    EXPECT_FALSE(fs::exists(dir_ / "data" / "Printer" / "print.rtf"));
    // -o names the file exactly, as for every format: an extension of its
    // own is kept (replacing it could overwrite another file), a name
    // without one gets the format's.
    ASSERT_EQ(Convert({"-o", Path("named.txt"), a}).status, 0);
    EXPECT_TRUE(fs::exists(Path("named.txt")));
    EXPECT_FALSE(fs::exists(Path("named.pdf")));
    ASSERT_EQ(Convert({"-o", Path("bare"), a}).status, 0);
    EXPECT_TRUE(fs::exists(Path("bare.pdf")));
    // An output that cannot be created fails without leaving anything.
    const CliResult bad = Convert({"-o", Path("no/such/dir/x.pdf"), a});
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(fs::exists(Path("no")));
}

// The words poppler reads from a page, with their boxes in points.
struct Word {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

std::vector<Word> Words(const std::string& bboxHtml) {
    static const std::regex word(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
        "yMax=\"([-0-9.]+)\">([^<]*)</word>");
    std::vector<Word> words;
    for (std::sregex_iterator it(bboxHtml.begin(), bboxHtml.end(), word), end; it != end; ++it) {
        const std::smatch& m = *it;
        words.push_back({m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()),
                         std::stod(m[3].str()), std::stod(m[4].str())});
    }
    return words;
}

const Word* FindWord(const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words) {
        if (w.text == text) return &w;
    }
    return nullptr;
}

TEST_F(ConvertPdf, TextBeyondWindows1252IsEmbeddedAsASubset) {
    // Readers that substitute nothing show a composite font only from its
    // program: it goes in whatever --embed-fonts says, as a subset, while
    // the Western fonts follow the option.
    const std::string source = Write("c.cpp", "int x; // Привет, мир → ü\n");
    const struct {
        const char* mode;
        const char* simple;  // emb and sub of the WinAnsi fonts
    } cases[] = {{"none", "no +no"}, {"full", "yes +no"}, {"subset", "yes +yes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string out = Path(std::string("c-") + c.mode + ".pdf");
        ASSERT_EQ(Convert({"--embed-fonts", c.mode, "-o", out, source}).status, 0);
        ExpectValid(out);
        const CliResult fonts = Tool("pdffonts", {out});
        EXPECT_TRUE(std::regex_search(
            fonts.out, std::regex("\\n[A-Z]{6}\\+\\S+ +CID TrueType +Identity-H +yes +yes +yes ")))
            << fonts.out;
        EXPECT_TRUE(std::regex_search(
            fonts.out, std::regex(std::string("\\n\\S+ +TrueType +WinAnsi +") + c.simple + " ")))
            << fonts.out;
        const CliResult text = Tool("pdftotext", {out, "-"});
        EXPECT_NE(text.out.find("int x; // Привет, мир → ü"), std::string::npos) << text.out;
        // The glyphs stand on the line's 6-point grid: the font's widths are
        // the advances the text was laid out with.
        const std::vector<Word> words = Words(Tool("pdftotext", {"-bbox", out, "-"}).out);
        const Word* hello = FindWord(words, "Привет,");
        const Word* world = FindWord(words, "мир");
        ASSERT_TRUE(hello && world) << text.out;
        EXPECT_NEAR(hello->xMax - hello->xMin, 7 * 6.0, 0.01);
        EXPECT_NEAR(world->xMin - hello->xMin, 8 * 6.0, 0.01);
        EXPECT_NEAR(world->xMax - world->xMin, 3 * 6.0, 0.01);
    }
    // A subset, not the whole face (about 180 KB for this one).
    EXPECT_LT(fs::file_size(Path("c-none.pdf")), 30000u);
}

// A PPM page from pdftoppm.
struct Pixmap {
    int width = 0, height = 0;
    std::string data;
    std::size_t start = 0;

    explicit Pixmap(std::string image) : data(std::move(image)) {
        std::istringstream header(data);
        std::string magic;
        int max = 0;
        header >> magic >> width >> height >> max;
        start = static_cast<std::size_t>(header.tellg()) + 1;
    }
    bool Dark(int x, int y) const {
        const std::size_t i = start + (static_cast<std::size_t>(y) * width + x) * 3;
        int sum = 0;
        for (int k = 0; k < 3; ++k) sum += static_cast<unsigned char>(data[i + k]);
        return sum < 3 * 160;
    }
    // The lowest row between top and bottom with a dark pixel in x0..x1.
    int LowestInk(int x0, int x1, int top, int bottom) const {
        for (int y = std::min(bottom, height - 1); y >= top; --y) {
            for (int x = x0; x <= x1 && x < width; ++x) {
                if (Dark(x, y)) return y;
            }
        }
        return -1;
    }
};

TEST_F(ConvertPdf, BoldAndPlainRunsShareTheBaseline) {
    // Keywords are bold in the default scheme. None of the words measured
    // has a descender, so the lowest ink of each is the baseline.
    const std::string source = Write("b.c", "int main(void) {\n    return sizeof(int);\n}\n");
    const std::string out = Path("b.pdf");
    ASSERT_EQ(Convert({"-o", out, source}).status, 0);
    const std::vector<Word> words = Words(Tool("pdftotext", {"-bbox", out, "-"}).out);
    ASSERT_EQ(Tool("pdftoppm", {"-r", "150", "-f", "1", "-l", "1", out, Path("b")}).status, 0);
    const Pixmap page(ReadFile(Path("b-1.ppm")));
    ASSERT_EQ(page.data.substr(0, 2), "P6");
    auto baseline = [&](const std::string& word, std::size_t chars) {
        // The first `chars` characters of the word poppler reads (it may
        // join runs that sit on one line into one word).
        for (const Word& w : words) {
            if (w.text.rfind(word, 0) != 0) continue;
            const double scale = 150 / 72.0;
            const double perChar = (w.xMax - w.xMin) / static_cast<double>(w.text.size());
            const int x0 = static_cast<int>(w.xMin * scale) + 1;
            const int x1 = static_cast<int>((w.xMin + perChar * chars) * scale) - 1;
            return page.LowestInk(x0, x1, static_cast<int>(w.yMin * scale),
                                  static_cast<int>(w.yMax * scale) + 4);
        }
        ADD_FAILURE() << "no word " << word;
        return -1;
    };
    // int (bold) and main (plain); return (bold) and sizeof (bold), int.
    const int first = baseline("int", 3);
    EXPECT_GT(first, 0);
    EXPECT_EQ(baseline("main", 4), first);
    const int second = baseline("return", 6);
    EXPECT_GT(second, first);
    EXPECT_EQ(baseline("sizeof", 6), second);
    // The text positions say the same: words of one line (lines are 11.25
    // points apart) have one box.
    for (const Word& a : words) {
        for (const Word& b : words) {
            if (std::abs(a.yMin - b.yMin) < 3) {
                EXPECT_NEAR(a.yMax, b.yMax, 0.01) << a.text << " / " << b.text;
            }
        }
    }
}

TEST_F(ConvertPdf, PagesDoNotDependOnTheScreensPixelsPerInch) {
    const std::string source =
        Write("p.c",
              "#include <stdio.h>\n/* Привет */\nint main(void) {\n"
              "    printf(\"%d\\n\", 42); // answer\n    return sizeof(int);\n}\n");
    std::string mediaBox;
    std::vector<Word> reference;
    for (const char* ppi : {"96", "120", "144"}) {
        SCOPED_TRACE(std::string("LUMETRA_PPI=") + ppi);
        const std::string out = Path(std::string("p") + ppi + ".pdf");
        const CliResult r = RunCli(
            {"convert", "--to", "pdf", "-o", out, source}, dir_,
            {"LUMETRA_DATA_DIR=" + (dir_ / "data").string(), std::string("LUMETRA_PPI=") + ppi});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string info = Tool("pdfinfo", {out}).out;
        const std::string size = info.substr(info.find("Page size:"), 40);
        if (mediaBox.empty()) mediaBox = size;
        EXPECT_EQ(size, mediaBox);
        // Glyph positions and sizes on the page.
        std::vector<Word> words = Words(Tool("pdftotext", {"-bbox", out, "-"}).out);
        ASSERT_EQ(words.size(), 15u);
        if (reference.empty()) reference = words;
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i].text, reference[i].text);
            EXPECT_NEAR(words[i].xMin, reference[i].xMin, 0.01) << words[i].text;
            EXPECT_NEAR(words[i].xMax, reference[i].xMax, 0.01) << words[i].text;
            EXPECT_NEAR(words[i].yMin, reference[i].yMin, 0.01) << words[i].text;
            EXPECT_NEAR(words[i].yMax, reference[i].yMax, 0.01) << words[i].text;
        }
    }
    // 10-point Courier New: 6 points a character, lines 11.25 points apart.
    ASSERT_EQ(reference.size(), 15u);
    EXPECT_NEAR(reference[5].xMax - reference[5].xMin, 3 * 6.0, 0.01);     // int
    EXPECT_NEAR(reference[13].yMin - reference[5].yMin, 2 * 11.25, 0.01);  // return
    // The text area starts 25 pixels at 96 per inch (18.75 points) from the
    // paper's left edge.
    EXPECT_NEAR(reference[0].xMin, 18.75, 0.01);
}

}  // namespace
}  // namespace lumetra
