// The Single File tab: open, save, close and paste with their questions,
// the read-only output, edit commands that follow the focus, the focus
// toggle, the panel arrangements and files dropped on the window.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QUrl>

#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using testing::kSample;
using testing::WindowFixture;

// Adds two helpers to WindowFixture that drive the editors as a user would; both use window_, so
// they work only after Start() has created the window.
class SingleFileTest : public WindowFixture {
  protected:
    // Activates the window and waits for it first, because under Qt a widget in an inactive window
    // does not report hasFocus; the closing assertion stops the test if focus did not land. The
    // edit commands follow the focus, so later steps depend on this.
    void Focus(QWidget* w) {
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(w->hasFocus());
    }
    // Sends real key events, so the document records them as user edits (modified flag, undo
    // stack). processEvents lets slots connected to the change run before the caller asserts.
    void Type(QWidget* w, const QString& text) {
        QTest::keyClicks(w, text);
        QApplication::processEvents();
    }
};

// The open dialog's filter is compared as one literal string in "label|patterns|label|patterns"
// form, and the caption takes the form "Lumetra v1.0.0 - [path]".
TEST_F(SingleFileTest, OpenFileLoadsTheChosenFileAndNamesItInTheCaption) {
    const std::string file = Write("src/a.cpp", kSample);
    auto& w = Start();
    ui_.files.push_back(file);
    // The action takes the queued name from ui_.files in place of a real dialog and records a
    // single non-save dialog request.
    Act("OpenFile")->trigger();
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_FALSE(ui_.dialogs[0].save);
    EXPECT_EQ(ui_.dialogs[0].filter,
              "C++ Files (*.cpp;*.h;*.c;*.hpp;*.cxx;*.hxx;*.inc)|*.cpp;*.h;*.c;*.hpp;*.cxx;*.hxx;"
              "*.inc|All Files (*.*)|*.*");
    EXPECT_EQ(Input()->Bytes(), kSample);
    EXPECT_FALSE(Input()->document()->isModified());
    EXPECT_EQ(w.windowTitle(), QString::fromStdString("Lumetra v1.0.0 - [" + file + "]"));
    EXPECT_EQ(w.Logic().CurrentFileName(), file);
}

