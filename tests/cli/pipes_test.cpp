// End-to-end tests of standard input and output ('-'), --list-formats and
// --version.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "convert_fixture.h"
#include "stdin_run.h"
#include "support/files.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::RunCliWithInput;

// Runs the tool with a file fed as its standard input, through RunCliWithInput, with
// LUMETRA_DATA_DIR pointing at the test folder's data. Run combines the arguments, the input
// file's path and any extra environment; "/dev/null" stands for empty input. Most tests compare
// output sent to "-" with the bytes of the same conversion written to a file. Others check exact
// refusal messages and exit codes, and Listing shows which files are left in the folder. kSource
// holds quotes and angle brackets, which both routes must handle alike.
class Pipes : public testing::ConvertFixture {
  protected:
    std::vector<std::string> Env(std::vector<std::string> more = {}) const {
        // The data folder entry is added after the caller's own entries.
        more.push_back("LUMETRA_DATA_DIR=" + (dir_ / "data").string());
        return more;
    }
    // `args` run in the test's folder with `input` as standard input.
    testing::CliResult Run(const std::vector<std::string>& args, const std::string& input,
                           std::vector<std::string> env = {}) {
        return RunCliWithInput(dir_, args, input, Env(std::move(env)));
    }
    std::vector<std::string> Listing() const { return testing::FolderListing(dir_); }

    static constexpr const char* kSource = "int main() { return 0; } // \"quoted\" <tag>\n";
};

TEST_F(Pipes, StandardInputToStandardOutputEqualsTheFileRoute) {
    const std::string source = Write("prog.cpp", kSource);
    // HTML and RTF carry the source's name as their title: --name gives it.
    for (const std::string format : {"html", "rtf"}) {
        const auto file =
            Run({"convert", "--to", format, "prog.cpp", "-o", "file." + format}, "/dev/null");
        ASSERT_EQ(file.status, 0) << file.err;
        const auto piped =
            Run({"convert", "--to", format, "--name", "prog.cpp", "-", "-o", "-"}, source);
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out, testing::ReadFile(dir_ / ("file." + format))) << format;
    }
    // Nothing was left behind: no file called '-', no page of the pipe.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"data", "file.html", "file.rtf", "prog.cpp"}));
}

TEST_F(Pipes, PagedFormatsToStandardOutput) {
    const std::string source = Write("prog.cpp", kSource);
    // SOURCE_DATE_EPOCH fixes the timestamps written into the documents, so separate runs can
    // match byte for byte.
    const std::vector<std::string> epoch = {"SOURCE_DATE_EPOCH=1700000000"};
    // One file a document: the same bytes as written to a file.
    for (const std::string format : {"pdf", "xls", "wk1", "wb1"}) {
        const auto file =
            Run({"convert", "--to", format, "prog.cpp", "-o", "f." + format}, "/dev/null", epoch);
        ASSERT_EQ(file.status, 0) << file.err;
        const auto piped = Run({"convert", "--to", format, "-", "-o", "-"}, source, epoch);
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, testing::ReadFile(dir_ / ("f." + format))) << format;
    }
    // A picture a page: one page goes through.
    const auto png = Run({"convert", "--to", "png", "-", "-o", "-"}, source);
    ASSERT_EQ(png.status, 0) << png.err;
    // Only the 8-byte PNG signature is checked: one page arrived as one image.
    EXPECT_EQ(png.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // An encrypted PDF on standard output is the same bytes twice.
    const std::string password = Write("pw.txt", "secret\n");
    const std::vector<std::string> encrypted = {
        "convert", "--to",     "pdf", "--encrypt", "128", "--user-password-file",
        password,  "prog.cpp", "-o",  "-"};
    const auto first = Run(encrypted, "/dev/null", epoch);
    const auto second = Run(encrypted, "/dev/null", epoch);
    ASSERT_EQ(first.status, 0) << first.err;
    // With the fixed epoch, two encrypted runs must give identical output.
    EXPECT_EQ(first.out, second.out);
    if (testing::HaveTool("qpdf")) {
        const std::string out = Write("piped.pdf", first.out);
        // qpdf is optional. When present, it must open the piped PDF with the password and report
        // no errors.
        EXPECT_EQ(std::system(("qpdf --check --password=secret '" + out + "' >/dev/null").c_str()),
                  0);
    }
}

