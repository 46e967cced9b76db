// The Multiple Files tab: the list, its commands and drops, and the batch
// export behind its progress dialog.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <functional>

#include "app/indent/formatter_config.h"
#include "app/settings.h"
#include "engine/dialogs.h"
#include "gui/wait_dialog.h"
#include "window_fixture.h"

namespace lumetra::gui {
namespace {

using lumetra::testing::RunProgram;
using testing::kSample;
using testing::RecordingMainForm;
using testing::ShellOpened;
using testing::WindowFixture;

// The window with the real batch export (the fixture's records it).
class BatchMainForm final : public RecordingMainForm {
  public:
    using RecordingMainForm::RecordingMainForm;

  protected:
    // The qualified call skips RecordingMainForm's override and runs TMainForm's own batch, so
    // files are really written.
    void StartBatchExport(app::ExportType type) override { TMainForm::StartBatchExport(type); }
};

class MultipleFilesTest : public WindowFixture {
  protected:
    // Builds a BatchMainForm rather than the fixture's window, then switches to the second tab,
    // where the list commands are the live ones.
    TMainForm& StartMultiple() {
        window_ =
            std::make_unique<BatchMainForm>(TMainForm::Setup{data_.string(), {}, &ui_, &hotKeys_});
        window_->show();
        // EXPECT, because an ASSERT cannot stand in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        Settle();
        Find<QTabWidget>("cxPageControl")->setCurrentIndex(1);
        return *window_;
    }
    QListWidget* List() const { return Find<QListWidget>("ListBox"); }
    // Writes FOLDER/f1.cpp ... fCOUNT.cpp (the text of each from its number)
    // and lists them.
    void ListSources(const std::string& folder, int count,
                     const std::function<std::string(int)>& text) {
        // For folder "setup", count 3 and text(i), this writes setup/f1.cpp, f2.cpp and f3.cpp,
        // then lists them all in one call.
        std::vector<std::string> files;
        for (int i = 1; i <= count; ++i)
            files.push_back(Write(folder + "/f" + std::to_string(i) + ".cpp", text(i)));
        window_->AddFilesToList(files);
    }
    // Calls `done` with the batch dialog and the entry's position each time
    // the next batch has written an entry.
    void OnFileDone(std::function<void(TWaitDlg&, int)> done) {
        // The timer fires on every pass of the event loop; triggering the export runs that loop,
        // so the wait dialog is found soon after the batch creates it.
        watch_.setInterval(0);
        // Drops the handler from any earlier call, so only the latest done is connected.
        QObject::disconnect(&watch_, nullptr, nullptr, nullptr);
        QObject::connect(&watch_, &QTimer::timeout, [this, done = std::move(done)] {
            auto* wait = window_->findChild<TWaitDlg*>();
            if (wait == nullptr) return;
            // Stops polling once the dialog exists, so FileDone is connected only once.
            watch_.stop();
            // With the dialog as the context, the connection ends when the dialog is destroyed.
            QObject::connect(wait, &TWaitDlg::FileDone, wait,
                             [wait, done](int position) { done(*wait, position); });
        });
        watch_.start();
    }
    QTimer watch_;
    // The list's item texts, top to bottom.
    std::vector<std::string> Shown() const {
        std::vector<std::string> shown;
        for (int i = 0; i < List()->count(); ++i)
            shown.push_back(List()->item(i)->text().toStdString());
        return shown;
    }
    // As a drag arrives: entering first (which makes the list the drop's
    // target), then the drop.
    void Drop(QMimeData* mime) {
        QWidget* target = List()->viewport();
        // All three actions are offered, so the check that follows shows that the list itself
        // picks the copy.
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(QPoint(5, 5), actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // An ASSERT in a void helper returns only from Drop; the calling test goes on.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }
};

TEST_F(MultipleFilesTest, AddsThroughTheDialogSkippingRejectedAndDuplicatesIgnoringCase) {
    TMainForm& w = StartMultiple();
    const std::string a = Write("src/Main.cpp", kSample);
    const std::string txt = Write("src/notes.txt", "text");
    EXPECT_FALSE(w.ProjectModified());
    // Three answers for three dialogs: a source is added, a .txt file is refused, and nullopt
    // stands for a cancelled dialog that adds nothing.
    ui_.files = {a, txt, std::nullopt};
    for (int i = 0; i < 3; ++i) Act("AddFile")->trigger();
    EXPECT_EQ(ui_.dialogs.size(), 3u);
    EXPECT_EQ(ui_.dialogs[0].filter, std::string(app::kCppFilesFilter));
    EXPECT_FALSE(ui_.dialogs[0].save);
    EXPECT_EQ(Shown(), std::vector<std::string>{a});
    // The refused .txt file is skipped without any message.
    EXPECT_TRUE(ui_.shown.empty());
    EXPECT_TRUE(w.ProjectModified());

    std::string upper = a;
    // Replaces the last 8 characters, "Main.cpp", with "MAIN.CPP"; a path that differs only in
    // case counts as a duplicate and is skipped.
    upper.replace(upper.size() - 8, 8, "MAIN.CPP");
    // Padding spaces are trimmed before the path is listed, and the empty string adds nothing.
    w.AddFilesToList({upper, "  " + Path("src/b.h") + "  ", ""});
    EXPECT_EQ(Shown(), (std::vector<std::string>{a, Path("src/b.h")}));
}

TEST_F(MultipleFilesTest, DeletesTheSelectedEntriesAfterAsking) {
    TMainForm& w = StartMultiple();
    // These paths need not exist for the list to take them.
    w.AddFilesToList({"/p/a.c", "/p/b.c", "/p/c.c", "/p/d.c"});
    Act("DeleteFileBtn")->trigger();  // nothing selected: no question
    EXPECT_TRUE(ui_.asked.empty());

    List()->item(0)->setSelected(true);
    List()->item(2)->setSelected(true);
    // The first delete is answered No and leaves all four entries; the second is answered Yes and
    // removes entries 0 and 2, which leaves b.c and d.c.
    ui_.answers = {app::Answer::No, app::Answer::Yes};
    Act("DeleteFileBtn")->trigger();
    EXPECT_EQ(Shown().size(), 4u);
    Act("DeleteFileBtn")->trigger();
    ASSERT_EQ(ui_.asked.size(), 2u);
    EXPECT_EQ(ui_.asked[0].title, "Are you sure ?");
    EXPECT_EQ(ui_.asked[0].text, "Are you sure to delete the selected items ?");
    EXPECT_EQ(ui_.asked[0].icon, app::MessageIcon::Question);
    // The question offers Yes and No only, with no Cancel.
    EXPECT_FALSE(ui_.askedWithCancel[0]);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"/p/b.c", "/p/d.c"}));
    EXPECT_EQ(w.ListedFiles(), Shown());
}

TEST_F(MultipleFilesTest, EditSelectedItemOpensAnExistingFileOnly) {
    TMainForm& w = StartMultiple();
    const std::string a = Write("a.cpp", kSample);
    w.AddFilesToList({a, Path("gone.cpp")});
    // ShellOpened is a shared record, so it is emptied first to keep earlier opens from counting.
    ShellOpened().clear();
    Act("EditSelectedItem")->trigger();  // nothing selected
    List()->setCurrentRow(1);
    Act("EditSelectedItem")->trigger();  // missing file
    EXPECT_TRUE(ShellOpened().empty());
    List()->setCurrentRow(0);
    Act("EditSelectedItem")->trigger();
    EXPECT_EQ(ShellOpened(), std::vector<std::string>{a});
}

TEST_F(MultipleFilesTest, DropsFromTheFileManagerListSourcesOnly) {
    TMainForm& w = StartMultiple();
    const std::string a = Write("drop/a.cpp", kSample);
    const std::string txt = Write("drop/a.txt", "x");
    // A folder whose name ends in .c must still be refused, so the check cannot rest on the name
    // alone.
    std::filesystem::create_directories(Path("drop/folder.c"));
    // Drop's events do not take the mime data over; the test deletes it at the end.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                   QUrl::fromLocalFile(QString::fromStdString(txt)),
                   QUrl::fromLocalFile(QString::fromStdString(Path("drop/folder.c"))),
                   QUrl::fromLocalFile(QString::fromStdString(Path("drop")))});
    Drop(mime);
    // Of the four dropped paths (a source, a .txt file and two folders), only the source is
    // listed.
    EXPECT_EQ(Shown(), std::vector<std::string>{a});
    EXPECT_TRUE(w.ProjectModified());
    delete mime;
}

