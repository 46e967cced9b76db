/*
 * Exercises the batch exporter end to end: the path helpers that name output pages, the command
 * lines built for the HTML cleaner, and ExportFiles running over a list while a Recorder listener
 * captures each event in order. A shell script written into a temporary data folder plays the
 * cleaner. It logs its arguments to cleaner.log and writes "report" to the file named after -f, so
 * tests can assert on exactly what was passed. The two work-file modes are compared: DataFolder
 * uses fixed names in the data folder, and Private uses a subfolder of platform::RunFolder() that
 * must be gone afterwards. Single-file conversion and the batch editor's setup are checked too.
 */
#include "app/export/batch_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/export/html_cleaner.h"
#include "engine/document_engine.h"
#include "pdf/pdf_engine.h"
#include "platform/process.h"
#include "platform/run_folder.h"
#include "support/files.h"
#include "support/folder_test.h"
#include "support/quiet_engine.h"
#include "syntax/parser.h"

namespace lumetra::app {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;

// The source's extension is matched without regard to case, and only its first occurrence in the
// file name is replaced, so "/w/x.cpp.cpp" becomes "/w/x.html.cpp". A dot in a folder name is not
// an extension, and a name that starts with a dot counts wholly as one, so "/w/.bashrc" gives
// "/w/.html".
TEST(BatchOutputPath, ReplacesTheFirstOccurrenceOfTheExtension) {
    struct Case {
        std::string source;
        std::string ext;
        std::string output;
    } cases[] = {
        {"/w/Main.CPP", ".pdf", "/w/Main.pdf"},      {"/w/Main.cpp", ".html", "/w/Main.html"},
        {"/w/x.cpp.cpp", ".html", "/w/x.html.cpp"},  {"/w/a.CPP.cpp", ".rtf", "/w/a.rtf.cpp"},
        {"/w/Makefile", ".html", "/w/Makefile"},  // the exporter appends ".html"
        {"/w.d/Makefile", ".html", "/w.d/Makefile"}, {"rel.h", ".rtf", "rel.rtf"},
        {"/w/.bashrc", ".html", "/w/.html"},
    };
    // The source is streamed after a failed check so the failing case can be told apart from the
    // others.
    for (const Case& c : cases) EXPECT_EQ(BatchOutputPath(c.source, c.ext), c.output) << c.source;

    // FileExtension looks only at the last path component and returns its last dot suffix:
    // "/a.b/c" has none, and "c.tar.gz" gives ".gz".
    EXPECT_EQ(FileExtension("/a.b/c"), "");
    EXPECT_EQ(FileExtension("/a/c.tar.gz"), ".gz");
    // WithDefaultExtension appends only when the name has no extension, which is how "Makefile"
    // later becomes "Makefile.html"; an existing ".htm" is left as it is.
    EXPECT_EQ(WithDefaultExtension("/w/Makefile", ".html"), "/w/Makefile.html");
    EXPECT_EQ(WithDefaultExtension("/w/x.htm", ".html"), "/w/x.htm");
    EXPECT_EQ(OutputExtension(ExportType::QuattroPro), ".wb1");
    EXPECT_EQ(OutputExtension(ExportType::Excel), ".xls");
}

// Every path is wrapped in double quotes, and the data folder is joined with a '/' only when it
// lacks one, so "/opt/l/data/" and "/d" both give well-formed paths. A relative path whose first
// character is '-' gets a "./" prefix, while "w/-a.html" needs none.
TEST(CleanerCommandLines, NameTheDataFolderFiles) {
    EXPECT_EQ(SingleFileCleanerCommandLine("/opt/l/data/"),
              R"("/opt/l/data/tidy" -config "/opt/l/data/tdy_config.txt" -f "/opt/l/data/err.txt")"
              R"( -im "/opt/l/data/tdy.html")");
    EXPECT_EQ(BatchCleanerCommandLine("/d", {"/w/a.html", "/w/my b.html"}),
              R"("/d/tidy" -config "/d/tdy_config.txt" -f "/d/err.txt" -im "/w/a.html")"
              R"( -im "/w/my b.html")");
    // The optional third argument replaces only the report path after -f; the cleaner and its
    // config still come from the data folder.
    EXPECT_EQ(BatchCleanerCommandLine("/d", {"/w/a.html"}, "/tmp/lumetra-x/err.txt"),
              R"("/d/tidy" -config "/d/tdy_config.txt" -f "/tmp/lumetra-x/err.txt")"
              R"( -im "/w/a.html")");
    // A relative page whose name starts with '-' is still a page, not an
    // option of the cleaner.
    EXPECT_EQ(BatchCleanerCommandLine("-d/", {"-page.html", "w/-a.html"}),
              R"("./-d/tidy" -config "./-d/tdy_config.txt" -f "./-d/err.txt" -im "./-page.html")"
              R"( -im "w/-a.html")");
    // A quote in a file name cannot end the argument early.
    const auto args =
        platform::SplitCommandLine(BatchCleanerCommandLine("/d", {"/w/x\" -o \"/etc/y.html"}));
    // The line splits into seven arguments: the cleaner, -config and its file, -f and its file,
    // -im and the page. The whole name, quotes included, must therefore arrive intact as the
    // seventh.
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[6], "/w/x\" -o \"/etc/y.html");
}

