// What a careless or hostile user can hand lumetra-cli, through real
// processes: a standard output that cannot be written, sources without end,
// sources full of terminal escape sequences, NUL bytes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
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
using testing::RunProgram;
using testing::TempDir;

// Writes in binary mode so NUL, CR and high bytes reach the file byte for byte; the temporary
// stream is flushed and closed at the end of the statement.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Runs lumetra-cli with standard input from `in` and standard output into
// `out`; standard error is returned.
CliResult RunWithStreams(const std::vector<std::string>& args, const std::string& in,
                         const std::string& out, const TempDir& dir) {
    testing::ProgramSpec spec;
    // LUMETRA_BIN_DIR is supplied by the build, so the test runs the built binary rather than one
    // found on PATH.
    spec.exe = std::string(LUMETRA_BIN_DIR) + "/lumetra-cli";
    spec.args = args;
    spec.input = in;
    spec.output = out;
    spec.error = dir / "stderr.txt";
    CliResult r;
    // The exit status is taken only when a process was started; otherwise status keeps whatever
    // CliResult starts it at, and the error text is still read from the file.
    const pid_t pid = testing::StartProgram(spec);
    if (pid > 0) r.status = testing::WaitForExit(pid);
    r.err = ReadFile(spec.error);
    return r;
}

// Writing to /dev/full always fails with ENOSPC, whose message is "No space left on device". This
// covers help and version, which write nothing but standard output, as well as cat and its dump.
TEST(HostileInput, AStandardOutputThatCannotBeWrittenIsReported) {
    TempDir dir;
    const std::string source = dir / "a.cpp";
    WriteFile(source, "int main() { return 0; }\n");
    const std::vector<std::vector<std::string>> commands = {
        {"cat", source}, {"cat", "--dump", source}, {"indent", source}, {"help"}, {"cat", "--help"},
        {"version"},     {"help", "--markdown"}};
    const struct {
        const char* out;
        const char* reason;
    } targets[] = {{"/dev/full", "No space left on device"}};
    for (const auto& target : targets) {
        for (const auto& args : commands) {
            // The trace names the command and its first argument, such as "cat --dump >
            // /dev/full", so a failing row can be identified.
            SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : "") + " > " + target.out);
            const CliResult r = RunWithStreams(args, "/dev/null", target.out, dir);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, std::string("lumetra-cli: cannot write to standard output: ") +
                                 target.reason + "\n");
        }
    }
    // The same commands with somewhere to write to succeed.
    for (const auto& args : commands) {
        // Exit 0 with /dev/null as output shows that the exit 1 above comes from the failed write,
        // not from the arguments.
        EXPECT_EQ(RunWithStreams(args, "/dev/null", "/dev/null", dir).status, 0) << args[0];
    }
}

