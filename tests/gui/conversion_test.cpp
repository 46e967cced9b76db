// Conversions and indentation from the Single File tab, each output read
// back by an independent reader, and the PDF compared with lumetra-cli's.

#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <sstream>

#include "platform/ini_file.h"
#include "support/files.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using lumetra::testing::CliResult;
using lumetra::testing::RunProgram;
using testing::kSample;
using testing::ShellOpened;
using testing::WindowFixture;

// Fixture for conversions started from the window. Outputs land in dir_/out, and each file written
// is checked by an outside tool run in dir_.
class ConversionTest : public WindowFixture {
  protected:
    // Opens `text` as a file and lets `command` write into out/ under
    // `name` as the save dialog's answer.
    void Convert(const char* command, const std::string& name, const std::string& text = kSample) {
        const std::string file = Write("a.cpp", text);
        // The window is started only once, so Convert can be called several times in one test.
        if (!window_) Start();
        ASSERT_TRUE(window_->Logic().OpenFileNamed(file));
        // out/ is created here because the writers do not create missing folders; the test of an
        // unwritable path depends on that.
        std::filesystem::create_directories(dir_ / "out");
        // The save dialog's answer is queued before the action fires, since the dialog is asked
        // during the trigger.
        ui_.files.push_back(Path("out/" + name));
        Act(command)->trigger();
    }
    CliResult Run(const std::string& exe, const std::vector<std::string>& args) {
        return RunProgram(exe, args, dir_);
    }
    // The names of the files in out/, compared against exact expected lists.
    std::vector<std::string> Outputs() const {
        return lumetra::testing::FolderListing(dir_ / "out");
    }
};

TEST_F(ConversionTest, HtmlGoesThroughTheCleanerIntoTheOutput) {
    Start();
    const std::string file = Write("a.cpp", kSample);
    ASSERT_TRUE(window_->Logic().OpenFileNamed(file));
    Act("ConvertToHTML")->trigger();
    // The streamed text is evaluated only when the assertion fails, so index 0 exists whenever it
    // is read.
    ASSERT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;
    const std::string html = Output()->Bytes();
    EXPECT_NE(html.find("<html"), std::string::npos) << html;
    EXPECT_NE(html.find("printf"), std::string::npos);
    // The page stays for the preview; the cleaner's report does not.
    EXPECT_EQ(Read(DataPath("tdy.html")).size(), html.size());
    EXPECT_FALSE(std::filesystem::exists(data_ / "err.txt"));
    // The cleaner's own check finds nothing worse than warnings.
    const CliResult tidy = Run("tidy", {"-e", "-q", DataPath("tdy.html")});
    EXPECT_LE(tidy.status, 1) << tidy.err;
}

// No file is open. Every conversion does nothing: no save dialog, an empty output and no tdy.html.
TEST_F(ConversionTest, EmptyInputConvertsNothing) {
    Start();
    for (const char* command :
         {"ConvertToHTML", "ConvertToRTF", "ConvertToPDF", "ExportSingleFile"}) {
        Act(command)->trigger();
    }
    EXPECT_TRUE(ui_.dialogs.empty());
    EXPECT_TRUE(Output()->document()->isEmpty());
    EXPECT_FALSE(std::filesystem::exists(data_ / "tdy.html"));
}

// With the cleaner removed from the data folder, the HTML conversion fails before touching the
// output. One message says the program could not be started.
TEST_F(ConversionTest, WithoutTheCleanerTheOutputStaysAndTheUserHears) {
    std::filesystem::remove(data_ / "tidy");
    Start();
    Output()->SetBytes("before");
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("a.cpp", kSample)));
    Act("ConvertToHTML")->trigger();
    EXPECT_EQ(Output()->Bytes(), "before");
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_NE(ui_.shown[0].text.find("could not be started"), std::string::npos);
}

// With nothing in the output yet, SaveOutput first runs the HTML conversion, then offers the HTML
// filter. The filter is written as pairs of text and pattern, separated by "|".
TEST_F(ConversionTest, SaveOutputOffersTheFilterOfWhatTheOutputHolds) {
    Start();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("a.cpp", kSample)));
    // Empty output: the HTML conversion runs first.
    ui_.files.push_back(Path("page"));
    Act("SaveOutput")->trigger();
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_EQ(ui_.dialogs[0].filter,
              "HTML Documents (*.htm*;*.php;*.asp*;*.shtm*)|*.htm*;*.php;*.asp*;*.shtm*|All Files "
              "(*.*)|*.*");
    // The answer "page" gets ".html" added, and the saved bytes equal the output editor's.
    EXPECT_EQ(Read(Path("page.html")), Output()->Bytes());
}

