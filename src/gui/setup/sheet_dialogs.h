#pragma once
// The setup dialogs of the spreadsheet writers.
//
// TgtSpreadSheetDlg adds "Auto Format Cells" to the Preferences page and a
// "Formatting" page (column and row spacing, scales) to the common dialog;
// the engine it edits must be a TgtCustomSpreadSheetEngine. The Excel dialog
// also moves the Content and Background pages and the workbook's own
// preferences; the Lotus dialog keeps only Preferences and Formatting; the
// QuattroPro dialog keeps the Background page for its colour alone.
//
// Number fields are read in the order their settings are stored: a field
// that does not hold a number stops OK there (TgtDocumentDlg), so the
// settings before it are stored and the ones after it are not.

#include "gui/setup/document_dialog.h"

class QLabel;
class QLineEdit;
class QCheckBox;
class QGroupBox;

namespace lumetra::sheet {
class TgtCustomSpreadSheetEngine;
class TgtCustomExcelEngine;
}  // namespace lumetra::sheet

namespace lumetra::gui {

class TgtSpreadSheetDlg : public TgtDocumentDlg {
    Q_OBJECT

  public:
    explicit TgtSpreadSheetDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    sheet::TgtCustomSpreadSheetEngine& SheetEngine() const;

    QCheckBox* chkAutoFormatCells_ = nullptr;
    QWidget* tsFormatting_ = nullptr;
    QGroupBox* gbFormattingOptions_ = nullptr;
    QLabel* lblColumnSpacing_ = nullptr;
    QLineEdit* edColumnSpacing_ = nullptr;
    QLabel* lblRowSpacing_ = nullptr;
    QLineEdit* edRowSpacing_ = nullptr;
    QLabel* lblScaleX_ = nullptr;
    QLineEdit* edScaleX_ = nullptr;
    QLabel* lblScaleY_ = nullptr;
    QLineEdit* edScaleY_ = nullptr;

  private:
    // Key filters: the column spacing takes "-" and digits; the scales
    // digits and one decimal point.
    bool edColumnSpacingKeyPress(const QString& key) const;
    static bool edKeyPress(const QLineEdit* edit, const QString& key);
};

class TgtExcelEngineDlg : public TgtSpreadSheetDlg {
    Q_OBJECT

  public:
    explicit TgtExcelEngineDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;
    void btnSelectImageClick() override;
    virtual void chkImageClick();

    sheet::TgtCustomExcelEngine& ExcelEngine() const;

    QLabel* lblPagesPerWorkSheet_ = nullptr;
    QLineEdit* edPagePerWorkSheet_ = nullptr;
    QCheckBox* chkPageMargins_ = nullptr;
    QCheckBox* chkPrintGridLines_ = nullptr;

  private:
    // A worksheet's picture has no display type: its list stays disabled.
    void DisableDisplayType();
};

class TgtLotusEngineDlg : public TgtSpreadSheetDlg {
    Q_OBJECT

  public:
    explicit TgtLotusEngineDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
};

class TgtQuattroProEngineDlg : public TgtSpreadSheetDlg {
    Q_OBJECT

  public:
    explicit TgtQuattroProEngineDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;
};

}  // namespace lumetra::gui
