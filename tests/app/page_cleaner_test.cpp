// The in-process cleaner against the real one: every page the exporter makes
// of a corpus of real sources and of awkward ones is cleaned by both, and the
// bytes must be the same; pages of any other shape must be left to the real
// cleaner.

#include "app/export/page_cleaner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/export/batch_export.h"
#include "app/export/html_cleaner.h"
#include "export/memo.h"
#include "platform/font_desc.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/folder_test.h"
#include "syntax/parser.h"

namespace lumetra::app {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;

void Spit(const fs::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary) << text;
}

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80                 ? 1
                     : c >= 0xC2 && c <= 0xDF ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        const auto c1 = static_cast<unsigned char>(len > 1 ? s[i + 1] : 0);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
            (c == 0xF4 && c1 >= 0x90)) {
            return false;
        }
        i += len;
    }
    return true;
}

// How the exporter is driven: as the command line and the main window's
// editor do (global options, colouring), as the batch dialog's editor does
// (Tahoma, URLs marked), and without colouring in a font with every style (the
// style elements then stay open around the whole body).
enum class Walk { Editor, Batch, Plain };

// A folder with a data folder holding the shipped configuration and a link
// to the real cleaner.
class PageCleanerTest : public testing::FolderTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "pages");
        data_ = (dir_ / "data").string() + "/";
        const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
        fs::copy_file(fs::path(LUMETRA_SOURCE_DIR) / "data/tdy_config.txt",
                      dir_ / "data/tdy_config.txt");
        if (fs::exists(shipped / "tidy")) {
            fs::create_symlink(fs::canonical(shipped / "tidy"), dir_ / "data/tidy");
        }
        syntax::LoadSchemeFile(parser_, (fs::path(LUMETRA_SOURCE_DIR) / "data/cpp.sch").string());
    }

    bool HasCleaner() const { return fs::exists(dir_ / "data/tidy"); }

    // The page the exporter writes for `source`, as a file in pages/.
    std::string Export(const std::string& source, Walk walk) {
        syntax::TMemoEnvOptions options;
        syntax::TSyntaxParser batchParser(options);
        exporting::TDCMemo memo;
        if (walk == Walk::Batch) {
            syntax::LoadSchemeFile(batchParser,
                                   (fs::path(LUMETRA_SOURCE_DIR) / "data/cpp.sch").string());
            ConfigureBatchEditor(memo, batchParser);
        } else if (walk == Walk::Plain) {
            platform::FontDesc font = memo.Font();
            font.Style = platform::FontStyles::FromBits(15);  // B, I, U and S
            memo.SetUseGlobalOptions(false);
            memo.SetFont(font);
            memo.SetColorSyntax(false);
        } else {
            memo.SetSyntaxParser(&parser_);
        }
        const std::string page = (dir_ / "pages" / (std::to_string(++pages_) + ".html")).string();
        memo.LoadFromFile(source);
        memo.SaveToHTMLFile(page);
        return page;
    }

    // What the real cleaner makes of each page, in one run as the batch
    // does, and its exit status.
    std::vector<std::string> RealCleaner(const std::vector<std::string>& pages, int* status) {
        std::vector<std::string> copies;
        for (const std::string& page : pages) {
            copies.push_back(page + ".tidy");
            fs::copy_file(page, copies.back(), fs::copy_options::overwrite_existing);
        }
        // Run to its end (the tool runner's time limit is for people waiting),
        // some hundred pages a run so that a command line stays short enough.
        if (status != nullptr) *status = 0;
        for (size_t from = 0; from < copies.size(); from += 200) {
            const std::vector<std::string> part(
                copies.begin() + static_cast<std::ptrdiff_t>(from),
                copies.begin() + static_cast<std::ptrdiff_t>(std::min(from + 200, copies.size())));
            const int run = std::system(BatchCleanerCommandLine(data_, part).c_str());
            EXPECT_TRUE(WIFEXITED(run));
            if (status != nullptr) *status = std::max(*status, WEXITSTATUS(run));
        }
        fs::remove(dir_ / "data/err.txt");
        std::vector<std::string> cleaned;
        for (const std::string& copy : copies) cleaned.push_back(ReadFile(copy));
        return cleaned;
    }

    // Cleans every page both ways and compares: the page text, and the file
    // road read in chunks of `chunk` bytes. Pages of valid UTF-8 must be
    // recognised. Returns how many were.
    int CompareWithRealCleaner(const std::vector<std::string>& pages, size_t chunk) {
        int status = 0;
        const std::vector<std::string> expected = RealCleaner(pages, &status);
        EXPECT_EQ(status, 1);  // an exported page always draws warnings
        int recognised = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            const std::string raw = ReadFile(pages[i]);
            const std::optional<std::string> ours = CleanExportedPage(raw);
            if (ValidUtf8(raw)) {
                EXPECT_TRUE(ours.has_value()) << pages[i];
            }
            if (!ours) continue;
            ++recognised;
            EXPECT_TRUE(*ours == expected[i]) << pages[i] << "\n"
                                              << FirstDifference(*ours, expected[i]);
            EXPECT_TRUE(CleanExportedPageFile(pages[i], chunk)) << pages[i];
            EXPECT_TRUE(ReadFile(pages[i]) == expected[i]) << pages[i] << " (file road)";
        }
        return recognised;
    }

    static std::string FirstDifference(const std::string& a, const std::string& b) {
        const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        const size_t pos = static_cast<size_t>(at.first - a.begin());
        const size_t from = pos > 60 ? pos - 60 : 0;
        return "at byte " + std::to_string(pos) + "\n ours: " + a.substr(from, 120) +
               "\n real: " + b.substr(from, 120);
    }

    std::string Source(const std::string& name, std::string_view text) {
        const fs::path p = dir_ / "src" / name;
        fs::create_directories(p.parent_path());
        Spit(p, text);
        return p.string();
    }

    std::string data_;
    syntax::TSyntaxParser parser_;
    int pages_ = 0;
};

