#include "gui/main_window.h"

#include <QSplitter>
#include <QTabWidget>

#include "app/command_line.h"
#include "gui/code_editor.h"

namespace lumetra::gui {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm");
    setWindowTitle(QString::fromStdString(app::MainCaption()));

    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName("cxPageControl");
    pageControl_->setTabPosition(QTabWidget::South);

    auto* single = new QSplitter(Qt::Horizontal, pageControl_);
    input_ = new CodeEditor(single);
    input_->setObjectName("DCMemo");
    output_ = new CodeEditor(single);
    output_->setObjectName("DCMemo1");
    output_->setReadOnly(true);
    pageControl_->addTab(single, tr("Sin&gle File"));
    pageControl_->addTab(new QWidget(pageControl_), tr("M&ultiple Files"));

    setCentralWidget(pageControl_);
    resize(900, 640);
}

}  // namespace lumetra::gui
