#pragma once
// TWait2Dlg: shown while an external tool (the HTML cleaner, the formatter)
// runs for a command. The command's wait loop calls Step() in every wait
// step, which moves the bar and lets the window paint and react.

#include <QDialog>

class QProgressBar;

namespace lumetra::gui {

class TWait2Dlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kMaximum = 150;

    explicit TWait2Dlg(QWidget* parent);

    // One wait step: the bar shows the step's number (up to its maximum),
    // then pending events are processed.
    void Step();
    int Position() const;

  private:
    QProgressBar* bar_ = nullptr;
    int cycle_ = 0;
};

}  // namespace lumetra::gui
