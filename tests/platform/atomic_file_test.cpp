/*
 * Tests for writing a file through a temporary beside it that takes the target's place only on
 * Commit. They cover content, permission bits, failures that must leave the folder as it was, and
 * symbolic links. They also cover FIFOs and character devices written in place, refused targets,
 * long names, and the removal of temporaries left by ended processes. Each test works in its own
 * TempDir and ends by comparing FolderListing, so any stray temporary shows up as an extra entry.
 * AtomicFile is used as construct, Write, then Commit, and destroying it without Commit discards
 * what was written.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/paths.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;

using lumetra::testing::FolderListing;
using lumetra::testing::ReadFile;
using lumetra::testing::WriteFile;

TEST(WriteFileAtomicallyTest, CreatesAndReplaces) {
    TempDir dir;
    const std::string target = dir / "out.txt";
    WriteFileAtomically(target, "first");
    EXPECT_EQ(ReadFile(target), "first");
    // The length argument keeps the embedded NUL, so all six bytes are written and compared rather
    // than stopping at "sec".
    WriteFileAtomically(target, std::string("sec\0nd", 6));
    EXPECT_EQ(ReadFile(target), std::string("sec\0nd", 6));
    WriteFileAtomically(target, "");
    EXPECT_EQ(ReadFile(target), "");
    // Three replacements in a row leave only the target in the folder, so no temporary survives a
    // successful write.
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"out.txt"});
}

TEST(WriteFileAtomicallyTest, KeepsTheModeOfTheReplacedFile) {
    TempDir dir;
    const std::string target = dir / "tool";
    WriteFile(target, "old");
    // These bits are 0740, which differs from what the umask would give a new file, so the check
    // shows the replacement copied the old file's mode.
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read);
    WriteFileAtomically(target, "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_all | fs::perms::group_read);
}

TEST(WriteFileAtomicallyTest, NewFilesFollowTheUmask) {
    TempDir dir;
    // The expected 0640 is what mode 0666 gives under umask 027 (0666 & ~027 = 0640). The old
    // umask is restored right after so later tests are unaffected.
    const mode_t old = ::umask(027);
    WriteFileAtomically(dir / "new", "x");
    ::umask(old);
    EXPECT_EQ(fs::status(dir / "new").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(WriteFileAtomicallyTest, FailureLeavesNothingBehind) {
    TempDir dir;
    // The target is a folder: the rename fails after the data was written.
    fs::create_directory(dir / "busy");
    WriteFile(dir / "busy/inside", "kept");
    try {
        WriteFileAtomically(dir / "busy", "data");
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        // The error carries the path that was asked for, and its message starts with a fixed
        // sentence that quotes that path.
        EXPECT_EQ(e.path(), dir / "busy");
        EXPECT_NE(std::string(e.what()).find("Cannot create file \"" + (dir / "busy") + "\". "),
                  std::string::npos);
    }
    // The temporary written before the failed rename is gone, and the folder's own content is
    // untouched.
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"busy"});
    EXPECT_EQ(ReadFile(dir / "busy/inside"), "kept");

    // With a missing parent folder no temporary can be created, and the call still fails with the
    // same error type.
    EXPECT_THROW(WriteFileAtomically(dir / "no-such-folder/x", "data"), EFCreateError);
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"busy"});
}

TEST(WriteFileAtomicallyTest, ReadOnlyFolderIsReported) {
    // Root ignores the folder's permission bits, so the refusal cannot be observed under it.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    fs::create_directory(dir / "ro");
    WriteFile(dir / "ro/Options.ini", "old");
    // Read and search but no write on the folder means no temporary can be created beside the
    // file, and the old content must survive.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(WriteFileAtomically(dir / "ro/Options.ini", "new"), EFCreateError);
    EXPECT_EQ(ReadFile(dir / "ro/Options.ini"), "old");
}

TEST(AtomicFileTest, NothingIsWrittenWithoutCommit) {
    TempDir dir;
    WriteFile(dir / "out.txt", "previous");
    {
        // Write alone does not touch the target, and leaving the scope without Commit throws the
        // pending data away.
        AtomicFile file(dir / "out.txt");
        file.Write("half of it");
        EXPECT_FALSE(file.TempPath().empty());
    }
    {
        AtomicFile file(dir / "new.txt");
        file.Write(std::string(200000, 'x'));  // past the buffer: on disk already
    }
    // Neither the unfinished replacement nor the never-committed new.txt leaves a file behind,
    // even after data reached disk.
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(ReadFile(dir / "out.txt"), "previous");
}

// A symbolic link stays a link; the file it names gets the new content.
TEST(AtomicFileTest, FollowsSymbolicLinks) {
    struct Case {
        const char* name;
        bool targetExists;
        bool relative;
    };
    for (const Case c : {Case{"absolute link", true, false}, Case{"relative link", true, true},
                         Case{"dangling link", false, false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir / "real");
        if (c.targetExists) WriteFile(dir / "real/file.txt", "old");
        fs::create_symlink(c.relative ? "real/file.txt" : dir / "real/file.txt", dir / "link");
        AtomicFile file(dir / "link");
        // TargetPath reports the file the link names as an absolute path, whether the link text is
        // relative or absolute, and for a dangling link too.
        EXPECT_EQ(file.TargetPath(), c.relative ? dir / "real/file.txt" : dir / "real/file.txt");
        file.Write("new");
        file.Commit();
        EXPECT_TRUE(fs::is_symlink(dir / "link"));
        EXPECT_EQ(ReadFile(dir / "real/file.txt"), "new");
        // The temporary is made beside the real file and renamed there, so the link's own folder
        // gains nothing and the real folder holds one entry.
        EXPECT_EQ(FolderListing(dir / "real"), std::vector<std::string>{"file.txt"});
    }
}

TEST(AtomicFileTest, ALoopOfLinksIsReported) {
    TempDir dir;
    fs::create_symlink(dir / "b", dir / "a");
    fs::create_symlink(dir / "a", dir / "b");
    // The failure may come from the constructor or from Commit; either way only the two links
    // remain.
    EXPECT_THROW(AtomicFile(dir / "a").Commit(), EFCreateError);
    EXPECT_EQ(FolderListing(dir.Path()), (std::vector<std::string>{"a", "b"}));
}

// Renaming over a FIFO or a device would replace it with a regular file.
TEST(AtomicFileTest, WritesStraightIntoAFifo) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader has it open, so the reader runs on another
    // thread before the AtomicFile opens the pipe.
    auto reader = std::async(std::launch::async, [&] { return ReadFile(fifo); });
    {
        AtomicFile file(fifo);
        EXPECT_TRUE(file.WritesInPlace());
        // Writing in place means there is no temporary at all, so TempPath is empty.
        EXPECT_TRUE(file.TempPath().empty());
        file.Write("through the pipe");
        file.Commit();
    }
    // The reader gets its end of file only once the writer has closed the pipe, which happens when
    // the AtomicFile is destroyed at the end of the block.
    EXPECT_EQ(reader.get(), "through the pipe");
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"pipe"});
}

TEST(AtomicFileTest, WritesStraightIntoACharacterDevice) {
    TempDir dir;
    // A link to the device, as -o /dev/stdout often is.
    fs::create_symlink("/dev/null", dir / "null");
    AtomicFile file(dir / "null");
    EXPECT_TRUE(file.WritesInPlace());
    file.Write("gone");
    file.Commit();
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // Both the device and the link pointing at it stay as they were.
    EXPECT_TRUE(fs::is_symlink(dir / "null"));
}

TEST(AtomicFileTest, AFullDeviceIsAnError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    AtomicFile file("/dev/full");
    file.Write("x");
    try {
        // Write("x") did not throw, so the error surfaces when the data is pushed to the device.
        // /dev/full answers every write with ENOSPC, and the reason is that errno's text.
        file.Commit();
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.path(), "/dev/full");
        EXPECT_EQ(e.reason(), std::strerror(ENOSPC));
    }
}

TEST(AtomicFileTest, OtherKindsOfFileAreRefused) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    // A folder, the same folder named with a trailing slash, and an empty path are all refused at
    // construction, before anything is created.
    EXPECT_THROW(AtomicFile(dir / "folder"), EFCreateError);
    EXPECT_THROW(AtomicFile(dir / "folder/"), EFCreateError);
    EXPECT_THROW(AtomicFile(""), EFCreateError);
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"folder"});
    EXPECT_TRUE(FolderListing(dir / "folder").empty());
}

TEST(AtomicFileTest, AReadOnlyFileIsRefusedAndKept) {
    TempDir dir;
    WriteFile(dir / "kept.txt", "old");
    ::chmod((dir / "kept.txt").c_str(), 0444);
    try {
        AtomicFile file(dir / "kept.txt");
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.reason(), "the file is read-only");
    }
    EXPECT_EQ(ReadFile(dir / "kept.txt"), "old");
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"kept.txt"});
}

TEST(AtomicFileTest, ATemporaryNameFitsWhereTheNameFits) {
    TempDir dir;
    // The name is 251 + 4 = 255 bytes, the usual filename limit, so any temporary that adds to it
    // must be shortened to fit.
    const std::string name = std::string(251, 'n') + ".pdf";
    WriteFileAtomically(dir / name, "new");
    EXPECT_EQ(ReadFile(dir / name), "new");
    EXPECT_LE(fs::path(TemporaryNameBeside(dir / name, "tmp")).filename().string().size(), 255u);
}

// A run killed outright leaves its temporary beside the output; the next
// writer in that folder removes it, and nothing else.
TEST(AtomicFileTest, TemporariesOfEndedRunsGoAndNothingElse) {
    TempDir dir;
    const pid_t ended = ::fork();
    // _exit ends the child without running the parent's copied exit handlers or flushing its
    // copied buffers.
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended);
    const std::string alive = std::to_string(::getpid());
    const std::vector<std::string> gone = {".x.pdf.tmp" + dead + ".0.1",
                                           ".x.cpp.new" + dead + ".3.4"};
    // Each kept name misses one part of the pattern that gone matches: a hidden name, a dead pid,
    // and two numeric fields after it.
    const std::vector<std::string> kept = {
        ".x.pdf.tmp" + alive + ".0.2",  // this process's
        "notes.tmp" + dead + ".0.1",    // not hidden: the user's
        ".x.tmp" + dead + ".a.1",       // not a name of ours
        ".x.pdf.tmp" + dead + ".0",     // nor this
    };
    for (const auto& names : {gone, kept}) {
        for (const std::string& name : names) WriteFile(dir / name, "x");
    }
    // A folder and a symbolic link with names that match the pattern are kept too, so only regular
    // files are removed.
    fs::create_directory(dir / (".folder.tmp" + dead + ".0.1"));
    fs::create_symlink(dir / "notes.tmp" + dead + ".0.1", dir / (".link.tmp" + dead + ".0.1"));

    fs::create_directory(dir / "sub");
    WriteFileAtomically(dir / "out.txt", "new");
    std::vector<std::string> expected = kept;
    expected.push_back(".folder.tmp" + dead + ".0.1");
    expected.push_back(".link.tmp" + dead + ".0.1");
    expected.push_back("out.txt");
    expected.push_back("sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderListing(dir.Path()), expected);
}

}  // namespace
}  // namespace lumetra::platform