TEST_F(MultipleFilesTest, TheFileListShowsSourcesAndDragsItsSelectionSorted) {
    TMainForm& w = StartMultiple();
    for (const char* name :
         {"e.hpp", "a.c", "b.cpp", "notes.txt", "d.h", "f.inc", "g.cxx", "h.hxx"}) {
        Write(std::string("browse/") + name, "int x;\n");
    }
    std::filesystem::create_directories(Path("browse/sub"));
    // The view shows only sources: notes.txt and the subfolder must not appear, and the rest come
    // sorted by name.
    w.BrowseFolder(Path("browse"));
    auto* view = Find<QListView>("ShellListView");
    QAbstractItemModel* model = view->model();
    const auto names = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
            out.push_back(model->index(r, 0, view->rootIndex()).data().toString().toStdString());
        }
        return out;
    };
    // The model fills and sorts the folder in the background.
    const std::vector<std::string> sources{"a.c",   "b.cpp", "d.h",  "e.hpp",
                                           "f.inc", "g.cxx", "h.hxx"};
    // The model works in the background, so this polls for up to 10 seconds until the names match.
    QTRY_VERIFY_WITH_TIMEOUT(names() == sources, 10000);
    ASSERT_EQ(names(), sources);

    // Entries 2 and 5, chosen in reverse order: listed in sorted order.
    for (int row : {4, 1}) {
        view->selectionModel()->select(model->index(row, 0, view->rootIndex()),
                                       QItemSelectionModel::Select);
    }
    // The model creates the mime data and the caller owns it, hence the delete at the end.
    QMimeData* mime = model->mimeData(view->selectionModel()->selectedIndexes());
    ASSERT_NE(mime, nullptr);
    Drop(mime);
    // The dropped entries arrive in sorted order, whatever the order of selection.
    EXPECT_EQ(Shown(), (std::vector<std::string>{Path("browse/b.cpp"), Path("browse/f.inc")}));
    delete mime;
}

