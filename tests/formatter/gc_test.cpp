// GC.exe end to end: its command lines, option files, backups and messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../cli/run_cli.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace lumetra::formatter {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::RunProgram;
using lumetra::testing::TempDir;

// The formatter program built with the tests, run as a separate process by each test below.
const std::string kFormatter = std::string(LUMETRA_BIN_DIR) + "/data/GC.exe";
// Unformatted input whose output shows the indent width in use, with two, three or eight spaces
// per level in the tests below.
const std::string kMessy = "int main(){if(1){return 0;}}\n";

void Write(const std::string& path, const std::string& text) {
    // Binary mode writes the text unchanged, so CRLF endings stay as written.
    std::ofstream(path, std::ios::binary) << text;
}

TEST(FormatterProgram, FormatsTheFilesOfItsOptionFileAndKeepsBackups) {
    TempDir dir;
    const std::string a = dir / "a.cpp";
    const std::string b = dir / "with blank.cpp";
    Write(a, kMessy);
    Write(b, "void f( ) { }\r\n");
    const std::string cfg = dir / "style.cfg";
    // The option file uses CRLF endings and file lines with a leading blank. An empty line
    // separates the file entries from the style options, and b's path holds a blank and is quoted.
    Write(cfg, "-bak-\r\n -file-\"" + b + "\"\r\n -file-\"" + a +
                   "\"\r\n\r\n-BasedOnStyle\"LLVM\"\r\n-IndentWidth8\r\n-no-SortIncludes0\r\n");
    const auto r = RunProgram(kFormatter, {"-in_cfg-" + cfg}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(platform::ReadFileBytes(a),
              "int main() {\n        if (1) {\n                return 0;\n        }\n}\n");
    // b keeps its CRLF ending after formatting.
    EXPECT_EQ(platform::ReadFileBytes(b), "void f() {}\r\n");
    EXPECT_EQ(platform::ReadFileBytes(a + ".bak"), kMessy);
    EXPECT_EQ(platform::ReadFileBytes(b + ".bak"), "void f( ) { }\r\n");
    // Nothing else is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 5);
}

// The command line of the open file's run, through the tool runner: every
// path quoted, whatever it holds.
TEST(FormatterProgram, TakesTheSingleFileCommandLine) {
    TempDir dir;
    // The directory name holds a blank and double quotes, so each path must be quoted to reach the
    // program as one argument.
    fs::create_directories(dir / "data \"x\"");
    const std::string work = dir / "data \"x\"/Indent.cpp";
    const std::string cfg = dir / "data \"x\"/my style.cfg";
    Write(work, kMessy);
    Write(cfg, "\r\n-BasedOnStyle\"GNU\"\r\n");
    const std::string line = platform::QuoteArgument(kFormatter) + " -file-" +
                             platform::QuoteArgument(work) + " -in_cfg-" +
                             platform::QuoteArgument(cfg);
    // RunConsoleTool takes a whole command line, so the quoting above is the caller's job, unlike
    // with RunProgram, which takes separate arguments.
    const platform::ToolRun run = platform::RunConsoleTool(line);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    // The output follows GNU style: the return type on its own line, a space before the
    // parentheses, and braces indented by two.
    EXPECT_EQ(platform::ReadFileBytes(work),
              "int\nmain ()\n{\n  if (1)\n    {\n      return 0;\n    }\n}\n");
    // Without -bak- no backup is written.
    EXPECT_FALSE(fs::exists(work + ".bak"));
}

TEST(FormatterProgram, ReportsOptionsItDoesNotKnowAndFormatsAllTheSame) {
    TempDir dir;
    const std::string a = dir / "a.cpp";
    Write(a, kMessy);
    Write(dir / "s.cfg", "\r\n-Frobnicate1\r\n-IndentWidth\"wide\"\r\n-IndentWidth3\r\n");
    const auto r = RunProgram(kFormatter, {"-in_cfg-" + (dir / "s.cfg"), "-file-" + a}, dir.Path());
    // Ignored options only produce warnings, so the exit status stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("s.cfg:2: unknown option \"Frobnicate1\" ignored"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("s.cfg:3: IndentWidth refused: \"wide\" is not a whole number (allowed "
                         "0..1000)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(platform::ReadFileBytes(a), "int main() {\n   if (1) {\n      return 0;\n   }\n}\n");
}

TEST(FormatterProgram, AFileItCannotFormatFailsTheRunAndTheOthersAreStillFormatted) {
    TempDir dir;
    const std::string a = dir / "a.cpp";
    Write(a, kMessy);
    // A missing file sets status 1 but does not stop the run. a.cpp, named after it without
    // -file-, is still formatted and backed up, and the missing file gets no backup.
    const auto r =
        RunProgram(kFormatter, {"-bak-", "-file-" + (dir / "missing.cpp"), a}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.cpp"), std::string::npos) << r.err;
    EXPECT_EQ(platform::ReadFileBytes(a), "int main() {\n  if (1) {\n    return 0;\n  }\n}\n");
    EXPECT_EQ(platform::ReadFileBytes(a + ".bak"), kMessy);
    EXPECT_FALSE(fs::exists(dir / "missing.cpp.bak"));
}

// A few kilobytes that make clang-format take gigabytes within a second.
std::string MemoryBomb() {
    std::string code = "int v = ";
    // 3000 nested conditional operators form a single initialiser.
    for (int i = 0; i < 3000; ++i)
        code += "a" + std::to_string(i) + " ? " + std::to_string(i) + " : ";
    return code + "0;\n";
}

TEST(FormatterProgram, BoundsTheMemoryEachFileTakes) {
    struct Case {
        std::vector<std::string> switches;
        std::vector<std::string> env;
        int status;
        std::string message;  // in standard error
    };
    // A --max-memory switch outranks the environment variable, so 250M wins over 2G. A size that
    // does not parse is a usage error with status 2.
    const Case cases[] = {
        {{"--max-memory=300M"}, {}, 1, "formatting it took more than 300 MiB of memory"},
        {{}, {"LUMETRA_FORMATTER_MAX_MEMORY=300M"}, 1, "took more than 300 MiB"},
        {{"--max-memory=250M"}, {"LUMETRA_FORMATTER_MAX_MEMORY=2G"}, 1, "took more than 250 MiB"},
        {{"--max-memory=lots"}, {}, 2, "--max-memory=lots: not a size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        const std::string bomb = dir / "bomb.cpp";
        const std::string a = dir / "a.cpp";
        Write(bomb, MemoryBomb());
        Write(a, kMessy);
        std::vector<std::string> args = c.switches;
        // The bomb comes before an ordinary file, so each case also shows whether the run goes on
        // after a refusal.
        args.insert(args.end(), {"-bak-", bomb, a});
        const auto r = RunProgram(kFormatter, args, dir.Path(), c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(platform::ReadFileBytes(bomb), MemoryBomb());
        // A refused file leaves no backup, even with -bak-.
        EXPECT_FALSE(fs::exists(bomb + ".bak"));
        if (c.status == 1) {
            EXPECT_EQ(r.err.find("GC.exe: \"" + bomb + "\" was not formatted: "), 0u) << r.err;
            EXPECT_EQ(platform::ReadFileBytes(a),
                      "int main() {\n  if (1) {\n    return 0;\n  }\n}\n");
        }
    }
}

TEST(FormatterProgram, AWrongMemoryLimitInTheEnvironmentKeepsTheDefault) {
    TempDir dir;
    const std::string a = dir / "a.cpp";
    Write(a, kMessy);
    // A size in the environment that cannot be read is reported, and the 1G default is kept, so
    // the run still succeeds.
    const auto r = RunProgram(kFormatter, {a}, dir.Path(), {"LUMETRA_FORMATTER_MAX_MEMORY=half"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "GC.exe: LUMETRA_FORMATTER_MAX_MEMORY=\"half\" is no size (such as 512M or 2G); the "
              "limit stays 1G\n");
    EXPECT_EQ(platform::ReadFileBytes(a), "int main() {\n  if (1) {\n    return 0;\n  }\n}\n");
}

TEST(FormatterProgram, WithoutFilesThereIsNothingToDo) {
    TempDir dir;
    Write(dir / "s.cfg", "-bak-\r\n\r\n-IndentWidth4\r\n");
    // The option file holds -bak- and a style but no -file- entry. The run ends with status 0 and
    // nothing on standard error.
    const auto r = RunProgram(kFormatter, {"-in_cfg-" + (dir / "s.cfg")}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace lumetra::formatter
