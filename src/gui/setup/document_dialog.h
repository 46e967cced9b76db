#pragma once
// The common setup dialog of the document writers, and the plain-sheet
// dialog the page-faithful writers (PDF, SVG) build on.
//
// TgtDocumentDlg is the window every writer's setup dialog shares: a navy
// page list on the left that switches a page stack without tabs, a caption
// strip naming the page, OK and Cancel, and the pages "Preferences",
// "Content" and "Background". It moves only the Preferences page's settings;
// descendants move what their writer uses of the other pages.
//
// Life of a dialog (what ShowModal does, in this order):
//   constructor   builds the widgets of the class (no virtual calls);
//   Initialize()  once: FormCreate(), whose first step is SetCaptions();
//   FormShow()    copies the engine's settings into the controls;
//   exec()        OK runs btnOKClick(), which stores the controls into the
//                 engine and, at the base, accepts; Cancel stores nothing.
// A descendant overrides FormCreate, FormShow and btnOKClick and calls the
// inherited step at the point its writer needs. Tests call Initialize() and
// FormShow() (or Prepare()) and show the dialog without blocking.
//
// A number field that does not hold a number makes btnOKClick throw
// EConvertError (StrToInt, StrToFloat); the OK button catches it, shows the
// message through MessageHook and leaves the dialog open: whatever was
// stored before that field stays stored.

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

#include "engine/dialogs.h"
#include "engine/graphic.h"
#include "engine/types.h"
#include "gui/editor_text.h"  // ToQColor
#include "platform/error.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace lumetra::gui {

// A field's text is not a number of the kind the setting needs.
class EConvertError : public Error {
  public:
    using Error::Error;
};

// A colour swatch: shows a colour (fixed or system) and reports presses and
// releases so that the dialog decides when the colour dialog opens.
class TColorSwatch : public QFrame {
    Q_OBJECT

  public:
    explicit TColorSwatch(QWidget* parent = nullptr);

    engine::TColor Color() const { return color_; }
    void SetColor(engine::TColor color);

  signals:
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void MouseUp(Qt::MouseButton button, QPoint pos);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    engine::TColor color_ = platform::clWhite;
};

// A picture shown stretched and centred on a window-coloured panel with a
// 5-pixel border; its client area is the picture's size plus the borders.
class TgtImgPrvwDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kBorder = 5;
    TgtImgPrvwDlg(const QImage& picture, QWidget* parent);
};

// The picture of a graphic as Qt shows it (a null image for pictures the
// drawing layer cannot decode), and a graphic from a picture.
QImage GraphicToImage(const engine::TGraphic& graphic);
engine::TGraphic ImageToGraphic(const QImage& image);

class TgtDocumentDlg : public QDialog, public engine::TgtBaseDlg {
    Q_OBJECT

  public:
    // Shows a message box with an OK button: title, text.
    using MessageHook =
        std::function<void(QWidget* parent, const QString& title, const QString& text)>;
    // Installs the hook every setup dialog shows its messages through (an
    // empty hook restores the QMessageBox); returns the previous one.
    static MessageHook SetMessageHook(MessageHook hook);
    static void ShowMessage(QWidget* parent, const QString& title, const QString& text);

    explicit TgtDocumentDlg(QWidget* parent = nullptr);
    ~TgtDocumentDlg() override;

    // FormCreate, once.
    void Initialize();
    // Initialize, then FormShow: the dialog shows the engine's settings
    // (without an engine, only Initialize).
    void Prepare();
    // mrCancel at once when no engine is set.
    engine::TModalResult ShowModal() override;

    // Walks the container's children recursively (children of children
    // first): edits and combo boxes get the window colour when enabled and
    // the inactive-border colour when not; every child gets the flag.
    static void EnableControls(QWidget* container, bool enabled);

    // The names in the page list, in order.
    QStringList PageNames() const;

  protected:
    virtual void SetCaptions();
    virtual void FormCreate();
    virtual void FormShow();
    virtual void btnOKClick();

    // The Content page's "Text", "Shape" and "Image" boxes from and into an
    // engine's items to render.
    void ShowItemsToRender(const engine::TgtItemsToRender& items);
    void StoreItemsToRender(engine::TgtItemsToRender& items) const;

    // A page of the stack, not listed yet (descendants build their controls
    // on it in their constructors and list it in FormCreate).
    QWidget* NewPage(const char* objectName);
    // Appends a list entry that shows `page`.
    void AppendPageEntry(const QString& name, QWidget* page);
    // Both in one step.
    QWidget* AddPage(const QString& name, const char* objectName);
    // Adds a widget to a page (or group) below what is already there; the
    // pages keep their free space at the bottom.
    static void AddToPage(QWidget* page, QWidget* widget);
    // Removes the list entry of that name (its page stays, unreachable).
    void RemovePageEntry(const QString& name);

    // The number in a field; throws EConvertError naming `field` when the
    // text is not a whole number (or a decimal number).
    static int StrToInt(const QLineEdit* edit, const QString& field);
    static double StrToFloat(const QLineEdit* edit, const QString& field);

    // Lists whose entries carry enumeration values.
    static void AddItem(QComboBox* list, const QString& text, int value);
    static void SelectValue(QComboBox* list, int value);
    static int SelectedValue(const QComboBox* list, int fallback);
    static void RemoveValue(QComboBox* list, int value);
    // Key filters: page ranges take backspace, ",", "-" and digits; number
    // edits (edKeyPress) backspace, "." and digits.
    void FilterPageRangeKeys(QLineEdit* edit);
    void FilterNumberKeys(QLineEdit* edit);
    // Any other set: the edit takes backspace and the characters of
    // `accepted` (keys without a printable character always pass).
    void FilterKeys(QLineEdit* edit, const QString& accepted);