// A stand-in cleaner: records its arguments, one a line, and writes the
// report file named after -f.
class BatchExport : public testing::FolderTest {
  protected:
    // Each test starts with a fresh data folder holding an executable tidy script. Because the
    // script appends to cleaner.log, one log can hold several runs, each ended by a "---" line.
    void SetUp() override {
        fs::create_directories(dir_ / "data");
        // data_ keeps its trailing '/', so tests build expected paths by plain concatenation, such
        // as data_ + "err.txt".
        data_ = (dir_ / "data").string() + "/";
        // The second loop shifts one argument at a time, so -f is found wherever it sits and the
        // report goes to the argument after it.
        Write("data/tidy",
              "#!/bin/sh\n"
              "log=\"$(dirname \"$0\")/cleaner.log\"\n"
              "for a in \"$@\"; do echo \"$a\" >> \"$log\"; done\n"
              "echo --- >> \"$log\"\n"
              "while [ $# -gt 0 ]; do\n"
              "  if [ \"$1\" = -f ]; then echo report > \"$2\"; fi\n"
              "  shift\n"
              "done\n");
        ::chmod((dir_ / "data/tidy").c_str(), 0755);
        // Only the data folder and the type are set here; tests change the type or workFiles
        // before calling ExportFiles.
        options_.dataFolder = data_;
        options_.type = ExportType::HTML;
        // The desktop's names unless a test says otherwise.
        options_.workFiles = WorkFiles::DataFolder;
    }

    // Returns the lines of every run together, in the order the runs happened.
    std::string CleanerLog() const { return ReadFile(dir_ / "data/cleaner.log"); }

    std::string data_;
    BatchOptions options_;
    // Passed to every ExportFiles and ConvertToHTMLWorkFile call in this fixture;
    // ConvertToHTMLWorkFile works on the text set on it with SetText.
    exporting::TDCMemo memo_;
};

// Turns each listener callback into a short string of its kind and the bare file name, so a whole
// run can be compared with one vector.
struct Recorder final : IBatchListener {
    std::vector<std::string> events;
    int stopAfter = -1;  // stop once this many files have started

    void FileStarted(const std::string& s) override {
        events.push_back("start " + fs::path(s).filename().string());
    }
    // The position is the file's place in the input list, counted from one and including skipped
    // entries, not the number exported so far.
    void FileExported(int position, const std::string&, const std::string& o) override {
        events.push_back("count " + std::to_string(position) + " " +
                         fs::path(o).filename().string());
    }
    // Skip::Missing is logged as missing, and any other reason is logged as empty.
    void FileSkipped(const std::string& s, Skip why) override {
        events.push_back(std::string(why == Skip::Missing ? "missing " : "empty ") +
                         fs::path(s).filename().string());
    }
    void FileFailed(const std::string& s, const std::string&) override {
        events.push_back("failed " + fs::path(s).filename().string());
    }
    void CleanerStarted(int pages) override { events.push_back("clean " + std::to_string(pages)); }
    // Counts the "start" events recorded so far. With stopAfter at 2, it first answers true once
    // the second file has started, and a negative value never stops the run.
    bool Stopped() override {
        const auto started = std::count_if(events.begin(), events.end(), [](const std::string& e) {
            return e.rfind("start", 0) == 0;
        });
        return stopAfter >= 0 && started >= stopAfter;
    }
};

