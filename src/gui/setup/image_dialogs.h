#pragma once
// The setup dialogs of the picture writers.
//
// TgtSVGEngineDlg is a plain-sheet dialog limited to what an SVG page can
// refer to (JPEG and PNG pictures, no background). TgtGraphicsDlg is the
// base of the raster writers' dialogs (BMP, JPEG, PNG): it moves the
// Content and Background pages and the scales, and builds the "Quality &
// Scaling" page, which the BMP and JPEG dialogs list; the PNG dialog lists
// an "Advanced" page (colour type, pixel dimensions, transparency) instead.
// The engine each dialog edits must be of its writer's class.

#include "gui/setup/document_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace lumetra::image {
class TgtCustomGraphicsEngine;
class TgtPNGEngine;
}  // namespace lumetra::image

namespace lumetra::gui {

class TgtSVGEngineDlg : public TgtPlainSheetDlg {
    Q_OBJECT

  public:
    explicit TgtSVGEngineDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
};

class TgtGraphicsDlg : public TgtDocumentDlg {
    Q_OBJECT

  public:
    explicit TgtGraphicsDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;
    void cbOutputImageFormatChange() override;
    virtual void chkImageClick();

    image::TgtCustomGraphicsEngine& GraphicsEngine() const;

    QWidget* tsQualityAndScaling_ = nullptr;
    QGroupBox* gbQualityAndScaling_ = nullptr;
    QLabel* lblPixelFormat_ = nullptr;
    QComboBox* cbPixelFormat_ = nullptr;
    QLabel* lblScaleX_ = nullptr;
    QLineEdit* edScaleX_ = nullptr;
    QLabel* lblScaleY_ = nullptr;
    QLineEdit* edScaleY_ = nullptr;
    QCheckBox* chkMonochrome_ = nullptr;

  private:
    // The raster writers take neither an output format nor a JPEG quality
    // from the Content page: both stay disabled.
    void DisableOutputFormat();
};

class TgtBMPEngineDlg : public TgtGraphicsDlg {
    Q_OBJECT

  public:
    explicit TgtBMPEngineDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;
};

class TgtJPEGEngineDlg : public TgtGraphicsDlg {
    Q_OBJECT

  public:
    explicit TgtJPEGEngineDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;

    QLabel* lblQuality_ = nullptr;
    QLineEdit* edQuality_ = nullptr;
    QCheckBox* chkProgressiveEncoding_ = nullptr;
};

class TgtPNGEngineDlg : public TgtGraphicsDlg {
    Q_OBJECT

  public:
    explicit TgtPNGEngineDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;

    void chkPixelDimensionsClick();
    void chkTransparencyClick();
    void cbColorTypeChange();
    void shpTransparencyColorMouseDown(Qt::MouseButton button, QPoint pos);
    void shpTransparencyColorMouseUp(Qt::MouseButton button, QPoint pos);

    image::TgtPNGEngine& PNGEngine() const;

    QWidget* tsAdvanced_ = nullptr;
    QGroupBox* gbAdvancedOptions_ = nullptr;
    QLabel* lblColorType_ = nullptr;
    QComboBox* cbColorType_ = nullptr;
    QCheckBox* chkPixelDimensions_ = nullptr;
    QGroupBox* gbPixelDimension_ = nullptr;
    QLabel* lblXPixelsPerUnit_ = nullptr;
    QLineEdit* edXPixelsPerUnit_ = nullptr;
    QLabel* lblYPixelsPerUnit_ = nullptr;
    QLineEdit* edYPixelsPerUnit_ = nullptr;
    QLabel* lblUnitSpecifier_ = nullptr;
    QComboBox* cbUnitSpecifier_ = nullptr;
    QCheckBox* chkTransparency_ = nullptr;
    QGroupBox* gbTransparency_ = nullptr;
    QLabel* lblImageAlpha_ = nullptr;
    QLineEdit* edImageAlpha_ = nullptr;
    QLabel* lblTransparencyColor_ = nullptr;
    TColorSwatch* shpTransparencyColor_ = nullptr;
};

}  // namespace lumetra::gui
