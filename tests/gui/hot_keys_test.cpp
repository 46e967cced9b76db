// The global hot keys' actions, the tray icon's rules and the Help menu.

#include <QClipboard>
#include <QDate>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextDocument>
#include <utility>

#include "app/desktop/desktop_commands.h"
#include "app/desktop/help_commands.h"
#include "app/desktop/tray_state.h"
#include "app/indent/formatter_config.h"
#include "platform/ini_file.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using testing::kSample;
using testing::ShellOpened;

// The nested blocks have no indentation, so formatted output shows "    if (1)" after a newline.
constexpr const char* kUnindented = "int main() {\nif (1) {\nreturn 0;\n}\n}\n";

// A service whose registrations fail for chosen texts and that hands out
// presses on request.
class FakeHotKeys final : public app::IHotKeyService {
  public:
    // Only the text equal to refused fails, returning 0 and queueing a problem message; the others
    // get ids 1, 2, 3… in order of registration.
    std::uint16_t Register(const std::string& text) override {
        if (text == refused) {
            problems.push_back(text + ": held by another program");
            return 0;
        }
        return ++lastId;
    }
    // Records each released id so a test can compare the list after the window is gone.
    void Unregister(std::uint16_t id) override { unregistered.push_back(id); }
    void SetPressedHandler(PressedHandler h) override { handler = std::move(h); }
    // Empties the queue as it hands it over, so each call returns only problems recorded since the
    // last one.
    std::vector<std::string> TakeProblems() override { return std::exchange(problems, {}); }

    std::string refused;
    std::uint16_t lastId = 0;
    std::vector<std::uint16_t> unregistered;
    std::vector<std::string> problems;
    // Holds the window's press callback; the last test expects it empty once the window is
    // destroyed.
    PressedHandler handler;
};

class HotKeysTest : public testing::WindowFixture {
  protected:
    // Hides the window to where a hot key must bring it back from.
    void Press(std::uint16_t id) {
        // The window is hidden first so that isVisible afterwards proves the press brought it
        // back.
        window_->hide();
        window_->HotKeyManagerHotKeyPressed(0, id);
    }
};

TEST_F(HotKeysTest, IndentHotKeyIndentsTheClipboardAndShowsTheWindow) {
    AddFormatter();
    auto& w = Start();
    QApplication::clipboard()->setText(kUnindented);
    Press(w.IndentHotKeyId());
    EXPECT_TRUE(ui_.asked.empty());
    // The first message's text is streamed only when the check fails, that is when a message
    // exists.
    EXPECT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;
    // The clipboard text goes into the input unchanged; only the output is indented.
    EXPECT_EQ(Input()->Bytes(), kUnindented);
    EXPECT_NE(Output()->Bytes().find("\n    if (1)"), std::string::npos) << Output()->Bytes();
    EXPECT_TRUE(w.isVisible());
}

