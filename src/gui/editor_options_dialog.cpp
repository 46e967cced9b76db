/*
 * Builds the editor options dialog over a copy of the options it is given, with general controls
 * on one side and a list of text styles on the other, where one style at a time is edited through
 * a shared set of controls. Whenever the list row changes, the style controls are written back
 * into the copy before the next style is shown. ReadControls turns the controls into a complete,
 * validated result without altering the held copy. accept closes the dialog only when that result
 * is valid, then adopts it. ExecEditorOptions loads the options from the data folder, runs the
 * dialog, applies the result and then saves it.
 */
#include "gui/editor_options_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/user_messages.h"
#include "gui/editor_text.h"
#include "platform/error.h"

namespace lumetra::gui {

using platform::FontStyle;
using platform::FontStyles;

namespace {

QString ColorText(platform::TColor c) {
    return QString::fromStdString(platform::ColorToText(c));
}

// Parses the field's text as a colour. On failure `out` keeps its old value and `error`, when
// given, gets a message that names the field by `what`.
bool ReadColor(const QLineEdit* field, const QString& what, platform::TColor& out, QString* error) {
    const auto c = app::ParseColorText(field->text().toStdString());
    if (!c) {
        if (error)
            *error = QObject::tr("%1: \"%2\" is no colour (a name such as clMaroon, or $00BBGGRR)")
                         .arg(what, field->text());
        return false;
    }
    out = *c;
    return true;
}

}  // namespace

TEditorOptionsDlg::TEditorOptionsDlg(const app::EditorOptions& options, QWidget* parent)
    : QDialog(parent), options_(options) {
    setObjectName(QStringLiteral("EditorOptionsDlg"));
    setWindowTitle(tr("Editor Options"));

    // ---- font, background, tabs, view ----
    auto* general = new QGroupBox(tr("Editor"), this);
    auto* form = new QFormLayout(general);
    fontName_ = new QComboBox(general);
    fontName_->setObjectName(QStringLiteral("FontName"));
    // The combo box is editable, so a stored font name that is not among the installed families is
    // still shown and can be typed.
    fontName_->setEditable(true);
    fontName_->addItems(QFontDatabase::families());
    fontName_->setCurrentText(QString::fromStdString(options.Font.Name));
    form->addRow(tr("&Font:"), fontName_);
    fontSize_ = new QSpinBox(general);
    fontSize_->setObjectName(QStringLiteral("FontSize"));
    fontSize_->setRange(app::kMinFontSize, app::kMaxFontSize);
    // QSpinBox clamps setValue to its range, so a stored size outside [kMinFontSize, kMaxFontSize]
    // is shown clamped and saved that way on OK.
    fontSize_->setValue(options.Font.Size);
    form->addRow(tr("&Size:"), fontSize_);
    fontColor_ = AddColorField(form, tr("Text &colour:"), "FontColor");
    fontColor_->setText(ColorText(options.Font.Color));
    backColor_ = AddColorField(form, tr("&Background:"), "BackColor");
    backColor_->setText(ColorText(options.BackColor));
    tabStops_ = new QLineEdit(QString::fromStdString(options.TabStops), general);
    tabStops_->setObjectName(QStringLiteral("TabStops"));
    form->addRow(tr("&Tab stops:"), tabStops_);
    blockIndent_ = new QSpinBox(general);
    blockIndent_->setObjectName(QStringLiteral("BlockIndent"));
    blockIndent_->setRange(1, app::kMaxBlockIndent);
    blockIndent_->setValue(options.BlockIndent);
    form->addRow(tr("Block &indent:"), blockIndent_);
    gutter_ = new QCheckBox(tr("Show &gutter"), general);
    gutter_->setObjectName(QStringLiteral("GutterVisible"));
    gutter_->setChecked(options.GutterVisible);
    gutterWidth_ = new QSpinBox(general);
    gutterWidth_->setObjectName(QStringLiteral("GutterWidth"));
    gutterWidth_->setRange(0, app::kMaxGutterWidth);
    gutterWidth_->setValue(options.GutterWidth);
    // The check box is the row's label and the width spin box sits beside it; unchecking the box
    // does not disable the width.
    form->addRow(gutter_, gutterWidth_);
    lineNumbers_ = new QCheckBox(tr("&Line numbers"), general);
    lineNumbers_->setObjectName(QStringLiteral("LineNumbers"));
    lineNumbers_->setChecked(options.LineNumbers);
    form->addRow(lineNumbers_);
    wordWrap_ = new QCheckBox(tr("&Word wrap"), general);
    wordWrap_->setObjectName(QStringLiteral("WordWrap"));
    wordWrap_->setChecked(options.WordWrap);
    form->addRow(wordWrap_);

    // ---- text styles ----
    auto* stylesBox = new QGroupBox(tr("Text styles"), this);
    auto* stylesLayout = new QHBoxLayout(stylesBox);
    styles_ = new QListWidget(stylesBox);
    styles_->setObjectName(QStringLiteral("StyleList"));
    // Rows are added in the order of options_.TextStyles, so a row number is a style index;
    // ShowStyle and StoreStyle rely on this.
    for (const auto& s : options_.TextStyles) styles_->addItem(QString::fromStdString(s.Name));
    stylesLayout->addWidget(styles_);
    auto* styleForm = new QFormLayout;
    styleColor_ = AddColorField(styleForm, tr("C&olour:"), "StyleColor");
    styleBack_ = AddColorField(styleForm, tr("Backg&round:"), "StyleBackColor");
    // Each check box is parented to the styles box and takes a full row of the style form.
    auto addCheck = [&](const QString& text, const char* name) {
        auto* c = new QCheckBox(text, stylesBox);
        c->setObjectName(QString::fromLatin1(name));
        styleForm->addRow(c);
        return c;
    };
    styleUseMemoColor_ = addCheck(tr("&Editor background"), "StyleUseMemoColor");
    styleBold_ = addCheck(tr("Bo&ld"), "StyleBold");
    styleItalic_ = addCheck(tr("It&alic"), "StyleItalic");
    styleUnderline_ = addCheck(tr("&Underline"), "StyleUnderline");
    styleStrikeOut_ = addCheck(tr("Stri&ke-out"), "StyleStrikeOut");
    stylesLayout->addLayout(styleForm);
    // The controls are stored into the style shown so far (shownStyle_) before the new row is
    // shown. An invalid colour puts a message in the error label, but the selection still moves.
    // That style keeps its previous colour while its check boxes are stored.
    connect(styles_, &QListWidget::currentRowChanged, this, [this](int row) {
        QString error;
        if (!StoreStyle(&error)) error_->setText(error);
        ShowStyle(row);
    });

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("ErrorLabel"));
    error_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    // OK goes to the overridden accept, which validates first; Cancel closes at once, with nothing
    // read.
    connect(buttons, &QDialogButtonBox::accepted, this, &TEditorOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(general);
    top->addWidget(stylesBox);
    layout->addLayout(top);
    layout->addWidget(error_);
    layout->addWidget(buttons);

    // Selecting row 0 emits currentRowChanged. Because shownStyle_ is still -1, nothing is stored
    // and style 0 is shown.
    if (!options_.TextStyles.empty()) styles_->setCurrentRow(0);
}

// Creates a line edit plus a "..." picker button, both parented to the dialog, places them in one
// row of `form`, and returns the line edit.
QLineEdit* TEditorOptionsDlg::AddColorField(QFormLayout* form, const QString& label,
                                            const char* name) {
    auto* row = new QHBoxLayout;
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(name));
    auto* pick = new QToolButton(this);
    pick->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
    pick->setText(QStringLiteral("..."));
    connect(pick, &QToolButton::clicked, this, [this, field] {
        // The colour dialog opens on the field's colour when its text parses, and on black
        // otherwise. Cancelling gives an invalid QColor, which leaves the field unchanged.
        const auto current = app::ParseColorText(field->text().toStdString());
        const QColor chosen =
            QColorDialog::getColor(current ? ToQColor(*current) : QColor(Qt::black), this);
        if (!chosen.isValid()) return;
        // Packs red into the low byte, green into bits 8-15 and blue into bits 16-23, the
        // $00BBGGRR form that the error message names. For example, pure blue (0,0,255) becomes
        // 0x00FF0000.
        const platform::TColor c = static_cast<platform::TColor>(chosen.red()) |
                                   (static_cast<platform::TColor>(chosen.green()) << 8) |
                                   (static_cast<platform::TColor>(chosen.blue()) << 16);
        field->setText(ColorText(c));
    });
    row->addWidget(field);
    row->addWidget(pick);
    form->addRow(label, row);
    return field;
}

