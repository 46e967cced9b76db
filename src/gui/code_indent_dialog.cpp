/*
 * Builds the dialog's widgets once; LoadConfiguration or Open then fills the name field and the
 * option grid from the configuration editor. Each option row gets a check box, spin box or line
 * edit, and every change is written to the editor by the option's tag and the example is formatted
 * again. Making a row current asks the editor for that option's example, which a read-only code
 * editor shows. The tag ties a grid item (under kTagRole) to its cell's focusable widget (under
 * kTagProperty), so focus and Enter can move between rows. OK and Cancel both save through the
 * editor and close the dialog unless the name is invalid or an error is thrown.
 */
#include "gui/code_indent_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/indent/example_preview.h"
#include "gui/code_editor.h"

namespace lumetra::gui {

namespace {

// Width of the caption column; BuildGrid also uses it to decide when a caption needs a second
// line.
constexpr int kRowHeaderWidth = 278;
constexpr const char* kTitle = "Code Formatting Options";
// An item's option tag; category rows hold -1.
constexpr int kTagRole = Qt::UserRole;
// Dynamic property set on the focusable widget of an option cell, holding the same tag as its
// item's kTagRole; eventFilter treats only widgets that have it as option widgets.
constexpr const char* kTagProperty = "optionTag";

// The length is passed, so the whole string is converted and not only the part before a zero byte.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// store_ must be built before editor_, which takes it, and after setup_, whose dataFolder it
// reads; the member order in the class gives exactly this order.
TCodeIndentDlg::TCodeIndentDlg(CodeIndentSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)), store_(setup_.dataFolder), editor_(store_) {
    setObjectName("CodeIndentDlg");
    setWindowTitle(kTitle);
    resize(640, 600);

    auto* layout = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(tr("&Name :"), this);
    name_ = new QLineEdit(this);
    name_->setObjectName("Edit");
    nameLabel->setBuddy(name_);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(name_, 1);
    layout->addLayout(nameRow);

    auto* gridLabel = new QLabel(tr("&Settings:"), this);
    layout->addWidget(gridLabel);
    grid_ = new QTreeWidget(this);
    grid_->setObjectName("cxVerticalGrid");
    grid_->setColumnCount(2);
    grid_->setHeaderHidden(true);
    grid_->setColumnWidth(0, kRowHeaderWidth);
    grid_->header()->setStretchLastSection(true);
    grid_->setWordWrap(true);
    grid_->setTextElideMode(Qt::ElideRight);
    grid_->setRootIsDecorated(true);
    grid_->setAllColumnsShowFocus(true);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridLabel->setBuddy(grid_);
    layout->addWidget(grid_, 3);

    problems_ = new QLabel(this);
    problems_->setObjectName("ProblemsLabel");
    problems_->setWordWrap(true);
    problems_->setStyleSheet("color: #a00000;");
    problems_->hide();
    layout->addWidget(problems_);

    layout->addWidget(new QLabel(tr("Code Example:"), this));
    example_ = new CodeEditor(this);
    example_->setObjectName("DCMemo");
    example_->setReadOnly(true);
    if (setup_.parser != nullptr) example_->SetSyntaxParser(setup_.parser);
    layout->addWidget(example_, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(tr("&OK"), this);
    ok_->setObjectName("OKBtn");
    ok_->setDefault(true);
    // Stays disabled until EditChange sees a non-empty name.
    ok_->setEnabled(false);
    cancel_ = new QPushButton(tr("&Cancel"), this);
    cancel_->setObjectName("CancelBtn");
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &TCodeIndentDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &TCodeIndentDlg::reject);
    // textChanged also fires for setText, so a name shown by ShowName reaches the editor as well.
    connect(name_, &QLineEdit::textChanged, this, &TCodeIndentDlg::EditChange);
    // currentItemChanged also passes the previous item; only the new one matters here.
    connect(grid_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { cxVerticalGridItemChanged(current); });
}

TCodeIndentDlg::~TCodeIndentDlg() = default;

void TCodeIndentDlg::LoadConfiguration(const std::string& fileNameOrName) {
    editor_.LoadConfiguration(fileNameOrName);
    ShowName();
    BuildGrid();
    // The example is a snippet, not a file: no gutter, no line numbers.
    example_->SetGutterVisible(false);
    example_->SetLineNumbersVisible(false);
}

bool TCodeIndentDlg::Open(app::EditorOpening opening, const std::string& selectedName) {
    if (!editor_.Open(opening, selectedName)) return false;
    ShowName();
    BuildGrid();
    example_->SetGutterVisible(false);
    example_->SetLineNumbersVisible(false);
    // The editor allows a name only for a configuration that still needs one, so the dialog then
    // opens it as new.
    if (editor_.NameEnabled()) OpenAsNew();
    return true;
}

void TCodeIndentDlg::OpenAsNew() {
    editor_.OpenAsNew();
    ShowName();
}

void TCodeIndentDlg::ShowName() {
    const bool enabled = editor_.NameEnabled();
    name_->setEnabled(enabled);
    // Greyed like a button face while the name cannot change, in the
    // window colour while the user has to type one.
    QPalette palette = name_->palette();
    // Sets the colour of the disabled state only, so a locked name field looks like a button face
    // while an enabled one keeps the window colour.
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Button));
    name_->setPalette(palette);
    name_->setText(Q(editor_.Name()));
    // Called directly because setText emits nothing when the text is unchanged, and the OK state
    // and the editor's name must still be set.
    EditChange();
}

