/*
 * Builds the setup dialogs for the spreadsheet writers. A shared base adds an auto-format choice
 * and a Formatting page of spacing and scale fields to the document dialog, and the Excel, Lotus
 * and Quattro Pro dialogs extend or trim it. Every dialog keeps the same cycle: the constructor
 * makes widgets, FormCreate edits the page list and disables controls, FormShow copies the
 * engine's settings into the fields, and btnOKClick writes them back before or after calling its
 * base. Typing in the numeric fields is screened by the base's eventFilter, which drops printable
 * keys a field cannot take.
 */
#include "gui/setup/sheet_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "gui/setup/field_util.h"
#include "sheet/excel_engine.h"
#include "sheet/spreadsheet_engine.h"

namespace lumetra::gui {

using engine::TgtItemsToRenderKind;
using engine::TgtOutputImageFormat;
using engine::TPixelFormat;
using setup_detail::Named;
using setup_detail::ShortestDecimal;

namespace {}  // namespace

// ---------------------------------------------------------------------------
// TgtSpreadSheetDlg

TgtSpreadSheetDlg::TgtSpreadSheetDlg(QWidget* parent) : TgtDocumentDlg(parent) {
    setObjectName("TgtSpreadSheetDlg");
    chkAutoFormatCells_ = Named<QCheckBox>(tsPreferences_, "chkAutoFormatCells");
    AddToPage(tsPreferences_, chkAutoFormatCells_);

    // The page is only created here; FormCreate is what lists it among the dialog's pages.
    tsFormatting_ = NewPage("tsFormatting");
    gbFormattingOptions_ = Named<QGroupBox>(tsFormatting_, "gbFormattingOptions");
    auto* grid = new QGridLayout(gbFormattingOptions_);
    // Appends a label and edit pair below the rows already in the grid, so the four calls below
    // stack the fields in call order.
    const auto row = [&](QLabel*& label, QLineEdit*& edit, const char* labelName,
                         const char* editName) {
        label = Named<QLabel>(gbFormattingOptions_, labelName);
        edit = Named<QLineEdit>(gbFormattingOptions_, editName);
        label->setBuddy(edit);
        const int at = grid->rowCount();
        grid->addWidget(label, at, 0);
        grid->addWidget(edit, at, 1);
    };
    row(lblColumnSpacing_, edColumnSpacing_, "lblColumnSpacing", "edColumnSpacing");
    row(lblRowSpacing_, edRowSpacing_, "lblRowSpacing", "edRowSpacing");
    row(lblScaleX_, edScaleX_, "lblScaleX", "edScaleX");
    row(lblScaleY_, edScaleY_, "lblScaleY", "edScaleY");
    // Column 1 takes all the spare width, so the edits stretch while the labels keep their size.
    grid->setColumnStretch(1, 1);
    AddToPage(tsFormatting_, gbFormattingOptions_);

    // The row spacing has no filter: any text reaches OK, which tells the
    // user when it is not a number.
    for (QLineEdit* edit : {edColumnSpacing_, edScaleX_, edScaleY_}) edit->installEventFilter(this);
}

// The cast is unchecked: this dialog and every subclass must only be given a spreadsheet engine.
sheet::TgtCustomSpreadSheetEngine& TgtSpreadSheetDlg::SheetEngine() const {
    return static_cast<sheet::TgtCustomSpreadSheetEngine&>(*Engine());
}

void TgtSpreadSheetDlg::SetCaptions() {
    TgtDocumentDlg::SetCaptions();
    chkAutoFormatCells_->setText("Auto Format Cells");
    gbFormattingOptions_->setTitle("Formatting Options");
    lblColumnSpacing_->setText("Column Spacing:");
    lblRowSpacing_->setText("Row Spacing:");
    lblScaleX_->setText("Scale X:");
    lblScaleY_->setText("Scale Y:");
}

void TgtSpreadSheetDlg::FormCreate() {
    TgtDocumentDlg::FormCreate();
    // Lists the Formatting page after the entries the document dialog has already added.
    AppendPageEntry("Formatting", tsFormatting_);
}

void TgtSpreadSheetDlg::FormShow() {
    // The base runs first, so the document-level fields are filled before the spreadsheet ones.
    TgtDocumentDlg::FormShow();
    const sheet::TgtCustomSpreadSheetEngine& engine = SheetEngine();
    chkAutoFormatCells_->setChecked(engine.SpreadSheetPreferences().AutoFormatCells);
    chkText_->setChecked(engine.ItemsToRender.Has(TgtItemsToRenderKind::irText));
    chkShape_->setChecked(engine.ItemsToRender.Has(TgtItemsToRenderKind::irShape));
    edColumnSpacing_->setText(QString::number(engine.Formatting.ColumnSpacing));
    edRowSpacing_->setText(QString::number(engine.Formatting.RowSpacing));
    edScaleX_->setText(ShortestDecimal(engine.Formatting.ScaleX));
    edScaleY_->setText(ShortestDecimal(engine.Formatting.ScaleY));
}

void TgtSpreadSheetDlg::btnOKClick() {
    sheet::TgtCustomSpreadSheetEngine& engine = SheetEngine();
    engine.SpreadSheetPreferences().AutoFormatCells = chkAutoFormatCells_->isChecked();
    // The field caption is passed so that a non-numeric entry can be named to the user at OK time.
    engine.Formatting.ColumnSpacing = StrToInt(edColumnSpacing_, "Column Spacing");
    engine.Formatting.RowSpacing = StrToInt(edRowSpacing_, "Row Spacing");
    // The parsed double is narrowed to the float the engine stores.
    engine.Formatting.ScaleX = static_cast<float>(StrToFloat(edScaleX_, "Scale X"));
    engine.Formatting.ScaleY = static_cast<float>(StrToFloat(edScaleY_, "Scale Y"));
    // The document-level settings are stored last, after every spreadsheet field.
    TgtDocumentDlg::btnOKClick();
}

// Lets the column spacing take a minus sign as well as digits; key is one printable character,
// which eventFilter guarantees, and the whole text is checked only at OK.
bool TgtSpreadSheetDlg::edColumnSpacingKeyPress(const QString& key) const {
    return key == "-" || key[0].isDigit();
}

// Screens the scale fields, allowing digits and at most one decimal point, where both '.' and the
// locale's point count. For example, in a locale whose point is ',', typing '.' into "1,5" is
// refused because the text already holds ','.
bool TgtSpreadSheetDlg::edKeyPress(const QLineEdit* edit, const QString& key) {
    const QString point = QLocale().decimalPoint();
    if (key == "." || key == point) {
        // One decimal point per number, whichever of the two was typed.
        return !edit->text().contains('.') && !edit->text().contains(point);
    }
    // A minus sign is not a digit, so a scale cannot be typed as negative.
    return key[0].isDigit();
}

bool TgtSpreadSheetDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == edColumnSpacing_ || watched == edScaleX_ || watched == edScaleY_)) {
        const QString key = static_cast<QKeyEvent*>(event)->text();
        // Keys without a printable character (backspace, arrows, Enter, the
        // editing shortcuts) keep their meaning.
        if (key.size() == 1 && key[0].isPrint()) {
            const bool accepted = watched == edColumnSpacing_
                                      ? edColumnSpacingKeyPress(key)
                                      : edKeyPress(static_cast<QLineEdit*>(watched), key);
            // Returning true consumes the key, so the edit never receives it.
            if (!accepted) return true;
        }
    }
    // Other events, and keys in fields without a filter such as the row spacing, go on to the base
    // filter.
    return TgtDocumentDlg::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TgtExcelEngineDlg