// The list mixes an existing file, a path that was never written and a path padded with spaces.
// The padded one still exports, so entries are trimmed before use.
TEST_F(BatchExport, SkipsDeletedEntriesAndCountsByListPosition) {
    const std::vector<std::string> list = {Write("a.cpp", "int a;\n"), Path("gone.cpp"),
                                           "  " + Write("c.cpp", "int c;\n") + " "};
    Recorder r;
    const BatchResult result = ExportFiles(list, memo_, options_, r);
    // c.cpp reports position 3 even though it is only the second export, and the cleaner gets both
    // pages in a single run.
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"start a.cpp", "count 1 a.html", "missing gone.cpp",
                                        "start c.cpp", "count 3 c.html", "clean 2"}));
    EXPECT_EQ(result.exported, 2);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_TRUE(result.cleanerRun);
    EXPECT_TRUE(result.cleaner.reportSeen);
    // reportSeen is true, yet no err.txt is left in the data folder even though -f named it there,
    // so the report is removed after the cleaner has written it.
    EXPECT_FALSE(fs::exists(Path("data/err.txt")));
    // Arguments arrive one per line: the config and report paths from the data folder, then one
    // -im per written page, in list order.
    EXPECT_EQ(CleanerLog(), "-config\n" + data_ + "tdy_config.txt\n-f\n" + data_ +
                                "err.txt\n-im\n" + Path("a.html") + "\n-im\n" + Path("c.html") +
                                "\n---\n");
}

// With stopAfter at 2, Stopped first answers true once f2 has started. f2 still completes and f3
// never gets a page, as the two existence checks show.
TEST_F(BatchExport, StoppingEndsAfterTheFileInProgressAndCleansOnlyThePagesItWrote) {
    std::vector<std::string> list;
    for (const char* name : {"f1.cpp", "f2.cpp", "f3.cpp", "f4.cpp", "f5.cpp"}) {
        list.push_back(Write(name, "int x;\n"));
    }
    // An f4.html already exists before the run. Since the batch stops before reaching f4, this
    // page is not one it wrote.
    Write("f4.html", "a page of an earlier run");
    Recorder r;
    r.stopAfter = 2;
    const BatchResult result = ExportFiles(list, memo_, options_, r);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.exported, 2);
    EXPECT_TRUE(fs::exists(Path("f2.html")));
    EXPECT_FALSE(fs::exists(Path("f3.html")));
    EXPECT_EQ(r.events.back(), "clean 2");  // f1 and f2
    // A page of the same name that this batch did not write is not its own.
    EXPECT_EQ(CleanerLog().find(Path("f4.html")), std::string::npos);
    EXPECT_EQ(ReadFile(Path("f4.html")), "a page of an earlier run");
}

// empty.cpp is reported as empty after it starts and gets no page. Makefile has no extension, so
// its page name is made by appending .html, and it keeps list position 2.
TEST_F(BatchExport, EmptySourcesWriteNothingAndMakefilesGetAnExtension) {
    const std::vector<std::string> list = {Write("empty.cpp", ""), Write("Makefile", "all:\n")};
    Recorder r;
    ExportFiles(list, memo_, options_, r);
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"start empty.cpp", "empty empty.cpp", "start Makefile",
                                        "count 2 Makefile.html", "clean 1"}));
    EXPECT_FALSE(fs::exists(Path("empty.html")));
    // The cleaner gets the page, never the source.
    EXPECT_EQ(CleanerLog().find(Path("Makefile") + "\n"), std::string::npos);
    EXPECT_NE(CleanerLog().find(Path("Makefile.html") + "\n"), std::string::npos);
}

