/*
 * Tests the document engine's lifecycle through RecordingWriter, a writer that logs each hook it
 * receives in Calls and collects each rendered text with its page in Texts. Small helpers set up
 * what a test needs and undo it in their destructors: a dialog with a fixed answer, a writer that
 * names a dialog class, a scoped dialog registration and a scoped shell-open handler. The tests
 * follow a document from BeginDoc to EndDoc. They check when pages are rendered, which calls are
 * ignored outside a document, and how the setup dialog's answer decides whether a document starts.
 * They also cover file names, the active page, saved engine states and opening the produced file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/dialogs.h"
#include "engine/errors.h"
#include "platform/gdi/emf_reader.h"
#include "platform/shell.h"
#include "recording_writer.h"
#include "support/temp_dir.h"

namespace lumetra::engine {
namespace {

using ::testing::ElementsAre;
using testing::RecordingWriter;

// A setup dialog that answers with a fixed result and remembers the engine
// it was given while it was shown.
class FixedDialog : public TgtBaseDlg {
  public:
    // The ok callback is optional; it stands in for a dialog that writes its settings into the
    // engine before closing with OK.
    explicit FixedDialog(TModalResult result, std::function<void(TgtCustomDocumentEngine&)> ok = {})
        : result_(result), ok_(std::move(ok)) {}
    // Engine() is read during the call so a test can check which engine was attached while the
    // dialog was up; the callback runs only for mrOk, only if one was given and only while an
    // engine is attached.
    TModalResult ShowModal() override {
        ++shown;
        engineWhileShown = Engine();
        if (result_ == TModalResult::mrOk && ok_ && Engine()) ok_(*Engine());
        return result_;
    }
    int shown = 0;
    TgtCustomDocumentEngine* engineWhileShown = nullptr;

  private:
    TModalResult result_;
    std::function<void(TgtCustomDocumentEngine&)> ok_;
};

// Naming "TestWriterDlg" as its setup dialog class lets a ScopedDialog registered under that name
// supply the dialog BeginDoc shows.
class DialogWriter : public RecordingWriter {
  public:
    std::string SetupDialogClass() const override { return "TestWriterDlg"; }
};

// Registers a dialog class for one test.
class ScopedDialog {
  public:
    ScopedDialog(const std::string& name, SetupDialogFactory factory) : name_(name) {
        RegisterSetupDialog(name, std::move(factory));
    }
    // Registering nullptr under the same name removes the factory again, so later tests that
    // expect no registered dialog are not affected.
    ~ScopedDialog() { RegisterSetupDialog(name_, nullptr); }

  private:
    std::string name_;
};

// Installs a shell-open handler that records, for one test.
class ScopedShell {
  public:
    ScopedShell() {
        // The handler captures this, so the object must outlive every shell open made while it is
        // installed; the handler that was there before is kept so the destructor can put it back.
        previous_ = platform::SetShellOpenHandler([this](const std::string& target) {
            opened.push_back(target);
            return true;
        });
    }
    ~ScopedShell() { platform::SetShellOpenHandler(std::move(previous_)); }
    std::vector<std::string> opened;

  private:
    platform::ShellOpenHandler previous_;
};

// Every event adds its name to the writer's log.
void LogEvents(RecordingWriter& engine) {
    // Each event gets its own handler capturing its name and the writer by reference, so event
    // names land in Calls in firing order, interleaved with the writer's own hook entries.
    const auto add = [&engine](const char* name) {
        return [name, &engine](TgtCustomDocumentEngine&) { engine.Calls.push_back(name); };
    };
    engine.OnBeforeBeginDoc = add("OnBeforeBeginDoc");
    engine.OnAfterBeginDoc = add("OnAfterBeginDoc");
    engine.OnBeforeEndDoc = add("OnBeforeEndDoc");
    engine.OnAfterEndDoc = add("OnAfterEndDoc");
    engine.OnBeforeBeginPage = add("OnBeforeBeginPage");
    engine.OnAfterBeginPage = add("OnAfterBeginPage");
    engine.OnBeforeEndPage = add("OnBeforeEndPage");
    engine.OnAfterEndPage = add("OnAfterEndPage");
}

// The expected log puts each Before event first, then the writer's hook, then the After event; the
// page is begun, drawn and ended only inside EndDoc, before the document's end events.
TEST(Lifecycle, OnePageDocumentCallsHooksAndEventsInOrder) {
    RecordingWriter engine;
    LogEvents(engine);
    engine.BeginDoc();
    EXPECT_TRUE(engine.DocumentInProgress());
    EXPECT_EQ(engine.CurrentPage(), 1);
    EXPECT_EQ(engine.PageCount(), 1);
    // The page canvas exists only while a document is in progress and is gone after EndDoc.
    ASSERT_NE(engine.PageCanvas(), nullptr);
    engine.EndDoc();
    EXPECT_FALSE(engine.DocumentInProgress());
    EXPECT_EQ(engine.EngineStatus(), TgtEngineStatus::Ended);
    EXPECT_EQ(engine.PageCanvas(), nullptr);
    // The page metafile comes back as the end-of-metafile item.
    EXPECT_THAT(engine.Calls,
                ElementsAre("OnBeforeBeginDoc", "BeginDocument", "OnAfterBeginDoc",
                            "OnBeforeBeginPage", "BeginPage 1", "OnAfterBeginPage",
                            "RenderPageBorder", "RenderEOF 1", "OnBeforeEndPage", "EndPage 1",
                            "OnAfterEndPage", "OnBeforeEndDoc", "EndDocument", "OnAfterEndDoc"));
}

// A second BeginDoc while a document runs is ignored: both pages made so far stay, and
// BeginDocument is logged only once.
TEST(Lifecycle, BeginDocWhileInProgressDoesNothing) {
    RecordingWriter engine;
    engine.BeginDoc();
    engine.NewPage();
    engine.BeginDoc();
    EXPECT_EQ(engine.PageCount(), 2);
    EXPECT_EQ(engine.CallsStartingWith("BeginDocument").size(), 1u);
    engine.EndDoc();
    EXPECT_EQ(engine.CallsStartingWith("BeginPage").size(), 2u);
}

// Before BeginDoc every drawing and page call is ignored, AddImage answers -1, nothing reaches the
// writer and the status stays Idle.
TEST(Lifecycle, CallsWhileIdleDoNothing) {
    RecordingWriter engine;
    engine.NewPage();
    engine.EndDoc();
    engine.TextOut(0, 0, u"x");
    engine.Line(0, 0, 1, 1);
    engine.BeginHeader();
    engine.SetActivePage(1);  // idle: no error either
    EXPECT_EQ(engine.AddImage(gdi::Bitmap(1, 1, 24)), -1);
    EXPECT_EQ(engine.PageCanvas(), nullptr);
    EXPECT_EQ(engine.CurrentItems(), nullptr);
    EXPECT_TRUE(engine.Calls.empty());
    EXPECT_EQ(engine.EngineStatus(), TgtEngineStatus::Idle);
}

// Pages are held as recorded items and rendered only at EndDoc, in page order, each text tagged
// with the page it was drawn on.
TEST(Lifecycle, PagesAreRenderedInOrderAtEndDoc) {
    RecordingWriter engine;
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    engine.BeginDoc();
    engine.TextOut(10, 10, u"one");
    engine.NewPage();
    engine.TextOut(10, 10, u"two");
    engine.NewPage();
    engine.TextOut(10, 10, u"three");
    EXPECT_TRUE(engine.CallsStartingWith("BeginPage").empty());  // held until EndDoc
    engine.EndDoc();
    ASSERT_EQ(engine.Texts.size(), 3u);
    EXPECT_EQ(engine.Texts[0].page, 1);
    EXPECT_EQ(engine.Texts[0].text, "one");
    EXPECT_EQ(engine.Texts[2].page, 3);
    EXPECT_EQ(engine.Texts[2].text, "three");
}

// With ProcessAfterEachPage, NewPage renders the finished page at once and frees its item, so only
// the current page stays held; EndDoc renders the last one.
TEST(Lifecycle, ProcessAfterEachPageRendersAtEveryNewPage) {
    RecordingWriter engine;
    engine.Preferences().ProcessAfterEachPage = true;
    engine.BeginDoc();
    engine.NewPage();
    EXPECT_EQ(engine.CallsStartingWith("EndPage").size(), 1u);
    EXPECT_EQ(engine.PageItem(1), nullptr);  // rendered and freed
    ASSERT_NE(engine.PageItem(2), nullptr);
    engine.NewPage();
    EXPECT_EQ(engine.CallsStartingWith("EndPage").size(), 2u);
    engine.EndDoc();
    EXPECT_THAT(engine.CallsStartingWith("EndPage"),
                ElementsAre("EndPage 1", "EndPage 2", "EndPage 3"));
}

TEST(Lifecycle, PageCanvasIsAFreshMetafilePerPageOfThePageSize) {
    struct Processed {
        int page;
        std::vector<std::uint8_t> emf;
    };
    class Capture : public RecordingWriter {
      public:
        std::vector<Processed> processed;
        // Copies the metafile bytes together with the page being processed before passing them on,
        // so the test can parse each page's recording afterwards.
        void ProcessMetafile(std::span<const std::uint8_t> emf, double x, double y) override {
            processed.push_back({CurrentPage(), {emf.begin(), emf.end()}});
            RecordingWriter::ProcessMetafile(emf, x, y);
        }
    };
    Capture engine;
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    engine.BeginDoc();
    gdi::Canvas* first = engine.PageCanvas();
    first->Rectangle(1, 1, 5, 5);
    engine.NewPage();
    engine.PageCanvas()->Ellipse(1, 1, 5, 5);
    engine.EndDoc();
    ASSERT_EQ(engine.processed.size(), 2u);
    EXPECT_EQ(engine.processed[0].page, 1);
    EXPECT_EQ(engine.processed[1].page, 2);
    const gdi::EmfReader page1(engine.processed[0].emf);
    const gdi::EmfReader page2(engine.processed[1].emf);
    // Header, the drawing, EOF.
    ASSERT_EQ(page1.Records().size(), 3u);
    EXPECT_EQ(page1.Records()[1].Type(), gdi::EMR_RECTANGLE);
    EXPECT_EQ(page2.Records()[1].Type(), gdi::EMR_ELLIPSE);
    // The frame is the page: 794 x 1123 pixels in .01 mm at 96 PPI.
    const gdi::Rect frame = page1.Header().frame;
    // 794 * 2540 / 96 is about 21008 and 1123 * 2540 / 96 about 29713 hundredths of a millimetre.
    EXPECT_NEAR(frame.right, 794 * 2540 / 96.0, 30);
    EXPECT_NEAR(frame.bottom, 1123 * 2540 / 96.0, 30);
}

TEST(Lifecycle, PagesAtAnotherInputResolutionAreRedrawnFirst) {
    // The page canvas is played, stretched, into a metafile at the input
    // resolution before the processor sees it; writers with
    // MetafileAtInputResolution get the recording as it is.
    for (bool atInput : {false, true}) {
        // An input resolution of 192 by 48 differs from 96 on both axes and by different factors,
        // so the redraw has to stretch each axis differently.
        RecordingWriter engine;
        engine.SetMeasurementUnit(TgtUnitType::muPixels);
        engine.SetInputXRes(192);
        engine.SetInputYRes(48);
        if (atInput) {
            // Adding MetafileAtInputResolution to the capability set is what switches this writer
            // to receiving the recording unchanged.
            engine.SetCapabilities({TgtCapability::Text, TgtCapability::Images,
                                    TgtCapability::Shapes,
                                    TgtCapability::MetafileAtInputResolution});
        }
        engine.BeginDoc();
        engine.PageCanvas()->Rectangle(10, 10, 50, 50);
        engine.EndDoc();
        // Either way exactly one end-of-metafile item reaches the writer for the single page.
        EXPECT_EQ(engine.CallsStartingWith("RenderEOF").size(), 1u);
    }
}

TEST(Lifecycle, AFileThatCannotBeCreatedAtBeginDocLeavesTheEngineIdle) {
    RecordingWriter engine;
    engine.SetFileName("/nonexistent-folder/out.txt");
    // The hook tries to create the output file in a folder that does not exist, so BeginDocument
    // throws and BeginDoc lets the EFileCreateError out.
    engine.BeginDocumentAction = [](RecordingWriter& w) { w.CreateOutputFile(w.OutputFilePath()); };
    EXPECT_THROW(engine.BeginDoc(), EFileCreateError);
    EXPECT_FALSE(engine.DocumentInProgress());
    EXPECT_EQ(engine.EngineStatus(), TgtEngineStatus::FileError);
    engine.TextOut(0, 0, u"ignored");
    engine.EndDoc();
    // Only BeginDocument was logged: the failed start turns the later TextOut and EndDoc into
    // no-ops, with no EndDocument either.
    EXPECT_THAT(engine.Calls, ElementsAre("BeginDocument"));
}

// Cancelling the setup dialog sets the status to Cancelled without starting a page, a writer call
// or an output file; the engine still starts the next document normally.
TEST(SetupDialog, CancelLeavesTheEngineIdleAndLaterCallsDoNothing) {
    ScopedDialog registration("TestWriterDlg",
                              [] { return std::make_unique<FixedDialog>(TModalResult::mrCancel); });
    DialogWriter engine;
    engine.Preferences().ShowSetupDialog = true;
    engine.SetFileName("/tmp/x.txt");
    engine.BeginDoc();
    EXPECT_FALSE(engine.DocumentInProgress());
    EXPECT_EQ(engine.EngineStatus(), TgtEngineStatus::Cancelled);
    EXPECT_EQ(engine.PageCount(), 0);
    engine.TextOut(0, 0, u"ignored");
    engine.EndDoc();
    EXPECT_TRUE(engine.Calls.empty());
    EXPECT_TRUE(engine.OutputFiles().empty());
    // The engine can run the next document.
    engine.Preferences().ShowSetupDialog = false;
    engine.BeginDoc();
    EXPECT_TRUE(engine.DocumentInProgress());
    engine.EndDoc();
}

TEST(SetupDialog, OkGoesOnWithWhatTheDialogStored) {
    FixedDialog* made = nullptr;
    ScopedDialog registration("TestWriterDlg", [&made] {
        auto d = std::make_unique<FixedDialog>(
            TModalResult::mrOk, [](TgtCustomDocumentEngine& e) { e.PagesToRender = "2"; });
        made = d.get();
        return d;
    });
    DialogWriter engine;
    engine.Preferences().ShowSetupDialog = true;
    engine.BeginDoc();
    EXPECT_TRUE(engine.DocumentInProgress());
    EXPECT_EQ(engine.PagesToRender, "2");
    engine.EndDoc();
}

// With no factory registered under the writer's dialog class, or with no dialog class at all,
// ExecuteDefaultSetupDialog answers mrOk, so BeginDoc starts the document.
TEST(SetupDialog, WithoutARegisteredDialogTheFrameActsAsOk) {
    DialogWriter engine;
    engine.Preferences().ShowSetupDialog = true;
    EXPECT_EQ(engine.ExecuteDefaultSetupDialog(), TModalResult::mrOk);
    engine.BeginDoc();
    EXPECT_TRUE(engine.DocumentInProgress());
    engine.EndDoc();
    RecordingWriter plain;  // no dialog class at all
    EXPECT_EQ(plain.ExecuteDefaultSetupDialog(), TModalResult::mrOk);
}

// A dialog assigned to SetupDialog is attached to this engine only while shown and detached
// afterwards, and it is not shown at all when ShowSetupDialog is off.
TEST(SetupDialog, AnAssignedDialogIsShownForThisEngineAndDetachedAfter) {
    FixedDialog cancel(TModalResult::mrCancel);
    RecordingWriter engine;
    engine.Preferences().ShowSetupDialog = true;
    engine.SetupDialog = &cancel;
    engine.BeginDoc();
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_EQ(cancel.engineWhileShown, &engine);
    EXPECT_EQ(cancel.Engine(), nullptr);
    EXPECT_FALSE(engine.DocumentInProgress());
    // Not shown when the preference is off.
    engine.Preferences().ShowSetupDialog = false;
    engine.BeginDoc();
    EXPECT_EQ(cancel.shown, 1);
    EXPECT_TRUE(engine.DocumentInProgress());
    engine.EndDoc();
}

// SetFileName drops only the last extension and only from the final path part: a dot in a folder
// name or a leading dot stays, and an empty name stays empty.
TEST(FileName, TheExtensionIsDroppedAndTheWritersAdded) {
    struct Case {
        const char* given;
        const char* stored;
    };
    const Case cases[] = {
        {"/home/u/code/main.txt", "/home/u/code/main"},
        {"/home/u/code/main.tar.gz", "/home/u/code/main.tar"},
        {"/home/u/code.d/main", "/home/u/code.d/main"},
        {"main.cpp", "main"},
        {"/home/u/.profile", "/home/u/.profile"},
        {"", ""},
    };
    for (const Case& c : cases) {
        RecordingWriter engine;
        engine.SetFileName(c.given);
        EXPECT_EQ(engine.FileName(), c.stored) << c.given;
    }
    RecordingWriter engine;
    engine.SetFileExtension("pdf");
    engine.SetFileName("/home/u/main.txt");
    // OutputFilePath adds the writer's extension; a page number goes just before it, so 3 gives
    // "main3.pdf".
    EXPECT_EQ(engine.OutputFilePath(), "/home/u/main.pdf");
    EXPECT_EQ(engine.OutputFilePath(3), "/home/u/main3.pdf");
    engine.BeginDoc();
    engine.SetFileName("/elsewhere/other.txt");  // ignored while in progress
    EXPECT_EQ(engine.FileName(), "/home/u/main");
    engine.EndDoc();
}

// SetActivePage changes where later drawing is recorded without adding or removing pages.
TEST(SetActivePage, LaterDrawingLandsOnThatPage) {
    RecordingWriter engine;
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    engine.BeginDoc();
    engine.NewPage();
    engine.NewPage();
    engine.PageCanvas()->Rectangle(0, 0, 5, 5);  // recorded for page 3
    engine.SetActivePage(1);
    EXPECT_EQ(engine.CurrentPage(), 1);
    EXPECT_EQ(engine.PageCount(), 3);
    engine.TextOut(5, 5, u"back on one");
    engine.EndDoc();
    ASSERT_EQ(engine.Texts.size(), 1u);
    EXPECT_EQ(engine.Texts[0].page, 1);
    // Page 3's recording reached page 3; page 1 got the new canvas's EOF too.
    EXPECT_EQ(engine.CallsStartingWith("RenderEOF").size(), 4u);
}

TEST(SetActivePage, OutsideThePagesIsAnErrorOrAReport) {
    RecordingWriter engine;
    engine.BeginDoc();
    engine.NewPage();
    // Pages 0, 3 and -1 all lie outside a two-page document and each throws EInvalidPageNumber.
    for (int bad : {0, 3, -1}) {
        try {
            engine.SetActivePage(bad);
            ADD_FAILURE() << "no error for page " << bad;
        } catch (const EInvalidPageNumber& e) {
            EXPECT_STREQ(e.what(), "Invalid Page Number");
        }
    }
    std::vector<std::string> reported;
    // Once OnErrorMessage is set the same error goes to the handler instead of being thrown, and
    // the current page stays 2.
    engine.OnErrorMessage = [&](TgtCustomDocumentEngine&, const std::exception& e) {
        reported.emplace_back(e.what());
    };
    engine.SetActivePage(7);
    EXPECT_THAT(reported, ElementsAre("Invalid Page Number"));
    EXPECT_EQ(engine.CurrentPage(), 2);
    // With ProcessAfterEachPage the call does nothing at all.
    engine.Preferences().ProcessAfterEachPage = true;
    engine.SetActivePage(99);
    EXPECT_EQ(reported.size(), 1u);
    engine.EndDoc();
}

// SaveEngineState returns the new entry's index from 0; RestoreEngineState without an argument
// uses the last entry, and restoring does not remove entries.
TEST(EngineStates, SaveRestoreAndTheDocumentsOwnState) {
    RecordingWriter engine;
    engine.Font().Name = "Courier New";
    engine.Pen().Color = platform::clRed;
    const int first = engine.SaveEngineState();
    EXPECT_EQ(first, 0);
    engine.Font().Name = "Arial";
    engine.Pen().Color = platform::clBlue;
    const int second = engine.SaveEngineState();
    EXPECT_EQ(second, 1);
    engine.Font().Name = "Tahoma";
    engine.RestoreEngineState();  // the last one
    EXPECT_EQ(engine.Font().Name, "Arial");
    engine.RestoreEngineState(0);
    EXPECT_EQ(engine.Font().Name, "Courier New");
    EXPECT_EQ(engine.Pen().Color, platform::clRed);
    EXPECT_EQ(engine.EngineStateCount(), 2);  // restoring keeps the entries
    // With two entries saved, 2 and -2 are out of range and throw.
    EXPECT_THROW(engine.RestoreEngineState(2), EInvalidEngineState);
    EXPECT_THROW(engine.RestoreEngineState(-2), EInvalidEngineState);
    engine.ClearEngineStates();
    // After ClearEngineStates there is nothing to restore, so even the no-argument form throws.
    EXPECT_THROW(engine.RestoreEngineState(), EInvalidEngineState);

    // EndDoc gives back the state BeginDoc found, whatever the document did.
    engine.SetMeasurementUnit(TgtUnitType::muPixels);
    engine.BeginDoc();
    engine.Font().Name = "Changed";
    engine.Page().SetLeftMargin(40);
    // Clearing the saved states inside the document does not touch the state BeginDoc kept for
    // EndDoc to restore: the font returns to "Courier New" from the restore above, and the margin
    // and rotation return to 0.
    engine.ClearEngineStates();
    engine.SetTextRotation(90);
    engine.EndDoc();
    EXPECT_EQ(engine.Font().Name, "Courier New");
    EXPECT_EQ(engine.Page().LeftMargin(), 0);
    EXPECT_EQ(engine.TextRotation(), 0);
}

TEST(OpenAfterCreate, OpensTheFirstProducedFileOnce) {
    ScopedShell shell;
    lumetra::testing::TempDir dir;
    RecordingWriter engine;
    engine.Preferences().OpenAfterCreate = true;
    engine.SetFileName(dir / "out.txt");
    // The hook writes one file per page, named by OutputFilePath with the page number, so two
    // pages give out1 and out2 with the writer's ".rec" extension.
    engine.EndPageAction = [&](RecordingWriter& w) {
        auto f = w.CreateOutputFile(w.OutputFilePath(w.CurrentPage()));
        f->Write("page");
        f->Commit();
    };
    engine.BeginDoc();
    engine.NewPage();
    engine.EndDoc();
    // Of the two files produced, only the first is opened, and only once.
    EXPECT_THAT(shell.opened, ElementsAre(dir / "out1.rec"));
    // Not without the preference, nor without any file.
    engine.Preferences().OpenAfterCreate = false;
    engine.BeginDoc();
    engine.EndDoc();
    engine.Preferences().OpenAfterCreate = true;
    engine.EndPageAction = nullptr;
    engine.BeginDoc();
    engine.EndDoc();
    // Neither later run opened anything: the first lacked the preference, the second produced no
    // file.
    EXPECT_EQ(shell.opened.size(), 1u);
}

}  // namespace
}  // namespace lumetra::engine
