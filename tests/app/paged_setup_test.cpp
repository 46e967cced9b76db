/*
 * Tests how paged and image exports are set up before anything is written. The text area is fitted
 * to the paper and refused when it is too small for one line. PDF, spreadsheet and image engines
 * are built from a setup and the data folder's Options.ini. The helpers the front ends share are
 * checked too: permission lists, password files, output names and the colouring scheme. The engine
 * makers report failure through an empty engine and an error text, while FitTextArea given an
 * origin throws Error.
 */
#include "app/export/paged_setup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/export/colouring_scheme.h"
#include "app/export/output_naming.h"
#include "app/settings.h"
#include "platform/error.h"
#include "sheet/excel_engine.h"
#include "sheet/lotus_engine.h"
#include "sheet/quattro_pro_engine.h"
#include "support/temp_dir.h"

namespace lumetra::app {
namespace {

using engine::TgtPaperSize;
using lumetra::testing::TempDir;

// Paper sizes in pixels at 96 per inch.
constexpr double kA4Width = 210 / 25.4 * 96, kA4Height = 297 / 25.4 * 96;

// An edge is kept while it is at most the paper's edge less 25 pixels, and otherwise becomes
// exactly that. A 500 x 1200 paper turns the asked 750 x 800 into 475 x 800. A4 is about 794 x
// 1123, so portrait keeps the area while landscape pulls the height down to about 769.
TEST(FitTextArea, PullsInOnlyTheEdgesThatReachPastThePaper) {
    struct Case {
        const char* what;
        PagedTextArea asked;
        double paperWidth, paperHeight;
        double width, height;
    } cases[] = {
        {"A4 portrait keeps the defaults", {750, 800}, kA4Width, kA4Height, 750, 800},
        {"A4 landscape", {750, 800}, kA4Height, kA4Width, 750, kA4Width - 25},
        {"a narrow paper", {750, 800}, 500, 1200, 475, 800},
        {"both edges", {750, 800}, 400, 300, 375, 275},
        {"exactly at the limit", {475, 275}, 500, 300, 475, 275},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FittedTextArea fitted = FitTextArea(c.asked, c.paperWidth, c.paperHeight, "x");
        EXPECT_DOUBLE_EQ(fitted.area.width, c.width);
        EXPECT_DOUBLE_EQ(fitted.area.height, c.height);
        // A notice is written exactly when an edge was pulled in, and it must stay on one line.
        const bool changed = c.width != c.asked.width || c.height != c.asked.height;
        EXPECT_EQ(fitted.notice.empty(), !changed) << fitted.notice;
        EXPECT_EQ(fitted.notice.find('\n'), std::string::npos);
    }
    // The notice names the asked size, the paper by the text passed last and its size, then the
    // size the area was made.
    EXPECT_EQ(FitTextArea({750, 800}, 500, 1200, "a5 portrait").notice,
              "the text area (750 x 800 pixels) does not fit a5 portrait (500 x 1200); it is made "
              "475 x 800");
}

TEST(TextArea, LessThanOneLineOfTextIsRefusedNamingEachEdgeAndItsOrigin) {
    // The least area comes from the code font: one character wide and one line high, each added to
    // the 25 pixels the text area starts from the paper's edge.
    const TextAreaMinimum least = MinimumTextArea();
    // The code font: a character and a line of some pixels each.
    EXPECT_GT(least.characterWidth, 3);
    EXPECT_GT(least.lineHeight, 8);
    EXPECT_EQ(least.right, 25 + least.characterWidth);
    EXPECT_EQ(least.bottom, 25 + least.lineHeight);
    EXPECT_EQ(least.font, "Courier New 10 pt");
    const std::string widthProblem =
        "PDF Page Width of \"/d/Options.ini\" [General] is %, too small for one line of text: "
        "the text area starts 25 pixels from the paper's left edge and a character of Courier "
        "New 10 pt is " +
        std::to_string(least.characterWidth) + " pixels wide, so it must be at least " +
        std::to_string(least.right);
    const std::string heightProblem =
        "PDF Page Height of \"/d/Options.ini\" [General] is %, too small for one line of text: "
        "the text area starts 25 pixels from the paper's top edge and a line of Courier New 10 "
        "pt is " +
        std::to_string(least.lineHeight) + " pixels high, so it must be at least " +
        std::to_string(least.bottom);
    // Puts the value in place of the first %, the spot the messages leave for the edge.
    const auto with = [](std::string text, const std::string& value) {
        return text.replace(text.find('%'), 1, value);
    };
    const double right = least.right;
    const double bottom = least.bottom;
    // Exactly one character by one line passes and a pixel less fails. With both edges too small,
    // the width's problem comes first, joined to the height's by a semicolon.
    const struct {
        const char* what;
        PagedTextArea asked;
        std::string problem;
    } cases[] = {
        {"the defaults", {750, 800}, ""},
        {"exactly one character by one line", {right, bottom}, ""},
        {"a pixel too narrow",
         {right - 1, 800},
         with(widthProblem, std::to_string(least.right - 1))},
        {"a pixel too low",
         {750, bottom - 1},
         with(heightProblem, std::to_string(least.bottom - 1))},
        {"zero", {0, 800}, with(widthProblem, "0")},
        {"negative, both edges",
         {-5, -5},
         with(widthProblem, "-5") + "; " + with(heightProblem, "-5")},
    };
    // The origin names Options.ini and its section, so each message says where the wrong value
    // came from.
    const TextAreaOrigin origin = OptionsTextAreaOrigin("/d/Options.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // TextAreaProblem returns empty text for an area it accepts. FitTextArea with an origin
        // must then not throw, and must otherwise throw Error carrying the very same text.
        EXPECT_EQ(TextAreaProblem(c.asked, least, origin), c.problem);
        if (c.problem.empty()) {
            EXPECT_NO_THROW(FitTextArea(c.asked, kA4Width, kA4Height, "a4", origin));
        } else {
            try {
                FitTextArea(c.asked, kA4Width, kA4Height, "a4", origin);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.what(), c.problem);
            }
        }
    }
}

class PagedSetup : public ::testing::Test {
  protected:
    TempDir data_;
};

// The limits follow the paper. A5 is about 559 x 794 pixels, so 750 x 800 becomes about 534 x 769.
// Executive is 696 pixels wide, giving 671. Letter (816 x 1056) and A3 landscape have room for the
// default area and draw no notice.
TEST_F(PagedSetup, PaperOrientationAndTheTextAreaReachTheEngine) {
    struct Case {
        TgtPaperSize paper;
        bool landscape;
        double width, height;  // the text area
        bool noticed;
    } cases[] = {
        {TgtPaperSize::A4, false, 750, 800, false},
        {TgtPaperSize::A4, true, 750, kA4Width - 25, true},
        {TgtPaperSize::A5, false, 148 / 25.4 * 96 - 25, kA4Width - 25, true},
        {TgtPaperSize::Executive, false, 7.25 * 96 - 25, 800, true},
        {TgtPaperSize::Letter, false, 750, 800, false},
        {TgtPaperSize::A3, true, 750, 800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PaperName(c.paper)) + (c.landscape ? " landscape" : ""));
        PdfSetup setup;
        setup.page.paper = c.paper;
        setup.page.landscape = c.landscape;
        const PdfEngineSetup made = MakePdfEngine(setup, data_.Path());
        ASSERT_TRUE(made.engine) << made.error;
        EXPECT_EQ(made.engine->Page().PaperSize(), c.paper);
        EXPECT_EQ(made.engine->Page().Orientation(), c.landscape
                                                         ? engine::TPrinterOrientation::poLandscape
                                                         : engine::TPrinterOrientation::poPortrait);
        // Half a pixel of tolerance, since paper sizes come from millimetres and inches and need
        // not be whole pixels.
        EXPECT_NEAR(made.textArea.area.width, c.width, 0.5);
        EXPECT_NEAR(made.textArea.area.height, c.height, 0.5);
        EXPECT_EQ(!made.textArea.notice.empty(), c.noticed) << made.textArea.notice;
        EXPECT_FALSE(made.engine->Preferences().ShowSetupDialog);
        EXPECT_FALSE(made.engine->Preferences().OpenAfterCreate);
    }
}

