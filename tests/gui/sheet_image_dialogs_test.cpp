// The setup dialogs of the spreadsheet and picture writers, each on a real
// engine: the pages it lists, which controls it enables, what OK stores and
// that Cancel stores nothing; then whole exports through the window with the
// dialog answered, read back by independent readers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dialogs.h"
#include "gui/setup/image_dialogs.h"
#include "gui/setup/register.h"
#include "gui/setup/sheet_dialogs.h"
#include "image/bmp_engine.h"
#include "image/jpeg_engine.h"
#include "image/png_engine.h"
#include "image/svg_engine.h"
#include "platform/ini_file.h"
#include "sheet/excel_engine.h"
#include "sheet/lotus_engine.h"
#include "sheet/quattro_pro_engine.h"
#include "support/files.h"
#include "support/tools.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using engine::TgtItemsToRenderKind;
using engine::TgtOutputImageFormat;
using engine::TPixelFormat;
using image::TgtPNGColorType;
using image::TgtPNGUnitSpecifier;

// Captures what the dialogs and the engines tell the user.
class MessageCapture {
  public:
    // The constructor installs both hooks and keeps the ones it replaces, so the destructor can
    // put them back. Only the third argument of a dialog message, its text, is recorded. Engine
    // error boxes are recorded whole, in the order they are raised.
    MessageCapture() {
        previousHook_ = TgtDocumentDlg::SetMessageHook(
            [this](QWidget*, const QString&, const QString& text) { dialog.push_back(text); });
        previousBox_ = engine::SetErrorBoxPresenter(
            [this](const std::string& message) { engine.push_back(message); });
    }
    // The hooks are restored in reverse order of installation. After this runs, later messages go
    // to whatever handled them before this capture existed.
    ~MessageCapture() {
        TgtDocumentDlg::SetMessageHook(previousHook_);
        engine::SetErrorBoxPresenter(previousBox_);
    }
    // Copying is deleted because the installed lambdas capture `this`. A copy would hold hooks
    // that point at the original, and both destructors would restore the saved hooks.
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // The text of every message the dialog hook received, in order. The tests expect it empty
    // after a valid OK and of size 1 after a refused field.
    QStringList dialog;
    // Every message the engine sent to the error box presenter. The format-refusal tests compare
    // it whole.
    std::vector<std::string> engine;

  private:
    // The hook and presenter that were active before this object. They are put back on
    // destruction.
    TgtDocumentDlg::MessageHook previousHook_;
    engine::ErrorBoxPresenter previousBox_;
};

// A dialog on an engine, shown without blocking, as ShowModal prepares it.
template <class Dialog>
struct Shown {
    // Both members are constructed before this body runs, so the message hooks are already in
    // place while Prepare fills the controls. SetEngine has to come before Prepare, because
    // Prepare reads the engine into the controls. The dialog is shown without exec, so the test
    // keeps control and presses OK or Cancel itself.
    explicit Shown(engine::TgtCustomDocumentEngine& engine) {
        dialog.SetEngine(&engine);
        dialog.Prepare();
        dialog.show();
    }
    // The default type is QWidget, so labels, group boxes and swatches can be found by name. A
    // missing child is reported as a non-fatal failure naming it, and the null pointer is still
    // returned.
    template <class W = QWidget>
    W* Find(const char* name) {
        W* w = dialog.template findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    QCheckBox* Box(const char* name) { return Find<QCheckBox>(name); }
    QComboBox* List(const char* name) { return Find<QComboBox>(name); }
    // Uses the base QWidget lookup, so this works for any control the dialog names.
    bool Enabled(const char* name) { return Find(name)->isEnabled(); }
    void Set(const char* name, const QString& text) { Edit(name)->setText(text); }
    // findText matches the whole text exactly. If no entry matches, the ASSERT ends only this
    // helper, and the test goes on with the list unchanged and a failure recorded.
    void Choose(const char* list, const QString& text) {
        QComboBox* c = List(list);
        const int index = c->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        c->setCurrentIndex(index);
    }
    // Clicks the dialog's own button, so its OK handler runs with its validation and message hook.
    // A direct accept() would skip that handler.
    void Ok() { Find<QPushButton>("btnOK")->click(); }
    void Cancel() { Find<QPushButton>("btnCancel")->click(); }
    // result() is Rejected until a button sets it. A refused OK therefore leaves this false.
    bool Accepted() const { return dialog.result() == QDialog::Accepted; }
    QStringList Pages() const { return dialog.PageNames(); }

    Dialog dialog;
    MessageCapture messages;
};

// Collects the entry texts in list order, so comparisons also check the order of the entries.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// The colour of an edit as the dialogs paint it: window when usable,
// inactive border when not.
bool LooksDisabled(const QWidget* w) {
    // A control counts as disabled whenever its Base colour is anything other than clWindow as
    // ToQColor converts it. It is the painted colour, not isEnabled, that is checked.
    return w->palette().color(QPalette::Base) != ToQColor(platform::clWindow);
}

// ---------------------------------------------------------------------------
// Page lists and captions

struct PagesCase {
    // Used only as the SCOPED_TRACE label of the case.
    const char* name;
    // A factory rather than an instance, so each pass of a loop gets a fresh engine with its
    // defaults.
    std::function<std::unique_ptr<engine::TgtCustomDocumentEngine>()> engine;
    std::function<std::unique_ptr<TgtDocumentDlg>()> dialog;
    // The expected window title. CancelStoresNothing leaves this and `pages` empty because it does
    // not check them.
    QString title;
    // The expected PageNames, in list order.
    QStringList pages;
};

template <class E>
std::function<std::unique_ptr<engine::TgtCustomDocumentEngine>()> MakeEngine() {
    return [] { return std::make_unique<E>(); };
}
template <class D>
std::function<std::unique_ptr<TgtDocumentDlg>()> MakeDialog() {
    return [] { return std::make_unique<D>(); };
}

// For each writer the test checks the title, the page list and the caption, then clicks every list
// entry and expects the stacked widget and the caption to follow.
TEST(SheetImageDialogs, EachDialogListsItsPagesAndShowsTheChosenOne) {
    const std::vector<PagesCase> cases = {
        {"Excel",
         MakeEngine<sheet::TgtExcelEngine>(),
         MakeDialog<TgtExcelEngineDlg>(),
         "Excel Setup",
         {"Preferences", "Content", "Background", "Formatting"}},
        {"Lotus",
         MakeEngine<sheet::TgtLotusEngine>(),
         MakeDialog<TgtLotusEngineDlg>(),
         "Lotus Setup",
         {"Preferences", "Formatting"}},
        {"QuattroPro",
         MakeEngine<sheet::TgtQuattroProEngine>(),
         MakeDialog<TgtQuattroProEngineDlg>(),
         "Quattro Pro Setup",
         {"Preferences", "Background", "Formatting"}},
        {"SVG",
         MakeEngine<image::TgtSVGEngine>(),
         MakeDialog<TgtSVGEngineDlg>(),
         "SVG Setup",
         {"Preferences", "Content"}},
        {"BMP",
         MakeEngine<image::TgtBMPEngine>(),
         MakeDialog<TgtBMPEngineDlg>(),
         "BMP Setup",
         {"Preferences", "Content", "Background", "Quality & Scaling"}},
        {"JPEG",
         MakeEngine<image::TgtJPEGEngine>(),
         MakeDialog<TgtJPEGEngineDlg>(),
         "JPEG Setup",
         {"Preferences", "Content", "Background", "Quality & Scaling"}},
        {"PNG",
         MakeEngine<image::TgtPNGEngine>(),
         MakeDialog<TgtPNGEngineDlg>(),
         "PNG Setup",
         {"Preferences", "Content", "Background", "Advanced"}},
    };
    // Maps the text of a list entry to the object name of the stacked page it must show. "Quality
    // & Scaling", for example, must bring up tsQualityAndScaling.
    const std::map<QString, QString> pageOf = {
        {"Preferences", "tsPreferences"}, {"Content", "tsContent"},
        {"Background", "tsBackground"},   {"Formatting", "tsFormatting"},
        {"Advanced", "tsAdvanced"},       {"Quality & Scaling", "tsQualityAndScaling"}};
    for (const PagesCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = c.engine();
        auto dialog = c.dialog();
        dialog->SetEngine(engine.get());
        dialog->Prepare();
        EXPECT_EQ(dialog->windowTitle(), c.title);
        EXPECT_EQ(dialog->PageNames(), c.pages);
        // The list, the stack and the caption are found by object name. All three must exist
        // before the loop, or its dereferences would fault.
        auto* list = dialog->findChild<QListWidget*>("lbDocumentDlg");
        auto* stack = dialog->findChild<QStackedWidget*>("pcDocument");
        auto* caption = dialog->findChild<QLabel*>("lblDialogCaption");
        ASSERT_TRUE(list && stack && caption);
        // Before any click, the caption names the first page.
        EXPECT_EQ(caption->text(), "Preferences");
        // Entry i shows its own page, by clicking on it.
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            // visualItemRect is in viewport coordinates, which is why the click goes to
            // list->viewport() at the centre of that rectangle.
            const QRect at = list->visualItemRect(item);
            // The dialog is shown before each click so that the mouse event reaches a visible
            // viewport.
            dialog->show();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
            // pageOf.at throws std::out_of_range for an entry text the map lacks. That ends the
            // test as a failure.
            EXPECT_EQ(stack->currentWidget()->objectName(), pageOf.at(item->text()))
                << item->text().toStdString();
            EXPECT_EQ(caption->text(), item->text());
        }
        // Hidden before the next case builds its own engine and dialog.
        dialog->hide();
    }
}

