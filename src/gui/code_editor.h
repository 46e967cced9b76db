#pragma once
// The editor control of the desktop program: a plain-text view of one source
// file, coloured by a syntax parser.

#include <QPlainTextEdit>

namespace lumetra::gui {

class CodeEditor : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit CodeEditor(QWidget* parent = nullptr);
};

}  // namespace lumetra::gui