TEST_F(PagedSetup, TheTextAreaComesFromOptionsIniUnlessGiven) {
    // A fresh Options is made for each setter, so MakePdfEngine must read the values back from the
    // data folder. The width 600 fits A4; the height 2000 is pulled in to A4's height less 25.
    Options(data_.Path()).SetPdfPageWidth(600);
    Options(data_.Path()).SetPdfPageHeight(2000);
    PdfSetup setup;
    PdfEngineSetup made = MakePdfEngine(setup, data_.Path());
    ASSERT_TRUE(made.engine);
    EXPECT_EQ(made.textArea.area.width, 600);
    EXPECT_NEAR(made.textArea.area.height, kA4Height - 25, 0.5);  // fitted

    setup.page.textWidth = 500;
    setup.page.textHeight = 700;
    made = MakePdfEngine(setup, data_.Path());
    EXPECT_EQ(made.textArea.area.width, 500);
    EXPECT_EQ(made.textArea.area.height, 700);
    EXPECT_EQ(made.textArea.notice, "");
}

TEST_F(PagedSetup, ADegenerateTextAreaInOptionsIniMakesNoEngineOfAnyFormat) {
    const Options options(data_.Path());
    // Heights of -5, 0 and 1 are each below the least, which is 25 pixels plus a line of the code
    // font.
    for (const int height : {-5, 0, 1}) {
        SCOPED_TRACE(height);
        Options(data_.Path()).SetPdfPageHeight(height);
        const std::string expected = "PDF Page Height of \"" + options.FileName() +
                                     "\" [General] is " + std::to_string(height) +
                                     ", too small for one line of text";
        const PdfEngineSetup pdf = MakePdfEngine({}, data_.Path());
        EXPECT_FALSE(pdf.engine);
        // rfind at position 0 checks only that the error begins with the expected text, leaving
        // out the explanation that follows it.
        EXPECT_EQ(pdf.error.rfind(expected, 0), 0u) << pdf.error;
        const SheetEngineSetup sheet = MakeSheetEngine(ExportType::Excel, {}, data_.Path());
        EXPECT_FALSE(sheet.engine);
        EXPECT_EQ(sheet.error.rfind(expected, 0), 0u) << sheet.error;
        const ImageEngineSetup image = MakeImageEngine(ExportType::PNG, {}, data_.Path());
        EXPECT_FALSE(image.engine);
        EXPECT_EQ(image.error.rfind(expected, 0), 0u) << image.error;
    }
    // An edge the front end gives is named as such.
    Options(data_.Path()).SetPdfPageHeight(800);
    // With the stored height valid again, a width of 3 from the setup is refused. It is named as
    // the text width, not as an Options.ini entry.
    PdfSetup setup;
    setup.page.textWidth = 3;
    EXPECT_EQ(MakePdfEngine(setup, data_.Path()).error.rfind("the text width is 3, too small", 0),
              0u);
}

