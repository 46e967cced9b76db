// What -o does to what is already there, through real processes: devices,
// pipes and links stay what they are, names the user typed are kept, outputs
// that would overwrite each other and password files that protect nothing
// are refused before anything is written.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "run_cli.h"
#include "support/temp_dir.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;

// Runs the command-line tool as a separate process against unusual -o targets and checks the file
// system afterwards. Each test builds a small source from kSource in a fresh TempDir. Most tests
// then run every writer from CommandsWriting against one target, with Joined labelling each
// failure, and check the exit status, the error text and what exists on disk. kSource carries
// "marker-text" so that a plain-text output can be recognised. The two tmpfs tests need the right
// to mount and skip themselves without it.
const char* const kSource = "int main() { return 0; }  // marker-text\n";

void WriteFile(const std::string& path, const std::string& text) {
    // Binary mode writes the text byte for byte. The temporary stream closes at the end of the
    // statement, so the file is complete before the next line reads it. Write errors are not
    // checked.
    std::ofstream(path, std::ios::binary) << text;
}

// Every format and the indenter, each given `target` as its -o.
std::vector<std::vector<std::string>> CommandsWriting(const std::string& source,
                                                      const std::string& target) {
    // HTML appears twice, with and without --no-clean, so both the cleaned and the uncleaned route
    // reach the target. The source always comes last.
    return {
        {"convert", "--to", "html", "-o", target, source},
        {"convert", "--to", "html", "--no-clean", "-o", target, source},
        {"convert", "--to", "rtf", "-o", target, source},
        {"convert", "--to", "pdf", "-o", target, source},
        {"indent", "-o", target, source},
    };
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    // Each argument is followed by a space, so {"indent", "-o", "x"} becomes "indent -o x ". It
    // only labels SCOPED_TRACE output.
    for (const std::string& a : args) text += a + " ";
    return text;
}

