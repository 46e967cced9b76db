// The print commands of the Single File tab: what they print, the work file,
// the printing objects kept between commands, the page setup kept between
// runs, and printed pages against the PDF export of the same text.

#include <gtest/gtest.h>

#include <QDialog>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gui/look.h"
#include "gui/printing.h"
#include "run_cli.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using lumetra::testing::CliResult;
using lumetra::testing::RunProgram;
using testing::kSample;
using testing::RecordingMainForm;
using testing::WindowFixture;

// The printing system's dialogs as a script: page setup answers with
// `pageSetup`, print prints to `printTo` as PDF (or is cancelled), preview
// draws its pages into `previewTo` as PDF when one is given.
class ScriptedPrintDialogs final : public IPrintDialogs {
  public:
    // Records the call, then the layout the printer had when the dialog opened, and only then runs
    // the script. So `layouts` never shows what the script chose. With no script the dialog counts
    // as cancelled and returns false.
    bool PageSetup(QPrinter& printer, QWidget*, app::BarStyle style) override {
        calls.push_back("page setup");
        Seen(printer, style);
        return pageSetup ? pageSetup(printer) : false;
    }
    // An empty `printTo` stands for a cancelled print dialog. Otherwise the printer is pointed at
    // a PDF file and true is returned, so the form goes on to print into that file.
    bool Print(QPrinter& printer, QWidget*, app::BarStyle style) override {
        calls.push_back("print");
        Seen(printer, style);
        if (printTo.empty()) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printTo));
        return true;
    }
    // With no `previewTo` the preview returns without painting, like a preview the user closes at
    // once. Otherwise the form's page painter draws straight into a PDF through the same printer
    // the form passed in.
    void Preview(QPrinter& printer, QWidget*, app::BarStyle style,
                 const PaintPages& paint) override {
        calls.push_back("preview");
        Seen(printer, style);
        if (previewTo.empty()) return;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(previewTo));
        paint(&printer);
        // The printer object can outlive this call (the form keeps one between commands), so the
        // preview's file name is taken off it rather than left for the next command.
        printer.setOutputFileName(QString());
    }

    // The page setup dialog's answer: it may change the printer and returns whether the user
    // accepted. Left empty, every page setup is cancelled.
    std::function<bool(QPrinter&)> pageSetup;
    std::string printTo;
    std::string previewTo;
    // The names of the dialogs opened, in order. Tests compare the whole sequence, so an extra
    // dialog such as a page setup before a print fails them.
    std::vector<std::string> calls;
    // The printer of each call, kept to check that the form hands the same object to every dialog.
    std::vector<QPrinter*> printers;
    // Copies of the printer's layout at the moment each dialog opened, before any script changed
    // it.
    std::vector<QPageLayout> layouts;
    std::vector<app::BarStyle> looks;

  private:
    // Appends to all three lists in step with `calls`, so index i of each refers to the same
    // dialog.
    void Seen(QPrinter& printer, app::BarStyle style) {
        printers.push_back(&printer);
        layouts.push_back(printer.pageLayout());
        looks.push_back(style);
    }
};

// The window with its real print commands.
class PrintingMainForm final : public RecordingMainForm {
  public:
    using RecordingMainForm::RecordingMainForm;

  protected:
    // The qualified call runs TMainForm's own handler and skips any override between it and this
    // class, so the preview command reaches the scripted dialogs.
    void PrintPreviewClick() override { TMainForm::PrintPreviewClick(); }
};

