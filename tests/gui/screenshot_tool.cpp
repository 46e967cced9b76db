// Takes the README's pictures of the main window: a source file opened and
// converted to HTML, once with the output beside the input and once below
// it. Run by scripts/screenshots under Xvfb; the window works on a data
// folder of its own, so the build's settings files stay untouched.
//
//   gui_screenshot SOURCE OUTPUT-FOLDER

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <string>

#include "gui/main_window.h"
#include "gui/setup/pdf_dialog.h"
#include "pdf/pdf_engine.h"
#include "run_cli.h"

namespace {

void Settle() {
    for (int i = 0; i < 20; ++i) QTest::qWait(10);
}

bool Save(QWidget& window, const std::filesystem::path& path) {
    Settle();
    const QPixmap picture = window.grab();
    if (!picture.save(QString::fromStdString(path.string()), "PNG")) {
        std::cerr << "gui_screenshot: cannot write " << path << "\n";
        return false;
    }
    std::cerr << "gui_screenshot: " << path.string() << " (" << picture.width() << "x"
              << picture.height() << ")\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: gui_screenshot SOURCE OUTPUT-FOLDER\n";
        return 2;
    }
    // As given: the page's title shows the name, and a relative one says
    // nothing about the machine the picture was taken on.
    const std::filesystem::path source = argv[1];
    const std::filesystem::path out = argv[2];
    const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                       ("lumetra-screenshot-" + std::to_string(::getpid()));
    lumetra::testing::MakeTestDataFolder(work / "data");

    int status = 0;
    {
        lumetra::gui::TMainForm window({(work / "data").string(), {}, nullptr, nullptr});
        window.resize(1100, 640);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) ||
            !window.Logic().OpenFileNamed(source.string())) {
            std::cerr << "gui_screenshot: cannot show " << source << "\n";
            status = 1;
        } else {
            window.findChild<QAction*>("ConvertToHTML")->trigger();
            if (!Save(window, out / "desktop-main.png")) status = 1;
            window.findChild<QAction*>("SplitHorizontal")->trigger();
            window.resize(900, 760);
            if (!Save(window, out / "desktop-split-horizontally.png")) status = 1;
        }
    }
    {
        // The PDF writer's setup dialog on its "Advanced" page, encrypting.
        lumetra::pdf::TgtPDFEngine engine;
        lumetra::gui::TgtPDFEngineDlg dialog;
        dialog.SetEngine(&engine);
        dialog.Prepare();
        dialog.show();
        if (QTest::qWaitForWindowExposed(&dialog)) {
            dialog.findChild<QListWidget*>("lbDocumentDlg")->setCurrentRow(3);
            dialog.findChild<QCheckBox*>("chkEnableEncryption")->click();
            for (const char* name : {"edOwnerPassword", "edConfirmOwnerPassword"}) {
                dialog.findChild<QLineEdit*>(name)->setText("owner");
            }
            if (!Save(dialog, out / "desktop-pdf-setup.png")) status = 1;
        } else {
            status = 1;
        }
    }
    std::filesystem::remove_all(work);
    return status;
}
