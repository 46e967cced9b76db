// The writers' setup dialogs: the common window and its pages, the PDF
// dialog's controls and enabling rules, what OK and Cancel do to a real
// engine, and a PDF export from the window through the dialog, read back by
// qpdf and pdffonts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dialogs.h"
#include "gui/setup/pdf_dialog.h"
#include "gui/setup/register.h"
#include "pdf/pdf_engine.h"
#include "platform/color.h"
#include "platform/ini_file.h"
#include "support/tools.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using engine::TgtItemsToRenderKind;
using engine::TgtOutputImageFormat;
using pdf::TgtUserPermissionsType;
using testing::kSample;
using testing::WindowFixture;

// One message the dialog would have shown, as passed to the message hook.
struct Message {
    QString title;
    QString text;
};

// The PDF dialog with the colour dialog answered by the test.
class TestPdfDialog : public TgtPDFEngineDlg {
  public:
    // What the colour dialog returns; an empty optional stands for the user cancelling it.
    std::optional<QColor> answer;
    int colourDialogs = 0;

  protected:
    // Replaces the real colour dialog, so tests never block and can count how often it would open.
    std::optional<QColor> ChooseColor(const QColor& /*initial*/) override {
        ++colourDialogs;
        return answer;
    }
};

// Records what the dialogs show instead of opening message boxes.
class MessageRecorder {
  public:
    // Installs a hook that collects every message in order and keeps the hook it replaced, so the
    // destructor can put that one back.
    MessageRecorder() {
        previous_ = TgtDocumentDlg::SetMessageHook(
            [this](QWidget*, const QString& title, const QString& text) {
                messages.push_back({title, text});
            });
    }
    ~MessageRecorder() { TgtDocumentDlg::SetMessageHook(std::move(previous_)); }
    // The hook captures this object's address, so a copy would record into the original and
    // restore the previous hook a second time.
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<Message> messages;

  private:
    TgtDocumentDlg::MessageHook previous_;
};

