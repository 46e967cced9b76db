// The Options dialog through the main window's "&Options": what it shows
// with and without Options.ini, what OK writes, what Cancel leaves, the hot
// keys and the look after OK, and the management of the configurations.

#include "gui/options_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>

#include "app/settings.h"
#include "gui/code_indent_dialog.h"
#include "modal_helper.h"
#include "platform/ini_file.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using testing::Child;
using testing::ModalDriver;
using testing::WindowFixture;

// Looks up the named push button among the children of w and clicks it; when Child finds nothing
// the call does nothing, so a mistyped name shows up only through the expectations that follow.
void Click(QWidget& w, const char* name) {
    if (auto* b = Child<QPushButton>(w, name)) b->click();
}

class OptionsDialogTest : public WindowFixture {
  protected:
    // "&Options" with `drive` answering the dialog.
    void RunOptions(std::function<void(TOptionsDlg&)> drive) {
        // The driver is built before the action fires and lives until RunOptions returns, so it is
        // already waiting when the action opens the modal dialog, and drive runs while the dialog
        // is up.
        ModalDriver<TOptionsDlg> driver(std::move(drive));
        Act("Options")->trigger();
    }
    std::string OptionsIni(const std::string& key, const std::string& section = "General") const {
        return platform::IniFile(DataPath("Options.ini")).ReadString(section, key, "<none>");
    }
};

TEST_F(OptionsDialogTest, WithoutOptionsIniTheDesignedValuesShowAndOkWritesThem) {
    Start();
    // The fixture starts without Options.ini, so everything the dialog shows below comes from its
    // designed defaults.
    ASSERT_FALSE(std::filesystem::exists(DataPath("Options.ini")));
    RunOptions([](TOptionsDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Options");
        // The dialog opens on its first tab.
        EXPECT_EQ(Child<QTabWidget>(d, "PageControl")->currentIndex(), 0);
        EXPECT_EQ(Child<QLineEdit>(d, "Edit_Width")->text(), "750");
        EXPECT_EQ(Child<QLineEdit>(d, "Edit_Height")->text(), "800");
        EXPECT_EQ(Child<QComboBox>(d, "cbDefaultExportFormat")->currentText(), "HTML");
        EXPECT_EQ(Child<QComboBox>(d, "Combo_UI")->currentText(), "Office 2003");
        for (const char* name : {"HotKey1", "HotKey2", "HotKey3", "HotKey4"}) {
            EXPECT_TRUE(Child<QKeySequenceEdit>(d, name)->keySequence().isEmpty()) << name;
        }
        for (const char* name : {"cbMinimized", "cbSetupDialog", "cbOpenAfterExport"}) {
            EXPECT_FALSE(Child<QCheckBox>(d, name)->isChecked()) << name;
        }
        Click(d, "OKBtn");
    });
    // Each message the fixture's dialogs were asked to show is turned into a failure, because
    // opening and accepting the defaults must not raise any.
    for (const auto& m : ui_.shown) ADD_FAILURE() << m.title << ": " << m.text;
    const struct {
        const char* key;
        const char* value;
    } written[] = {
        {"Start Minimized", "0"},       {"Indent HotKey", ""},      {"Convert HotKey", ""},
        {"Activation HotKey", ""},      {"PDF Page Width", "750"},  {"PDF Page Height", "800"},
        {"Default Export Format", "0"}, {"Show Setup Dialog", "0"}, {"Open After Export", "0"}};
    for (const auto& w : written) EXPECT_EQ(OptionsIni(w.key), w.value) << w.key;
    // The look is stored by its shown text and under the Layout section, not under General like
    // the other keys.
    EXPECT_EQ(OptionsIni("Look And Feel", "Layout"), "Office 2003");
    // Every convert command's shortcut, as the command has it.
    const platform::IniFile hotKeys(DataPath("HotKeys.ini"));
    // HotKeys.ini gets one entry per convert command, even where the shortcut text is empty, and
    // each entry must match that command's action shortcut as ShortcutText renders it.
    for (std::string_view name : app::kConvertCommandNames) {
        const std::string key(name);
        EXPECT_TRUE(hotKeys.ValueExists("HotKeys", key)) << key;
        EXPECT_EQ(hotKeys.ReadString("HotKeys", key, "<none>"),
                  ShortcutText(Act(key.c_str())->shortcut()))
            << key;
    }
    // Empty hot keys register nothing.
    EXPECT_EQ(window_->IndentHotKeyId(), 0);
    EXPECT_EQ(window_->ConvertHotKeyId(), 0);
    EXPECT_EQ(window_->ActivationHotKeyId(), 0);
}

