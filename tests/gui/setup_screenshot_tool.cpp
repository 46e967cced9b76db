// Takes the README's pictures of two writers' setup dialogs: the Excel
// dialog on its "Formatting" page and the PNG dialog on its "Advanced" page
// with transparency on. Run by scripts/screenshots under Xvfb.
//
//   gui_setup_screenshot OUTPUT-FOLDER

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPixmap>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <string>

#include "gui/setup/image_dialogs.h"
#include "gui/setup/sheet_dialogs.h"
#include "image/png_engine.h"
#include "screenshot_save.h"
#include "sheet/excel_engine.h"

namespace {

// Shows the dialog on `engine`, turns to the page at `row` of its list, lets
// `adjust` set it up and saves it.
template <class Dialog, class Adjust>
bool Take(lumetra::engine::TgtCustomDocumentEngine& engine, int row,
          const std::filesystem::path& path, Adjust adjust) {
    Dialog dialog;
    dialog.SetEngine(&engine);
    dialog.Prepare();
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) {
        std::cerr << "gui_setup_screenshot: cannot show " << path << "\n";
        return false;
    }
    dialog.template findChild<QListWidget*>("lbDocumentDlg")->setCurrentRow(row);
    adjust(dialog);
    return lumetra::gui::testing::SaveScreenshot(dialog, path, "gui_setup_screenshot");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: gui_setup_screenshot OUTPUT-FOLDER\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    int status = 0;
    {
        lumetra::sheet::TgtExcelEngine engine;
        engine.ExcelPreferences().PagesPerWorksheet = 1;
        engine.ExcelPreferences().PrintGridLines = true;
        if (!Take<lumetra::gui::TgtExcelEngineDlg>(engine, 3, out / "desktop-excel-setup.png",
                                                   [](auto&) {})) {
            status = 1;
        }
    }
    {
        lumetra::image::TgtPNGEngine engine;
        engine.Transparency.Enabled = true;
        engine.Transparency.SetImageAlpha(60);
        engine.ColorType = lumetra::image::TgtPNGColorType::ctRGBA;
        if (!Take<lumetra::gui::TgtPNGEngineDlg>(engine, 3, out / "desktop-png-setup.png",
                                                 [](auto&) {})) {
            status = 1;
        }
    }
    return status;
}
