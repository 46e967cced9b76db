#pragma once
// Running the external console tools (the HTML cleaner, the formatter).
//
// A command line is split into arguments by the Windows rules (quotes,
// backslashes before quotes) and the program is started directly, never
// through a shell, so no part of a path can become a command. Its standard
// output goes into a pipe that is drained and discarded; standard input is
// /dev/null, and so is standard error unless the caller collects it. The caller waits in cycles of
// 100 ms, at most 151 of them, with its event pump called in each, so a window stays responsive.
// The tool runs as the leader of a process group of its own, registered with the run's clean-up
// (run_cleanup.h), so an interrupted run ends it; a tool still running after the last cycle is
// ended with its group (SIGTERM, then SIGKILL) instead of being left to change files later.
// The kernel sends the tool SIGTERM when the thread that started it ends, however it ends
// (SIGKILL, a crash): the runner waits for the tool on that thread, so a caller must not end
// the thread while the runner is at work on it.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra::platform {

// The arguments of a command line by the rules of the Windows C runtime:
// blanks and tabs separate arguments outside quotes; a quote toggles quoting
// ("" inside quotes is a literal quote); 2n backslashes before a quote give n
// backslashes and the quote acts, 2n + 1 give n and a literal quote; other
// backslashes are literal.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// `argument` quoted so that SplitCommandLine gives it back unchanged:
// "path", with quotes and the backslashes before them escaped.
std::string QuoteArgument(std::string_view argument);

struct ToolRun {
    bool started = false;  // false: the program could not be started
    bool exited = false;   // false when started: still running after the last cycle
    bool stopped = false;  // not exited in time, so ended with its process group
    int exitStatus = -1;   // the exit code, or 128 + signal
    int cycles = 0;
};

struct ToolRunHooks {
    // Called once in every cycle (the window's message processing).
    std::function<void()> pump;
    // The progress variant: called with the cycle number (1..151) after a
    // pause of 50 ms and a pump in every cycle.
    std::function<void(int)> progress;
    // When set, the tool's standard error is collected here (the first
    // kToolCaptureBytes of it; the rest is drained and dropped).
    std::string* errorOutput = nullptr;
};

inline constexpr int kToolCycleMs = 100;
inline constexpr int kToolMaxCycles = 151;
inline constexpr size_t kToolCaptureBytes = 1u << 20;

ToolRun RunConsoleTool(const std::string& commandLine, const ToolRunHooks& hooks = {});

// RunConsoleTool with the progress pause and report in each cycle.
ToolRun RunConsoleToolWithProgress(const std::string& commandLine,
                                   const std::function<void(int)>& setPosition,
                                   const std::function<void()>& pump = {},
                                   std::string* errorOutput = nullptr);

// The resident memory of a process of this user (0 when it cannot be read,
// for one that has ended, say).
std::uint64_t ResidentBytes(pid_t pid);

}  // namespace lumetra::platform
