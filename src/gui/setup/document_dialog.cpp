/*
 * Builds a settings dialog whose left-hand list switches the pages of a stacked widget, fills it
 * from the object Engine() returns and writes it back on OK. Initialize runs FormCreate once for
 * captions, list entries, combo items and initial states; each ShowModal then runs FormShow to
 * load values before exec. OkPressed calls btnOKClick, which stores the values and accepts, and
 * turns a conversion error into a message that keeps the dialog open. TgtPlainSheetDlg adds
 * hyperlink, items-to-render, image and document-information fields on top of the base preferences
 * and page range. Free helpers convert between engine bitmaps and Qt images, and TColorSwatch is a
 * clickable colour box.
 */
#include "gui/setup/document_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "engine/document_engine.h"
#include "engine/plain_sheet_engine.h"
#include "gui/editor_text.h"
#include "gui/setup/field_util.h"
#include "platform/color.h"

namespace lumetra::gui {

using engine::TgtBackgroundDisplayType;
using engine::TgtItemsToRenderKind;
using engine::TgtOutputImageFormat;
using engine::TPixelFormat;
using setup_detail::Named;

namespace {

// The property a filtered edit carries: the characters it accepts besides
// backspace.
constexpr const char* kAcceptedKeys = "lumetraAcceptedKeys";

// One hook shared by every dialog in the process, empty until SetMessageHook sets it.
TgtDocumentDlg::MessageHook& Hook() {
    static TgtDocumentDlg::MessageHook hook;
    return hook;
}

QLabel* NewLabel(QWidget* parent, const char* objectName) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    return label;
}

QComboBox* NewList(QWidget* parent, const char* objectName) {
    auto* list = Named<QComboBox>(parent, objectName);
    // Not editable, so only the listed items can be chosen.
    list->setEditable(false);
    return list;
}

void SetFieldColour(QWidget* w, bool enabled) {
    QPalette palette = w->palette();
    // Disabled fields take a system colour for their base and enabled ones the window colour, so a
    // field's background shows its state whatever the style draws.
    palette.setColor(QPalette::Base,
                     enabled ? ToQColor(platform::clWindow) : ToQColor(platform::SystemColor(11)));
    w->setPalette(palette);
}

}  // namespace

// ---------------------------------------------------------------------------
// Pictures and colours

QImage GraphicToImage(const engine::TGraphic& graphic) {
    const gdi::Bitmap* bitmap = graphic.AsBitmap();
    // Only bitmap graphics convert; any other graphic, or a bitmap with no area, gives a null
    // image.
    if (bitmap == nullptr || bitmap->Width() <= 0 || bitmap->Height() <= 0) return {};
    QImage image(bitmap->Width(), bitmap->Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap->Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap->Width(); ++x) {
            const gdi::ColorRef c = bitmap->GetPixel(x, y);
            // Each pixel is copied through its red, green and blue parts, so the image is opaque.
            line[x] = qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
        }
    }
    return image;
}

engine::TGraphic ImageToGraphic(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    gdi::Bitmap bitmap(rgb.width(), rgb.height(), 24);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = line[x];
            bitmap.SetPixel(
                x, y,
                gdi::RGB(static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                         static_cast<std::uint8_t>(qBlue(c))));
        }
    }
    return engine::TGraphic(std::move(bitmap));
}

// ---------------------------------------------------------------------------
// TColorSwatch

TColorSwatch::TColorSwatch(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setMinimumSize(40, 20);
    setCursor(Qt::PointingHandCursor);
}

void TColorSwatch::SetColor(engine::TColor color) {
    color_ = color;
    update();
}

void TColorSwatch::paintEvent(QPaintEvent* event) {
    {
        // The painter is scoped so it ends before QFrame paints the box frame over the fill, as
        // one widget cannot have two active painters at once.
        QPainter painter(this);
        // A disabled swatch shows the window colour instead of its own colour.
        painter.fillRect(rect(),
                         isEnabled() ? ToQColor(color_) : palette().color(QPalette::Window));
    }
    QFrame::paintEvent(event);
}

void TColorSwatch::mousePressEvent(QMouseEvent* event) {
    // Positions go out in widget coordinates, so the dialog can tell a click from a press and a
    // release at different points.
    emit MouseDown(event->button(), event->position().toPoint());
}

void TColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseUp(event->button(), event->position().toPoint());
}

// ---------------------------------------------------------------------------
// TgtImgPrvwDlg

TgtImgPrvwDlg::TgtImgPrvwDlg(const QImage& picture, QWidget* parent) : QDialog(parent) {
    setObjectName("TgtImgPrvwDlg");
    setWindowTitle("Preview");
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
    auto* panel = Named<QLabel>(this, "pnlPreview");
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ToQColor(platform::clWindow));
    panel->setPalette(palette);
    panel->setAlignment(Qt::AlignCenter);
    // Scaled contents stretch the picture with the window when the user resizes it.
    panel->setScaledContents(true);
    panel->setPixmap(QPixmap::fromImage(picture));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    layout->addWidget(panel);
    // The window starts at the picture's size plus kBorder on every side.
    resize(picture.width() + 2 * kBorder, picture.height() + 2 * kBorder);
}

// ---------------------------------------------------------------------------
// TgtDocumentDlg: construction

