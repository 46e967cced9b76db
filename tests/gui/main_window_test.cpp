// The main window's frame: its commands, start-up and shutdown with the
// settings files, the looks, the command-line request and the single
// instance.

#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

#include "gui/single_instance.h"
#include "platform/ini_file.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using testing::kSample;
using testing::WindowFixture;

class MainWindowTest : public WindowFixture {};

// Start builds and shows the window; the page control must hold exactly the single-file and
// multiple-files tabs, each caption carrying an '&' mnemonic, with an editable input editor beside
// a read-only output editor.
TEST_F(MainWindowTest, HasTheTwoTabsAndTheTwoEditors) {
    Start();
    auto* tabs = Find<QTabWidget>("cxPageControl");
    // ASSERT rather than EXPECT, so tabText(1) is never read from a control that has fewer than
    // two tabs.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Sin&gle File");
    EXPECT_EQ(tabs->tabText(1), "M&ultiple Files");
    EXPECT_FALSE(Input()->isReadOnly());
    EXPECT_TRUE(Output()->isReadOnly());
    EXPECT_NE(Find<QWidget>("JzOutput"), nullptr);
    EXPECT_NE(Find<QWidget>("ListBox"), nullptr);
}

// The designed command table, written out on its own so that a change to
// the program's table shows here.
struct Designed {
    // The action's object name, which Act looks the command up by.
    const char* name;
    // The expected text, '&' mnemonic included, so "Con&vert" and "Convert" differ.
    const char* caption;
    // Parsed by QKeySequence; an empty string gives an empty sequence, which makes the check
    // demand that the command has no shortcut.
    const char* shortcut;
    // Whether the action's font must be bold.
    bool bold;
};
// Pairs that share something on purpose: ExportSingleFile and ConvertToHTML both take F5, Delete
// and DeleteFileBtn both take Del, Design and Print both read "&Print", and of the two "&Maximize
// Input Panel" entries only MaximizeInputPanel2 has F11.
constexpr Designed kDesigned[] = {
    {"ExportSingleFile", "Con&vert", "F5", true},
    {"ConvertToHTML", "Convert To &HTML", "F5", true},
    {"ConvertToPDF", "Convert To &PDF", "", false},
    {"ConvertToRTF", "Convert To &RTF", "", false},
    {"ConvertToLotus", "Convert To &Lotus", "", false},
    {"ConvertToBitmap", "Convert To &Bitmap", "", false},
    {"ConvertToPNG", "Convert To &PNG", "", false},
    {"ConvertToJPG", "Convert To &JPG", "", false},
    {"ConvertToSVG", "Convert To &SVG", "", false},
    {"ConvertToQuattroPro", "Convert To &QuattroPro", "", false},
    {"ConvertToExcel", "Convert To &Excel", "", false},
    {"IndentCode", "&Indent", "F6", true},
    {"ConfigureSourceCodeFormatter", "Code &Formatting Options", "Ctrl+F8", false},
    {"PageSetup", "Page Se&tup", "Shift+Ctrl+P", false},
    {"PrintPreview", "Print P&review", "Ctrl+Alt+P", false},
    {"Design", "&Print", "", true},
    {"Print", "&Print", "Ctrl+P", false},
    {"ToogleFocus", "&Toogle Focus", "F4", false},
    {"MinimizeToSystemTray", "&Minimize To SystemTray", "Esc", false},
    {"CloseThisFile", "&Close File", "Ctrl+W", false},
    {"ExitBtn", "E&xit", "Alt+X", false},
    {"Undo", "&Undo", "Ctrl+Z", false},
    {"Redo", "&Redo", "Shift+Ctrl+Z", false},
    {"Cut", "C&ut", "Ctrl+X", false},
    {"CopyBtn", "&Copy", "Ctrl+C", false},
    {"Paste", "&Paste", "Ctrl+V", false},
    {"SelectAll", "&Select All", "Ctrl+A", false},
    {"Delete", "&Delete", "Del", false},
    {"Find", "&Find", "Ctrl+F", false},
    {"FindNext", "Find &Next", "F3", false},
    {"Replace", "&Replace", "Ctrl+H", false},
    {"OpenFile", "&Open File", "Shift+Ctrl+O", false},
    {"SaveFile", "&Save File", "Ctrl+S", false},
    {"PasteFromClipBoard", "&Paste From Clipboard", "", false},
    {"SaveOutput", "&Save Output", "Shift+Ctrl+S", false},
    {"Preview", "&Preview", "", false},
    {"MaximizeInputPanel", "&Maximize Input Panel", "", false},
    {"MaximizeInputPanel2", "&Maximize Input Panel", "F11", false},
    {"SplitVertical", "Split &Vertically", "", false},
    {"SplitHorizontal", "Split &Horizontally", "", false},
    {"AddFile", "&Add File(s)", "Ins", false},
    {"DeleteFileBtn", "&Delete File(s)", "Del", false},
    {"EditSelectedItem", "&Edit Selected Item", "Ctrl+Return", false},
    {"Options", "&Options", "F8", false},
    {"EditorOptions", "&Editor Options", "Shift+F8", false},
    {"HomePage", "Lumetra &Home Page", "", false},
    {"CheckForUpdates", "&Check For Updates", "", false},
    {"TechnicalSupport", "Technical &Support", "", false},
    {"AboutBtn", "&About", "", false},
};