TEST(KnownCleanerConfig, IsTheShippedConfiguration) {
    // A change to the shipped configuration changes what the real cleaner
    // writes: the in-process rules must be checked against it again.
    EXPECT_EQ(ReadFile(fs::path(LUMETRA_SOURCE_DIR) / "data/tdy_config.txt"), KnownCleanerConfig());
}

TEST_F(PageCleanerTest, SystemHeadersCleanLikeTheRealCleaner) {
    if (!HasCleaner())
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    // The C and C++ headers up to 32 KiB (some 250 files, 2 MB) and the large
    // stl_algo.h; scripts/bench compares sqlite3.c and stl_algo.h through
    // the whole command as well.
    std::vector<fs::path> sources;
    for (const char* folder : {"/usr/include", "/usr/include/c++/12/bits"}) {
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".h" &&
                entry.file_size() > 0 &&
                (entry.file_size() < 32768 || entry.path().filename() == "stl_algo.h")) {
                sources.push_back(entry.path());
            }
        }
    }
    std::sort(sources.begin(), sources.end());
    if (sources.empty()) GTEST_SKIP() << "no system headers";
    std::vector<std::string> pages;
    for (size_t i = 0; i < sources.size(); ++i) {
        pages.push_back(Export(sources[i].string(), Walk::Editor));
        // The other two walks on a share of them.
        if (i % 8 == 0) pages.push_back(Export(sources[i].string(), Walk::Batch));
        if (i % 8 == 4) pages.push_back(Export(sources[i].string(), Walk::Plain));
    }
    const int recognised = CompareWithRealCleaner(pages, kPageChunk);
    EXPECT_GT(recognised, static_cast<int>(pages.size()) * 9 / 10);
}

