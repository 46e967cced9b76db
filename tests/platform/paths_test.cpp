/*
 * Checks the path helpers. They find where the program and its shipped data lie and choose the
 * user's data folder. They join paths and guard against a leading dash. They test and read files
 * under a size limit, then seed and refresh a user folder from the shipped one. Most tests build
 * their fixtures in a TempDir. The size limit is process-wide state, so tests that lower it go
 * through InputLimit to restore the default. DataFolder reads the environment, so its checks run
 * in child processes through EXPECT_EXIT.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;

using lumetra::testing::FolderListing;
using lumetra::testing::ReadFile;
using lumetra::testing::WriteFile;

TEST(GetAppPathTest, IsTheFolderOfTheRunningExecutable) {
    const std::string appPath = GetAppPath();
    ASSERT_FALSE(appPath.empty());
    // The path must end in exactly one slash and be the folder of the test binary, which is named
    // platform_test.
    EXPECT_EQ(appPath.back(), '/');
    EXPECT_NE(appPath.substr(0, appPath.size() - 1).back(), '/');
    EXPECT_TRUE(FileExists(appPath + "platform_test"));
    // The shipped data folder is data/ directly below the program folder.
    EXPECT_EQ(ShippedDataFolder(), appPath + "data/");
}

TEST(ChooseDataFolderTest, PicksTheFirstUsableCandidate) {
    struct Case {
        const char* name;
        bool shippedWritable;
        const char* env;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // The order of preference is a non-empty environment value, then the shipped folder if
    // writable, then an absolute XDG data home plus lumetra/. After that comes HOME plus
    // .local/share/lumetra/, and last the shipped folder even when not writable. Each result ends
    // in exactly one slash.
    const std::string shipped = "/opt/lumetra/data/";
    const Case cases[] = {
        {"EnvWins", true, "/srv/set-up", "/x", "/home/u", "/srv/set-up/"},
        {"EnvKeepsOneSlash", false, "/srv/set-up//", nullptr, nullptr, "/srv/set-up/"},
        {"EmptyEnvIsUnset", true, "", nullptr, nullptr, shipped},
        {"WritableShipped", true, nullptr, "/x", "/home/u", shipped},
        {"XdgDataHome", false, nullptr, "/home/u/.data", "/home/u", "/home/u/.data/lumetra/"},
        {"XdgWithSlash", false, nullptr, "/home/u/.data/", "/home/u", "/home/u/.data/lumetra/"},
        {"RelativeXdgIgnored", false, nullptr, "rel/data", "/home/u",
         "/home/u/.local/share/lumetra/"},
        {"EmptyXdgIgnored", false, nullptr, "", "/home/u", "/home/u/.local/share/lumetra/"},
        {"Home", false, nullptr, nullptr, "/home/u/", "/home/u/.local/share/lumetra/"},
        {"NothingElseLeft", false, nullptr, nullptr, nullptr, shipped},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseDataFolder(shipped, c.shippedWritable, c.env, c.xdg, c.home), c.expected)
            << c.name;
    }
    // A shipped path without a final slash gains one.
    EXPECT_EQ(ChooseDataFolder("/opt/lumetra/data", true, nullptr, nullptr, nullptr),
              "/opt/lumetra/data/");
}

TEST(DataFolderDeathTest, EnvironmentNamesTheFolderOutright) {
    // In the threadsafe style each child is a fresh run of the test binary rather than a fork of
    // this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The folder is used as named: nothing is created or seeded there.
    TempDir dir;
    const std::string named = dir / "set-up";
    fs::create_directory(named);
    EXPECT_EXIT(
        {
            ::setenv("LUMETRA_DATA_DIR", named.c_str(), 1);
            const bool ok = DataFolder() == named + "/" && fs::is_empty(named);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // A folder that is not there is a mistake to report, never made.
    EXPECT_EXIT(
        {
            ::setenv("LUMETRA_DATA_DIR", "/nonexistent/lumetra-set-up", 1);
            bool ok = false;
            try {
                // DataFolder must throw an Error here; if it returns, ok stays false and the child
                // exits with 1.
                DataFolder();
            } catch (const Error& e) {
                // Named as the user named it.
                ok = std::string(e.what()).find(
                         "\"/nonexistent/lumetra-set-up\" named by "
                         "LUMETRA_DATA_DIR does not exist") != std::string::npos;
            }
            std::_Exit(ok && !DirectoryExists("/nonexistent/lumetra-set-up") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PathArgumentTest, NoPathStartsWithADash) {
    // Only a dash in the first character gets ./ in front; dashes after a slash and the empty
    // string pass unchanged.
    EXPECT_EQ(PathArgument("-page.html"), "./-page.html");
    EXPECT_EQ(PathArgument("--help"), "./--help");
    EXPECT_EQ(PathArgument("-"), "./-");
    EXPECT_EQ(PathArgument("page.html"), "page.html");
    EXPECT_EQ(PathArgument("w/-page.html"), "w/-page.html");
    EXPECT_EQ(PathArgument("/w/-page.html"), "/w/-page.html");
    EXPECT_EQ(PathArgument(""), "");
}

TEST(JoinPathTest, PutsExactlyOneSlashBetween) {
    EXPECT_EQ(JoinPath("/data/", "Options.ini"), "/data/Options.ini");
    EXPECT_EQ(JoinPath("/data", "Options.ini"), "/data/Options.ini");
    // Extra slashes on either side collapse to one, a trailing slash on the second part stays, and
    // an empty base adds no slash.
    EXPECT_EQ(JoinPath("/data//", "/config/cpp/"), "/data/config/cpp/");
    EXPECT_EQ(JoinPath("/", "x"), "/x");
    EXPECT_EQ(JoinPath("", "x"), "x");
}

TEST(FileExistsTest, DistinguishesFilesFoldersAndLinks) {
    TempDir dir;
    WriteFile(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_symlink(dir / "gone", dir / "dangling");
    EXPECT_TRUE(FileExists(dir / "file"));
    // FileExists follows links: a link to a file counts, while a dangling link and a folder do
    // not.
    EXPECT_TRUE(FileExists(dir / "link"));
    EXPECT_FALSE(FileExists(dir / "dangling"));
    EXPECT_FALSE(FileExists(dir / "folder"));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_TRUE(DirectoryExists(dir / "folder"));
    EXPECT_FALSE(DirectoryExists(dir / "file"));
}

TEST(ReadFileBytesTest, ReadsEveryByte) {
    TempDir dir;
    std::string bytes(200000, '\0');
    // 7 shares no factor with 256, so i * 7 cycles through every byte value, NUL included, and a
    // read that stopped at a zero byte or converted text would show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    WriteFile(dir / "blob", bytes);
    EXPECT_EQ(ReadFileBytes(dir / "blob"), bytes);
    WriteFile(dir / "empty", "");
    EXPECT_EQ(ReadFileBytes(dir / "empty"), "");
}

TEST(ReadFileBytesTest, FailureNamesThePathAndTheSystemReason) {
    TempDir dir;
    const std::string missing = dir / "missing.sch";
    try {
        ReadFileBytes(missing);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.path(), missing);
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + missing + "\". No such file or directory");
    }
    EXPECT_THROW(ReadFileBytes(dir.Path()), EFOpenError);  // a folder is not a file
}

// Sets the input size limit for one test and puts the default back.
class InputLimit {
  public:
    // The hint is shown in parentheses at the end of the too-large message.
    InputLimit(std::uint64_t bytes, std::string hint) { SetInputSizeLimit(bytes, std::move(hint)); }
    // Restoring the default on scope exit means later tests see the default whatever this one did.
    ~InputLimit() { SetInputSizeLimit(kDefaultInputSizeLimit); }
    InputLimit(const InputLimit&) = delete;
    InputLimit& operator=(const InputLimit&) = delete;
};

TEST(ReadFileBytesTest, StopsAtTheInputSizeLimit) {
    TempDir dir;
    WriteFile(dir / "at", std::string(3072, 'a'));
    WriteFile(dir / "over", std::string(3073, 'a'));
    // mkfifo makes a named pipe, whose size cannot be known before reading it.
    mkfifo((dir / "fifo").c_str(), 0600);
    const InputLimit limit(3072, "--max-input-size");
    // 3072 bytes equal the limit and still read in full, so the limit is inclusive; 3072 = 3 *
    // 1024, which is why the message says 3K.
    EXPECT_EQ(ReadFileBytes(dir / "at").size(), 3072u);
    // A file of known size, a device without end, and a pipe.
    const std::string message = "It is larger than the input size limit of 3K (--max-input-size)";
    // The regular file exceeds the limit by one byte, and /dev/zero never ends, so the read must
    // stop once it passes the limit.
    std::vector<std::string> paths = {dir / "over", "/dev/zero"};
    for (const std::string& path : paths) {
        try {
            ReadFileBytes(path);
            ADD_FAILURE() << path << ": no error";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". " + message);
        }
    }
    // One write the pipe's buffer holds whole, so the writer is done before
    // the reader gives up.
    std::thread writer(
        [&] { std::ofstream(dir / "fifo", std::ios::binary) << std::string(4000, 'x'); });
    // The pipe carries 4000 bytes, more than 3072, so this read must fail as well.
    EXPECT_THROW(ReadFileBytes(dir / "fifo"), EFOpenError);
    writer.join();
}

TEST(ReadFileBytesTest, TheLimitIsWrittenInItsLargestExactUnit) {
    TempDir dir;
    WriteFile(dir / "f", std::string(2000, 'a'));
    // 1024 is exactly 1K, while 1000 and 1536 are not whole multiples of 1024, so they stay in
    // bytes.
    const struct {
        std::uint64_t limit;
        const char* text;
    } cases[] = {{1000, "1000 bytes"}, {1024, "1K"}, {1536, "1536 bytes"}};
    for (const auto& c : cases) {
        // With an empty hint no parenthesized part follows, so the message ends with the size text
        // itself.
        const InputLimit limit(c.limit, "");
        try {
            ReadFileBytes(dir / "f");
            ADD_FAILURE() << c.text << ": no error";
        } catch (const EFOpenError& e) {
            EXPECT_TRUE(std::string(e.what()).ends_with(std::string("limit of ") + c.text))
                << e.what();
        }
    }
}

TEST(SeedFolderTest, CopiesWhatIsMissingAndNeverOverwrites) {
    TempDir dir;
    const std::string from = dir / "shipped";
    const std::string to = dir / "user";
    fs::create_directories(from + "/config/cpp");
    WriteFile(from + "/Options.ini", "shipped options");
    WriteFile(from + "/cpp.sch", "scheme");
    WriteFile(from + "/config/cpp/standard.ini", "standard");
    WriteFile(from + "/config/cpp/config-files.txt", "standard\n");
    fs::create_symlink("/usr/bin/tidy", from + "/tidy");
    // The shipped file has no owner write permission, so the test can check that the copy gains
    // it.
    fs::permissions(from + "/cpp.sch", fs::perms::owner_read | fs::perms::group_read);

    fs::create_directories(to + "/config/cpp");
    WriteFile(to + "/Options.ini", "user options");
    WriteFile(to + "/config/cpp/config-files.txt", "mine\n");

    // Files already in the user folder keep the user's content, missing ones are copied in, and
    // the link is copied as a link with the same target.
    SeedFolder(from, to);

    EXPECT_EQ(ReadFile(to + "/Options.ini"), "user options");
    EXPECT_EQ(ReadFile(to + "/config/cpp/config-files.txt"), "mine\n");
    EXPECT_EQ(ReadFile(to + "/cpp.sch"), "scheme");
    EXPECT_EQ(ReadFile(to + "/config/cpp/standard.ini"), "standard");
    // The copy of a read-only shipped file belongs to the user and can change.
    EXPECT_NE(fs::status(to + "/cpp.sch").permissions() & fs::perms::owner_write, fs::perms::none);
    ASSERT_TRUE(fs::is_symlink(to + "/tidy"));
    EXPECT_EQ(fs::read_symlink(to + "/tidy"), "/usr/bin/tidy");

    // A second run changes nothing.
    SeedFolder(from, to);
    EXPECT_EQ(ReadFile(to + "/Options.ini"), "user options");
}

TEST(CreateSeededCopyTest, MakesTheFolderOnceAndLeavesNoStagingBehind) {
    TempDir dir;
    const std::string from = dir / "shipped";
    fs::create_directories(from + "/Printer");
    WriteFile(from + "/html.sch", "html");
    const std::string folder = (dir / "xdg") + "/lumetra/";  // parents do not exist yet

    CreateSeededCopy(from, folder);
    EXPECT_EQ(ReadFile(folder + "html.sch"), "html");
    EXPECT_TRUE(DirectoryExists(folder + "Printer"));
    // Nothing besides lumetra may remain in xdg, so any staging folder must be gone.
    EXPECT_EQ(FolderListing(dir / "xdg"), std::vector<std::string>{"lumetra"});

    // An existing copy is the user's: later shipped changes do not reach it.
    WriteFile(from + "/new.sch", "new");
    fs::remove(folder + "html.sch");
    // The folder already exists, so nothing is copied: the removed file stays gone and the new
    // shipped file does not appear.
    CreateSeededCopy(from, folder);
    EXPECT_FALSE(FileExists(folder + "html.sch"));
    EXPECT_FALSE(FileExists(folder + "new.sch"));
}

TEST(CreateSeededCopyTest, MissingSourceGivesAnEmptyFolder) {
    TempDir dir;
    // The source does not exist, yet the target folder is still made, empty.
    CreateSeededCopy(dir / "nothing", dir / "copy");
    EXPECT_TRUE(DirectoryExists(dir / "copy"));
    EXPECT_TRUE(FolderListing(dir / "copy").empty());
}

TEST(RefreshShippedProgramsTest, ReplacesChangedProgramsOnly) {
    TempDir dir;
    const std::string from = dir / "shipped";
    const std::string to = dir / "user";
    fs::create_directories(from);
    WriteFile(from + "/GC.exe", "formatter 1");
    fs::permissions(from + "/GC.exe", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink("/usr/bin/tidy", from + "/tidy");
    WriteFile(from + "/Options.ini", "shipped");
    CreateSeededCopy(from, to);
    WriteFile(to + "/Options.ini", "the user's");

    // Unchanged programs are not touched (not even rewritten).
    RefreshShippedPrograms(from, to);
    const auto before = fs::last_write_time(to + "/GC.exe");
    const ino_t inode = [&] {
        struct stat st {};
        ::stat((to + "/GC.exe").c_str(), &st);
        return st.st_ino;
    }();
    RefreshShippedPrograms(from, to);
    struct stat st {};
    ASSERT_EQ(::stat((to + "/GC.exe").c_str(), &st), 0);
    // A replacement by a new file would normally show a different inode.
    EXPECT_EQ(st.st_ino, inode);

    // A new package: another formatter of the same size, a moved cleaner.
    fs::permissions(from + "/GC.exe", fs::perms::owner_write, fs::perm_options::add);
    // "formatter 2" has the same length as "formatter 1", and the time moves five seconds on, so
    // the change cannot be seen by size alone.
    WriteFile(from + "/GC.exe", "formatter 2");
    fs::last_write_time(from + "/GC.exe", before + std::chrono::seconds(5));
    fs::remove(from + "/tidy");
    fs::create_symlink("/opt/tidy/bin/tidy", from + "/tidy");
    RefreshShippedPrograms(from, to);
    EXPECT_EQ(ReadFile(to + "/GC.exe"), "formatter 2");
    // The new copy keeps the shipped program's execute permission.
    EXPECT_NE(fs::status(to + "/GC.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::read_symlink(to + "/tidy"), "/opt/tidy/bin/tidy");
    // Settings stay the user's, and nothing is left over.
    EXPECT_EQ(ReadFile(to + "/Options.ini"), "the user's");
    // No staging or backup entry may remain beside the three expected ones.
    EXPECT_EQ(FolderListing(to), (std::vector<std::string>{"GC.exe", "Options.ini", "tidy"}));

    // A program the user removed comes back; one the package lacks is kept.
    fs::remove(to + "/GC.exe");
    fs::remove(from + "/tidy");
    // GC.exe, missing from the user folder, is copied again; tidy, now absent from the shipped
    // folder, stays in the user folder.
    RefreshShippedPrograms(from, to);
    EXPECT_EQ(ReadFile(to + "/GC.exe"), "formatter 2");
    EXPECT_TRUE(fs::is_symlink(to + "/tidy"));
}

TEST(ShippedDataFolderTest, BesideTheProgramOrInTheInstalledPrefix) {
    TempDir dir;
    fs::create_directories(dir / "portable/data");
    // A data folder directly beside the program wins.
    EXPECT_EQ(ChooseShippedDataFolder(dir / "portable/"), (dir / "portable/data") + "/");
    fs::create_directories(dir / "usr/bin");
    fs::create_directories(dir / "usr/share/lumetra/data");
    // A program in a bin folder uses share/lumetra/data under the parent prefix.
    EXPECT_EQ(ChooseShippedDataFolder(dir / "usr/bin/"), (dir / "usr/share/lumetra/data") + "/");
    // Neither: the folder beside the program, whose absence start-up reports.
    EXPECT_EQ(ChooseShippedDataFolder(dir / "elsewhere/"), (dir / "elsewhere/data") + "/");
    fs::create_directories(dir / "opt/tool");
    // opt/tool has neither a data folder nor a share sibling, so the result falls back to the
    // folder beside the program.
    EXPECT_EQ(ChooseShippedDataFolder(dir / "opt/tool/"), (dir / "opt/tool/data") + "/");
}

}  // namespace
}  // namespace lumetra::platform