// Both pixel-format lists hold the same eight entries, and neither of them has a "Custom" entry.
TEST(SheetImageDialogs, NoPixelFormatListOffersCustom) {
    image::TgtBMPEngine engine;
    Shown<TgtBMPEngineDlg> d(engine);
    const QStringList expected = {"Device", "1 bit",  "4 bit",  "8 bit",
                                  "15 bit", "16 bit", "24 bit", "32 bit"};
    EXPECT_EQ(Items(d.List("cbPixelFormat")), expected);
    EXPECT_EQ(Items(d.List("cbImagePixelFormat")), expected);
    // Every entry carries its enumeration value.
    for (int i = 0; i < expected.size(); ++i) {
        // Only cbPixelFormat is checked here. Its entry at index i carries the value i, so "24
        // bit" at index 6 stands for enumeration value 6.
        EXPECT_EQ(d.List("cbPixelFormat")->itemData(i).toInt(), i);
    }
}

// ---------------------------------------------------------------------------
// Spreadsheet dialogs

TEST(SpreadSheetDialogs, ExcelShowsTheEngineAndOkStoresEveryField) {
    // Each value is set away from what the dialog shows for a fresh engine, so every control
    // proves it reads the engine.
    sheet::TgtExcelEngine engine;
    engine.SpreadSheetPreferences().AutoFormatCells = true;
    engine.Formatting.RowSpacing = 3;
    engine.Formatting.ScaleX = 1.1F;
    engine.Formatting.ScaleY = 0.75F;
    engine.ExcelPreferences().PagesPerWorksheet = 2;
    engine.ExcelPreferences().PageMargins = true;
    engine.BackgroundColor = 0x00336699;
    engine.ImageSettings().SourceDPI = 150;
    engine.ImageSettings().ImagePixelFormat = TPixelFormat::pf8bit;

    Shown<TgtExcelEngineDlg> d(engine);
    // AutoFormatCells was set true above, so the box starts checked.
    EXPECT_TRUE(d.Box("chkAutoFormatCells")->isChecked());
    // The default spacing, -1, shows as it is.
    EXPECT_EQ(d.Edit("edColumnSpacing")->text(), "-1");
    EXPECT_EQ(d.Edit("edRowSpacing")->text(), "3");
    EXPECT_EQ(d.Edit("edScaleX")->text(), "1.1");
    EXPECT_EQ(d.Edit("edScaleY")->text(), "0.75");
    EXPECT_EQ(d.Edit("edPagePerWorkSheet")->text(), "2");
    EXPECT_TRUE(d.Box("chkPageMargins")->isChecked());
    // The default engine has PrintGridLines off. Text and Image are rendered by default, Shape is
    // not.
    EXPECT_FALSE(d.Box("chkPrintGridLines")->isChecked());
    EXPECT_TRUE(d.Box("chkText")->isChecked());
    EXPECT_FALSE(d.Box("chkShape")->isChecked());
    EXPECT_TRUE(d.Box("chkImage")->isChecked());
    // With no format set, the engine's default image format is Metafile.
    EXPECT_EQ(d.List("cbOutputImageFormat")->currentText(), "Metafile");
    EXPECT_EQ(d.List("cbImagePixelFormat")->currentText(), "8 bit");
    EXPECT_EQ(d.Edit("edSourceDPI")->text(), "150");
    // The swatch holds the engine's raw colour value, with nothing converted.
    EXPECT_EQ(d.Find<TColorSwatch>("shpBackgroundColor")->Color(), 0x00336699u);
    EXPECT_EQ(d.Find<QLabel>("lblPagesPerWorkSheet")->text(), "Pages Per WorkSheet:");
    EXPECT_EQ(d.Box("chkPageMargins")->text(), "Page Margins");
    EXPECT_EQ(d.Box("chkPrintGridLines")->text(), "Print Grid Lines");
    EXPECT_EQ(d.Box("chkAutoFormatCells")->text(), "Auto Format Cells");
    EXPECT_EQ(d.Find<QLabel>("lblColumnSpacing")->text(), "Column Spacing:");
    EXPECT_EQ(d.Find<QLabel>("lblRowSpacing")->text(), "Row Spacing:");

    // The click turns AutoFormatCells from true to false. The test expects false to be stored
    // after OK.
    d.Box("chkAutoFormatCells")->click();
    d.Set("edColumnSpacing", "4");
    d.Set("edRowSpacing", "-2");
    d.Set("edScaleX", "2.5");
    d.Set("edScaleY", "3");
    d.Set("edPagePerWorkSheet", "1");
    d.Box("chkPageMargins")->click();
    d.Box("chkPrintGridLines")->click();
    d.Box("chkShape")->click();
    // BMP is one of the two formats the Excel writer keeps, so this choice is stored rather than
    // refused.
    d.Choose("cbOutputImageFormat", "BMP");
    d.Choose("cbImagePixelFormat", "24 bit");
    d.Set("edSourceDPI", "300");
    d.Ok();

    EXPECT_TRUE(d.Accepted());
    // No dialog message means every field passed the OK handler's checks.
    EXPECT_TRUE(d.messages.dialog.isEmpty());
    EXPECT_FALSE(engine.SpreadSheetPreferences().AutoFormatCells);
    EXPECT_EQ(engine.Formatting.ColumnSpacing, 4);
    // Stored as typed, without a range check.
    EXPECT_EQ(engine.Formatting.RowSpacing, -2);
    EXPECT_EQ(engine.Formatting.ScaleX, 2.5F);
    EXPECT_EQ(engine.Formatting.ScaleY, 3.0F);
    EXPECT_EQ(engine.ExcelPreferences().PagesPerWorksheet, 1);
    EXPECT_FALSE(engine.ExcelPreferences().PageMargins);
    EXPECT_TRUE(engine.ExcelPreferences().PrintGridLines);
    // irShape was switched on by the click. irText keeps its default and stays on.
    EXPECT_TRUE(engine.ItemsToRender.Has(TgtItemsToRenderKind::irShape));
    EXPECT_TRUE(engine.ItemsToRender.Has(TgtItemsToRenderKind::irText));
    EXPECT_EQ(engine.ImageSettings().OutputImageFormat(), TgtOutputImageFormat::ifBMP);
    EXPECT_EQ(engine.ImageSettings().ImagePixelFormat, TPixelFormat::pf24bit);
    EXPECT_EQ(engine.ImageSettings().SourceDPI, 300);
    // The Background page was left alone, so the colour keeps its value and no image appears.
    EXPECT_EQ(engine.BackgroundColor, 0x00336699u);
    EXPECT_FALSE(engine.BackgroundImage.has_value());
}