TEST_F(OptionsDialogTest, StoredValuesShowAndOkWritesEveryKeyAndRegistersTheHotKeysAgain) {
    // The values are written with CRLF line ends. Default Export Format 7 is stored as an index
    // into the format list and shows as SVG further down.
    Write("data/Options.ini",
          "[General]\r\nStart Minimized=1\r\nIndent HotKey=Ctrl+F9\r\nConvert HotKey=Alt+*\r\n"
          "Activation HotKey=Ctrl+$\r\nPDF Page Width=600\r\nPDF Page Height=900\r\n"
          "Show Setup Dialog=1\r\nDefault Export Format=7\r\nOpen After Export=1\r\n");
    Start();
    const std::vector<std::string> atStart = hotKeys_.registered;
    // Start-up registers the three stored hot keys in the order Activation (Ctrl+$), Indent
    // (Ctrl+F9), Convert (Alt+*), and the driver records them in that order.
    EXPECT_EQ(atStart, (std::vector<std::string>{"Ctrl+$", "Ctrl+F9", "Alt+*"}));
    // Kept so the ids handed out at start can be compared with those given after OK.
    const std::uint16_t oldIndent = window_->IndentHotKeyId();
    EXPECT_NE(oldIndent, 0);

    RunOptions([](TOptionsDlg& d) {
        EXPECT_TRUE(Child<QCheckBox>(d, "cbMinimized")->isChecked());
        EXPECT_EQ(Child<QKeySequenceEdit>(d, "HotKey1")->keySequence(), QKeySequence("Ctrl+F9"));
        EXPECT_EQ(Child<QKeySequenceEdit>(d, "HotKey2")->keySequence(), QKeySequence("Alt+*"));
        EXPECT_EQ(Child<QKeySequenceEdit>(d, "HotKey3")->keySequence(), QKeySequence("Ctrl+$"));
        EXPECT_EQ(Child<QLineEdit>(d, "Edit_Width")->text(), "600");
        EXPECT_EQ(Child<QLineEdit>(d, "Edit_Height")->text(), "900");
        EXPECT_TRUE(Child<QCheckBox>(d, "cbSetupDialog")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(d, "cbOpenAfterExport")->isChecked());
        EXPECT_EQ(Child<QComboBox>(d, "cbDefaultExportFormat")->currentText(), "SVG");

        Child<QCheckBox>(d, "cbMinimized")->setChecked(false);
        Child<QKeySequenceEdit>(d, "HotKey1")->setKeySequence(QKeySequence("Ctrl+Shift+F10"));
        Child<QKeySequenceEdit>(d, "HotKey3")->clear();
        // The width and height are set through the spin boxes, and what OK writes comes from them.
        // Height 0 is accepted and written as "0".
        Child<QSpinBox>(d, "udWidth")->setValue(1234);
        Child<QSpinBox>(d, "udHeight")->setValue(0);
        Child<QCheckBox>(d, "cbSetupDialog")->setChecked(false);
        Child<QCheckBox>(d, "cbOpenAfterExport")->setChecked(false);
        // The format is written back as the index 9, not as its text.
        Child<QComboBox>(d, "cbDefaultExportFormat")->setCurrentIndex(9);
        Click(d, "OKBtn");
    });
    const struct {
        const char* key;
        const char* value;
    } written[] = {{"Start Minimized", "0"},       {"Indent HotKey", "Ctrl+Shift+F10"},
                   {"Convert HotKey", "Alt+*"},    {"Activation HotKey", ""},
                   {"PDF Page Width", "1234"},     {"PDF Page Height", "0"},
                   {"Default Export Format", "9"}, {"Show Setup Dialog", "0"},
                   {"Open After Export", "0"}};
    for (const auto& w : written) EXPECT_EQ(OptionsIni(w.key), w.value) << w.key;

    // Each old hot key goes, then its new value is registered: Activation,
    // Indent and Convert in this order; the empty one stays inactive.
    const std::vector<std::string> again(hotKeys_.registered.begin() + 3,
                                         hotKeys_.registered.end());
    // Only the entries after the first three, which came from start-up, are checked. The cleared
    // Activation key is still passed on as an empty text.
    EXPECT_EQ(again, (std::vector<std::string>{"", "Ctrl+Shift+F10", "Alt+*"}));
    // All three ids from start-up, 1 to 3, are released before anything new is kept.
    EXPECT_EQ(hotKeys_.unregistered, (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(window_->ActivationHotKeyId(), 0);
    // Indent and Convert get 5 and 6, past the three ids from start-up, while the cleared
    // Activation key keeps id 0.
    EXPECT_EQ(window_->IndentHotKeyId(), 5);
    EXPECT_EQ(window_->ConvertHotKeyId(), 6);
}

// Assign changes the action's shortcut while the dialog is still open, and Cancel leaves both ini
// files unwritten.
TEST_F(OptionsDialogTest, AssignTakesEffectAtOnceButCancelWritesNothing) {
    Start();
    RunOptions([](TOptionsDlg& d) {
        auto* commands = Child<QListWidget>(d, "ListBox1");
        // The list holds the ten convert commands, with PDF in row 1.
        ASSERT_EQ(commands->count(), 10);
        EXPECT_EQ(commands->item(1)->text(), "PDF");
        commands->setCurrentRow(1);
        EXPECT_TRUE(Child<QKeySequenceEdit>(d, "HotKey4")->keySequence().isEmpty());
        Child<QKeySequenceEdit>(d, "HotKey4")->setKeySequence(QKeySequence("Ctrl+F9"));
        // AssignHKBtn gives the key in HotKey4 to the command selected in the list.
        Click(d, "AssignHKBtn");
        // Moving away and back shows the command's shortcut.
        commands->setCurrentRow(2);
        EXPECT_TRUE(Child<QKeySequenceEdit>(d, "HotKey4")->keySequence().isEmpty());
        commands->setCurrentRow(1);
        EXPECT_EQ(Child<QKeySequenceEdit>(d, "HotKey4")->keySequence(), QKeySequence("Ctrl+F9"));
        Child<QCheckBox>(d, "cbMinimized")->setChecked(true);
        Click(d, "CancelBtn");
    });
    // Cancel does not undo the Assign: the action keeps Ctrl+F9.
    EXPECT_EQ(Act("ConvertToPDF")->shortcut(), QKeySequence("Ctrl+F9"));
    EXPECT_FALSE(std::filesystem::exists(DataPath("HotKeys.ini")));
    EXPECT_FALSE(std::filesystem::exists(DataPath("Options.ini")));
    // No hot key is registered again after Cancel.
    EXPECT_EQ(hotKeys_.registered.size(), 3u);  // only the start-up's

    // OK saves it, and the next start uses it.
    RunOptions([](TOptionsDlg& d) { Click(d, "OKBtn"); });
    // A plain OK with no edits still writes the shortcut that was assigned in the earlier,
    // cancelled session.
    EXPECT_EQ(platform::IniFile(DataPath("HotKeys.ini")).ReadString("HotKeys", "ConvertToPDF", ""),
              "Ctrl+F9");
}

// OnChange must fire only when the current row really changes, and LastItemIndex reports -1 until
// a row has been reported.
TEST_F(OptionsDialogTest, TheListReportsEachNewSelectionOnce) {
    TMyListBox list;
    list.addItems({"a", "b"});
    int changes = 0;
    QObject::connect(&list, &TMyListBox::OnChange, [&] { ++changes; });
    EXPECT_EQ(list.LastItemIndex(), -1);
    list.setCurrentRow(1);
    // Selecting the same row again emits nothing, so the count stays at 1.
    list.setCurrentRow(1);
    EXPECT_EQ(changes, 1);
    list.setCurrentRow(0);
    EXPECT_EQ(changes, 2);
    // LastItemIndex follows the row most recently reported.
    EXPECT_EQ(list.LastItemIndex(), 0);
}

TEST_F(OptionsDialogTest, TheLookIsAppliedAndStoredAfterOk) {
    Start();
    struct Case {
        int index;
        const char* text;
        app::BarStyle style;
    };
    // Combo indexes map to looks as 0 Office 97, 4 Windows XP, 3 Office 2003 and 2 Office XP. The
    // list ends on Office XP, which the final dialog check depends on.
    for (const Case& c :
         {Case{0, "Office 97", app::BarStyle::Standard}, Case{4, "Windows XP", app::BarStyle::XP},
          Case{3, "Office 2003", app::BarStyle::Office2003},
          Case{2, "Office XP", app::BarStyle::Flat}}) {
        SCOPED_TRACE(c.text);
        RunOptions([&](TOptionsDlg& d) {
            Child<QComboBox>(d, "Combo_UI")->setCurrentIndex(c.index);
            Click(d, "OKBtn");
        });
        // After OK the window's bar style switches at once, not only at the next start.
        EXPECT_EQ(window_->LookAndFeel(), c.style);
        EXPECT_EQ(OptionsIni("Look And Feel", "Layout"), c.text);
        // Office 2003 keeps the tabs as designed; the others make them flat.
        EXPECT_EQ(Find<QTabWidget>("cxPageControl")->documentMode(),
                  c.style != app::BarStyle::Office2003);
    }
    // The dialog opens on the window's current look.
    RunOptions([](TOptionsDlg& d) {
        // Office XP is shown because it was the last look accepted in the loop.
        EXPECT_EQ(Child<QComboBox>(d, "Combo_UI")->currentText(), "Office XP");
        Click(d, "CancelBtn");
    });
}

// Runs pdfinfo on the file and reads the number that follows "Pages:", whose six characters are
// skipped. For example "Pages:          3" gives 3, since stoi skips the spaces. It returns -1
// when the label is missing.
int PdfPages(const std::string& pdf) {
    const auto info = lumetra::testing::RunProgram("/usr/bin/pdfinfo", {pdf}, ".");
    const size_t at = info.out.find("Pages:");
    if (at == std::string::npos) return -1;
    return std::stoi(info.out.substr(at + 6));
}

TEST_F(OptionsDialogTest, ConvertAfterOkUsesTheNewTextAreaAndExportFormat) {
    std::string text;
    // Forty short lines fit on one page at the default height of 800 but span several pages once
    // the height drops.
    for (int i = 0; i < 40; ++i)
        text += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    const std::string source = Write("long.cpp", text);
    Start();
    ASSERT_TRUE(window_->Logic().OpenFileNamed(source));
    std::filesystem::create_directories(dir_ / "out");

    // The queued path is what the converter gets as its output name. The file then appears with
    // ".pdf" added.
    ui_.files.push_back(Path("out/before"));
    Act("ConvertToPDF")->trigger();
    const int before = PdfPages(Path("out/before.pdf"));
    // At the default page size all forty lines fit on a single page.
    EXPECT_EQ(before, 1);

    RunOptions([](TOptionsDlg& d) {
        // Cutting the height from 800 to 120 leaves room for only a few lines per page, so the
        // same text needs more than four pages.
        Child<QSpinBox>(d, "udHeight")->setValue(120);
        Child<QComboBox>(d, "cbDefaultExportFormat")->setCurrentText("PDF");
        Click(d, "OKBtn");
    });
    // "Con&vert" now writes a PDF, and its pages hold fewer lines.
    ui_.files.push_back(Path("out/after"));
    // ExportSingleFile follows the default export format, which OK has just changed to PDF.
    Act("ExportSingleFile")->trigger();
    ASSERT_TRUE(std::filesystem::exists(Path("out/after.pdf")));
    EXPECT_GT(PdfPages(Path("out/after.pdf")), 4);
}

// ---- the configurations ----------------------------------------------------------

class ConfigurationListTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The formatter is added only after the base SetUp has run, which the configuration files
        // rely on.
        AddFormatter();
    }
    // Writes the configuration list with one name per CRLF line, in the given order. That order is
    // the order the dialog shows.
    void UseList(const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) text += n + "\r\n";
        Write("data/config/cpp/config-files.txt", text);
    }
    // Reads the list back from disk, so a test can check what the dialog stored and not only what
    // it shows.
    std::vector<std::string> StoredList() const {
        return app::ConfigurationStore(data_.string()).ReadList();
    }
    // A dialog made as "&Options" makes it, without a window.
    std::unique_ptr<TOptionsDlg> Dialog() {
        // mainList_ starts from the stored list, and the dialog edits it through the pointer set
        // below. Each change the dialog reports adds 1 to mainListChanges_.
        mainList_ = StoredList();
        OptionsSetup setup;
        // The data folder is given with a trailing slash.
        setup.dataFolder = data_.string() + "/";
        setup.dialogs = &ui_;
        setup.mainList = &mainList_;
        setup.mainListChanged = [this] { ++mainListChanges_; };
        return std::make_unique<TOptionsDlg>(std::move(setup));
    }
    static void Select(TOptionsDlg& d, const std::string& name) {
        auto* list = Child<QListWidget>(d, "ListBox");
        const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
        // Exactly one exact match is required, because an ASSERT here ends only Select, not the
        // test.
        ASSERT_EQ(found.size(), 1) << name;
        list->setCurrentItem(found.front());
    }
    static std::vector<std::string> Shown(TOptionsDlg& d) {
        std::vector<std::string> names;
        auto* list = Child<QListWidget>(d, "ListBox");
        for (int i = 0; i < list->count(); ++i)
            names.push_back(list->item(i)->text().toStdString());
        return names;
    }

    std::vector<std::string> mainList_;
    int mainListChanges_ = 0;
};

