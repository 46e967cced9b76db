#pragma once
// TgtPDFEngineDlg: the PDF writer's setup dialog. Adds to the plain-sheet
// dialog the font embedding choice, the "Advanced" page (font encoding,
// compression, encryption with its passwords and permissions) and the
// "Viewer Preferences" page. The engine must be a pdf::TgtCustomPDFEngine.
//
// Passwords are shown masked and live only in the engine's settings; the
// dialog keeps no copy after it is freed.

#include "gui/setup/document_dialog.h"

class QButtonGroup;

namespace lumetra::gui {

class TgtPDFEngineDlg : public TgtPlainSheetDlg {
    Q_OBJECT

  public:
    explicit TgtPDFEngineDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;

    void chkCompressDocumentClick();
    void chkEnableEncryptionClick();
    void cbEncryptionLevelChange();
    void cbPageTransitionEffectChange();
    // Compares a confirmation field with its password when the focus has
    // left it (and encryption is on).
    void edConfirmPasswordExit(QLineEdit* confirmation);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Preferences.
    QGroupBox* rgpEmbedTrueTypeFonts_ = nullptr;
    QButtonGroup* embedFonts_ = nullptr;

    // Advanced.
    QWidget* tsPDFAdvanced_ = nullptr;
    QGroupBox* gbPDFOptions_ = nullptr;
    QLabel* lblEncoding_ = nullptr;
    QComboBox* cbEncoding_ = nullptr;
    QCheckBox* chkCompressDocument_ = nullptr;
    QGroupBox* gbUseCompression_ = nullptr;
    QLabel* lblCompressionLevel_ = nullptr;
    QComboBox* cbCompressionLevel_ = nullptr;
    QCheckBox* chkEnableEncryption_ = nullptr;
    QGroupBox* gbEncryption_ = nullptr;
    QLabel* lblOwnerPassword_ = nullptr;
    QLineEdit* edOwnerPassword_ = nullptr;
    QLabel* lblConfirmOwnerPassword_ = nullptr;
    QLineEdit* edConfirmOwnerPassword_ = nullptr;
    QLabel* lblUserPassword_ = nullptr;
    QLineEdit* edUserPassword_ = nullptr;
    QLabel* lblConfirmUserPassword_ = nullptr;
    QLineEdit* edConfirmUserPassword_ = nullptr;
    QLabel* lblEncryptionLevel_ = nullptr;
    QComboBox* cbEncryptionLevel_ = nullptr;
    QGroupBox* gbUserPermissions_ = nullptr;
    QCheckBox* chkPrint_ = nullptr;
    QCheckBox* chkModify_ = nullptr;
    QCheckBox* chkCopy_ = nullptr;
    QCheckBox* chkAnnotation_ = nullptr;
    QCheckBox* chkFormFill_ = nullptr;
    QCheckBox* chkAccessibility_ = nullptr;
    QCheckBox* chkDocumentAssembly_ = nullptr;
    QCheckBox* chkHighResolutionPrint_ = nullptr;

    // Viewer Preferences.
    QWidget* tsViewerPreferences_ = nullptr;
    QGroupBox* gbViewerPreferences_ = nullptr;
    QLabel* lblPageLayout_ = nullptr;
    QComboBox* cbPageLayout_ = nullptr;
    QLabel* lblPageMode_ = nullptr;
    QComboBox* cbPageMode_ = nullptr;
    QGroupBox* gbHideUIElements_ = nullptr;
    QCheckBox* chkMenuBar_ = nullptr;
    QCheckBox* chkToolBar_ = nullptr;
    QCheckBox* chkNavigationControls_ = nullptr;
    QGroupBox* gbPresentationMode_ = nullptr;
    QLabel* lblPageTransitionEffect_ = nullptr;
    QComboBox* cbPageTransitionEffect_ = nullptr;
    QLabel* lblPageTransitionDuration_ = nullptr;
    QLineEdit* edPageTransitionDuration_ = nullptr;
    QLabel* lblSecs_ = nullptr;
};

}  // namespace lumetra::gui
