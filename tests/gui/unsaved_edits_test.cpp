// Nothing typed into the input editor goes without the user's word: closing
// the window in every way, a request from outside to end (a signal), the end
// of the session, and a command line or a later start that loads another
// file all ask Save / Discard / Cancel first, and Cancel keeps the window
// and the edits.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "app/desktop/desktop_commands.h"
#include "app/desktop/main_form.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using testing::kSample;
using testing::WindowFixture;

class UnsavedEditsTest : public WindowFixture {
  protected:
    // Keys typed at the start of the input, as the user types them.
    void TypeIntoInput(const QString& text) {
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        Input()->setFocus(Qt::OtherFocusReason);
        Input()->moveCursor(QTextCursor::Start);
        QTest::keyClicks(Input(), text);
        QApplication::processEvents();
        ASSERT_TRUE(Input()->document()->isModified());
    }
    // The file a.cpp, opened and typed into.
    std::string OpenAndType() {
        const std::string file = Write("a.cpp", kSample);
        EXPECT_TRUE(window_->Logic().OpenFileNamed(file));
        TypeIntoInput("// new");
        return file;
    }
    void ExpectAskedToSave(size_t times = 1) {
        ASSERT_EQ(ui_.asked.size(), times);
        EXPECT_EQ(ui_.asked.back().title, app::kSaveModifiedQuestion.title);
        EXPECT_EQ(ui_.asked.back().text, app::kSaveModifiedQuestion.text);
        EXPECT_TRUE(ui_.askedWithCancel.back());
    }
    bool WaitUntilClosed() {
        return QTest::qWaitFor([this] { return !window_->isVisible(); }, 5000);
    }
};

TEST_F(UnsavedEditsTest, EveryWayOfClosingTheWindowAsksAndCancelKeepsIt) {
    const std::string typed = std::string("// new") + kSample;
    struct Way {
        const char* name;
        std::function<void(TMainForm&)> close;
    } ways[] = {
        {"title bar", [](TMainForm& w) { w.close(); }},
        {"Exit", [](TMainForm& w) { w.findChild<QAction*>("ExitBtn")->trigger(); }},
        {"Alt+X", [](TMainForm& w) { QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier); }},
    };
    struct Answer {
        app::Answer answer;
        bool closes;
        bool saved;
    } answers[] = {{app::Answer::Cancel, false, false},
                   {app::Answer::No, true, false},
                   {app::Answer::Yes, true, true}};
    for (const Way& way : ways) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(static_cast<int>(a.answer)));
            auto& w = Start();
            const std::string file = OpenAndType();
            ui_.asked.clear();
            ui_.askedWithCancel.clear();
            ui_.answers = {a.answer};
            way.close(w);
            QApplication::processEvents();
            ExpectAskedToSave();
            EXPECT_EQ(w.isVisible(), !a.closes);
            EXPECT_EQ(Read(file), a.saved ? typed : kSample);
            if (!a.closes) {
                EXPECT_EQ(Input()->Bytes(), typed);
                EXPECT_TRUE(Input()->document()->isModified());
                // Cancel is no close: the settings of a close are not written.
                EXPECT_FALSE(std::filesystem::exists(data_ / "Properties.ini"));
            } else {
                EXPECT_TRUE(std::filesystem::exists(data_ / "Properties.ini"));
            }
            window_.reset();
            std::filesystem::remove(data_ / "Properties.ini");
        }
    }
}

TEST_F(UnsavedEditsTest, AWindowWithoutEditsClosesWithoutAQuestion) {
    auto& w = Start();
    ASSERT_TRUE(w.Logic().OpenFileNamed(Write("a.cpp", kSample)));
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(ui_.asked.empty());
}

TEST_F(UnsavedEditsTest, YesForATextWithoutFileClosesOnlyOnceItIsSaved) {
    auto& w = Start();
    TypeIntoInput("int typed;");
    // The save dialog cancelled: nothing saved, so nothing closes.
    ui_.answers = {app::Answer::Yes};
    ui_.files.push_back(std::nullopt);
    w.close();
    EXPECT_TRUE(w.isVisible());
    // A folder that cannot be written: the error is shown and the window stays.
    ui_.answers = {app::Answer::Yes};
    ui_.files.push_back(Path("no/such/folder/a.cpp"));
    w.close();
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].icon, app::MessageIcon::Error);
    ui_.answers = {app::Answer::Yes};
    ui_.files.push_back(Path("kept"));
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Read(Path("kept.cpp")), "int typed;");
}

