/*
 * Tests opening a target with an outside program. SpawnDetached starts the opener with the target
 * as one argument and no shell, and a relative target that looks like an option gets "./" in
 * front. ShellOpen runs xdg-open found on PATH unless a handler set by SetShellOpenHandler takes
 * its place. SetShellOpenHandler returns the handler it replaces. The fake opener records its
 * arguments in a file, which the tests poll for because the opener runs detached.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace lumetra::platform {
namespace {

// A stand-in opener: writes its arguments, one a line, beside itself.
std::string MakeFakeOpener(const lumetra::testing::TempDir& dir, const std::string& name) {
    const std::string path = dir / name;
    // The script writes its arguments, one per line, to args.tmp and then renames it to args.txt.
    // The reader therefore never sees a half-written file. chmod makes the script executable.
    std::ofstream(path) << "#!/bin/sh\n"
                           "d=$(dirname \"$0\")\n"
                           "printf '%s\\n' \"$@\" > \"$d/args.tmp\" && mv \"$d/args.tmp\" "
                           "\"$d/args.txt\"\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// What the opener received, once it has run.
std::string WaitForArguments(const lumetra::testing::TempDir& dir) {
    const std::string path = dir / "args.txt";
    // The opener is detached, so its output is polled for up to 500 times 10 ms, about five
    // seconds. The fallback text can never match an expected value, so a failure shows plainly.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        if (in) return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(the opener did not run)";
}

TEST(ShellOpen, SpawnsTheOpenerWithTheTargetAsOneArgument) {
    lumetra::testing::TempDir dir;
    const std::string opener = MakeFakeOpener(dir, "opener");
    // The target holds blanks and shell characters. It must come back as one unchanged line, that
    // is, as one argument.
    EXPECT_TRUE(SpawnDetached(opener, "/tmp/a file; rm -rf ~ $(x).pdf"));
    EXPECT_EQ(WaitForArguments(dir), "/tmp/a file; rm -rf ~ $(x).pdf\n");
}

TEST(ShellOpen, ARelativeTargetCannotPassForAnOption) {
    lumetra::testing::TempDir dir;
    const std::string opener = MakeFakeOpener(dir, "opener");
    // Without the "./" the opener would see "--help.pdf" as an option.
    EXPECT_TRUE(SpawnDetached(opener, "--help.pdf"));
    EXPECT_EQ(WaitForArguments(dir), "./--help.pdf\n");
}

TEST(ShellOpen, AMissingOpenerIsReported) {
    // An opener that cannot be started makes SpawnDetached return false.
    EXPECT_FALSE(SpawnDetached("/nonexistent/opener", "x.pdf"));
}

TEST(ShellOpen, TheDefaultRunsXdgOpenFromThePath) {
    lumetra::testing::TempDir dir;
    MakeFakeOpener(dir, "xdg-open");
    // PATH is saved so it can be put back right after the call; the assertions come after
    // restoring it.
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    // Ours first; the rest for the tools the stand-in uses.
    ::setenv("PATH", (dir.Path() + ":" + saved).c_str(), 1);
    const bool started = ShellOpen("/tmp/out.pdf");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(started);
    EXPECT_EQ(WaitForArguments(dir), "/tmp/out.pdf\n");
}

TEST(ShellOpen, AHandlerReplacesTheOpener) {
    std::vector<std::string> opened;
    // The handler receives the target instead of any program being spawned. Its return value,
    // false here, is what ShellOpen returns. The old handler is restored at the end.
    ShellOpenHandler previous = SetShellOpenHandler([&](const std::string& target) {
        opened.push_back(target);
        return false;
    });
    EXPECT_FALSE(ShellOpen("/tmp/x.pdf"));
    EXPECT_EQ(opened, std::vector<std::string>{"/tmp/x.pdf"});
    SetShellOpenHandler(std::move(previous));
}

}  // namespace
}  // namespace lumetra::platform