TEST_F(MultipleFilesTest, BatchExportsPdfAndHtmlNextToTheSources) {
    TMainForm& w = StartMultiple();
    const std::string a = Write("batch/Main.CPP", kSample);
    const std::string b = Write("batch/x.cpp.cpp", "int twice = 2; // second\n");
    const std::string empty = Write("batch/empty.c", "");
    // The list holds a source with an upper-case extension, a missing file, a doubled extension
    // and an empty file; the missing and empty ones must give no output and no message.
    w.AddFilesToList({a, Path("batch/gone.cpp"), b, empty});

    Act("ConvertToPDF")->trigger();
    EXPECT_TRUE(ui_.shown.empty()) << ui_.shown.front().text;
    ASSERT_TRUE(std::filesystem::exists(Path("batch/Main.pdf")));
    // The output name keeps the first dot's stem and replaces the part that follows it: Main.CPP
    // gives Main.pdf, and x.cpp.cpp gives x.pdf.cpp.
    ASSERT_TRUE(std::filesystem::exists(Path("batch/x.pdf.cpp")));
    EXPECT_FALSE(std::filesystem::exists(Path("batch/empty.pdf")));
    // The text pdftotext extracts must contain a word from the source, so the page has real
    // content and not just a valid file.
    EXPECT_NE(RunProgram("pdftotext", {Path("batch/Main.pdf"), "-"}, dir_).out.find("printf"),
              std::string::npos);
    EXPECT_NE(RunProgram("pdftotext", {Path("batch/x.pdf.cpp"), "-"}, dir_).out.find("twice"),
              std::string::npos);
    // The PDF batch must leave no Printer/print.rtf in the data folder.
    EXPECT_FALSE(std::filesystem::exists(DataPath("Printer/print.rtf")));

    Act("ConvertToHTML")->trigger();
    ASSERT_TRUE(std::filesystem::exists(Path("batch/Main.html")));
    ASSERT_TRUE(std::filesystem::exists(Path("batch/x.html.cpp")));
    EXPECT_NE(Read(Path("batch/Main.html")).find("printf"), std::string::npos);
    EXPECT_NE(Read(Path("batch/x.html.cpp")).find("twice"), std::string::npos);
    EXPECT_EQ(Read(b), "int twice = 2; // second\n");  // the sources stay as they were
    EXPECT_FALSE(std::filesystem::exists(DataPath("err.txt")));

    Act("ConvertToRTF")->trigger();
    EXPECT_TRUE(ui_.shown.empty()) << ui_.shown.front().text;
    for (const char* name : {"batch/Main.rtf", "batch/x.rtf.cpp"}) {
        SCOPED_TRACE(name);
        const std::string rtf = Read(Path(name));
        // rfind with position 0 tests for a prefix: the file has to start with the RTF header and
        // end with its closing brace.
        EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
        EXPECT_EQ(rtf.back(), '}');
    }
    EXPECT_NE(Read(Path("batch/Main.rtf")).find("printf"), std::string::npos);
    EXPECT_NE(Read(Path("batch/x.rtf.cpp")).find("twice"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Path("batch/gone.rtf")));
}