// A default engine sent through the dialog and OK must come back unchanged. ColumnSpacing is an
// example: shown as "-1", it is read back as -1.
TEST(SpreadSheetDialogs, DefaultsGoBackUnchanged) {
    sheet::TgtExcelEngine engine;
    const sheet::TgtSheetFormatting before = engine.Formatting;
    Shown<TgtExcelEngineDlg> d(engine);
    d.Ok();
    EXPECT_TRUE(d.Accepted());
    EXPECT_EQ(engine.Formatting.ColumnSpacing, before.ColumnSpacing);
    EXPECT_EQ(engine.Formatting.RowSpacing, before.RowSpacing);
    EXPECT_EQ(engine.Formatting.ScaleX, before.ScaleX);
    EXPECT_EQ(engine.Formatting.ScaleY, before.ScaleY);
    EXPECT_EQ(engine.ImageSettings().OutputImageFormat(), TgtOutputImageFormat::ifMetafile);
}

TEST(SpreadSheetDialogs, ExcelContentAndBackgroundPages) {
    sheet::TgtExcelEngine engine;
    Shown<TgtExcelEngineDlg> d(engine);
    // The formats are listed in this order, and the entries carry their enumeration value rather
    // than their index.
    EXPECT_EQ(Items(d.List("cbOutputImageFormat")),
              (QStringList{"BMP", "Metafile", "CCITT3", "CCITT4"}));
    // Entry 1, "Metafile", carries TgtOutputImageFormat::ifMetafile. A dialog that stored the
    // index instead would fail here.
    EXPECT_EQ(d.List("cbOutputImageFormat")->itemData(1).toInt(),
              static_cast<int>(TgtOutputImageFormat::ifMetafile));
    // For Excel the document-information group and its five edits are disabled, and the edits are
    // also painted in the disabled colour.
    EXPECT_FALSE(d.Enabled("gbDocInfo"));
    for (const char* name : {"edAuthor", "edCreator", "edKeywords", "edSubject", "edTitle"}) {
        EXPECT_FALSE(d.Enabled(name)) << name;
        EXPECT_TRUE(LooksDisabled(d.Find(name))) << name;
    }
    // The Excel dialog never enables a background display type, with or without a picture.
    EXPECT_FALSE(d.Enabled("lblBackgroundDisplayType"));
    EXPECT_FALSE(d.Enabled("cbBackgroundDisplayType"));
    // No JPEG on offer, so never a JPEG quality.
    EXPECT_FALSE(d.Enabled("edJPEGQuality"));
    EXPECT_TRUE(d.Enabled("cbOutputImageFormat"));
    // Unchecking Image disables every image control on the Content page, the JPEG quality
    // included.
    d.Box("chkImage")->click();
    for (const char* name :
         {"cbOutputImageFormat", "cbImagePixelFormat", "edSourceDPI", "edJPEGQuality"}) {
        EXPECT_FALSE(d.Enabled(name)) << name;
    }
    // Checking Image again brings back the format list and the DPI field. JPEG quality stays off
    // because the chosen format is not JPEG.
    d.Box("chkImage")->click();
    EXPECT_TRUE(d.Enabled("cbOutputImageFormat"));
    EXPECT_TRUE(d.Enabled("edSourceDPI"));
    EXPECT_FALSE(d.Enabled("edJPEGQuality"));
    d.Ok();
    // The two clicks cancel out: Image is still rendered and Shape stays off, as in the default.
    EXPECT_FALSE(engine.ItemsToRender.Has(TgtItemsToRenderKind::irShape));
    EXPECT_TRUE(engine.ItemsToRender.Has(TgtItemsToRenderKind::irImage));
}

TEST(SpreadSheetDialogs, ExcelKeepsAPictureButNeverADisplayType) {
    sheet::TgtExcelEngine engine;
    // A 5 by 2, 24-bit bitmap as the background picture.
    engine.BackgroundImage = engine::TGraphic(gdi::Bitmap(5, 2, 24));
    Shown<TgtExcelEngineDlg> d(engine);
    // With a picture present, Clear and Preview are usable, but the display type still is not.
    EXPECT_TRUE(d.Enabled("btnClear"));
    EXPECT_TRUE(d.Enabled("btnImgPrvw"));
    EXPECT_FALSE(d.Enabled("lblBackgroundDisplayType"));
    EXPECT_FALSE(d.Enabled("cbBackgroundDisplayType"));
    d.Ok();
    // OK keeps the picture itself, with its dimensions, not just a flag.
    ASSERT_TRUE(engine.BackgroundImage.has_value());
    EXPECT_EQ(engine.BackgroundImage->Width(), 5);
    EXPECT_EQ(engine.BackgroundImage->Height(), 2);
}

// The dialog accepts the CCITT3 choice. It is the engine that refuses it, through its error box,
// so the stored format stays Metafile and the dialog still closes as accepted.
TEST(SpreadSheetDialogs, ExcelRefusesAFormatAWorksheetCannotHoldAndStillCloses) {
    sheet::TgtExcelEngine engine;
    Shown<TgtExcelEngineDlg> d(engine);
    d.Choose("cbOutputImageFormat", "CCITT3");
    d.Ok();
    EXPECT_EQ(
        d.messages.engine,
        std::vector<std::string>{"The Excel Engine supports only  BMP and Metafile image formats"});
    EXPECT_EQ(engine.ImageSettings().OutputImageFormat(), TgtOutputImageFormat::ifMetafile);
    EXPECT_TRUE(d.Accepted());
}