TgtDocumentDlg::MessageHook TgtDocumentDlg::SetMessageHook(MessageHook hook) {
    // The previous hook comes back, so a caller can restore it afterwards.
    return std::exchange(Hook(), std::move(hook));
}

void TgtDocumentDlg::ShowMessage(QWidget* parent, const QString& title, const QString& text) {
    // With a hook set no message box appears; the hook gets the parent, title and text instead.
    if (Hook()) {
        Hook()(parent, title, text);
        return;
    }
    QMessageBox::critical(parent, title, text);
}

TgtDocumentDlg::TgtDocumentDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("TgtDocumentDlg");
    QFont font("Tahoma");
    font.setPointSize(8);
    setFont(font);
    // The size is fixed, so the pages never grow with the window.
    setFixedSize(479, 458);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pnlPageList_ = Named<QFrame>(this, "pnlPageList");
    pnlPageList_->setFixedWidth(123);
    pnlPageList_->setAutoFillBackground(true);
    {
        QPalette palette = pnlPageList_->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 128));
        pnlPageList_->setPalette(palette);
    }
    auto* listLayout = new QVBoxLayout(pnlPageList_);
    listLayout->setContentsMargins(2, 8, 2, 8);
    // Its rows hold page pointers (AppendPageEntry); choosing a row brings up that page in
    // pcDocument_.
    lbDocumentDlg_ = Named<QListWidget>(pnlPageList_, "lbDocumentDlg");
    lbDocumentDlg_->setFrameShape(QFrame::NoFrame);
    lbDocumentDlg_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbDocumentDlg_->setStyleSheet(
        "QListWidget { background: #000080; color: white; }"
        "QListWidget::item { padding: 3px 1px; }"
        "QListWidget::item:selected { background: white; color: #000080; }");
    listLayout->addWidget(lbDocumentDlg_);
    outer->addWidget(pnlPageList_);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(6, 6, 6, 6);
    lblDialogCaption_ = NewLabel(this, "lblDialogCaption");
    {
        QFont bold("Verdana");
        bold.setPointSize(10);
        bold.setBold(true);
        lblDialogCaption_->setFont(bold);
        lblDialogCaption_->setAutoFillBackground(true);
        QPalette palette = lblDialogCaption_->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
        lblDialogCaption_->setPalette(palette);
        lblDialogCaption_->setContentsMargins(6, 4, 6, 4);
        lblDialogCaption_->setFrameShape(QFrame::StyledPanel);
    }
    right->addWidget(lblDialogCaption_);
    pcDocument_ = Named<QStackedWidget>(this, "pcDocument");
    right->addWidget(pcDocument_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK_ = Named<QPushButton>(this, "btnOK");
    // OK is the default button, and the other buttons are not auto-default, so Enter presses OK
    // even while they have focus.
    btnOK_->setDefault(true);
    btnOK_->setAutoDefault(true);
    btnCancel_ = Named<QPushButton>(this, "btnCancel");
    btnCancel_->setAutoDefault(false);
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    right->addLayout(buttons);
    outer->addLayout(right, 1);

    // Preferences.
    tsPreferences_ = NewPage("tsPreferences");
    chkOpenAfterCreate_ = Named<QCheckBox>(tsPreferences_, "chkOpenAfterCreate");
    chkProcessAfterEachPage_ = Named<QCheckBox>(tsPreferences_, "chkProcessAfterEachPage");
    gbPageRange_ = Named<QGroupBox>(tsPreferences_, "gbPageRange");
    {
        auto* grid = new QGridLayout(gbPageRange_);
        rbtnAll_ = Named<QRadioButton>(gbPageRange_, "rbtnAll");
        // All Pages is checked from the start; FormShow switches to Pages only when the engine
        // holds a range.
        rbtnAll_->setChecked(true);
        rbtnPages_ = Named<QRadioButton>(gbPageRange_, "rbtnPages");
        edPages_ = Named<QLineEdit>(gbPageRange_, "edPages");
        lblPageExample_ = NewLabel(gbPageRange_, "lblPageExample");
        lblPageExample_->setWordWrap(true);
        grid->addWidget(rbtnAll_, 0, 0, 1, 2);
        grid->addWidget(rbtnPages_, 1, 0);
        grid->addWidget(edPages_, 1, 1);
        grid->addWidget(lblPageExample_, 2, 0, 1, 2);
    }
    AddToPage(tsPreferences_, chkOpenAfterCreate_);
    AddToPage(tsPreferences_, chkProcessAfterEachPage_);
    AddToPage(tsPreferences_, gbPageRange_);

    // Content.
    tsContent_ = NewPage("tsContent");
    gbItemsToRender_ = Named<QGroupBox>(tsContent_, "gbItemsToRender");
    {
        auto* row = new QHBoxLayout(gbItemsToRender_);
        chkText_ = Named<QCheckBox>(gbItemsToRender_, "chkText");
        chkShape_ = Named<QCheckBox>(gbItemsToRender_, "chkShape");
        chkImage_ = Named<QCheckBox>(gbItemsToRender_, "chkImage");
        row->addWidget(chkText_);
        row->addWidget(chkShape_);
        row->addWidget(chkImage_);
    }
    gbImageSettings_ = Named<QGroupBox>(tsContent_, "gbImageSettings");
    {
        auto* grid = new QGridLayout(gbImageSettings_);
        lblOutputImageFormat_ = NewLabel(gbImageSettings_, "lblOutputImageFormat");
        cbOutputImageFormat_ = NewList(gbImageSettings_, "cbOutputImageFormat");
        lblJPEGQuality_ = NewLabel(gbImageSettings_, "lblJPEGQuality");
        edJPEGQuality_ = Named<QLineEdit>(gbImageSettings_, "edJPEGQuality");
        // Three digits at most; btnOKClick clamps the number they form to 1..100.
        edJPEGQuality_->setMaxLength(3);
        lblImagePixelFormat_ = NewLabel(gbImageSettings_, "lblImagePixelFormat");
        cbImagePixelFormat_ = NewList(gbImageSettings_, "cbImagePixelFormat");
        lblSourceDPI_ = NewLabel(gbImageSettings_, "lblSourceDPI");
        edSourceDPI_ = Named<QLineEdit>(gbImageSettings_, "edSourceDPI");
        grid->addWidget(lblOutputImageFormat_, 0, 0);
        grid->addWidget(cbOutputImageFormat_, 0, 1);
        grid->addWidget(lblJPEGQuality_, 0, 2);
        grid->addWidget(edJPEGQuality_, 0, 3);
        grid->addWidget(lblImagePixelFormat_, 1, 0);
        grid->addWidget(cbImagePixelFormat_, 1, 1);
        grid->addWidget(lblSourceDPI_, 1, 2);
        grid->addWidget(edSourceDPI_, 1, 3);
        grid->setColumnStretch(1, 1);
    }
    gbDocInfo_ = Named<QGroupBox>(tsContent_, "gbDocInfo");
    {
        auto* form = new QFormLayout(gbDocInfo_);
        // Each label is its edit's buddy, so the label's mnemonic moves focus to the edit.
        const auto row = [&](QLabel*& label, QLineEdit*& edit, const char* labelName,
                             const char* editName) {
            label = NewLabel(gbDocInfo_, labelName);
            edit = Named<QLineEdit>(gbDocInfo_, editName);
            label->setBuddy(edit);
            form->addRow(label, edit);
        };
        row(lblAuthor_, edAuthor_, "lblAuthor", "edAuthor");
        row(lblCreator_, edCreator_, "lblCreator", "edCreator");
        row(lblKeywords_, edKeywords_, "lblKeywords", "edKeywords");
        row(lblSubject_, edSubject_, "lblSubject", "edSubject");
        row(lblTitle_, edTitle_, "lblTitle", "edTitle");
    }
    AddToPage(tsContent_, gbItemsToRender_);
    AddToPage(tsContent_, gbImageSettings_);
    AddToPage(tsContent_, gbDocInfo_);

    // Background.
    tsBackground_ = NewPage("tsBackground");
    {
        lblBackgroundImage_ = NewLabel(tsBackground_, "lblBackgroundImage");
        pnlBackgroundImage_ = Named<QFrame>(tsBackground_, "pnlBackgroundImage");
        pnlBackgroundImage_->setFrameShape(QFrame::StyledPanel);
        // A fixed height gives ShowPicture a stable area to scale the picture into.
        pnlBackgroundImage_->setFixedHeight(150);
        auto* panelLayout = new QVBoxLayout(pnlBackgroundImage_);
        imgBackgroundImage_ = NewLabel(pnlBackgroundImage_, "imgBackgroundImage");
        imgBackgroundImage_->setAlignment(Qt::AlignCenter);
        panelLayout->addWidget(imgBackgroundImage_);
        auto* pictureButtons = new QWidget(tsBackground_);
        auto* row = new QHBoxLayout(pictureButtons);
        row->setContentsMargins(0, 0, 0, 0);
        btnSelectImage_ = Named<QPushButton>(pictureButtons, "btnSelectImage");
        btnClear_ = Named<QPushButton>(pictureButtons, "btnClear");
        btnImgPrvw_ = Named<QPushButton>(pictureButtons, "btnImgPrvw");
        // None of the picture buttons is auto-default, keeping Enter on OK.
        for (QPushButton* b : {btnSelectImage_, btnClear_, btnImgPrvw_}) {
            b->setAutoDefault(false);
            row->addWidget(b);
        }
        auto* settings = new QWidget(tsBackground_);
        auto* form = new QFormLayout(settings);
        form->setContentsMargins(0, 0, 0, 0);
        lblBackgroundDisplayType_ = NewLabel(settings, "lblBackgroundDisplayType");
        cbBackgroundDisplayType_ = NewList(settings, "cbBackgroundDisplayType");
        lblBackgroundColor_ = NewLabel(settings, "lblBackgroundColor");
        shpBackgroundColor_ = Named<TColorSwatch>(settings, "shpBackgroundColor");
        form->addRow(lblBackgroundDisplayType_, cbBackgroundDisplayType_);
        form->addRow(lblBackgroundColor_, shpBackgroundColor_);
        AddToPage(tsBackground_, lblBackgroundImage_);
        AddToPage(tsBackground_, pnlBackgroundImage_);
        AddToPage(tsBackground_, pictureButtons);
        AddToPage(tsBackground_, settings);
    }

    // E-mail.
    tsEmail_ = NewPage("tsEmail");
    // The e-mail page is in the stack, but FormCreate hides it and SetCaptions gives it no list
    // entry, so its boxes are reached only through code.
    chkEmailAfterCreate_ = Named<QCheckBox>(tsEmail_, "chkEmailAfterCreate");
    chkAuthentication_ = Named<QCheckBox>(tsEmail_, "chkAuthentication");
    AddToPage(tsEmail_, chkEmailAfterCreate_);
    AddToPage(tsEmail_, chkAuthentication_);

    // currentRowChanged passes the new row, which lbDocumentDlgClick uses to find the page.
    connect(lbDocumentDlg_, &QListWidget::currentRowChanged, this,
            &TgtDocumentDlg::lbDocumentDlgClick);
    connect(rbtnAll_, &QRadioButton::clicked, this, &TgtDocumentDlg::rbtnAllClick);
    connect(rbtnPages_, &QRadioButton::clicked, this, &TgtDocumentDlg::rbtnPagesClick);
    connect(edPages_, &QLineEdit::textChanged, this, &TgtDocumentDlg::edPagesChange);
    connect(cbOutputImageFormat_, &QComboBox::currentIndexChanged, this,
            [this] { cbOutputImageFormatChange(); });
    connect(btnSelectImage_, &QPushButton::clicked, this, [this] { btnSelectImageClick(); });
    connect(btnClear_, &QPushButton::clicked, this, [this] { btnClearClick(); });
    connect(btnImgPrvw_, &QPushButton::clicked, this, &TgtDocumentDlg::btnImgPrvwClick);
    connect(shpBackgroundColor_, &TColorSwatch::MouseDown, this,
            &TgtDocumentDlg::shpBackgroundColorMouseDown);
    connect(shpBackgroundColor_, &TColorSwatch::MouseUp, this,
            &TgtDocumentDlg::shpBackgroundColorMouseUp);
    connect(chkEmailAfterCreate_, &QCheckBox::clicked, this,
            &TgtDocumentDlg::chkEmailAfterCreateClick);
    connect(chkAuthentication_, &QCheckBox::clicked, this, &TgtDocumentDlg::chkAuthenticationClick);
    connect(btnOK_, &QPushButton::clicked, this, &TgtDocumentDlg::OkPressed);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);

    // From here on, printable keys other than digits, comma and hyphen are dropped in the page
    // range, and other than digits and dot in the JPEG quality.
    FilterPageRangeKeys(edPages_);
    FilterNumberKeys(edJPEGQuality_);
}