TgtExcelEngineDlg::TgtExcelEngineDlg(QWidget* parent) : TgtSpreadSheetDlg(parent) {
    setObjectName("TgtExcelEngineDlg");
    // Reuses the base's Formatting grid; the cast holds because the base constructor gave this
    // group a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(gbFormattingOptions_->layout());
    lblPagesPerWorkSheet_ = Named<QLabel>(gbFormattingOptions_, "lblPagesPerWorkSheet");
    edPagePerWorkSheet_ = Named<QLineEdit>(gbFormattingOptions_, "edPagePerWorkSheet");
    lblPagesPerWorkSheet_->setBuddy(edPagePerWorkSheet_);
    chkPageMargins_ = Named<QCheckBox>(gbFormattingOptions_, "chkPageMargins");
    chkPrintGridLines_ = Named<QCheckBox>(gbFormattingOptions_, "chkPrintGridLines");
    // The new widgets go below the four base rows, and the two check boxes span both columns.
    const int at = grid->rowCount();
    grid->addWidget(lblPagesPerWorkSheet_, at, 0);
    grid->addWidget(edPagePerWorkSheet_, at, 1);
    grid->addWidget(chkPageMargins_, at + 1, 0, 1, 2);
    grid->addWidget(chkPrintGridLines_, at + 2, 0, 1, 2);
    FilterNumberKeys(edSourceDPI_);
    FilterNumberKeys(edPagePerWorkSheet_);
    // Clicking Image switches the image settings group on or off straight away.
    connect(chkImage_, &QCheckBox::clicked, this, [this] { chkImageClick(); });
}