// A word of `pdftotext -bbox`: its text and where it stands, in points.
struct Word {
    // Counts from 1 at the first page tag; 0 would mean a word seen before any page.
    int page = 0;
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Builds the window with the scripted dialogs in place of the real ones and reads the results back
// through the poppler and qpdf command line tools.
class PrintingTest : public WindowFixture {
  protected:
    PrintingMainForm& StartPrinting() {
        // The window works on the fixture's data folder, which is where the work file and the kept
        // page setup are looked for.
        TMainForm::Setup setup{data_.string(), {}, &ui_, &hotKeys_};
        setup.printDialogs = &print_;
        // Replaces any earlier window, so a test can call this again after Close() to start a
        // second run on the same data folder.
        window_ = std::make_unique<PrintingMainForm>(setup);
        window_->show();
        // EXPECT rather than ASSERT: gtest's fatal assertions need a function returning void, and
        // this one returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        Settle();
        // `window_` holds the base type; the object stored just above is a PrintingMainForm, so
        // the downcast holds.
        return static_cast<PrintingMainForm&>(*window_);
    }
    // The window is activated first because Qt reports hasFocus() only for widgets in the active
    // window. The print commands choose their text by which editor has the focus.
    void Focus(QWidget* w) {
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
    }
    // Loads the source into the input editor and focuses it, so that editor's text is what the
    // print commands take.
    void OpenAndFocusInput(const std::string& text) {
        ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("source.cpp", text)));
        Focus(Input());
    }
    // Runs in the test folder, so relative paths and tool outputs land there.
    CliResult Run(const std::string& exe, const std::vector<std::string>& args) {
        return RunProgram(exe, args, dir_);
    }
    // `-layout` keeps each source line on one text line; "-" sends the text to standard output.
    std::string PdfText(const std::string& pdf) {
        const CliResult r = Run("pdftotext", {"-layout", pdf, "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // Turns pdftotext's bounding-box XHTML into words, each tagged with the page whose tag came
    // last before it.
    std::vector<Word> Words(const std::string& pdf) {
        const CliResult r = Run("pdftotext", {"-bbox", pdf, "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<Word> words;
        int page = 0;
        const std::regex word(
            R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("<page ") != std::string::npos) ++page;
            std::smatch m;
            if (!std::regex_search(line, m, word)) continue;
            words.push_back(
                {page, m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
        }
        return words;
    }
    // Returns the size pdfinfo reports, in points, as "W x H", for example "595 x 842" for A4. It
    // returns "" when the line is missing, such as when the tool failed.
    std::string PageSize(const std::string& pdf) {
        const CliResult r = Run("pdfinfo", {pdf});
        // The match refers into `r.out`, which lives until the function returns, so reading `m[1]`
        // below is still valid.
        const std::smatch m = [&] {
            std::smatch found;
            std::regex_search(r.out, found, std::regex("Page size: +([0-9.]+ x [0-9.]+)"));
            return found;
        }();
        return m.empty() ? "" : m[1].str();
    }
    // The work file the print commands write under the data folder; every command must leave it
    // removed.
    bool WorkFileExists() const { return std::filesystem::exists(data_ / "Printer/print.rtf"); }

    ScriptedPrintDialogs print_;
};

// Lines of a source long enough for two pages, with a tab, characters beyond
// ASCII and a long line.
std::string TwoPageSource() {
    // The first line carries characters beyond ASCII as UTF-8 bytes, to check they survive
    // printing.
    std::string text = "// Printing: caf\xc3\xa9, \xce\xbb-calculus, \xe2\x86\x92 arrows\n";
    for (int i = 1; i <= 70; ++i) {
        text += "int value" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\t// line " +
                std::to_string(i) + "\n";
    }
    text += "}\n";
    return text;
}

// Printing the focused input must produce a valid PDF holding every source line in order, show no
// message and leave no work file.
TEST_F(PrintingTest, PrintWritesEveryLineOfTheFocusedInputInOrderAndRemovesTheWorkFile) {
    StartPrinting();
    const std::string source = TwoPageSource();
    OpenAndFocusInput(source);
    print_.printTo = Path("printed.pdf");
    Act("Print")->trigger();
    // Exactly one dialog: printing must not open a page setup first.
    ASSERT_EQ(print_.calls, std::vector<std::string>{"print"});
    // gtest evaluates the streamed message only on failure, so front() is reached only when the
    // list is not empty.
    EXPECT_TRUE(ui_.shown.empty()) << ui_.shown.front().text;
    EXPECT_FALSE(WorkFileExists());
    ASSERT_TRUE(std::filesystem::exists(Path("printed.pdf")));
    // qpdf's structural check exits with 0 only for a well-formed file.
    EXPECT_EQ(Run("qpdf", {"--check", Path("printed.pdf")}).status, 0);

    // Every line, in order, with its characters beyond ASCII.
    const std::string text = PdfText(Path("printed.pdf"));
    // Each search starts after the previous match, so a line that appears earlier than the one
    // before it is reported as out of order.
    std::size_t at = 0;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        // Only the part before the tab is compared, since the layout text turns the tab into
        // spaces. Lines with no tab (the header and "}") are kept whole, because find returns
        // npos.
        const std::string words = line.substr(0, line.find('\t'));
        const std::size_t found = text.find(words, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << words;
        at = found + words.size();
    }
    // A4, in whole points as the printer gives it.
    EXPECT_EQ(PageSize(Path("printed.pdf")), "595 x 842");
}

// The printed pages and the PDF export of the same source must agree word for word, in position,
// in the ink they leave and in keyword colour.
TEST_F(PrintingTest, PrintedPagesStandWhereThePdfExportPutsTheSameText) {
    StartPrinting();
    OpenAndFocusInput(TwoPageSource());
    print_.printTo = Path("printed.pdf");
    Act("Print")->trigger();
    // Gives the PDF export its target file.
    ui_.files.push_back(Path("exported.pdf"));
    Act("ConvertToPDF")->trigger();
    ASSERT_TRUE(std::filesystem::exists(Path("exported.pdf")));

    const std::vector<Word> printed = Words(Path("printed.pdf"));
    const std::vector<Word> exported = Words(Path("exported.pdf"));
    // Over 200 words shows the comparison runs on real content. Equal counts make pairing the two
    // lists by index meaningful.
    ASSERT_GT(exported.size(), 200u);
    ASSERT_EQ(printed.size(), exported.size());
    // The 72 lines must spill onto a second page in both files.
    EXPECT_EQ(printed.back().page, 2);
    for (std::size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(exported[i].text);
        EXPECT_EQ(printed[i].text, exported[i].text);
        EXPECT_EQ(printed[i].page, exported[i].page);
        EXPECT_NEAR(printed[i].xMin, exported[i].xMin, 0.5);
        EXPECT_NEAR(printed[i].xMax, exported[i].xMax, 0.5);
        // The baseline; the boxes' heights come from each file's font
        // descriptors, which the two writers fill differently.
        EXPECT_NEAR(printed[i].yMax, exported[i].yMax, 2.0);
    }

    // Rendered, the first pages put their ink in the same places.
    for (const char* name : {"printed", "exported"}) {
        // Renders only page 1 in grey at 48 dpi, where one pixel is 1.5 points. `-singlefile`
        // keeps the page number out of the output name, giving "printed.pgm" and "exported.pgm".
        const CliResult r =
            Run("pdftoppm", {"-gray", "-r", "48", "-f", "1", "-l", "1", "-singlefile",
                             Path(std::string(name) + ".pdf"), Path(name)});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const QImage a(QString::fromStdString(Path("printed.pgm")));
    const QImage b(QString::fromStdString(Path("exported.pgm")));
    ASSERT_EQ(a.size(), b.size());
    // Unites 1×1 rectangles of every pixel darker than mid-grey into the bounding box of the ink.
    // A blank page gives an empty QRect, which the check below rejects.
    const auto inkBox = [](const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
        return box;
    };
    // Two pixels (three points): the export names Courier New without
    // embedding it, so the reader draws its own stand-in for it there.
    const QRect inkA = inkBox(a), inkB = inkBox(b);
    ASSERT_FALSE(inkA.isEmpty());
    EXPECT_LE(std::abs(inkA.left() - inkB.left()), 2);
    EXPECT_LE(std::abs(inkA.top() - inkB.top()), 2);
    EXPECT_LE(std::abs(inkA.right() - inkB.right()), 2);
    EXPECT_LE(std::abs(inkA.bottom() - inkB.bottom()), 2);

    // In colour: the keywords' blue stands on both.
    for (const char* name : {"printed", "exported"}) {
        SCOPED_TRACE(name);
        // At 72 dpi, in colour, written as "<name>-colour.png".
        const CliResult r = Run(
            "pdftoppm", {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile",
                         Path(std::string(name) + ".pdf"), Path(std::string(name) + "-colour")});
        ASSERT_EQ(r.status, 0) << r.err;
        const QImage page(QString::fromStdString(Path(std::string(name) + "-colour.png")));
        int blue = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                // Counts strongly blue pixels only. Requiring more than 50 keeps a few tinted
                // anti-aliased edges from passing for keyword colour.
                if (qBlue(p) > 160 && qRed(p) < 90 && qGreen(p) < 90) ++blue;
            }
        EXPECT_GT(blue, 50);
    }
}

// With the output editor focused, the preview prints that editor's text, so the converted HTML
// appears as literal source, tags included.
TEST_F(PrintingTest, PreviewOfTheFocusedOutputShowsTheHtmlSource) {
    StartPrinting();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("source.cpp", kSample)));
    Act("ConvertToHTML")->trigger();
    ASSERT_NE(Output()->Bytes().find("<html"), std::string::npos);
    Focus(Output());
    print_.previewTo = Path("preview.pdf");
    Act("PrintPreview")->trigger();
    ASSERT_EQ(print_.calls, std::vector<std::string>{"preview"});
    EXPECT_FALSE(WorkFileExists());
    const std::string text = PdfText(Path("preview.pdf"));
    EXPECT_NE(text.find("<html"), std::string::npos) << text;
    EXPECT_NE(text.find("printf"), std::string::npos) << text;
}

// On the Multiple Files tab, and with neither editor focused, all three commands must open no
// dialog, create no printing object and write nothing.
TEST_F(PrintingTest, TheCommandsDoNothingOnTheMultipleFilesTabOrWithNothingFocused) {
    StartPrinting();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(Write("source.cpp", kSample)));
    Focus(Input());
    // Index 1 is the Multiple Files tab; index 0 below is the Single File tab.
    Find<QTabWidget>("cxPageControl")->setCurrentIndex(1);
    for (const char* command : {"PageSetup", "PrintPreview", "Print"}) Act(command)->trigger();
    EXPECT_TRUE(print_.calls.empty());
    EXPECT_EQ(window_->Printing(), nullptr);

    // Back on the Single File tab with the focus on neither editor.
    Find<QTabWidget>("cxPageControl")->setCurrentIndex(0);
    // Focus on the window itself leaves both editors unfocused.
    window_->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    for (const char* command : {"PageSetup", "PrintPreview", "Print"}) Act(command)->trigger();
    EXPECT_TRUE(print_.calls.empty());
    EXPECT_FALSE(WorkFileExists());
    EXPECT_TRUE(ui_.shown.empty());
}

// A work file from an earlier run is what gets previewed when no editor has the focus, and the
// preview removes it afterwards.
TEST_F(PrintingTest, ALeftOverWorkFileIsPrintedWhenNoEditorHasTheFocusAndRemoved) {
    StartPrinting();
    std::filesystem::create_directories(data_ / "Printer");
    Write("data/Printer/print.rtf", "{\\rtf1\\ansi Left over from an earlier run\\par}");
    window_->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    print_.previewTo = Path("preview.pdf");
    Act("PrintPreview")->trigger();
    ASSERT_EQ(print_.calls, std::vector<std::string>{"preview"});
    EXPECT_NE(PdfText(Path("preview.pdf")).find("Left over from an earlier run"),
              std::string::npos);
    EXPECT_FALSE(WorkFileExists());
}

// The page setup chosen once applies to every later command on the same printer object, and is
// saved for the next run.
TEST_F(PrintingTest, TwoPreviewsReuseOnePrinterWithTheFirstPageSetupInEffect) {
    StartPrinting();
    OpenAndFocusInput(kSample);
    print_.pageSetup = [](QPrinter& printer) {
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                          QMarginsF(36, 36, 36, 36), QPageLayout::Point));
        return true;
    };
    Act("PageSetup")->trigger();
    // The first preview has no `previewTo`, so it opens and draws nothing, but it still takes its
    // layout snapshot.
    Act("PrintPreview")->trigger();
    print_.previewTo = Path("second.pdf");
    Act("PrintPreview")->trigger();
    ASSERT_EQ(print_.calls, (std::vector<std::string>{"page setup", "preview", "preview"}));
    EXPECT_EQ(print_.printers[1], print_.printers[0]);
    EXPECT_EQ(print_.printers[2], print_.printers[0]);
    // The snapshot taken when the second preview opened already shows the accepted page setup.
    EXPECT_EQ(print_.layouts[2].pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(print_.layouts[2].orientation(), QPageLayout::Landscape);
    // Letter in landscape is 792 by 612 points.
    EXPECT_EQ(PageSize(Path("second.pdf")), "792 x 612");
    EXPECT_FALSE(WorkFileExists());

    // A new run starts with the page setup kept in the data folder.
    Close();
    print_.calls.clear();
    print_.layouts.clear();
    StartPrinting();
    OpenAndFocusInput(kSample);
    Act("PrintPreview")->trigger();
    ASSERT_EQ(print_.layouts.size(), 1u);
    EXPECT_EQ(print_.layouts[0].pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(print_.layouts[0].orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(print_.layouts[0].margins(QPageLayout::Point).left(), 36, 0.01);
}

// The script changes the layout but returns false, so the cancelled page setup must not be written
// to the data folder. The cancelled print must not leave a work file.
TEST_F(PrintingTest, CancelledDialogsPrintNothingAndKeepNoPageSetup) {
    StartPrinting();
    OpenAndFocusInput(kSample);
    print_.pageSetup = [](QPrinter& printer) {
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                          QMarginsF(), QPageLayout::Point));
        return false;
    };
    Act("PageSetup")->trigger();
    Act("Print")->trigger();  // printTo empty: the print dialog is cancelled
    EXPECT_EQ(print_.calls, (std::vector<std::string>{"page setup", "print"}));
    EXPECT_FALSE(std::filesystem::exists(data_ / "Printer/Page Setup.ini"));
    EXPECT_FALSE(WorkFileExists());
    EXPECT_TRUE(ui_.shown.empty());
}

// A print dialog that names a file in a missing folder must end in one error message naming that
// path, with the work file still removed.
TEST_F(PrintingTest, APrintThatCannotBeWrittenIsReported) {
    StartPrinting();
    OpenAndFocusInput(kSample);
    print_.printTo = Path("no such folder/printed.pdf");
    Act("Print")->trigger();
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].icon, app::MessageIcon::Error);
    EXPECT_NE(ui_.shown[0].text.find("no such folder/printed.pdf"), std::string::npos)
        << ui_.shown[0].text;
    EXPECT_FALSE(WorkFileExists());
}