TEST_F(PagedSetup, DocumentCompressionAndEncryption) {
    PdfSetup setup;
    setup.title = "Über";
    setup.author = "me";
    setup.embedding = pdf::TgtTTFontEmbedding::etfSubset;
    setup.compression = PdfCompression::Fast;
    setup.encryptionBits = 40;
    setup.userPassword = "open";
    setup.ownerPassword = "owner";
    setup.permissions = *ParsePermissionList("print");
    PdfEngineSetup made = MakePdfEngine(setup, data_.Path());
    ASSERT_TRUE(made.engine) << made.error;
    pdf::TgtPDFEngine& e = *made.engine;
    // The title is given in UTF-8 and must reach the document information as UTF-16; Creator is
    // filled in though the setup sets none.
    EXPECT_EQ(e.DocInfo().Title, u"Über");
    EXPECT_EQ(e.DocInfo().Creator, u"lumetra");
    EXPECT_EQ(e.PDFPreferences().EmbedTrueTypeFonts, pdf::TgtTTFontEmbedding::etfSubset);
    // Fast compression maps to the fastest level, and 40 bits to 40-bit encryption, with both
    // passwords and the parsed permissions carried over.
    EXPECT_TRUE(e.Compression.Enabled);
    EXPECT_EQ(e.Compression.Level, pdf::TgtCompressionLevel::clFastest);
    EXPECT_TRUE(e.Encryption.Enabled);
    EXPECT_EQ(e.Encryption.Level, pdf::TgtPDFEncryptionLevel::el40bit);
    EXPECT_EQ(e.Encryption.UserPassword, "open");
    EXPECT_EQ(e.Encryption.OwnerPassword, "owner");
    EXPECT_EQ(e.Encryption.UserPermissions, *ParsePermissionList("print"));

    // Without encryption the passwords do nothing.
    setup.encryptionBits = 0;
    // Zero bits leaves encryption off even with both passwords still set, and None turns
    // compression off.
    setup.compression = PdfCompression::None;
    made = MakePdfEngine(setup, data_.Path());
    ASSERT_TRUE(made.engine);
    EXPECT_FALSE(made.engine->Encryption.Enabled);
    EXPECT_FALSE(made.engine->Compression.Enabled);
}