TgtDocumentDlg::~TgtDocumentDlg() = default;

// ---------------------------------------------------------------------------
// Pages

QWidget* TgtDocumentDlg::NewPage(const char* objectName) {
    // Every page starts with a trailing stretch, which AddToPage keeps last so widgets stack from
    // the top in the order they are added.
    auto* page = Named<QWidget>(pcDocument_, objectName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addStretch(1);
    pcDocument_->addWidget(page);
    return page;
}

void TgtDocumentDlg::AppendPageEntry(const QString& name, QWidget* page) {
    auto* item = new QListWidgetItem(name);
    // The page is stored as a QObject pointer so the row can give it back through qobject_cast.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(page)));
    lbDocumentDlg_->addItem(item);
}

QWidget* TgtDocumentDlg::AddPage(const QString& name, const char* objectName) {
    QWidget* page = NewPage(objectName);
    // A page made here appears both in the stack and as the last list entry.
    AppendPageEntry(name, page);
    return page;
}

void TgtDocumentDlg::RemovePageEntry(const QString& name) {
    // Only the first entry with the name goes; its page stays in the stack.
    for (int i = 0; i < lbDocumentDlg_->count(); ++i) {
        if (lbDocumentDlg_->item(i)->text() == name) {
            // takeItem hands the item over to the caller, so it is deleted here.
            delete lbDocumentDlg_->takeItem(i);
            return;
        }
    }
}

void TgtDocumentDlg::AddToPage(QWidget* page, QWidget* widget) {
    // A page without a box layout gets a new one that ends in a stretch.
    auto* layout = qobject_cast<QBoxLayout*>(page->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(page);
        layout->addStretch(1);
    }
    // Before the trailing stretch.
    layout->insertWidget(layout->count() - 1, widget);
}

QStringList TgtDocumentDlg::PageNames() const {
    QStringList names;
    for (int i = 0; i < lbDocumentDlg_->count(); ++i) names << lbDocumentDlg_->item(i)->text();
    return names;
}

// ---------------------------------------------------------------------------
// Lists and numbers

void TgtDocumentDlg::AddItem(QComboBox* list, const QString& text, int value) {
    list->addItem(text, value);
}

void TgtDocumentDlg::SelectValue(QComboBox* list, int value) {
    // A value no item holds gives index -1, which leaves nothing selected.
    list->setCurrentIndex(list->findData(value));
}

int TgtDocumentDlg::SelectedValue(const QComboBox* list, int fallback) {
    const QVariant value = list->currentData();
    // With nothing selected currentData is invalid and fallback comes back.
    return value.isValid() ? value.toInt() : fallback;
}

void TgtDocumentDlg::RemoveValue(QComboBox* list, int value) {
    const int index = list->findData(value);
    // A value not in the list leaves it as it is.
    if (index >= 0) list->removeItem(index);
}

int TgtDocumentDlg::StrToInt(const QLineEdit* edit, const QString& field) {
    bool ok = false;
    // Surrounding blanks are ignored; anything else that is not a whole number, the empty text
    // included, throws.
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        // For the text "12a" and the field "Source DPI" the message reads: '12a' is not a valid
        // integer value for Source DPI.
        throw EConvertError(QString("'%1' is not a valid integer value for %2.")
                                .arg(edit->text(), field)
                                .toStdString());
    }
    return value;
}