// The first queued entry, nullopt, plays a cancelled dialog; the second names a file that was
// never written. Neither run loads anything, and the missing file brings no message box either.
TEST_F(SingleFileTest, OpenFileIgnoresCancelAndMissingFiles) {
    auto& w = Start();
    ui_.files.push_back(std::nullopt);
    ui_.files.push_back(Path("gone.cpp"));
    Act("OpenFile")->trigger();
    Act("OpenFile")->trigger();
    EXPECT_TRUE(Input()->document()->isEmpty());
    EXPECT_EQ(w.windowTitle(), "Lumetra v1.0.0");
    EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(SingleFileTest, OpenFileOnlyOnTheSingleFileTab) {
    Start();
    // Index 1 leaves the Single File tab. The handler is called directly rather than through the
    // action, so only the handler's own tab check can keep the dialog from being requested.
    Find<QTabWidget>("cxPageControl")->setCurrentIndex(1);
    window_->OpenFileClick();
    EXPECT_TRUE(ui_.dialogs.empty());
}

TEST_F(SingleFileTest, SaveFileWritesTheOpenFileWithoutAsking) {
    const std::string file = Write("a.cpp", kSample);
    auto& w = Start();
    ASSERT_TRUE(w.Logic().OpenFileNamed(file));
    Focus(Input());
    // After opening, the caret sits at position 0, so the typed "x" lands before the sample; the
    // file therefore reads "x" followed by kSample. A current file that still exists is written
    // without a dialog.
    Type(Input(), "x");
    Act("SaveFile")->trigger();
    EXPECT_TRUE(ui_.dialogs.empty());
    EXPECT_EQ(Read(file), std::string("x") + kSample);
    EXPECT_FALSE(Input()->document()->isModified());
    EXPECT_EQ(w.windowTitle(), QString::fromStdString("Lumetra v1.0.0 - [" + file + "]"));
}

TEST_F(SingleFileTest, AMarkedFileIsShownAsTextAndSavedInItsOwnForm) {
    using namespace std::string_literals;
    // UTF-16 with its mark: "int \u00E9;" and a line end.
    const std::string wide = "\xFF\xFEi\0n\0t\0 \0\xE9\0;\0\n\0"s;
    // The file starts with an FF FE mark followed by UTF-16LE units; the editor shows it decoded,
    // and the stored line holds the same text as UTF-8, with the line end dropped.
    const std::string file = Write("wide.cpp", wide);
    auto& w = Start();
    ui_.files.push_back(file);
    Act("OpenFile")->trigger();
    EXPECT_EQ(Input()->toPlainText(), QString::fromUtf8("int \xC3\xA9;\n"));
    // What the exports walk is the text too.
    EXPECT_EQ(w.Logic().CurrentFileName(), file);
    EXPECT_EQ(Input()->Memo().StoredLine(0), "int \xC3\xA9;");
    Focus(Input());
    // The caret goes to the end, after the decoded line end, so "x" is appended. On save it is
    // written back as UTF-16LE ("x\0"), with the mark kept and nothing else changed.
    Input()->moveCursor(QTextCursor::End);
    Type(Input(), "x");
    Act("SaveFile")->trigger();
    EXPECT_EQ(Read(file), wide + "x\0"s);

    // A text after Close File is a new one: plain UTF-8.
    Act("CloseThisFile")->trigger();
    // After Close File there is no current file, so this save asks for a name; "new.cpp" receives
    // the typed bytes exactly, without a mark.
    Type(Input(), "int b;");
    ui_.files.push_back(Path("new.cpp"));
    Act("SaveFile")->trigger();
    EXPECT_EQ(Read(Path("new.cpp")), "int b;");
}

TEST_F(SingleFileTest, SaveFileAsksWhenTheOpenFileWasDeletedAndAddsCpp) {
    const std::string file = Write("a.cpp", kSample);
    auto& w = Start();
    ASSERT_TRUE(w.Logic().OpenFileNamed(file));
    // Deleting the file makes Save fall back to a save dialog whose filter begins "C++ Documents
    // (". The typed name "copy" has no extension, so ".cpp" is added, while CurrentFileName still
    // returns the deleted path.
    std::filesystem::remove(file);
    ui_.files.push_back(Path("copy"));
    Act("SaveFile")->trigger();
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_TRUE(ui_.dialogs[0].save);
    EXPECT_EQ(ui_.dialogs[0].filter.rfind("C++ Documents (", 0), 0u);
    EXPECT_EQ(Read(Path("copy.cpp")), kSample);
    // The caption still names the open file.
    EXPECT_EQ(w.Logic().CurrentFileName(), file);
}

TEST_F(SingleFileTest, SaveFileReportsAFolderItCannotWrite) {
    Start();
    Input()->setPlainText("int a;\n");
    // No current file, so the name comes from the queue; its folder does not exist, so the write
    // fails and exactly one Error message is recorded.
    ui_.files.push_back(Path("no/such/folder/a.cpp"));
    Act("SaveFile")->trigger();
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].icon, app::MessageIcon::Error);
}

TEST_F(SingleFileTest, CloseFileWithoutChangesAsksNothing) {
    const std::string file = Write("a.cpp", kSample);
    // Closing also deletes this preview file, besides clearing both editors and resetting the
    // caption.
    const std::string preview = Write("~preview.html", "<html></html>");
    auto& w = Start();
    ASSERT_TRUE(w.Logic().OpenFileNamed(file));
    Output()->SetBytes("something");
    Act("CloseThisFile")->trigger();
    EXPECT_TRUE(ui_.asked.empty());
    EXPECT_TRUE(Input()->document()->isEmpty());
    EXPECT_TRUE(Output()->document()->isEmpty());
    EXPECT_EQ(w.windowTitle(), "Lumetra v1.0.0");
    EXPECT_TRUE(w.Logic().CurrentFileName().empty());
    EXPECT_FALSE(std::filesystem::exists(preview));
}

TEST_F(SingleFileTest, CloseFileAsksAboutChanges) {
    const std::string file = Write("a.cpp", kSample);
    struct Case {
        app::Answer answer;
        bool closed;
        std::string saved;
    };
    // Each answer gets a fresh file and window: Cancel keeps the text and the file as written, No
    // clears without writing, and Yes writes "// new" ahead of the sample before clearing.
    for (const Case& c :
         {Case{app::Answer::Cancel, false, kSample}, Case{app::Answer::No, true, kSample},
          Case{app::Answer::Yes, true, std::string("// new") + kSample}}) {
        Write("a.cpp", kSample);
        auto& w = Start();
        ASSERT_TRUE(w.Logic().OpenFileNamed(file));
        Focus(Input());
        Type(Input(), "// new");
        ui_.answers = {c.answer};
        ui_.asked.clear();
        Act("CloseThisFile")->trigger();
        ASSERT_EQ(ui_.asked.size(), 1u);
        EXPECT_EQ(ui_.asked[0].title, "Save this file?");
        EXPECT_EQ(ui_.asked[0].text,
                  "This file has been modified, would you like to save it before?");
        // The save question offers Cancel too, unlike the paste question below.
        EXPECT_TRUE(ui_.askedWithCancel[0]);
        EXPECT_EQ(Input()->document()->isEmpty(), c.closed);
        EXPECT_EQ(Read(file), c.saved);
        // Destroys this window so the next Start() builds a fresh one with empty queues.
        window_.reset();
    }
}