// Each case puts one non-numeric text into one field and expects OK to stop at that field. The
// labels in `named` are what the message must contain.
TEST(SpreadSheetDialogs, AFieldThatIsNotANumberKeepsTheDialogOpen) {
    struct Case {
        const char* field;
        QString text;
        const char* named;
    };
    for (const Case& c :
         {Case{"edSourceDPI", "", "Source DPI"},
          Case{"edPagePerWorkSheet", "x", "Pages Per WorkSheet"},
          Case{"edColumnSpacing", "-", "Column Spacing"},
          Case{"edRowSpacing", "two", "Row Spacing"}, Case{"edScaleX", ".", "Scale X"}}) {
        SCOPED_TRACE(c.field);
        sheet::TgtExcelEngine engine;
        // A fresh engine and dialog per case, so stores from an earlier case cannot leak into the
        // checks.
        Shown<TgtExcelEngineDlg> d(engine);
        // Every other field is given a valid value that differs from the default. This shows which
        // ones were stored before OK stopped.
        d.Box("chkShape")->click();
        d.Set("edPagePerWorkSheet", "3");
        d.Box("chkAutoFormatCells")->click();
        d.Set("edColumnSpacing", "5");
        d.Set("edRowSpacing", "6");
        d.Set("edScaleX", "2");
        d.Set("edScaleY", "4");
        d.Set(c.field, c.text);
        d.Ok();
        // Exactly one message. The OK handler stops at the first bad field and reports nothing
        // further.
        ASSERT_EQ(d.messages.dialog.size(), 1);
        EXPECT_TRUE(d.messages.dialog[0].contains(c.named)) << d.messages.dialog[0].toStdString();
        EXPECT_NE(d.dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(d.dialog.isVisible());
        // What comes before the field is stored, what comes after is not.
        const sheet::TgtExcelEngine fresh;
        const std::string field = c.field;
        EXPECT_TRUE(engine.ItemsToRender.Has(TgtItemsToRenderKind::irShape));
        // The expectations encode the order of stores. Items come first, then Source DPI, Pages
        // Per WorkSheet, AutoFormatCells, Column Spacing, Row Spacing, Scale X and Scale Y. For
        // example, with edColumnSpacing set to "-", pages is 3, AutoFormatCells is flipped, and
        // both spacings stay at -1.
        const bool pagesStored = field != "edSourceDPI" && field != "edPagePerWorkSheet";
        EXPECT_EQ(engine.ExcelPreferences().PagesPerWorksheet,
                  pagesStored ? 3 : fresh.ExcelPreferences().PagesPerWorksheet);
        // Once the pages count is stored, AutoFormatCells has been stored too, as the opposite of
        // its default because of the click. Otherwise it keeps the default.
        EXPECT_EQ(engine.SpreadSheetPreferences().AutoFormatCells,
                  pagesStored != fresh.SpreadSheetPreferences().AutoFormatCells);
        EXPECT_EQ(engine.Formatting.ColumnSpacing,
                  pagesStored && field != "edColumnSpacing" ? 5 : -1);
        // Row spacing comes after every bad field but Scale X, so only that case stores 6.
        EXPECT_EQ(engine.Formatting.RowSpacing, field == "edScaleX" ? 6 : -1);
        // Scale Y is stored last, so no case reaches it.
        EXPECT_EQ(engine.Formatting.ScaleY, fresh.Formatting.ScaleY);
        // Nothing of the common OK either.
        EXPECT_EQ(engine.Preferences().OpenAfterCreate, fresh.Preferences().OpenAfterCreate);
        // Corrected, OK goes through.
        d.Set(c.field, "1");
        // A second OK with the field corrected runs all the way through. ScaleY at 4 proves the
        // last store happened.
        d.Ok();
        EXPECT_TRUE(d.Accepted());
        EXPECT_EQ(engine.Formatting.ScaleY, 4.0F);
    }
}

TEST(SpreadSheetDialogs, KeyFiltersOfTheFormattingFields) {
    sheet::TgtLotusEngine engine;
    Shown<TgtLotusEngineDlg> d(engine);
    // The edit is cleared and focused, then sent one key at a time, so each keystroke passes the
    // field's key filter.
    const auto typed = [&](const char* name, const char* keys) {
        QLineEdit* edit = d.Edit(name);
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, keys);
        return edit->text();
    };
    // Column spacing keeps only digits and a minus, so "-1a2.b" becomes "-12".
    EXPECT_EQ(typed("edColumnSpacing", "-1a2.b"), "-12");
    // A scale keeps digits and one point and drops a second point, letters and a minus, so
    // "1.5.2x-" becomes "1.52".
    EXPECT_EQ(typed("edScaleX", "1.5.2x-"), "1.52");
    EXPECT_EQ(typed("edScaleY", "0.25"), "0.25");
    // The row spacing takes any text, and OK says what is wrong with it.
    EXPECT_EQ(typed("edRowSpacing", "a-b.1"), "a-b.1");
    // Backspace still edits a filtered field.
    QLineEdit* column = d.Edit("edColumnSpacing");
    // setText goes around the key filter. Only the Backspace below is typed.
    column->setText("42");
    column->setFocus();
    // end(false) puts the cursor after the last character without selecting, so Backspace removes
    // the "2".
    column->end(false);
    QTest::keyClick(column, Qt::Key_Backspace);
    EXPECT_EQ(column->text(), "4");
}

TEST(SpreadSheetDialogs, LotusAndQuattroProStoreTheirFormatting) {
    sheet::TgtLotusEngine lotus;
    {
        // The inner block destroys the dialog before the engine is checked. This shows the stores
        // outlast the dialog.
        Shown<TgtLotusEngineDlg> d(lotus);
        // Text and Shape are shown but not stored for these writers.
        EXPECT_TRUE(d.Box("chkText")->isChecked());
        d.Box("chkText")->click();
        d.Set("edColumnSpacing", "10");
        d.Set("edScaleY", "1.5");
        d.Box("chkAutoFormatCells")->click();
        // OpenAfterCreate belongs to the common part of OK. It is stored as the opposite of the
        // Lotus default.
        d.Box("chkOpenAfterCreate")->click();
        d.Ok();
        EXPECT_TRUE(d.Accepted());
    }
    EXPECT_EQ(lotus.Formatting.ColumnSpacing, 10);
    EXPECT_EQ(lotus.Formatting.ScaleY, 1.5F);
    EXPECT_TRUE(lotus.SpreadSheetPreferences().AutoFormatCells);
    EXPECT_EQ(lotus.Preferences().OpenAfterCreate,
              !sheet::TgtLotusEngine().Preferences().OpenAfterCreate);
    EXPECT_TRUE(lotus.ItemsToRender.Has(TgtItemsToRenderKind::irText));

    sheet::TgtQuattroProEngine quattro;
    quattro.BackgroundColor = 0x00112233;
    Shown<TgtQuattroProEngineDlg> d(quattro);
    EXPECT_EQ(d.Find<TColorSwatch>("shpBackgroundColor")->Color(), 0x00112233u);
    // Only the colour can be chosen on the Background page.
    EXPECT_TRUE(d.Enabled("shpBackgroundColor"));
    for (const char* name :
         {"lblBackgroundImage", "pnlBackgroundImage", "btnSelectImage", "btnClear", "btnImgPrvw",
          "lblBackgroundDisplayType", "cbBackgroundDisplayType"}) {
        EXPECT_FALSE(d.Enabled(name)) << name;
    }
    // A press and release at one point opens the colour dialog.
    auto* swatch = d.Find<TColorSwatch>("shpBackgroundColor");
    // The swatch opens the colour dialog modally, inside the mouse click. The zero-time timer
    // fires from that dialog's event loop and answers it. An ASSERT failure there ends only the
    // lambda.
    QTimer::singleShot(0, [] {
        auto* colors = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(colors, nullptr);
        colors->setCurrentColor(QColor(0x10, 0x20, 0x30));
        colors->accept();
    });
    // The point (5, 5) lies inside the swatch, and press and release happen at the same point.
    QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(5, 5));
    // Red 0x10, green 0x20 and blue 0x30 come back as 0x00302010. The colour is kept with red in
    // the lowest byte and blue in the third.
    EXPECT_EQ(swatch->Color(), 0x00302010u);
    d.Set("edRowSpacing", "2");
    d.Ok();
    EXPECT_TRUE(d.Accepted());
    // OK copies the swatch's colour to the engine.
    EXPECT_EQ(quattro.BackgroundColor, 0x00302010u);
    EXPECT_EQ(quattro.Formatting.RowSpacing, 2);
}

// ---------------------------------------------------------------------------
// Cancel