// With nothing to export, no listener event fires and the script never runs, since any run would
// have created cleaner.log.
TEST_F(BatchExport, AnEmptyListRunsNoCleaner) {
    Recorder r;
    const BatchResult result = ExportFiles({}, memo_, options_, r);
    EXPECT_FALSE(result.cleanerRun);
    EXPECT_TRUE(r.events.empty());
    EXPECT_FALSE(fs::exists(Path("data/cleaner.log")));
}

// A print.rtf is placed in data/Printer first so the test can see that RTF export removes it. The
// absent cleaner log shows that HTML cleaning is skipped for RTF.
TEST_F(BatchExport, RtfRunsNoCleanerAndRemovesThePrintWorkFile) {
    fs::create_directories(dir_ / "data/Printer");
    Write("data/Printer/print.rtf", "{\\rtf1}");
    options_.type = ExportType::RTF;
    Recorder r;
    ExportFiles({Write("a.cpp", "int a;\n")}, memo_, options_, r);
    EXPECT_TRUE(fs::exists(Path("a.rtf")));
    EXPECT_FALSE(fs::exists(Path("data/cleaner.log")));
    EXPECT_FALSE(fs::exists(Path("data/Printer/print.rtf")));
}

// The files in the run's folder (platform/run_folder.h) but its lock: the
// work folders of parts of the run that have not ended.
std::vector<std::string> RunWorkFolders() {
    std::vector<std::string> names;
    // Lists only top-level names. Skipping "lock" makes the result empty exactly when no work
    // folder is left behind.
    for (const auto& entry : fs::directory_iterator(platform::RunFolder())) {
        if (entry.path().filename() != "lock") names.push_back(entry.path().filename());
    }
    return names;
}

// Files that another run could be using are seeded in the data folder first. The checks that
// follow show the private batch neither overwrote nor removed them.
TEST_F(BatchExport, APrivateBatchKeepsItsReportToItselfAndLeavesTheDataFolderAlone) {
    // What another run may be using at the same moment.
    fs::create_directories(dir_ / "data/Printer");
    Write("data/Printer/print.rtf", "{\\rtf1 another run}");
    Write("data/err.txt", "another run's report");
    options_.workFiles = WorkFiles::Private;
    Recorder r;
    const BatchResult result = ExportFiles({Write("a.cpp", "int a;\n")}, memo_, options_, r);
    EXPECT_TRUE(result.cleaner.reportSeen);
    // The report text comes from the script's -f file in the private folder, not from the seeded
    // data/err.txt.
    EXPECT_EQ(result.cleaner.report, "report\n");
    EXPECT_EQ(ReadFile(dir_ / "data/Printer/print.rtf"), "{\\rtf1 another run}");
    EXPECT_EQ(ReadFile(dir_ / "data/err.txt"), "another run's report");

    // The report went to a folder of its own in the run's folder, gone
    // afterwards.
    std::istringstream log(CleanerLog());
    std::vector<std::string> args;
    // Splits the log back into one argument per line, so index 2 is -f and index 3 is its path.
    for (std::string a; std::getline(log, a);) args.push_back(a);
    ASSERT_GE(args.size(), 4u);
    ASSERT_EQ(args[2], "-f");
    const fs::path report = args[3];
    EXPECT_EQ(report.filename(), "err.txt");
    // The report's grandparent is the run folder, so the report sat in a subfolder of its own;
    // RunWorkFolders then shows that subfolder was removed.
    EXPECT_EQ(report.parent_path().parent_path(), fs::path(platform::RunFolder()));
    EXPECT_EQ(RunWorkFolders(), std::vector<std::string>{});
}

