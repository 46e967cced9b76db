/*
 * Builds the PDF writer's setup dialog on top of the plain-sheet dialog: a font embedding choice
 * on the Preferences page, plus Advanced (encoding, compression, encryption, user permissions) and
 * Viewer Preferences pages. The constructor creates the widgets, and FormCreate fills the lists
 * with values 0, 1, 2 and so on in enum order and lists the two pages. FormShow copies the
 * engine's settings into the fields and then reruns the click and change handlers to set which
 * fields are enabled. btnOKClick writes the fields back before calling the base. Password
 * confirmation is checked when a confirmation edit loses focus, through an event filter that
 * defers the check with a queued call.
 */
#include "gui/setup/pdf_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/setup/field_util.h"
#include "pdf/pdf_engine.h"

namespace lumetra::gui {

using engine::TgtOutputImageFormat;
using pdf::TgtUserPermissionsType;
using setup_detail::Named;

namespace {

QLineEdit* NewPasswordEdit(QWidget* parent, const char* objectName) {
    // Every password and confirmation edit of the encryption group is made here.
    auto* edit = Named<QLineEdit>(parent, objectName);
    edit->setEchoMode(QLineEdit::Password);
    // Asterisks, as the dialog has always masked them.
    edit->setStyleSheet("lineedit-password-character: 42;");
    return edit;
}

pdf::TgtCustomPDFEngine& PdfEngine(engine::TgtCustomDocumentEngine* engine) {
    // Unchecked cast: the dialog's engine must be a TgtCustomPDFEngine.
    return static_cast<pdf::TgtCustomPDFEngine&>(*engine);
}

const char* FormatName(TgtOutputImageFormat format) {
    // Index i names TgtOutputImageFormat value i, so the order must follow the enum, and FormShow
    // selects the list item by this text.
    static const char* const kNames[] = {"BMP",      "JPEG",   "GIF",   "PNG",
                                         "Metafile", "CCITT3", "CCITT4"};
    const auto index = static_cast<std::size_t>(format);
    // A value past the table gives an empty name instead of reading beyond it.
    return index < std::size(kNames) ? kNames[index] : "";
}

}  // namespace

TgtPDFEngineDlg::TgtPDFEngineDlg(QWidget* parent) : TgtPlainSheetDlg(parent) {
    setObjectName("TgtPDFEngineDlg");

    // Preferences: the font embedding choice, three columns.
    rgpEmbedTrueTypeFonts_ = Named<QGroupBox>(tsPreferences_, "rgpEmbedTrueTypeFonts");
    {
        // Button ids 0, 1 and 2 are the TgtTTFontEmbedding values that FormShow selects and
        // btnOKClick stores.
        auto* row = new QHBoxLayout(rgpEmbedTrueTypeFonts_);
        embedFonts_ = new QButtonGroup(rgpEmbedTrueTypeFonts_);
        const char* const names[] = {"rbtnEmbedNone", "rbtnEmbedFull", "rbtnEmbedSubset"};
        for (int i = 0; i < 3; ++i) {
            auto* button = Named<QRadioButton>(rgpEmbedTrueTypeFonts_, names[i]);
            embedFonts_->addButton(button, i);
            row->addWidget(button);
        }
    }
    // tsPreferences_ comes from the base dialog, and the font box is added to that existing page.
    AddToPage(tsPreferences_, rgpEmbedTrueTypeFonts_);

    // Advanced.
    tsPDFAdvanced_ = NewPage("tsPDFAdvanced");
    gbPDFOptions_ = Named<QGroupBox>(tsPDFAdvanced_, "gbPDFOptions");
    {
        auto* options = new QVBoxLayout(gbPDFOptions_);
        options->setContentsMargins(4, 4, 4, 4);
        options->setSpacing(4);
        auto* encoding = new QHBoxLayout;
        lblEncoding_ = Named<QLabel>(gbPDFOptions_, "lblEncoding");
        cbEncoding_ = Named<QComboBox>(gbPDFOptions_, "cbEncoding");
        lblEncoding_->setBuddy(cbEncoding_);
        encoding->addWidget(lblEncoding_);
        encoding->addWidget(cbEncoding_, 1);
        options->addLayout(encoding);

        chkCompressDocument_ = Named<QCheckBox>(gbPDFOptions_, "chkCompressDocument");
        // Checked until FormShow copies the engine's setting into it.
        chkCompressDocument_->setChecked(true);
        options->addWidget(chkCompressDocument_);
        gbUseCompression_ = Named<QGroupBox>(gbPDFOptions_, "gbUseCompression");
        {
            auto* row = new QHBoxLayout(gbUseCompression_);
            row->setContentsMargins(6, 2, 6, 2);
            lblCompressionLevel_ = Named<QLabel>(gbUseCompression_, "lblCompressionLevel");
            cbCompressionLevel_ = Named<QComboBox>(gbUseCompression_, "cbCompressionLevel");
            lblCompressionLevel_->setBuddy(cbCompressionLevel_);
            row->addWidget(lblCompressionLevel_);
            row->addWidget(cbCompressionLevel_, 1);
        }
        options->addWidget(gbUseCompression_);

        chkEnableEncryption_ = Named<QCheckBox>(gbPDFOptions_, "chkEnableEncryption");
        options->addWidget(chkEnableEncryption_);
        gbEncryption_ = Named<QGroupBox>(gbPDFOptions_, "gbEncryption");
        {
            auto* grid = new QGridLayout(gbEncryption_);
            grid->setContentsMargins(4, 2, 4, 4);
            grid->setVerticalSpacing(2);
            // Each password takes two grid rows, label above edit: the owner fields use rows 0 and
            // 1, the user fields rows 2 and 3, with the confirmations in column 1.
            const auto field = [&](QLabel*& label, QLineEdit*& edit, const char* labelName,
                                   const char* editName, int row, int column) {
                label = Named<QLabel>(gbEncryption_, labelName);
                edit = NewPasswordEdit(gbEncryption_, editName);
                label->setBuddy(edit);
                grid->addWidget(label, row, column);
                grid->addWidget(edit, row + 1, column);
            };
            field(lblOwnerPassword_, edOwnerPassword_, "lblOwnerPassword", "edOwnerPassword", 0, 0);
            field(lblConfirmOwnerPassword_, edConfirmOwnerPassword_, "lblConfirmOwnerPassword",
                  "edConfirmOwnerPassword", 0, 1);
            field(lblUserPassword_, edUserPassword_, "lblUserPassword", "edUserPassword", 2, 0);
            field(lblConfirmUserPassword_, edConfirmUserPassword_, "lblConfirmUserPassword",
                  "edConfirmUserPassword", 2, 1);
            auto* level = new QHBoxLayout;
            lblEncryptionLevel_ = Named<QLabel>(gbEncryption_, "lblEncryptionLevel");
            cbEncryptionLevel_ = Named<QComboBox>(gbEncryption_, "cbEncryptionLevel");
            lblEncryptionLevel_->setBuddy(cbEncryptionLevel_);
            level->addWidget(lblEncryptionLevel_);
            level->addWidget(cbEncryptionLevel_, 1);
            // The level row sits at row 4, below the four password rows, and spans both columns.
            grid->addLayout(level, 4, 0, 1, 2);

            gbUserPermissions_ = Named<QGroupBox>(gbEncryption_, "gbUserPermissions");
            gbUserPermissions_->setEnabled(false);
            auto* boxes = new QGridLayout(gbUserPermissions_);
            boxes->setContentsMargins(4, 2, 2, 2);
            boxes->setHorizontalSpacing(4);
            boxes->setVerticalSpacing(0);
            // The two arrays pair each member pointer with its object name by position, so they
            // must stay in the same order.
            QCheckBox** const permissions[] = {&chkPrint_,
                                               &chkModify_,
                                               &chkCopy_,
                                               &chkAnnotation_,
                                               &chkFormFill_,
                                               &chkAccessibility_,
                                               &chkDocumentAssembly_,
                                               &chkHighResolutionPrint_};
            const char* const names[] = {"chkPrint",
                                         "chkModify",
                                         "chkCopy",
                                         "chkAnnotation",
                                         "chkFormFill",
                                         "chkAccessibility",
                                         "chkDocumentAssembly",
                                         "chkHighResolutionPrint"};
            for (int i = 0; i < 8; ++i) {
                *permissions[i] = Named<QCheckBox>(gbUserPermissions_, names[i]);
                // Two boxes per row: i / 2 is the row and i % 2 the column, so i = 5
                // (Accessibility) lands in row 2, column 1.
                boxes->addWidget(*permissions[i], i / 2, i % 2);
            }
            // The permissions box takes row 5, under the level row.
            grid->addWidget(gbUserPermissions_, 5, 0, 1, 2);
        }
        options->addWidget(gbEncryption_);
    }
    AddToPage(tsPDFAdvanced_, gbPDFOptions_);

    // Viewer Preferences.
    tsViewerPreferences_ = NewPage("tsViewerPreferences");
    gbViewerPreferences_ = Named<QGroupBox>(tsViewerPreferences_, "gbViewerPreferences");
    {
        auto* column = new QVBoxLayout(gbViewerPreferences_);
        auto* lists = new QGridLayout;
        lblPageLayout_ = Named<QLabel>(gbViewerPreferences_, "lblPageLayout");
        cbPageLayout_ = Named<QComboBox>(gbViewerPreferences_, "cbPageLayout");
        lblPageMode_ = Named<QLabel>(gbViewerPreferences_, "lblPageMode");
        cbPageMode_ = Named<QComboBox>(gbViewerPreferences_, "cbPageMode");
        lblPageLayout_->setBuddy(cbPageLayout_);
        lblPageMode_->setBuddy(cbPageMode_);
        lists->addWidget(lblPageLayout_, 0, 0);
        lists->addWidget(cbPageLayout_, 0, 1);
        lists->addWidget(lblPageMode_, 1, 0);
        lists->addWidget(cbPageMode_, 1, 1);
        lists->setColumnStretch(1, 1);
        column->addLayout(lists);

        gbHideUIElements_ = Named<QGroupBox>(gbViewerPreferences_, "gbHideUIElements");
        auto* hide = new QVBoxLayout(gbHideUIElements_);
        chkMenuBar_ = Named<QCheckBox>(gbHideUIElements_, "chkMenuBar");
        chkToolBar_ = Named<QCheckBox>(gbHideUIElements_, "chkToolBar");
        chkNavigationControls_ = Named<QCheckBox>(gbHideUIElements_, "chkNavigationControls");
        hide->addWidget(chkMenuBar_);
        hide->addWidget(chkToolBar_);
        hide->addWidget(chkNavigationControls_);
        column->addWidget(gbHideUIElements_);

        gbPresentationMode_ = Named<QGroupBox>(gbViewerPreferences_, "gbPresentationMode");
        auto* presentation = new QGridLayout(gbPresentationMode_);
        lblPageTransitionEffect_ = Named<QLabel>(gbPresentationMode_, "lblPageTransitionEffect");
        cbPageTransitionEffect_ = Named<QComboBox>(gbPresentationMode_, "cbPageTransitionEffect");
        lblPageTransitionDuration_ =
            Named<QLabel>(gbPresentationMode_, "lblPageTransitionDuration");
        edPageTransitionDuration_ =
            Named<QLineEdit>(gbPresentationMode_, "edPageTransitionDuration");
        lblSecs_ = Named<QLabel>(gbPresentationMode_, "lblSecs");
        lblPageTransitionEffect_->setBuddy(cbPageTransitionEffect_);
        lblPageTransitionDuration_->setBuddy(edPageTransitionDuration_);
        presentation->addWidget(lblPageTransitionEffect_, 0, 0, 1, 3);
        presentation->addWidget(cbPageTransitionEffect_, 1, 0, 1, 3);
        presentation->addWidget(lblPageTransitionDuration_, 2, 0);
        presentation->addWidget(edPageTransitionDuration_, 2, 1);
        presentation->addWidget(lblSecs_, 2, 2);
        presentation->setColumnStretch(1, 1);
        column->addWidget(gbPresentationMode_);
    }
    AddToPage(tsViewerPreferences_, gbViewerPreferences_);

    // setChecked does not emit clicked, so these two handlers run on user clicks only, and
    // FormShow calls them itself.
    connect(chkCompressDocument_, &QCheckBox::clicked, this,
            &TgtPDFEngineDlg::chkCompressDocumentClick);
    connect(chkEnableEncryption_, &QCheckBox::clicked, this,
            &TgtPDFEngineDlg::chkEnableEncryptionClick);
    connect(cbEncryptionLevel_, &QComboBox::currentIndexChanged, this,
            &TgtPDFEngineDlg::cbEncryptionLevelChange);
    connect(cbPageTransitionEffect_, &QComboBox::currentIndexChanged, this,
            &TgtPDFEngineDlg::cbPageTransitionEffectChange);
    // Focus-out of the two confirmation edits is caught in eventFilter to compare the passwords.
    edConfirmOwnerPassword_->installEventFilter(this);
    edConfirmUserPassword_->installEventFilter(this);
}

void TgtPDFEngineDlg::SetCaptions() {
    TgtPlainSheetDlg::SetCaptions();
    setWindowTitle("PDF Setup");
    rgpEmbedTrueTypeFonts_->setTitle("Embed Used TrueType Fonts");
    const char* const fonts[] = {"None", "Full", "Subset"};
    // button(i) finds each radio button by the id 0 to 2 given in the constructor.
    for (int i = 0; i < 3; ++i) embedFonts_->button(i)->setText(fonts[i]);

    gbPDFOptions_->setTitle("PDF Options");
    lblEncoding_->setText("Font Encoding:");
    chkCompressDocument_->setText("Compress Document");
    gbUseCompression_->setTitle("Use Compression");
    lblCompressionLevel_->setText("Compression Level:");
    chkEnableEncryption_->setText("Encrypt Document");
    gbEncryption_->setTitle("Encryption");
    lblOwnerPassword_->setText("Owner Password:");
    lblConfirmOwnerPassword_->setText("Confirm Owner Password:");
    lblUserPassword_->setText("User Password:");
    lblConfirmUserPassword_->setText("Confirm User Password:");
    lblEncryptionLevel_->setText("Level:");
    gbUserPermissions_->setTitle("User Permissions");
    chkPrint_->setText("Print");
    chkModify_->setText("Modify");
    chkCopy_->setText("Copy");
    chkAnnotation_->setText("Annotation");
    chkFormFill_->setText("Form Fill");
    chkAccessibility_->setText("Accessibility");
    chkDocumentAssembly_->setText("Document Assembly");
    chkHighResolutionPrint_->setText("High Resolution Print");

    gbViewerPreferences_->setTitle("Viewer Preferences");
    lblPageLayout_->setText("Page Layout:");
    lblPageMode_->setText("Page Mode:");
    gbHideUIElements_->setTitle("Hide UI Elements");
    chkMenuBar_->setText("Menu Bar");
    chkToolBar_->setText("Tool Bar");
    chkNavigationControls_->setText("Navigation Controls");
    gbPresentationMode_->setTitle("Presentation Mode");
    lblPageTransitionEffect_->setText("Page Transition Effect:");
    lblPageTransitionDuration_->setText("Page Transition Duration:");
    lblSecs_->setText("Secs");
}

void TgtPDFEngineDlg::FormCreate() {
    TgtPlainSheetDlg::FormCreate();
    // The PDF writer stores pictures as BMP, JPEG or CCITT only.
    RemoveValue(cbOutputImageFormat_, static_cast<int>(TgtOutputImageFormat::ifGIF));
    RemoveValue(cbOutputImageFormat_, static_cast<int>(TgtOutputImageFormat::ifPNG));
    RemoveValue(cbOutputImageFormat_, static_cast<int>(TgtOutputImageFormat::ifMetafile));

    // Values count up from 0 in list order, and btnOKClick casts them straight to the pdf enums,
    // so each list must follow its enum's order.
    const auto fill = [](QComboBox* list, std::initializer_list<const char*> texts) {
        int value = 0;
        for (const char* text : texts) AddItem(list, text, value++);
    };
    fill(cbEncoding_, {"WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding",
                       "StandardEncoding", "PDFDocEncoding"});
    fill(cbCompressionLevel_, {"Fastest", "Normal", "Maximum"});
    fill(cbEncryptionLevel_, {"40 Bit", "128 Bit"});
    fill(cbPageLayout_, {"Single Page", "One Column", "Two Column Left", "Two Column Right"});
    fill(cbPageMode_, {"Use None", "Use Outlines", "Use Thumbs", "Full Screen"});
    // Item 0, None, is the text cbPageTransitionEffectChange compares against to disable the
    // duration.
    fill(cbPageTransitionEffect_,
         {"None", "Split Horizontal Inward", "Split Horizontal Outward", "Split Vertical Inward",
          "Split Vertical Outward", "Blinds Horizontal", "Blinds Vertical", "Box Inward",
          "Box Outward", "Wipe Left To Right", "Wipe Bottom To Top", "Wipe Right To Left",
          "Wipe Top To Bottom", "Dissolve", "Glitter Left To Right", "Glitter Top To Bottom",
          "Glitter Top-Left To Bottom-Right"});

    // Only these two pages are appended here; the font box is on the base's Preferences page.
    AppendPageEntry("Advanced", tsPDFAdvanced_);
    AppendPageEntry("Viewer Preferences", tsViewerPreferences_);
}

void TgtPDFEngineDlg::FormShow() {
    pdf::TgtCustomPDFEngine& engine = PdfEngine(Engine());

    // Pictures of the Content page.
    const engine::TgtImageSettings& image = engine.ImageSettings();
    // The format is found by name, not by value; a name missing from the list gives index -1,
    // which leaves no item selected.
    cbOutputImageFormat_->setCurrentIndex(
        cbOutputImageFormat_->findText(FormatName(image.OutputImageFormat())));
    edJPEGQuality_->setText(QString::number(image.JPEGQuality));
    // The JPEG quality edit is enabled only for JPEG, and cbOutputImageFormatChange then runs for
    // the rest of the page.
    edJPEGQuality_->setEnabled(image.OutputImageFormat() == TgtOutputImageFormat::ifJPEG);
    cbOutputImageFormatChange();

    // Background.
    SetPreviewPicture(engine.BackgroundImage);
    SelectValue(cbBackgroundDisplayType_, static_cast<int>(engine.BackgroundImageDisplayType));
    shpBackgroundColor_->SetColor(engine.BackgroundColor);
    // With no background picture, the Clear button's handler runs.
    if (PreviewEmpty()) btnClearClick();

    // Fonts and compression.
    if (QAbstractButton* button =
            embedFonts_->button(static_cast<int>(engine.PDFPreferences().EmbedTrueTypeFonts))) {
        button->setChecked(true);
    }
    chkCompressDocument_->setChecked(engine.Compression.Enabled);
    // Run by hand to set the compression group's enabled state from the box just set.
    chkCompressDocumentClick();
    SelectValue(cbCompressionLevel_, static_cast<int>(engine.Compression.Level));
    SelectValue(cbEncoding_, static_cast<int>(engine.FontEncoding));

    // Encryption.
    const pdf::TgtPDFEncryptionSettings& encryption = engine.Encryption;
    chkEnableEncryption_->setChecked(encryption.Enabled);
    edOwnerPassword_->setText(QString::fromStdString(encryption.OwnerPassword));
    // The confirmation edits get the stored passwords too, so each pair matches until the user
    // edits one.
    edConfirmOwnerPassword_->setText(QString::fromStdString(encryption.OwnerPassword));
    edUserPassword_->setText(QString::fromStdString(encryption.UserPassword));
    edConfirmUserPassword_->setText(QString::fromStdString(encryption.UserPassword));
    SelectValue(cbEncryptionLevel_, static_cast<int>(encryption.Level));
    const pdf::TgtUserPermissions permissions = encryption.UserPermissions;
    // Each permission box shows whether the stored set holds its flag, for all eight flags
    // whatever the level.
    chkPrint_->setChecked(permissions.Has(TgtUserPermissionsType::AllowPrint));
    chkModify_->setChecked(permissions.Has(TgtUserPermissionsType::AllowModify));
    chkCopy_->setChecked(permissions.Has(TgtUserPermissionsType::AllowCopy));
    chkAnnotation_->setChecked(permissions.Has(TgtUserPermissionsType::AllowAnnotation));
    chkFormFill_->setChecked(permissions.Has(TgtUserPermissionsType::AllowFormFill));
    chkAccessibility_->setChecked(permissions.Has(TgtUserPermissionsType::AllowAccessibility));
    chkDocumentAssembly_->setChecked(permissions.Has(TgtUserPermissionsType::AllowDocAssembly));
    chkHighResolutionPrint_->setChecked(permissions.Has(TgtUserPermissionsType::AllowHighResPrint));

    // Viewer preferences.
    const pdf::TgtViewerPreferences& viewer = engine.ViewerPreferences;
    SelectValue(cbPageLayout_, static_cast<int>(viewer.PageLayout));
    SelectValue(cbPageMode_, static_cast<int>(viewer.PageMode));
    chkMenuBar_->setChecked(viewer.HideMenuBar);
    chkToolBar_->setChecked(viewer.HideToolBar);
    chkNavigationControls_->setChecked(viewer.HideWindowUI);
    SelectValue(cbPageTransitionEffect_,
                static_cast<int>(viewer.PresentationMode.TransitionEffect));
    edPageTransitionDuration_->setText(QString::number(viewer.PresentationMode.Duration));

    // The level change runs first. chkEnableEncryptionClick then enables or disables the
    // encryption group and, when encryption is on, reruns the level change, so the four 128-bit
    // boxes stay off under 40 bit.
    cbEncryptionLevelChange();
    chkEnableEncryptionClick();
    cbPageTransitionEffectChange();
    // The base FormShow comes after every field of this dialog is set.
    TgtPlainSheetDlg::FormShow();
}

void TgtPDFEngineDlg::btnOKClick() {
    pdf::TgtCustomPDFEngine& engine = PdfEngine(Engine());

    // checkedId() is -1 when no radio button is checked, and the stored embedding is then kept.
    if (embedFonts_->checkedId() >= 0) {
        engine.PDFPreferences().EmbedTrueTypeFonts =
            static_cast<pdf::TgtTTFontEmbedding>(embedFonts_->checkedId());
    }

    engine.BackgroundColor = shpBackgroundColor_->Color();
    engine.BackgroundImage = PreviewPicture();
    // Each SelectedValue here falls back to the engine's current value, so a list with no
    // selection leaves that setting unchanged.
    engine.BackgroundImageDisplayType = static_cast<engine::TgtBackgroundDisplayType>(SelectedValue(
        cbBackgroundDisplayType_, static_cast<int>(engine.BackgroundImageDisplayType)));

    engine.Compression.Enabled = chkCompressDocument_->isChecked();
    engine.Compression.Level = static_cast<pdf::TgtCompressionLevel>(
        SelectedValue(cbCompressionLevel_, static_cast<int>(engine.Compression.Level)));
    engine.FontEncoding = static_cast<pdf::TgtPDFFontEncoding>(
        SelectedValue(cbEncoding_, static_cast<int>(engine.FontEncoding)));

    pdf::TgtPDFEncryptionSettings& encryption = engine.Encryption;
    encryption.Enabled = chkEnableEncryption_->isChecked();
    // Only the first edit of each pair is stored; the confirmations are compared on focus-out in
    // edConfirmPasswordExit.
    encryption.OwnerPassword = edOwnerPassword_->text().toStdString();
    encryption.UserPassword = edUserPassword_->text().toStdString();
    encryption.Level = static_cast<pdf::TgtPDFEncryptionLevel>(
        SelectedValue(cbEncryptionLevel_, static_cast<int>(encryption.Level)));
    // Sets or clears one flag in the permission set to match its box and leaves the other flags as
    // they are.
    const auto set = [&encryption](TgtUserPermissionsType permission, const QCheckBox* box) {
        if (box->isChecked()) {
            encryption.UserPermissions.Include(permission);
        } else {
            encryption.UserPermissions.Exclude(permission);
        }
    };
    set(TgtUserPermissionsType::AllowCopy, chkCopy_);
    set(TgtUserPermissionsType::AllowModify, chkModify_);
    set(TgtUserPermissionsType::AllowPrint, chkPrint_);
    set(TgtUserPermissionsType::AllowFormFill, chkFormFill_);
    // 40-bit encryption has no bits for these: they keep what they were.
    if (encryption.Level == pdf::TgtPDFEncryptionLevel::el128bit) {
        set(TgtUserPermissionsType::AllowAnnotation, chkAnnotation_);
        set(TgtUserPermissionsType::AllowAccessibility, chkAccessibility_);
        set(TgtUserPermissionsType::AllowDocAssembly, chkDocumentAssembly_);
        set(TgtUserPermissionsType::AllowHighResPrint, chkHighResolutionPrint_);
    }

    pdf::TgtViewerPreferences& viewer = engine.ViewerPreferences;
    viewer.PageLayout = static_cast<pdf::TgtPageLayout>(
        SelectedValue(cbPageLayout_, static_cast<int>(viewer.PageLayout)));
    viewer.PageMode = static_cast<pdf::TgtPageMode>(
        SelectedValue(cbPageMode_, static_cast<int>(viewer.PageMode)));
    viewer.HideMenuBar = chkMenuBar_->isChecked();
    viewer.HideToolBar = chkToolBar_->isChecked();
    viewer.HideWindowUI = chkNavigationControls_->isChecked();
    viewer.PresentationMode.TransitionEffect = static_cast<pdf::TgtTransitionEffect>(SelectedValue(
        cbPageTransitionEffect_, static_cast<int>(viewer.PresentationMode.TransitionEffect)));
    // The duration is read last among the fields, before the base stores its own.
    viewer.PresentationMode.Duration =
        StrToInt(edPageTransitionDuration_, "Page Transition Duration");

    TgtPlainSheetDlg::btnOKClick();
}

void TgtPDFEngineDlg::chkCompressDocumentClick() {
    // The compression level only matters while compression is on, so its group follows the box.
    EnableControls(gbUseCompression_, chkCompressDocument_->isChecked());
}

void TgtPDFEngineDlg::chkEnableEncryptionClick() {
    EnableControls(gbEncryption_, chkEnableEncryption_->isChecked());
    // After the group's enabled state is set, the level handler sets the four 128-bit boxes again
    // from the selected level.
    if (chkEnableEncryption_->isChecked()) cbEncryptionLevelChange();
}

void TgtPDFEngineDlg::cbEncryptionLevelChange() {
    // A level of -1 (no selection) does not count as 128 bit, so those boxes are disabled.
    const bool full = SelectedValue(cbEncryptionLevel_, -1) ==
                      static_cast<int>(pdf::TgtPDFEncryptionLevel::el128bit);
    for (QCheckBox* box :
         {chkAnnotation_, chkAccessibility_, chkDocumentAssembly_, chkHighResolutionPrint_}) {
        box->setEnabled(full);
    }
}

void TgtPDFEngineDlg::cbPageTransitionEffectChange() {
    // Enabled for any effect other than the first item, None: Dissolve enables the duration and
    // None disables it. The count check covers an empty list, where nothing is enabled.
    const bool enabled =
        cbPageTransitionEffect_->count() > 0 &&
        cbPageTransitionEffect_->currentText() != cbPageTransitionEffect_->itemText(0);
    lblPageTransitionDuration_->setEnabled(enabled);
    edPageTransitionDuration_->setEnabled(enabled);
    lblSecs_->setEnabled(enabled);
    // The colours EnableControls gives edits.
    QPalette palette = edPageTransitionDuration_->palette();
    // The background colour follows the enabled state, like SetFieldEnabled, but is set inline.
    palette.setColor(QPalette::Base,
                     ToQColor(enabled ? platform::clWindow : platform::SystemColor(11)));
    edPageTransitionDuration_->setPalette(palette);
}

void TgtPDFEngineDlg::edConfirmPasswordExit(QLineEdit* confirmation) {
    // Nothing is compared while encryption is off.
    if (!chkEnableEncryption_->isChecked()) return;
    const bool owner = confirmation == edConfirmOwnerPassword_;
    // The edit being left decides which pair is compared: the owner confirmation with the owner
    // password, any other with the user password.
    QLineEdit* password = owner ? edOwnerPassword_ : edUserPassword_;
    // Exactly equal: a collation that calls two spellings equal must not let
    // a mistyped password through.
    if (confirmation->text() == password->text()) return;
    // The message names the pair that differs, owner or user.
    ShowMessage(this, "Error",
                QString("The %1 Passwords do not match.\r\nPlease re-enter.")
                    .arg(owner ? "Owner" : "User"));
    // After the message, the focus moves to the password of the pair, not to its confirmation.
    password->setFocus();
}

bool TgtPDFEngineDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only focus-out of the two confirmation edits is handled; every event still goes on to the
    // base filter, and none is consumed here.
    if (event->type() == QEvent::FocusOut &&
        (watched == edConfirmOwnerPassword_ || watched == edConfirmUserPassword_)) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window is not leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // After the focus change has finished: a message box opened in
            // the middle of it would fight it for the focus.
            QPointer<QLineEdit> confirmation = static_cast<QLineEdit*>(watched);
            // The QPointer turns null if the edit is destroyed before the queued call runs, and
            // isVisible skips the check once the dialog is no longer shown.
            QMetaObject::invokeMethod(
                this,
                [this, confirmation] {
                    if (confirmation && isVisible()) edConfirmPasswordExit(confirmation);
                },
                Qt::QueuedConnection);
        }
    }
    return TgtPlainSheetDlg::eventFilter(watched, event);
}

}  // namespace lumetra::gui