void TCodeIndentDlg::EditChange() {
    editor_.SetName(name_->text().toStdString());
    ok_->setEnabled(!name_->text().isEmpty());
}

void TCodeIndentDlg::BuildGrid() {
    // Painting is switched off while all rows are rebuilt and switched on again once they are
    // expanded.
    grid_->setUpdatesEnabled(false);
    grid_->clear();
    std::vector<QTreeWidgetItem*> categories;
    for (const app::CategoryRow& c : editor_.Categories()) {
        auto* item = new QTreeWidgetItem(grid_, QStringList{Q(c.caption)});
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        item->setForeground(0, grid_->palette().color(QPalette::ButtonText));
        // -1 marks a category row, so OptionItems, FocusNextRow and cxVerticalGridItemChanged skip
        // it.
        item->setData(0, kTagRole, -1);
        item->setFirstColumnSpanned(true);
        item->setFlags(Qt::ItemIsEnabled);
        categories.push_back(item);
    }
    for (const app::OptionRow& row : editor_.Options()) {
        // A non-negative category is used unchecked as an index into the rows just made from
        // Categories(); a negative one puts the option at the top level.
        QTreeWidgetItem* parent =
            row.category >= 0 ? categories[static_cast<size_t>(row.category)] : nullptr;
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent, QStringList{Q(row.caption)})
                                       : new QTreeWidgetItem(grid_, QStringList{Q(row.caption)});
        item->setData(0, kTagRole, row.tag);
        // A long caption gets a second line; beyond that it is cut.
        const QFontMetrics metrics(grid_->font());
        // Worked case: 278 - 40 = 238, so a caption 250 px wide gets a row of 2 * lineSpacing + 6
        // pixels (38 with a spacing of 16); anything longer is cut by the elide mode.
        if (metrics.horizontalAdvance(item->text(0)) > kRowHeaderWidth - 40) {
            item->setSizeHint(0, QSize(kRowHeaderWidth, 2 * metrics.lineSpacing() + 6));
        }
        item->setToolTip(0, Q(row.caption) + " (" + Q(row.section) + ")");
        // The cell widget is made without a parent; setItemWidget places it in the grid.
        grid_->setItemWidget(item, 1, MakeEditor(row));
    }
    grid_->expandAll();
    grid_->setUpdatesEnabled(true);

    // One line per problem the editor reports; the label is hidden when there are none.
    const std::vector<std::string>& problems = editor_.Problems();
    QStringList lines;
    for (const std::string& p : problems) lines << Q(p);
    problems_->setText(lines.join("\n"));
    problems_->setVisible(!problems.empty());
}

QWidget* TCodeIndentDlg::MakeEditor(const app::OptionRow& row) {
    const int tag = row.tag;
    const QString name = "Option:" + Q(row.section);
    QWidget* focusTarget = nullptr;
    QWidget* cell = nullptr;
    switch (row.editor) {
        case app::OptionEditor::CheckBox: {
            // The check box sits in a plain container so it can be centred; the box, not the
            // container, gets the tag and the filter.
            cell = new QWidget;
            auto* box = new QCheckBox(cell);
            box->setObjectName(name);
            box->setChecked(row.checked);
            auto* centre = new QHBoxLayout(cell);
            centre->setContentsMargins(0, 0, 0, 0);
            centre->addWidget(box, 0, Qt::AlignCenter);
            // Connected after setChecked, so showing the stored value does not count as a change.
            connect(box, &QCheckBox::toggled, this, [this, tag](bool on) {
                editor_.SetChecked(tag, on);
                RefreshExample();
            });
            focusTarget = box;
            break;
        }
        case app::OptionEditor::Spin: {
            auto* spin = new QSpinBox;
            spin->setObjectName(name);
            spin->setRange(row.minimum, row.maximum);
            spin->setValue(row.number);
            spin->setAlignment(Qt::AlignCenter);
            spin->setAccelerated(true);
            // Connected after setRange and setValue, so filling the box does not write back or
            // re-format.
            connect(spin, &QSpinBox::valueChanged, this, [this, tag](int value) {
                editor_.SetNumber(tag, value);
                RefreshExample();
            });
            cell = focusTarget = spin;
            break;
        }
        case app::OptionEditor::Text: {
            auto* edit = new QLineEdit;
            edit->setObjectName(name);
            edit->setText(Q(row.text));
            // textEdited fires only for the user's typing, not for the setText above.
            connect(edit, &QLineEdit::textEdited, this, [this, tag](const QString& text) {
                editor_.SetText(tag, text.toStdString());
                RefreshExample();
            });
            cell = focusTarget = edit;
            break;
        }
    }
    // Each of the three editor kinds sets focusTarget, which is where focus arrives and keys are
    // filtered.
    focusTarget->setProperty(kTagProperty, tag);
    focusTarget->installEventFilter(this);
    return cell;
}