// LoadPageSetup returns true only when the whole file is usable, and on false leaves the printer's
// layout as it was.
TEST(PageSetupFile, UnusableContentLeavesThePrinterAsItWas) {
    const lumetra::testing::TempDir dir;
    const std::string file = dir / "Page Setup.ini";
    // Paper sizes are stored as QPageSize id numbers.
    const std::string a4 = "[Page Setup]\nPaper=" + std::to_string(QPageSize::A4);
    const std::string custom = "[Page Setup]\nPaper=" + std::to_string(QPageSize::Custom);
    const struct {
        std::string content;
        bool loads;
    } cases[] = {
        {a4 + "\nLeft=10\nTop=10\nRight=10\nBottom=10\n", true},
        {custom + "\nWidth=300\nHeight=400\nLeft=0\nTop=0\nRight=0\nBottom=0\n", true},
        {custom + "\nWidth=abc\nHeight=400\nLeft=0\nTop=0\nRight=0\nBottom=0\n", false},
        {custom + "\nWidth=1e9\nHeight=400\nLeft=0\nTop=0\nRight=0\nBottom=0\n", false},
        {a4 + "\nLeft=-5\nTop=10\nRight=10\nBottom=10\n", false},
        {a4 + "\nLeft=400\nTop=10\nRight=400\nBottom=10\n", false},  // no room left
        {a4 + "\nTop=10\nRight=10\nBottom=10\n", false},             // a margin missing
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // Truncates so that each case reads only its own content; the empty case leaves an empty
        // file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        QPrinter printer;
        // Full-page mode stops Qt from clamping margins to the printer's minimums, so zero margins
        // load as written and the before and after layouts compare exactly.
        printer.setFullPage(true);
        printer.setPageLayout(DefaultPageLayout(750, 800));
        const QPageLayout before = printer.pageLayout();
        EXPECT_EQ(LoadPageSetup(printer, file), c.loads);
        if (!c.loads) {
            EXPECT_TRUE(printer.pageLayout().isEquivalentTo(before));
        }
    }
    // Saving and loading give the same layout back.
    QPrinter printer;
    printer.setFullPage(true);
    // Legal in landscape with fractional margins checks that non-integer values survive saving and
    // loading.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Legal), QPageLayout::Landscape,
                                      QMarginsF(12.5, 20, 30, 40.25), QPageLayout::Point));
    SavePageSetup(printer, file);
    QPrinter loaded;
    loaded.setFullPage(true);
    ASSERT_TRUE(LoadPageSetup(loaded, file));
    EXPECT_TRUE(loaded.pageLayout().isEquivalentTo(printer.pageLayout()));
}

}  // namespace
}  // namespace lumetra::gui