TEST_F(SingleFileTest, YesForATextWithoutFileAsksForAName) {
    auto& w = Start();
    Focus(Input());
    Type(Input(), "int a;");
    ui_.answers = {app::Answer::Yes};
    // With no file, Yes opens a save dialog. Cancelling it aborts the close, so the text stays;
    // the second attempt saves as "kept" + ".cpp".
    ui_.files.push_back(std::nullopt);  // cancelled: nothing is lost
    w.CloseThisFileClick();
    EXPECT_FALSE(Input()->document()->isEmpty());
    ui_.answers = {app::Answer::Yes};
    ui_.files.push_back(Path("kept"));
    w.CloseThisFileClick();
    EXPECT_TRUE(Input()->document()->isEmpty());
    // The bytes typed, with no line end added.
    EXPECT_EQ(Read(Path("kept.cpp")), "int a;");
}

TEST_F(SingleFileTest, PasteFromClipboardIntoAnEmptyEditorAsksNothing) {
    Start();
    QApplication::clipboard()->setText("int pasted;");
    Act("PasteFromClipBoard")->trigger();
    EXPECT_TRUE(ui_.asked.empty());
    EXPECT_EQ(Input()->Bytes(), "int pasted;");
}

// The caret is set between "a" and "b". Answering No to "Clear Content?" inserts the clipboard at
// the caret, giving "aXb". That question has no Cancel.
TEST_F(SingleFileTest, PasteFromClipboardNoInsertsAtTheCaret) {
    Start();
    Input()->setPlainText("ab");
    QTextCursor cursor = Input()->textCursor();
    cursor.setPosition(1);
    Input()->setTextCursor(cursor);
    QApplication::clipboard()->setText("X");
    ui_.answers = {app::Answer::No};
    Act("PasteFromClipBoard")->trigger();
    ASSERT_EQ(ui_.asked.size(), 1u);
    EXPECT_EQ(ui_.asked[0].title, "Clear Content?");
    EXPECT_FALSE(ui_.askedWithCancel[0]);
    EXPECT_EQ(Input()->Bytes(), "aXb");
}

TEST_F(SingleFileTest, PasteFromClipboardYesReplacesTheText) {
    const std::string file = Write("a.cpp", kSample);
    auto& w = Start();
    ASSERT_TRUE(w.Logic().OpenFileNamed(file));
    QApplication::clipboard()->setText("int b;");
    ui_.answers = {app::Answer::Yes};
    Act("PasteFromClipBoard")->trigger();
    // The text was not modified, so only the clear question is asked. Yes replaces the text and
    // drops the file name, which is why the caption loses the path.
    EXPECT_EQ(ui_.asked.size(), 1u);  // not modified: no save question
    EXPECT_EQ(Input()->Bytes(), "int b;");
    EXPECT_EQ(w.windowTitle(), "Lumetra v1.0.0");
}

TEST_F(SingleFileTest, PasteFromClipboardCancelOfTheSaveQuestionKeepsEverything) {
    Start();
    Focus(Input());
    Type(Input(), "typed");
    QApplication::clipboard()->setText("X");
    // Yes answers the clear question and Cancel answers the save question that follows for the
    // typed text; the second answer stops the paste, so "typed" stays.
    ui_.answers = {app::Answer::Yes, app::Answer::Cancel};
    Act("PasteFromClipBoard")->trigger();
    EXPECT_EQ(ui_.asked.size(), 2u);
    EXPECT_EQ(Input()->Bytes(), "typed");
}