// Every entry of kDesigned is compared with the live action: text, shortcut and bold font.
TEST_F(MainWindowTest, CommandsHaveTheDesignedCaptionsShortcutsAndLooks) {
    Start();
    for (const Designed& d : kDesigned) {
        // Names the entry in any failure, so a wrong row in the table is easy to find.
        SCOPED_TRACE(d.name);
        QAction* action = Act(d.name);
        // Stops at the first missing action before it is dereferenced, so the later entries go
        // unchecked until it exists.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), d.caption);
        EXPECT_EQ(action->shortcut(), QKeySequence(d.shortcut));
        EXPECT_EQ(action->font().bold(), d.bold);
    }
}

TEST_F(MainWindowTest, MenusListTheirCommandsInOrder) {
    Start();
    // Lists a menu as object names joined by spaces, with "|" for each separator; a menu holding
    // Undo, Redo, a separator and Cut gives "Undo Redo | Cut".
    auto names = [](QMenu* menu) {
        QStringList list;
        for (QAction* a : menu->actions()) list << (a->isSeparator() ? "|" : a->objectName());
        return list.join(' ');
    };
    EXPECT_EQ(names(Find<QMenu>("FileMenu")),
              "ExportSingleFile IndentCode | PageSetup PrintPreview Print ToogleFocus | "
              "MinimizeToSystemTray CloseThisFile ExitBtn");
    EXPECT_EQ(names(Find<QMenu>("EditMenu")),
              "Undo Redo | Cut CopyBtn Paste | SelectAll | Delete | Find FindNext | Replace");
    // The menu carries MaximizeInputPanel, the entry without a shortcut; its F11 twin is not
    // listed here.
    EXPECT_EQ(names(Find<QMenu>("SingleFileMenu")),
              "OpenFile SaveFile PasteFromClipBoard | SaveOutput | MaximizeInputPanel");
    EXPECT_EQ(names(Find<QMenu>("ToolsMenu")),
              "Options EditorOptions ConfigureSourceCodeFormatter");
    // ConvertToHTML shows up only in this drop-down, while the File menu offers ExportSingleFile
    // for F5.
    EXPECT_EQ(names(Find<QMenu>("ConvertDropDown")),
              "ConvertToHTML ConvertToPDF ConvertToRTF ConvertToLotus ConvertToBitmap ConvertToPNG "
              "ConvertToJPG ConvertToSVG ConvertToQuattroPro ConvertToExcel");
}

TEST_F(MainWindowTest, F5RunsConvertOnly) {
    // Two commands share F5 in the design; one key press must run one.
    Start();
    // With a window context, ExportSingleFile answers F5 anywhere in the window, whereas a widget
    // context makes ConvertToHTML answer only while the widget holding it has focus, so a plain F5
    // press is never ambiguous.
    EXPECT_EQ(Act("ExportSingleFile")->shortcutContext(), Qt::WindowShortcut);
    EXPECT_EQ(Act("ConvertToHTML")->shortcutContext(), Qt::WidgetShortcut);
}