namespace lumetra::gui {
namespace {

// ApplyPrintLook gives the dialog and its children the Qt style and palette that belong to each
// bar style.
TEST(PrintLook, TheDialogsTakeTheLookOfTheWindowsBarStyle) {
    const struct {
        app::BarStyle style;
        const char* qtStyle;  // nullptr: the system's own
        app::BarStyle colours;
    } cases[] = {
        {app::BarStyle::Standard, "windows", app::BarStyle::Standard},
        {app::BarStyle::Flat, "fusion", app::BarStyle::Flat},
        {app::BarStyle::XP, nullptr, app::BarStyle::XP},
        {app::BarStyle::Enhanced, "fusion", app::BarStyle::Office2003},
        {app::BarStyle::Office2003, "fusion", app::BarStyle::Office2003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        QDialog dialog;
        auto* button = new QPushButton("OK", &dialog);
        ApplyPrintLook(dialog, c.style);
        // The system's own style is taken as the first name QStyleFactory lists, lowercased like
        // the style's name.
        const QString expected =
            c.qtStyle != nullptr ? QString(c.qtStyle) : QStyleFactory::keys().value(0).toLower();
        EXPECT_EQ(dialog.style()->name().toLower(), expected);
        // The child button must share the dialog's style object, so the look reaches the dialog's
        // contents.
        EXPECT_EQ(button->style(), dialog.style());
        // The colours follow the third column, so Enhanced takes Office2003's palette.
        EXPECT_EQ(dialog.palette().color(QPalette::Window),
                  BarStylePalette(c.colours).color(QPalette::Window));
    }
}

}  // namespace
}  // namespace lumetra::gui