double TgtDocumentDlg::StrToFloat(const QLineEdit* edit, const QString& field) {
    const QString text = edit->text().trimmed();
    bool ok = false;
    // Tried first in the user's locale, so that locale's own decimal separator works.
    double value = QLocale().toDouble(text, &ok);
    // The edits' key filter offers "." whatever the user's separator.
    if (!ok) value = QLocale::c().toDouble(text, &ok);
    if (!ok) {
        throw EConvertError(QString("'%1' is not a valid floating point value for %2.")
                                .arg(edit->text(), field)
                                .toStdString());
    }
    return value;
}

void TgtDocumentDlg::FilterPageRangeKeys(QLineEdit* edit) {
    FilterKeys(edit, ",-0123456789");
}

void TgtDocumentDlg::FilterNumberKeys(QLineEdit* edit) {
    FilterKeys(edit, ".0123456789");
}

void TgtDocumentDlg::FilterKeys(QLineEdit* edit, const QString& accepted) {
    // The accepted characters travel on the edit itself, so one event filter on the dialog serves
    // every filtered edit.
    edit->setProperty(kAcceptedKeys, accepted);
    edit->installEventFilter(this);
}

bool TgtDocumentDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Edits without the property pass through unfiltered.
        const QVariant accepted = watched->property(kAcceptedKeys);
        if (accepted.isValid()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // Keys without a printable character (backspace, arrows, Enter,
            // the editing shortcuts) keep their meaning.
            if (text.size() == 1 && text[0].isPrint() && !accepted.toString().contains(text[0])) {
                // Returning true swallows the key before the edit sees it.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TgtDocumentDlg::EnableControls(QWidget* container, bool enabled) {
    // Direct children only, with the recursion reaching the grandchildren, so each widget is
    // visited once.
    const QList<QWidget*> children =
        container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        EnableControls(child, enabled);
        // Only edits and lists have their base colour changed.
        if (qobject_cast<QLineEdit*>(child) != nullptr ||
            qobject_cast<QComboBox*>(child) != nullptr) {
            SetFieldColour(child, enabled);
        }
        // Each child is set one by one; the container itself keeps its own state.
        child->setEnabled(enabled);
    }
}