bool IsCharacterDevice(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to /dev/null also counts as a device. It gives false when stat
    // fails.
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(OutputTargets, ADeviceIsWrittenIntoAndStaysADevice) {
    TempDir dir;
    const std::string source = dir / "a.cpp";
    WriteFile(source, kSource);
    // The tool must write through this link to the device rather than replace the link.
    fs::create_symlink("/dev/null", dir / "null-link");
    for (const std::string& target : {std::string("/dev/null"), dir / "null-link"}) {
        for (const auto& args : CommandsWriting(source, target)) {
            SCOPED_TRACE(Joined(args));
            const CliResult r = RunCli(args, dir.Path());
            EXPECT_EQ(r.status, 0) << r.err;
            // /dev/null itself is checked after every run, so a run that left a regular file in
            // its place fails at once.
            EXPECT_TRUE(IsCharacterDevice("/dev/null"));
        }
    }
    // Nothing was made beside the device either.
    for (const char* extension : {".html", ".rtf", ".pdf", ".cpp"}) {
        // A writer that added its own extension to the target would create a file such as
        // /dev/null.html. None of them may exist.
        EXPECT_FALSE(fs::exists(std::string("/dev/null") + extension)) << extension;
    }
    // The link is still a link, not a regular file put in its place.
    EXPECT_TRUE(fs::is_symlink(dir / "null-link"));
}

TEST(OutputTargets, APipeGetsTheWholeOutputAndStaysAPipe) {
    TempDir dir;
    const std::string source = dir / "a.cpp";
    WriteFile(source, kSource);
    const std::string fifo = dir / "pipe";
    // The assertion ends the test if the pipe cannot be made, since every later step needs it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& args : CommandsWriting(source, fifo)) {
        SCOPED_TRACE(Joined(args));
        // The reader starts before the tool runs. Opening a FIFO for writing blocks until some
        // process has it open for reading, so without this thread the tool would hang.
        auto reader = std::async(std::launch::async, [&] { return ReadFile(fifo); });
        const CliResult r = RunCli(args, dir.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        // get() waits until the reader reaches end of file, which happens when the tool closes its
        // end of the pipe.
        const std::string received = reader.get();
        // The PDF's text is compressed; the others hold the marker as it is.
        EXPECT_TRUE(args[2] == "pdf" ? received.rfind("%PDF-1.4", 0) == 0
                                     : received.find("marker-text") != std::string::npos)
            << received.substr(0, 200);
        struct stat st {};
        ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
        // The FIFO must still be a FIFO after each format, not a file written in its place.
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

TEST(OutputTargets, ALinkKeepsPointingAtTheFileItNames) {
    TempDir dir;
    const std::string source = dir / "a.cpp";
    WriteFile(source, kSource);
    fs::create_directory(dir / "real");
    for (const auto& args : CommandsWriting(source, dir / "link.out")) {
        SCOPED_TRACE(Joined(args));
        // The link is rebuilt before each command, so every run starts from a link to a file
        // holding "old". On the first pass remove finds nothing and simply returns false.
        fs::remove(dir / "link.out");
        WriteFile(dir / "real/target.out", "old");
        fs::create_symlink(dir / "real/target.out", dir / "link.out");
        const CliResult r = RunCli(args, dir.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir / "link.out"));
        EXPECT_NE(ReadFile(dir / "real/target.out"), "old");
    }
}

// An extension the user typed is kept by every format; a bare name gets the
// format's own.
TEST(OutputTargets, TheNameGivenIsTheNameWritten) {
    TempDir dir;
    const std::string source = dir / "a.cpp";
    WriteFile(source, kSource);
    struct Case {
        const char* format;
        const char* extension;
    };
    for (const Case c : {Case{"html", ".html"}, Case{"rtf", ".rtf"}, Case{"pdf", ".pdf"}}) {
        SCOPED_TRACE(c.format);
        // For example dir/named-html.txt: a name with an extension that none of the formats uses.
        const std::string named = dir / (std::string("named-") + c.format + ".txt");
        EXPECT_EQ(RunCli({"convert", "--to", c.format, "-o", named, source}, dir.Path()).status, 0);
        EXPECT_TRUE(fs::exists(named));
        // This drops the 4 characters of ".txt" and adds the format's extension, giving for
        // example named-html.html. That file must not exist, so the typed name was not rewritten.
        EXPECT_FALSE(fs::exists(named.substr(0, named.size() - 4) + c.extension));
        const std::string bare = dir / (std::string("bare-") + c.format);
        EXPECT_EQ(RunCli({"convert", "--to", c.format, "-o", bare, source}, dir.Path()).status, 0);
        // A name with no extension gets the format's own, for example bare-pdf becomes
        // bare-pdf.pdf.
        EXPECT_TRUE(fs::exists(bare + c.extension));
    }
}

TEST(OutputTargets, OutputsThatWouldOverwriteEachOtherAreRefusedBeforeAnyIsWritten) {
    TempDir dir;
    fs::create_directories(dir / "d1");
    fs::create_directories(dir / "d2");
    fs::create_directories(dir / "out");
    WriteFile(dir / "d1/x.cpp", kSource);
    WriteFile(dir / "d2/x.cpp", kSource);
    WriteFile(dir / "d1/y.c", kSource);
    WriteFile(dir / "d1/y.cpp", kSource);
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // Case 1: both x.cpp files map to out/x.pdf. Case 2 is the same with no trailing slash, where
    // out is an existing folder. Case 3 has no -o, and y.c and y.cpp both map to d1/y.rtf beside
    // their sources. named is the later input, which the message must mention.
    const Case cases[] = {
        {{"--to", "pdf", "-o", dir / "out/", dir / "d1/x.cpp", dir / "d2/x.cpp"}, "d2/x.cpp"},
        {{"--to", "html", "-o", dir / "out", dir / "d1/x.cpp", dir / "d2/x.cpp"}, "d2/x.cpp"},
        {{"--to", "rtf", dir / "d1/y.c", dir / "d1/y.cpp"}, "d1/y.cpp"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "convert");
        SCOPED_TRACE(Joined(args));
        const CliResult r = RunCli(args, dir.Path());
        // Status 2 marks a refusal, before any work is done.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("same output file"), std::string::npos) << r.err;
        // The out folder stays empty and d1/y.rtf is never made. Not even the first file of a
        // clashing pair is written.
        EXPECT_TRUE(fs::is_empty(dir / "out"));
        EXPECT_FALSE(fs::exists(dir / "d1/y.rtf"));
    }
    // The same file named twice is no clash.
    EXPECT_EQ(
        RunCli({"convert", "--to", "rtf", dir / "d1/x.cpp", dir / "d1/../d1/x.cpp"}, dir.Path())
            .status,
        0);
}

TEST(OutputTargets, APasswordFileThatHoldsNoPasswordIsRefused) {
    TempDir dir;
    const std::string source = dir / "a.cpp";
    WriteFile(source, kSource);
    // empty.txt is empty, and blank-line.txt holds its password only on the second line. The
    // folder and missing.txt, which is never created, test read failures.
    WriteFile(dir / "empty.txt", "");
    WriteFile(dir / "blank-line.txt", "\nsecret\n");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* file;
        const char* reason;
    };
    for (const Case c : {Case{"empty.txt", "no password on its first line"},
                         Case{"blank-line.txt", "no password on its first line"},
                         Case{"folder", "Is a directory"}, Case{"missing.txt", "No such file"}}) {
        // Every bad file is checked under both the user option and the owner option.
        for (const char* option : {"--user-password-file", "--owner-password-file"}) {
            SCOPED_TRACE(std::string(c.file) + " " + option);
            const CliResult r = RunCli({"convert", "--to", "pdf", "--encrypt", "128", option,
                                        dir / c.file, "-o", dir / "out.pdf", source},
                                       dir.Path());
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(dir / c.file), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(dir / "out.pdf"));
        }
    }
}