TEST_F(ConversionTest, SaveOutputAfterIndentationOffersCpp) {
    AddFormatter();
    Start();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("a.cpp", "int main(){return 0;}\n")));
    Act("IndentCode")->trigger();
    ASSERT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;
    ui_.files.push_back(Path("indented"));
    Act("SaveOutput")->trigger();
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    // rfind with position 0 tests only for the prefix, so just the start of the C++ filter is
    // fixed.
    EXPECT_EQ(ui_.dialogs[0].filter.rfind("C++ Documents (", 0), 0u);
    EXPECT_EQ(Read(Path("indented.cpp")), Output()->Bytes());
}

TEST_F(ConversionTest, PreviewOpensThePageInTheBrowser) {
    Start();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("a.cpp", kSample)));
    // Cleared so that only the openings made by this test are counted.
    ShellOpened().clear();
    Act("Preview")->trigger();  // nothing to preview yet
    EXPECT_TRUE(ShellOpened().empty());
    Act("ConvertToHTML")->trigger();
    Act("Preview")->trigger();
    EXPECT_EQ(ShellOpened(), std::vector<std::string>{DataPath("tdy.html")});
}

TEST_F(ConversionTest, RtfIsWrittenWhereTheUserSays) {
    Convert("ConvertToRTF", "doc");
    EXPECT_EQ(ui_.dialogs.back().filter,
              "Word Documents (*.doc; *.rtf)|*.doc; *.rtf|All Files (*.*)|*.*");
    const std::string rtf = Read(Path("out/doc.rtf"));
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("printf"), std::string::npos);
}

// A nullopt answer stands for a cancelled save dialog. Each of the three commands consumes one
// answer. Convert is not used, so nothing creates out/, and its absence shows that no writer made
// it.
TEST_F(ConversionTest, CancellingTheSaveDialogWritesNothing) {
    Start();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("a.cpp", kSample)));
    for (const char* command : {"ConvertToRTF", "ConvertToPDF", "ConvertToPNG"}) {
        ui_.files.push_back(std::nullopt);
        Act(command)->trigger();
    }
    EXPECT_TRUE(ui_.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out"));
}

// One paged format: the action to trigger, the filter the save dialog must offer, the name
// answered, and the exact files expected in out/.
struct PagedCase {
    const char* command;
    const char* filter;
    const char* chosen;
    std::vector<std::string> written;
};

class PagedConversionTest : public ConversionTest,
                            public ::testing::WithParamInterface<PagedCase> {};

TEST_P(PagedConversionTest, WritesTheFormatReadBackByItsReader) {
    const PagedCase& c = GetParam();
    Convert(c.command, c.chosen);
    ASSERT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;
    EXPECT_EQ(ui_.dialogs.back().filter, c.filter);
    EXPECT_EQ(Outputs(), c.written);
    // The print work file is gone.
    EXPECT_FALSE(std::filesystem::exists(data_ / "Printer" / "print.rtf"));
    for (const std::string& name : c.written) {
        const std::string out = Path("out/" + name);
        const std::string ext = std::filesystem::path(name).extension().string();
        if (ext == ".pdf") {
            // pdftotext with "-" writes the extracted text to standard output, where "printf" from
            // the sample must appear.
            EXPECT_EQ(Run("qpdf", {"--check", out}).status, 0);
            EXPECT_NE(Run("pdftotext", {out, "-"}).out.find("printf"), std::string::npos);
        } else if (ext == ".xls") {
            const CliResult r = Run(lumetra::testing::kSystemPython,
                                    {LUMETRA_SOURCE_DIR "/tests/cli/read_sheet.py", "xlrd", out});
            EXPECT_NE(r.out.find("printf"), std::string::npos) << r.err;
        } else if (ext == ".wk1" || ext == ".wb1") {
            const std::string csv = Path("out.csv");
            // With -S, ssconvert writes one file per sheet and replaces %n with the sheet number,
            // so the first sheet is out.csv.0.
            EXPECT_EQ(
                Run("ssconvert", {"-S", "-T", "Gnumeric_stf:stf_csv", out, csv + ".%n"}).status, 0);
            EXPECT_NE(Read(csv + ".0").find("printf"), std::string::npos);
        } else if (ext == ".png") {
            EXPECT_EQ(Run("pngcheck", {"-q", out}).status, 0);
        } else if (ext == ".jpg") {
            // Decoding to /dev/null only proves that the JPEG can be read.
            EXPECT_EQ(Run("djpeg", {"-outfile", "/dev/null", out}).status, 0);
        } else if (ext == ".bmp") {
            // The script is run with "ink". Any output other than the line "none" counts as the
            // picture being read with content.
            const CliResult r = Run(lumetra::testing::kSystemPython,
                                    {LUMETRA_SOURCE_DIR "/tests/cli/read_picture.py", "ink", out});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out, "none\n");
        } else if (ext == ".svg") {
            EXPECT_EQ(Run("xmllint", {"--noout", out}).status, 0);
            // Rendering to PNG proves the SVG is drawable, not just well-formed.
            EXPECT_EQ(Run("rsvg-convert", {"-o", Path("svg.png"), out}).status, 0);
            EXPECT_NE(Read(out).find("printf"), std::string::npos);
        }
    }
}

