/*
 * Gives GUI tests a main window that runs on a data folder of its own inside the test's folder.
 * Every question, message and file dialog is answered from queues the test fills in advance, and
 * every hot key registration is recorded instead of reaching the system. SetUp creates the data
 * folder, and AddFormatter, if needed, must run before Start. Start builds a RecordingMainForm
 * over that folder with ui_ and hotKeys_, shows it and lets events run. Find, Act, Input and
 * Output then look up named children, and Close or TearDown destroys the window. Because ui_ and
 * hotKeys_ are fixture members, a test can script answers before Start and inspect what was shown,
 * asked or registered afterwards.
 */
#pragma once
// A main window in a folder of its own with a data folder of its own, its
// questions, messages and file dialogs answered by a script.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/hot_keys.h"
#include "app/user_messages.h"
#include "gui/code_editor.h"
#include "gui/main_window.h"
#include "run_cli.h"
#include "support/folder_test.h"

namespace lumetra::gui::testing {

// What the program asked the shell to open, in order (gui_test_main.cpp).
std::vector<std::string>& ShellOpened();

class ScriptedDialogs final : public app::IUserDialogs {
  public:
    struct FileDialog {
        bool save = false;
        std::string filter;
    };

    void Show(const app::UserMessage& message) override { shown.push_back(message); }
    // Records every question and whether Cancel was offered, then pops the next scripted answer.
    // If the queue is empty, the test fails and the answer is Cancel, so the window can carry on.
    app::Answer Ask(const app::UserMessage& question, bool withCancel) override {
        asked.push_back(question);
        askedWithCancel.push_back(withCancel);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << question.text;
            return app::Answer::Cancel;
        }
        const app::Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> OpenFileName(const std::string& filter) override {
        return Next(false, filter);
    }
    std::optional<std::string> SaveFileName(const std::string& filter) override {
        return Next(true, filter);
    }

    // answers and files are consumed from the front, one per call. shown, asked, askedWithCancel
    // and dialogs only grow, in call order.
    std::deque<app::Answer> answers;
    std::deque<std::optional<std::string>> files;  // nullopt cancels
    std::vector<app::UserMessage> shown;
    std::vector<app::UserMessage> asked;
    std::vector<bool> askedWithCancel;
    std::vector<FileDialog> dialogs;

  private:
    // Records the kind of dialog and its filter before looking at the queue, so a test can check
    // which dialog was asked for even when no reply was queued. An empty queue fails the test and
    // cancels.
    std::optional<std::string> Next(bool save, const std::string& filter) {
        dialogs.push_back({save, filter});
        if (files.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << filter;
            return std::nullopt;
        }
        std::optional<std::string> f = files.front();
        files.pop_front();
        return f;
    }
};

class RecordingHotKeys final : public app::IHotKeyService {
  public:
    // The id is the number of registrations so far, counting from 1, and ids never go back after
    // Unregister. Empty text is still recorded but gets 0. Example: Register("Ctrl+F9"),
    // Register(""), Register("Ctrl+F10") give 1, 0, 3.
    std::uint16_t Register(const std::string& text) override {
        registered.push_back(text);
        return text.empty() ? 0 : static_cast<std::uint16_t>(registered.size());
    }
    void Unregister(std::uint16_t id) override { unregistered.push_back(id); }
    std::vector<std::string> registered;
    std::vector<std::uint16_t> unregistered;
};

// The window with the later parts' entry points recorded.
class RecordingMainForm : public TMainForm {
  public:
    using TMainForm::TMainForm;
    // The overrides below only count or log these entry points, so no preview or export actually
    // runs.
    int printPreviews = 0;
    std::vector<app::ExportType> batches;

  protected:
    void PrintPreviewClick() override { ++printPreviews; }
    void StartBatchExport(app::ExportType type) override { batches.push_back(type); }
};

class WindowFixture : public lumetra::testing::FolderTest {
  protected:
    // dir_ comes from FolderTest. The data folder is filled before any Start reads it.
    void SetUp() override {
        data_ = dir_ / "data";
        lumetra::testing::MakeTestDataFolder(data_);
    }
    // Destroys any window still open while ui_ and hotKeys_ are still in place.
    void TearDown() override { window_.reset(); }

    // The formatter and the shipped configurations, for indentation.
    void AddFormatter() {
        namespace fs = std::filesystem;
        // Copies the formatter and its configuration tree from the build's data folder. copy_file
        // throws if GC.exe is already present, so call this once per test, before Start.
        const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
        fs::copy_file(shipped / "GC.exe", data_ / "GC.exe");
        fs::create_directories(data_ / "config");
        fs::copy(shipped / "config", data_ / "config", fs::copy_options::recursive);
    }

    // Starts the window and lets its first timer tick run.
    RecordingMainForm& Start(std::vector<std::string> args = {}) {
        // The window gets the data folder, its command-line arguments and pointers to the
        // fixture's dialogs and hot keys, which outlive it.
        window_ = std::make_unique<RecordingMainForm>(
            TMainForm::Setup{data_.string(), std::move(args), &ui_, &hotKeys_});
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        Settle();
        return *window_;
    }
    // Five 5 ms waits that process events, about 25 ms in all, so queued timers and posted events
    // get to run.
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(5);
        }
    }
    // Closes the window as the user does: the settings are written.
    void Close() {
        // close() runs the window's own close handling, which writes the settings, before the
        // object is destroyed.
        window_->close();
        window_.reset();
    }

    template <class T>
    T* Find(const char* name) const {
        // findChild searches all descendants by object name. A miss fails the test but still
        // returns null, so callers that dereference will crash.
        T* found = window_->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QAction* Act(const char* name) const { return Find<QAction>(name); }
    // The input editor is the child named DCMemo, the output editor DCMemo1.
    CodeEditor* Input() const { return Find<CodeEditor>("DCMemo"); }
    CodeEditor* Output() const { return Find<CodeEditor>("DCMemo1"); }

    std::string DataPath(const std::string& name) const { return (data_ / name).string(); }
    static std::string Read(const std::string& path) { return lumetra::testing::ReadFile(path); }

    std::filesystem::path data_;
    ScriptedDialogs ui_;
    RecordingHotKeys hotKeys_;
    std::unique_ptr<RecordingMainForm> window_;
};

// A small C program with an include, a comment and an escaped string.
inline const char* const kSample =
    "#include <stdio.h>\n"
    "// A comment\n"
    "int main(void) {\n"
    "    printf(\"hello\\n\");\n"
    "    return 0;\n"
    "}\n";

}  // namespace lumetra::gui::testing