// A nearly full disk while the cleaner rewrites a page: the exported page
// stays whole, the user is told, and the run fails. Needs a small file
// system of its own, which only root (with the right to mount) can make.
TEST(OutputTargets, APageTheCleanerCannotRewriteStaysAsExported) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += "static const int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    }
    const std::string source = dir / "big.cpp";
    WriteFile(source, text);
    // --no-clean gives the exported page before cleaning. Its size is used to size the file system
    // below.
    ASSERT_EQ(RunCli({"convert", "--to", "html", "--no-clean", "-o", dir / "raw.html", source},
                     dir.Path())
                  .status,
              0);
    const std::string exported = ReadFile(dir / "raw.html");
    // Above 256 KiB, the 64 KiB of slack below is too small for a second copy of the page.
    ASSERT_GT(exported.size(), 256u * 1024);

    fs::create_directory(dir / "small");
    // Room for the exported page, not for a cleaned copy beside it.
    const std::string options = "size=" + std::to_string(exported.size() + 64 * 1024);
    // Mounting needs privilege. When it fails, GTEST_SKIP ends the test as skipped, not failed.
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, options.c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    const CliResult r =
        RunCli({"convert", "--to", "html", "-o", dir / "small/", source}, dir.Path());
    // The page and the directory listing are read while the tmpfs is still mounted. After umount
    // the folder shows only the empty directory beneath.
    const std::string page = ReadFile(dir / "small/big.html");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "small")) {
        left.push_back(entry.path().filename());
    }
    ::umount((dir / "small").c_str());

    // Status 1 marks a failure during the run, unlike the status 2 refusals above.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the cleaned page"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("left as exported"), std::string::npos) << r.err;
    EXPECT_TRUE(page == exported) << "the page changed: " << page.size() << " bytes";
    // Only the page is left, with no partial cleaned copy beside it.
    EXPECT_EQ(left, std::vector<std::string>{"big.html"});
}

// The same for a page the external cleaner rewrites (any cleaner
// configuration but the shipped one): it gets a copy, and its result replaces
// the page only when it can be written whole.
TEST(OutputTargets, APageTheExternalCleanerCannotRewriteStaysAsExported) {
    TempDir dir;
    testing::MakeTestDataFolder(dir / "data");
    // Append mode keeps the configuration intact and adds one comment line, so the file differs
    // from the shipped one.
    std::ofstream(dir / "data/tdy_config.txt", std::ios::app) << "# not the shipped one\n";
    // Both the sizing run and the run being tested use this data folder, so both see the altered
    // configuration.
    const std::vector<std::string> env = {"LUMETRA_DATA_DIR=" + (dir / "data")};
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";  // a comment\n";
    WriteFile(dir / "big.cpp", text);
    // The page as exported, to size the file system: room for it, not for a
    // cleaned copy beside it.
    ASSERT_EQ(
        RunCli({"convert", "--to", "html", "--no-clean", "-o", dir / "big.html", dir / "big.cpp"},
               dir.Path(), env)
            .status,
        0);
    const std::string exported = ReadFile(dir / "big.html");
    fs::create_directory(dir / "small");
    // This is the same sizing as in the previous test: room for the exported page plus 64 KiB.
    const std::string options = "size=" + std::to_string(exported.size() + 64 * 1024);
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, options.c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    const CliResult r =
        RunCli({"convert", "--to", "html", "-o", dir / "small/", dir / "big.cpp"}, dir.Path(), env);
    const std::string after = ReadFile(dir / "small/big.html");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "small")) {
        left.push_back(entry.path().filename());
    }
    ::umount((dir / "small").c_str());

    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the cleaned page"), std::string::npos) << r.err;
    EXPECT_TRUE(after == exported) << "the page changed: " << after.size() << " bytes";
    EXPECT_EQ(left, std::vector<std::string>{"big.html"});
}

}  // namespace
}  // namespace lumetra