// The settings a dialog edits, as text, to compare before and after.
std::string Snapshot(engine::TgtCustomDocumentEngine& e) {
    std::ostringstream s;
    const engine::TgtPreferences& p = e.Preferences();
    s << p.OpenAfterCreate << p.ProcessAfterEachPage << p.EmailAfterCreate << " " << e.PagesToRender
      << " " << e.ItemsToRender.Bits() << " "
      << static_cast<int>(e.ImageSettings().OutputImageFormat()) << " "
      << e.ImageSettings().JPEGQuality << " "
      << static_cast<int>(e.ImageSettings().ImagePixelFormat) << " " << e.ImageSettings().SourceDPI
      << " " << e.BackgroundColor << " " << e.BackgroundImage.has_value()
      << static_cast<int>(e.BackgroundImageDisplayType) << " ";
    const engine::TgtDocInfo& info = e.DocInfo();
    // The five document strings are joined and converted from UTF-16 through QString into UTF-8
    // bytes.
    s << QString::fromStdU16String(info.Author + info.Creator + info.Keywords + info.Subject +
                                   info.Title)
             .toStdString()
      << " ";
    // Spreadsheet writers add their preferences and formatting. The Excel writers add their own
    // preferences below as well.
    if (auto* sheet = dynamic_cast<sheet::TgtCustomSpreadSheetEngine*>(&e)) {
        s << sheet->SpreadSheetPreferences().AutoFormatCells << " "
          << sheet->Formatting.ColumnSpacing << " " << sheet->Formatting.RowSpacing << " "
          << sheet->Formatting.ScaleX << " " << sheet->Formatting.ScaleY << " ";
    }
    if (auto* excel = dynamic_cast<sheet::TgtCustomExcelEngine*>(&e)) {
        s << excel->ExcelPreferences().PagesPerWorksheet << excel->ExcelPreferences().PageMargins
          << excel->ExcelPreferences().PrintGridLines << " ";
    }
    // The graphics writers' scales, which the PNG dialog carries without listing them.
    if (auto* graphics = dynamic_cast<image::TgtCustomGraphicsEngine*>(&e)) {
        s << graphics->ScaleX << " " << graphics->ScaleY << " ";
    }
    if (auto* bmp = dynamic_cast<image::TgtBMPEngine*>(&e)) {
        s << static_cast<int>(bmp->PixelFormat) << bmp->Monochrome << " ";
    }
    if (auto* jpeg = dynamic_cast<image::TgtJPEGEngine*>(&e)) {
        s << static_cast<int>(jpeg->PixelFormat) << jpeg->Monochrome << jpeg->Quality
          << jpeg->ProgressiveEncoding << " ";
    }
    // Every PNG field that the Advanced page shows is included, so a store from that page would
    // change the string.
    if (auto* png = dynamic_cast<image::TgtPNGEngine*>(&e)) {
        s << static_cast<int>(png->ColorType) << png->PixelDimensions.Enabled
          << png->PixelDimensions.XPixelsPerUnit << png->PixelDimensions.YPixelsPerUnit
          << static_cast<int>(png->PixelDimensions.UnitSpecifier) << png->Transparency.Enabled
          << png->Transparency.ImageAlpha() << png->Transparency.TransColor << " ";
    }
    if (auto* plain = dynamic_cast<engine::TgtCustomPlainsheetEngine*>(&e)) {
        s << plain->PlainSheetPreferences().ActiveHyperLinks;
    }
    return s.str();
}

// The broadest change a user could make is applied to each writer's dialog, then Cancel, and the
// engine's snapshot must not differ in any field.
TEST(SheetImageDialogs, CancelStoresNothing) {
    const std::vector<PagesCase> cases = {
        {"Excel", MakeEngine<sheet::TgtExcelEngine>(), MakeDialog<TgtExcelEngineDlg>(), {}, {}},
        {"Lotus", MakeEngine<sheet::TgtLotusEngine>(), MakeDialog<TgtLotusEngineDlg>(), {}, {}},
        {"QuattroPro",
         MakeEngine<sheet::TgtQuattroProEngine>(),
         MakeDialog<TgtQuattroProEngineDlg>(),
         {},
         {}},
        {"SVG", MakeEngine<image::TgtSVGEngine>(), MakeDialog<TgtSVGEngineDlg>(), {}, {}},
        {"BMP", MakeEngine<image::TgtBMPEngine>(), MakeDialog<TgtBMPEngineDlg>(), {}, {}},
        {"JPEG", MakeEngine<image::TgtJPEGEngine>(), MakeDialog<TgtJPEGEngineDlg>(), {}, {}},
        {"PNG", MakeEngine<image::TgtPNGEngine>(), MakeDialog<TgtPNGEngineDlg>(), {}, {}},
    };
    for (const PagesCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = c.engine();
        // Taken before the dialog exists, so anything Prepare or the edits might store shows up as
        // a difference.
        const std::string before = Snapshot(*engine);
        auto dialog = c.dialog();
        dialog->SetEngine(engine.get());
        dialog->Prepare();
        dialog->show();
        // Every field changed, every box turned, every list moved on.
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) box->click();
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) edit->setText("7");
        for (QComboBox* list : dialog->findChildren<QComboBox*>()) {
            // Lists with fewer than two entries cannot move. The index wraps around, so a list of
            // four at index 3 goes to 0.
            if (list->count() > 1)
                list->setCurrentIndex((list->currentIndex() + 1) % list->count());
        }
        dialog->findChild<QPushButton*>("btnCancel")->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        // The string comparison covers every field Snapshot streams for this writer's type.
        EXPECT_EQ(Snapshot(*engine), before);
    }
}

// ---------------------------------------------------------------------------
// Picture writers

TEST(ImageDialogs, SvgOffersThePictureFormatsOfAPage) {
    // The SVG writer offers the page-picture formats, with JPEG as the default choice. The quality
    // field follows the chosen format and the Image box.
    image::TgtSVGEngine engine;
    engine.ImageSettings().JPEGQuality = 80;
    Shown<TgtSVGEngineDlg> d(engine);
    EXPECT_EQ(Items(d.List("cbOutputImageFormat")),
              (QStringList{"JPEG", "PNG", "CCITT3", "CCITT4"}));
    EXPECT_EQ(d.List("cbOutputImageFormat")->currentText(), "JPEG");
    // The quality edit shows the engine's JPEGQuality, 80 here.
    EXPECT_EQ(d.Edit("edJPEGQuality")->text(), "80");
    EXPECT_TRUE(d.Enabled("edJPEGQuality"));
    // Choosing PNG disables the quality field and paints it disabled. Choosing JPEG again turns it
    // back on.
    d.Choose("cbOutputImageFormat", "PNG");
    EXPECT_FALSE(d.Enabled("edJPEGQuality"));
    EXPECT_TRUE(LooksDisabled(d.Edit("edJPEGQuality")));
    d.Choose("cbOutputImageFormat", "JPEG");
    EXPECT_TRUE(d.Enabled("edJPEGQuality"));
    d.Box("chkImage")->click();
    EXPECT_FALSE(d.Enabled("edJPEGQuality"));
    EXPECT_FALSE(d.Enabled("cbOutputImageFormat"));
    // Image is checked again before OK, so the stored format is not affected by the box being off.
    d.Box("chkImage")->click();

    d.Choose("cbOutputImageFormat", "PNG");
    d.Set("edAuthor", "Ann");
    d.Ok();
    EXPECT_TRUE(d.Accepted());
    EXPECT_EQ(engine.ImageSettings().OutputImageFormat(), TgtOutputImageFormat::ifPNG);
    // The author typed in the edit is stored as a UTF-16 string.
    EXPECT_EQ(engine.DocInfo().Author, u"Ann");
}

// As with Excel, the refusal comes from the engine's error box. The stored format keeps the
// default JPEG, and the dialog still closes accepted.
TEST(ImageDialogs, SvgRefusesCcittAndStillCloses) {
    image::TgtSVGEngine engine;
    Shown<TgtSVGEngineDlg> d(engine);
    d.Choose("cbOutputImageFormat", "CCITT4");
    d.Ok();
    EXPECT_EQ(d.messages.engine,
              std::vector<std::string>{"The SVG supports only JPEG and PNG image formats"});
    EXPECT_EQ(engine.ImageSettings().OutputImageFormat(), TgtOutputImageFormat::ifJPEG);
    EXPECT_TRUE(d.Accepted());
}