// Each wrong value gives an exact error text and no engine: text area edges may reach 100000
// pixels, and encryption takes only 40 or 128 bits.
TEST_F(PagedSetup, WrongValuesGiveAnErrorAndNoEngine) {
    const struct {
        PdfSetup setup;
        const char* error;
    } cases[] = {
        {[] {
             PdfSetup s;
             s.page.textHeight = 100001;
             return s;
         }(),
         "a text area edge must be at most 100000 pixels, not 100001"},
        {[] {
             PdfSetup s;
             s.encryptionBits = 56;
             return s;
         }(),
         "encryption takes 40 or 128 bits, not 56"},
    };
    for (const auto& c : cases) {
        const PdfEngineSetup made = MakePdfEngine(c.setup, data_.Path());
        EXPECT_FALSE(made.engine);
        EXPECT_EQ(made.error, c.error);
    }
}

// The Excel engine gets the paper, pages per sheet, grid lines, cell formatting and spacing, and
// measures in pixels. With no code page given, the code page is left automatic.
TEST_F(PagedSetup, SpreadsheetEnginesTakeTheirSettings) {
    SheetSetup setup;
    setup.page.paper = TgtPaperSize::Letter;
    setup.pagesPerSheet = 3;
    setup.gridLines = true;
    setup.autoFormat = true;
    setup.columnSpacing = 0;
    setup.rowSpacing = 2;
    SheetEngineSetup made = MakeSheetEngine(ExportType::Excel, setup, data_.Path());
    ASSERT_TRUE(made.engine) << made.error;
    auto* excel = dynamic_cast<sheet::TgtExcelEngine*>(made.engine.get());
    ASSERT_NE(excel, nullptr);
    EXPECT_EQ(excel->ExcelPreferences().PagesPerWorksheet, 3);
    EXPECT_TRUE(excel->ExcelPreferences().PrintGridLines);
    EXPECT_TRUE(excel->SpreadSheetPreferences().AutoFormatCells);
    EXPECT_FALSE(excel->Preferences().ShowSetupDialog);
    EXPECT_FALSE(excel->Preferences().OpenAfterCreate);
    EXPECT_EQ(excel->Formatting.ColumnSpacing, 0);
    EXPECT_EQ(excel->Formatting.RowSpacing, 2);
    EXPECT_EQ(excel->CodePage, sheet::TgtCustomSpreadSheetEngine::kAutomaticCodePage);
    EXPECT_EQ(excel->Page().PaperSize(), TgtPaperSize::Letter);
    EXPECT_EQ(excel->MeasurementUnit(), engine::TgtUnitType::muPixels);

    // A code page in the setup reaches Excel, while Lotus keeps what a default Lotus engine has
    // even though 1251 was asked.
    setup.codePage = 1251;
    made = MakeSheetEngine(ExportType::Excel, setup, data_.Path());
    EXPECT_EQ(made.engine->CodePage, 1251);
    // Lotus and QuattroPro keep the character sets of their formats.
    const int lotusCharset = sheet::TgtLotusEngine().CodePage;
    made = MakeSheetEngine(ExportType::Lotus, setup, data_.Path());
    ASSERT_NE(dynamic_cast<sheet::TgtLotusEngine*>(made.engine.get()), nullptr);
    EXPECT_EQ(made.engine->CodePage, lotusCharset);
    made = MakeSheetEngine(ExportType::QuattroPro, setup, data_.Path());
    EXPECT_NE(dynamic_cast<sheet::TgtQuattroProEngine*>(made.engine.get()), nullptr);

    // The ranges refused: column spacing outside 0 to 256, row spacing outside 0 to 65536, code
    // page 65001, and a type that is no spreadsheet format.
    const struct {
        ExportType type;
        SheetSetup setup;
        const char* error;
    } wrong[] = {
        {ExportType::PDF, {}, "not a spreadsheet format"},
        {ExportType::Excel,
         [] {
             SheetSetup s;
             s.columnSpacing = 257;
             return s;
         }(),
         "the column spacing must be from 0 to 256"},
        {ExportType::Excel,
         [] {
             SheetSetup s;
             s.rowSpacing = -2;
             return s;
         }(),
         "the row spacing must be from 0 to 65536"},
        {ExportType::Excel,
         [] {
             SheetSetup s;
             s.codePage = 65001;
             return s;
         }(),
         "code page 65001 is not one the spreadsheet writers take"},
    };
    for (const auto& c : wrong) {
        made = MakeSheetEngine(c.type, c.setup, data_.Path());
        EXPECT_FALSE(made.engine);
        EXPECT_EQ(made.error, c.error);
    }
}