TEST_F(PageCleanerTest, AwkwardSourcesCleanLikeTheRealCleaner) {
    if (!HasCleaner())
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    std::string controls;
    for (int c = 0; c < 32; ++c) {
        if (c == '\n' || c == '\r') continue;
        controls += "x";
        controls += static_cast<char>(c);
        controls += "y /* ";
        controls += static_cast<char>(c);
        controls += " */\n";
        controls += std::string(1, static_cast<char>(c)) + "\n";  // a line of one control
    }
    controls += "a\x7F b\x1B\n\f\n\f\f\n";
    std::string longLine = "int x = ";
    for (int i = 0; i < 6000; ++i) longLine += "a + \"&<b>\" - ";
    longLine += "0;\n";
    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"markup.c", "if (a < b && c > d) x = \"<p>&amp;</p>\"; // & < > \" '\n"},
        {"entities.c",
         "/* &nbsp; &lt; &amp;amp; &#38; &#x26; &copy &unknown; & ; */\nchar* s = \"&quot;\";\n"},
        {"utf8.c",
         "// caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA0nbsp \xEF\xBF\xBE \xEF\xBF\xBF "
         "\xEF\xBB\xBF \xC2\x85 \xE2\x80\xA8 \xEF\xB7\x90\nconst char* s = \"\xC2\xA0\";\n"},
        {"tabs.c", "\tint a;\n\t\tint\tb;\n  \t x;\n"},
        {"empty.c", ""},
        {"empty-lines.c", "\n\n\nint a;\n\n\n\nint b;\n\n\n"},
        {"only-empty-lines.c", "\n\n\n"},
        {"one-blank.c", " "},
        {"no-newline.c", "int a;\nint b;"},
        {"crlf.c", "int a;\r\n\r\n/* x\r\n y */\r\nint b;\r\n"},
        {"cr.c", "int a;\r\rint b;\r"},
        {"comments.c", "/* -- x -- */\n<!-- y -->\n// --> --!>\n/*\n\n  multi\n\n*/\n"},
        {"urls.c", "// see http://example.org/a?b=1&c=2 and www.example.com/x<y>\n"},
        {"blanks.c", "int   a;   \n    \n  x  \n"},
        {"long-line.c", longLine},
        {"controls.c", controls},
        {"strings.c",
         "char c = '\"'; const char* s = \"a\\\"b\\\\\"; R\"(raw \" < )\";\n#include <a>\n"},
        {"invalid-utf8.c", "// Latin-1: caf\xE9 and \x80\x9F\xFF stray\nint a;\n"},
        {"  my   file (1) [x]#~'.c", "int a;\n"},
        {"caf\xC3\xA9  d\xC3\xA9j\xC3\xA0.c", "int a;\n"},
    };
    std::vector<std::string> pages;
    for (const auto& c : cases) {
        const std::string source = Source(c.name, c.text);
        for (Walk walk : {Walk::Editor, Walk::Batch, Walk::Plain}) {
            pages.push_back(Export(source, walk));
        }
    }
    // A small chunk puts a chunk's end in every kind of place.
    CompareWithRealCleaner(pages, 7);
}

// Pages of the exporter's vocabulary in shapes its walk never makes (empty
// elements anywhere, breaks before ends of elements, deep nesting, controls
// and entities mixed): the rules must hold for every page the in-process
// cleaner takes, not only for the walk's.
std::string RandomBody(std::mt19937& rng, int depth) {
    static const char* const kText[] = {"a",    "x;",       "&nbsp;",   "&amp;",        "&lt;",
                                        "&gt;", "&quot;",   "\x01",     "\f",           "\x1B",
                                        "\x7F", "\xC3\xA9", "\xC2\xA0", "\xEF\xBF\xBE", "'"};
    static const char* const kOpen[] = {"<font face=\"Courier New\">",
                                        "<font SIZE=\"3\">",
                                        "<font color=\"#0000FF\">",
                                        "<B>",
                                        "<I>",
                                        "<U>",
                                        "<S>"};
    static const char* const kClose[] = {"</font>", "</font>", "</font>", "</B>",
                                         "</I>",    "</U>",    "</S>"};
    std::string body;
    const unsigned pieces = rng() % 5;
    for (unsigned i = 0; i < pieces; ++i) {
        const unsigned kind = rng() % 8;
        if (kind < 3) {
            for (unsigned n = rng() % 3 + 1; n > 0; --n) body += kText[rng() % std::size(kText)];
        } else if (kind < 5) {
            body += "<BR>\r\n";
        } else if (depth < 6) {
            const size_t e = rng() % std::size(kOpen);
            body += kOpen[e] + RandomBody(rng, depth + 1) + kClose[e];
        }
    }
    return body;
}