TEST_F(UnsavedEditsTest, ACommandLineOrALaterStartAsksBeforeLoadingAnotherFile) {
    const std::string other = Write("b.cpp", "int b;\n");
    struct Case {
        app::Answer answer;
        bool loads;
    } cases[] = {{app::Answer::Cancel, false}, {app::Answer::No, true}, {app::Answer::Yes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        auto& w = Start();
        const std::string file = OpenAndType();
        ui_.answers = {c.answer};
        // What a later start hands over; the print preview is its action.
        w.HandleCommandLine({"X", "Print", other});
        ExpectAskedToSave();
        EXPECT_EQ(w.printPreviews, c.loads ? 1 : 0);
        EXPECT_EQ(w.Logic().CurrentFileName(), c.loads ? other : file);
        EXPECT_EQ(Input()->Bytes(), c.loads ? "int b;\n" : std::string("// new") + kSample);
        EXPECT_EQ(Read(file), c.answer == app::Answer::Yes ? std::string("// new") + kSample
                                                           : std::string(kSample));
        window_.reset();
        ui_.asked.clear();
        ui_.askedWithCancel.clear();
    }
}

TEST_F(UnsavedEditsTest, OpeningAnotherFileAsks) {
    auto& w = Start();
    const std::string file = OpenAndType();
    const std::string other = Write("b.cpp", "int b;\n");
    // "Open with" from a file manager: the file alone.
    ui_.answers = {app::Answer::Cancel};
    w.HandleCommandLine({other});
    ui_.answers = {app::Answer::Cancel};
    ui_.files.push_back(other);
    Act("OpenFile")->trigger();
    ExpectAskedToSave(2);
    EXPECT_EQ(w.Logic().CurrentFileName(), file);
    EXPECT_TRUE(Input()->document()->isModified());
    ui_.answers = {app::Answer::No};
    ui_.files.push_back(other);
    Act("OpenFile")->trigger();
    EXPECT_EQ(w.Logic().CurrentFileName(), other);
    EXPECT_EQ(Read(file), kSample);
}

// ---- a request from outside to end (SIGTERM, SIGHUP, SIGINT) -------------------

TEST_F(UnsavedEditsTest, ARequestToEndClosesAsTheWindowDoes) {
    auto& w = Start();
    w.CloseWhenPossible();
    EXPECT_TRUE(WaitUntilClosed());
    EXPECT_TRUE(ui_.asked.empty());
    EXPECT_TRUE(std::filesystem::exists(data_ / "Properties.ini"));
}

TEST_F(UnsavedEditsTest, ARequestToEndAsksAboutEditsAndCancelKeepsRunning) {
    auto& w = Start();
    const std::string file = OpenAndType();
    ui_.answers = {app::Answer::Cancel};
    w.CloseWhenPossible();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !ui_.asked.empty(); }, 5000));
    Settle();
    ExpectAskedToSave();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Input()->document()->isModified());
    // A second request asks again; No lets the edits go.
    ui_.answers = {app::Answer::No};
    w.CloseWhenPossible();
    EXPECT_TRUE(WaitUntilClosed());
    ExpectAskedToSave(2);
    EXPECT_EQ(Read(file), kSample);
}

TEST_F(UnsavedEditsTest, ARequestToEndCancelsAnOpenDialogFirst) {
    auto& w = Start();
    OpenAndType();
    ui_.answers = {app::Answer::Cancel};
    int result = -1;
    QTimer::singleShot(0, &w, [&] {
        QDialog dialog(&w);
        dialog.setModal(true);
        QTimer::singleShot(20, &w, [&w] { w.CloseWhenPossible(); });
        result = dialog.exec();
    });
    ASSERT_TRUE(QTest::qWaitFor([this] { return !ui_.asked.empty(); }, 5000));
    EXPECT_EQ(result, QDialog::Rejected);
    ExpectAskedToSave();
    EXPECT_TRUE(w.isVisible());
}

// ---- the end of the session ------------------------------------------------------

TEST_F(UnsavedEditsTest, TheSessionEndsOnlyWithTheUsersWord) {
    auto& w = Start();
    OpenAndType();
    ui_.answers = {app::Answer::Cancel};
    EXPECT_FALSE(w.SessionMayEnd(true));
    ExpectAskedToSave();
    EXPECT_TRUE(w.isVisible());
    ui_.answers = {app::Answer::No};
    EXPECT_TRUE(w.SessionMayEnd(true));
    // The close that ends the session does not ask a second time...
    EXPECT_TRUE(w.SessionMayEnd(true));
    ExpectAskedToSave(2);
    // ...unless something was typed since.
    TypeIntoInput("x");
    ui_.answers = {app::Answer::No};
    w.close();
    ExpectAskedToSave(3);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(UnsavedEditsTest, WithoutLeaveToAskTheSessionKeepsTheEditsInANewFile) {
    // A file with a byte-order mark: the copy is in the file's own form.
    const std::string file = Write("src/a.cpp", "\xEF\xBB\xBFint a;\n");
    Write("src/a.cpp.unsaved", "someone's");
    auto& w = Start();
    ASSERT_TRUE(w.Logic().OpenFileNamed(file));
    TypeIntoInput("// new ");
    EXPECT_TRUE(w.SessionMayEnd(false));
    EXPECT_TRUE(ui_.asked.empty());
    EXPECT_EQ(Read(Path("src/a.cpp.unsaved")), "someone's");
    EXPECT_EQ(Read(Path("src/a.cpp.unsaved-2")), "\xEF\xBB\xBF// new int a;\n");
    EXPECT_EQ(Read(file), "\xEF\xBB\xBFint a;\n");
    // Kept: the close that follows does not ask.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(ui_.asked.empty());
}

TEST_F(UnsavedEditsTest, WithoutLeaveToAskAndNoFolderBesideItTheCopyGoesHome) {
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    std::filesystem::create_directories(dir_ / "home");
    ::setenv("HOME", Path("home").c_str(), 1);
    auto& w = Start();
    ASSERT_TRUE(w.Logic().OpenFileNamed(Write("gone/a.cpp", kSample)));
    TypeIntoInput("// new");
    std::filesystem::remove_all(dir_ / "gone");
    EXPECT_TRUE(w.SessionMayEnd(false));
    EXPECT_EQ(Read(Path("home/a.cpp.unsaved")), std::string("// new") + kSample);
    if (oldHome != nullptr) {
        ::setenv("HOME", savedHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

}  // namespace
}  // namespace lumetra::gui