// Switching to the second tab hides the single-file and Edit menus and the Edit tool bar, shows
// the multiple-files menu, and hands Del from Delete to DeleteFileBtn, so one key press has only
// one live command.
TEST_F(MainWindowTest, TabChangeSwapsTheMenus) {
    Start();
    auto* tabs = Find<QTabWidget>("cxPageControl");
    EXPECT_TRUE(Find<QMenu>("SingleFileMenu")->menuAction()->isVisible());
    EXPECT_FALSE(Find<QMenu>("MultipleFilesMenu")->menuAction()->isVisible());
    // The checks follow at once with no event loop in between, so the menus must change while the
    // tab change is being handled.
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(Find<QMenu>("SingleFileMenu")->menuAction()->isVisible());
    EXPECT_FALSE(Find<QMenu>("EditMenu")->menuAction()->isVisible());
    EXPECT_TRUE(Find<QMenu>("MultipleFilesMenu")->menuAction()->isVisible());
    EXPECT_TRUE(Find<QToolBar>("EditToolbar")->isHidden());
    EXPECT_TRUE(Act("DeleteFileBtn")->isEnabled());
    EXPECT_FALSE(Act("Delete")->isEnabled());
}

// The expected defaults for a data folder that has no settings files.
TEST_F(MainWindowTest, StartsAsDesignedWithoutSettingsFiles) {
    auto& w = Start();
    EXPECT_EQ(w.windowTitle(), "Lumetra v1.0.0");
    EXPECT_EQ(w.size(), QSize(900, 640));
    EXPECT_TRUE(Act("SplitVertical")->isChecked());
    EXPECT_FALSE(Act("SplitHorizontal")->isChecked());
    // A checked SplitVertical goes with a Qt::Horizontal splitter: a vertical dividing line puts
    // input and output side by side.
    EXPECT_EQ(Find<QSplitter>("cxSplitter")->orientation(), Qt::Horizontal);
    EXPECT_FALSE(Find<QWidget>("JzOutput")->isHidden());
    EXPECT_EQ(Find<QTabWidget>("cxPageControl")->currentIndex(), 0);
    EXPECT_EQ(w.property("lookAndFeel").toString(), "Office 2003");
    // The three hot keys, with the default texts, in this order.
    EXPECT_EQ(hotKeys_.registered, (std::vector<std::string>{"Ctrl+$", "Ctrl+*", "Alt+*"}));
    // Identifiers 1, 2 and 3 follow the registration order of the three hot keys checked just
    // above.
    EXPECT_EQ(w.ActivationHotKeyId(), 1);
    EXPECT_EQ(w.IndentHotKeyId(), 2);
    EXPECT_EQ(w.ConvertHotKeyId(), 3);
}

TEST_F(MainWindowTest, WithoutAHotKeyServiceEveryIdentifierIsZero) {
    // Built by hand with a null hot-key service as the Setup's last member, where StartMultiple
    // passes &hotKeys_; with no service, every identifier stays 0.
    TMainForm window(TMainForm::Setup{data_.string(), {}, &ui_, nullptr});
    EXPECT_EQ(window.ActivationHotKeyId(), 0);
    EXPECT_EQ(window.IndentHotKeyId(), 0);
    EXPECT_EQ(window.ConvertHotKeyId(), 0);
}