// On the BMP dialog the format and quality controls stay off in every state of the Image box,
// while DPI and image pixel format follow that box.
TEST(ImageDialogs, RasterContentPageKeepsFormatAndQualityDisabled) {
    image::TgtBMPEngine engine;
    Shown<TgtBMPEngineDlg> d(engine);
    // Checks both that the controls are disabled and that the two editable ones are painted that
    // way.
    const auto formatControlsOff = [&] {
        for (const char* name :
             {"cbOutputImageFormat", "edJPEGQuality", "lblOutputImageFormat", "lblJPEGQuality"}) {
            EXPECT_FALSE(d.Enabled(name)) << name;
        }
        EXPECT_TRUE(LooksDisabled(d.Find("cbOutputImageFormat")));
        EXPECT_TRUE(LooksDisabled(d.Find("edJPEGQuality")));
    };
    formatControlsOff();
    EXPECT_TRUE(d.Enabled("edSourceDPI"));
    d.Box("chkImage")->click();
    EXPECT_FALSE(d.Enabled("edSourceDPI"));
    EXPECT_FALSE(d.Enabled("cbImagePixelFormat"));
    formatControlsOff();
    d.Box("chkImage")->click();
    EXPECT_TRUE(d.Enabled("edSourceDPI"));
    EXPECT_TRUE(d.Enabled("cbImagePixelFormat"));
    formatControlsOff();
    // The document information is not the raster writers' business...
    for (const char* name : {"edAuthor", "edTitle"}) EXPECT_FALSE(d.Enabled(name)) << name;
}

TEST(ImageDialogs, PngShowsAndStoresTheDocumentInformation) {
    image::TgtPNGEngine engine;
    // A title with a non-ASCII letter, to check that it survives the UTF-16 and QString round
    // trip.
    engine.DocInfo().Title = u"Código";
    engine.DocInfo().Author = u"Ann";
    Shown<TgtPNGEngineDlg> d(engine);
    // ...but the PNG writer keeps it in text chunks.
    for (const char* name : {"edAuthor", "edCreator", "edKeywords", "edSubject", "edTitle"}) {
        EXPECT_TRUE(d.Enabled(name)) << name;
        EXPECT_FALSE(LooksDisabled(d.Find(name))) << name;
    }
    // The UTF-16 title shows as the same text that fromUtf8 builds from the literal.
    EXPECT_EQ(d.Edit("edTitle")->text(), QString::fromUtf8("Código"));
    EXPECT_EQ(d.Edit("edAuthor")->text(), "Ann");
    d.Set("edKeywords", "c++, colours");
    d.Set("edSubject", "S");
    d.Set("edCreator", "C");
    d.Ok();
    EXPECT_EQ(engine.DocInfo().Keywords, u"c++, colours");
    EXPECT_EQ(engine.DocInfo().Subject, u"S");
    EXPECT_EQ(engine.DocInfo().Creator, u"C");
    // The untouched title goes back unchanged after OK.
    EXPECT_EQ(engine.DocInfo().Title, u"Código");
}

TEST(ImageDialogs, PngTransparencyFollowsTheColourType) {
    image::TgtPNGEngine engine;
    Shown<TgtPNGEngineDlg> d(engine);
    // A fresh PNG engine shows RGB. Both lists are checked for order as well as for their entries.
    EXPECT_EQ(d.List("cbColorType")->currentText(), "RGB");
    EXPECT_EQ(Items(d.List("cbColorType")),
              (QStringList{"Grayscale", "RGB", "RGB With Alpha", "Grayscale With Alpha"}));
    EXPECT_EQ(Items(d.List("cbUnitSpecifier")), (QStringList{"None", "Meter"}));
    // One character per control: the colour label, the colour swatch, the alpha label and the
    // alpha edit, with 1 for enabled. "1100" means the transparent colour is usable and the alpha
    // is not.
    const auto state = [&] {
        std::string s;
        for (const char* name :
             {"lblTransparencyColor", "shpTransparencyColor", "lblImageAlpha", "edImageAlpha"}) {
            s += d.Enabled(name) ? '1' : '0';
        }
        return s;
    };
    // Off: the whole group is disabled.
    EXPECT_EQ(state(), "0000");
    d.Box("chkTransparency")->click();
    // With transparency on, the colour types that have no alpha offer a transparent colour, and
    // the alpha edit keeps its disabled paint.
    EXPECT_EQ(state(), "1100");
    EXPECT_TRUE(LooksDisabled(d.Edit("edImageAlpha")));
    // The alpha colour types swap the pairs: image alpha on, transparent colour off.
    d.Choose("cbColorType", "RGB With Alpha");
    EXPECT_EQ(state(), "0011");
    EXPECT_FALSE(LooksDisabled(d.Edit("edImageAlpha")));
    d.Choose("cbColorType", "Grayscale");
    EXPECT_EQ(state(), "1100");
    d.Choose("cbColorType", "Grayscale With Alpha");
    EXPECT_EQ(state(), "0011");
    d.Box("chkTransparency")->click();
    EXPECT_EQ(state(), "0000");
    // With transparency off a colour type changes nothing back on.
    d.Choose("cbColorType", "RGB");
    EXPECT_EQ(state(), "0000");

    // Pixel dimensions are off by default. Checking the box enables both counts and the unit.
    EXPECT_FALSE(d.Enabled("edXPixelsPerUnit"));
    d.Box("chkPixelDimensions")->click();
    for (const char* name : {"edXPixelsPerUnit", "edYPixelsPerUnit", "cbUnitSpecifier"}) {
        EXPECT_TRUE(d.Enabled(name)) << name;
    }
}

TEST(ImageDialogs, PngOkStoresTheAdvancedPage) {
    image::TgtPNGEngine engine;
    // SetImageAlpha(40) is what the edit has to show, read back through ImageAlpha().
    engine.Transparency.SetImageAlpha(40);
    // The four values fill the fields in order: enabled, X per unit, Y per unit and unit.
    engine.PixelDimensions = {true, 2835, 2835, TgtPNGUnitSpecifier::usMeter};
    Shown<TgtPNGEngineDlg> d(engine);
    EXPECT_EQ(d.Edit("edXPixelsPerUnit")->text(), "2835");
    EXPECT_EQ(d.List("cbUnitSpecifier")->currentText(), "Meter");
    EXPECT_EQ(d.Edit("edImageAlpha")->text(), QString::number(engine.Transparency.ImageAlpha()));
    d.Choose("cbColorType", "RGB With Alpha");
    // Transparency is off in a fresh engine, so this click turns it on.
    d.Box("chkTransparency")->click();
    d.Set("edImageAlpha", "50");
    d.Set("edXPixelsPerUnit", "100");
    d.Set("edYPixelsPerUnit", "200");
    d.Choose("cbUnitSpecifier", "None");
    d.Ok();
    EXPECT_TRUE(d.Accepted());
    EXPECT_EQ(engine.ColorType, TgtPNGColorType::ctRGBA);
    EXPECT_TRUE(engine.Transparency.Enabled);
    // With integer division, the alpha of 50 becomes 50 * 255 / 100 = 12750 / 100 = 127.
    EXPECT_EQ(engine.Transparency.AlphaByte(), 50 * 255 / 100);
    EXPECT_EQ(engine.PixelDimensions.XPixelsPerUnit, 100u);
    EXPECT_EQ(engine.PixelDimensions.YPixelsPerUnit, 200u);
    EXPECT_EQ(engine.PixelDimensions.UnitSpecifier, TgtPNGUnitSpecifier::usNone);
    // chkPixelDimensions was not clicked, so the enabled flag set above survives OK.
    EXPECT_TRUE(engine.PixelDimensions.Enabled);
    // The scales went through unchanged, though the page is not listed.
    EXPECT_EQ(engine.ScaleX, 1.0);
}

