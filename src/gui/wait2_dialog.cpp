#include "gui/wait2_dialog.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumetra::gui {

TWait2Dlg::TWait2Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName("Wait2Dlg");
    setWindowTitle(tr("Executing Task...Please wait"));
    auto* layout = new QVBoxLayout(this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar");
    bar_->setRange(0, kMaximum);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    // The tool cannot be stopped from here; the button only closes the
    // dialog, and the command still ends when the tool does.
    auto* cancel = new QPushButton(tr("&Cancel"), this);
    cancel->setObjectName("CancelBtn");
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    layout->addWidget(cancel);
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

void TWait2Dlg::Step() {
    if (cycle_ < kMaximum) ++cycle_;
    bar_->setValue(cycle_);
    QCoreApplication::processEvents();
}

int TWait2Dlg::Position() const {
    return bar_->value();
}

}  // namespace lumetra::gui
