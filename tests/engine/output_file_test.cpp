/*
 * Tests that TgtOutputFile writes under a temporary name and replaces its target only on Commit,
 * and that the engine's CreateOutputFile ties such files to the running document so that a failure
 * removes every one of them. PerPageWriter builds on RecordingWriter: it creates, writes and
 * commits one file per page as each page ends, and it can send one chosen page to a path that
 * cannot be created, which is how the failure cases are set off. Each test checks the folder
 * listing after the steps that matter, so a leftover temporary file would show up as an extra
 * entry.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "engine/errors.h"
#include "recording_writer.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lumetra::engine {
namespace {

using ::testing::ElementsAre;
using testing::RecordingWriter;
namespace fs = std::filesystem;

using lumetra::testing::FolderListing;

// Reads the whole file as raw bytes; if the file cannot be opened the stream fails and the result
// is an empty string.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A writer making one file per page, as the raster writers do; the file of
// page failAt goes to failPath instead.
class PerPageWriter : public RecordingWriter {
  public:
    // The hook runs as each page ends; creating the file through the engine is what lets the
    // engine track it and delete it if the document fails.
    PerPageWriter() {
        EndPageAction = [this](RecordingWriter&) {
            const int page = CurrentPage();
            // Pages are numbered from 1, so the default failAt of 0 matches no page and every page
            // goes to its normal path.
            auto file = CreateOutputFile(page == failAt ? failPath : OutputFilePath(page));
            file->Write("page " + std::to_string(page));
            file->Commit();
        };
    }
    int failAt = 0;
    std::string failPath;
};

TEST(OutputFile, WritesUnderATemporaryNameAndRenamesOnCommit) {
    lumetra::testing::TempDir dir;
    { std::ofstream(dir / "out.pdf") << "the old file"; }
    {
        // The file starts under a temporary name in the same folder, so until Commit the listing
        // holds two entries: the old out.pdf and that temporary.
        TgtOutputFile file(dir / "out.pdf");
        file.Write("new ");
        file.Write(std::vector<std::uint8_t>(100000, 'x'));
        // Position counts every byte written so far: 4 for "new " plus 100000 gives 100004.
        EXPECT_EQ(file.Position(), 100004u);
        EXPECT_EQ(Contents(dir / "out.pdf"), "the old file");  // untouched so far
        EXPECT_EQ(FolderListing(dir.Path()).size(), 2u);
        file.Commit();
        // Once committed, the file takes no more writes; a late Write throws instead of changing
        // the renamed file.
        EXPECT_THROW(file.Write("more"), EFileCreateError);
    }
    // The new bytes replace the old text instead of being appended: exactly 100004 bytes.
    EXPECT_EQ(Contents(dir / "out.pdf").size(), 100004u);
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre("out.pdf"));
    {
        // This file is destroyed without Commit, so its temporary is discarded and other.pdf never
        // appears.
        TgtOutputFile abandoned(dir / "other.pdf");
        abandoned.Write("half");
    }
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre("out.pdf"));  // no trace of it
}

TEST(OutputFile, FailureCarriesTheFixedTextAndThePath) {
    try {
        TgtOutputFile file("/nonexistent-folder/out.pdf");
        ADD_FAILURE();
    } catch (const EFileCreateError& e) {
        // The message text is the same whatever the cause; the path and the system's reason are
        // carried in separate fields.
        EXPECT_STREQ(e.what(),
                     "File could not be created!\r\n\r\nPossible cause: It could be in use by "
                     "some other application");
        EXPECT_EQ(e.path(), "/nonexistent-folder/out.pdf");
        EXPECT_FALSE(e.reason().empty());
    }
    // An empty path fails already in the constructor.
    EXPECT_THROW(TgtOutputFile(""), EFileCreateError);
}

TEST(OutputFile, AWriteThatFailsSurfacesAndLeavesNoFile) {
    lumetra::testing::TempDir dir;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring it turns
    // the over-limit write into an ordinary write error.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // A 4096-byte limit is far below the 200000 bytes written, so the write must fail.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        TgtOutputFile file(dir / "big.bin");
        file.Write(std::vector<std::uint8_t>(200000, 'x'));
        // The error may come from Write or from Commit; both are inside the try, so either one
        // satisfies the test.
        file.Commit();
    } catch (const EFileCreateError& e) {
        failed = true;
        EXPECT_EQ(e.path(), dir / "big.bin");
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed);
    // Neither the target nor the temporary is left behind.
    EXPECT_TRUE(FolderListing(dir.Path()).empty());
}

// Checks that one failing page undoes the whole document, and that the engine can still run the
// next one.
TEST(CreateOutputFile, AFailureDeletesTheFilesAlreadyProducedAndEndsTheDocument) {
    lumetra::testing::TempDir dir;
    { std::ofstream(dir / "keep.txt") << "not ours"; }
    PerPageWriter engine;
    engine.SetFileName(dir / "out.txt");
    // The document has three pages, and page 3 goes to a folder that does not exist; out1.rec and
    // out2.rec are already committed by the time it fails.
    engine.failAt = 3;
    engine.failPath = dir / "missing-folder/out3.rec";
    // BeginDoc opens page 1 and each NewPage adds one, giving three pages, all rendered at EndDoc.
    engine.BeginDoc();
    engine.NewPage();
    engine.NewPage();
    try {
        engine.EndDoc();
        ADD_FAILURE() << "no error";
    } catch (const EFileCreateError& e) {
        EXPECT_EQ(e.path(), dir / "missing-folder/out3.rec");
    }
    // The error ends the document: none is in progress afterwards and the status is FileError.
    EXPECT_FALSE(engine.DocumentInProgress());
    EXPECT_EQ(engine.EngineStatus(), TgtEngineStatus::FileError);
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre("keep.txt"));  // out1 and out2 are gone
    // The writer's EndDocument is never called for a document that failed.
    EXPECT_TRUE(engine.CallsStartingWith("EndDocument").empty());
    // The engine goes on with the next document.
    engine.failAt = 0;
    engine.BeginDoc();
    engine.EndDoc();
    // With no failing page, the one page of this document yields out1.rec again; keep.txt was
    // never the engine's, so it was never touched.
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre("keep.txt", "out1.rec"));
    EXPECT_EQ(Contents(dir / "out1.rec"), "page 1");
}

// A writer exception that is not a file error must also abort the document and discard its files.
TEST(CreateOutputFile, AWriterFailureAbortsToo) {
    lumetra::testing::TempDir dir;
    { std::ofstream(dir / "out.rec") << "the previous export"; }
    RecordingWriter engine;
    engine.SetFileName(dir / "out.txt");
    std::unique_ptr<TgtOutputFile> open;
    engine.BeginDocumentAction = [&](RecordingWriter& w) {
        // The file is opened at BeginDocument and stays uncommitted, because the writer fails
        // before it can finish.
        open = w.CreateOutputFile(w.OutputFilePath());
        open->Write("header");
    };
    engine.EndDocumentAction = [](RecordingWriter&) { throw std::runtime_error("writer bug"); };
    engine.BeginDoc();
    // The writer's own exception type reaches the caller unchanged.
    EXPECT_THROW(engine.EndDoc(), std::runtime_error);
    EXPECT_FALSE(engine.DocumentInProgress());
    // The half-written file is gone and the previous export untouched.
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre("out.rec"));
    EXPECT_EQ(Contents(dir / "out.rec"), "the previous export");
    // The abort closed the file, so a late Commit throws rather than putting the header in place
    // of the previous export.
    EXPECT_THROW(open->Commit(), EFileCreateError);
    // Destroying the closed file afterwards leaves nothing behind either.
    open.reset();
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre("out.rec"));
}

TEST(CreateOutputFile, TheListNamesEveryFileInOrder) {
    lumetra::testing::TempDir dir;
    PerPageWriter engine;
    engine.SetFileName(dir / "p");
    std::vector<std::string> listed;
    // The hook already sees p1.rec and p2.rec, so it fires after the pages have been rendered and
    // their files created.
    engine.OnBeforeEndDoc = [&](TgtCustomDocumentEngine& e) { listed = e.OutputFiles(); };
    engine.BeginDoc();
    engine.NewPage();
    // AddOutputFile registers a file that the engine did not create; it is listed first because
    // the page files only appear at EndDoc.
    engine.AddOutputFile(dir / "extra.txt");
    engine.EndDoc();
    // Pages make their files when they are rendered, at EndDoc.
    EXPECT_THAT(listed, ElementsAre(dir / "extra.txt", dir / "p1.rec", dir / "p2.rec"));
    // OutputFiles belongs to the running document and is empty once EndDoc has finished.
    EXPECT_TRUE(engine.OutputFiles().empty());  // released with the document
}

TEST(CreateOutputFile, LastOutputFilesOutliveTheDocumentUntilTheNextOne) {
    lumetra::testing::TempDir dir;
    PerPageWriter engine;
    engine.SetFileName(dir / "p");
    engine.BeginDoc();
    engine.NewPage();
    // While the first document runs, LastOutputFiles is still empty.
    EXPECT_TRUE(engine.LastOutputFiles().empty());
    engine.EndDoc();
    // After EndDoc, LastOutputFiles keeps both page files of the finished document.
    EXPECT_THAT(engine.LastOutputFiles(), ElementsAre(dir / "p1.rec", dir / "p2.rec"));
    EXPECT_TRUE(engine.OutputFiles().empty());

    // The next document forgets them at its BeginDoc; one that fails on its
    // second page lists none and removes its own first page (the first
    // document's second page is not its own).
    engine.failAt = 2;
    // This second document has two pages; its page 2 fails, while its page 1 commits over the
    // first document's p1.rec.
    engine.failPath = dir / "missing/p2.rec";
    engine.BeginDoc();
    // Starting a new document clears the list left by the previous one.
    EXPECT_TRUE(engine.LastOutputFiles().empty());
    engine.NewPage();
    EXPECT_THROW(engine.EndDoc(), EFileCreateError);
    // A failed document leaves nothing in LastOutputFiles.
    EXPECT_TRUE(engine.LastOutputFiles().empty());
    // The failure deletes this document's p1.rec; p2.rec survives because the first document
    // created it.
    EXPECT_THAT(FolderListing(dir.Path()), ElementsAre("p2.rec"));
}

}  // namespace
}  // namespace lumetra::engine
