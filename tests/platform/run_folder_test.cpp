// The run's own work folder: private, alive as long as its run, removed by
// the run or, when the run was killed outright, by the next one; never a
// live run's folder nor another user's, and no link is followed.
//
// Each run is a child process of the test with TMPDIR set to the test's
// folder.

#include "platform/run_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/error.h"
#include "platform/run_cleanup.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;
using namespace std::chrono_literals;

using lumetra::testing::ReadFile;

// Runs `run` in a child process whose TMPDIR is `tmp`; returns its pid.
pid_t StartRun(const std::string& tmp, const std::function<int()>& run) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        int code = 99;
        try {
            code = run();
        } catch (...) {
        }
        std::exit(code);  // exit handlers run, as at the end of a program
    }
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

void WaitForFile(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    while (!fs::exists(path) || fs::file_size(path) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, 30s) << path;
        std::this_thread::sleep_for(5ms);
    }
}

using lumetra::testing::FolderListing;

TEST(RunFolder, IsPrivateLockedAndGoneWhenTheRunEnds) {
    TempDir dir;
    const std::string report = dir / "report";
    // Made before the run starts: the run looks for it at once.
    fs::create_directories(dir / "tmp");
    const pid_t run = StartRun(dir / "tmp", [&] {
        const std::string& folder = RunFolder();
        if (&RunFolder() != &folder) return 1;  // made once
        if (folder.rfind(dir / "tmp/lumetra-run-", 0) != 0) return 2;
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & 07777) != 0700) return 3;
        // Locked: another open of the lock file cannot take it.
        const int lock = ::open((folder + "/lock").c_str(), O_RDONLY | O_CLOEXEC);
        if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) == 0) return 4;
        ::close(lock);
        std::string inner;
        {
            const RunWorkFolder work("indent");
            inner = work.Path();
            if (inner.rfind(folder + "/indent-", 0) != 0) return 5;
            std::ofstream(work.File("Indent.cpp")) << "x";
            if (!fs::exists(inner + "/Indent.cpp")) return 6;
        }
        if (fs::exists(inner)) return 7;
        std::ofstream(report) << folder;
        return 0;
    });
    const int status = WaitFor(run);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(ReadFile(report).empty());
    EXPECT_FALSE(fs::exists(ReadFile(report)));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST(RunFolder, CannotBeMadeWithoutATmpdirAndSaysWhere) {
    TempDir dir;
    const pid_t run = StartRun(dir / "missing", [&] {
        try {
            RunFolder();
        } catch (const Error& e) {
            return std::string(e.what()).find(dir / "missing") != std::string::npos ? 0 : 1;
        }
        return 2;
    });
    const int status = WaitFor(run);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Killed outright, a run leaves its folder; the next run that makes its own
// removes it. Ended by a signal it handles, a run removes its folder itself.
TEST(RunFolder, AKilledRunsFolderIsRemovedByTheNextRun) {
    for (const int signal : {SIGKILL, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        fs::create_directories(dir / "tmp");
        const std::string report = dir / "report";
        const pid_t killed = StartRun(dir / "tmp", [&] {
            // The test runner may have been started with them ignored.
            for (const int s : {SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
            EndRunOnSignals();
            const RunWorkFolder work("cleaner");
            std::ofstream(work.File("page.html")) << "<p>";
            std::ofstream(report) << RunFolder();
            for (;;) ::pause();
            return 0;
        });
        WaitForFile(report);
        const std::string folder = ReadFile(report);
        ::kill(killed, signal);
        const int status = WaitFor(killed);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(fs::exists(folder), signal == SIGKILL);

        const pid_t next = StartRun(dir / "tmp", [&] { return RunFolder().empty() ? 1 : 0; });
        EXPECT_EQ(WaitFor(next), 0);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << FolderListing(dir / "tmp").front();
    }
}

TEST(RemoveEndedRunFolders, RemovesOnlyTheFoldersOfEndedRunsOfThisUser) {
    TempDir dir;
    const std::string tmp = dir / "tmp";
    fs::create_directories(tmp);
    const auto makeRunFolder = [&](const std::string& name, bool withLock) {
        fs::create_directories(tmp + "/" + name);
        ::chmod((tmp + "/" + name).c_str(), 0700);
        if (withLock) std::ofstream(tmp + "/" + name + "/lock");
    };
    // A victim outside, reached by links from an ended run's folder.
    fs::create_directories(dir / "victim");
    std::ofstream(dir / "victim/keep.txt") << "keep";
    std::ofstream(dir / "victim/lock");

    makeRunFolder("lumetra-run-ended", true);
    fs::create_directories(tmp + "/lumetra-run-ended/indent-x/deeper");
    std::ofstream(tmp + "/lumetra-run-ended/indent-x/deeper/Indent.cpp") << "x";
    fs::create_symlink(dir / "victim", tmp + "/lumetra-run-ended/indent-x/to-folder");
    fs::create_symlink(dir / "victim/keep.txt", tmp + "/lumetra-run-ended/to-file");
    makeRunFolder("lumetra-run-live", true);
    makeRunFolder("lumetra-run-starting", false);
    fs::create_symlink(dir / "victim", tmp + "/lumetra-run-link");
    std::ofstream(tmp + "/lumetra-run-file") << "a file, not a folder";
    makeRunFolder("lumetra-out-other", true);
    if (::geteuid() == 0) {
        makeRunFolder("lumetra-run-nobody", true);
        ASSERT_EQ(::chown((tmp + "/lumetra-run-nobody").c_str(), 65534, 65534), 0);
    }

    // A live run holds its lock.
    std::array<int, 2> ready{-1, -1};
    ASSERT_EQ(::pipe(ready.data()), 0);
    const pid_t live = ::fork();
    if (live == 0) {
        const int lock = ::open((tmp + "/lumetra-run-live/lock").c_str(), O_RDONLY);
        ::flock(lock, LOCK_EX);
        (void)::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    EXPECT_EQ(RemoveEndedRunFolders(tmp), 1);
    std::vector<std::string> expected = {"lumetra-out-other", "lumetra-run-file",
                                         "lumetra-run-link", "lumetra-run-live",
                                         "lumetra-run-starting"};
    if (::geteuid() == 0) expected.push_back("lumetra-run-nobody");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderListing(tmp), expected);
    EXPECT_EQ(FolderListing(dir / "victim"), (std::vector<std::string>{"keep.txt", "lock"}));
    EXPECT_EQ(ReadFile(dir / "victim/keep.txt"), "keep");

    ::kill(live, SIGKILL);
    WaitFor(live);
    ::close(ready[0]);
    ::close(ready[1]);
    // Its run has ended now.
    EXPECT_EQ(RemoveEndedRunFolders(tmp), 1);
    EXPECT_FALSE(fs::exists(tmp + "/lumetra-run-live"));
}

// Runs that start, sweep and end at the same moment never take each
// other's folder while it is in use.
TEST(RunFolder, RunsSideBySideKeepTheirOwnFolders) {
    TempDir dir;
    fs::create_directories(dir / "tmp");
    std::vector<pid_t> runs;
    for (int i = 0; i < 12; ++i) {
        runs.push_back(StartRun(dir / "tmp", [i] {
            const RunWorkFolder work("w");
            std::ofstream(work.File("f")) << i;
            for (int k = 0; k < 20; ++k) {
                std::this_thread::sleep_for(2ms);
                if (!fs::exists(work.File("f"))) return 1;
            }
            // Half of them end as a crash would, leaving their folder.
            if (i % 2 == 0) ::raise(SIGKILL);
            return 0;
        }));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const int status = WaitFor(runs[i]);
        if (i % 2 == 0) {
            EXPECT_TRUE(WIFSIGNALED(status)) << i << ": " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << i << ": " << status;
        }
    }
    const pid_t last = StartRun(dir / "tmp", [] { return RunFolder().empty() ? 1 : 0; });
    EXPECT_EQ(WaitFor(last), 0);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace lumetra::platform