// ---------------------------------------------------------------------------
// Life of the dialog

void TgtDocumentDlg::Initialize() {
    // created_ keeps FormCreate to one run, however often Prepare or ShowModal is called.
    if (created_) return;
    created_ = true;
    FormCreate();
}

void TgtDocumentDlg::Prepare() {
    Initialize();
    // Without an engine the dialog is built but nothing is loaded into it.
    if (Engine() != nullptr) FormShow();
}

engine::TModalResult TgtDocumentDlg::ShowModal() {
    // Nothing to edit: nothing to confirm either.
    if (Engine() == nullptr) return engine::TModalResult::mrCancel;
    Prepare();
    // Only an accepted dialog, which OkPressed reaches after storing the values, counts as mrOk.
    return exec() == QDialog::Accepted ? engine::TModalResult::mrOk
                                       : engine::TModalResult::mrCancel;
}

void TgtDocumentDlg::SetCaptions() {
    chkOpenAfterCreate_->setText("Open After Create");
    chkProcessAfterEachPage_->setText("Process After Each Page");
    gbPageRange_->setTitle("Page Range");
    rbtnAll_->setText("All Pages");
    rbtnPages_->setText("Pages:");
    gbItemsToRender_->setTitle("Items To Render");
    chkText_->setText("Text");
    chkShape_->setText("Shape");
    chkImage_->setText("Image");
    gbImageSettings_->setTitle("Image Settings");
    lblOutputImageFormat_->setText("Output Image Format:");
    lblJPEGQuality_->setText("JPEG Quality:");
    lblImagePixelFormat_->setText("Image Pixel Format:");
    lblSourceDPI_->setText("Source DPI:");
    gbDocInfo_->setTitle("Document Information");
    lblAuthor_->setText("Author:");
    lblCreator_->setText("Creator:");
    lblKeywords_->setText("Keywords:");
    lblSubject_->setText("Subject:");
    lblTitle_->setText("Title:");
    lblBackgroundImage_->setText("Background Image:");
    btnSelectImage_->setText("Select Image");
    btnClear_->setText("Clear");
    btnImgPrvw_->setText("Preview");
    lblBackgroundDisplayType_->setText("Background Display Type:");
    lblBackgroundColor_->setText("Background Color:");
    chkEmailAfterCreate_->setText("Email After Create");
    chkAuthentication_->setText("Authentication");
    btnOK_->setText("OK");
    btnCancel_->setText("Cancel");
    // The list entries are made here in this order, so row 0 is Preferences; the e-mail page gets
    // none.
    AppendPageEntry("Preferences", tsPreferences_);
    AppendPageEntry("Content", tsContent_);
    AppendPageEntry("Background", tsBackground_);
}