TEST_F(ConfigurationListTest, DeleteRefusesTheDefaultAndTheLastAndAsksOtherwise) {
    UseList({"Standard", "gnu", "llvm"});
    auto d = Dialog();
    EXPECT_EQ(Shown(*d), (std::vector<std::string>{"Standard", "gnu", "llvm"}));

    // Nothing selected: nothing happens.
    Click(*d, "DeleteBtn");
    // With no row selected, Delete neither asks nor shows a message.
    EXPECT_TRUE(ui_.shown.empty());

    Select(*d, "Standard");
    Click(*d, "DeleteBtn");
    ASSERT_EQ(ui_.shown.size(), 1u);
    // Standard is refused as the default, and its .ini stays on disk.
    EXPECT_EQ(ui_.shown[0].text, "Sorry, you can't delete default config");
    EXPECT_TRUE(std::filesystem::exists(DataPath("config/cpp/standard.ini")));

    // No: kept.
    Select(*d, "gnu");
    // The answer is queued before the click, because the question is asked inside the click.
    ui_.answers.push_back(app::Answer::No);
    Click(*d, "DeleteBtn");
    EXPECT_TRUE(std::filesystem::exists(DataPath("config/cpp/gnu.ini")));
    EXPECT_EQ(Shown(*d).size(), 3u);

    // Yes: the .ini goes, the .cfg stays, both lists and the file follow.
    Write("data/config/cpp/gnu.cfg", "-IndentWidth2\r\n");
    ui_.answers.push_back(app::Answer::Yes);
    Click(*d, "DeleteBtn");
    EXPECT_EQ(ui_.asked.back().title, "Are you sure?");
    // The question offers only Yes and No, with no Cancel.
    EXPECT_FALSE(ui_.askedWithCancel.back());
    EXPECT_FALSE(std::filesystem::exists(DataPath("config/cpp/gnu.ini")));
    EXPECT_TRUE(std::filesystem::exists(DataPath("config/cpp/gnu.cfg")));
    const std::vector<std::string> left{"Standard", "llvm"};
    EXPECT_EQ(Shown(*d), left);
    EXPECT_EQ(StoredList(), left);
    EXPECT_EQ(mainList_, left);
    // The window is told once per deletion, after its list has already been updated.
    EXPECT_EQ(mainListChanges_, 1);

    // The answer only has to be queued before the click; selecting asks nothing.
    ui_.answers.push_back(app::Answer::Yes);
    Select(*d, "llvm");
    Click(*d, "DeleteBtn");
    EXPECT_EQ(StoredList(), std::vector<std::string>{"Standard"});
    // The last one left is refused for being the last.
    Select(*d, "Standard");
    Click(*d, "DeleteBtn");
    // Once one configuration is left, even a non-default one is refused, and the list stays as it
    // is.
    EXPECT_EQ(ui_.shown.back().title, "Lumetra need at least one configuration set.");
    EXPECT_EQ(StoredList(), std::vector<std::string>{"Standard"});
}