TEST(PermissionList, NamesAllAndNone) {
    using P = pdf::TgtUserPermissionsType;
    pdf::TgtUserPermissions printCopy;
    printCopy.Include(P::AllowPrint);
    printCopy.Include(P::AllowCopy);
    // Names are split at commas, with blanks trimmed and empty items dropped. "all" and "none"
    // stand for every permission and for none, and an empty list gives none.
    EXPECT_EQ(ParsePermissionList(" print, copy ,,"), printCopy);
    EXPECT_EQ(ParsePermissionList("all"), pdf::kAllPermissions);
    EXPECT_EQ(ParsePermissionList("none"), pdf::TgtUserPermissions());
    EXPECT_EQ(ParsePermissionList(""), pdf::TgtUserPermissions());
    std::string unknown;
    // One unknown name makes the whole list fail, and that name is written to the second argument.
    EXPECT_EQ(ParsePermissionList("print,fly", &unknown), std::nullopt);
    EXPECT_EQ(unknown, "fly");
    // Every name offered is understood.
    for (const auto& p : PermissionNames()) {
        pdf::TgtUserPermissions one;
        one.Include(p.value);
        EXPECT_EQ(ParsePermissionList(p.name), one) << p.name;
    }
}

TEST(ReadFirstLine, StopsAtTheLineEnd) {
    TempDir dir;
    const std::string path = dir.Path() + "/pw";
    // The line ends at CR LF or at LF. A file with no line end gives its whole text, and an empty
    // file gives empty text.
    for (const auto& [content, line] : {std::pair{"open sesame\r\nmore", "open sesame"},
                                        {"only\n", "only"},
                                        {"no end", "no end"},
                                        {"", ""}}) {
        std::ofstream(path, std::ios::binary) << content;
        EXPECT_EQ(ReadFirstLine(path), line);
    }
    EXPECT_THROW(ReadFirstLine(dir.Path() + "/missing"), EFOpenError);
}