// Nothing the user has is written over: a listed file is never another's
// output (refused before anything is written), page pictures of two sources
// keep their names, and the cleaner rewrites only the pages the batch wrote.
TEST_F(MultipleFilesTest, AnOutputOverAListedFileIsRefusedBeforeAnythingIsWritten) {
    // Under the naming seen above, x.c.c's PDF would be x.pdf.c, which is the second listed
    // source; one message quoting that path must appear, no file is touched, and no wait dialog is
    // ever made.
    TMainForm& w = StartMultiple();
    const std::string first = Write("over/x.c.c", "int a;\n");
    const std::string second = Write("over/x.pdf.c", "int b;\n");
    w.AddFilesToList({first, second});
    Act("ConvertToPDF")->trigger();
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_NE(ui_.shown.front().text.find("\"" + second + "\""), std::string::npos)
        << ui_.shown.front().text;
    EXPECT_EQ(Read(second), "int b;\n");
    EXPECT_FALSE(std::filesystem::exists(Path("over/x.pdf.pdf")));
    EXPECT_EQ(window_->findChild<TWaitDlg*>(), nullptr);
}

TEST_F(MultipleFilesTest, PagePicturesOfTwoSourcesNeverOverwriteEachOther) {
    TMainForm& w = StartMultiple();
    std::string longText;
    // 900 declarations give src1 at least eleven pages, so its page 11 is named src111.svg.
    for (int i = 0; i < 900; ++i) longText += "int first_" + std::to_string(i) + ";\n";
    w.AddFilesToList(
        {Write("pages/src1.cpp", longText), Write("pages/src11.cpp", "int second_0;\n")});
    Act("ConvertToSVG")->trigger();
    // src1's page 11 is written first; src11's page 1 would take its name.
    ASSERT_EQ(ui_.shown.size(), 1u);
    const std::string& text = ui_.shown.front().text;
    // A single message names both sources whose pictures would collide.
    EXPECT_NE(text.find(Path("pages/src11.cpp")), std::string::npos) << text;
    EXPECT_NE(text.find(Path("pages/src1.cpp")), std::string::npos) << text;
    // src111.svg still holds the first source's page; the second source's page 1 was not written
    // over it.
    EXPECT_NE(Read(Path("pages/src111.svg")).find("first_"), std::string::npos);
}

TEST_F(MultipleFilesTest, TheCleanerRewritesOnlyThePagesTheBatchWrote) {
    TMainForm& w = StartMultiple();
    const std::string page = "<HTML><BODY><P>someone's template</BODY></HTML>\n";
    // A page the user already has, sitting where the empty source's output would go.
    Write("clean/empty.html", page);
    w.AddFilesToList({Write("clean/empty.cpp", ""), Write("clean/real.cpp", "int a; // real\n")});
    Act("ConvertToHTML")->trigger();
    EXPECT_TRUE(ui_.shown.empty()) << ui_.shown.front().text;
    // The empty source produces no page, so the cleaner must leave this file byte for byte as it
    // was.
    EXPECT_EQ(Read(Path("clean/empty.html")), page);
    EXPECT_EQ(Read(Path("clean/real.html")).rfind("<!DOCTYPE html>", 0), 0u);
}

