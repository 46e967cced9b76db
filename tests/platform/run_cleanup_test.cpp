// What an interrupted process leaves: nothing. Each case runs in a child
// process (a death test) that registers what a run makes, gets SIGTERM or
// SIGINT, and must die of it with its files removed and its tool ended.

#include "platform/run_cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;

const std::string kHelper = LUMETRA_TOOL_HELPER;

bool IsAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

void WaitForFile(const std::string& path) {
    while (!fs::exists(path) || fs::file_size(path) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A signal ignored when a run starts stays ignored (nohup); the test runner
// itself may have been started so (a background job of a shell without job
// control ignores SIGINT), so each child sets the signals it is about first.
void HeedSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
}

// In the child: an output half written, a work folder with a file in it, a
// tool running; then the signal. Never returns.
[[noreturn]] void RunAndGetInterrupted(const std::string& dir, int signal) {
    HeedSignals();
    EndRunOnSignals();
    AtomicFile output(dir + "/out/page.html");
    output.Write("<p>half a page");
    const std::string work = dir + "/out/work";
    AddRunPath(work);
    fs::create_directory(work);
    std::ofstream(work + "/report.txt") << "report";
    const std::string pidFile = dir + "/tool.pid";
    std::thread([&] {
        RunConsoleTool(QuoteArgument(kHelper) + " endless " + QuoteArgument(pidFile));
    }).detach();
    WaitForFile(pidFile);
    ::kill(::getpid(), signal);
    for (;;) ::pause();
}

TEST(RunCleanupDeathTest, AnInterruptedRunEndsItsToolAndRemovesItsFiles) {
    // Forked where it stands, so the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        fs::create_directory(dir / "out");
        EXPECT_EXIT(RunAndGetInterrupted(dir.Path(), signal), ::testing::KilledBySignal(signal),
                    "");
        EXPECT_TRUE(fs::is_empty(dir / "out")) << fs::directory_iterator(dir / "out")->path();
        pid_t tool = 0;
        std::ifstream(dir / "tool.pid") >> tool;
        ASSERT_GT(tool, 0);
        EXPECT_FALSE(IsAlive(tool)) << "the tool outlived the run";
        if (IsAlive(tool)) ::kill(tool, SIGKILL);
    }
}

// A signal that comes while a file is rewritten in place waits until the
// file is whole again.
TEST(RunCleanupDeathTest, ASignalWaitsForAnUninterruptedSection) {
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    const std::string file = dir / "rewritten.txt";
    EXPECT_EXIT(
        {
            HeedSignals();
            EndRunOnSignals();
            AddRunPath(dir / "work");
            fs::create_directory(dir / "work");
            {
                const UninterruptedSection whole;
                std::ofstream(file) << "half";
                ::kill(::getpid(), SIGTERM);
                // Time enough for the clean-up to run, were it not held.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::ofstream(file, std::ios::app) << " and whole";
            }
            for (;;) ::pause();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "half and whole");
    EXPECT_FALSE(fs::exists(dir / "work"));
}

// Started with SIGHUP ignored (nohup), a run goes on when its terminal
// closes.
TEST(RunCleanupDeathTest, ASignalIgnoredAtTheStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            HeedSignals();
            ::signal(SIGHUP, SIG_IGN);
            EndRunOnSignals();
            ::kill(::getpid(), SIGHUP);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::_exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

// Files forgotten again (committed, removed by their owner) are not touched,
// nor is anything when no signal comes.
TEST(RunCleanupDeathTest, ACommittedFileIsKept) {
    // Forked where it stands, so the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    EXPECT_EXIT(
        {
            HeedSignals();
            EndRunOnSignals();
            AtomicFile output(dir / "kept.txt");
            output.Write("whole");
            output.Commit();
            ::kill(::getpid(), SIGTERM);
            for (;;) ::pause();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    std::ifstream in(dir / "kept.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "whole");
}

}  // namespace
}  // namespace lumetra::platform