// The chosen names show the writers' naming rules. "doc.txt" becomes "doc.pdf" because the writer
// replaces the extension. Image formats number their pages from 1, so "doc.png" gives "doc1.png".
INSTANTIATE_TEST_SUITE_P(
    EveryPagedFormat, PagedConversionTest,
    ::testing::Values(
        // The writer puts its own extension on the chosen name.
        PagedCase{"ConvertToPDF",
                  "PDF Documents (*.pdf)|*.pdf|All Files (*.*)|*.*",
                  "doc.txt",
                  {"doc.pdf"}},
        PagedCase{"ConvertToExcel",
                  "Excel Documents (*.xls)|*.xls|All Files (*.*)|*.*",
                  "doc",
                  {"doc.xls"}},
        PagedCase{"ConvertToLotus",
                  "Lotus Documents (*.wk1)|*.wk1|All Files (*.*)|*.*",
                  "doc",
                  {"doc.wk1"}},
        PagedCase{"ConvertToQuattroPro",
                  "QuattroPro Documents (*.wb1)|*.wb1|All Files (*.*)|*.*",
                  "doc",
                  {"doc.wb1"}},
        PagedCase{
            "ConvertToBitmap", "Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*", "doc", {"doc1.bmp"}},
        PagedCase{"ConvertToPNG",
                  "PNG Images (*.png)|*.png|All Files (*.*)|*.*",
                  "doc.png",
                  {"doc1.png"}},
        PagedCase{"ConvertToJPG",
                  "JPG Images (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*",
                  "doc",
                  {"doc1.jpg"}},
        PagedCase{"ConvertToSVG",
                  "SVG Documents (*.svg)|*.svg|All Files (*.*)|*.*",
                  "doc",
                  {"doc1.svg"}}),
    [](const ::testing::TestParamInfo<PagedCase>& paged) {
        // Drops the nine characters of "ConvertTo", so the cases are named PDF, Excel, Lotus and
        // so on.
        return std::string(paged.param.command).substr(9);
    });

// The chosen folder does not exist under out/, so creating the PDF fails.
TEST_F(ConversionTest, AnOutputThatCannotBeWrittenIsReported) {
    Convert("ConvertToPDF", "no/such/folder/doc");
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].icon, app::MessageIcon::Error);
    EXPECT_EQ(ui_.shown[0].title, "Convert To PDF");
    EXPECT_NE(ui_.shown[0].text.find("File could not be created!"), std::string::npos)
        << ui_.shown[0].text;
    // Nothing half-written, no work file left, and the engine works again.
    EXPECT_TRUE(Outputs().empty());
    EXPECT_FALSE(std::filesystem::exists(data_ / "Printer" / "print.rtf"));
    // A second conversion to a valid name must now succeed, which shows the failure left the
    // engine usable.
    ui_.files.push_back(Path("out/doc"));
    Act("ConvertToPDF")->trigger();
    EXPECT_EQ(Outputs(), std::vector<std::string>{"doc.pdf"});
}

// Ninety lines fill more than one page, so the PNG writer numbers two files, long1 and long2.
TEST_F(ConversionTest, TwoPagesOfPngAreTwoFiles) {
    std::string text;
    for (int i = 0; i < 90; ++i) text += "int line" + std::to_string(i) + ";\n";
    Convert("ConvertToPNG", "long", text);
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"long1.png", "long2.png"}));
}