TEST_F(Pipes, Refusals) {
    Write("a.cpp", kSource);
    Write("b.cpp", kSource);
    // Long enough for several pages.
    std::string longText;
    for (int i = 0; i < 200; ++i) longText += "int x" + std::to_string(i) + ";\n";
    // 200 short lines come to about 1.8 KB. That is over the 1K input limit in the last two cases,
    // and makes the 4 PNG pages in the case before them.
    const std::string longSource = Write("long.cpp", longText);
    // Each case lists the arguments, the file fed as standard input, the expected status and the
    // exact stderr. Status 2 refusals end with a "see ... --help" line, while status 1 failures do
    // not.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
    } cases[] = {
        {{"convert", "--to", "html", "-", "-"},
         longSource,
         2,
         "lumetra-cli: '-' (standard input) is given more than once; name a file called '-' as "
         "./-\nsee 'lumetra-cli convert --help'\n"},
        {{"cat", "-", "-"},
         longSource,
         2,
         "lumetra-cli: '-' (standard input) is given more than once; name a file called '-' as "
         "./-\nsee 'lumetra-cli cat --help'\n"},
        {{"convert", "--to", "pdf", "a.cpp", "b.cpp", "-o", "-"},
         "/dev/null",
         2,
         "lumetra-cli: -o - writes the output of one FILE; give a folder to convert several "
         "files\nsee 'lumetra-cli convert --help'\n"},
        {{"convert", "--to", "html", "--name", "x.cpp", "a.cpp"},
         "/dev/null",
         2,
         "lumetra-cli: --name names standard input: give '-' as a FILE\nsee 'lumetra-cli "
         "convert --help'\n"},
        {{"convert", "--to", "html", "--name", "a.cpp", "a.cpp", "-"},
         longSource,
         2,
         "lumetra-cli: --name \"a.cpp\" is also given as a FILE\nsee 'lumetra-cli convert "
         "--help'\n"},
        {{"convert", "--to", "png", "-", "-o", "-"},
         longSource,
         1,
         "lumetra-cli: -o - writes one file, but --to png made 4 (a picture a page); give -o a "
         "folder or file name instead\n"},
        {{"convert", "--to", "html", "--max-input-size", "1K", "-", "-o", "-"},
         longSource,
         1,
         "lumetra-cli: cannot read standard input: It is larger than the input size limit of 1K "
         "(--max-input-size)\n"},
        {{"cat", "--max-input-size", "1K", "-"},
         longSource,
         1,
         "lumetra-cli: cannot read standard input: It is larger than the input size limit of 1K "
         "(--max-input-size)\n"},
    };
    for (const Case& c : cases) {
        const auto r = Run(c.args, c.input);
        // args[2] labels a failing case; every case has at least three arguments.
        EXPECT_EQ(r.status, c.status) << c.args[2];
        EXPECT_EQ(r.err, c.err);
        // Nothing may reach standard output, even when the input was read.
        EXPECT_EQ(r.out, "");
    }
    // Nothing was written anywhere.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.cpp", "b.cpp", "data", "long.cpp"}));
}

TEST_F(Pipes, StandardInputAmongFilesAndAFileCalledDash) {
    Write("a.cpp", kSource);
    // A real file named "-", to be reached as ./-.
    Write("-", kSource);
    const std::string input = Write("in.txt", "int y;\n");
    // Named after --name (default "stdin") beside the other outputs; ./- is a file.
    const auto r = Run({"convert", "--to", "html", "--no-clean", "a.cpp", "-", "./-"}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "a.html"));
    // ./- produces -.html beside the other outputs.
    EXPECT_TRUE(fs::exists(dir_ / "-.html"));
    // Standard input's page takes the default name, stdin.
    const std::string page = testing::ReadFile(dir_ / "stdin.html");
    EXPECT_NE(page.find("<Title>stdin</Title>"), std::string::npos) << page.substr(0, 300);
    // cat reads it too, coloured like the file.
    const auto piped = Run({"cat", "--color=always", "-"}, Path("a.cpp"));
    const auto file = Run({"cat", "--color=always", "a.cpp"}, "/dev/null");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
    // ESC [ sequences show that colour was produced.
    EXPECT_NE(piped.out.find("\x1b["), std::string::npos);
}

TEST_F(Pipes, IndentReadsAndWritesTheStandardStreams) {
    // The shipped data folder: it holds the formatter and its configurations.
    const std::string source = Write("a.cpp", "int main(){\nreturn 0;}\n");
    // With no -o, indent writes to standard output, which file.out captures.
    const auto file = RunCliWithInput(dir_, {"indent", "a.cpp"}, "/dev/null");
    ASSERT_EQ(file.status, 0) << file.err;
    // The output differs from the source, so the formatter really changed something.
    EXPECT_NE(file.out, testing::ReadFile(source));
    const auto piped = RunCliWithInput(dir_, {"indent", "-", "-o", "-"}, source);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
    // "-o -" went to standard output, not to a file named "-".
    EXPECT_FALSE(fs::exists(dir_ / "-"));
    const auto inPlace = RunCliWithInput(dir_, {"indent", "--in-place", "-"}, source);
    // Status 2: --in-place with "-" is refused as a usage error.
    EXPECT_EQ(inPlace.status, 2);
    EXPECT_EQ(inPlace.err.rfind("lumetra-cli: --in-place cannot rewrite standard input", 0), 0u)
        << inPlace.err;
}

TEST_F(Pipes, ListsFormatsAndVersion) {
    const auto list = Run({"--list-formats"}, "/dev/null");
    ASSERT_EQ(list.status, 0) << list.err;
    // The first 40 characters cover the whole html line and the start of the rtf line, which fixes
    // the column layout.
    EXPECT_EQ(list.out.substr(0, 40),
              "html  .html  HTML page\n"
              "rtf   .rtf   Rich");
    // The leading newline lets the first line also match the "\n" + format pattern.
    const std::string all = "\n" + list.out;
    int lines = 0;
    for (const std::string format :
         {"html", "rtf", "pdf", "xls", "wk1", "wb1", "svg", "png", "jpg", "bmp"}) {
        // The name is padded to 6 columns, so png is looked for as "png   .png ".
        EXPECT_NE(
            all.find("\n" + format + std::string(6 - format.size(), ' ') + "." + format + " "),
            std::string::npos)
            << format;
        ++lines;
    }
    // There are as many newlines as formats checked, so the listing holds no other lines.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), lines);
    // The convert subcommand prints the same list.
    EXPECT_EQ(Run({"convert", "--list-formats"}, "/dev/null").out, list.out);
    const auto version = Run({"--version"}, "/dev/null");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("lumetra-cli ", 0), 0u);
    // The version subcommand prints the same text as --version.
    EXPECT_EQ(version.out, Run({"version"}, "/dev/null").out);
}

}  // namespace
}  // namespace lumetra
