// lumetra: the desktop program.

#include <QApplication>

#include "gui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    lumetra::gui::TMainForm window;
    window.show();
    return QApplication::exec();
}