// Two failures are covered: a cleaner that exits with status 2 and writes no report, which did
// start, and no cleaner file at all, which cannot start.
TEST_F(BatchExport, APrivateBatchRemovesItsWorkFolderWhenTheCleanerFails) {
    options_.workFiles = WorkFiles::Private;
    const std::string source = Write("a.cpp", "int a;\n");
    struct Case {
        const char* name;
        const char* cleaner;  // nullptr: no cleaner at all
        bool started;
    } cases[] = {
        {"no report", "#!/bin/sh\nexit 2\n", true},
        {"missing", nullptr, false},
    };
    for (const Case& c : cases) {
        // The script from SetUp is removed first so the missing case really has no cleaner; the
        // other case writes its own script and makes it executable.
        fs::remove(dir_ / "data/tidy");
        if (c.cleaner != nullptr) {
            Write("data/tidy", c.cleaner);
            ::chmod((dir_ / "data/tidy").c_str(), 0755);
        }
        Recorder r;
        const BatchResult result = ExportFiles({source}, memo_, options_, r);
        EXPECT_EQ(result.cleaner.started, c.started) << c.name;
        EXPECT_FALSE(result.cleaner.reportSeen) << c.name;
        // Whether or not the cleaner started, the private work folder must be gone.
        EXPECT_EQ(RunWorkFolders(), std::vector<std::string>{}) << c.name;
    }
}

// Lays out one C++ source to PDF through ExportToPaged in both work-file modes and requires the
// two files to be byte-identical.
TEST_F(BatchExport, PrivatePagedExportsLayOutFromMemoryToTheSameBytes) {
    syntax::TMemoEnvOptions options;
    syntax::TSyntaxParser parser(options);
    syntax::LoadSchemeFile(parser, std::string(LUMETRA_SOURCE_DIR) + "/data/cpp.sch");
    exporting::TDCMemo memo(options);  // after the parser it borrows
    ConfigureBatchEditor(memo, parser);
    pdf::TgtPDFEngine engine;
    lumetra::testing::MakeQuiet(engine);
    // A fixed clock keeps any time written into the two PDFs equal, so the byte comparison depends
    // only on layout.
    engine.Clock = engine::DocumentClock::Local(
        [] { return std::chrono::system_clock::time_point(std::chrono::hours(480000)); });
    std::string text = "#include <cstdio>\n// caf\xE9 \xE2\x82\xAC\n";
    // The text mixes tabs, string literals, comments and non-ASCII bytes. Both modes must
    // therefore agree on tab expansion, colouring and character handling, not only on plain text.
    for (int i = 0; i < 120; ++i) text += "\tint v" + std::to_string(i) + " = \"s\";\t// c\n";
    const std::string src = Write("a.cpp", text);
    const PagedTextArea area{600, 700};

    // Private mode must not even create data/Printer. DataFolder mode may use that folder, but
    // print.rtf must be gone afterwards.
    const std::string privatePdf =
        ExportToPaged(memo, engine, src, Path("private.pdf"), data_, area, WorkFiles::Private);
    EXPECT_FALSE(fs::exists(dir_ / "data/Printer"));  // the data folder is not touched
    const std::string desktopPdf =
        ExportToPaged(memo, engine, src, Path("desktop.pdf"), data_, area, WorkFiles::DataFolder);
    EXPECT_FALSE(fs::exists(dir_ / "data/Printer/print.rtf"));

    // ExportToPaged returns the path it wrote, which here is the one it was asked for.
    ASSERT_EQ(privatePdf, Path("private.pdf"));
    const std::string bytes = ReadFile(privatePdf);
    // The size floor keeps two equally empty exports from passing the equality check.
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes, ReadFile(desktopPdf));
}

