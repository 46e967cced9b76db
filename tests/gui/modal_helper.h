#pragma once
// Drives a dialog that a command shows modally: `drive` runs once the
// dialog of type T is the active modal widget. A dialog that `drive` leaves
// open (a failed assertion) is cancelled, so a test never blocks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace lumetra::gui::testing {

// The child of `w` with that object name (a test failure when there is none).
template <class T>
T* Child(QWidget& w, const char* name) {
    T* child = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

template <class T>
class ModalDriver {
  public:
    explicit ModalDriver(std::function<void(T&)> drive) : drive_(std::move(drive)) {
        Poll(ran_, drive_, 0);
    }
    ~ModalDriver() { EXPECT_TRUE(*ran_) << "no dialog of the expected kind showed"; }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

  private:
    // Static: the timers may outlive the driver of a failed test.
    static void Poll(std::shared_ptr<bool> ran, std::function<void(T&)> drive, int tries) {
        QTimer::singleShot(10, [ran, drive, tries] {
            if (*ran) return;
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                if (tries < 300) Poll(ran, drive, tries + 1);
                return;
            }
            *ran = true;
            QPointer<T> guard(dialog);
            drive(*dialog);
            if (guard && guard->isVisible()) guard->done(QDialog::Rejected);
        });
    }

    std::function<void(T&)> drive_;
    std::shared_ptr<bool> ran_ = std::make_shared<bool>(false);
};

}  // namespace lumetra::gui::testing