TEST_F(ConfigurationListTest, SetAsDefaultWritesOnlyAnExistingDifferentDefault) {
    UseList({"standard", "gnu"});
    {
        // No Options.ini, so no Default Config: nothing is written.
        auto d = Dialog();
        Select(*d, "gnu");
        Click(*d, "SetAsDefBtn");
        // Without Options.ini there is no Default Config entry, so SetAsDef creates no file.
        EXPECT_FALSE(std::filesystem::exists(DataPath("Options.ini")));
    }
    // The shipped Options.ini names the default, so the button works on a
    // fresh install.
    std::filesystem::copy_file(std::filesystem::path(LUMETRA_BIN_DIR) / "data" / "Options.ini",
                               data_ / "Options.ini");
    EXPECT_EQ(app::GetDefaultConfigName(data_.string()), "standard");
    auto d = Dialog();
    Select(*d, "gnu");
    Click(*d, "SetAsDefBtn");
    // The new default is written only because it exists in the list and differs from the current
    // default.
    EXPECT_EQ(app::GetDefaultConfigName(data_.string()), "gnu");
    // Now the old default may go, and the new one may not.
    ui_.answers.push_back(app::Answer::Yes);
    Select(*d, "standard");
    Click(*d, "DeleteBtn");
    // Standard can be deleted now that it is no longer the default. Yes was queued above.
    EXPECT_EQ(StoredList(), std::vector<std::string>{"gnu"});
}