TEST_F(MainWindowTest, LayoutAndPropertiesSurviveARestart) {
    auto& w = Start();
    // 1000 by 700 differs from the designed 900 by 640, so the size check after the restart can
    // only pass if the size was stored and read back.
    w.resize(1000, 700);
    Find<QTabWidget>("cxPageControl")->setCurrentIndex(1);
    Find<QTabWidget>("cxPageControl")->setCurrentIndex(0);
    Act("SplitHorizontal")->trigger();
    Act("MaximizeInputPanel2")->trigger();
    Find<QToolBar>("EditToolbar")->setVisible(false);
    // The last tab shown before Close is 1, which Options.ini must then hold as "Last Tab".
    Find<QTabWidget>("cxPageControl")->setCurrentIndex(1);
    Close();
    for (const char* file : {"Layout.ini", "Properties.ini", "Options.ini"}) {
        EXPECT_TRUE(std::filesystem::exists(data_ / file)) << file;
    }
    const platform::IniFile options(DataPath("Options.ini"));
    EXPECT_EQ(options.ReadInteger("General", "Last Tab", -1), 1);
    EXPECT_EQ(options.ReadInteger("General", "Windows State", -1), 0);
    const platform::IniFile properties(DataPath("Properties.ini"));
    // A horizontal split puts the output below the input, stored as alBottom; the designed
    // vertical split stores alRight.
    EXPECT_EQ(properties.ReadString("JzOutput", "Align", ""), "alBottom");
    EXPECT_EQ(properties.ReadInteger("MainForm", "Width", 0), 1000);
    // Each default is the opposite of the expected value, so a missing key fails instead of
    // passing by accident.
    EXPECT_TRUE(properties.ReadBool("SplitHorizontal", "Down", false));
    EXPECT_FALSE(properties.ReadBool("SplitVertical", "Down", true));
    EXPECT_TRUE(properties.ReadBool("MaximizeInputPanel2", "Down", false));

    // Start again builds a fresh window over the same data folder, so everything checked below has
    // to come from the files just written.
    auto& again = Start();
    EXPECT_EQ(again.size(), QSize(1000, 700));
    EXPECT_EQ(Find<QTabWidget>("cxPageControl")->currentIndex(), 1);
    EXPECT_TRUE(Act("SplitHorizontal")->isChecked());
    EXPECT_FALSE(Act("SplitVertical")->isChecked());
    EXPECT_TRUE(Act("MaximizeInputPanel2")->isChecked());
    // The horizontal split turns the splitter to Qt::Vertical, which stacks the input above the
    // output.
    EXPECT_EQ(Find<QSplitter>("cxSplitter")->orientation(), Qt::Vertical);
    // The output panel is hidden because MaximizeInputPanel2 was left checked.
    EXPECT_TRUE(Find<QWidget>("JzOutput")->isHidden());
    // The tool bar layout came back from Layout.ini (on the Multiple Files
    // tab the Edit tool bar is hidden anyway; back on Single File it shows
    // as the tab state wants).
    Find<QTabWidget>("cxPageControl")->setCurrentIndex(0);
    EXPECT_FALSE(Find<QToolBar>("EditToolbar")->isHidden());
}

// The Properties.ini values written first describe a horizontal split; with "IDE" as the first
// argument, the window must ignore them and start as designed, yet on Close it writes its own
// layout over them.
TEST_F(MainWindowTest, AnyFirstArgumentKeepsTheDesignedLayoutButStillStoresIt) {
    {
        // The braces end this IniFile's life before Start reads the same file.
        platform::IniFile properties(DataPath("Properties.ini"));
        properties.WriteBool("SplitHorizontal", "Down", true);
        properties.WriteBool("SplitVertical", "Down", false);
        properties.WriteString("JzOutput", "Align", "alBottom");
    }
    auto& w = Start({"IDE"});
    EXPECT_EQ(w.size(), QSize(900, 640));
    EXPECT_TRUE(Act("SplitVertical")->isChecked());
    EXPECT_EQ(Find<QSplitter>("cxSplitter")->orientation(), Qt::Horizontal);
    Close();
    const platform::IniFile properties(DataPath("Properties.ini"));
    // alRight replaces the alBottom written above, which shows that the designed layout was stored
    // on Close.
    EXPECT_EQ(properties.ReadString("JzOutput", "Align", ""), "alRight");
    EXPECT_TRUE(properties.ReadBool("SplitVertical", "Down", false));
}

TEST_F(MainWindowTest, HotKeysIniGivesConvertCommandsTheirShortcuts) {
    // Three cases in one file with CRLF line ends: a valid key, an empty value and an unparseable
    // value; any command missing from the file keeps its designed shortcut, as ConvertToHTML keeps
    // F5.
    Write("data/HotKeys.ini",
          "[HotKeys]\r\nConvertToPDF=Ctrl+F9\r\nConvertToRTF=\r\nConvertToSVG=NoSuchKey+Q+\r\n");
    Start();
    EXPECT_EQ(Act("ConvertToPDF")->shortcut(), QKeySequence("Ctrl+F9"));
    EXPECT_TRUE(Act("ConvertToRTF")->shortcut().isEmpty());
    // An unparseable value leaves no shortcut at all, not a partly parsed one.
    EXPECT_TRUE(Act("ConvertToSVG")->shortcut().isEmpty());
    EXPECT_EQ(Act("ConvertToHTML")->shortcut(), QKeySequence("F5"));
}