TEST_F(PageCleanerTest, RandomPagesOfTheExportersVocabularyCleanLikeTheRealCleaner) {
    if (!HasCleaner())
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    // Fixed: the same pages on every run. LUMETRA_RANDOM_SEED and
    // LUMETRA_RANDOM_PAGES explore further by hand.
    const char* seed = std::getenv("LUMETRA_RANDOM_SEED");
    const char* count = std::getenv("LUMETRA_RANDOM_PAGES");
    std::mt19937 rng(seed ? static_cast<unsigned>(std::atoi(seed)) : 20261213u);
    static const char* const kTitle[] = {"a", " ", "  ", "\xC3\xA9", ".c", "(1)", "'", "#", "/"};
    static const char* const kFace[] = {"Courier New", "Tahoma", "A B C", "x"};
    std::vector<std::string> pages;
    for (int i = 0; i < (count ? std::atoi(count) : 600); ++i) {
        std::string title = "/w/p" + std::to_string(i);
        for (unsigned n = rng() % 4; n > 0; --n) title += kTitle[rng() % std::size(kTitle)];
        const std::string page =
            "<Html><Head></Head><Title>" + title +
            "</Title><Body><font face=\"Times New Roman\">\r\n<Body BGCOLOR=\"#C0C0C0\">\r\n"
            "<font face=\"" +
            kFace[rng() % std::size(kFace)] + "\">" + RandomBody(rng, 0) +
            "</font></Body></font></Body></Html>";
        pages.push_back((dir_ / "pages" / ("random" + std::to_string(i) + ".html")).string());
        Spit(pages.back(), page);
    }
    const std::vector<std::string> expected = RealCleaner(pages, nullptr);
    int recognised = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::optional<std::string> ours = CleanExportedPage(ReadFile(pages[i]));
        if (!ours) continue;
        ++recognised;
        EXPECT_TRUE(*ours == expected[i]) << pages[i] << "\n"
                                          << FirstDifference(*ours, expected[i]);
    }
    EXPECT_GT(recognised, 300);
}

TEST_F(PageCleanerTest, PagesOfAnyOtherShapeAreLeftToTheRealCleaner) {
    if (!HasCleaner())
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    const std::string exported =
        ReadFile(Export(Source("a.c", "int a; // x\n\nb;\n"), Walk::Editor));
    ASSERT_TRUE(CleanExportedPage(exported).has_value());
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string page = exported;
        const size_t at = page.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) page.replace(at, from.size(), to);
        return page;
    };
    const std::string cleaned = *CleanExportedPage(exported);
    const std::string cases[] = {
        cleaned,                                  // an earlier run's cleaned page
        exported.substr(0, exported.size() / 2),  // cut short
        exported + "\r\n",                        // something after its end
        replaced("<Title>", "<Title>&amp;"),      // a title with markup
        replaced("#FFFFFF", "#ffffff"),           // colours in lower case
        replaced("int", "<B><B>int</B></B>"),     // nested emphasis
        replaced("int", "<p>int</p>"),            // an element the exporter never writes
        replaced("int", "int  a"),                // raw blanks
        replaced("int", "\xE9"),                  // not UTF-8
        replaced("</font></Body>", "</Body>"),    // unbalanced
        replaced("face=\"", "face=\"  "),         // a font name it has no rule for
        replaced("<BR>\r\n", "<BR>"),             // a break without its line end
    };
    std::vector<std::string> pages;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(CleanExportedPage(cases[i]).has_value()) << i;
        pages.push_back((dir_ / "pages" / ("other" + std::to_string(i) + ".html")).string());
        Spit(pages.back(), cases[i]);
        EXPECT_FALSE(CleanExportedPageFile(pages.back())) << i;
        EXPECT_EQ(ReadFile(pages.back()), cases[i]) << i;  // untouched
    }
    // The cleaning step hands them to the real cleaner with an exported page:
    // every page ends as the real cleaner makes it.
    pages.push_back(Export(Source("b.c", "int b;\n"), Walk::Editor));
    int status = 0;
    const std::vector<std::string> expected = RealCleaner(pages, &status);
    Spit(dir_ / "data/err.txt", "stale");
    const CleanerOutcome outcome = CleanPages(pages, data_);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.reportSeen);
    EXPECT_EQ(outcome.exitStatus, status);
    EXPECT_NE(outcome.report.find(pages.back() + ": exported page cleaned in process"),
              std::string::npos);
    EXPECT_NE(outcome.report.find("Tidy found"), std::string::npos);  // the real report too
    EXPECT_FALSE(fs::exists(dir_ / "data/err.txt"));
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(ReadFile(pages[i]) == expected[i]) << pages[i];
    }
}