sheet::TgtCustomExcelEngine& TgtExcelEngineDlg::ExcelEngine() const {
    return static_cast<sheet::TgtCustomExcelEngine&>(*Engine());
}

void TgtExcelEngineDlg::SetCaptions() {
    TgtSpreadSheetDlg::SetCaptions();
    setWindowTitle("Excel Setup");
}

void TgtExcelEngineDlg::FormCreate() {
    TgtSpreadSheetDlg::FormCreate();
    // A workbook keeps no document information.
    EnableControls(gbDocInfo_, false);
    gbDocInfo_->setEnabled(false);
    // The background display type is turned off here, in FormShow and after an image is picked, so
    // none of those paths leaves it enabled.
    DisableDisplayType();
    // A worksheet holds bitmaps and metafiles only.
    for (TgtOutputImageFormat format :
         {TgtOutputImageFormat::ifJPEG, TgtOutputImageFormat::ifGIF, TgtOutputImageFormat::ifPNG}) {
        // Items are removed by their enum value rather than by position, so the order of the list
        // does not matter.
        RemoveValue(cbOutputImageFormat_, static_cast<int>(format));
    }
}

// Fills the Excel and image fields first; the base FormShow runs last.
void TgtExcelEngineDlg::FormShow() {
    sheet::TgtCustomExcelEngine& engine = ExcelEngine();
    chkImage_->setChecked(engine.ItemsToRender.Has(TgtItemsToRenderKind::irImage));
    SetPreviewPicture(engine.BackgroundImage);
    // An empty preview is handled as if Clear had been pressed.
    if (PreviewEmpty()) btnClearClick();
    DisableDisplayType();
    shpBackgroundColor_->SetColor(engine.BackgroundColor);
    // The output format is chosen by value because FormCreate removed some items, so positions no
    // longer match the enum.
    SelectValue(cbOutputImageFormat_, static_cast<int>(engine.ImageSettings().OutputImageFormat()));
    // The pixel-format list is indexed by the enum's value, so its items must stay in enum order.
    cbImagePixelFormat_->setCurrentIndex(static_cast<int>(engine.ImageSettings().ImagePixelFormat));
    edSourceDPI_->setText(QString::number(engine.ImageSettings().SourceDPI));
    // The image group follows "Image" from the start, not only after a click.
    chkImageClick();
    edPagePerWorkSheet_->setText(QString::number(engine.ExcelPreferences().PagesPerWorksheet));
    lblPagesPerWorkSheet_->setText("Pages Per WorkSheet:");
    chkPageMargins_->setText("Page Margins");
    chkPrintGridLines_->setText("Print Grid Lines");
    chkPageMargins_->setChecked(engine.ExcelPreferences().PageMargins);
    chkPrintGridLines_->setChecked(engine.ExcelPreferences().PrintGridLines);
    TgtSpreadSheetDlg::FormShow();
}

