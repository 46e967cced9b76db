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
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "gui/main_window.h"
#include "gui/printing.h"
#include "gui/setup/pdf_dialog.h"
#include "pdf/pdf_engine.h"
#include "run_cli.h"
#include "screenshot_save.h"

namespace {

void Settle() {
    for (int i = 0; i < 20; ++i) QTest::qWait(10);
}

bool Save(QWidget& window, const std::filesystem::path& path) {
    return lumetra::gui::testing::SaveScreenshot(window, path, "gui_screenshot");
}

// The print preview as the user gets it, pictured instead of waited on.
class PicturedPrintDialogs final : public lumetra::gui::IPrintDialogs {
  public:
    explicit PicturedPrintDialogs(std::filesystem::path picture) : picture_(std::move(picture)) {}
    bool PageSetup(QPrinter&, QWidget*, lumetra::app::BarStyle) override { return false; }
    bool Print(QPrinter&, QWidget*, lumetra::app::BarStyle) override { return false; }
    void Preview(QPrinter& printer, QWidget* parent, lumetra::app::BarStyle style,
                 const PaintPages& paint) override {
        QPrintPreviewDialog dialog(&printer, parent);
        lumetra::gui::ApplyPrintLook(dialog, style);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&paint](QPrinter* target) { paint(target); });
        dialog.resize(1000, 760);
        dialog.show();
        saved = Save(dialog, picture_);
        dialog.close();
    }
    bool saved = false;

  private:
    std::filesystem::path picture_;
};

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
        PicturedPrintDialogs preview(out / "desktop-print-preview.png");
        lumetra::gui::TMainForm::Setup setup{(work / "data").string(), {}, nullptr, nullptr};
        setup.printDialogs = &preview;
        lumetra::gui::TMainForm window(setup);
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

            // The print preview of the source, and the Multiple Files tab
            // with the source's folder browsed and its sources listed.
            window.findChild<QAction*>("SplitVertical")->trigger();
            window.resize(1100, 640);
            window.activateWindow();
            if (!QTest::qWaitForWindowActive(&window)) status = 1;
            window.findChild<QWidget*>("DCMemo")->setFocus(Qt::OtherFocusReason);
            Settle();
            window.findChild<QAction*>("PrintPreview")->trigger();
            if (!preview.saved) status = 1;
            // A small project of its own: the source and a few of ours.
            const std::filesystem::path folder = work / "project";
            std::filesystem::create_directories(folder);
            std::filesystem::copy_file(source, folder / source.filename());
            for (const char* name :
                 {"src/app/desktop/file_list.cpp", "src/app/desktop/file_list.h",
                  "src/app/export/print_command.cpp", "src/app/export/print_command.h"}) {
                std::filesystem::copy_file(std::filesystem::path(LUMETRA_SOURCE_DIR) / name,
                                           folder / std::filesystem::path(name).filename());
            }
            std::vector<std::string> sources;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                sources.push_back(entry.path().string());
            }
            std::sort(sources.begin(), sources.end());
            window.AddFilesToList(sources);
            window.BrowseFolder(folder.string());
            // The picture shows the project's own corner of the tree, not
            // the folders of the machine it was taken on.
            if (auto* tree = window.findChild<QTreeView*>("ShellTreeView")) {
                auto* model = qobject_cast<QFileSystemModel*>(tree->model());
                if (model != nullptr) {
                    const QModelIndex top = model->index(QString::fromStdString(work.string()));
                    tree->setRootIndex(top);
                    tree->expand(top);
                }
            }
            window.findChild<QTabWidget*>("cxPageControl")->setCurrentIndex(1);
            if (!Save(window, out / "desktop-multiple-files.png")) status = 1;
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