// A stored look is taken only when it matches a known name exactly: "office xp" differs from
// "Office XP" only in case, yet like the empty string it falls back to the default look, which
// alone has no flat tabs and sets its own window colour.
TEST_F(MainWindowTest, LookAndFeelNamesAreExact) {
    struct Case {
        const char* stored;
        const char* look;
        bool flatTabs;
    };
    for (const Case& c :
         {Case{"Office 97", "Office 97", true}, Case{"Office 2000", "Office 2000", true},
          Case{"Office XP", "Office XP", true}, Case{"Windows XP", "Windows XP", true},
          Case{"office xp", "Office 2003", false}, Case{"", "Office 2003", false}}) {
        SCOPED_TRACE(c.stored);
        // A temporary IniFile writes the value before this case's Start reads it.
        platform::IniFile(DataPath("Options.ini")).WriteString("Layout", "Look And Feel", c.stored);
        auto& w = Start();
        EXPECT_EQ(w.property("lookAndFeel").toString(), c.look);
        EXPECT_EQ(Find<QTabWidget>("cxPageControl")->documentMode(), c.flatTabs);
        // Office 2003 brings its own light blue.
        EXPECT_EQ(QApplication::palette().color(QPalette::Window) == QColor(0xC3, 0xDA, 0xF9),
                  std::string(c.look) == "Office 2003");
        // Destroys this case's window before the next iteration writes a new value and starts
        // another.
        window_.reset();
    }
}

TEST_F(MainWindowTest, StartMinimizedAndLastTabComeFromOptions) {
    platform::IniFile options(DataPath("Options.ini"));
    options.WriteBool("General", "Start Minimized", true);
    options.WriteInteger("General", "Last Tab", 1);
    auto& w = Start();
    // "Start Minimized" is only reported by StartsMinimized here; the tab, in contrast, is checked
    // on the live control.
    EXPECT_TRUE(w.StartsMinimized());
    EXPECT_EQ(Find<QTabWidget>("cxPageControl")->currentIndex(), 1);
}

TEST_F(MainWindowTest, IndentConfigurationsListComesFromTheDataFolder) {
    // Each CRLF-ended line becomes one menu action, so "standard\r\nkr\r\n" must give exactly two
    // names, with no trailing '\r' and no empty third entry.
    Write("data/config/cpp/config-files.txt", "standard\r\nkr\r\n");
    Start();
    QStringList names;
    for (QAction* a : Find<QMenu>("IndentConfigurations")->actions()) names << a->text();
    EXPECT_EQ(names, (QStringList{"standard", "kr"}));
}

TEST_F(MainWindowTest, ExitClosesAndStoresTheSettings) {
    Start();
    // Exit goes through the same closing path as Close, so the settings files are written here
    // too.
    Act("ExitBtn")->trigger();
    EXPECT_TRUE(std::filesystem::exists(data_ / "Properties.ini"));
}

// ---- the command-line request ------------------------------------------------

TEST_F(MainWindowTest, CommandLineIndentLoadsAndIndentsTheFile) {
    // Called before Start because the command line is carried out while the window starts, so the
    // formatter has to be in place by then.
    AddFormatter();
    const std::string file = Write("messy.cpp", "int main(){return 0;}\n");
    // The request has the shape {any first argument, action, file}; the file's path is appended to
    // the title in brackets.
    auto& w = Start({"X", "Indent", file});
    EXPECT_EQ(w.windowTitle(), QString::fromStdString("Lumetra v1.0.0 - [" + file + "]"));
    // The input keeps the file's bytes unchanged, while the indented text goes only to the output.
    EXPECT_EQ(Input()->Bytes(), "int main(){return 0;}\n");
    EXPECT_NE(Output()->Bytes().find("return 0;"), std::string::npos);
    EXPECT_NE(Output()->Bytes(), Input()->Bytes());
    // The streamed message is built only when the expectation fails, that is, when shown is not
    // empty, so front() is never called on an empty list.
    EXPECT_TRUE(ui_.shown.empty()) << ui_.shown.front().text;
}