TEST_F(SingleFileTest, TheOutputIsReadOnlyWithAMessage) {
    Start();
    Output()->SetBytes("<html>");
    Focus(Output());
    // The typed key, Delete, Undo and Paste each produce the read-only message, hence four entries
    // and unchanged bytes.
    Type(Output(), "a");
    QTest::keyClick(Output(), Qt::Key_Delete);
    window_->UndoClick();
    window_->PasteClick();
    EXPECT_EQ(Output()->Bytes(), "<html>");
    ASSERT_EQ(ui_.shown.size(), 4u);
    EXPECT_EQ(ui_.shown[0].title, "Output is read-only!");
    EXPECT_EQ(ui_.shown[0].icon, app::MessageIcon::Information);
    EXPECT_EQ(ui_.shown[0].text,
              "The Output Panel's editor is read-only.\r\n\r\nThe Lumetra is not an IDE/Editor."
              "\r\n\r\nAfter indenting your code (or converting it to html), you should save it "
              "and then open it in your favorite IDE/editor.");
    // Reading commands work there.
    ui_.shown.clear();
    // Select All and Copy only read, so they work on the output and show nothing.
    window_->SelectAllClick();
    window_->CopyBtnClick();
    EXPECT_EQ(QApplication::clipboard()->text(), "<html>");
    EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(SingleFileTest, EditCommandsFollowTheFocus) {
    Start();
    // With the output focused, every changing command is disabled and every reading one enabled;
    // focusing the input enables all the changing ones.
    const char* changing[] = {"Undo", "Redo", "Cut", "Paste", "Delete", "Replace"};
    const char* reading[] = {"CopyBtn", "SelectAll", "Find", "FindNext"};
    Focus(Output());
    for (const char* name : changing) EXPECT_FALSE(Act(name)->isEnabled()) << name;
    for (const char* name : reading) EXPECT_TRUE(Act(name)->isEnabled()) << name;
    Focus(Input());
    for (const char* name : changing) EXPECT_TRUE(Act(name)->isEnabled()) << name;
}

TEST_F(SingleFileTest, EditCommandsWorkOnTheInput) {
    Start();
    Focus(Input());
    // "abc" is cut to "", pasted back to "abc", undone to "", redone to "abc", then selected and
    // deleted to "".
    Type(Input(), "abc");
    window_->SelectAllClick();
    window_->CutClick();
    EXPECT_EQ(Input()->Bytes(), "");
    window_->PasteClick();
    EXPECT_EQ(Input()->Bytes(), "abc");
    window_->UndoClick();
    EXPECT_EQ(Input()->Bytes(), "");
    window_->RedoClick();
    EXPECT_EQ(Input()->Bytes(), "abc");
    window_->SelectAllClick();
    window_->DeleteClick();
    EXPECT_EQ(Input()->Bytes(), "");
}

TEST_F(SingleFileTest, ToogleFocusMovesBetweenTheEditors) {
    Start();
    Focus(Input());
    // The action name is spelled as the window defines it; each trigger moves focus to the other
    // editor.
    Act("ToogleFocus")->trigger();
    EXPECT_TRUE(Output()->hasFocus());
    Act("ToogleFocus")->trigger();
    EXPECT_TRUE(Input()->hasFocus());
}

TEST_F(SingleFileTest, PanelArrangements) {
    Start();
    auto* splitter = Find<QSplitter>("cxSplitter");
    auto* panel = Find<QWidget>("JzOutput");
    // Split Horizontal stacks the panels, so the splitter is Vertical, and Split Vertical gives
    // Horizontal. The two checks exclude each other, and triggering the checked one again leaves
    // it checked.
    Act("SplitHorizontal")->trigger();
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_TRUE(Act("SplitHorizontal")->isChecked());
    EXPECT_FALSE(Act("SplitVertical")->isChecked());
    Act("SplitVertical")->trigger();
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
    EXPECT_TRUE(Act("SplitVertical")->isChecked());
    EXPECT_FALSE(Act("SplitHorizontal")->isChecked());
    // Split Vertically twice stays down.
    Act("SplitVertical")->trigger();
    EXPECT_TRUE(Act("SplitVertical")->isChecked());

    // This toggles whether the output panel is hidden. The toolbar action at the end sets the same
    // check and hides the panel too.
    Act("MaximizeInputPanel2")->trigger();
    EXPECT_TRUE(panel->isHidden());
    Act("MaximizeInputPanel2")->trigger();
    EXPECT_FALSE(panel->isHidden());
    // The tool bar button flips the same check button.
    Act("MaximizeInputPanel")->trigger();
    EXPECT_TRUE(Act("MaximizeInputPanel2")->isChecked());
    EXPECT_TRUE(panel->isHidden());
}

TEST_F(SingleFileTest, AFileDroppedFromTheFileManagerOpens) {
    const std::string file = Write("dropped.cpp", kSample);
    auto& w = Start();
    QMimeData data;
    // The first URL names a file that does not exist; the drop is still accepted, and the existing
    // file is loaded and becomes the current file.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("missing.cpp"))),
                  QUrl::fromLocalFile(QString::fromStdString(file))});
    // As a drag ends: entering makes the editor the target of the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event must be accepted on the viewport first; otherwise the drop that follows
    // would not be taken by the editor.
    QApplication::sendEvent(Input()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Input()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(Input()->Bytes(), kSample);
    EXPECT_EQ(w.Logic().CurrentFileName(), file);
}

}  // namespace
}  // namespace lumetra::gui