// A negative X count is refused by name. The colour type, stored before that field, is kept, and
// the X count is not replaced.
TEST(ImageDialogs, PngPixelsPerUnitMustNotBeNegative) {
    image::TgtPNGEngine engine;
    Shown<TgtPNGEngineDlg> d(engine);
    d.Choose("cbColorType", "Grayscale");
    d.Set("edXPixelsPerUnit", "-5");
    d.Ok();
    ASSERT_EQ(d.messages.dialog.size(), 1);
    EXPECT_TRUE(d.messages.dialog[0].contains("X Pixels Per Unit"));
    EXPECT_FALSE(d.Accepted());
    // Stored before the field; not after it.
    EXPECT_EQ(engine.ColorType, TgtPNGColorType::ctGrayscale);
    // The count stays at 1. Neither -5 nor any value converted from it is stored.
    EXPECT_EQ(engine.PixelDimensions.XPixelsPerUnit, 1u);
}

TEST(ImageDialogs, BmpAndJpegStoreTheQualityPage) {
    image::TgtBMPEngine bmp;
    // Scale X of 1.5 shows as "1.5", and the default Scale Y shows as "1".
    bmp.ScaleX = 1.5;
    {
        Shown<TgtBMPEngineDlg> d(bmp);
        EXPECT_EQ(d.Edit("edScaleX")->text(), "1.5");
        EXPECT_EQ(d.Edit("edScaleY")->text(), "1");
        // The BMP writer's own pixel format starts at 24 bit.
        EXPECT_EQ(d.List("cbPixelFormat")->currentText(), "24 bit");
        d.Choose("cbPixelFormat", "1 bit");
        d.Box("chkMonochrome")->click();
        d.Set("edScaleX", "2");
        d.Set("edScaleY", "0.5");
        // Unlike the Lotus and Quattro Pro dialogs, this one stores the Text box, so irText is off
        // after OK.
        d.Box("chkText")->click();
        d.Choose("cbImagePixelFormat", "32 bit");
        d.Set("edSourceDPI", "72");
        d.Ok();
        EXPECT_TRUE(d.Accepted());
    }
    EXPECT_EQ(bmp.PixelFormat, TPixelFormat::pf1bit);
    EXPECT_TRUE(bmp.Monochrome);
    EXPECT_EQ(bmp.ScaleX, 2.0);
    EXPECT_EQ(bmp.ScaleY, 0.5);
    EXPECT_FALSE(bmp.ItemsToRender.Has(TgtItemsToRenderKind::irText));
    EXPECT_EQ(bmp.ImageSettings().ImagePixelFormat, TPixelFormat::pf32bit);
    EXPECT_EQ(bmp.ImageSettings().SourceDPI, 72);

    image::TgtJPEGEngine jpeg;
    jpeg.Quality = 75;
    {
        Shown<TgtJPEGEngineDlg> d(jpeg);
        EXPECT_EQ(d.Edit("edQuality")->text(), "75");
        EXPECT_EQ(d.Find<QLabel>("lblQuality")->text(), "Quality:");
        EXPECT_EQ(d.Box("chkProgressiveEncoding")->text(), "Progressive Encoding");
        EXPECT_FALSE(d.Box("chkProgressiveEncoding")->isChecked());
        d.Box("chkProgressiveEncoding")->click();
        // Out of range on purpose. After OK the engine holds 100, not 150.
        d.Set("edQuality", "150");
        d.Ok();
        EXPECT_TRUE(d.Accepted());
    }
    EXPECT_TRUE(jpeg.ProgressiveEncoding);
    // The writer codes 1 to 100.
    EXPECT_EQ(jpeg.Quality, 100);
}

// The text "1..5" fails as a number at Scale X. The quality and DPI stores before it hold, and
// Scale Y after it keeps 1.0.
TEST(ImageDialogs, AScaleThatIsNotANumberStopsOkThere) {
    image::TgtJPEGEngine engine;
    Shown<TgtJPEGEngineDlg> d(engine);
    d.Set("edQuality", "60");
    d.Set("edSourceDPI", "200");
    d.Set("edScaleX", "1..5");
    d.Set("edScaleY", "3");
    d.Ok();
    ASSERT_EQ(d.messages.dialog.size(), 1);
    EXPECT_TRUE(d.messages.dialog[0].contains("Scale X"));
    EXPECT_FALSE(d.Accepted());
    EXPECT_EQ(engine.Quality, 60);
    EXPECT_EQ(engine.ImageSettings().SourceDPI, 200);
    EXPECT_EQ(engine.ScaleY, 1.0);
}

// A picture with a display type is shown with the Tile entry and an enabled list. Clear drops the
// picture and disables the list again.
TEST(ImageDialogs, GraphicsShowTheBackground) {
    image::TgtBMPEngine engine;
    engine.BackgroundColor = 0x00FF0000;
    engine.BackgroundImageDisplayType = engine::TgtBackgroundDisplayType::dtTile;
    engine.BackgroundImage = engine::TGraphic(gdi::Bitmap(4, 3, 24));
    Shown<TgtBMPEngineDlg> d(engine);
    EXPECT_EQ(d.List("cbBackgroundDisplayType")->currentText(), "Tile");
    EXPECT_TRUE(d.Enabled("cbBackgroundDisplayType"));
    EXPECT_TRUE(d.Enabled("btnClear"));
    // The display type chosen before Clear is still stored, though the picture is gone.
    d.Choose("cbBackgroundDisplayType", "Bottom-Right");
    d.Find<QPushButton>("btnClear")->click();
    EXPECT_FALSE(d.Enabled("cbBackgroundDisplayType"));
    d.Ok();
    EXPECT_FALSE(engine.BackgroundImage.has_value());
    EXPECT_EQ(engine.BackgroundColor, 0x00FF0000u);
    EXPECT_EQ(engine.BackgroundImageDisplayType, engine::TgtBackgroundDisplayType::dtBottomRight);
}

// After registration, each writer's SetupDialogClass name builds a dialog whose object name and Qt
// class name match that writer.
TEST(SheetImageDialogs, EveryWriterFindsItsDialogByClassName) {
    RegisterSetupDialogs();
    // Built by an immediately called lambda because an initializer list copies its elements, and
    // pairs holding unique_ptr cannot be copied.
    const std::vector<std::pair<std::unique_ptr<engine::TgtCustomDocumentEngine>, const char*>>
        writers = [] {
            std::vector<std::pair<std::unique_ptr<engine::TgtCustomDocumentEngine>, const char*>> w;
            w.emplace_back(std::make_unique<sheet::TgtExcelEngine>(), "TgtExcelEngineDlg");
            w.emplace_back(std::make_unique<sheet::TgtLotusEngine>(), "TgtLotusEngineDlg");
            w.emplace_back(std::make_unique<sheet::TgtQuattroProEngine>(),
                           "TgtQuattroProEngineDlg");
            w.emplace_back(std::make_unique<image::TgtSVGEngine>(), "TgtSVGEngineDlg");
            w.emplace_back(std::make_unique<image::TgtBMPEngine>(), "TgtBMPEngineDlg");
            w.emplace_back(std::make_unique<image::TgtJPEGEngine>(), "TgtJPEGEngineDlg");
            w.emplace_back(std::make_unique<image::TgtPNGEngine>(), "TgtPNGEngineDlg");
            return w;
        }();
    for (const auto& [writer, className] : writers) {
        SCOPED_TRACE(className);
        // The factory returns the base dialog type. The dynamic_cast checks that it is also a
        // QDialog.
        std::unique_ptr<engine::TgtBaseDlg> dialog =
            engine::CreateSetupDialog(writer->SetupDialogClass());
        auto* widget = dynamic_cast<QDialog*>(dialog.get());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName(), className);
        // metaObject reports the class name with its namespace, so the expected value is prefixed
        // with "lumetra::gui::".
        EXPECT_EQ(widget->metaObject()->className(), "lumetra::gui::" + std::string(className));
    }
}

// ---------------------------------------------------------------------------
// Exports through the window with "Show Setup Dialog" on