TEST_F(MainWindowTest, CommandLinePrintRunsThePrintPreview) {
    const std::string file = Write("a.cpp", kSample);
    // The action "print" is written in lower case here and "Print" elsewhere; both run the preview
    // once.
    auto& w = Start({"X", "print", file});
    EXPECT_EQ(w.printPreviews, 1);
}

TEST_F(MainWindowTest, CommandLineOtherActionRunsTheDefaultExport) {
    // The stored default format decides what "Export" produces: with this value, the save dialog
    // must offer the SVG filter.
    platform::IniFile(DataPath("Options.ini")).WriteInteger("General", "Default Export Format", 7);
    const std::string file = Write("a.cpp", kSample);
    // Queues the answer that the save dialog will return; the page picture is written as that name
    // followed by its page number, so "out/a" gives out/a1.svg.
    ui_.files.push_back(Path("out/a"));
    // Creates the folder that the queued answer points into.
    std::filesystem::create_directories(dir_ / "out");
    Start({"X", "Export", file});
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_EQ(ui_.dialogs[0].filter, "SVG Documents (*.svg)|*.svg|All Files (*.*)|*.*");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "a1.svg"));
}

// Four requests that must neither export nor preview: a missing file loads nothing; an empty file
// loads under "X" but has nothing to export; under "IDE" or an empty first argument, nothing
// loads.
TEST_F(MainWindowTest, CommandLineDoesNothingWithoutAUsableFile) {
    const std::string empty = Write("empty.cpp", "");
    struct Case {
        std::vector<std::string> args;
        bool loads;
    };
    for (const Case& c :
         {Case{{"X", "Export", Path("missing.cpp")}, false}, Case{{"X", "Export", empty}, true},
          Case{{"IDE", "Export", empty}, false}, Case{{"", "Export", empty}, false}}) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        auto& w = Start(c.args);
        EXPECT_TRUE(ui_.dialogs.empty());
        EXPECT_EQ(w.printPreviews, 0);
        // The title changes from the bare one only when a file was loaded.
        EXPECT_EQ(w.windowTitle() != "Lumetra v1.0.0", c.loads);
        window_.reset();
    }
}

TEST_F(MainWindowTest, ALaterStartsCommandLineIsCarriedOutByTheRunningWindow) {
    const std::string file = Write("a.cpp", kSample);
    auto& w = Start();
    // The process id keeps the listening name apart from other test runs on the same machine.
    const QString name = QStringLiteral("lumetra-test-%1").arg(::getpid());
    SingleInstance first(name);
    ASSERT_TRUE(first.Listen());
    // With &w as the context, the connection ends when the window is destroyed, and each received
    // request goes to HandleCommandLine just like a request from the window's own start.
    QObject::connect(&first, &SingleInstance::Received, &w, [&w](const QStringList& args) {
        std::vector<std::string> request;
        for (const QString& a : args) request.push_back(a.toStdString());
        w.HandleCommandLine(request);
    });
    // Qt calls slots in the order they were connected, and the spy is connected after the handler,
    // so by the time the spy records the signal, HandleCommandLine has already run.
    QSignalSpy received(&first, &SingleInstance::Received);
    SingleInstance second(name);
    EXPECT_TRUE(second.HandOver({"X", "Print", QString::fromStdString(file)}));
    // Runs the event loop for up to 3000 ms until the request arrives.
    ASSERT_TRUE(received.wait(3000));
    EXPECT_EQ(received.takeFirst().at(0).toStringList(),
              (QStringList{"X", "Print", QString::fromStdString(file)}));
    EXPECT_EQ(w.printPreviews, 1);
    EXPECT_EQ(Input()->Bytes(), kSample);
}

TEST_F(MainWindowTest, WithNoInstanceRunningHandOverFails) {
    SingleInstance lonely(QStringLiteral("lumetra-test-none-%1").arg(::getpid()));
    // With nobody listening under that name, HandOver must give up within its 200 ms and return
    // false.
    EXPECT_FALSE(lonely.HandOver({"X"}, 200));
}

}  // namespace
}  // namespace lumetra::gui
