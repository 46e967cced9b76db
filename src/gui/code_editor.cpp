#include "gui/code_editor.h"

#include <QTextCursor>

namespace lumetra::gui {

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { memoStale_ = true; });
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::SetSyntaxParser(syntax::TSyntaxParser* parser) {
    memo_.SetSyntaxParser(parser);
}

syntax::TSyntaxParser* CodeEditor::SyntaxParser() const {
    return memo_.SyntaxParser();
}

exporting::TDCMemo& CodeEditor::Memo() {
    if (memoStale_) {
        memo_.SetText(Bytes());
        memoStale_ = false;
    }
    return memo_;
}

void CodeEditor::LoadFromFile(const std::string& path) {
    memo_.LoadFromFile(path);
    setPlainText(QString::fromStdString(memo_.Text()));
    memoStale_ = true;
    documentName_ = path;
}

void CodeEditor::SaveToFile(const std::string& path) {
    Memo().SaveToFile(path);
    documentName_ = path;
}

std::string CodeEditor::Bytes() const {
    return toPlainText().toStdString();
}

void CodeEditor::SetBytes(const std::string& bytes) {
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(QString::fromStdString(bytes));
}

}  // namespace lumetra::gui