TEST_F(HotKeysTest, ConvertHotKeyConvertsTheClipboardWithTheDefaultFormat) {
    auto& w = Start();
    // The opened file is unmodified, so replacing it asks no save question.
    ASSERT_TRUE(w.Logic().OpenFileNamed(Write("a.cpp", "int old;\n")));
    QApplication::clipboard()->setText(kSample);
    Press(w.ConvertHotKeyId());
    // The file was closed (it was not modified: no question) and replaced.
    EXPECT_TRUE(ui_.asked.empty());
    // A title with no file name shows the opened file was closed.
    EXPECT_EQ(w.windowTitle(), "Lumetra v1.0.0");
    EXPECT_EQ(Input()->Bytes(), kSample);
    EXPECT_NE(Output()->Bytes().find("printf"), std::string::npos);
    EXPECT_NE(Output()->Bytes().find("<html"), std::string::npos);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(HotKeysTest, ConvertHotKeyWithAnEmptyClipboardDoesNothingButShow) {
    auto& w = Start();
    // An empty clipboard gives the Convert action nothing to load or convert.
    QApplication::clipboard()->clear();
    Press(w.ConvertHotKeyId());
    EXPECT_TRUE(Input()->document()->isEmpty());
    EXPECT_TRUE(Output()->document()->isEmpty());
    EXPECT_TRUE(ui_.shown.empty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(HotKeysTest, ActivationHotKeyOnlyShowsTheWindow) {
    auto& w = Start();
    ASSERT_TRUE(w.Logic().OpenFileNamed(Write("a.cpp", kSample)));
    QApplication::clipboard()->setText("int other;");
    // The Activation key neither pastes the clipboard nor converts the open file.
    Press(w.ActivationHotKeyId());
    EXPECT_EQ(Input()->Bytes(), kSample);
    EXPECT_TRUE(Output()->document()->isEmpty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(HotKeysTest, CancelOfTheSaveQuestionStillReplacesTheTextUndoably) {
    AddFormatter();
    auto& w = Start();
    ASSERT_TRUE(w.Logic().OpenFileNamed(Write("a.cpp", "int kept;\n")));
    Input()->moveCursor(QTextCursor::End);
    Input()->insertPlainText("int typed;\n");
    QApplication::clipboard()->setText(kUnindented);
    // Supplies one Cancel answer, for the save question the modified file raises.
    ui_.answers = {app::Answer::Cancel};
    Press(w.IndentHotKeyId());
    ASSERT_EQ(ui_.asked.size(), 1u);
    EXPECT_EQ(ui_.asked[0].title, app::kSaveModifiedQuestion.title);
    EXPECT_EQ(Input()->Bytes(), kUnindented);
    EXPECT_NE(Output()->Bytes().find("\n    if (1)"), std::string::npos);
    // The file stays open and unsaved; the replacement can be undone.
    EXPECT_EQ(Read(Path("a.cpp")), "int kept;\n");
    EXPECT_NE(w.windowTitle().toStdString().find("a.cpp"), std::string::npos);
    // Undoes one step at a time until the typed text is back; when undo runs out, the loop stops
    // and the check below fails instead.
    while (Input()->document()->isUndoAvailable() &&
           Input()->Bytes() != "int kept;\nint typed;\n") {
        Input()->undo();
    }
    EXPECT_EQ(Input()->Bytes(), "int kept;\nint typed;\n");
}

TEST_F(HotKeysTest, IndentHotKeyOnTheMultipleFilesTabIndentsTheList) {
    AddFormatter();
    auto& w = Start();
    const std::string a = Write("list/a.cpp", kUnindented);
    w.AddFilesToList({a});
    // Page 1 is the file list, so the Indent key indents the listed files, keeping each original
    // as a .bak copy.
    Find<QTabWidget>("cxPageControl")->setCurrentIndex(1);
    QApplication::clipboard()->setText("int pasted;");
    Press(w.IndentHotKeyId());
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].text, app::kIndentDone.text);
    EXPECT_EQ(Read(a + ".bak"), kUnindented);
    EXPECT_NE(Read(a).find("    if (1)"), std::string::npos);
    // The clipboard is still pasted into the input, unindented.
    EXPECT_EQ(Input()->Bytes(), "int pasted;");
    EXPECT_TRUE(w.isVisible());
}

TEST_F(HotKeysTest, UnknownIdentifiersAndZeroDoNothing) {
    auto& w = Start();
    QApplication::clipboard()->setText("int x;");
    // 0 is the id a failed registration leaves and 999 is never handed out; neither press shows
    // the window.
    for (const std::uint16_t id : {std::uint16_t{0}, std::uint16_t{999}}) {
        Press(id);
        EXPECT_FALSE(w.isVisible()) << id;
    }
    EXPECT_TRUE(Input()->document()->isEmpty());
}

// A failed registration leaves its identifier 0, so no press can reach the
// action; the user hears once which combination is missing.
TEST_F(HotKeysTest, FailedRegistrationLeavesZeroAndIsReportedOnce) {
    FakeHotKeys keys;
    keys.refused = "Alt+*";  // the Convert hot key's default
    {
        // The window registers its keys through the fake service, so Convert gets 0 while the
        // other two get ids.
        TMainForm w(TMainForm::Setup{data_.string(), {}, &ui_, &keys});
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        Settle();
        EXPECT_NE(w.ActivationHotKeyId(), 0);
        EXPECT_NE(w.IndentHotKeyId(), 0);
        EXPECT_EQ(w.ConvertHotKeyId(), 0);
        ASSERT_EQ(ui_.shown.size(), 1u);
        EXPECT_EQ(ui_.shown[0].title, "Hot Keys");
        EXPECT_NE(ui_.shown[0].text.find("Alt+*: held by another program"), std::string::npos);
        // Reporting again shows nothing new, because TakeProblems already emptied the queue.
        w.ReportHotKeyProblems();
        EXPECT_EQ(ui_.shown.size(), 1u);

        // Presses arrive through the service's handler.
        ASSERT_TRUE(keys.handler);
        QApplication::clipboard()->setText("int x;");
        w.hide();
        // A press through the service's handler is handled like HotKeyManagerHotKeyPressed: the
        // window shows and the clipboard is left alone.
        keys.handler(0, w.ActivationHotKeyId());
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.findChild<CodeEditor*>("DCMemo")->document()->isEmpty());
    }
    // The window's hot keys end with it.
    EXPECT_FALSE(keys.handler);
    // Ids 1 and 2 are those handed to the two successful registrations; the refused key got none,
    // so nothing else is released.
    EXPECT_EQ(keys.unregistered, (std::vector<std::uint16_t>{1, 2}));
}

// ---- the tray ------------------------------------------------------------------

using Tray = app::TrayState;

TEST(TrayState, FollowsTheWindowToTheTrayAndBack) {
    // The constructor flag tells whether a tray exists; each call returns the icon and window
    // changes to make, and an empty Effect when nothing changes.
    Tray tray(true);
    EXPECT_EQ(tray.MinimizeToTray(), (Tray::Effect{Tray::Icon::Show, Tray::Window::Hide}));
    EXPECT_TRUE(tray.IconVisible());
    EXPECT_TRUE(tray.WindowHidden());
    EXPECT_EQ(tray.MinimizeToTray(), Tray::Effect{});  // there already
    EXPECT_EQ(tray.IconClicked(), (Tray::Effect{Tray::Icon::Hide, Tray::Window::Show}));
    EXPECT_FALSE(tray.IconVisible());
    EXPECT_FALSE(tray.WindowHidden());
    EXPECT_EQ(tray.IconClicked(), Tray::Effect{});  // no icon to click
    // Minimising goes to the tray as well.
    EXPECT_EQ(tray.Minimized(), (Tray::Effect{Tray::Icon::Show, Tray::Window::Hide}));
}

TEST(TrayState, AHotKeyShowsTheWindowAndLeavesTheIcon) {
    Tray tray(true);
    tray.MinimizeToTray();
    // Showing the window by hot key keeps the icon, so hiding again needs no icon change.
    EXPECT_EQ(tray.ShowWindow(), (Tray::Effect{Tray::Icon::Keep, Tray::Window::Show}));
    EXPECT_TRUE(tray.IconVisible());
    EXPECT_FALSE(tray.WindowHidden());
    // Hidden again: the icon is there already.
    EXPECT_EQ(tray.MinimizeToTray(), (Tray::Effect{Tray::Icon::Keep, Tray::Window::Hide}));
    EXPECT_EQ(tray.IconClicked(), (Tray::Effect{Tray::Icon::Hide, Tray::Window::Show}));
}

TEST(TrayState, WithoutATrayTheWindowIsMinimisedNormally) {
    // Without a tray, MinimizeToTray falls back to a plain minimise and the icon never appears;
    // Minimized then asks for nothing.
    Tray tray(false);
    EXPECT_EQ(tray.MinimizeToTray(), (Tray::Effect{Tray::Icon::Keep, Tray::Window::Minimize}));
    EXPECT_EQ(tray.Minimized(), Tray::Effect{});
    EXPECT_FALSE(tray.IconVisible());
    EXPECT_FALSE(tray.WindowHidden());
    EXPECT_EQ(tray.ShowWindow(), (Tray::Effect{Tray::Icon::Keep, Tray::Window::Show}));
}

// The offscreen platform has no tray: Esc minimises, a hot key restores.
TEST_F(HotKeysTest, MinimizeToSystemTrayWithoutATrayMinimises) {
    auto& w = Start();
    // The offscreen platform has no tray, so this takes the fallback path.
    ASSERT_FALSE(w.Tray().TrayAvailable());
    QAction* minimize = Act("MinimizeToSystemTray");
    EXPECT_EQ(minimize->shortcut(), QKeySequence(Qt::Key_Escape));
    minimize->trigger();
    Settle();
    EXPECT_TRUE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(Find<QSystemTrayIcon>("CoolTrayIcon")->isVisible());
    // The activation press restores the minimised window.
    w.HotKeyManagerHotKeyPressed(0, w.ActivationHotKeyId());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());
}

// ---- the Help menu -------------------------------------------------------------

TEST_F(HotKeysTest, HelpCommandsOpenTheProductPagesAndMail) {
    Start();
    // Clears earlier records so only these three commands are compared.
    ShellOpened().clear();
    Act("HomePage")->trigger();
    Act("CheckForUpdates")->trigger();
    Act("TechnicalSupport")->trigger();
    // Home Page and Check for Updates both open the home page; Technical Support opens a mailto
    // link to the default address.
    EXPECT_EQ(ShellOpened(),
              (std::vector<std::string>{app::kDefaultHomePage, app::kDefaultHomePage,
                                        std::string("mailto:") + app::kDefaultSupportAddress}));
    EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(HotKeysTest, HelpAddressesComeFromTheSettingsWhenSafe) {
    struct Case {
        const char* page;
        const char* address;
        std::string expectedPage;
        std::string expectedLink;
    };
    const std::string defaultLink = std::string("mailto:") + app::kDefaultSupportAddress;
    // The first two cases keep their values, the scheme matching in either case; the rest fall
    // back: a file URL, a bare path, a URL with no host or with a space, an address carrying a
    // query or an encoded line break, one with no local part or two @ signs, and empty text.
    const Case cases[] = {
        {"https://code.example.net/lumetra", "help@example.net", "https://code.example.net/lumetra",
         "mailto:help@example.net"},
        {"HTTP://example.net/", "a.b+c@example.net", "HTTP://example.net/",
         "mailto:a.b+c@example.net"},
        // Anything the desktop's opener would run or open locally, and
        // links that carry more than an address, fall back to the defaults.
        {"file:///etc/passwd", "help@example.net?body=x", app::kDefaultHomePage, defaultLink},
        {"/usr/bin/xterm", "help@example.net%0ABcc:x", app::kDefaultHomePage, defaultLink},
        {"https://", "@example.net", app::kDefaultHomePage, defaultLink},
        {"https://a b/", "a@b@c", app::kDefaultHomePage, defaultLink},
        {"", "", app::kDefaultHomePage, defaultLink},
    };
    for (const Case& c : cases) {
        // The ini file is opened again each round, and both helpers read the settings at every
        // call.
        platform::IniFile ini(DataPath("Options.ini"));
        ini.WriteString("Help", "Home Page", c.page);
        ini.WriteString("Help", "Support Address", c.address);
        EXPECT_EQ(app::HomePageAddress(data_.string()), c.expectedPage) << c.page;
        EXPECT_EQ(app::SupportMailLink(data_.string()), c.expectedLink) << c.address;
    }
}

TEST_F(HotKeysTest, AboutShowsTheVersionAndANoticeEndingThisYear) {
    Start();
    Act("AboutBtn")->trigger();
    ASSERT_EQ(ui_.shown.size(), 1u);
    const app::UserMessage& about = ui_.shown[0];
    EXPECT_EQ(about.icon, app::MessageIcon::Information);
    EXPECT_EQ(about.title, "About");
    const std::string year = std::to_string(QDate::currentDate().year());
    // rfind at position 0 equal to 0 checks the text starts with the version line and a blank
    // line.
    EXPECT_EQ(about.text.rfind("Lumetra v1.0.0\n\n", 0), 0u) << about.text;
    // 16 is the length of "Lumetra v1.0.0\n\n" (14 characters plus two newlines), so no later
    // newline means a one-line notice.
    EXPECT_EQ(about.text.find('\n', 16), std::string::npos) << "one line of notice";
    // "-YEAR " finds the current year as the end of the range.
    EXPECT_NE(about.text.find("-" + year + " "), std::string::npos) << about.text;
}

TEST(AboutMessage, TheYearsRunToTheGivenYear) {
    // The range starts at 2024; for 1999 the end is raised to 2024 as well.
    EXPECT_EQ(app::AboutMessage("2.1.0", 2031).text,
              "Lumetra v2.1.0\n\nCopyright (C) 2024-2031 the Lumetra developers.");
    // A clock set before the first year gives no backwards range.
    EXPECT_EQ(app::AboutMessage("1.0.0", 1999).text,
              "Lumetra v1.0.0\n\nCopyright (C) 2024-2024 the Lumetra developers.");
}

// ---- the desktop entry ------------------------------------------------------------

// "Open with" starts the program with the file alone: it is opened, not
// converted; a second start passes it to the running window the same way.
TEST_F(HotKeysTest, AFileAloneOnTheCommandLineIsOpened) {
    const std::string file = Write("open me.cpp", kSample);
    // A lone existing file on the command line opens it in the input without converting it.
    auto& w = Start({file});
    EXPECT_EQ(Input()->Bytes(), kSample);
    EXPECT_TRUE(Output()->document()->isEmpty());
    EXPECT_TRUE(ui_.shown.empty());
    const std::string other = Write("other.cpp", "int other;\n");
    w.hide();
    // A second start hands its arguments to the running window, which opens the file and shows
    // itself.
    w.HandleCommandLine({other});
    EXPECT_EQ(Input()->Bytes(), "int other;\n");
    EXPECT_TRUE(w.isVisible());
    // A lone word that names no file is still no request.
    w.HandleCommandLine({Path("missing.cpp")});
    EXPECT_EQ(Input()->Bytes(), "int other;\n");
    EXPECT_TRUE(ui_.shown.empty());
}

}  // namespace
}  // namespace lumetra::gui