// Runs the real cleaner from the build's data folder, linked in place of the script, and skips the
// test when the build has none.
TEST_F(BatchExport, Windows1252BytesReachTheCleanedPageAsTheirCharacters) {
    const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
    if (!fs::is_symlink(shipped / "tidy")) GTEST_SKIP() << "no HTML cleaner in this build";
    fs::remove(dir_ / "data/tidy");
    // The link points at the shipped link's target and the config is copied, so the cleaner runs
    // with the shipped settings while the pages stay in the test folder.
    fs::create_symlink(fs::read_symlink(shipped / "tidy"), dir_ / "data/tidy");
    fs::copy_file(shipped / "tdy_config.txt", dir_ / "data/tdy_config.txt");
    // Latin-1 and Windows-1252 bytes beside valid UTF-8.
    const std::string src =
        Write("latin.cpp", "// caf\xE9 \x80 \x93q\x94 \x81|\x8D|\x8F|\x90|\x9D \xC3\xBC\n");
    Recorder r;
    const BatchResult result = ExportFiles({src}, memo_, options_, r);
    ASSERT_TRUE(result.cleaner.reportSeen);
    // An exit status below 2 is accepted, and the cleaner's report is printed on failure to show
    // why.
    EXPECT_LT(result.cleaner.exitStatus, 2) << result.cleaner.report;

    const std::string page = ReadFile(Path("latin.html"));
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << page;
    // Each expected byte sequence must appear in the cleaned page, so every input byte, whether a
    // single-byte character or already valid UTF-8, came through as a UTF-8 character.
    for (const char* expected : {"caf\xC3\xA9", "\xE2\x82\xAC", "\xE2\x80\x9Cq\xE2\x80\x9D",
                                 // Undefined there: C1 controls, shown as cat -v shows them.
                                 "M-^A|M-^M|M-^O|M-^P|M-^]", "\xC3\xBC"}) {
        EXPECT_NE(page.find(expected), std::string::npos) << ::testing::PrintToString(expected);
    }
    EXPECT_EQ(page.find("\xEF\xBF\xBD"), std::string::npos) << "a character was lost";
}

// PDF is refused with Error even for an empty list, so the type is checked before any file is
// looked at.
TEST_F(BatchExport, OtherFormatsAreNotHandledHereYet) {
    options_.type = ExportType::PDF;
    Recorder r;
    EXPECT_THROW(ExportFiles({}, memo_, options_, r), Error);
}

// A stale data/err.txt is written first. Getting "report\n" back shows the old file was removed
// before the cleaner ran, not read as this run's report.
TEST_F(BatchExport, TheSingleFileConversionCleansTheWorkFile) {
    Write("data/err.txt", "stale");
    memo_.SetText("int x;");
    // The memo's text is written to data/tdy.html, which the cleaner then gets as its -im page.
    const CleanerOutcome outcome = ConvertToHTMLWorkFile(memo_, data_);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.reportSeen);
    EXPECT_EQ(outcome.report, "report\n");  // the stale report was removed first
    EXPECT_TRUE(fs::exists(Path("data/tdy.html")));
    EXPECT_NE(CleanerLog().find("-im\n" + data_ + "tdy.html\n"), std::string::npos);
}

// A cleaner that exits 0 but writes nothing still counts as started, with no report seen. Once the
// cleaner is removed, the conversion reports that it never started.
TEST_F(BatchExport, ACleanerThatWritesNoReportIsReported) {
    Write("data/tidy", "#!/bin/sh\nexit 0\n");
    memo_.SetText("int x;");
    const CleanerOutcome outcome = ConvertToHTMLWorkFile(memo_, data_);
    EXPECT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.reportSeen);
    fs::remove(dir_ / "data/tidy");
    EXPECT_FALSE(ConvertToHTMLWorkFile(memo_, data_).started);
}

TEST(ConfigureBatchEditor, TahomaElevenPixelsWithUrlsOnItsOwnTabStops) {
    syntax::TMemoEnvOptions options;
    options.TabStops = "4";
    syntax::TSyntaxParser parser(options);
    exporting::TDCMemo memo(options);
    ConfigureBatchEditor(memo, parser);
    EXPECT_EQ(memo.Font().Name, "Tahoma");
    EXPECT_EQ(memo.Font().Height(), -11);
    EXPECT_TRUE(memo.HighlightUrls());
    EXPECT_TRUE(memo.ColorSyntax());
    EXPECT_FALSE(memo.UseGlobalOptions());
    EXPECT_EQ(memo.SyntaxParser(), &parser);
    // The options ask for tab stops of 4, yet the next stop after 0 is 9, so the batch editor
    // keeps tab stops of its own.
    EXPECT_EQ(memo.Stops().NextStop(0), 9);
}

}  // namespace
}  // namespace lumetra::app