void TEditorOptionsDlg::ShowStyle(int index) {
    // The index is recorded even when it is out of range, so a later StoreStyle then stores
    // nothing. Disabled controls keep their previous contents.
    shownStyle_ = index;
    const bool valid = index >= 0 && index < static_cast<int>(options_.TextStyles.size());
    for (QWidget* w :
         std::initializer_list<QWidget*>{styleColor_, styleBack_, styleUseMemoColor_, styleBold_,
                                         styleItalic_, styleUnderline_, styleStrikeOut_})
        w->setEnabled(valid);
    if (!valid) return;
    const auto& s = options_.TextStyles[static_cast<size_t>(index)];
    styleColor_->setText(ColorText(s.Font.Color));
    styleBack_->setText(ColorText(s.Color));
    styleUseMemoColor_->setChecked(s.UseMemoColor);
    styleBold_->setChecked(s.Font.Style.Has(FontStyle::Bold));
    styleItalic_->setChecked(s.Font.Style.Has(FontStyle::Italic));
    styleUnderline_->setChecked(s.Font.Style.Has(FontStyle::Underline));
    styleStrikeOut_->setChecked(s.Font.Style.Has(FontStyle::StrikeOut));
}

bool TEditorOptionsDlg::StoreStyle(QString* error) {
    // No style shown (for example, before the first selection) counts as success.
    if (shownStyle_ < 0 || shownStyle_ >= static_cast<int>(options_.TextStyles.size())) return true;
    auto& s = options_.TextStyles[static_cast<size_t>(shownStyle_)];
    const QString name = QString::fromStdString(s.Name);
    // Both colours are read even when the first fails, so a valid second colour is still stored.
    // The second read gets `error` only when the first succeeded, so the message names the first
    // bad field.
    bool ok = ReadColor(styleColor_, name + tr(" colour"), s.Font.Color, error);
    ok = ReadColor(styleBack_, name + tr(" background"), s.Color, ok ? error : nullptr) && ok;
    s.UseMemoColor = styleUseMemoColor_->isChecked();
    // The style set is rebuilt from a default-constructed set, so an unchecked box clears its
    // flag.
    FontStyles styles;
    if (styleBold_->isChecked()) styles |= FontStyle::Bold;
    if (styleItalic_->isChecked()) styles |= FontStyle::Italic;
    if (styleUnderline_->isChecked()) styles |= FontStyle::Underline;
    if (styleStrikeOut_->isChecked()) styles |= FontStyle::StrikeOut;
    s.Font.Style = styles;
    return ok;
}

