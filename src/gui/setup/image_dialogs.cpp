/*
 * Builds and drives the setup dialogs of the SVG, BMP, JPEG and PNG writers. Each dialog is a
 * subclass that hooks the base dialog's SetCaptions, FormCreate, FormShow and btnOKClick steps,
 * and each override of those steps also calls its base class. Constructors create the extra
 * widgets, and FormCreate fills the lists and chooses which pages are listed. FormShow copies the
 * engine's settings into the fields and then refreshes which fields are enabled, and btnOKClick
 * copies the fields back to the engine. The raster dialogs share TgtGraphicsDlg's Quality &
 * Scaling page, scale fields and background handling, and every engine accessor is an unchecked
 * static_cast of Engine().
 */
#include "gui/setup/image_dialogs.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/setup/field_util.h"
#include "image/bmp_engine.h"
#include "image/graphics_engine.h"
#include "image/jpeg_engine.h"
#include "image/png_engine.h"
#include "image/svg_engine.h"

namespace lumetra::gui {

using engine::TgtBackgroundDisplayType;
using engine::TgtOutputImageFormat;
using engine::TPixelFormat;
using image::TgtPNGColorType;
using image::TgtPNGUnitSpecifier;
using setup_detail::Named;
using setup_detail::SetFieldEnabled;
using setup_detail::ShortestDecimal;

namespace {

// A label and a field on the next row of a grid.
template <class Field>
void AddRow(QGridLayout* grid, QWidget* parent, QLabel*& label, Field*& field,
            const char* labelName, const char* fieldName) {
    label = Named<QLabel>(parent, labelName);
    field = Named<Field>(parent, fieldName);
    // The label becomes the field's buddy, so the label's mnemonic moves the focus to the field.
    label->setBuddy(field);
    // Each call appends below the rows already in the grid, with the label in column 0 and the
    // field in column 1, so rows appear in call order.
    const int at = grid->rowCount();
    grid->addWidget(label, at, 0);
    grid->addWidget(field, at, 1);
}

// The picture sizes a PNG header can name are at most 2^31 - 1, and so are
// its pixels per unit; a negative count would turn into a huge one.
std::uint32_t PixelsPerUnit(int value, const QLineEdit* edit, const QString& field) {
    // A negative count is refused with an EConvertError that quotes the field's text and name;
    // cast unchecked, -1 would be stored as 4294967295.
    if (value < 0) {
        throw EConvertError(QString("'%1' is not a valid number of pixels per unit for %2.")
                                .arg(edit->text(), field)
                                .toStdString());
    }
    // Zero and every positive int fit unchanged, e.g. 2835 stays 2835.
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// TgtSVGEngineDlg

TgtSVGEngineDlg::TgtSVGEngineDlg(QWidget* parent) : TgtPlainSheetDlg(parent) {
    setObjectName("TgtSVGEngineDlg");
}

void TgtSVGEngineDlg::SetCaptions() {
    // The title is set after the base captions, so it replaces any title they set.
    TgtPlainSheetDlg::SetCaptions();
    setWindowTitle("SVG Setup");
}

void TgtSVGEngineDlg::FormCreate() {
    TgtPlainSheetDlg::FormCreate();
    // Each of these three formats is removed from the output format list by its enum value, so the
    // list keeps only the formats an SVG page can use.
    for (TgtOutputImageFormat format : {TgtOutputImageFormat::ifBMP, TgtOutputImageFormat::ifGIF,
                                        TgtOutputImageFormat::ifMetafile}) {
        RemoveValue(cbOutputImageFormat_, static_cast<int>(format));
    }
    // An SVG page has no background settings.
    RemovePageEntry("Background");
}

void TgtSVGEngineDlg::FormShow() {
    // Unlike the raster dialogs, the base FormShow runs first here and the SVG fields are set
    // after it.
    TgtPlainSheetDlg::FormShow();
    const engine::TgtImageSettings& image = Engine()->ImageSettings();
    SelectValue(cbOutputImageFormat_, static_cast<int>(image.OutputImageFormat()));
    edJPEGQuality_->setText(QString::number(image.JPEGQuality));
    // Run by hand after the selection is made, so the fields that depend on the output format get
    // their enabled state from it.
    cbOutputImageFormatChange();
}

// ---------------------------------------------------------------------------
// TgtGraphicsDlg

TgtGraphicsDlg::TgtGraphicsDlg(QWidget* parent) : TgtDocumentDlg(parent) {
    setObjectName("TgtGraphicsDlg");
    // The Quality & Scaling page is built here for every raster dialog, but only the BMP and JPEG
    // dialogs list it in FormCreate.
    tsQualityAndScaling_ = NewPage("tsQualityAndScaling");
    gbQualityAndScaling_ = Named<QGroupBox>(tsQualityAndScaling_, "gbQualityAndScaling");
    auto* grid = new QGridLayout(gbQualityAndScaling_);
    AddRow(grid, gbQualityAndScaling_, lblPixelFormat_, cbPixelFormat_, "lblPixelFormat",
           "cbPixelFormat");
    AddRow(grid, gbQualityAndScaling_, lblScaleX_, edScaleX_, "lblScaleX", "edScaleX");
    AddRow(grid, gbQualityAndScaling_, lblScaleY_, edScaleY_, "lblScaleY", "edScaleY");
    chkMonochrome_ = Named<QCheckBox>(gbQualityAndScaling_, "chkMonochrome");
    // The Monochrome box spans both columns on a row of its own.
    grid->addWidget(chkMonochrome_, grid->rowCount(), 0, 1, 2);
    grid->setColumnStretch(1, 1);
    AddToPage(tsQualityAndScaling_, gbQualityAndScaling_);

    // edSourceDPI_ belongs to the base dialog; all three edits take only number keys.
    for (QLineEdit* edit : {edSourceDPI_, edScaleX_, edScaleY_}) FilterNumberKeys(edit);
    // The lambda calls the virtual chkImageClick, so a subclass override is what runs on a click.
    connect(chkImage_, &QCheckBox::clicked, this, [this] { chkImageClick(); });
}

image::TgtCustomGraphicsEngine& TgtGraphicsDlg::GraphicsEngine() const {
    // Unchecked cast: Engine() must point to a TgtCustomGraphicsEngine or the returned reference
    // is invalid.
    return static_cast<image::TgtCustomGraphicsEngine&>(*Engine());
}

void TgtGraphicsDlg::SetCaptions() {
    TgtDocumentDlg::SetCaptions();
    gbQualityAndScaling_->setTitle("Quality && Scaling");
    lblPixelFormat_->setText("Pixel Format:");
    lblScaleX_->setText("Scale X:");
    lblScaleY_->setText("Scale Y:");
    chkMonochrome_->setText("Monochrome");
}

void TgtGraphicsDlg::FormCreate() {
    // The base FormCreate runs first, so the document information it sets up can then be disabled
    // here.
    TgtDocumentDlg::FormCreate();
    // A picture file keeps no document information.
    EnableControls(gbDocInfo_, false);
    static const char* const kPixelFormats[] = {"Device", "1 bit",  "4 bit",  "8 bit", "15 bit",
                                                "16 bit", "24 bit", "32 bit", "Custom"};
    // Values 0 to 8 follow the array order. removeItem(8) then drops the ninth item, Custom, and
    // leaves Device through 32 bit with values 0 to 7, which the BMP and JPEG dialogs cast to
    // TPixelFormat.
    int value = 0;
    for (const char* name : kPixelFormats) AddItem(cbPixelFormat_, name, value++);
    cbPixelFormat_->removeItem(8);
    // Run once here so the output format fields are already disabled before the first show.
    DisableOutputFormat();
}

void TgtGraphicsDlg::FormShow() {
    image::TgtCustomGraphicsEngine& engine = GraphicsEngine();
    // The base dialog's items-to-render fields are filled from the engine's set before the image
    // settings.
    ShowItemsToRender(engine.ItemsToRender);
    const auto& settings = engine.ImageSettings();
    // Selected by index, not by value: index i stands for TPixelFormat value i.
    cbImagePixelFormat_->setCurrentIndex(static_cast<int>(settings.ImagePixelFormat));
    edSourceDPI_->setText(QString::number(settings.SourceDPI));
    // Run after the fields are filled: the image group's enabled state follows chkImage_, and the
    // output format fields are disabled again.
    chkImageClick();
    SetPreviewPicture(engine.BackgroundImage);
    SelectValue(cbBackgroundDisplayType_, static_cast<int>(engine.BackgroundImageDisplayType));
    shpBackgroundColor_->SetColor(engine.BackgroundColor);
    // With no background picture, the Clear button's handler runs as if the user had cleared it.
    if (PreviewEmpty()) btnClearClick();
    // ShortestDecimal writes the scales with the user's decimal separator, e.g. a float 1.1 shows
    // as "1.1".
    edScaleX_->setText(ShortestDecimal(engine.ScaleX));
    edScaleY_->setText(ShortestDecimal(engine.ScaleY));
    TgtDocumentDlg::FormShow();
}

void TgtGraphicsDlg::btnOKClick() {
    image::TgtCustomGraphicsEngine& engine = GraphicsEngine();
    StoreItemsToRender(engine.ItemsToRender);
    engine::TgtImageSettings& settings = engine.ImageSettings();
    // -1 means no item is selected, and the engine's pixel format is then left as it was; the
    // background display type below follows the same rule.
    const int pixelFormat = SelectedValue(cbImagePixelFormat_, -1);
    if (pixelFormat >= 0) settings.ImagePixelFormat = static_cast<TPixelFormat>(pixelFormat);
    settings.SourceDPI = StrToInt(edSourceDPI_, "Source DPI");
    engine.BackgroundColor = shpBackgroundColor_->Color();
    // An empty preview stores no picture (std::nullopt) rather than an empty one.
    engine.BackgroundImage = PreviewEmpty() ? std::nullopt : PreviewPicture();
    const int displayType = SelectedValue(cbBackgroundDisplayType_, -1);
    if (displayType >= 0) {
        engine.BackgroundImageDisplayType = static_cast<TgtBackgroundDisplayType>(displayType);
    }
    // The scale text is read back through StrToFloat with its field name for messages.
    engine.ScaleX = StrToFloat(edScaleX_, "Scale X");
    engine.ScaleY = StrToFloat(edScaleY_, "Scale Y");
    // The base class stores its own fields last, after the fields of this class.
    TgtDocumentDlg::btnOKClick();
}

void TgtGraphicsDlg::cbOutputImageFormatChange() {
    // The base handler may enable the output format and JPEG quality fields; disabling them again
    // right after it keeps them off for every raster writer.
    TgtDocumentDlg::cbOutputImageFormatChange();
    DisableOutputFormat();
}

void TgtGraphicsDlg::chkImageClick() {
    EnableControls(gbImageSettings_, chkImage_->isChecked());
    DisableOutputFormat();
}

void TgtGraphicsDlg::DisableOutputFormat() {
    // The labels are only disabled, while the two fields also get the disabled background colour
    // through SetFieldEnabled.
    lblOutputImageFormat_->setEnabled(false);
    lblJPEGQuality_->setEnabled(false);
    SetFieldEnabled(cbOutputImageFormat_, false);
    SetFieldEnabled(edJPEGQuality_, false);
}

// ---------------------------------------------------------------------------
// TgtBMPEngineDlg

TgtBMPEngineDlg::TgtBMPEngineDlg(QWidget* parent) : TgtGraphicsDlg(parent) {
    setObjectName("TgtBMPEngineDlg");
}

void TgtBMPEngineDlg::SetCaptions() {
    TgtGraphicsDlg::SetCaptions();
    setWindowTitle("BMP Setup");
}

void TgtBMPEngineDlg::FormCreate() {
    TgtGraphicsDlg::FormCreate();
    // The BMP dialog lists the shared page as it is.
    AppendPageEntry("Quality & Scaling", tsQualityAndScaling_);
}

void TgtBMPEngineDlg::FormShow() {
    const auto& engine = static_cast<const image::TgtBMPEngine&>(*Engine());
    // The BMP-only fields are set before the base FormShow fills the shared ones.
    SelectValue(cbPixelFormat_, static_cast<int>(engine.PixelFormat));
    chkMonochrome_->setChecked(engine.Monochrome);
    TgtGraphicsDlg::FormShow();
}

void TgtBMPEngineDlg::btnOKClick() {
    auto& engine = static_cast<image::TgtBMPEngine&>(*Engine());
    const int pixelFormat = SelectedValue(cbPixelFormat_, -1);
    // -1 when nothing is selected leaves PixelFormat unchanged.
    if (pixelFormat >= 0) engine.PixelFormat = static_cast<TPixelFormat>(pixelFormat);
    engine.Monochrome = chkMonochrome_->isChecked();
    TgtGraphicsDlg::btnOKClick();
}

// ---------------------------------------------------------------------------
// TgtJPEGEngineDlg

TgtJPEGEngineDlg::TgtJPEGEngineDlg(QWidget* parent) : TgtGraphicsDlg(parent) {
    setObjectName("TgtJPEGEngineDlg");
    // The base constructor gave gbQualityAndScaling_ a QGridLayout, so this cast holds, and the
    // new rows go below the Monochrome box.
    auto* grid = static_cast<QGridLayout*>(gbQualityAndScaling_->layout());
    AddRow(grid, gbQualityAndScaling_, lblQuality_, edQuality_, "lblQuality", "edQuality");
    // At most three digits, with number keys only; btnOKClick still clamps the value.
    edQuality_->setMaxLength(3);
    FilterNumberKeys(edQuality_);
    chkProgressiveEncoding_ = Named<QCheckBox>(gbQualityAndScaling_, "chkProgressiveEncoding");
    // Checked until FormShow copies the engine's setting into it.
    chkProgressiveEncoding_->setChecked(true);
    grid->addWidget(chkProgressiveEncoding_, grid->rowCount(), 0, 1, 2);
}

void TgtJPEGEngineDlg::SetCaptions() {
    TgtGraphicsDlg::SetCaptions();
    lblQuality_->setText("Quality:");
    chkProgressiveEncoding_->setText("Progressive Encoding");
    setWindowTitle("JPEG Setup");
}

void TgtJPEGEngineDlg::FormCreate() {
    TgtGraphicsDlg::FormCreate();
    // The same page entry as BMP, now also holding the Quality row and the progressive encoding
    // box.
    AppendPageEntry("Quality & Scaling", tsQualityAndScaling_);
}

void TgtJPEGEngineDlg::FormShow() {
    const auto& engine = static_cast<const image::TgtJPEGEngine&>(*Engine());
    SelectValue(cbPixelFormat_, static_cast<int>(engine.PixelFormat));
    chkMonochrome_->setChecked(engine.Monochrome);
    chkProgressiveEncoding_->setChecked(engine.ProgressiveEncoding);
    // Quality is shown as the integer the engine holds.
    edQuality_->setText(QString::number(engine.Quality));
    TgtGraphicsDlg::FormShow();
}

void TgtJPEGEngineDlg::btnOKClick() {
    auto& engine = static_cast<image::TgtJPEGEngine&>(*Engine());
    const int pixelFormat = SelectedValue(cbPixelFormat_, -1);
    if (pixelFormat >= 0) engine.PixelFormat = static_cast<TPixelFormat>(pixelFormat);
    engine.Monochrome = chkMonochrome_->isChecked();
    engine.ProgressiveEncoding = chkProgressiveEncoding_->isChecked();
    // The writer codes 1 to 100; the three-digit field can hold more.
    engine.Quality = std::clamp(StrToInt(edQuality_, "Quality"), 1, 100);
    TgtGraphicsDlg::btnOKClick();
}

// ---------------------------------------------------------------------------
// TgtPNGEngineDlg

TgtPNGEngineDlg::TgtPNGEngineDlg(QWidget* parent) : TgtGraphicsDlg(parent) {
    setObjectName("TgtPNGEngineDlg");
    // The Advanced page is built like the base's Quality & Scaling page, but FormCreate lists only
    // this one.
    tsAdvanced_ = NewPage("tsAdvanced");
    gbAdvancedOptions_ = Named<QGroupBox>(tsAdvanced_, "gbAdvancedOptions");
    auto* column = new QVBoxLayout(gbAdvancedOptions_);
    {
        // The colour type row gets its own zero-margin grid in a plain widget, so it can sit in
        // the vertical column among the check boxes and group boxes.
        auto* row = new QWidget(gbAdvancedOptions_);
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        AddRow(grid, row, lblColorType_, cbColorType_, "lblColorType", "cbColorType");
        grid->setColumnStretch(1, 1);
        column->addWidget(row);
    }
    chkPixelDimensions_ = Named<QCheckBox>(gbAdvancedOptions_, "chkPixelDimensions");
    column->addWidget(chkPixelDimensions_);
    gbPixelDimension_ = Named<QGroupBox>(gbAdvancedOptions_, "gbPixelDimension");
    {
        auto* grid = new QGridLayout(gbPixelDimension_);
        AddRow(grid, gbPixelDimension_, lblXPixelsPerUnit_, edXPixelsPerUnit_, "lblXPixelsPerUnit",
               "edXPixelsPerUnit");
        AddRow(grid, gbPixelDimension_, lblYPixelsPerUnit_, edYPixelsPerUnit_, "lblYPixelsPerUnit",
               "edYPixelsPerUnit");
        AddRow(grid, gbPixelDimension_, lblUnitSpecifier_, cbUnitSpecifier_, "lblUnitSpecifier",
               "cbUnitSpecifier");
        grid->setColumnStretch(1, 1);
    }
    column->addWidget(gbPixelDimension_);
    chkTransparency_ = Named<QCheckBox>(gbAdvancedOptions_, "chkTransparency");
    column->addWidget(chkTransparency_);
    gbTransparency_ = Named<QGroupBox>(gbAdvancedOptions_, "gbTransparency");
    {
        auto* grid = new QGridLayout(gbTransparency_);
        AddRow(grid, gbTransparency_, lblImageAlpha_, edImageAlpha_, "lblImageAlpha",
               "edImageAlpha");
        AddRow(grid, gbTransparency_, lblTransparencyColor_, shpTransparencyColor_,
               "lblTransparencyColor", "shpTransparencyColor");
        grid->setColumnStretch(1, 1);
    }
    column->addWidget(gbTransparency_);
    AddToPage(tsAdvanced_, gbAdvancedOptions_);
    // Image alpha takes up to three digits.
    edImageAlpha_->setMaxLength(3);
    for (QLineEdit* edit : {edXPixelsPerUnit_, edYPixelsPerUnit_, edImageAlpha_}) {
        FilterNumberKeys(edit);
    }

    // The two check boxes and the colour type list drive which dependent fields are enabled; the
    // swatch's mouse signals are passed on to the base dialog's swatch handling.
    connect(chkPixelDimensions_, &QCheckBox::clicked, this,
            &TgtPNGEngineDlg::chkPixelDimensionsClick);
    connect(chkTransparency_, &QCheckBox::clicked, this, &TgtPNGEngineDlg::chkTransparencyClick);
    connect(cbColorType_, &QComboBox::currentIndexChanged, this,
            &TgtPNGEngineDlg::cbColorTypeChange);
    connect(shpTransparencyColor_, &TColorSwatch::MouseDown, this,
            &TgtPNGEngineDlg::shpTransparencyColorMouseDown);
    connect(shpTransparencyColor_, &TColorSwatch::MouseUp, this,
            &TgtPNGEngineDlg::shpTransparencyColorMouseUp);
}

image::TgtPNGEngine& TgtPNGEngineDlg::PNGEngine() const {
    // Unchecked cast: the engine must be a TgtPNGEngine.
    return static_cast<image::TgtPNGEngine&>(*Engine());
}

void TgtPNGEngineDlg::SetCaptions() {
    TgtGraphicsDlg::SetCaptions();
    gbAdvancedOptions_->setTitle("Advanced Options");
    lblColorType_->setText("Color Type:");
    chkPixelDimensions_->setText("Pixel Dimensions");
    lblXPixelsPerUnit_->setText("X Pixels Per Unit:");
    lblYPixelsPerUnit_->setText("Y Pixels Per Unit:");
    lblUnitSpecifier_->setText("Unit Specifier:");
    chkTransparency_->setText("Transparency");
    lblImageAlpha_->setText("Image Alpha:");
    lblTransparencyColor_->setText("Transparency Color:");
    shpTransparencyColor_->setToolTip("Click to Select Background Color");
    setWindowTitle("PNG Setup");
}

void TgtPNGEngineDlg::FormCreate() {
    // The base FormCreate disables the document information, so it must run before that group is
    // enabled again below.
    TgtGraphicsDlg::FormCreate();
    // No pixel format, monochrome or scale to choose: the Quality & Scaling
    // page is never listed.
    AppendPageEntry("Advanced", tsAdvanced_);
    // Each item carries its TgtPNGColorType value, so btnOKClick and cbColorTypeChange read the
    // enum from the value and not from the position.
    AddItem(cbColorType_, "Grayscale", static_cast<int>(TgtPNGColorType::ctGrayscale));
    AddItem(cbColorType_, "RGB", static_cast<int>(TgtPNGColorType::ctRGB));
    AddItem(cbColorType_, "RGB With Alpha", static_cast<int>(TgtPNGColorType::ctRGBA));
    AddItem(cbColorType_, "Grayscale With Alpha", static_cast<int>(TgtPNGColorType::ctGrayAlpha));
    // The unit list holds the two unit specifiers in the same way.
    AddItem(cbUnitSpecifier_, "None", static_cast<int>(TgtPNGUnitSpecifier::usNone));
    AddItem(cbUnitSpecifier_, "Meter", static_cast<int>(TgtPNGUnitSpecifier::usMeter));
    // The document information goes into the file's text chunks.
    EnableControls(gbDocInfo_, true);
}

void TgtPNGEngineDlg::FormShow() {
    image::TgtPNGEngine& engine = PNGEngine();
    const engine::TgtDocInfo& info = engine.DocInfo();
    // The UTF-16 document information strings go straight into the edits and come back with
    // toStdU16String in btnOKClick.
    edAuthor_->setText(QString::fromStdU16String(info.Author));
    edCreator_->setText(QString::fromStdU16String(info.Creator));
    edKeywords_->setText(QString::fromStdU16String(info.Keywords));
    edSubject_->setText(QString::fromStdU16String(info.Subject));
    edTitle_->setText(QString::fromStdU16String(info.Title));
    SelectValue(cbColorType_, static_cast<int>(engine.ColorType));
    chkPixelDimensions_->setChecked(engine.PixelDimensions.Enabled);
    edXPixelsPerUnit_->setText(QString::number(engine.PixelDimensions.XPixelsPerUnit));
    edYPixelsPerUnit_->setText(QString::number(engine.PixelDimensions.YPixelsPerUnit));
    SelectValue(cbUnitSpecifier_, static_cast<int>(engine.PixelDimensions.UnitSpecifier));
    // setChecked does not emit clicked, so the click handler runs by hand to enable or disable the
    // pixel dimension group.
    chkPixelDimensionsClick();
    chkTransparency_->setChecked(engine.Transparency.Enabled);
    edImageAlpha_->setText(QString::number(engine.Transparency.ImageAlpha()));
    shpTransparencyColor_->SetColor(engine.Transparency.TransColor);
    // The same for transparency; its handler also runs cbColorTypeChange, which chooses alpha or
    // colour from the colour type selected above.
    chkTransparencyClick();
    TgtGraphicsDlg::FormShow();
}

void TgtPNGEngineDlg::btnOKClick() {
    image::TgtPNGEngine& engine = PNGEngine();
    engine::TgtDocInfo& info = engine.DocInfo();
    info.Author = edAuthor_->text().toStdU16String();
    info.Creator = edCreator_->text().toStdU16String();
    info.Keywords = edKeywords_->text().toStdU16String();
    info.Subject = edSubject_->text().toStdU16String();
    info.Title = edTitle_->text().toStdU16String();
    const int colorType = SelectedValue(cbColorType_, -1);
    if (colorType >= 0) engine.ColorType = static_cast<TgtPNGColorType>(colorType);
    engine.PixelDimensions.Enabled = chkPixelDimensions_->isChecked();
    // If either count is negative, PixelsPerUnit throws here: the document information, colour
    // type and Enabled flag are already stored, nothing after them is, and the base btnOKClick is
    // not reached.
    engine.PixelDimensions.XPixelsPerUnit = PixelsPerUnit(
        StrToInt(edXPixelsPerUnit_, "X Pixels Per Unit"), edXPixelsPerUnit_, "X Pixels Per Unit");
    engine.PixelDimensions.YPixelsPerUnit = PixelsPerUnit(
        StrToInt(edYPixelsPerUnit_, "Y Pixels Per Unit"), edYPixelsPerUnit_, "Y Pixels Per Unit");
    const int unit = SelectedValue(cbUnitSpecifier_, -1);
    if (unit >= 0) engine.PixelDimensions.UnitSpecifier = static_cast<TgtPNGUnitSpecifier>(unit);
    engine.Transparency.Enabled = chkTransparency_->isChecked();
    // The alpha goes through the engine's setter, not into a field directly.
    engine.Transparency.SetImageAlpha(StrToInt(edImageAlpha_, "Image Alpha"));
    engine.Transparency.TransColor = shpTransparencyColor_->Color();
    TgtGraphicsDlg::btnOKClick();
}

void TgtPNGEngineDlg::chkPixelDimensionsClick() {
    EnableControls(gbPixelDimension_, chkPixelDimensions_->isChecked());
}

void TgtPNGEngineDlg::chkTransparencyClick() {
    // Enabling the whole group would turn on both the alpha field and the colour swatch, so
    // cbColorTypeChange then disables whichever one the colour type does not use.
    EnableControls(gbTransparency_, chkTransparency_->isChecked());
    cbColorTypeChange();
}

void TgtPNGEngineDlg::cbColorTypeChange() {
    // -1, for no selection, counts as a type without alpha.
    const int type = SelectedValue(cbColorType_, -1);
    const bool withAlpha = type == static_cast<int>(TgtPNGColorType::ctRGBA) ||
                           type == static_cast<int>(TgtPNGColorType::ctGrayAlpha);
    const bool on = chkTransparency_->isChecked();
    // An image with an alpha channel is made transparent by an alpha value,
    // a grey or RGB image by a colour.
    if (withAlpha) {
        lblTransparencyColor_->setEnabled(false);
        shpTransparencyColor_->setEnabled(false);
        // With transparency off nothing is enabled, and the matching pair keeps the state the
        // group's EnableControls left. Example: RGB With Alpha with transparency on enables Image
        // Alpha and disables the colour swatch.
        if (on) {
            lblImageAlpha_->setEnabled(true);
            SetFieldEnabled(edImageAlpha_, true);
        }
    } else {
        lblImageAlpha_->setEnabled(false);
        SetFieldEnabled(edImageAlpha_, false);
        if (on) {
            lblTransparencyColor_->setEnabled(true);
            shpTransparencyColor_->setEnabled(true);
        }
    }
}

void TgtPNGEngineDlg::shpTransparencyColorMouseDown(Qt::MouseButton /*button*/, QPoint pos) {
    // On a press only the position is passed on; the button is ignored.
    SwatchPressed(pos);
}

void TgtPNGEngineDlg::shpTransparencyColorMouseUp(Qt::MouseButton button, QPoint pos) {
    // On a release the swatch and the button are also passed on.
    SwatchReleased(shpTransparencyColor_, button, pos);
}

}  // namespace lumetra::gui