TEST_F(ConfigurationListTest, AddCopyAndEditGoThroughTheEditor) {
    UseList({"standard", "gnu"});
    auto d = Dialog();
    std::vector<std::string> names;
    std::vector<bool> nameEnabled;
    std::function<void(TCodeIndentDlg&)> drive;
    // Replaces the editor's exec: it records the name the editor opened with and whether that name
    // could be edited, runs the current drive if there is one, and returns the editor's result as
    // the dialog's answer.
    d->execEditor = [&](TCodeIndentDlg& editor) {
        names.push_back(editor.Editor().Name());
        nameEnabled.push_back(editor.Editor().NameEnabled());
        if (drive) drive(editor);
        return editor.result();
    };

    // Edit and Copy need a selection.
    Click(*d, "EditBtn");
    Click(*d, "CopyBtn");
    // Neither button opened the editor, since nothing was selected.
    EXPECT_TRUE(names.empty());

    // Add: the default's values under a new name, which joins the lists.
    drive = [](TCodeIndentDlg& e) {
        Child<QLineEdit>(e, "Edit")->setText("mine");
        Click(e, "OKBtn");
    };
    Click(*d, "AddBtn");
    // Add opens the editor with an empty name that can be edited.
    EXPECT_EQ(names.back(), "");
    EXPECT_TRUE(nameEnabled.back());
    // The new file is a byte-for-byte copy of the default's .ini. The name typed in the editor
    // becomes the file name.
    EXPECT_EQ(Read(DataPath("config/cpp/mine.ini")), Read(DataPath("config/cpp/standard.ini")));
    EXPECT_EQ(Shown(*d), (std::vector<std::string>{"standard", "gnu", "mine"}));
    EXPECT_EQ(StoredList(), Shown(*d));
    // The new name joins the shown list, the stored list and the window's list in the same order.
    EXPECT_EQ(mainList_, Shown(*d));

    // Copy: the selected configuration's file under the new name.
    Select(*d, "gnu");
    drive = [](TCodeIndentDlg& e) {
        Child<QLineEdit>(e, "Edit")->setText("gnu2");
        Click(e, "OKBtn");
    };
    Click(*d, "CopyBtn");
    // Copy also opens with an empty name, but the copied values come from the selected
    // configuration, not from the default.
    EXPECT_EQ(names.back(), "");
    EXPECT_EQ(Read(DataPath("config/cpp/gnu2.ini")), Read(DataPath("config/cpp/gnu.ini")));

    // Edit: the selected one, its name fixed; a change is written there.
    Select(*d, "gnu");
    drive = [](TCodeIndentDlg& e) {
        Child<QSpinBox>(e, "Option:IndentWidth")->setValue(7);
        Click(e, "OKBtn");
    };
    Click(*d, "EditBtn");
    // Edit opens on the selected name and does not allow it to be changed.
    EXPECT_EQ(names.back(), "gnu");
    EXPECT_FALSE(nameEnabled.back());
    EXPECT_EQ(
        platform::IniFile(DataPath("config/cpp/gnu.ini")).ReadString("IndentWidth", "Value", ""),
        "7");
    // Add and Copy each added one name, and Edit added none.
    EXPECT_EQ(StoredList().size(), 4u);
}