// The same engine object is returned for the second conversion. Yet it picks up "Open After
// Export", written between the two runs, and opens the new PDF through the shell.
TEST_F(ConversionTest, EnginesLiveForTheProgramAndReadTheOptionsEveryTime) {
    Convert("ConvertToPDF", "one");
    engine::TgtCustomDocumentEngine* first = window_->Logic().Engine(app::ExportType::PDF);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->Preferences().OpenAfterCreate);
    ShellOpened().clear();
    platform::IniFile(DataPath("Options.ini")).WriteBool("General", "Open After Export", true);
    ui_.files.push_back(Path("out/two"));
    Act("ConvertToPDF")->trigger();
    EXPECT_EQ(window_->Logic().Engine(app::ExportType::PDF), first);
    EXPECT_EQ(ShellOpened(), std::vector<std::string>{Path("out/two.pdf")});
}

TEST_F(ConversionTest, ConvertRunsTheDefaultExportFormat) {
    struct Case {
        const char* stored;  // nullptr: no Options.ini
        const char* written;
    };
    // An absent file, 10 and -1 all fall back to HTML. 7 writes SVG, 2 writes RTF and 9 writes
    // Excel.
    for (const Case& c : {Case{nullptr, ""}, Case{"7", "x1.svg"}, Case{"10", ""}, Case{"-1", ""},
                          Case{"2", "x.rtf"}, Case{"9", "x.xls"}}) {
        SCOPED_TRACE(c.stored ? c.stored : "no Options.ini");
        // out/ and Options.ini are reset so that each case sees only its own setting and its own
        // files.
        std::filesystem::remove_all(dir_ / "out");
        std::filesystem::remove(data_ / "Options.ini");
        if (c.stored != nullptr) {
            Write("data/Options.ini",
                  std::string("[General]\r\nDefault Export Format=") + c.stored + "\r\n");
        }
        ui_.dialogs.clear();
        Convert("ExportSingleFile", "x");
        if (*c.written == '\0') {
            // HTML: into the output editor, no dialog.
            EXPECT_TRUE(ui_.dialogs.empty());
            EXPECT_NE(Output()->Bytes().find("<html"), std::string::npos);
            // The HTML conversion never asked for a file, so the queued answer is dropped before
            // the next case could take it.
            ui_.files.clear();
        } else {
            EXPECT_EQ(Outputs(), std::vector<std::string>{c.written});
        }
        // The output is cleared so that the next HTML case cannot pass on "<html" left over from
        // this one.
        Output()->clear();
    }
}

// Tab index 1 is Multiple Files. There, each convert command is recorded as a batch of its format,
// and no save dialog opens.
TEST_F(ConversionTest, OnTheMultipleFilesTabConvertStartsTheBatch) {
    Start();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("a.cpp", kSample)));
    Find<QTabWidget>("cxPageControl")->setCurrentIndex(1);
    Act("ConvertToPDF")->trigger();
    Act("ConvertToHTML")->trigger();
    EXPECT_EQ(window_->batches,
              (std::vector<app::ExportType>{app::ExportType::PDF, app::ExportType::HTML}));
    EXPECT_TRUE(ui_.dialogs.empty());
}

// The PDF without what legitimately differs: the dates, the document ID
// and the producing program's name, and so the byte offsets of the
// cross-reference table.
std::string Comparable(const std::string& qdf) {
    std::istringstream in(qdf);
    std::string kept;
    bool offset = false;
    for (std::string line; std::getline(in, line);) {
        // An entry of the cross-reference table is a 10-digit offset, a blank, a 5-digit
        // generation, a blank, and "n" or "f", as in "0000000009 00000 n". Hence the blanks at 10
        // and 16 and the letter at 17.
        const bool xrefEntry = line.size() >= 18 && line[10] == ' ' && line[16] == ' ' &&
                               (line[17] == 'n' || line[17] == 'f');
        // Dated, identity and creator lines are dropped, and so is the line right after
        // "startxref", which holds the byte offset.
        if (offset || xrefEntry || line.find("/CreationDate") != std::string::npos ||
            line.find("/ModDate") != std::string::npos || line.find("/ID") != std::string::npos ||
            line.find("/Creator") != std::string::npos) {
            offset = false;
            continue;
        }
        // Set only on kept lines, so the flag marks just the single line that follows "startxref".
        offset = line == "startxref";
        kept += line + "\n";
    }
    return kept;
}

