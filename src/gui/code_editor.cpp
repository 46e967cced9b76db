#include "gui/code_editor.h"

namespace lumetra::gui {

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

}  // namespace lumetra::gui