// Each test gets a fresh engine; Open() shows a new dialog on it.
class SetupDialogTest : public ::testing::Test {
  public:  // the table-driven cases reach the helpers through the fixture
    // A dialog showing the engine's settings, on screen but not modal.
    TestPdfDialog& Open() {
        // Each call replaces the previous dialog. The engine is set before Prepare() because the
        // controls show the engine's values once shown.
        dialog_ = std::make_unique<TestPdfDialog>();
        dialog_->SetEngine(engine_.get());
        dialog_->Prepare();
        dialog_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        return *dialog_;
    }
    // Finds a child by object name, records a failure when it is absent, and returns null rather
    // than stopping the test.
    template <class T>
    T* F(const char* name) const {
        T* found = dialog_->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QCheckBox* Box(const char* name) const { return F<QCheckBox>(name); }
    QLineEdit* Edit(const char* name) const { return F<QLineEdit>(name); }
    QComboBox* List(const char* name) const { return F<QComboBox>(name); }
    static QStringList Items(const QComboBox* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
        return items;
    }
    // findText matches the whole caption. ASSERT here only leaves this helper; the calling test
    // goes on.
    void Choose(const char* list, const QString& text) const {
        QComboBox* combo = List(list);
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
    }
    void Click(const char* name) const {
        // click(): a mouse click at the centre of a wide check box misses
        // its caption.
        F<QAbstractButton>(name)->click();
    }
    void ClickOK() const { Click("btnOK"); }
    // The embedding choices are told apart by caption only, so the lookup is by each radio
    // button's text.
    QRadioButton* EmbedButton(const QString& text) const {
        for (auto* button : F<QGroupBox>("rgpEmbedTrueTypeFonts")->findChildren<QRadioButton*>()) {
            if (button->text() == text) return button;
        }
        ADD_FAILURE() << "no radio button " << text.toStdString();
        return nullptr;
    }
    // A fresh engine (the dialog goes first: it points at the engine).
    void ResetEngine() {
        dialog_.reset();
        engine_ = std::make_unique<pdf::TgtPDFEngine>();
    }
    // The field colour EnableControls gives: window or inactive border.
    static QColor Base(const QWidget* w) { return w->palette().color(QPalette::Base); }

    // Declared before `dialog_`, so it is destroyed after the dialog that points at it.
    std::unique_ptr<pdf::TgtPDFEngine> engine_ = std::make_unique<pdf::TgtPDFEngine>();
    // Constructed before any dialog, so messages from the first Open() on are recorded.
    MessageRecorder recorder_;
    std::unique_ptr<TestPdfDialog> dialog_;
};

// Clicking each row of the page list shows its page in the stack and puts the row's text in the
// caption.
TEST_F(SetupDialogTest, ThePageListSwitchesThePagesAndNamesThemInTheCaption) {
    Open();
    EXPECT_EQ(dialog_->windowTitle(), "PDF Setup");
    EXPECT_EQ(dialog_->PageNames(), (QStringList{"Preferences", "Content", "Background", "Advanced",
                                                 "Viewer Preferences"}));
    auto* list = F<QListWidget>("lbDocumentDlg");
    auto* stack = F<QStackedWidget>("pcDocument");
    auto* caption = F<QLabel>("lblDialogCaption");
    EXPECT_EQ(stack->currentWidget()->objectName(), "tsPreferences");
    EXPECT_EQ(caption->text(), "Preferences");
    const char* const pages[] = {"tsPreferences", "tsContent", "tsBackground", "tsPDFAdvanced",
                                 "tsViewerPreferences"};
    // Backwards, so that every click changes the page.
    for (int row = 4; row >= 0; --row) {
        // Clicks the item's centre in the viewport, the way a user does, rather than setting the
        // current row directly.
        QListWidgetItem* item = list->item(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
        // `pages` is in row order, so row i must show `pages[i]`.
        EXPECT_EQ(stack->currentWidget()->objectName(), pages[row]);
        EXPECT_EQ(caption->text(), item->text());
    }
    // The e-mail page is never reachable.
    EXPECT_FALSE(F<QWidget>("tsEmail")->isVisible());
}

// A fresh engine's settings must appear in the controls unchanged, with the enabling rules already
// applied.
TEST_F(SetupDialogTest, TheDefaultsShowAsTheEngineHoldsThem) {
    Open();
    EXPECT_TRUE(EmbedButton("None")->isChecked());
    EXPECT_TRUE(Box("chkCompressDocument")->isChecked());
    EXPECT_EQ(List("cbCompressionLevel")->currentText(), "Maximum");
    EXPECT_TRUE(List("cbCompressionLevel")->isEnabled());
    EXPECT_EQ(List("cbEncoding")->currentText(), "WinAnsiEncoding");
    EXPECT_FALSE(Box("chkEnableEncryption")->isChecked());
    // With encryption off, every child of the encryption group is disabled, labels included.
    for (QWidget* w : F<QGroupBox>("gbEncryption")->findChildren<QWidget*>()) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_EQ(List("cbEncryptionLevel")->currentText(), "128 Bit");
    // A fresh engine allows every user permission.
    for (QCheckBox* box : F<QGroupBox>("gbUserPermissions")->findChildren<QCheckBox*>()) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_EQ(List("cbPageLayout")->currentText(), "One Column");
    EXPECT_EQ(List("cbPageMode")->currentText(), "Use None");
    for (const char* name : {"chkMenuBar", "chkToolBar", "chkNavigationControls"}) {
        EXPECT_FALSE(Box(name)->isChecked()) << name;
    }
    EXPECT_EQ(List("cbPageTransitionEffect")->currentText(), "None");
    EXPECT_FALSE(Edit("edPageTransitionDuration")->isEnabled());
    EXPECT_EQ(Edit("edPageTransitionDuration")->text(), "1");
    EXPECT_TRUE(F<QRadioButton>("rbtnAll")->isChecked());
    EXPECT_EQ(F<QLabel>("lblPageExample")->text(),
              "Enter page numbers and/or page ranges separated by commas. For example, 1,3,5-12");
    // The PDF writer keeps pictures as BMP, JPEG or CCITT only, and no list
    // offers the custom pixel format.
    EXPECT_EQ(Items(List("cbOutputImageFormat")), (QStringList{"BMP", "JPEG", "CCITT3", "CCITT4"}));
    EXPECT_EQ(
        Items(List("cbImagePixelFormat")),
        (QStringList{"Device", "1 bit", "4 bit", "8 bit", "15 bit", "16 bit", "24 bit", "32 bit"}));
    EXPECT_EQ(List("cbOutputImageFormat")->currentText(), "BMP");
    EXPECT_EQ(Edit("edSourceDPI")->text(), QString::number(engine_->ImageSettings().SourceDPI));
    // No picture: nothing to preview, clear or place.
    for (const char* name : {"btnImgPrvw", "btnClear", "cbBackgroundDisplayType"}) {
        EXPECT_FALSE(F<QWidget>(name)->isEnabled()) << name;
    }
    // The swatch shows the engine's colour as stored.
    EXPECT_EQ(F<TColorSwatch>("shpBackgroundColor")->Color(), engine_->BackgroundColor);
    // Passwords never show.
    for (const char* name :
         {"edOwnerPassword", "edConfirmOwnerPassword", "edUserPassword", "edConfirmUserPassword"}) {
        EXPECT_EQ(Edit(name)->echoMode(), QLineEdit::Password) << name;
    }
}

TEST_F(SetupDialogTest, PageRangeEdgeCases) {
    struct Case {
        const char* stored;                         // PagesToRender before
        std::function<void(SetupDialogTest&)> do_;  // what the user does
        const char* expected;                       // PagesToRender after OK
    };
    // Each case starts from a stored range, acts, and presses OK. The key filter traced: "1a,3
    // -5x;7." keeps 1 , 3 - 5 7 and drops a, space, x, ';' and '.', giving "1,3-57". Backspace at
    // the end of "12" leaves "1".
    const Case cases[] = {
        {"2,4-5", [](SetupDialogTest&) {}, "2,4-5"},
        // Emptying the edit goes back to "All Pages".
        {"2,4-5", [](SetupDialogTest& t) { t.Edit("edPages")->clear(); }, ""},
        {"3", [](SetupDialogTest& t) { t.Click("rbtnAll"); }, ""},
        // Typing checks "Pages:"; only digits, "," and "-" get in.
        {"", [](SetupDialogTest& t) { QTest::keyClicks(t.Edit("edPages"), "1a,3 -5x;7."); },
         "1,3-57"},
        {"12",
         [](SetupDialogTest& t) {
             t.Edit("edPages")->setFocus();
             t.Edit("edPages")->end(false);
             QTest::keyClick(t.Edit("edPages"), Qt::Key_Backspace);
         },
         "1"},
        // Malformed text is stored as typed; page selection skips it.
        {"", [](SetupDialogTest& t) { QTest::keyClicks(t.Edit("edPages"), "5-,,-"); }, "5-,,-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        engine_->PagesToRender = c.stored;
        Open();
        // "Pages:" is checked exactly when the stored range is not empty.
        EXPECT_EQ(F<QRadioButton>("rbtnPages")->isChecked(), *c.stored != '\0');
        EXPECT_EQ(Edit("edPages")->text(), c.stored);
        c.do_(*this);
        EXPECT_EQ(F<QRadioButton>("rbtnPages")->isChecked(), *c.expected != '\0');
        ClickOK();
        EXPECT_EQ(dialog_->result(), QDialog::Accepted);
        EXPECT_EQ(engine_->PagesToRender, c.expected);
    }
}

// Return in the page edit must still reach the default OK button despite the edit's key filter.
TEST_F(SetupDialogTest, EnterInAFilteredEditStillPressesOk) {
    Open();
    Edit("edPages")->setText("2");
    QTest::keyClick(Edit("edPages"), Qt::Key_Return);
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(engine_->PagesToRender, "2");
}

// The JPEG quality edit and its label are enabled only when images are rendered and the format is
// JPEG. The edit's base colour follows the same rule.
TEST_F(SetupDialogTest, JpegQualityIsOnlyForImagesInJpeg) {
    struct Case {
        TgtOutputImageFormat format;
        bool image;
        bool enabled;
    };
    const Case cases[] = {{TgtOutputImageFormat::ifJPEG, true, true},
                          {TgtOutputImageFormat::ifBMP, true, false},
                          {TgtOutputImageFormat::ifCCITT4, true, false},
                          {TgtOutputImageFormat::ifJPEG, false, false}};
    for (const Case& c : cases) {
        // Combines format and image flag into one number, so each case gets its own trace.
        SCOPED_TRACE(static_cast<int>(c.format) * 10 + c.image);
        ASSERT_TRUE(engine_->ImageSettings().SetOutputImageFormat(c.format));
        // Either images alone or nothing, so the image flag alone decides the enabling.
        engine_->ItemsToRender = c.image ? engine::TgtItemsToRender{TgtItemsToRenderKind::irImage}
                                         : engine::TgtItemsToRender{};
        Open();
        EXPECT_EQ(Edit("edJPEGQuality")->isEnabled(), c.enabled);
        EXPECT_EQ(F<QLabel>("lblJPEGQuality")->isEnabled(), c.enabled);
        EXPECT_EQ(Base(Edit("edJPEGQuality")),
                  ToQColor(c.enabled ? platform::clWindow : platform::SystemColor(11)));
    }
    // Choosing the format and the box switches it as the user goes.
    Choose("cbOutputImageFormat", "JPEG");
    EXPECT_FALSE(Edit("edJPEGQuality")->isEnabled());
    Click("chkImage");
    EXPECT_TRUE(Edit("edJPEGQuality")->isEnabled());
    Choose("cbOutputImageFormat", "CCITT3");
    EXPECT_FALSE(Edit("edJPEGQuality")->isEnabled());
    // The quality edit takes digits and "." only, three at most.
    Choose("cbOutputImageFormat", "JPEG");
    Edit("edJPEGQuality")->clear();
    // Letters and "-" are dropped, so "x7-5z3" becomes "753".
    QTest::keyClicks(Edit("edJPEGQuality"), "x7-5z3");
    EXPECT_EQ(Edit("edJPEGQuality")->text(), "753");
}

// Unchecking "Image" disables every control in the image group, and turns the lists' base colour
// to SystemColor(11) until it is checked again.
TEST_F(SetupDialogTest, UncheckingImageDisablesTheWholeImageGroup) {
    ASSERT_TRUE(engine_->ImageSettings().SetOutputImageFormat(TgtOutputImageFormat::ifJPEG));
    Open();
    auto* group = F<QGroupBox>("gbImageSettings");
    const QList<QWidget*> controls = group->findChildren<QWidget*>();
    // Requiring at least 8 children keeps the loops below from passing over an empty list.
    ASSERT_GE(controls.size(), 8);
    for (QWidget* w : controls) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    Click("chkImage");
    for (QWidget* w : controls) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (const char* name : {"cbOutputImageFormat", "cbImagePixelFormat"}) {
        EXPECT_EQ(Base(List(name)), ToQColor(platform::SystemColor(11))) << name;
    }
    Click("chkImage");
    for (QWidget* w : controls) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(Base(List("cbOutputImageFormat")), ToQColor(platform::clWindow));
}

// Every control changed on every page must reach the engine with one OK, and no message may be
// shown.
TEST_F(SetupDialogTest, OkStoresEveryPageIntoTheEngine) {
    engine_->Preferences().OpenAfterCreate = true;
    // Set with no control for it: OK must leave it as it was.
    engine_->Preferences().EmailAfterCreate = true;  // carried through
    Open();
    // Preferences.
    Click("chkOpenAfterCreate");
    Click("chkProcessAfterEachPage");
    Click("chkActiveHyperLinks");
    EmbedButton("Subset")->click();
    // Content.
    Click("chkShape");
    Choose("cbOutputImageFormat", "JPEG");
    Edit("edJPEGQuality")->setText("55");
    Choose("cbImagePixelFormat", "8 bit");
    Edit("edSourceDPI")->setText("150");
    Edit("edAuthor")->setText("Zoë Author");
    Edit("edTitle")->setText("Title ✓");
    Edit("edKeywords")->setText("k");
    Edit("edSubject")->setText("s");
    Edit("edCreator")->setText("c");
    // Background: a press and release at one point opens the colour dialog.
    dialog_->answer = QColor(0x12, 0x34, 0x56);
    auto* swatch = F<TColorSwatch>("shpBackgroundColor");
    // Press and release at one point with the left button is the only gesture that opens the
    // colour dialog.
    QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dialog_->colourDialogs, 1);
    // Advanced.
    Choose("cbEncoding", "PDFDocEncoding");
    Choose("cbCompressionLevel", "Fastest");
    Click("chkEnableEncryption");
    Edit("edOwnerPassword")->setText("own");
    Edit("edUserPassword")->setText("usr");
    Choose("cbEncryptionLevel", "128 Bit");
    Click("chkCopy");
    Click("chkHighResolutionPrint");
    // Viewer preferences.
    Choose("cbPageLayout", "Two Column Right");
    Choose("cbPageMode", "Full Screen");
    // The menu bar box maps to HideMenuBar, and the navigation controls box to HideWindowUI.
    Click("chkMenuBar");
    Click("chkNavigationControls");
    Choose("cbPageTransitionEffect", "Glitter Top-Left To Bottom-Right");
    Edit("edPageTransitionDuration")->setText("7");

    ClickOK();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_TRUE(recorder_.messages.empty());

    EXPECT_FALSE(engine_->Preferences().OpenAfterCreate);
    EXPECT_TRUE(engine_->Preferences().EmailAfterCreate);
    EXPECT_TRUE(engine_->Preferences().ProcessAfterEachPage);
    EXPECT_FALSE(engine_->PDFPreferences().ActiveHyperLinks);
    EXPECT_EQ(engine_->PDFPreferences().EmbedTrueTypeFonts, pdf::TgtTTFontEmbedding::etfSubset);
    EXPECT_EQ(engine_->ItemsToRender, (engine::TgtItemsToRender{TgtItemsToRenderKind::irText,
                                                                TgtItemsToRenderKind::irImage}));
    EXPECT_EQ(engine_->ImageSettings().OutputImageFormat(), TgtOutputImageFormat::ifJPEG);
    EXPECT_EQ(engine_->ImageSettings().JPEGQuality, 55);
    EXPECT_EQ(engine_->ImageSettings().ImagePixelFormat, engine::TPixelFormat::pf8bit);
    EXPECT_EQ(engine_->ImageSettings().SourceDPI, 150);
    EXPECT_EQ(engine_->DocInfo().Author, u"Zoë Author");
    EXPECT_EQ(engine_->DocInfo().Title, u"Title ✓");
    EXPECT_EQ(engine_->DocInfo().Keywords, u"k");
    EXPECT_EQ(engine_->DocInfo().Subject, u"s");
    EXPECT_EQ(engine_->DocInfo().Creator, u"c");
    EXPECT_EQ(engine_->BackgroundColor, gdi::RGB(0x12, 0x34, 0x56));
    EXPECT_FALSE(engine_->BackgroundImage.has_value());
    EXPECT_EQ(engine_->FontEncoding, pdf::TgtPDFFontEncoding::fePDFDocEncoding);
    EXPECT_TRUE(engine_->Compression.Enabled);
    EXPECT_EQ(engine_->Compression.Level, pdf::TgtCompressionLevel::clFastest);
    EXPECT_TRUE(engine_->Encryption.Enabled);
    EXPECT_EQ(engine_->Encryption.OwnerPassword, "own");
    EXPECT_EQ(engine_->Encryption.UserPassword, "usr");
    EXPECT_EQ(engine_->Encryption.Level, pdf::TgtPDFEncryptionLevel::el128bit);
    // All permissions except the two whose boxes were clicked off.
    pdf::TgtUserPermissions expected = pdf::kAllPermissions;
    expected.Exclude(TgtUserPermissionsType::AllowCopy)
        .Exclude(TgtUserPermissionsType::AllowHighResPrint);
    EXPECT_EQ(engine_->Encryption.UserPermissions, expected);
    const pdf::TgtViewerPreferences& viewer = engine_->ViewerPreferences;
    EXPECT_EQ(viewer.PageLayout, pdf::TgtPageLayout::plTwoColumnRight);
    EXPECT_EQ(viewer.PageMode, pdf::TgtPageMode::pmFullScreen);
    EXPECT_TRUE(viewer.HideMenuBar);
    EXPECT_FALSE(viewer.HideToolBar);
    EXPECT_TRUE(viewer.HideWindowUI);
    EXPECT_EQ(viewer.PresentationMode.TransitionEffect,
              pdf::TgtTransitionEffect::teGlitterTopLeftToBottomRight);
    EXPECT_EQ(viewer.PresentationMode.Duration, 7);
}

// A right click, and a press and release at different points, open nothing. A cancelled colour
// dialog leaves the swatch's colour unchanged.
TEST_F(SetupDialogTest, TheSwatchOpensOnlyForALeftClickInOnePlace) {
    Open();
    auto* swatch = F<TColorSwatch>("shpBackgroundColor");
    const engine::TColor before = swatch->Color();
    dialog_->answer = QColor(Qt::red);
    QTest::mouseClick(swatch, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mousePress(swatch, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(swatch, Qt::LeftButton, {}, QPoint(9, 5));
    EXPECT_EQ(dialog_->colourDialogs, 0);
    dialog_->answer.reset();  // the user cancels the colour dialog
    QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(dialog_->colourDialogs, 1);
    EXPECT_EQ(swatch->Color(), before);
}

// Cancel stores nothing, even with an invalid number in the DPI field, and shows no message
// because nothing is validated.
TEST_F(SetupDialogTest, CancelStoresNothing) {
    engine_->PagesToRender = "1";
    // A copy taken before the dialog opens, to compare once it closes.
    const pdf::TgtPDFEncryptionSettings encryption = engine_->Encryption;
    Open();
    Click("chkOpenAfterCreate");
    Click("chkText");
    EmbedButton("Full")->click();
    Edit("edSourceDPI")->setText("oops");
    Edit("edPages")->setText("4-9");
    Edit("edAuthor")->setText("someone");
    Click("chkEnableEncryption");
    Edit("edUserPassword")->setText("pw");
    Choose("cbEncryptionLevel", "40 Bit");
    Click("chkCompressDocument");
    Choose("cbPageLayout", "Single Page");
    Click("btnCancel");
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(recorder_.messages.empty());

    pdf::TgtPDFEngine fresh;
    EXPECT_EQ(engine_->Preferences().OpenAfterCreate, fresh.Preferences().OpenAfterCreate);
    EXPECT_EQ(engine_->ItemsToRender, fresh.ItemsToRender);
    EXPECT_EQ(engine_->PDFPreferences().EmbedTrueTypeFonts,
              fresh.PDFPreferences().EmbedTrueTypeFonts);
    EXPECT_EQ(engine_->ImageSettings(), fresh.ImageSettings());
    EXPECT_EQ(engine_->PagesToRender, "1");
    EXPECT_EQ(engine_->DocInfo(), fresh.DocInfo());
    EXPECT_EQ(engine_->Encryption.Enabled, encryption.Enabled);
    EXPECT_EQ(engine_->Encryption.UserPassword, encryption.UserPassword);
    EXPECT_EQ(engine_->Encryption.Level, encryption.Level);
    // Still enabled although its box was cleared before Cancel.
    EXPECT_TRUE(engine_->Compression.Enabled);
    EXPECT_EQ(engine_->ViewerPreferences.PageLayout, fresh.ViewerPreferences.PageLayout);
}

// OK stores the settings in a fixed order and stops at the first field that is not an integer. It
// shows one message and keeps the dialog open, so settings stored before that field are kept and
// those after it are not.
TEST_F(SetupDialogTest, ANumberFieldThatIsNoNumberKeepsTheDialogOpen) {
    struct Case {
        const char* edit;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"edSourceDPI", "abc", "'abc' is not a valid integer value for Source DPI."},
        {"edSourceDPI", "", "'' is not a valid integer value for Source DPI."},
        {"edPageTransitionDuration", "1.5",
         "'1.5' is not a valid integer value for Page Transition Duration."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // A fresh engine each case, since the previous case's second OK stored everything.
        ResetEngine();
        recorder_.messages.clear();
        Open();
        Edit(c.edit)->setText(c.text);
        Click("chkEnableEncryption");        // stored before both fields
        Click("chkMenuBar");                 // stored before the duration
        Click("chkOpenAfterCreate");         // stored after both (base OK)
        Edit("edAuthor")->setText("later");  // stored after both
        ClickOK();
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_EQ(dialog_->result(), QDialog::Rejected);  // not closed with OK
        ASSERT_EQ(recorder_.messages.size(), 1u);
        EXPECT_EQ(recorder_.messages[0].text.toStdString(), c.message);
        EXPECT_TRUE(engine_->Encryption.Enabled);
        EXPECT_TRUE(engine_->ViewerPreferences.HideMenuBar);
        EXPECT_TRUE(engine_->Preferences().OpenAfterCreate);
        EXPECT_TRUE(engine_->DocInfo().Author.empty());
        // Put right, OK goes through.
        Edit(c.edit)->setText("3");
        ClickOK();
        EXPECT_EQ(dialog_->result(), QDialog::Accepted);
        EXPECT_FALSE(engine_->Preferences().OpenAfterCreate);
        EXPECT_EQ(engine_->DocInfo().Author, u"later");
    }
}

// The compression level follows its box. The encryption group follows its box, and at 40 bit the
// four newer permission boxes stay disabled.
TEST_F(SetupDialogTest, CompressionAndEncryptionGroupsFollowTheirBoxes) {
    Open();
    Click("chkCompressDocument");
    EXPECT_FALSE(List("cbCompressionLevel")->isEnabled());
    EXPECT_FALSE(F<QLabel>("lblCompressionLevel")->isEnabled());
    EXPECT_EQ(Base(List("cbCompressionLevel")), ToQColor(platform::SystemColor(11)));
    Click("chkCompressDocument");
    EXPECT_TRUE(List("cbCompressionLevel")->isEnabled());

    Click("chkEnableEncryption");
    for (QWidget* w : F<QGroupBox>("gbEncryption")->findChildren<QWidget*>()) {
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_EQ(Base(Edit("edOwnerPassword")), ToQColor(platform::clWindow));
    const char* const full[] = {"chkAnnotation", "chkAccessibility", "chkDocumentAssembly",
                                "chkHighResolutionPrint"};
    const char* const always[] = {"chkPrint", "chkModify", "chkCopy", "chkFormFill"};
    Choose("cbEncryptionLevel", "40 Bit");
    for (const char* name : full) EXPECT_FALSE(Box(name)->isEnabled()) << name;
    for (const char* name : always) EXPECT_TRUE(Box(name)->isEnabled()) << name;
    // Unchecking and checking again keeps the 40-bit restriction.
    Click("chkEnableEncryption");
    Click("chkEnableEncryption");
    for (const char* name : full) EXPECT_FALSE(Box(name)->isEnabled()) << name;
    Choose("cbEncryptionLevel", "128 Bit");
    for (const char* name : full) EXPECT_TRUE(Box(name)->isEnabled()) << name;
}

// At 40 bit, OK must store the four newer permissions as the engine held them and ignore the
// disabled boxes. Here annotation stays excluded and high-resolution print stays allowed, while
// the clicked print box is taken.
TEST_F(SetupDialogTest, FortyBitOkLeavesTheFourNewerPermissionsAsTheyWere) {
    engine_->Encryption.UserPermissions.Exclude(TgtUserPermissionsType::AllowAnnotation);
    Open();
    Click("chkEnableEncryption");
    Choose("cbEncryptionLevel", "40 Bit");
    // A stale state of the disabled boxes must not reach the engine.
    Box("chkAnnotation")->setChecked(true);
    Box("chkHighResolutionPrint")->setChecked(false);
    Click("chkPrint");
    ClickOK();
    pdf::TgtUserPermissions expected = pdf::kAllPermissions;
    expected.Exclude(TgtUserPermissionsType::AllowAnnotation)
        .Exclude(TgtUserPermissionsType::AllowPrint);
    EXPECT_EQ(engine_->Encryption.UserPermissions, expected);
    EXPECT_EQ(engine_->Encryption.Level, pdf::TgtPDFEncryptionLevel::el40bit);
}

// 17 effects, index 0 being "None". Every other one enables the duration edit, its labels and its
// window base colour.
TEST_F(SetupDialogTest, AnEffectOtherThanNoneEnablesTheDuration) {
    Open();
    auto* list = List("cbPageTransitionEffect");
    ASSERT_EQ(list->count(), 17);
    EXPECT_EQ(list->itemText(16), "Glitter Top-Left To Bottom-Right");
    for (int i = 1; i < list->count(); ++i) {
        list->setCurrentIndex(i);
        EXPECT_TRUE(Edit("edPageTransitionDuration")->isEnabled()) << i;
        EXPECT_TRUE(F<QLabel>("lblPageTransitionDuration")->isEnabled()) << i;
        EXPECT_TRUE(F<QLabel>("lblSecs")->isEnabled()) << i;
        EXPECT_EQ(Base(Edit("edPageTransitionDuration")), ToQColor(platform::clWindow));
    }
    list->setCurrentIndex(0);
    EXPECT_FALSE(Edit("edPageTransitionDuration")->isEnabled());
    EXPECT_FALSE(F<QLabel>("lblSecs")->isEnabled());
    EXPECT_EQ(Base(Edit("edPageTransitionDuration")), ToQColor(platform::SystemColor(11)));
}

// Moving the focus out of a confirmation edit that differs from its password shows one message and
// sends the focus back to the password. The comparison is case-sensitive, and it is skipped while
// encryption is off.
TEST_F(SetupDialogTest, LeavingAMismatchedConfirmationSaysSoAndGoesBackToThePassword) {
    struct Case {
        bool encrypt;
        const char* confirmation;
        const char* message;  // nullptr: none
    };
    const Case cases[] = {
        {true, "ownerX", "The Owner Passwords do not match.\r\nPlease re-enter."},
        {true, "OWNER", "The Owner Passwords do not match.\r\nPlease re-enter."},
        {true, "owner", nullptr},
        {false, "ownerX", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.confirmation) + (c.encrypt ? " encrypted" : ""));
        recorder_.messages.clear();
        Open();
        // The focus changes below produce focus-out events only in the active window.
        QApplication::setActiveWindow(dialog_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
        // Row 3 is the "Advanced" page, where the password edits are.
        F<QListWidget>("lbDocumentDlg")->setCurrentRow(3);
        if (c.encrypt) Click("chkEnableEncryption");
        Edit("edOwnerPassword")->setText("owner");
        Edit("edConfirmOwnerPassword")->setText(c.confirmation);
        Edit("edConfirmOwnerPassword")->setFocus();
        QApplication::processEvents();
        Edit("edUserPassword")->setFocus();
        QApplication::processEvents();
        if (c.message == nullptr) {
            EXPECT_TRUE(recorder_.messages.empty());
            continue;
        }
        ASSERT_EQ(recorder_.messages.size(), 1u);
        EXPECT_EQ(recorder_.messages[0].text.toStdString(), c.message);
        EXPECT_EQ(QApplication::focusWidget(), Edit("edOwnerPassword"));
    }
    // The user's pair names "User".
    recorder_.messages.clear();
    Edit("edUserPassword")->setText("a");
    Click("chkEnableEncryption");
    Edit("edConfirmUserPassword")->setText("b");
    Edit("edConfirmUserPassword")->setFocus();
    QApplication::processEvents();
    Edit("edOwnerPassword")->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(recorder_.messages.size(), 1u);
    EXPECT_EQ(recorder_.messages[0].text.toStdString(),
              "The User Passwords do not match.\r\nPlease re-enter.");
    EXPECT_EQ(QApplication::focusWidget(), Edit("edUserPassword"));
}

// A 4×3 24-bit bitmap with one coloured pixel must show in the dialog and come back pixel for
// pixel, with the newly chosen placement. "Clear" then removes it from the engine.
TEST_F(SetupDialogTest, ABackgroundPictureIsShownAndStoredBack) {
    gdi::Bitmap bitmap(4, 3, 24);
    bitmap.SetPixel(1, 1, gdi::RGB(200, 10, 20));
    engine_->BackgroundImage = engine::TGraphic(bitmap);
    engine_->BackgroundImageDisplayType = engine::TgtBackgroundDisplayType::dtBottomRight;
    Open();
    for (const char* name : {"btnImgPrvw", "btnClear", "cbBackgroundDisplayType"}) {
        EXPECT_TRUE(F<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_EQ(List("cbBackgroundDisplayType")->currentText(), "Bottom-Right");
    EXPECT_FALSE(F<QLabel>("imgBackgroundImage")->pixmap().isNull());
    Choose("cbBackgroundDisplayType", "Top-Center");
    ClickOK();
    ASSERT_TRUE(engine_->BackgroundImage.has_value());
    EXPECT_EQ(*engine_->BackgroundImage->AsBitmap(), bitmap);
    EXPECT_EQ(engine_->BackgroundImageDisplayType, engine::TgtBackgroundDisplayType::dtTopCenter);

    // "Clear" drops it.
    Open();
    Click("btnClear");
    EXPECT_FALSE(F<QWidget>("btnImgPrvw")->isEnabled());
    ClickOK();
    EXPECT_FALSE(engine_->BackgroundImage.has_value());
}

// With no engine set, ShowModal returns mrCancel at once and the dialog never shows.
TEST(SetupDialogPlainTest, WithoutAnEngineTheDialogCancelsAtOnce) {
    TgtPDFEngineDlg dialog;
    EXPECT_EQ(dialog.ShowModal(), engine::TModalResult::mrCancel);
    EXPECT_FALSE(dialog.isVisible());
}

// Both directions keep exact pixel values: a chosen image becomes a bitmap of the same size, and
// converts back unchanged.
TEST(SetupDialogPlainTest, AChosenPictureBecomesABitmapWithItsPixels) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixel(2, 1, qRgb(250, 128, 1));
    const engine::TGraphic graphic = ImageToGraphic(image);
    const gdi::Bitmap* bitmap = graphic.AsBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 3);
    EXPECT_EQ(bitmap->Height(), 2);
    EXPECT_EQ(bitmap->GetPixel(0, 0), gdi::RGB(10, 20, 30));
    EXPECT_EQ(bitmap->GetPixel(2, 1), gdi::RGB(250, 128, 1));
    const QImage back = GraphicToImage(graphic);
    EXPECT_EQ(back.pixel(2, 1), qRgb(250, 128, 1));
    EXPECT_EQ(back.pixel(1, 0), qRgb(10, 20, 30));
}

// A 40×30 picture with 5 pixels on each side gives a 50×40 window, with the panel at (5, 5).
TEST(ImagePreviewTest, ThePictureFillsTheWindowInsideAFivePixelBorder) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    TgtImgPrvwDlg preview(image, nullptr);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    EXPECT_EQ(preview.windowTitle(), "Preview");
    EXPECT_EQ(preview.size(), QSize(50, 40));
    auto* panel = preview.findChild<QLabel*>("pnlPreview");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(5, 5, 40, 30));
}

// ---------------------------------------------------------------------------
// From the window

class SetupDialogExportTest : public WindowFixture {
  protected:
    // Registers the real setup dialogs and turns on the option that makes an export open its
    // dialog first.
    void SetUp() override {
        WindowFixture::SetUp();
        RegisterSetupDialogs();
        platform::IniFile(DataPath("Options.ini")).WriteBool("General", "Show Setup Dialog", true);
    }
    void TearDown() override {
        // No other test of this program may meet a dialog it does not drive.
        engine::RegisterSetupDialog("TgtPDFEngineDlg", {});
        WindowFixture::TearDown();
    }

    // Runs `drive` on the next setup dialog that opens (modally, from the
    // command the test then starts).
    void WhenTheDialogOpens(std::function<void(TgtDocumentDlg&)> drive) {
        // The export opens its dialog modally inside trigger(), which does not return until the
        // dialog closes. A timer polling every 10 ms runs inside that modal loop and finds the
        // dialog. Parenting it to the window deletes it even if no dialog ever opens.
        auto* timer = new QTimer(window_.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, drive = std::move(drive), this] {
            auto* dialog = qobject_cast<TgtDocumentDlg*>(QApplication::activeModalWidget());
            // No modal dialog yet: keep polling.
            if (dialog == nullptr) return;
            // Stopped before `drive` runs, so only the first dialog is driven and counted.
            timer->stop();
            timer->deleteLater();
            ++dialogsSeen_;
            drive(*dialog);
        });
        timer->start();
    }
    // `name` is given without an extension; the export adds ".pdf".
    void ExportPdf(const std::string& name) {
        const std::string file = Write("a.cpp", kSample);
        ASSERT_TRUE(window_->Logic().OpenFileNamed(file));
        std::filesystem::create_directories(dir_ / "out");
        ui_.files.push_back(Path("out/" + name));
        Act("ConvertToPDF")->trigger();
    }
    lumetra::testing::CliResult Run(const std::string& exe, const std::vector<std::string>& args) {
        return lumetra::testing::RunProgram(exe, args, dir_);
    }
    int dialogsSeen_ = 0;
};

// Subset embedding and 128-bit encryption chosen in the dialog must reach the written file. qpdf
// opens it only with the user password, and pdffonts finds only embedded subset fonts.
TEST_F(SetupDialogExportTest, AnEncryptedPdfWithSubsetFontsThroughTheDialog) {
    Start();
    WhenTheDialogOpens([](TgtDocumentDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "PDF Setup");
        const auto find = [&dialog](const char* name) {
            QWidget* w = dialog.findChild<QWidget*>(name);
            EXPECT_NE(w, nullptr) << name;
            return w;
        };
        for (auto* button : find("rgpEmbedTrueTypeFonts")->findChildren<QRadioButton*>()) {
            if (button->text() == "Subset") button->click();
        }
        QTest::mouseClick(find("chkEnableEncryption"), Qt::LeftButton);
        static_cast<QLineEdit*>(find("edOwnerPassword"))->setText("the-owner");
        static_cast<QLineEdit*>(find("edConfirmOwnerPassword"))->setText("the-owner");
        static_cast<QLineEdit*>(find("edUserPassword"))->setText("open sesame");
        static_cast<QLineEdit*>(find("edConfirmUserPassword"))->setText("open sesame");
        auto* level = static_cast<QComboBox*>(find("cbEncryptionLevel"));
        level->setCurrentIndex(level->findText("128 Bit"));
        QTest::mouseClick(find("btnOK"), Qt::LeftButton);
    });
    ExportPdf("secret");
    EXPECT_EQ(dialogsSeen_, 1);
    ASSERT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;
    const std::string pdf = Path("out/secret.pdf");
    ASSERT_TRUE(std::filesystem::exists(pdf));

    LUMETRA_REQUIRE_TOOL("qpdf", "to read the file back");
    LUMETRA_REQUIRE_TOOL("pdffonts", "to list the fonts the file embeds");
    const auto check = Run("qpdf", {"--password=open sesame", "--check", pdf});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("R = 3"), std::string::npos) << check.out;  // 128-bit RC4
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos)
        << check.out;
    // A wrong password must fail the check, not pass it.
    const auto wrong = Run("qpdf", {"--password=guess", "--check", pdf});
    EXPECT_EQ(wrong.out.find("No syntax or stream encoding errors"), std::string::npos)
        << "opened with a wrong password";
    EXPECT_NE(wrong.status, 0) << wrong.out;
    // With a user password set, opening with no password fails as well.
    const auto none = Run("qpdf", {"--check", pdf});
    EXPECT_NE(none.status, 0) << none.out;

    const auto fonts = Run("pdffonts", {"-upw", "open sesame", pdf});
    ASSERT_EQ(fonts.status, 0) << fonts.err;
    // A subset font's name carries a six-letter tag and "+"; every font is
    // embedded ("emb" yes) and a subset ("sub" yes).
    std::istringstream lines(fonts.out);
    std::string line;
    int subsets = 0;
    while (std::getline(lines, line)) {
        if (line.size() > 6 && line[6] == '+') {
            ++subsets;
            EXPECT_NE(line.find("yes yes"), std::string::npos) << line;
        }
    }
    EXPECT_GE(subsets, 1) << fonts.out;

    // The engine keeps what the dialog stored for the next export.
    auto* engine = static_cast<pdf::TgtPDFEngine*>(window_->Logic().Engine(app::ExportType::PDF));
    EXPECT_TRUE(engine->Encryption.Enabled);
    EXPECT_EQ(engine->PDFPreferences().EmbedTrueTypeFonts, pdf::TgtTTFontEmbedding::etfSubset);
}

// Cancelling the dialog must write no PDF, show no message and leave no work file.
TEST_F(SetupDialogExportTest, CancelWritesNoFile) {
    Start();
    WhenTheDialogOpens([](TgtDocumentDlg& dialog) {
        auto* cancel = dialog.findChild<QPushButton*>("btnCancel");
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    ExportPdf("cancelled");
    EXPECT_EQ(dialogsSeen_, 1);
    EXPECT_TRUE(ui_.shown.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
    EXPECT_FALSE(std::filesystem::exists(DataPath("Printer/print.rtf")));
}

// With the option off, no dialog opens, the timer is never armed, and the export writes its file
// directly.
TEST_F(SetupDialogExportTest, WithTheSettingOffNoDialogOpens) {
    platform::IniFile(DataPath("Options.ini")).WriteBool("General", "Show Setup Dialog", false);
    Start();
    ExportPdf("plain");
    EXPECT_EQ(dialogsSeen_, 0);
    EXPECT_TRUE(std::filesystem::exists(Path("out/plain.pdf")));
}

}  // namespace
}  // namespace lumetra::gui
