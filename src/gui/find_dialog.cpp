/*
 * Find and replace dialog over a CodeEditor, in two forms chosen at construction: find only, or
 * find with a replace field and two more buttons. Each button reads the search text, the
 * replacement and the three check boxes, and passes them to the editor's FindText, Replace or
 * ReplaceAll. It shows the outcome in a status label, which Status reads back. The dialog holds no
 * search state of its own: the position and the selection are the editor's, so clicks act on
 * wherever the editor's cursor is.
 */
#include "gui/find_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/code_editor.h"

namespace lumetra::gui {

// The dialog is parented to the editor, so the editor owns it. The replace flag decides whether
// replaceEdit_ is created, and IsReplace tests exactly that pointer.
FindDialog::FindDialog(CodeEditor* editor, bool replace) : QDialog(editor), editor_(editor) {
    setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(replace ? tr("Replace Text") : tr("Find Text"));
    setModal(false);

    auto* fields = new QFormLayout;
    findEdit_ = new QLineEdit(this);
    findEdit_->setObjectName(QStringLiteral("FindText"));
    fields->addRow(tr("&Text to find:"), findEdit_);
    if (replace) {
        replaceEdit_ = new QLineEdit(this);
        replaceEdit_->setObjectName(QStringLiteral("ReplaceText"));
        fields->addRow(tr("&Replace with:"), replaceEdit_);
    }
    matchCase_ = new QCheckBox(tr("&Case sensitive"), this);
    matchCase_->setObjectName(QStringLiteral("MatchCase"));
    wholeWord_ = new QCheckBox(tr("&Whole words only"), this);
    wholeWord_->setObjectName(QStringLiteral("WholeWord"));
    backward_ = new QCheckBox(tr("Search &backward"), this);
    backward_->setObjectName(QStringLiteral("SearchBackward"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("FindStatus"));

    auto* buttons = new QVBoxLayout;
    // Buttons are stacked in the order they are added: Find Next, then Replace and Replace All in
    // replace mode, then Close.
    auto addButton = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    QPushButton* findNext = addButton(tr("&Find Next"), "FindNextButton");
    // As the default button it takes Enter pressed in either text field.
    findNext->setDefault(true);
    connect(findNext, &QPushButton::clicked, this, &FindDialog::FindNextClick);
    // The replace slots are connected only here, so they run only when replaceEdit_ exists.
    if (replace) {
        connect(addButton(tr("R&eplace"), "ReplaceButton"), &QPushButton::clicked, this,
                &FindDialog::ReplaceClick);
        connect(addButton(tr("Replace &All"), "ReplaceAllButton"), &QPushButton::clicked, this,
                &FindDialog::ReplaceAllClick);
    }
    connect(addButton(tr("Close"), "CloseButton"), &QPushButton::clicked, this, &QDialog::close);
    // The stretch keeps the buttons packed at the top of their column.
    buttons->addStretch();

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(matchCase_);
    left->addWidget(wholeWord_);
    left->addWidget(backward_);
    left->addWidget(status_);
    auto* main = new QHBoxLayout(this);
    main->addLayout(left);
    main->addLayout(buttons);
}

void FindDialog::SetFindText(const QString& text) {
    findEdit_->setText(text);
    // The prefilled text is selected so typing replaces it, and a message about an earlier search
    // is cleared.
    findEdit_->selectAll();
    status_->clear();
}

QString FindDialog::Status() const {
    return status_->text();
}

// Maps the check boxes to CodeEditor flag bits; e.g. Case sensitive plus Search backward gives
// MatchCase | Backward.
int FindDialog::Flags() const {
    int flags = 0;
    if (matchCase_->isChecked()) flags |= CodeEditor::MatchCase;
    if (wholeWord_->isChecked()) flags |= CodeEditor::WholeWord;
    if (backward_->isChecked()) flags |= CodeEditor::Backward;
    return flags;
}

void FindDialog::NotFound() {
    status_->setText(tr("Search string '%1' not found").arg(findEdit_->text()));
}

void FindDialog::FindNextClick() {
    status_->clear();
    if (!editor_->FindText(findEdit_->text(), CodeEditor::FindFlags(Flags()))) NotFound();
}

void FindDialog::ReplaceClick() {
    status_->clear();
    const bool replaced =
        editor_->Replace(findEdit_->text(), replaceEdit_->text(), CodeEditor::FindFlags(Flags()));
    // Not found is reported only when nothing was replaced and the editor is left with no
    // selection; a failed replace that leaves text selected shows nothing.
    if (!replaced && !editor_->textCursor().hasSelection()) NotFound();
}

void FindDialog::ReplaceAllClick() {
    const int count = editor_->ReplaceAll(findEdit_->text(), replaceEdit_->text(),
                                          CodeEditor::FindFlags(Flags()));
    // ReplaceAll does not clear the status first, because both branches set it.
    if (count == 0) {
        NotFound();
    } else {
        // %n takes the count and picks the translation's plural form, e.g. 3 gives "3
        // occurrence(s) replaced" untranslated.
        status_->setText(tr("%n occurrence(s) replaced", nullptr, count));
    }
}

}  // namespace lumetra::gui
