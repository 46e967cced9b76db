// Formatting in a child process: the text and report come back, and what
// goes wrong in the child (an error, a crash, too much memory, a parent that
// dies) costs that one file only.

#include "formatter/worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace lumetra::formatter {
namespace {

using lumetra::testing::TempDir;
using namespace std::chrono_literals;

// Reads /proc/<pid>/stat. The state letter sits two characters after the last ')', which closes
// the command name; that name may itself hold parentheses. A process that is gone gives empty text
// and false. A zombie ('Z') also counts as dead, because an ended child stays a zombie until it is
// reaped.
bool IsAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(FormatInWorker, HandsBackTheTextAndTheReport) {
    FormatReport report;
    const std::string big(3 << 20, 'x');  // more than a pipe holds
    const std::string text = FormatInWorker(
        [&](FormatReport& r) {
            r.pieces = 3;
            // This value is above 2^32, so a work count cut to 32 bits would show.
            r.work = 1234567890123;
            // A warning with a newline inside checks that warnings are not split at line ends.
            r.warnings = {"first", "second\nline"};
            // The text ends in \r\n, a NUL and "end", built with an explicit length of 6. The
            // transport must therefore carry bytes with their length, not a C string.
            return big + std::string("\r\n\0end", 6);
        },
        &report, {});
    // EXPECT_TRUE is used instead of EXPECT_EQ, so a failure does not print two 3 MiB strings.
    EXPECT_TRUE(text == big + std::string("\r\n\0end", 6));
    EXPECT_EQ(report.pieces, 3u);
    EXPECT_EQ(report.work, 1234567890123);
    EXPECT_EQ(report.warnings, (std::vector<std::string>{"first", "second\nline"}));
}

TEST(FormatInWorker, WhatGoesWrongInTheChildIsTheReason) {
    struct Case {
        const char* name;
        WorkerTask task;
        std::uint64_t limit;
        std::string reason;
    };
    // Each task ends the child in a different way. The reason is compared as a prefix, so the
    // crash message may go on after SIGABRT.
    const Case cases[] = {
        {"an error",
         [](FormatReport&) -> std::string { throw EFormatError("the style is broken"); },
         kDefaultMaxResidentBytes, "the style is broken"},
        {"a crash", [](FormatReport&) -> std::string { std::abort(); }, kDefaultMaxResidentBytes,
         "the formatter crashed on it (signal 6, SIGABRT"},
        {"an exit", [](FormatReport&) -> std::string { ::_exit(3); }, kDefaultMaxResidentBytes,
         "the formatter stopped on it without a result (exit status 3)"},
        {"too much memory",
         [](FormatReport&) -> std::string {
             // Bounded, so that a watchdog that fails cannot take the
             // machine's memory.
             std::vector<std::unique_ptr<char[]>> blocks;
             // At most 64 blocks of 16 MiB, 1 GiB in all. memset makes each block's pages
             // resident, and the 5 ms pauses give time for the growth past 200 MiB to be seen.
             for (int i = 0; i < 64; ++i) {
                 blocks.push_back(std::make_unique<char[]>(16 << 20));
                 std::memset(blocks.back().get(), 1, 16 << 20);
                 std::this_thread::sleep_for(5ms);
             }
             return "not stopped";
         },
         std::uint64_t{200} << 20,
         "formatting it took more than 200 MiB of memory, the formatter's limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const std::string text = FormatInWorker(c.task, nullptr, {c.limit});
            ADD_FAILURE() << "gave " << text;
        } catch (const EFormatError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.reason.size()), c.reason);
        }
    }
}

// Killed outright (SIGKILL), a formatter leaves no child working on.
TEST(FormatInWorker, TheChildEndsWithTheFormatter) {
    TempDir dir;
    const std::string pidFile = dir / "worker.pid";
    // The test forks its own formatter so that it can kill it with SIGKILL, which cannot be
    // caught. The worker must then end without any help from its parent.
    const pid_t formatter = ::fork();
    if (formatter == 0) {
        FormatInWorker(
            [&](FormatReport&) -> std::string {
                { std::ofstream(pidFile) << ::getpid() << "\n"; }
                for (;;) ::pause();
            },
            nullptr, {});
        ::_exit(0);
    }
    ASSERT_GT(formatter, 0);
    pid_t worker = 0;
    const auto start = std::chrono::steady_clock::now();
    // The test polls until the pid file holds a number, giving up after 30 seconds.
    while (worker == 0) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, 30s);
        std::this_thread::sleep_for(10ms);
        std::ifstream(pidFile) >> worker;
    }
    ::kill(formatter, SIGKILL);
    int status = 0;
    ::waitpid(formatter, &status, 0);
    const auto killed = std::chrono::steady_clock::now();
    while (IsAlive(worker) && std::chrono::steady_clock::now() - killed < 5s) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(IsAlive(worker)) << "the worker outlived the formatter";
    // A surviving worker is killed so that a failing run does not leave it behind.
    if (IsAlive(worker)) ::kill(worker, SIGKILL);
}

TEST(ParseSize, TakesBytesAndBinaryUnits) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> bytes;
    };
    // "8k" shows the unit may be lower case. 0 is refused, and so are an empty string, a unit with
    // no number, a fraction, a sign, the suffix MB, and a size whose byte count overflows 64 bits.
    const Case cases[] = {
        {"1", 1},
        {"400M", std::uint64_t{400} << 20},
        {"2G", std::uint64_t{2} << 30},
        {"8k", 8192},
        {"0", std::nullopt},
        {"", std::nullopt},
        {"M", std::nullopt},
        {"1.5G", std::nullopt},
        {"-1", std::nullopt},
        {"12MB", std::nullopt},
        {"99999999999999G", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSize(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace lumetra::formatter
