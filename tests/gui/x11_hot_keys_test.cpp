// Global hot keys on a real X server (Xvfb): keys grabbed through xcb and
// pressed with xdotool. Run by run_under_xvfb.sh, which skips the test
// when Xvfb or xdotool is missing.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <functional>

#include "gui/system_hot_keys.h"
#include "gui/x11_hot_keys.h"
#include "platform/ini_file.h"
#include "platform/shell.h"
#include "window_fixture.h"

namespace lumetra::gui::testing {

// A function-local static, so one list serves the whole binary. main's shell handler appends to it
// and nothing here clears it.
std::vector<std::string>& ShellOpened() {
    static std::vector<std::string> opened;
    return opened;
}

namespace {

// Every line starts at column 0, so any indentation in the output must come from the formatter.
constexpr const char* kUnindented = "int main() {\nif (1) {\nreturn 0;\n}\n}\n";

// Polls every 20 ms while processing events. Returns false if the condition is still unmet after
// 15 s.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 15000) return false;
        QTest::qWait(20);
    }
    return true;
}

// Runs xdotool synchronously to press the keys on the X server, reporting its stderr on failure. A
// fatal assertion here only leaves this helper, not the calling test.
void XdoKey(const QString& keys) {
    QProcess xdotool;
    xdotool.start("xdotool", {"key", keys});
    ASSERT_TRUE(xdotool.waitForFinished(15000));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
}

class X11HotKeysTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Grabs through xcb only work on the xcb platform, which main forces.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
    // The window with the display's own hot keys.
    TMainForm& StartWithSystemKeys() {
        // Written into Options.ini before the window exists, so the window reads these
        // combinations when it starts.
        platform::IniFile ini(DataPath("Options.ini"));
        ini.WriteString("General", "Indent HotKey", "Ctrl+Shift+F9");
        ini.WriteString("General", "Convert HotKey", "Ctrl+Shift+F10");
        ini.WriteString("General", "Activation HotKey", "Ctrl+Shift+F11");
        // Unlike Start, no hot key service is passed, and the tests below rely on these keys being
        // grabbed on the X server itself.
        systemWindow_ =
            std::make_unique<TMainForm>(TMainForm::Setup{data_.string(), {}, &ui_, nullptr});
        systemWindow_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(systemWindow_.get()));
        Settle();
        return *systemWindow_;
    }
    void TearDown() override {
        // The system window goes first, while the base fixture's members are still alive.
        systemWindow_.reset();
        WindowFixture::TearDown();
    }
    CodeEditor* Editor(const char* name) const {
        return systemWindow_->findChild<CodeEditor*>(name);
    }

    std::unique_ptr<TMainForm> systemWindow_;
};

TEST_F(X11HotKeysTest, IndentHotKeyFromTheKeyboardIndentsTheClipboard) {
    AddFormatter();
    TMainForm& w = StartWithSystemKeys();
    // A nonzero id for each combination shows all three were grabbed.
    ASSERT_NE(w.IndentHotKeyId(), 0);
    ASSERT_NE(w.ConvertHotKeyId(), 0);
    ASSERT_NE(w.ActivationHotKeyId(), 0);
    EXPECT_TRUE(ui_.shown.empty());
    QApplication::clipboard()->setText(kUnindented);
    // Hiding first means the window showing again proves the hot key fired.
    w.hide();
    XdoKey("ctrl+shift+F9");
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    // The input keeps the clipboard text as it was. The output must show the if line indented by
    // four spaces.
    EXPECT_EQ(Editor("DCMemo")->Bytes(), kUnindented);
    EXPECT_NE(Editor("DCMemo1")->Bytes().find("\n    if (1)"), std::string::npos)
        << Editor("DCMemo1")->Bytes();
    EXPECT_TRUE(ui_.shown.empty()) << ui_.shown[0].text;

    // With Num Lock on, the same combination still fires.
    Editor("DCMemo1")->clear();
    // This time the window asks a question, answered No, before the text is replaced.
    ui_.answers = {app::Answer::No};  // the pasted text is not saved
    w.hide();
    // Num Lock is turned on around the press and off again, so the grab must also match that
    // modifier and the later tests start with it off.
    XdoKey("Num_Lock");
    XdoKey("ctrl+shift+F9");
    XdoKey("Num_Lock");
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    EXPECT_NE(Editor("DCMemo1")->Bytes().find("\n    if (1)"), std::string::npos);
}

TEST_F(X11HotKeysTest, ActivationHotKeyOnlyShowsTheWindow) {
    TMainForm& w = StartWithSystemKeys();
    QApplication::clipboard()->setText("int x;");
    w.hide();
    XdoKey("ctrl+shift+F11");
    ASSERT_TRUE(WaitFor([&] { return w.isVisible(); }));
    // The activation key shows the window without pasting the clipboard.
    EXPECT_TRUE(Editor("DCMemo")->document()->isEmpty());
    // A key the window did not register does nothing.
    w.hide();
    XdoKey("ctrl+shift+F8");
    // Nothing is expected to happen, so a fixed wait replaces WaitFor.
    QTest::qWait(300);
    EXPECT_FALSE(w.isVisible());
}

// A combination another client holds cannot be registered: 0, reported once.
TEST_F(X11HotKeysTest, AKeyHeldByAnotherProgramGivesZero) {
    // A separate client on its own X connection grabs Ctrl+Shift+F12 on the root window before the
    // service tries to.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xffc9);  // F12
    ASSERT_NE(codes, nullptr);
    xcb_generic_error_t* error = xcb_request_check(
        other, xcb_grab_key_checked(other, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT,
                                    codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // A checked request: a null error means the grab is already in force.
    ASSERT_EQ(error, nullptr);

    SystemHotKeys system = CreateSystemHotKeys();
    app::IHotKeyService& keys = *system.service;
    // Both attempts give 0, but only one problem is listed, with the modifiers written as
    // Shift+Ctrl.
    EXPECT_EQ(keys.Register("Ctrl+Shift+F12"), 0);
    EXPECT_EQ(keys.Register("Ctrl+Shift+F12"), 0);
    EXPECT_EQ(keys.TakeProblems(),
              std::vector<std::string>{"Shift+Ctrl+F12: held by another program"});
    // Free combinations register once; after Unregister they are free again.
    const std::uint16_t id = keys.Register("Ctrl+Alt+F12");
    EXPECT_NE(id, 0);
    // A combination this service already holds also gives 0.
    EXPECT_EQ(keys.Register("Ctrl+Alt+F12"), 0);
    keys.Unregister(id);
    const std::uint16_t again = keys.Register("Ctrl+Alt+F12");
    EXPECT_NE(again, 0);
    // The fresh id differs from the released one.
    EXPECT_NE(again, id);
    // TakeProblems emptied the list above, and an unknown key name adds nothing to it.
    EXPECT_EQ(keys.Register("Ctrl+$"), 0);  // names no key: nothing to report
    EXPECT_TRUE(keys.TakeProblems().empty());

    // The keycode list is released with free. Disconnecting drops the other client's grab.
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(other);
}

}  // namespace
}  // namespace lumetra::gui::testing

// The platform is set before QApplication chooses one. Shell opens are recorded into ShellOpened
// and reported as successful, not carried out.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    lumetra::platform::SetShellOpenHandler([](const std::string& target) {
        lumetra::gui::testing::ShellOpened().push_back(target);
        return true;
    });
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