void TgtExcelEngineDlg::btnOKClick() {
    sheet::TgtCustomExcelEngine& engine = ExcelEngine();
    StoreItemsToRender(engine.ItemsToRender);
    engine::TgtImageSettings& image = engine.ImageSettings();
    // -1 means nothing is selected; in that case the engine keeps its current format, and the
    // pixel format below is handled the same way.
    const int format = SelectedValue(cbOutputImageFormat_, -1);
    // The engine refuses what a worksheet cannot hold and tells the user;
    // the dialog still closes.
    if (format >= 0) image.SetOutputImageFormat(static_cast<TgtOutputImageFormat>(format));
    const int pixelFormat = SelectedValue(cbImagePixelFormat_, -1);
    if (pixelFormat >= 0) image.ImagePixelFormat = static_cast<TPixelFormat>(pixelFormat);
    image.SourceDPI = StrToInt(edSourceDPI_, "Source DPI");
    // An empty preview clears the engine's background image instead of storing an empty picture.
    engine.BackgroundImage = PreviewEmpty() ? std::nullopt : PreviewPicture();
    engine.BackgroundColor = shpBackgroundColor_->Color();
    engine.ExcelPreferences().PagesPerWorksheet =
        StrToInt(edPagePerWorkSheet_, "Pages Per WorkSheet");
    engine.ExcelPreferences().PageMargins = chkPageMargins_->isChecked();
    engine.ExcelPreferences().PrintGridLines = chkPrintGridLines_->isChecked();
    // The shared spreadsheet and document settings are written after the Excel ones.
    TgtSpreadSheetDlg::btnOKClick();
}

// Enables the image group to match the Image box, then re-runs the output-format handler so its
// own enabling is applied on top.
void TgtExcelEngineDlg::chkImageClick() {
    EnableControls(gbImageSettings_, chkImage_->isChecked());
    cbOutputImageFormatChange();
}

void TgtExcelEngineDlg::btnSelectImageClick() {
    // The display type is disabled again after the base picker runs, whatever the base did to it.
    TgtSpreadSheetDlg::btnSelectImageClick();
    DisableDisplayType();
}

void TgtExcelEngineDlg::DisableDisplayType() {
    lblBackgroundDisplayType_->setEnabled(false);
    setup_detail::SetFieldEnabled(cbBackgroundDisplayType_, false);
}

// ---------------------------------------------------------------------------
// TgtLotusEngineDlg

TgtLotusEngineDlg::TgtLotusEngineDlg(QWidget* parent) : TgtSpreadSheetDlg(parent) {
    setObjectName("TgtLotusEngineDlg");
}

void TgtLotusEngineDlg::SetCaptions() {
    TgtSpreadSheetDlg::SetCaptions();
    setWindowTitle("Lotus Setup");
}

void TgtLotusEngineDlg::FormCreate() {
    TgtSpreadSheetDlg::FormCreate();
    // A worksheet has neither pictures nor a background.
    RemovePageEntry("Content");
    RemovePageEntry("Background");
}

// ---------------------------------------------------------------------------
// TgtQuattroProEngineDlg

TgtQuattroProEngineDlg::TgtQuattroProEngineDlg(QWidget* parent) : TgtSpreadSheetDlg(parent) {
    setObjectName("TgtQuattroProEngineDlg");
}

void TgtQuattroProEngineDlg::SetCaptions() {
    TgtSpreadSheetDlg::SetCaptions();
    setWindowTitle("Quattro Pro Setup");
}

void TgtQuattroProEngineDlg::FormCreate() {
    TgtSpreadSheetDlg::FormCreate();
    // Only Content is removed; the Background page stays for its colour, while its picture
    // controls are disabled below.
    RemovePageEntry("Content");
    // The notebook takes the background colour as its default style's, and
    // no picture.
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblBackgroundImage_, pnlBackgroundImage_, btnSelectImage_,
                                         btnClear_, btnImgPrvw_, lblBackgroundDisplayType_}) {
        w->setEnabled(false);
    }
    setup_detail::SetFieldEnabled(cbBackgroundDisplayType_, false);
}

void TgtQuattroProEngineDlg::FormShow() {
    TgtSpreadSheetDlg::FormShow();
    // Loads the colour after the base FormShow, so this is the value the swatch shows.
    shpBackgroundColor_->SetColor(Engine()->BackgroundColor);
}

void TgtQuattroProEngineDlg::btnOKClick() {
    // The colour is written after the base OK handling, so this assignment is the last write to
    // BackgroundColor.
    TgtSpreadSheetDlg::btnOKClick();
    Engine()->BackgroundColor = shpBackgroundColor_->Color();
}

}  // namespace lumetra::gui