TEST_F(ConfigurationListTest, OkGivesTheWindowTheListAndTheEditorCanBeReachedFromIt) {
    UseList({"standard", "gnu"});
    Start();
    // At start the window takes its configuration names from the stored list.
    EXPECT_EQ(window_->IndentConfigurationNames(), (std::vector<std::string>{"standard", "gnu"}));
    {
        ModalDriver<TOptionsDlg> options([&](TOptionsDlg& d) {
            // The editor is modal on top of the Options dialog.
            ModalDriver<TCodeIndentDlg> editor([](TCodeIndentDlg& e) {
                Child<QLineEdit>(e, "Edit")->setText("Mine");
                Click(e, "OKBtn");
            });
            Click(d, "AddBtn");
            Click(d, "OKBtn");
        });
        Act("Options")->trigger();
    }
    // OK hands the updated list to the window.
    EXPECT_EQ(window_->IndentConfigurationNames(),
              (std::vector<std::string>{"standard", "gnu", "Mine"}));
    EXPECT_TRUE(std::filesystem::exists(DataPath("config/cpp/Mine.ini")));

    // Deleting in the dialog takes the name out of the window's list at
    // once, Cancel or not.
    ui_.answers.push_back(app::Answer::Yes);
    {
        // Yes was queued before this block, so the deletion goes through before Cancel is pressed.
        ModalDriver<TOptionsDlg> options([](TOptionsDlg& d) {
            Select(d, "Mine");
            Click(d, "DeleteBtn");
            Click(d, "CancelBtn");
        });
        Act("Options")->trigger();
    }
    // The window loses the name even though the dialog was cancelled.
    EXPECT_EQ(window_->IndentConfigurationNames(), (std::vector<std::string>{"standard", "gnu"}));
}

}  // namespace
}  // namespace lumetra::gui