bool TEditorOptionsDlg::ReadControls(app::EditorOptions& out, QString* error) const {
    // The style shown is stored on a copy, so reading changes nothing.
    TEditorOptionsDlg& self = const_cast<TEditorOptionsDlg&>(*this);
    const app::EditorOptions before = options_;
    const bool styleOk = self.StoreStyle(error);
    out = options_;
    self.options_ = before;
    // On a style error, `out` already holds the copy with the style's valid fields stored; accept
    // discards it.
    if (!styleOk) return false;

    const QString name = fontName_->currentText().trimmed();
    if (name.isEmpty()) {
        if (error) *error = tr("The font needs a name.");
        return false;
    }
    out.Font.Name = name.toStdString();
    out.Font.Size = fontSize_->value();
    // Checks stop at the first invalid value, and the fields after it in `out` keep the copy's
    // values.
    if (!ReadColor(fontColor_, tr("Text colour"), out.Font.Color, error)) return false;
    if (!ReadColor(backColor_, tr("Background"), out.BackColor, error)) return false;
    // The tab stops are validated and stored trimmed, while the message quotes the text as typed.
    const std::string tabs = tabStops_->text().trimmed().toStdString();
    if (!app::IsValidTabStopList(tabs)) {
        if (error)
            *error = tr("Tab stops: \"%1\" is not a list of increasing positive numbers "
                        "separated by commas (such as 9,17)")
                         .arg(tabStops_->text());
        return false;
    }
    out.TabStops = tabs;
    out.BlockIndent = blockIndent_->value();
    out.GutterVisible = gutter_->isChecked();
    out.GutterWidth = gutterWidth_->value();
    out.LineNumbers = lineNumbers_->isChecked();
    out.WordWrap = wordWrap_->isChecked();
    return true;
}

void TEditorOptionsDlg::accept() {
    app::EditorOptions result;
    QString error;
    // On an invalid value the dialog stays open with the reason shown, and options_ is left
    // unchanged.
    if (!ReadControls(result, &error)) {
        error_->setText(error);
        return;
    }
    options_ = result;
    error_->clear();
    QDialog::accept();
}

bool ExecEditorOptions(QWidget* parent, const std::string& dataFolder, app::IUserDialogs* dialogs) {
    const std::string path = app::EditorOptionsPath(dataFolder);
    // The dialog lives on the stack, and Cancel returns false with nothing applied or saved.
    TEditorOptionsDlg dialog(app::LoadEditorOptions(path), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The options are applied before saving, so this session uses them even when SaveEditorOptions
    // throws.
    app::ApplyEditorOptions(dialog.Options());
    try {
        app::SaveEditorOptions(dialog.Options(), path);
    } catch (const std::exception& e) {
        const std::string text = std::string("The editor options could not be saved:\n") + e.what();
        if (dialogs != nullptr) {
            dialogs->Show({app::MessageIcon::Warning, "Editor Options", text});
        } else {
            QMessageBox::warning(parent, QStringLiteral("Editor Options"),
                                 QString::fromStdString(text));
        }
    }
    // Returns true whenever OK was chosen, including when saving failed.
    return true;
}

void LoadEditorOptions(const std::string& dataFolder) {
    app::ApplyEditorOptions(app::LoadEditorOptions(app::EditorOptionsPath(dataFolder)));
}

}  // namespace lumetra::gui