// A value of the settings that cannot be used is said once, before the
// batch goes on with its default.
TEST_F(MultipleFilesTest, ABatchSaysWhichSettingItCouldNotUse) {
    TMainForm& w = StartMultiple();
    // "wide" cannot be used as a width; the batch must say so once under the "Settings" title and
    // still write the PDF with its default.
    Write(DataPath("Options.ini"), "[General]\nPDF Page Width=wide\n");
    w.AddFilesToList({Write("settings/a.cpp", "int a;\n")});
    Act("ConvertToPDF")->trigger();
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown.front().title, "Settings");
    EXPECT_NE(ui_.shown.front().text.find("PDF Page Width"), std::string::npos)
        << ui_.shown.front().text;
    EXPECT_TRUE(std::filesystem::exists(Path("settings/a.pdf")));
}

// A setup dialog that records how often it was shown and answers from a
// script (OK when the script has run out).
struct ScriptedSetupDialog final : engine::TgtBaseDlg {
    // Static and shared by every dialog the factory creates, so each test resets it before use.
    static inline int shown = 0;
    static inline std::deque<engine::TModalResult> answers;
    engine::TModalResult ShowModal() override {
        ++shown;
        // An empty script answers OK, so extra files go on as if accepted.
        if (answers.empty()) return engine::TModalResult::mrOk;
        const engine::TModalResult a = answers.front();
        answers.pop_front();
        return a;
    }
};

TEST_F(MultipleFilesTest, TheSetupDialogComesForEveryFileAndCancelSkipsOnlyThatOne) {
    StartMultiple();
    // Three copies of the sample, setup/f1.cpp to f3.cpp.
    ListSources("setup", 3, [](int) { return kSample; });
    // Turns on the setup dialog in the data folder's options before the export is triggered.
    app::Options(data_.string()).SetShowSetupDialog(true);
    ScriptedSetupDialog::shown = 0;
    ScriptedSetupDialog::answers = {engine::TModalResult::mrOk, engine::TModalResult::mrCancel,
                                    engine::TModalResult::mrOk};
    // Makes the PDF engine's setup dialog the scripted one: OK, Cancel, OK in order.
    engine::RegisterSetupDialog("TgtPDFEngineDlg",
                                [] { return std::make_unique<ScriptedSetupDialog>(); });
    Act("ConvertToPDF")->trigger();
    // Unregistered right after the batch, before any check, so later tests get the usual dialog.
    engine::RegisterSetupDialog("TgtPDFEngineDlg", {});
    // Three showings for three files prove the dialog comes once per file; the Cancel skips only
    // f2.
    EXPECT_EQ(ScriptedSetupDialog::shown, 3);
    EXPECT_TRUE(std::filesystem::exists(Path("setup/f1.pdf")));
    EXPECT_FALSE(std::filesystem::exists(Path("setup/f2.pdf")));
    EXPECT_TRUE(std::filesystem::exists(Path("setup/f3.pdf")));
    EXPECT_TRUE(ui_.shown.empty()) << ui_.shown.front().text;
}

