// GoogleTest main for the GUI tests: one QApplication for the whole run, on
// the offscreen platform unless the environment names another. Nothing is
// ever opened with the desktop's programs: the shell's "Open" is recorded.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace lumetra::gui::testing {

std::vector<std::string>& ShellOpened() {
    static std::vector<std::string> opened;
    return opened;
}

}  // namespace lumetra::gui::testing

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    lumetra::platform::SetShellOpenHandler([](const std::string& target) {
        lumetra::gui::testing::ShellOpened().push_back(target);
        return true;
    });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
