#pragma once
// The main window of the desktop program.

#include <QMainWindow>

class QTabWidget;

namespace lumetra::gui {

class CodeEditor;

class TMainForm : public QMainWindow {
    Q_OBJECT

  public:
    explicit TMainForm(QWidget* parent = nullptr);

  private:
    QTabWidget* pageControl_ = nullptr;
    CodeEditor* input_ = nullptr;
    CodeEditor* output_ = nullptr;
};

}  // namespace lumetra::gui