class SheetImageExportTest : public testing::WindowFixture {
  protected:
    // Registration and the option come before Start(), so the window starts with "Show Setup
    // Dialog" already on disk. Each export then stops in its writer's setup dialog.
    void SetUp() override {
        WindowFixture::SetUp();
        RegisterSetupDialogs();
        platform::IniFile(DataPath("Options.ini")).WriteBool("General", "Show Setup Dialog", true);
        std::string text;
        // Ninety lines make two pages.
        for (int i = 0; i < 90; ++i)
            text += "int line" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
        source_ = Write("long.cpp", text);
        // Outputs lists only this folder, so it is created empty before any export.
        std::filesystem::create_directories(dir_ / "out");
        Start();
        // An ASSERT in SetUp ends the test before its body runs.
        ASSERT_TRUE(window_->Logic().OpenFileNamed(source_));
    }

    // Runs `command` into out/NAME; the setup dialog it shows gets `edit`
    // and then OK, or Cancel.
    void Export(const char* command, const std::string& name,
                std::function<void(TgtDocumentDlg&)> edit, bool ok = true) {
        // The target path is queued in ui_.files before the command is triggered.
        ui_.files.push_back(Path("out/" + name));
        // The export runs its dialog's event loop; the timer answers it from
        // there. The command returns once the dialog has closed.
        QTimer poll;
        // Polled every millisecond until the export's modal dialog is active.
        poll.setInterval(1);
        // Only the first setup dialog is answered. Later ticks, and any other modal widget, are
        // ignored because the cast yields null for them.
        bool answered = false;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* dialog = qobject_cast<TgtDocumentDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr || answered) return;
            answered = true;
            poll.stop();
            // The title of each dialog answered is recorded, so tests can check which writers
            // asked and in which order.
            titles_.push_back(dialog->windowTitle());
            if (edit) edit(*dialog);
            // Pressing the named button lets the dialog's own OK or Cancel handler run, as a
            // user's click would.
            dialog->findChild<QPushButton*>(ok ? "btnOK" : "btnCancel")->click();
        });
        poll.start();
        Act(command)->trigger();
        // Stopped here too, in case no dialog ever appeared and the timer was still running.
        poll.stop();
        EXPECT_TRUE(answered) << command << ": no setup dialog";
        // Lets pending events finish after the command returns, before the test looks at the
        // files.
        Settle();
    }

    // If the edit is missing, the ASSERT ends this helper with a failure, and the dialog is then
    // answered unchanged.
    static void SetText(TgtDocumentDlg& dialog, const char* name, const QString& text) {
        auto* edit = dialog.findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
    }

    lumetra::testing::CliResult Run(const std::string& exe, const std::vector<std::string>& args) {
        return lumetra::testing::RunProgram(exe, args, dir_);
    }
    std::vector<std::string> Outputs() const {
        return lumetra::testing::FolderListing(dir_ / "out");
    }
    // Runs the Python reader in "size" mode and parses width then height from its output. If the
    // reader fails, the pair stays {0, 0}.
    std::pair<int, int> PictureSize(const std::string& name) {
        const auto r =
            Run(lumetra::testing::kSystemPython,
                {LUMETRA_SOURCE_DIR "/tests/cli/read_picture.py", "size", Path("out/" + name)});
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::pair<int, int> size{0, 0};
        in >> size.first >> size.second;
        return size;
    }

    std::string source_;
    QStringList titles_;
};

// Cancel must leave the out folder empty, show the user nothing, and write no print.rtf in the
// data folder's Printer directory.
TEST_F(SheetImageExportTest, CancelWritesNothingAndSaysNothing) {
    Export("ConvertToExcel", "doc", nullptr, false);
    EXPECT_EQ(titles_, QStringList{"Excel Setup"});
    EXPECT_TRUE(Outputs().empty());
    EXPECT_TRUE(ui_.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(data_ / "Printer" / "print.rtf"));
}

TEST_F(SheetImageExportTest, ExcelWithOnePagePerWorksheetHasOneSheetPerPage) {
    LUMETRA_REQUIRE_PYTHON_MODULE("xlrd", "to read the workbook back");
    // A PNG export writes one file per page, so the file count gives the page count that the Excel
    // sheets must match.
    Export("ConvertToPNG", "page", nullptr);
    const std::size_t pages = Outputs().size();
    ASSERT_GE(pages, 2u);
    // Splits the reader's output into one block per line that starts with "#sheet ", and drops any
    // lines before the first header. "#sheet a", "x", "#sheet b", "y" gives two blocks.
    const auto sheets = [&](const std::string& name) {
        const auto r =
            Run(lumetra::testing::kSystemPython,
                {LUMETRA_SOURCE_DIR "/tests/cli/read_sheet.py", "xlrd", Path("out/" + name)});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> blocks;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            // rfind with position 0 can only match at the start, so this tests for the prefix.
            if (line.rfind("#sheet ", 0) == 0) {
                blocks.push_back(line);
            } else if (!blocks.empty()) {
                blocks.back() += "\n" + line;
            }
        }
        return blocks;
    };
    // With the dialog left as it is, all pages go into a single sheet.
    Export("ConvertToExcel", "all", nullptr);
    EXPECT_EQ(sheets("all.xls").size(), 1u);
    Export("ConvertToExcel", "each",
           [](TgtDocumentDlg& d) { SetText(d, "edPagePerWorkSheet", "1"); });
    // Three dialogs answered, in the order of the three exports.
    EXPECT_EQ(titles_, (QStringList{"PNG Setup", "Excel Setup", "Excel Setup"}));
    const std::vector<std::string> each = sheets("each.xls");
    EXPECT_EQ(each.size(), pages);
    // The first line on the first sheet, the last one on the last.
    ASSERT_FALSE(each.empty());
    EXPECT_NE(each.front().find("line0"), std::string::npos);
    EXPECT_NE(each.back().find("line89"), std::string::npos);
    // The last sheet must not also hold the first line.
    EXPECT_EQ(each.back().find("line0 "), std::string::npos);
    // None of these exports showed the user anything.
    EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(SheetImageExportTest, ScaleTwoDoublesTheRasterPage) {
    Export("ConvertToPNG", "one", nullptr);
    // An export named "one" writes its first page as "one1.png".
    const auto one = PictureSize("one1.png");
    ASSERT_GT(one.first, 0);
    // The PNG dialog lists no scales: the program's setting goes through it.
    auto* png = dynamic_cast<image::TgtCustomGraphicsEngine*>(
        window_->Logic().Engine(app::ExportType::PNG));
    ASSERT_NE(png, nullptr);
    // Set on the engine between exports. The PNG dialog passes the scales through unchanged, so
    // they take effect.
    png->ScaleX = 2;
    png->ScaleY = 2;
    Export("ConvertToPNG", "two", nullptr);
    const auto two = PictureSize("two1.png");
    EXPECT_EQ(two.first, 2 * one.first);
    EXPECT_EQ(two.second, 2 * one.second);
    // pngcheck exits with 0 for the doubled picture.
    EXPECT_EQ(Run("pngcheck", {Path("out/two1.png")}).status, 0);

    // The BMP dialog lets the user choose them.
    Export("ConvertToBitmap", "bone", nullptr);
    // The BMP dialog's scale fields are typed before OK, so the doubling comes through the dialog
    // this time.
    Export("ConvertToBitmap", "btwo", [](TgtDocumentDlg& d) {
        SetText(d, "edScaleX", "2");
        SetText(d, "edScaleY", "2");
    });
    const auto bone = PictureSize("bone1.bmp");
    const auto btwo = PictureSize("btwo1.bmp");
    EXPECT_EQ(btwo.first, 2 * bone.first);
    EXPECT_EQ(btwo.second, 2 * bone.second);
    // At scale 1 the BMP page has the same pixel size as the PNG page.
    EXPECT_EQ(bone, one);
}

}  // namespace
}  // namespace lumetra::gui
