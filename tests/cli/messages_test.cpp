// End-to-end: what each subcommand says on stderr when a file cannot be
// read or written is one line naming the file and the reason, with the
// control characters of a file name escaped.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "run_cli.h"
#include "support/folder_test.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::RunCli;

// Builds a data folder from the build's shipped cpp.sch, the config tree and GC.exe, and points
// each run at it through LUMETRA_DATA_DIR, so a test can remove a file from it without touching
// the build.
class CliMessages : public testing::FolderTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "data");
        const fs::path shipped = fs::path(LUMETRA_BIN_DIR) / "data";
        fs::copy_file(shipped / "cpp.sch", dir_ / "data" / "cpp.sch");
        fs::copy(shipped / "config", dir_ / "data" / "config", fs::copy_options::recursive);
        fs::copy_file(shipped / "GC.exe", dir_ / "data" / "GC.exe");
    }
    CliResult Run(const std::vector<std::string>& args) {
        return RunCli(args, dir_, {"LUMETRA_DATA_DIR=" + (dir_ / "data").string()});
    }
};

// Each case runs a command that fails on one file; it must give status 1 and exactly the expected
// stderr. The names hold a newline, tab, carriage return or ESC, and the expected text shows each
// one escaped. cat and indent report in the form 'Cannot open file "…". reason', while convert
// uses its own lower-case wording.
TEST_F(CliMessages, NameTheFileAndTheReasonOnOneLine) {
    const std::string good = Write("good.cpp", "int g;\n");
    const std::string d = dir_.string();
    // A folder with a line break in its name, used below as a source that is a folder.
    fs::create_directory(dir_ / "a\nfolder");
    // mkfifo makes a named pipe: a source that exists but is not a regular file. Opening a pipe
    // for reading blocks until something writes to it, so the expected message also shows the type
    // check comes first.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"cat", d + "/bad\nname.c"},
         "lumetra-cli: Cannot open file \"" + d + "/bad\\nname.c\". No such file or directory\n"},
        {{"cat", "--scheme", d + "/s\tx.sch", good},
         "lumetra-cli: Cannot open file \"" + d + "/s\\tx.sch\". No such file or directory\n"},
        {{"convert", "--to", "rtf", d + "/gone\r.cpp"},
         "lumetra-cli: cannot open file \"" + d + "/gone\\r.cpp\": no such file\n"},
        {{"convert", "--to", "rtf", good, "-o", d + "/no/such/x.rtf"},
         "lumetra-cli: cannot export \"" + good + "\": Cannot create file \"" + d +
             "/no/such/x.rtf\". No such file or directory\n"},
        // The engine's own text is for a message box: no file, line breaks.
        // Its path and the system's reason are what is shown instead.
        {{"convert", "--to", "pdf", good, "-o", d + "/no/such/x.pdf"},
         "lumetra-cli: cannot write \"" + d + "/no/such/x.pdf\" from \"" + good +
             "\": No such file or directory\n"},
        {{"convert", "--to", "pdf", good, "-o", "/proc/x\x1b.pdf"},
         "lumetra-cli: cannot write \"/proc/x\\x1b.pdf\" from \"" + good +
             "\": No such file or directory\n"},
        // What a source that is not a file is, instead of "no such file".
        {{"convert", "--to", "html", d + "/a\nfolder"},
         "lumetra-cli: cannot open file \"" + d + "/a\\nfolder\": it is a folder\n"},
        {{"convert", "--to", "pdf", d + "/fifo"},
         "lumetra-cli: cannot open file \"" + d + "/fifo\": it is not a regular file\n"},
        {{"convert", "--to", "rtf", "/dev/zero"},
         "lumetra-cli: cannot open file \"/dev/zero\": it is not a regular file\n"},
        {{"convert", "--to", "rtf", good, "-o", d + "/none\n/"},
         "lumetra-cli: cannot write into \"" + d + "/none\\n/\": no such folder\n"},
        {{"indent", d + "/miss\x1bing.c"},
         "lumetra-cli: Cannot open file \"" + d + "/miss\\x1bing.c\". No such file or directory\n"},
        {{"indent", good, "-o", d + "/no/such/x.c"},
         "lumetra-cli: Cannot create file \"" + d + "/no/such/x.c\". No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// With GC.exe removed from the data folder, indent must fail with status 1, name the full path it
// tried to start and say that nothing was indented.
TEST_F(CliMessages, AFormatterThatCannotStartIsNamed) {
    const std::string good = Write("good.cpp", "int  g;\n");
    fs::remove(dir_ / "data" / "GC.exe");
    const CliResult r = Run({"indent", good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "lumetra-cli: cannot start the formatter \"" + (dir_ / "data").string() +
                         "/GC.exe\"; nothing was indented\n");
}

// A missing password file counts as a command-line error: status 2 and a pointer to convert's
// help, with the newline in its name escaped.
TEST_F(CliMessages, PasswordFilesAreNamed) {
    const std::string good = Write("good.cpp", "int g;\n");
    const CliResult r = Run(
        {"convert", "--to", "pdf", "--encrypt", "40", "--owner-password-file", Path("p\nw"), good});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "lumetra-cli: cannot read the password file \"" + dir_.string() +
                         "/p\\nw\": No such file or directory\n"
                         "see 'lumetra-cli convert --help'\n");
}

// Each malformed command line gives status 2 and a message followed by a "see" line. That line
// names the help of the given command, or the top-level help when the command itself is unknown,
// whose name is shown with its ESC escaped.
TEST_F(CliMessages, WrongCommandLinesPointToTheHelp) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"cat", "--bogus"}, "lumetra-cli: unknown option --bogus\nsee 'lumetra-cli cat --help'\n"},
        {{"cat"}, "lumetra-cli: no file to colour\nsee 'lumetra-cli cat --help'\n"},
        {{"convert", "--to=rtf", "--paper=a3", "x.c"},
         "lumetra-cli: --paper is for --to pdf, xls, wk1, wb1, svg, png, jpg or bmp, not --to rtf\n"
         "see 'lumetra-cli convert --help'\n"},
        {{"convert", "--to", "pdf", "--landscape=yes", "x.c"},
         "lumetra-cli: --landscape takes no value (given \"--landscape=yes\")\n"
         "see 'lumetra-cli convert --help'\n"},
        {{"convert", "x.c"},
         "lumetra-cli: --to is required: --to html, rtf, pdf, xls, wk1, wb1, svg, png, jpg or "
         "bmp\n"
         "see 'lumetra-cli convert --help'\n"},
        {{"indent", "--frob", "x.c"},
         "lumetra-cli: unknown option --frob\nsee 'lumetra-cli indent --help'\n"},
        {{"indent", "--config", "a/b", "x.c"},
         "lumetra-cli: --config \"a/b\": a configuration name cannot hold \"/\" or \"\\\"\n"
         "see 'lumetra-cli indent --help'\n"},
        {{"fr\x1bob"}, "lumetra-cli: unknown command fr\\x1bob\nsee 'lumetra-cli help'\n"},
        {{"help", "nothing"},
         "lumetra-cli: help takes a command name, --markdown or --roff, not \"nothing\"\n"
         "see 'lumetra-cli help'\n"},
    };
    for (const auto& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

// Help asked for in three ways goes to stdout with status 0, an empty stderr and a first line
// starting with "usage: lumetra-cli ". The bare help command must list convert's formats.
TEST_F(CliMessages, HelpGoesToStandardOutput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"cat", "--help"}, {"convert", "-h"}, {"help", "indent"}}) {
        const CliResult r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: lumetra-cli ", 0), 0u) << r.out;
    }
    const CliResult top = Run({"help"});
    EXPECT_NE(top.out.find("convert --to html|rtf|pdf"), std::string::npos) << top.out;
}

}  // namespace
}  // namespace lumetra