// The iterator visits items in display order, children after their category, so the list is the
// order the user sees.
std::vector<QTreeWidgetItem*> TCodeIndentDlg::OptionItems() const {
    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(grid_); *it != nullptr; ++it) {
        if ((*it)->data(0, kTagRole).toInt() >= 0) items.push_back(*it);
    }
    return items;
}

bool TCodeIndentDlg::eventFilter(QObject* watched, QEvent* event) {
    const QVariant tag = watched->property(kTagProperty);
    if (tag.isValid()) {
        // Making the row current also shows its example through currentItemChanged.
        if (event->type() == QEvent::FocusIn) {
            for (QTreeWidgetItem* item : OptionItems()) {
                if (item->data(0, kTagRole).toInt() == tag.toInt()) {
                    grid_->setCurrentItem(item);
                    break;
                }
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FocusNextRow(qobject_cast<QWidget*>(watched));
                return true;  // Enter moves on; it does not close the dialog
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCodeIndentDlg::FocusNextRow(QWidget* from) {
    const std::vector<QTreeWidgetItem*> items = OptionItems();
    // On the last option row Enter does nothing.
    const int tag = from != nullptr ? from->property(kTagProperty).toInt() : -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->data(0, kTagRole).toInt() != tag) continue;
        if (i + 1 >= items.size()) return;
        QTreeWidgetItem* next = items[i + 1];
        grid_->setCurrentItem(next);
        grid_->scrollToItem(next);
        if (QWidget* cell = grid_->itemWidget(next, 1)) {
            // A spin box or line edit is the cell itself and has the property; a check box is a
            // direct child of its container.
            QWidget* target =
                cell->property(kTagProperty).isValid()
                    ? cell
                    : cell->findChild<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly);
            if (target != nullptr) target->setFocus(Qt::TabFocusReason);
        }
        return;
    }
}

void TCodeIndentDlg::cxVerticalGridItemChanged(QTreeWidgetItem* current) {
    if (current == nullptr) return;
    const int tag = current->data(0, kTagRole).toInt();
    if (tag < 0) return;  // a category row
    // With no example for the option, the example shown stays as it was.
    if (const std::optional<std::string> example = editor_.FocusOption(tag)) ShowExample(*example);
}

void TCodeIndentDlg::ShowExample(const std::string& example) {
    // exampleText_ keeps the unformatted source, so each refresh formats from it and not from the
    // last output.
    example_->SetBytes(example);
    exampleText_ = example;
    RefreshExample();
}

void TCodeIndentDlg::RefreshExample() {
    // Nothing to format until some option has shown an example.
    if (exampleText_.empty()) return;
    // As the values shown would format it; as written when they cannot.
    const std::optional<std::string> formatted = app::FormatExample(editor_, exampleText_);
    const std::string& text = formatted ? *formatted : exampleText_;
    // SetBytes is one undo step and re-colours the text, so it is skipped when the text would not
    // change.
    if (text != example_->Bytes()) example_->SetBytes(text);
}

bool TCodeIndentDlg::SaveConfiguration(app::ConfigurationEditor::SaveResult result,
                                       const std::string& why) {
    // Only an invalid name keeps the dialog open; every other result is kept for SaveResult().
    if (result == app::ConfigurationEditor::SaveResult::InvalidName) {
        setup_.dialogs->Show(
            {app::MessageIcon::Warning, kTitle, "The configuration cannot be saved: " + why + "."});
        name_->setFocus(Qt::OtherFocusReason);
        return false;
    }
    saveResult_ = result;
    return true;
}

void TCodeIndentDlg::accept() {
    std::string why;
    try {
        // The arguments are all evaluated before SaveConfiguration runs, so `why` already holds
        // what Save wrote.
        if (!SaveConfiguration(editor_.Save(setup_.lists, &why), why)) return;
    } catch (const Error& e) {
        setup_.dialogs->Show({app::MessageIcon::Error, kTitle, e.what()});
        return;
    }
    QDialog::accept();
}

void TCodeIndentDlg::reject() {
    std::string why;
    try {
        // Cancel may ask the user through the dialogs, and can also end in an invalid name that
        // keeps the dialog open.
        if (!SaveConfiguration(editor_.Cancel(setup_.lists, *setup_.dialogs, &why), why)) return;
    } catch (const Error& e) {
        // Nothing half-written stays unnoticed: the user hears why and can
        // try again.
        setup_.dialogs->Show({app::MessageIcon::Error, kTitle, e.what()});
        return;
    }
    QDialog::reject();
}

}  // namespace lumetra::gui