TEST_F(MultipleFilesTest, CommandsGivenDuringABatchCannotDisturbIt) {
    TMainForm& w = StartMultiple();
    // Each file's text holds its own number, so each PDF can be checked for its own content.
    ListSources("busy", 3, [](int i) {
        return "int file" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    });
    const std::string later = Write("later.cpp", "int openedLater = 1;\n");

    int nestedDialogs = 0;
    std::string inputDuringBatch;
    OnFileDone([&](TWaitDlg&, int position) {
        // Acts only after the first file is done, while the batch is still running.
        if (position != 1) return;
        // Another batch, another start's request, and a change of the list,
        // all while the first file's engine work is fresh.
        Act("ConvertToHTML")->trigger();
        Act("ConvertToPDF")->trigger();
        // Counts every wait dialog minus the running one, so a nested batch would show as 1 or
        // more.
        nestedDialogs = static_cast<int>(w.findChildren<TWaitDlg*>().size()) - 1;
        w.HandleCommandLine({"X", "Print", later});
        // Taken right after the request, to show that it was deferred and did not load the file at
        // once.
        inputDuringBatch = Input()->Bytes();
        w.AddFilesToList({Write("busy/f4.cpp", "int file4 = 4;\n")});
    });
    Act("ConvertToPDF")->trigger();
    EXPECT_EQ(nestedDialogs, 0);
    EXPECT_EQ(inputDuringBatch.find("openedLater"), std::string::npos);
    for (int i = 1; i <= 3; ++i) {
        const std::string pdf = Path("busy/f" + std::to_string(i) + ".pdf");
        ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
        // qpdf's check must exit with status 0, so no PDF was left damaged by the commands given
        // mid-batch.
        EXPECT_EQ(RunProgram("qpdf", {"--check", pdf}, dir_).status, 0) << pdf;
        EXPECT_NE(RunProgram("pdftotext", {pdf, "-"}, dir_).out.find("file" + std::to_string(i)),
                  std::string::npos);
    }
    // The list is read when the batch starts; f4, added mid-batch, gets no PDF.
    EXPECT_FALSE(std::filesystem::exists(Path("busy/f4.pdf")));  // listed after the start
    // The ConvertToHTML given mid-batch produces nothing.
    EXPECT_FALSE(std::filesystem::exists(Path("busy/f1.html")));
    // The other start's request ran once the batch had ended.
    QTRY_VERIFY_WITH_TIMEOUT(Input()->Bytes().find("openedLater") != std::string::npos, 5000);
}

TEST_F(MultipleFilesTest, StopEndsTheBatchAfterTheFileInProgress) {
    TMainForm& w = StartMultiple();
    ListSources("stop", 5, [](int) { return kSample; });
    std::vector<int> seen;
    OnFileDone([&](TWaitDlg& wait, int position) {
        EXPECT_EQ(wait.windowTitle(), "Exporting Files...");
        seen.push_back(position);
        // Pressing Cancel during file 2 lets file 2 finish; f3 to f5 are never started.
        if (position == 2) wait.findChild<QPushButton*>("CancelBtn")->click();
    });
    Act("ConvertToRTF")->trigger();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(std::filesystem::exists(Path("stop/f1.rtf")));
    EXPECT_TRUE(std::filesystem::exists(Path("stop/f2.rtf")));
    for (const char* name : {"stop/f3.rtf", "stop/f4.rtf", "stop/f5.rtf"}) {
        EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
    }
    // The wait dialog is destroyed when the batch ends, not just hidden.
    EXPECT_EQ(w.findChild<TWaitDlg*>(), nullptr);
}

TEST_F(MultipleFilesTest, AnEmptyListExportsNothing) {
    StartMultiple();
    Act("ConvertToHTML")->trigger();
    EXPECT_TRUE(ui_.shown.empty());
    // With an empty list, no message is shown and no error file is written.
    EXPECT_FALSE(std::filesystem::exists(DataPath("err.txt")));
}

TEST_F(MultipleFilesTest, IndentFormatsEveryListedFileInPlaceWithBackups) {
    // Installed before the window starts and before the files are indented.
    AddFormatter();
    TMainForm& w = StartMultiple();
    const std::string original = "int main() {\nif (1) {\nreturn 0;\n}\n}\n";
    const std::string a = Write("indent/a.cpp", original);
    const std::string b = Write("indent/b.h", original);
    w.AddFilesToList({a, b});
    Act("IndentCode")->trigger();
    ASSERT_EQ(ui_.shown.size(), 1u);
    // The whole batch ends in a single message, not one per file.
    EXPECT_EQ(ui_.shown[0].text, app::kIndentDone.text);
    for (const std::string& file : {a, b}) {
        // Each file's .bak holds its original text, and the file itself is rewritten in place.
        EXPECT_EQ(Read(file + ".bak"), original) << file;
        EXPECT_NE(Read(file), original) << file;
        // The if inside main's body has to come back with four spaces of indentation.
        EXPECT_NE(Read(file).find("    if (1)"), std::string::npos) << Read(file);
    }
}

}  // namespace
}  // namespace lumetra::gui