void TgtDocumentDlg::FormCreate() {
    SetCaptions();
    static const char* const kDisplayTypes[] = {
        "Tile",   "Top-Left",     "Top-Center",  "Top-Right",     "Center-Left",
        "Center", "Center-Right", "Bottom-Left", "Bottom-Center", "Bottom-Right"};
    int value = 0;
    // Each display type's item data is its position: Tile is 0, Bottom-Right is 9.
    for (const char* name : kDisplayTypes) AddItem(cbBackgroundDisplayType_, name, value++);
    pcDocument_->setCurrentWidget(tsPreferences_);

    static const char* const kFormats[] = {"BMP",      "JPEG",   "GIF",   "PNG",
                                           "Metafile", "CCITT3", "CCITT4"};
    value = 0;
    // Formats likewise carry 0 for BMP through 6 for CCITT4, the value btnOKClick passes on as a
    // TgtOutputImageFormat.
    for (const char* name : kFormats) AddItem(cbOutputImageFormat_, name, value++);
    static const char* const kPixelFormats[] = {"Device", "1 bit",  "4 bit",  "8 bit", "15 bit",
                                                "16 bit", "24 bit", "32 bit", "Custom"};
    value = 0;
    for (const char* name : kPixelFormats) AddItem(cbImagePixelFormat_, name, value++);
    // Index 8 is "Custom", so 8 pixel formats with values 0 to 7 remain.
    cbImagePixelFormat_->removeItem(8);

    // Sets the JPEG quality controls' state before any value is loaded.
    cbOutputImageFormatChange();
    lbDocumentDlg_->setCurrentRow(0);
    // setCurrentRow emits nothing when row 0 is already current, so the handler is called directly
    // to set the caption and page.
    lbDocumentDlgClick(0);
    tsEmail_->setVisible(false);
    // Nothing is chosen yet: the picture's controls wait for one.
    btnClearClick();
}

void TgtDocumentDlg::FormShow() {
    const engine::TgtPreferences& prefs = Engine()->Preferences();
    chkEmailAfterCreate_->setChecked(prefs.EmailAfterCreate);
    chkOpenAfterCreate_->setChecked(prefs.OpenAfterCreate);
    chkProcessAfterEachPage_->setChecked(prefs.ProcessAfterEachPage);
    // The caption shows the first entry's name; the current page itself is not switched back.
    if (lbDocumentDlg_->count() > 0) lblDialogCaption_->setText(lbDocumentDlg_->item(0)->text());
    lblPageExample_->setText(
        "Enter page numbers and/or page ranges separated by commas. For example, 1,3,5-12");
    // Setting the text also fires edPagesChange, which checks Pages too; with an empty stored
    // range the buttons keep their previous state.
    if (!Engine()->PagesToRender.empty()) {
        rbtnPages_->setChecked(true);
        edPages_->setText(QString::fromStdString(Engine()->PagesToRender));
    }
}

void TgtDocumentDlg::btnOKClick() {
    engine::TgtPreferences& prefs = Engine()->Preferences();
    prefs.OpenAfterCreate = chkOpenAfterCreate_->isChecked();
    prefs.EmailAfterCreate = chkEmailAfterCreate_->isChecked();
    prefs.ProcessAfterEachPage = chkProcessAfterEachPage_->isChecked();
    // All Pages stores an empty range; the Pages text is stored as typed, with no check here.
    if (rbtnAll_->isChecked()) {
        Engine()->PagesToRender.clear();
    } else {
        Engine()->PagesToRender = edPages_->text().toStdString();
    }
    // accept() runs only after every store has succeeded, so a throw in a subclass's btnOKClick
    // before this point leaves the dialog open.
    accept();
}