TEST_F(PageCleanerTest, ExportedPagesAloneNeedNoExternalRun) {
    // A stand-in cleaner shows whether it was run.
    fs::remove(dir_ / "data/tidy");
    Spit(dir_ / "data/tidy",
         "#!/bin/sh\necho run >> \"$(dirname \"$0\")/ran\"\n"
         "while [ $# -gt 0 ]; do\n"
         "  if [ \"$1\" = -f ]; then echo report > \"$2\"; fi\n"
         "  shift\ndone\n");
    ::chmod((dir_ / "data/tidy").c_str(), 0755);
    const std::string a = Export(Source("a.c", "int a;\n"), Walk::Editor);
    const std::string b = Export(Source("b.c", "int b;\n"), Walk::Batch);
    Spit(dir_ / "data/err.txt", "stale");
    const CleanerOutcome outcome = CleanPages({a, b}, data_);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.reportSeen);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.report, a + ": exported page cleaned in process\n" + b +
                                  ": exported page cleaned in process\n");
    EXPECT_FALSE(fs::exists(dir_ / "data/ran"));
    EXPECT_FALSE(fs::exists(dir_ / "data/err.txt"));
    EXPECT_EQ(ReadFile(a).rfind("<!DOCTYPE html>\n", 0), 0u);

    // A configuration that is not the shipped one: the in-process rules do
    // not hold for it, so every page goes to the external cleaner.
    Spit(dir_ / "data/tdy_config.txt", std::string(KnownCleanerConfig()) + "indent: yes\n");
    const std::string c = Export(Source("c.c", "int c;\n"), Walk::Editor);
    const std::string raw = ReadFile(c);
    const CleanerOutcome external = CleanPages({c}, data_);
    EXPECT_EQ(external.report, "report\n");
    EXPECT_EQ(ReadFile(dir_ / "data/ran"), "run\n");
    EXPECT_EQ(ReadFile(c), raw);

    // Without the cleaner the pages stay as exported, as they did before the
    // in-process cleaning, and the outcome says it could not be started.
    Spit(dir_ / "data/tdy_config.txt", KnownCleanerConfig());
    fs::remove(dir_ / "data/tidy");
    const CleanerOutcome missing = CleanPages({c}, data_);
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(ReadFile(c), raw);
}

TEST_F(PageCleanerTest, TheSingleFileConversionCleansItsWorkFileInProcess) {
    if (!HasCleaner())
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    // Text typed into the editor: no document name, so an empty title.
    exporting::TDCMemo memo;
    memo.SetSyntaxParser(&parser_);
    memo.SetText("int x; // <&>\n\n\ty;\n");
    const std::string raw = (dir_ / "pages/raw.html").string();
    memo.SaveToHTMLFile(raw);
    const std::string expected = RealCleaner({raw}, nullptr)[0];
    const CleanerOutcome outcome = ConvertToHTMLWorkFile(memo, data_);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.reportSeen);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(ReadFile(dir_ / "data/tdy.html"), expected);
    EXPECT_NE(expected.find("<title></title>"), std::string::npos);
}

TEST_F(PageCleanerTest, TheFileRoadRewritesALinksTargetAndKeepsItsPermissions) {
    const std::string page = Export(Source("a.c", "int a;\n"), Walk::Editor);
    const std::string expected = *CleanExportedPage(ReadFile(page));
    ::chmod(page.c_str(), 0640);
    const fs::path link = dir_ / "link.html";
    fs::create_symlink(page, link);
    EXPECT_TRUE(CleanExportedPageFile(link.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(page), expected);
    EXPECT_EQ(fs::status(page).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "pages"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);

    // What is not a regular file is not opened at all (a FIFO would wait).
    const fs::path fifo = dir_ / "fifo.html";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(CleanExportedPageFile(fifo.string()));
    EXPECT_FALSE(CleanExportedPageFile((dir_ / "missing.html").string()));
}

// A full disk while the cleaned page is written: the page stays exactly as
// exported, the outcome says so, and the external cleaner (which rewrites
// pages in place and would cut them short unseen) does not get it.
TEST_F(PageCleanerTest, APageThatCannotBeRewrittenStaysAsExported) {
    if (!HasCleaner())
        GTEST_SKIP() << "tidy is not installed; the test needs it as the HTML cleaner";
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    const std::string page = Export(Source("big.c", text), Walk::Editor);
    const std::string exported = ReadFile(page);
    ASSERT_GT(exported.size(), 8192u);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;  // files cannot grow past this, as on a full disk
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const CleanerOutcome outcome = CleanPages({page}, data_);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(outcome.unwritten.size(), 1u);
    EXPECT_EQ(outcome.unwritten[0].first, page);
    EXPECT_FALSE(outcome.unwritten[0].second.empty());
    EXPECT_NE(outcome.report.find(page + ": left as exported"), std::string::npos)
        << outcome.report;
    EXPECT_EQ(ReadFile(page), exported);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "pages"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary left beside it
}

}  // namespace
}  // namespace lumetra::app
