// Takes the README's pictures of the Options dialog (its three tabs) and of
// the configuration editor on the shipped "standard" configuration. Run by
// scripts/screenshots under Xvfb, on a data folder of its own.
//
//   dialog_screenshot OUTPUT-FOLDER

#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/user_messages.h"
#include "gui/code_indent_dialog.h"
#include "gui/options_dialog.h"
#include "run_cli.h"
#include "screenshot_save.h"
#include "syntax/parser.h"

namespace {

namespace fs = std::filesystem;

// Answers every question with No and drops plain messages, so neither dialog can stop on a prompt
// while the tool runs unattended.
class NoQuestions final : public lumetra::app::IUserDialogs {
  public:
    void Show(const lumetra::app::UserMessage&) override {}
    lumetra::app::Answer Ask(const lumetra::app::UserMessage&, bool) override {
        return lumetra::app::Answer::No;
    }
};

// Returns false when the shared screenshot helper fails to write the picture to path; the tool's
// name is passed along so that helper's messages can name it.
bool Save(QWidget& window, const fs::path& path) {
    return lumetra::gui::testing::SaveScreenshot(window, path, "dialog_screenshot");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The QApplication is built before this check, and wrong usage returns 2, which keeps it apart
    // from the 1 returned for a failed exposure or save.
    if (argc != 2) {
        std::cerr << "usage: dialog_screenshot OUTPUT-FOLDER\n";
        return 2;
    }
    const fs::path out = argv[1];
    // The process id in the folder name keeps simultaneous runs from sharing data; the whole
    // folder is removed before returning.
    const fs::path work =
        fs::temp_directory_path() / ("lumetra-dialog-screenshot-" + std::to_string(::getpid()));
    const fs::path data = work / "data";
    lumetra::testing::MakeTestDataFolder(data);
    const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
    // The shipped configurations and Options.ini are copied into the test data folder, so the
    // pictures show the shipped settings.
    fs::create_directories(data / "config");
    fs::copy(shipped / "config", data / "config", fs::copy_options::recursive);
    fs::copy_file(shipped / "Options.ini", data / "Options.ini");

    int status = 0;
    {
        NoQuestions dialogs;
        lumetra::syntax::TSyntaxParser parser;
        lumetra::syntax::LoadSchemeFile(parser, (data / "cpp.sch").string());
        const std::string folder = data.string() + "/";

        lumetra::gui::OptionsSetup setup;
        setup.dataFolder = folder;
        setup.dialogs = &dialogs;
        setup.parser = &parser;
        lumetra::gui::TOptionsDlg options(std::move(setup));
        options.show();
        if (!QTest::qWaitForWindowExposed(&options)) status = 1;
        auto* pages = options.findChild<QTabWidget*>("PageControl");
        const char* const names[] = {"options-general.png", "options-advanced.png",
                                     "options-conversion.png"};
        // Stops at the first failure; a tab whose picture failed leaves status 1, and later tabs
        // are skipped.
        for (int i = 0; i < 3 && status == 0; ++i) {
            pages->setCurrentIndex(i);
            if (!Save(options, out / names[i])) status = 1;
        }
        options.hide();

        lumetra::gui::TCodeIndentDlg editor(
            lumetra::gui::CodeIndentSetup{folder, &dialogs, &parser, {}});
        editor.Open(lumetra::app::EditorOpening::Edit, "standard");
        // A fixed 700 by 640 size gives the editor picture the same size on every run.
        editor.resize(700, 640);
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor)) status = 1;
        auto* grid = editor.findChild<QTreeWidget*>("cxVerticalGrid");
        const auto rows =
            grid->findItems("Columns per indentation level", Qt::MatchExactly | Qt::MatchRecursive);
        // When the row is missing, the picture is still taken, just without that row selected.
        if (!rows.isEmpty()) grid->setCurrentItem(rows.front());
        // Skipped when any earlier step failed, so status 0 at the end means all four pictures
        // were saved.
        if (status == 0 && !Save(editor, out / "code-formatting-options.png")) status = 1;
    }
    fs::remove_all(work);
    return status;
}
