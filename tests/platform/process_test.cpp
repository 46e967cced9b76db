/*
 * Tests the process helpers: splitting and quoting command lines by the Windows rules, running
 * console tools, and reading a process's resident memory. RunConsoleTool splits its line into
 * arguments and starts the tool with no shell in between. It works in cycles, calls the pump hook
 * once per cycle, and drains the tool's output as it goes. If the tool is still running after
 * kToolMaxCycles cycles, it and its process group are ended. Most cases run the helper program
 * kHelper, whose first argument picks what it does (exit, flood, args, stdin, complain, endless).
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

using lumetra::testing::TempDir;

// Path of the helper program, given by the build through a macro; every line that runs it passes
// this path through QuoteArgument first.
const std::string kHelper = LUMETRA_TOOL_HELPER;

// Each case pairs a line with the argument vector expected from it. Traced example: in `\\"a b"`
// the two backslashes before the quote give one backslash, and the quote then opens a quoted part,
// so the result is the single argument `\a b`.
TEST(SplitCommandLine, FollowsTheWindowsQuotingRules) {
    using V = std::vector<std::string>;
    struct Case {
        std::string line;
        V args;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\"", {""}},
        {"a\"b c\"d", {"ab cd"}},
        {R"(a\b\\c)", {R"(a\b\\c)"}},  // backslashes not before a quote are literal
        {R"(\"a)", {"\"a"}},           // 1 backslash: a literal quote
        {R"(\\"a b")", {"\\a b"}},     // 2 backslashes: one, and the quote acts
        {R"(\\\"a)", {"\\\"a"}},       // 3: one backslash and a literal quote
        {R"("a""b")", {"a\"b"}},       // "" inside quotes: a quote
        {R"("tidy" -config "/d/c.txt" -f "/d/err.txt" -im "/d/my file.html")",
         {"tidy", "-config", "/d/c.txt", "-f", "/d/err.txt", "-im", "/d/my file.html"}},
        {"\"unterminated arg", {"unterminated arg"}},
    };
    // Streaming the line after the check makes a failing case name its input.
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

// Quoting each argument, joining the results with blanks and splitting again must give the same
// vector back. The empty string must come back as "" or it would vanish. A trailing backslash must
// not escape the closing quote. Shell characters must stay literal text.
TEST(QuoteArgument, RoundTripsThroughTheSplitter) {
    const std::vector<std::string> args = {"",
                                           "plain",
                                           "with blank",
                                           "quote\"inside",
                                           "trailing\\",
                                           "back\\\\slashes\\\"quote",
                                           "x\" -o \"/tmp/evil",
                                           "$(rm -rf ~); `id` | > <",
                                           "\\\\server\\share\\"};
    std::string line;
    // The blank after the last argument is harmless: the splitter skips whitespace, as the
    // blank-only case above shows.
    for (const std::string& a : args) line += QuoteArgument(a) + " ";
    EXPECT_EQ(SplitCommandLine(line), args);
}

TEST(RunConsoleTool, AQuickToolTakesOneCycle) {
    int pumps = 0;
    // The hooks are brace-built with the pump first and an empty second member. A tool that exits
    // at once is seen on the first cycle, so it takes one cycle and one pump.
    const ToolRun run = RunConsoleTool(QuoteArgument(kHelper) + " exit 3", {[&] { ++pumps; }, {}});
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(run.cycles, 1);
    EXPECT_EQ(pumps, 1);
}

TEST(RunConsoleTool, AMissingProgramReturnsAtOnce) {
    int pumps = 0;
    // A missing absolute path, a name found nowhere, an empty line and a blank line must all fail
    // to start. None of them may run a cycle or call the pump.
    for (const char* line : {"/no/such/tool -x", "no-such-tool-anywhere", "", "   "}) {
        const ToolRun run = RunConsoleTool(line, {[&] { ++pumps; }, {}});
        EXPECT_FALSE(run.started) << line;
        EXPECT_EQ(run.cycles, 0);
    }
    EXPECT_EQ(pumps, 0);
}

TEST(RunConsoleTool, DrainsMoreOutputThanTheBufferHolds) {
    // 5 MB: far beyond the pipe and the 1 MiB the runner would keep.
    const ToolRun run = RunConsoleTool(QuoteArgument(kHelper) + " flood 5000000");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 0);
    // If the runner did not keep reading the pipe, the tool would block on its write and run until
    // the last cycle. Fewer cycles than kToolMaxCycles shows it exited by itself.
    EXPECT_LT(run.cycles, kToolMaxCycles);
}

TEST(RunConsoleTool, ArgumentsReachTheToolUnchangedAndNoShellRunsThem) {
    TempDir dir;
    const std::string out = dir.Path() + "/args out.txt";
    // The helper's args mode writes each argument on its own line into the file named first, and
    // that output path holds a blank too. The $(touch …) argument could create "pwned" only if a
    // shell expanded it.
    const std::vector<std::string> args = {"a b", "q\"uote", "$(touch " + dir.Path() + "/pwned)",
                                           "; touch x", "back\\slash\\"};
    std::string line = QuoteArgument(kHelper) + " args " + QuoteArgument(out);
    for (const std::string& a : args) line += " " + QuoteArgument(a);
    EXPECT_TRUE(RunConsoleTool(line).exited);
    std::ifstream in(out);
    std::vector<std::string> got;
    // The lines are split on newlines, so none of the arguments may contain one.
    for (std::string l; std::getline(in, l);) got.push_back(l);
    EXPECT_EQ(got, args);
    EXPECT_FALSE(FileExists(dir.Path() + "/pwned"));
}

TEST(RunConsoleTool, StandardInputIsAtItsEnd) {
    // The helper reads its standard input to the end. It can finish within one cycle only if that
    // input is already at its end and not a pipe or terminal left open.
    const ToolRun run = RunConsoleTool(QuoteArgument(kHelper) + " stdin");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.cycles, 1);
}

TEST(RunConsoleTool, CollectsStandardErrorWhenAsked) {
    std::string errors;
    ToolRunHooks hooks;
    hooks.errorOutput = &errors;
    // complain with a first argument of 0 writes the given text to standard error and exits with
    // 5. The errorOutput hook is where the runner puts what it reads.
    const ToolRun run = RunConsoleTool(
        QuoteArgument(kHelper) + " complain 0 " + QuoteArgument("bad option\n"), hooks);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 5);
    EXPECT_EQ(errors, "bad option\n");

    // Without a collector the same text goes nowhere, and nothing blocks.
    EXPECT_EQ(RunConsoleTool(QuoteArgument(kHelper) + " complain 0 x").exitStatus, 5);
}

TEST(RunConsoleTool, KeepsTheFirstMebibyteOfStandardErrorAndDrainsTheRest) {
    std::string errors;
    // Three million bytes of standard error are produced. The collector must hold exactly
    // kToolCaptureBytes of them, taken from the start. The rest must still be read, or the tool
    // would block before reaching exit status 5.
    const ToolRun run = RunConsoleToolWithProgress(
        QuoteArgument(kHelper) + " complain 3000000 head", [](int) {}, {}, &errors);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 5);
    ASSERT_EQ(errors.size(), kToolCaptureBytes);
    EXPECT_EQ(errors.substr(0, 5), "heade");
}

TEST(RunConsoleToolWithProgress, ReportsEveryCycle) {
    std::vector<int> positions;
    int pumps = 0;
    // The progress callback gets the cycle position. A tool that ends on the first cycle reports
    // only {1}.
    const ToolRun run = RunConsoleToolWithProgress(
        QuoteArgument(kHelper) + " exit 0", [&](int p) { positions.push_back(p); },
        [&] { ++pumps; });
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(positions, std::vector<int>{1});
    EXPECT_EQ(pumps, 4);  // after the wait, after the pause, and twice after the report
}

// Alive: it exists and is not a zombie waiting for a parent to reap it.
bool IsAlive(pid_t pid) {
    // Reads the whole stat line of the process. When there is no such process, the file fails to
    // open, the text is empty, and the check below returns false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold blanks or ')'. So the last ')' is searched
    // for, and the state letter sits two characters after it.
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Gives 0 while the file is missing or still empty, because the failed read leaves pid at 0.
// Callers poll until it turns positive.
pid_t PidIn(const std::string& file) {
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    return pid;
}

// Takes the full 151 cycles (about 15 seconds) on purpose. The tool is a
// shell that started a process of its own: both are ended, since either
// could change files after the caller gave up.
TEST(RunConsoleTool, AToolThatNeverEndsIsEndedWithItsGroupAfterTheLastCycle) {
    TempDir dir;
    const std::string script = dir.Path() + "/tool.sh";
    // The script runs "$1" (the helper) in endless mode in the background, storing its pid in
    // "$2". It then stores the shell's own pid and waits, so it never ends by itself.
    std::ofstream(script) << "\"$1\" endless \"$2/helper.pid\" &\n"
                             "echo $$ > \"$2/shell.pid\"\n"
                             "wait\n";
    int pumps = 0;
    const ToolRun run = RunConsoleTool("/bin/sh " + QuoteArgument(script) + " " +
                                           QuoteArgument(kHelper) + " " + QuoteArgument(dir.Path()),
                                       {[&] { ++pumps; }, {}});
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.exited);
    EXPECT_TRUE(run.stopped);
    // One pump per cycle, the last cycle included, so both counts equal kToolMaxCycles.
    EXPECT_EQ(run.cycles, kToolMaxCycles);
    EXPECT_EQ(pumps, kToolMaxCycles);
    const pid_t shell = PidIn(dir.Path() + "/shell.pid");
    const pid_t helper = PidIn(dir.Path() + "/helper.pid");
    ASSERT_GT(shell, 0);
    ASSERT_GT(helper, 0);
    EXPECT_FALSE(IsAlive(shell));
    EXPECT_FALSE(IsAlive(helper)) << "the tool's own child outlived it";
    // Ends the helper if the check failed, so no stray process outlives the test.
    if (IsAlive(helper)) ::kill(helper, SIGKILL);
}

// The tool leads a process group of its own, so it and what it starts can be
// ended together without touching the caller's group.
TEST(RunConsoleTool, TheToolLeadsAProcessGroupOfItsOwn) {
    TempDir dir;
    const std::string out = dir.Path() + "/ids";
    const ToolRun run = RunConsoleTool(
        "/bin/sh -c " + QuoteArgument("echo $$ $(cut -d\" \" -f5 /proc/$$/stat) > " + out));
    ASSERT_TRUE(run.exited);
    std::ifstream in(out);
    pid_t pid = 0;
    pid_t group = 0;
    ASSERT_TRUE(in >> pid >> group);
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, ::getpgrp());
}

// Killed outright, the caller leaves no tool working on (it could rewrite a
// file long after): the kernel ends the tool with the thread that started it.
TEST(RunConsoleTool, AToolEndsWithACallerKilledOutright) {
    TempDir dir;
    const std::string pidFile = dir.Path() + "/tool.pid";
    // The runner is started in a forked caller, so the caller can be SIGKILLed without killing the
    // test. The child blocks in RunConsoleTool while the endless tool runs.
    const pid_t caller = ::fork();
    if (caller == 0) {
        RunConsoleTool(QuoteArgument(kHelper) + " endless " + QuoteArgument(pidFile));
        ::_exit(0);
    }
    ASSERT_GT(caller, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t tool = 0;
    // Waits up to 30 seconds for the tool to store its pid. Only then is there a tool to check
    // after the caller dies.
    while ((tool = PidIn(pidFile)) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(caller, SIGKILL);
    int status = 0;
    ::waitpid(caller, &status, 0);
    const auto killed = std::chrono::steady_clock::now();
    // Gives the kernel up to five seconds to end the tool after the caller has been reaped.
    while (IsAlive(tool) && std::chrono::steady_clock::now() - killed < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(IsAlive(tool)) << "the tool outlived its caller";
    if (IsAlive(tool)) ::kill(tool, SIGKILL);
}

// A caller whose own standard streams are closed: the tool still gets its
// pipe and /dev/null in their places.
TEST(RunConsoleTool, WorksForACallerWithoutStandardStreams) {
    // Once 0, 1 and 2 are closed, the runner's own pipes and files may be opened on those very
    // numbers. It must still give the tool a pipe and /dev/null in the right places. The child
    // reports through its exit code alone, since it has no streams left.
    const pid_t caller = ::fork();
    if (caller == 0) {
        ::close(0);
        ::close(1);
        ::close(2);
        std::string errors;
        ToolRunHooks hooks;
        hooks.errorOutput = &errors;
        // Each run checks one stream: flood checks standard output, complain checks that collected
        // standard error arrives, and stdin checks standard input.
        const ToolRun flood = RunConsoleTool(QuoteArgument(kHelper) + " flood 100000");
        const ToolRun complain =
            RunConsoleTool(QuoteArgument(kHelper) + " complain 0 " + QuoteArgument("seen"), hooks);
        const ToolRun input = RunConsoleTool(QuoteArgument(kHelper) + " stdin");
        ::_exit(flood.exitStatus == 0 && complain.exitStatus == 5 && errors == "seen" &&
                        input.exitStatus == 0
                    ? 0
                    : 1);
    }
    ASSERT_GT(caller, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ResidentBytes, IsThatOfALiveProcessOnly) {
    // A running test process holds more than one mebibyte (1 << 20 bytes).
    EXPECT_GT(ResidentBytes(::getpid()), std::uint64_t{1} << 20);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    // The child is reaped before the check, so it is not left as a zombie. Its pid then names no
    // process, and the expected value is 0.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(ResidentBytes(child), 0u);
}

}  // namespace
}  // namespace lumetra::platform
