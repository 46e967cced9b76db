// Rows of the hostile-case table: outputs never land on what the user has.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "hostile_case.h"

namespace lumetra::testing {
namespace {

namespace fs = std::filesystem;

// `lines` lines that name `marker`, enough for a page per 70 or so lines.
std::string SourceOf(int lines, const std::string& marker) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "int " + marker + "_" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The exporter's own page and the cleaner's differ in case and doctype.
bool WasCleaned(const std::string& page) {
    return page.starts_with("<!DOCTYPE html>") && !Contains(page, "<Html>");
}

// A page the user made by hand, which no export or cleaner may touch.
const char* const kTemplate = "<HTML><BODY><P>someone's template</BODY></HTML>\n";

std::string Owner(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
           std::to_string(st.st_mode & 07777);
}

const HostileCase kOutputCases[] = {
    // Two sources whose outputs would be one file are refused before either
    // is written.
    {"TwoSourcesWithOneOutputAreRefusedBeforeAnyIsWritten",
     [](const HostileFolder& dir) {
         dir.Write("d1/x.cpp", "int a;\n");
         dir.Write("d2/x.cpp", "int b;\n");
         dir.Write("out/keep.txt", "");
         const CliResult r =
             dir.Cli({"convert", "--to", "html", "-o", "out/", "d1/x.cpp", "d2/x.cpp"});
         EXPECT_EQ(r.status, 2) << r.err;
         EXPECT_TRUE(Contains(r.err, "d2/x.cpp")) << r.err;
         EXPECT_EQ(FilesStartingWith(dir / "out", ""), std::vector<std::string>{"keep.txt"});
     }},

    // "x.c.c" becomes "x.pdf.c" (the first ".c" is replaced), which is the
    // other source; a link named as an output is the file it names.
    {"ASourceIsNeverAnotherSourcesOutput",
     [](const HostileFolder& dir) {
         struct Case {
             std::vector<std::string> args;
             std::string victim, text;
         };
         dir.Write("x.c.c", "int a;\n");
         dir.Write("x.pdf.c", "int b;\n");
         dir.Write("a.cpp", "int c;\n");
         dir.Write("b.cpp", "int d;\n");
         fs::create_symlink("b.cpp", dir / "a.html");
         const Case cases[] = {
             {{"convert", "--to", "pdf", "x.c.c", "x.pdf.c"}, "x.pdf.c", "int b;\n"},
             {{"convert", "--to", "pdf", "-j", "1", "x.pdf.c", "x.c.c"}, "x.pdf.c", "int b;\n"},
             {{"convert", "--to", "html", "a.cpp", "b.cpp"}, "b.cpp", "int d;\n"},
             {{"convert", "--to", "pdf", "--merge", "-o", "a.cpp", "a.cpp", "b.cpp"},
              "a.cpp",
              "int c;\n"},
         };
         for (const Case& c : cases) {
             SCOPED_TRACE(c.args[2] + " " + c.args.back());
             const CliResult r = dir.Cli(c.args);
             EXPECT_EQ(r.status, 2) << r.err;
             EXPECT_TRUE(Contains(r.err, "\"" + c.victim + "\"")) << r.err;
             EXPECT_EQ(dir.Read(c.victim), c.text);
         }
         // Nothing at all was written.
         EXPECT_FALSE(fs::exists(dir / "x.pdf.pdf"));
         EXPECT_FALSE(fs::exists(dir / "b.html"));
         EXPECT_TRUE(fs::is_symlink(dir / "a.html"));
     }},

    // The same file named twice is exported once; a link of another name
    // still gets its own output.
    {"AFileNamedTwiceIsExportedOnce",
     [](const HostileFolder& dir) {
         dir.Write("a.cpp", "int a;\n");
         fs::create_symlink("a.cpp", dir / "l.cpp");
         const CliResult r =
             dir.Cli({"convert", "--to", "html", "-j", "2", "a.cpp", "./a.cpp", "l.cpp"});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(r.err, "");
         EXPECT_TRUE(WasCleaned(dir.Read("a.html")));
         EXPECT_TRUE(WasCleaned(dir.Read("l.html")));
     }},

    // src1's page 11 and src11's page 1 are both "src111": the page written
    // first stays, the later source is refused with both named.
    {"PicturePagesOfTwoSourcesNeverOverwriteEachOther",
     [](const HostileFolder& dir) {
         dir.Write("src1.cpp", SourceOf(900, "first"));
         dir.Write("src11.cpp", SourceOf(20, "second"));
         struct Case {
             const char* format;
             std::vector<std::string> order;
             const char* kept;     // the source whose page "src111" is
             const char* refused;  // the source that failed
         };
         const Case cases[] = {
             {"svg", {"src1.cpp", "src11.cpp"}, "first", "src11.cpp"},
             {"svg", {"src11.cpp", "src1.cpp"}, "second", "src1.cpp"},
             {"png", {"src1.cpp", "src11.cpp"}, nullptr, "src11.cpp"},
         };
         for (const Case& c : cases) {
             SCOPED_TRACE(std::string(c.format) + " " + c.order.front());
             fs::remove_all(dir / "out");
             fs::create_directory(dir / "out");
             std::vector<std::string> args = {"convert", "--to", c.format, "-o", "out/"};
             args.insert(args.end(), c.order.begin(), c.order.end());
             const CliResult r = dir.Cli(args);
             EXPECT_EQ(r.status, 1) << r.err;
             const std::string page = std::string("out/src111.") + c.format;
             EXPECT_TRUE(Contains(r.err, "\"" + page + "\"")) << r.err;
             EXPECT_TRUE(Contains(r.err, "from \"" + std::string(c.refused) + "\"")) << r.err;
             if (c.kept != nullptr) EXPECT_TRUE(Contains(dir.Read(page), c.kept));
         }
     }},

    // An empty or missing source writes nothing, and the page of its name
    // that someone made is not the run's to clean.
    {"TheCleanerNeverRewritesAPageThisRunDidNotWrite",
     [](const HostileFolder& dir) {
         dir.Write("empty.cpp", "");
         dir.Write("empty.html", kTemplate);
         dir.Write("gone.html", kTemplate);
         dir.Write("real.cpp", "int a;\n");
         const CliResult r =
             dir.Cli({"convert", "--to", "html", "empty.cpp", "gone.cpp", "real.cpp"});
         EXPECT_EQ(r.status, 1) << r.err;  // gone.cpp is missing
         EXPECT_EQ(dir.Read("empty.html"), kTemplate);
         EXPECT_EQ(dir.Read("gone.html"), kTemplate);
         EXPECT_TRUE(WasCleaned(dir.Read("real.html")));
     }},

    // A file the user made read-only is refused by every writer, as
    // `indent --in-place` refuses a read-only source.
    {"ReadOnlyOutputsAreRefused",
     [](const HostileFolder& dir) {
         dir.Write("x.cpp", "int a;\n");
         struct Case {
             std::vector<std::string> args;
             const char* output;
         };
         const Case cases[] = {
             {{"convert", "--to", "html", "x.cpp"}, "x.html"},
             {{"convert", "--to", "html", "--no-clean", "x.cpp"}, "x.html"},
             {{"convert", "--to", "rtf", "x.cpp"}, "x.rtf"},
             {{"convert", "--to", "pdf", "x.cpp"}, "x.pdf"},
             {{"convert", "--to", "xls", "x.cpp"}, "x.xls"},
             {{"convert", "--to", "png", "x.cpp"}, "x1.png"},
             {{"convert", "--to", "svg", "-o", "out.svg", "x.cpp"}, "out1.svg"},
             {{"indent", "-o", "y.cpp", "x.cpp"}, "y.cpp"},
         };
         for (const Case& c : cases) {
             SCOPED_TRACE(c.output);
             dir.Write(c.output, "kept");
             ::chmod((dir / c.output).c_str(), 0444);
             // The user's own file: only its mode says no.
             if (RunningAsRoot()) ASSERT_EQ(::chown((dir / c.output).c_str(), 65534, 65534), 0);
             const std::string before = Owner(dir / c.output);
             const CliResult r = dir.CliAsUser(c.args);
             EXPECT_EQ(r.status, 1) << r.err;
             EXPECT_TRUE(Contains(r.err, c.output) && Contains(r.err, "read-only")) << r.err;
             EXPECT_EQ(dir.Read(c.output), "kept");
             EXPECT_EQ(Owner(dir / c.output), before);
         }
     }},

    // Another user's file in the user's folder: renaming over it needs only
    // the folder's permission, but it is not the user's to replace.
    {"AnotherUsersOutputIsRefused",
     [](const HostileFolder& dir) {
         if (!RunningAsRoot()) GTEST_SKIP() << "needs root to make a file of another user";
         dir.Write("x.cpp", "int a;\n");
         for (const char* output : {"x.html", "x.pdf"}) {
             SCOPED_TRACE(output);
             dir.Write(output, "root's");
             ::chmod((dir / output).c_str(), 0644);
             const std::string format = fs::path(output).extension().string().substr(1);
             const CliResult r = dir.CliAsUser({"convert", "--to", format, "x.cpp"});
             EXPECT_EQ(r.status, 1) << r.err;
             EXPECT_TRUE(Contains(r.err, output) && Contains(r.err, "Permission denied")) << r.err;
             EXPECT_EQ(dir.Read(output), "root's");
             EXPECT_EQ(Owner(dir / output), "0:0 420");
         }
     }},

    // A writer of a page a file cannot put its pages into a device or a pipe,
    // and never makes names beside one.
    {"ManyPagesToASpecialFileAreRefused",
     [](const HostileFolder& dir) {
         dir.Write("x.cpp", SourceOf(200, "page"));
         ASSERT_EQ(::mkfifo((dir / "p").c_str(), 0600), 0);
         // A reader that never blocks the test: nothing must be written.
         const int reader = ::open((dir / "p").c_str(), O_RDONLY | O_NONBLOCK);
         for (const std::string& format : {std::string("png"), std::string("svg")}) {
             for (const std::string& target : {std::string("/dev/null"), dir / "p"}) {
                 SCOPED_TRACE(format + " " + target);
                 const CliResult r = dir.Cli({"convert", "--to", format, "-o", target, "x.cpp"});
                 EXPECT_EQ(r.status, 1) << r.err;
                 EXPECT_TRUE(Contains(r.err, "\"" + target + "\" writes one file")) << r.err;
                 EXPECT_FALSE(fs::exists(target + "1." + format));
             }
         }
         char byte = 0;
         EXPECT_LE(::read(reader, &byte, 1), 0);
         ::close(reader);
         EXPECT_EQ(FilesStartingWith(dir.Path(), "p"), std::vector<std::string>{"p"});
         EXPECT_TRUE(dir.Leftovers().empty());
     }},

    // /dev/stdout is written where it points: a file the shell redirected
    // to, or a pipe; never "/dev/stdout.html".
    {"StandardOutputByNameIsWrittenWhereItPoints",
     [](const HostileFolder& dir) {
         dir.Write("x.cpp", "int a; // marker\n");
         for (const char* format : {"html", "rtf", "pdf", "png", "xls"}) {
             SCOPED_TRACE(format);
             // The same moment in both runs, so a PDF's dates are the same.
             const std::vector<std::string> epoch = {"SOURCE_DATE_EPOCH=1700000000"};
             const CliResult r =
                 dir.Cli({"convert", "--to", format, "-o", "/dev/stdout", "x.cpp"}, epoch);
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_GT(r.out.size(), 100u);
             EXPECT_FALSE(fs::exists(std::string("/dev/stdout.") + format));
             const CliResult piped =
                 dir.Run("sh",
                         {"-c", std::string(LUMETRA_BIN_DIR) + "/lumetra-cli convert --to " +
                                    format + " -o /dev/stdout x.cpp | cat > piped"},
                         epoch);
             EXPECT_EQ(piped.status, 0) << piped.err;
             EXPECT_EQ(dir.Read("piped"), r.out);
         }
         const CliResult html = dir.Cli({"convert", "--to", "html", "-o", "/dev/stdout", "x.cpp"});
         EXPECT_TRUE(WasCleaned(html.out)) << html.out;
         EXPECT_TRUE(dir.Leftovers().empty());
     }},

    // A page written into a pipe is the cleaned page, as it is in a file.
    {"HtmlIntoAPipeIsCleanedFirst",
     [](const HostileFolder& dir) {
         dir.Write("x.cpp", "int a; // marker\n");
         const std::string fifo = dir / "p";
         ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         auto reader = std::async(std::launch::async, [&] { return ReadFile(fifo); });
         const CliResult r = dir.Cli({"convert", "--to", "html", "-o", fifo, "x.cpp"});
         EXPECT_EQ(r.status, 0) << r.err;
         const std::string page = reader.get();
         EXPECT_TRUE(WasCleaned(page)) << page;
         EXPECT_TRUE(Contains(page, "marker"));
     }},

    // A reader that stops early (| head) is a write error, reported, and the
    // run's copy of the output goes with it.
    {"ABrokenPipeIsReportedAndLeavesNothing",
     [](const HostileFolder& dir) {
         dir.Write("big.cpp", SourceOf(3000, "value"));
         const CliResult r = dir.Run(
             "bash", {"-c", std::string(LUMETRA_BIN_DIR) +
                                "/lumetra-cli convert --to pdf --compress none big.cpp -o - | "
                                "head -c 100 >/dev/null; echo ${PIPESTATUS[0]}"});
         EXPECT_EQ(r.out, "1\n") << r.err;
         EXPECT_TRUE(Contains(r.err, "standard output") && Contains(r.err, "Broken pipe")) << r.err;
         EXPECT_TRUE(dir.Leftovers().empty());
     }},

    // The temporary name beside an output fits wherever the output's does.
    {"LongOutputNamesFit",
     [](const HostileFolder& dir) {
         dir.Write("x.cpp", "int a;\n");
         for (const char* format : {"html", "pdf", "rtf"}) {
             SCOPED_TRACE(format);
             const std::string name =
                 std::string(250 - std::strlen(format) - 1, 'n') + "." + format;
             const CliResult r = dir.Cli({"convert", "--to", format, "-o", name, "x.cpp"});
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_TRUE(fs::exists(dir / name));
         }
     }},

    // More pages than one cleaner command line can name (a deep TMPDIR makes
    // each copy's name long): the cleaner runs as often as needed.
    {"ACleanerCommandLineLongerThanTheSystemAllowsIsSplit",
     [](const HostileFolder& dir) {
         std::ofstream(dir / "data/tdy_config.txt", std::ios::app) << "# a configuration of ours\n";
         std::string tmp = dir / "tmp";
         while (tmp.size() < 3000) tmp += "/" + std::string(200, 't');
         fs::create_directories(tmp);
         std::vector<std::string> args = {"convert", "--to", "html", "-o", "out/"};
         for (int i = 0; i < 800; ++i) {
             args.push_back("src/f" + std::to_string(i) + ".cpp");
             dir.Write(args.back(), "int f" + std::to_string(i) + ";\n");
         }
         fs::create_directory(dir / "out");
         const CliResult r = dir.Cli(args, {"TMPDIR=" + tmp});
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(r.err, "");
         for (const char* page : {"out/f0.html", "out/f400.html", "out/f799.html"}) {
             EXPECT_TRUE(WasCleaned(dir.Read(page))) << page;
         }
     }},
};
INSTANTIATE_TEST_SUITE_P(Outputs, HostileCases, ::testing::ValuesIn(kOutputCases), HostileCaseName);

}  // namespace
}  // namespace lumetra::testing