TEST(NameOutputs, FilesFoldersAndTheirProblems) {
    TempDir dir;
    EXPECT_FALSE(NameOutputs("", 3, ".pdf").outputFor);
    EXPECT_EQ(NameOutputs("", 3, ".pdf").problem, OutputNaming::Problem::None);

    const OutputNaming folder = NameOutputs(dir.Path(), 2, ".pdf");
    ASSERT_TRUE(folder.outputFor);
    // A folder target names each output by its source's stem plus the extension. A source with no
    // extension keeps its name as it is.
    EXPECT_EQ(folder.outputFor("/src/Main.cpp"), dir.Path() + "/Main.pdf");
    EXPECT_EQ(folder.outputFor("/src/Makefile"), dir.Path() + "/Makefile");
    EXPECT_EQ(NameOutputs(dir.Path() + "/", 1, ".rtf").outputFor("a.c"), dir.Path() + "/a.rtf");

    // A folder named with a trailing slash must exist. A name that is no folder takes only one
    // output, and is then used for it unchanged.
    EXPECT_EQ(NameOutputs(dir.Path() + "/missing/", 1, ".pdf").problem,
              OutputNaming::Problem::NoSuchFolder);
    EXPECT_EQ(NameOutputs(dir.Path() + "/one.pdf", 2, ".pdf").problem,
              OutputNaming::Problem::OneFileForMany);
    const OutputNaming file = NameOutputs(dir.Path() + "/one", 1, ".pdf");
    EXPECT_EQ(file.outputFor("/src/x.cpp"), dir.Path() + "/one");

    // NamesFolder is true for an existing folder or for any name ending in a slash, and false for
    // a name that is neither.
    EXPECT_TRUE(NamesFolder(dir.Path()));
    EXPECT_TRUE(NamesFolder("nowhere/"));
    EXPECT_FALSE(NamesFolder(dir.Path() + "/one"));
}

TEST(ColouringScheme, TheDataFolderSchemeOrAFileNamed) {
    TempDir dir;
    syntax::TSyntaxParser parser;
    // No cpp.sch: the built-in scheme stays, and that is no error, but a
    // warning.
    std::string warning;
    // An empty name means the data folder's cpp.sch. When that file is missing, the call returns
    // no error, only a warning that the output is not coloured.
    EXPECT_EQ(LoadColouringScheme(parser, "", dir.Path(), &warning), "");
    EXPECT_EQ(warning, "the colouring scheme \"" + dir.Path() +
                           "/cpp.sch\" is missing; the output is not coloured");

    const std::string missing = dir.Path() + "/none.sch";
    const std::string problem = LoadColouringScheme(parser, missing, dir.Path());
    EXPECT_NE(problem.find("\"" + missing + "\""), std::string::npos) << problem;

    const std::string broken = dir.Path() + "/cpp.sch";
    std::ofstream(broken) << "object H: T\n P.Name = 'x\nend\n";
    // A file named outright must load; the data folder's own gives a warning.
    EXPECT_EQ(LoadColouringScheme(parser, broken, dir.Path()),
              "Can't read syntax scheme from file \"" + broken +
                  "\". (Invalid string constant on line 2)");
    warning.clear();
    // The same broken file, reached as the data folder's own scheme, is no error but a warning
    // carrying the reader's message.
    EXPECT_EQ(LoadColouringScheme(parser, "", dir.Path(), &warning), "");
    EXPECT_EQ(warning, "the colouring scheme \"" + broken +
                           "\" cannot be used: Can't read syntax scheme from file \"" + broken +
                           "\". (Invalid string constant on line 2); the output is not coloured");
}

}  // namespace
}  // namespace lumetra::app