TEST(HostileInput, SourcesStopAtTheInputSizeLimit) {
    TempDir dir;
    const std::string small = dir / "small.cpp";
    // 1024 bytes exactly fill a 1K limit, and the 1025 bytes of big.cpp exceed it by one.
    WriteFile(small, std::string(1024, ';'));
    const std::string big = dir / "big.cpp";
    WriteFile(big, std::string(1025, ';'));
    // Larger than the default limit without taking the room: read never.
    const std::string huge = dir / "huge.cpp";
    { std::ofstream(huge, std::ios::binary); }
    // (256 << 20) + 1 = 268435457 bytes, one byte past the 256M named in the expected message.
    // resize_file makes a sparse file, so the size is reported without the data taking disk space.
    fs::resize_file(huge, (std::uint64_t{256} << 20) + 1);
    const auto tooLarge = [](const std::string& path, const char* limit) {
        return "lumetra-cli: Cannot open file \"" + path +
               "\". It is larger than the input size limit of " + limit + " (--max-input-size)\n";
    };
    const struct {
        std::vector<std::string> args;
        const char* in;
        int status;
        std::string err;
    } cases[] = {
        {{"cat", "--max-input-size", "1K", small}, "/dev/null", 0, ""},
        {{"cat", "--max-input-size", "1K", big, small}, "/dev/null", 1, tooLarge(big, "1K")},
        {{"cat", "--max-input-size=2k", "/dev/zero"}, "/dev/null", 1, tooLarge("/dev/zero", "2K")},
        {{"cat", "--max-input-size", "3K", "/dev/stdin"},
         "/dev/zero",
         1,
         tooLarge("/dev/stdin", "3K")},
        {{"cat", huge}, "/dev/null", 1, tooLarge(huge, "256M")},
        {{"indent", "--max-input-size", "1024", big}, "/dev/null", 1, tooLarge(big, "1K")},
        {{"convert", "--to", "html", "--max-input-size", "1K", "-o", dir / "out.html", big},
         "/dev/null",
         1,
         tooLarge(big, "1K")},
        {{"convert", "--to", "pdf", "--max-input-size", "1K", "-o", dir / "out.pdf", big},
         "/dev/null",
         1,
         tooLarge(big, "1K")},
        // The limit is for sources: the scheme (11 KB) is read as always.
        {{"cat", "--max-input-size", "1K", small}, "/dev/null", 0, ""},
        {{"cat", "--max-input-size", "0", small},
         "/dev/null",
         2,
         "lumetra-cli: --max-input-size needs a size in bytes such as 4096, 512K, 64M or 1G, not "
         "\"0\"\nsee 'lumetra-cli cat --help'\n"},
        {{"cat", "--max-input-size", "12X", small},
         "/dev/null",
         2,
         "lumetra-cli: --max-input-size needs a size in bytes such as 4096, 512K, 64M or 1G, not "
         "\"12X\"\nsee 'lumetra-cli cat --help'\n"},
    };
    // Standard output goes to /dev/null, so only the exit status and standard error are compared.
    // Status 1 marks an oversized source and status 2 a malformed limit, which is followed by a
    // pointer to the command's help.
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& a : c.args) trace += a + " ";
        SCOPED_TRACE(trace);
        const CliResult r = RunWithStreams(c.args, c.in, "/dev/null", dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
    // A refused source must leave no partial output file behind, for html as well as for pdf.
    EXPECT_FALSE(fs::exists(dir / "out.html"));
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

// What cat shows of a source, with its own colour escapes taken out.
std::string ShownByCat(const TempDir& dir, const std::string& text) {
    const std::string source = dir / "shown.txt";
    WriteFile(source, text);
    const CliResult r = RunCli({"cat", source}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Removes only the SGR colour sequences, ESC [ digits and semicolons m, that cat adds itself;
    // control bytes from the source are expected to come out as caret text such as ^[, which this
    // pattern does not match.
    return std::regex_replace(r.out, std::regex("\x1b\\[[0-9;]*m"), "");
}

// Caret notation is ^ followed by the byte plus 64, with M- for a byte that has the high bit set.
// For 0x9B, M- is followed by 0x1B shown as ^[, giving M-^[. Tabs stay as they are, and a lone CR,
// like CR LF, ends a line.
TEST(HostileInput, CatShowsControlCharactersAsCatDashVDoes) {
    TempDir dir;
    const struct {
        const char* name;
        std::string source;
        std::string shown;
    } cases[] = {
        {"retitle the window", "x\x1b]0;owned\x07y\n", "x^[]0;owned^Gy\n"},
        {"clear the screen", "\x1b[2J\x1b[H\n", "^[[2J^[[H\n"},
        {"NUL, DEL, backspace", std::string("a\0b\x7f\x08", 5) + "\n", "a^@b^?^H\n"},
        {"C1 CSI as a stray byte",
         "a\x9b"
         "31mb\n",
         "aM-^[31mb\n"},
        {"C1 CSI as UTF-8 (U+009B)",
         "a\xc2\x9b"
         "31mb\n",
         "aM-^[31mb\n"},
        {"C1 NEL and OSC as stray bytes", "\x85\x9d\n", "M-^EM-^]\n"},
        {"UTF-8 holding C1-range bytes passes", "\xe2\x82\xac \xc3\xa9 \xf0\x9f\x98\x80\n",
         "\xe2\x82\xac \xc3\xa9 \xf0\x9f\x98\x80\n"},
        {"Latin-1 letters pass", "caf\xe9\n", "caf\xe9\n"},
        {"a truncated sequence", "\xe2\x82\n", "\xe2M-^B\n"},
        {"tabs and line ends stay", "a\tb\r\nc\rd\n", "a\tb\nc\nd\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShownByCat(dir, c.source), c.shown);
    }
}

TEST(HostileInput, NulIsShownTheSameInEveryFormat) {
    TempDir dir;
    const std::string source = dir / "nul.cpp";
    // The length 14 is given explicitly because the literal holds a NUL, which would otherwise end
    // the string at "x".
    WriteFile(source, std::string("int a; // x\0y\n", 14));
    const struct {
        const char* format;
        bool clean;
    } cases[] = {{"html", true}, {"html", false}, {"rtf", false}, {"pdf", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.clean ? " cleaned" : ""));
        const std::string out = dir / (std::string("out.") + c.format);
        std::vector<std::string> args = {"convert", "--to", c.format, "-o", out, source};
        // Only html is run twice, once cleaned and once with --no-clean, so that the cleaner
        // cannot be what hides the NUL.
        if (!c.clean && std::string(c.format) == "html") args.push_back("--no-clean");
        const CliResult r = RunCli(args, dir.Path());
        ASSERT_EQ(r.status, 0) << r.err;
        std::string text = ReadFile(out);
        if (std::string(c.format) == "pdf") {
            // A PDF stores its text inside content streams, so the text is extracted with
            // pdftotext before it is searched.
            text = RunProgram("pdftotext", {out, "-"}, dir.Path()).out;
        }
        // Every format must show the NUL as ^@ and must not contain the raw byte.
        EXPECT_NE(text.find("x^@y"), std::string::npos) << text;
        EXPECT_EQ(text.find('\0'), std::string::npos);
    }
}

}  // namespace
}  // namespace lumetra