    // Handlers.
    void lbDocumentDlgClick(int row);
    void rbtnAllClick();
    void rbtnPagesClick();
    void edPagesChange(const QString& text);
    virtual void cbOutputImageFormatChange();
    virtual void btnSelectImageClick();
    virtual void btnClearClick();
    void btnImgPrvwClick();
    void shpBackgroundColorMouseDown(Qt::MouseButton button, QPoint pos);
    void shpBackgroundColorMouseUp(Qt::MouseButton button, QPoint pos);
    void chkEmailAfterCreateClick();
    void chkAuthenticationClick();

    // The picture of the Background page; the preview shows it.
    const std::optional<engine::TGraphic>& PreviewPicture() const { return picture_; }
    void SetPreviewPicture(std::optional<engine::TGraphic> picture);
    // No picture, or one without pixels.
    bool PreviewEmpty() const;
    // The colour dialog, preset; nullopt when the user cancels it.
    virtual std::optional<QColor> ChooseColor(const QColor& initial);
    // A colour swatch's click: a press remembers the point; releasing the
    // left button at that point lets the user choose the swatch's colour.
    void SwatchPressed(QPoint pos);
    void SwatchReleased(TColorSwatch* swatch, Qt::MouseButton button, QPoint pos);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The window.
    QFrame* pnlPageList_ = nullptr;
    QListWidget* lbDocumentDlg_ = nullptr;
    QLabel* lblDialogCaption_ = nullptr;
    QStackedWidget* pcDocument_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;

    // Preferences.
    QWidget* tsPreferences_ = nullptr;
    QCheckBox* chkOpenAfterCreate_ = nullptr;
    QCheckBox* chkProcessAfterEachPage_ = nullptr;
    QGroupBox* gbPageRange_ = nullptr;
    QRadioButton* rbtnAll_ = nullptr;
    QRadioButton* rbtnPages_ = nullptr;
    QLineEdit* edPages_ = nullptr;
    QLabel* lblPageExample_ = nullptr;

    // Content.
    QWidget* tsContent_ = nullptr;
    QGroupBox* gbItemsToRender_ = nullptr;
    QCheckBox* chkText_ = nullptr;
    QCheckBox* chkShape_ = nullptr;
    QCheckBox* chkImage_ = nullptr;
    QGroupBox* gbImageSettings_ = nullptr;
    QLabel* lblOutputImageFormat_ = nullptr;
    QComboBox* cbOutputImageFormat_ = nullptr;
    QLabel* lblJPEGQuality_ = nullptr;
    QLineEdit* edJPEGQuality_ = nullptr;
    QLabel* lblImagePixelFormat_ = nullptr;
    QComboBox* cbImagePixelFormat_ = nullptr;
    QLabel* lblSourceDPI_ = nullptr;
    QLineEdit* edSourceDPI_ = nullptr;
    QGroupBox* gbDocInfo_ = nullptr;
    QLabel* lblAuthor_ = nullptr;
    QLabel* lblCreator_ = nullptr;
    QLabel* lblKeywords_ = nullptr;
    QLabel* lblSubject_ = nullptr;
    QLabel* lblTitle_ = nullptr;
    QLineEdit* edAuthor_ = nullptr;
    QLineEdit* edCreator_ = nullptr;
    QLineEdit* edKeywords_ = nullptr;
    QLineEdit* edSubject_ = nullptr;
    QLineEdit* edTitle_ = nullptr;

    // Background.
    QWidget* tsBackground_ = nullptr;
    QLabel* lblBackgroundImage_ = nullptr;
    QFrame* pnlBackgroundImage_ = nullptr;
    QLabel* imgBackgroundImage_ = nullptr;
    QPushButton* btnSelectImage_ = nullptr;
    QPushButton* btnClear_ = nullptr;
    QPushButton* btnImgPrvw_ = nullptr;
    QLabel* lblBackgroundDisplayType_ = nullptr;
    QComboBox* cbBackgroundDisplayType_ = nullptr;
    QLabel* lblBackgroundColor_ = nullptr;
    TColorSwatch* shpBackgroundColor_ = nullptr;

    // E-mail: never listed; carries EmailAfterCreate through unchanged.
    QWidget* tsEmail_ = nullptr;
    QCheckBox* chkEmailAfterCreate_ = nullptr;
    QCheckBox* chkAuthentication_ = nullptr;

  private:
    void OkPressed();
    void ShowPicture();

    bool created_ = false;
    std::optional<engine::TGraphic> picture_;
    QPoint swatchPressedAt_;
    bool swatchPressed_ = false;
};

// The dialog of the plain-sheet writers: "Active HyperLinks" on the
// Preferences page, and the Content page moved to and from the engine
// (which must be a TgtCustomPlainsheetEngine).
class TgtPlainSheetDlg : public TgtDocumentDlg {
    Q_OBJECT

  public:
    explicit TgtPlainSheetDlg(QWidget* parent = nullptr);

  protected:
    void SetCaptions() override;
    void FormCreate() override;
    void FormShow() override;
    void btnOKClick() override;
    virtual void chkImageClick();

    QCheckBox* chkActiveHyperLinks_ = nullptr;
};

}  // namespace lumetra::gui