// A large real header is converted twice: by the window, and by the command line pointed at the
// same data folder. The two PDFs must then match.
TEST_F(ConversionTest, PdfOfARealHeaderIsTheSameAsTheCommandLines) {
    const std::string header = lumetra::testing::StlAlgoHeader();
    if (header.empty()) GTEST_SKIP() << "no stl_algo.h installed";
    Convert("ConvertToPDF", "window", Read(header));
    ASSERT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;
    const CliResult cli = lumetra::testing::RunCli(
        {"convert", "--to", "pdf", Path("a.cpp"), "-o", Path("out/cli.pdf")}, dir_,
        {"LUMETRA_DATA_DIR=" + data_.string()});
    ASSERT_EQ(cli.status, 0) << cli.err;
    auto qdf = [this](const std::string& pdf) {
        const std::string out = Path(pdf + ".qdf");
        // qpdf rewrites each file in QDF form, with object streams off and streams decoded, so
        // both files become comparable text.
        Run("qpdf", {"--qdf", "--object-streams=disable", "--decode-level=generalized",
                     Path("out/" + pdf), out});
        return Comparable(Read(out));
    };
    const std::string window = qdf("window.pdf");
    // The size check keeps two empty or failed renderings from comparing equal.
    ASSERT_GT(window.size(), 1000u);
    EXPECT_TRUE(window == qdf("cli.pdf"));
}

TEST_F(ConversionTest, IndentWithTheDefaultAndAChosenConfiguration) {
    AddFormatter();
    // A configuration of our own: a width of 2 for every indent.
    Write("data/config/cpp/narrow.ini",
          "[Categories]\r\n0=Indentation\r\n[IndentWidth]\r\nCategory=0\r\nEditor Type=numeric\r\n"
          "Value=2\r\nDefault Value=4\r\nDescription=Indent width\r\n");
    // Listing narrow makes the window offer an entry for it among the indent configurations.
    Write("data/config/cpp/config-files.txt", "standard\r\nnarrow\r\n");
    Start();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(
        Write("a.cpp", "int main() {\nif (1) {\nreturn 0;\n}\n}\n")));
    Act("IndentCode")->trigger();
    ASSERT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;
    const std::string standard = Output()->Bytes();
    // The standard configuration indents by 4, so the nested if starts with 4 spaces.
    EXPECT_NE(standard.find("\n    if (1)"), std::string::npos) << standard;

    QAction* narrow = Find<QAction>("IndentConfiguration:narrow");
    // Triggering the entry indents again with narrow's width of 2.
    narrow->trigger();
    ASSERT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;
    EXPECT_NE(Output()->Bytes().find("\n  if (1)"), std::string::npos) << Output()->Bytes();
    // The chosen entry stays chosen for the Indent button.
    Output()->clear();
    Act("IndentCode")->trigger();
    EXPECT_NE(Output()->Bytes().find("\n  if (1)"), std::string::npos);
    // The input is untouched, and so is its undo history.
    EXPECT_EQ(Input()->Bytes(), "int main() {\nif (1) {\nreturn 0;\n}\n}\n");
    // No undo step shows that the indentation never passed through the input document.
    EXPECT_FALSE(Input()->document()->isUndoAvailable());
    EXPECT_FALSE(std::filesystem::exists(data_ / "Indent.cpp"));
}

// Without AddFormatter, indenting fails. An error titled "Indent" is shown, and the output keeps
// its previous text.
TEST_F(ConversionTest, IndentErrorsAreShown) {
    // No formatter in the data folder.
    Start();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("a.cpp", kSample)));
    Output()->SetBytes("kept");
    Act("IndentCode")->trigger();
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].icon, app::MessageIcon::Error);
    EXPECT_EQ(ui_.shown[0].title, "Indent");
    EXPECT_EQ(Output()->Bytes(), "kept");
}

TEST_F(ConversionTest, ConvertAndIndentWaitWhileAToolRuns) {
    Start();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("a.cpp", kSample)));
    bool sawDisabled = false;
    bool sawDialog = false;
    // Looks at the window from inside the cleaner's wait.
    QTimer probe;
    // The zero-interval timer fires each time events are processed during the cleaner's wait, so
    // it sees the window while the tool runs.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (window_->Logic().Busy()) {
            // The || makes each flag stay true once it has been seen, whatever later ticks find.
            sawDisabled = sawDisabled ||
                          (!Act("ConvertToPDF")->isEnabled() && !Act("IndentCode")->isEnabled());
            sawDialog = sawDialog || window_->findChild<QWidget*>("Wait2Dlg") != nullptr;
        }
    });
    probe.start(0);
    Act("ConvertToHTML")->trigger();
    probe.stop();
    EXPECT_TRUE(sawDisabled);
    EXPECT_TRUE(sawDialog);
    // Once the tool ends, both actions are enabled again.
    EXPECT_TRUE(Act("ConvertToPDF")->isEnabled());
    EXPECT_TRUE(Act("IndentCode")->isEnabled());
}

}  // namespace
}  // namespace lumetra::gui