void TgtDocumentDlg::OkPressed() {
    try {
        btnOKClick();
    } catch (const EConvertError& e) {
        // The conversion error's message goes to the hook or a critical box under the dialog's
        // title, and the dialog stays open for a correction.
        ShowMessage(this, windowTitle(), QString::fromStdString(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Handlers

void TgtDocumentDlg::lbDocumentDlgClick(int row) {
    QListWidgetItem* item = lbDocumentDlg_->item(row);
    // row is -1 when the list has no current row.
    if (item == nullptr) return;
    auto* page = qobject_cast<QWidget*>(item->data(Qt::UserRole).value<QObject*>());
    // A row without a page pointer still sets the caption.
    if (page != nullptr) pcDocument_->setCurrentWidget(page);
    lblDialogCaption_->setText(item->text());
}

void TgtDocumentDlg::rbtnAllClick() {
    // Clearing the edit fires edPagesChange with an empty text, which puts focus and the check
    // back on All Pages.
    edPages_->clear();
}

void TgtDocumentDlg::rbtnPagesClick() {
    // Focus goes to the edit so the range can be typed at once.
    edPages_->setFocus();
}

void TgtDocumentDlg::edPagesChange(const QString& text) {
    if (!text.isEmpty()) {
        // Typing into the edit chooses Pages, so the range takes effect without a click on the
        // button.
        rbtnPages_->setChecked(true);
    } else {
        // Focus on "All Pages" selects it, as a radio button does when the
        // keyboard moves onto it.
        rbtnAll_->setFocus();
        rbtnAll_->setChecked(true);
    }
}

void TgtDocumentDlg::cbOutputImageFormatChange() {
    // The JPEG entry is found by its value, not by its position.
    const int jpeg = cbOutputImageFormat_->findData(static_cast<int>(TgtOutputImageFormat::ifJPEG));
    const bool enabled =
        chkImage_->isChecked() && jpeg >= 0 &&
        cbOutputImageFormat_->currentText() == cbOutputImageFormat_->itemText(jpeg);
    lblJPEGQuality_->setEnabled(enabled);
    edJPEGQuality_->setEnabled(enabled);
    SetFieldColour(edJPEGQuality_, enabled);
}

void TgtDocumentDlg::btnSelectImageClick() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        // Each format Qt can read becomes a pattern such as "*.png".
        patterns << "*." + QString::fromLatin1(format);
    }
    // The second entry lets any file be chosen.
    const QString filter = "All pictures (" + patterns.join(' ') + ");;All files (*)";
    const QString name = QFileDialog::getOpenFileName(this, "Select Image", QString(), filter);
    // A cancelled file dialog changes nothing.
    if (name.isEmpty()) return;
    QImageReader reader(name);
    const QImage image = reader.read();
    if (image.isNull()) {
        ShowMessage(
            this, windowTitle(),
            QString("\"%1\" could not be read as a picture: %2").arg(name, reader.errorString()));
        return;
    }
    // The picture is kept as an engine graphic, and GraphicToImage turns it back into an image
    // whenever it is shown.
    SetPreviewPicture(ImageToGraphic(image));
}

void TgtDocumentDlg::btnClearClick() {
    // Clearing goes through ShowPicture so the buttons and the display-type list follow the empty
    // state.
    picture_.reset();
    ShowPicture();
}

void TgtDocumentDlg::SetPreviewPicture(std::optional<engine::TGraphic> picture) {
    picture_ = std::move(picture);
    ShowPicture();
}

bool TgtDocumentDlg::PreviewEmpty() const {
    // No picture and a picture with no area both count as empty.
    return !picture_ || picture_->Width() <= 0 || picture_->Height() <= 0;
}

void TgtDocumentDlg::ShowPicture() {
    const bool has = !PreviewEmpty();
    // The picture is drawn only when it converts to an image; otherwise the label is cleared.
    const QImage image = has ? GraphicToImage(*picture_) : QImage();
    if (image.isNull()) {
        imgBackgroundImage_->clear();
    } else {
        // The scaled picture keeps 4 pixels free on each side of the panel's contents; a panel
        // under 24 pixels still gets a 16 by 16 area.
        const QSize room = pnlBackgroundImage_->contentsRect().size() - QSize(8, 8);
        imgBackgroundImage_->setPixmap(QPixmap::fromImage(image).scaled(
            room.expandedTo(QSize(16, 16)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Preview, Clear and the display type are usable only with a picture; the colour swatch stays
    // usable either way.
    btnImgPrvw_->setEnabled(has);
    btnClear_->setEnabled(has);
    lblBackgroundDisplayType_->setEnabled(has);
    cbBackgroundDisplayType_->setEnabled(has);
}

void TgtDocumentDlg::btnImgPrvwClick() {
    // With nothing to preview the click has no effect.
    if (PreviewEmpty()) return;
    // The preview runs modal over this dialog at the picture's own size.
    TgtImgPrvwDlg preview(GraphicToImage(*picture_), this);
    preview.exec();
}

std::optional<QColor> TgtDocumentDlg::ChooseColor(const QColor& initial) {
    QColorDialog dialog(initial, this);
    dialog.setObjectName("ColorDialog");
    // A cancelled dialog gives nullopt and the caller keeps the old colour.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedColor();
}

void TgtDocumentDlg::SwatchPressed(QPoint pos) {
    swatchPressed_ = true;
    swatchPressedAt_ = pos;
}

void TgtDocumentDlg::SwatchReleased(TColorSwatch* swatch, Qt::MouseButton button, QPoint pos) {
    // A click counts only when the release lands on the exact point of the press; the pressed flag
    // is cleared either way, so a later release cannot reuse an old press.
    const bool same = swatchPressed_ && pos == swatchPressedAt_;
    swatchPressed_ = false;
    // Only the left button opens the colour dialog.
    if (button != Qt::LeftButton || !same) return;
    const std::optional<QColor> chosen = ChooseColor(ToQColor(swatch->Color()));
    if (!chosen || !chosen->isValid()) return;
    // The colour is kept as an RGB ColorRef, without the QColor's alpha.
    swatch->SetColor(gdi::RGB(static_cast<std::uint8_t>(chosen->red()),
                              static_cast<std::uint8_t>(chosen->green()),
                              static_cast<std::uint8_t>(chosen->blue())));
}

void TgtDocumentDlg::shpBackgroundColorMouseDown(Qt::MouseButton /*button*/, QPoint pos) {
    // The press is recorded whatever the button; SwatchReleased checks the button.
    SwatchPressed(pos);
}

void TgtDocumentDlg::shpBackgroundColorMouseUp(Qt::MouseButton button, QPoint pos) {
    SwatchReleased(shpBackgroundColor_, button, pos);
}

// The e-mail page is never shown; its boxes only carry their values.
void TgtDocumentDlg::chkEmailAfterCreateClick() {}
// Connected in the constructor; the box's value is read directly by FormShow and btnOKClick.
void TgtDocumentDlg::chkAuthenticationClick() {}

// ---------------------------------------------------------------------------
// TgtPlainSheetDlg

TgtPlainSheetDlg::TgtPlainSheetDlg(QWidget* parent) : TgtDocumentDlg(parent) {
    setObjectName("TgtPlainSheetDlg");
    // The box joins the Preferences page after the base class's widgets, above the stretch.
    chkActiveHyperLinks_ = Named<QCheckBox>(tsPreferences_, "chkActiveHyperLinks");
    AddToPage(tsPreferences_, chkActiveHyperLinks_);
    // Only a click runs chkImageClick, not setChecked, so FormShow calls it itself.
    connect(chkImage_, &QCheckBox::clicked, this, [this] { chkImageClick(); });
}

void TgtPlainSheetDlg::SetCaptions() {
    TgtDocumentDlg::SetCaptions();
    // The base captions and list entries come first.
    chkActiveHyperLinks_->setText("Active HyperLinks");
}

void TgtDocumentDlg::ShowItemsToRender(const engine::TgtItemsToRender& items) {
    // Each box shows whether its kind is in the set.
    chkText_->setChecked(items.Has(TgtItemsToRenderKind::irText));
    chkShape_->setChecked(items.Has(TgtItemsToRenderKind::irShape));
    chkImage_->setChecked(items.Has(TgtItemsToRenderKind::irImage));
}

void TgtDocumentDlg::StoreItemsToRender(engine::TgtItemsToRender& items) const {
    // Each of the three kinds is included or excluded to match its box, and no other kind is
    // changed.
    for (const auto& [kind, box] : {std::pair{TgtItemsToRenderKind::irText, chkText_},
                                    std::pair{TgtItemsToRenderKind::irShape, chkShape_},
                                    std::pair{TgtItemsToRenderKind::irImage, chkImage_}}) {
        if (box->isChecked()) {
            items.Include(kind);
        } else {
            items.Exclude(kind);
        }
    }
}

void TgtPlainSheetDlg::FormCreate() {
    // Nothing is added beyond the base set-up.
    TgtDocumentDlg::FormCreate();
}

void TgtPlainSheetDlg::FormShow() {
    // Engine() must return a TgtCustomPlainsheetEngine here, as the cast does not check.
    auto& engine = static_cast<engine::TgtCustomPlainsheetEngine&>(*Engine());
    chkActiveHyperLinks_->setChecked(engine.PlainSheetPreferences().ActiveHyperLinks);
    ShowItemsToRender(engine.ItemsToRender);
    // The pixel format's enum value is used as the list position, which matches because each
    // item's data equals its index.
    cbImagePixelFormat_->setCurrentIndex(static_cast<int>(engine.ImageSettings().ImagePixelFormat));
    edSourceDPI_->setText(QString::number(engine.ImageSettings().SourceDPI));
    const engine::TgtDocInfo& info = engine.DocInfo();
    edAuthor_->setText(QString::fromStdU16String(info.Author));
    edCreator_->setText(QString::fromStdU16String(info.Creator));
    edKeywords_->setText(QString::fromStdU16String(info.Keywords));
    edSubject_->setText(QString::fromStdU16String(info.Subject));
    edTitle_->setText(QString::fromStdU16String(info.Title));
    // The image group follows "Image" from the start, not only after a click.
    chkImageClick();
    // The base part runs last, loading the preferences and the page range.
    TgtDocumentDlg::FormShow();
}

void TgtPlainSheetDlg::btnOKClick() {
    auto& engine = static_cast<engine::TgtCustomPlainsheetEngine&>(*Engine());
    engine.PlainSheetPreferences().ActiveHyperLinks = chkActiveHyperLinks_->isChecked();
    StoreItemsToRender(engine.ItemsToRender);
    engine::TgtImageSettings& image = engine.ImageSettings();
    // -1 when no format is selected, and then the stored format stays.
    const int format = SelectedValue(cbOutputImageFormat_, -1);
    // The engine may refuse the format; it tells the user why.
    if (format >= 0) image.SetOutputImageFormat(static_cast<TgtOutputImageFormat>(format));
    bool ok = false;
    const int quality = edJPEGQuality_->text().toInt(&ok);
    // The writers take 1 to 100; the three-digit edit can hold more.
    if (ok) image.JPEGQuality = std::clamp(quality, 1, 100);
    const int pixelFormat = SelectedValue(cbImagePixelFormat_, -1);
    if (pixelFormat >= 0) image.ImagePixelFormat = static_cast<TPixelFormat>(pixelFormat);
    // A bad Source DPI throws EConvertError here, after the fields above have already been stored,
    // and OkPressed keeps the dialog open.
    image.SourceDPI = StrToInt(edSourceDPI_, "Source DPI");
    engine::TgtDocInfo& info = engine.DocInfo();
    info.Author = edAuthor_->text().toStdU16String();
    info.Creator = edCreator_->text().toStdU16String();
    info.Keywords = edKeywords_->text().toStdU16String();
    info.Subject = edSubject_->text().toStdU16String();
    info.Title = edTitle_->text().toStdU16String();
    // The base part stores the preferences and the page range and accepts the dialog.
    TgtDocumentDlg::btnOKClick();
}

void TgtPlainSheetDlg::chkImageClick() {
    // Unticking Image disables every control in the image group, recursively, and greys its
    // fields.
    EnableControls(gbImageSettings_, chkImage_->isChecked());
    // Run afterwards because EnableControls has just enabled the JPEG quality controls along with
    // the rest of the group.
    cbOutputImageFormatChange();
}

}  // namespace lumetra::gui
