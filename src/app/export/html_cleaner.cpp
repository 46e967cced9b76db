#include "app/export/html_cleaner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/settings.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/run_folder.h"

extern char** environ;

namespace lumetra::app {

namespace {

// Room kept free below the system's limit on a command line's arguments.
constexpr std::size_t kCommandLineMargin = 4096;

std::string DataFile(const std::string& dataFolder, std::string_view name) {
    return platform::JoinPath(dataFolder, std::string(name));
}

// Paths are quoted so that the tool gets each one as a single argument
// whatever characters it holds, and never start with '-', which the tool
// would read as an option instead of a file (and leave the page uncleaned).
std::string PathArgument(const std::string& path) {
    return platform::QuoteArgument(platform::PathArgument(path));
}

std::string CleanerCommandHead(const std::string& dataFolder, const std::string& report) {
    return PathArgument(DataFile(dataFolder, data_files::kCleaner)) + " -config " +
           PathArgument(DataFile(dataFolder, data_files::kCleanerConfig)) + " -f " +
           PathArgument(report.empty() ? DataFile(dataFolder, data_files::kCleanerReport) : report);
}

CleanerOutcome RunCleanerWithReport(const std::string& commandLine, const std::string& report,
                                    const std::function<void()>& pump) {
    // A stale report would end the wait before the cleaner has finished.
    ::unlink(report.c_str());

    CleanerOutcome outcome;
    const platform::ToolRun run = platform::RunConsoleTool(commandLine, {pump, {}});
    outcome.started = run.started;
    if (!run.started) return outcome;
    if (run.exited) outcome.exitStatus = run.exitStatus;

    // A cleaner that has ended wrote its report before it did; one still
    // running gets as long again as the runner waited.
    const int steps = run.exited || run.stopped ? 0 : platform::kToolMaxCycles;
    for (int i = 0; !platform::FileExists(report) && i < steps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(platform::kToolCycleMs));
        if (pump) pump();
    }
    if (!platform::FileExists(report)) return outcome;
    outcome.reportSeen = true;
    try {
        outcome.report = platform::ReadFileBytes(report);
    } catch (const Error&) {
        // The report is only shown to people; the page is what matters.
    }
    ::unlink(report.c_str());
    return outcome;
}

// The room a command line's arguments have: the system's limit, less the
// environment the tool inherits and a margin for the pointers the kernel
// counts with each string.
std::size_t CommandLineRoom() {
    const long limit = ::sysconf(_SC_ARG_MAX);
    std::size_t room = limit > 0 ? static_cast<std::size_t>(limit) : std::size_t{1} << 17;
    std::size_t environment = 0;
    for (char** e = environ; *e != nullptr; ++e) environment += std::strlen(*e) + 1 + sizeof(char*);
    room = room > environment ? room - environment : 0;
    return room > kCommandLineMargin ? room - kCommandLineMargin : 0;
}

// `pages` in runs whose command lines fit the system: a run over too many
// pages could not be started at all.
std::vector<std::vector<std::string>> CleanerRuns(const std::string& dataFolder,
                                                  const std::vector<std::string>& pages,
                                                  const std::string& report) {
    const std::size_t room = CommandLineRoom();
    // Each argument costs its bytes, its terminating zero and its pointer.
    auto cost = [](const std::string& line) {
        std::size_t bytes = 0;
        for (const std::string& arg : platform::SplitCommandLine(line)) {
            bytes += arg.size() + 1 + sizeof(char*);
        }
        return bytes;
    };
    const std::size_t head = cost(BatchCleanerCommandLine(dataFolder, {}, report));
    // No page at all is still one run, as the cleaner was always run.
    if (pages.empty()) return {{}};
    std::vector<std::vector<std::string>> runs;
    std::size_t used = head;
    for (const std::string& page : pages) {
        const std::size_t more = cost(" -im " + PathArgument(page));
        if (runs.empty() || (used + more > room && !runs.back().empty())) {
            runs.emplace_back();
            used = head;
        }
        runs.back().push_back(page);
        used += more;
    }
    return runs;
}

// The cleaner over `pages`, in as many runs as the command line's limit
// needs, each with the same report file; the outcomes are joined: started
// and with a report only when every run was, the worst exit status, the
// reports one after the other.
CleanerOutcome RunCleanerOverPages(const std::string& dataFolder,
                                   const std::vector<std::string>& pages, const std::string& report,
                                   const std::function<void()>& pump) {
    CleanerOutcome joined;
    bool first = true;
    for (const std::vector<std::string>& run : CleanerRuns(dataFolder, pages, report)) {
        CleanerOutcome outcome =
            RunCleanerWithReport(BatchCleanerCommandLine(dataFolder, run, report), report, pump);
        if (first) {
            joined = std::move(outcome);
            first = false;
            continue;
        }
        joined.started = joined.started && outcome.started;
        joined.reportSeen = joined.reportSeen && outcome.reportSeen;
        joined.exitStatus = joined.exitStatus < 0 || outcome.exitStatus < 0
                                ? -1
                                : std::max(joined.exitStatus, outcome.exitStatus);
        joined.report += outcome.report;
    }
    return joined;
}

}  // namespace

std::string SingleFileCleanerCommandLine(const std::string& dataFolder) {
    return CleanerCommandHead(dataFolder, {}) + " -im " +
           PathArgument(DataFile(dataFolder, data_files::kHtmlWorkFile));
}

std::string BatchCleanerCommandLine(const std::string& dataFolder,
                                    const std::vector<std::string>& pages,
                                    const std::string& report) {
    std::string line = CleanerCommandHead(dataFolder, report);
    for (const std::string& page : pages) line += " -im " + PathArgument(page);
    return line;
}

CleanerOutcome RunCleaner(const std::string& commandLine, const std::string& dataFolder,
                          const std::function<void()>& pump) {
    return RunCleanerWithReport(commandLine, DataFile(dataFolder, data_files::kCleanerReport),
                                pump);
}

CleanerOutcome RunExternalCleaner(const std::string& dataFolder,
                                  const std::vector<std::string>& pages, WorkFiles workFiles,
                                  const std::function<void()>& pump) {
    if (workFiles == WorkFiles::DataFolder) {
        return RunCleanerOverPages(dataFolder, pages,
                                   DataFile(dataFolder, data_files::kCleanerReport), pump);
    }
    const platform::RunWorkFolder work("cleaner");
    const std::string report = work.File(data_files::kCleanerReport);
    // The cleaner rewrites its pages in place, and on a full disk it cuts
    // them short without a word. It gets copies in the run's own folder; a
    // page is replaced, through the atomic writer, only by a copy the
    // cleaner finished.
    std::vector<std::pair<std::string, std::string>> copies;  // page, copy
    std::vector<std::pair<std::string, std::string>> unwritten;
    for (const std::string& page : pages) {
        const std::string copy = work.File("page" + std::to_string(copies.size()) + ".html");
        try {
            platform::WriteFileAtomically(copy, platform::ReadFileBytes(page));
            copies.emplace_back(page, copy);
        } catch (const EFCreateError& e) {
            unwritten.emplace_back(page, e.reason());
        } catch (const Error&) {
            // Unreadable: the cleaner could not have read it either.
        }
    }
    std::vector<std::string> copyPaths;
    for (const auto& pair : copies) copyPaths.push_back(pair.second);
    CleanerOutcome outcome;
    if (!copyPaths.empty()) {
        outcome = RunCleanerOverPages(dataFolder, copyPaths, report, pump);
    } else {
        outcome.started = true;
    }
    if (outcome.exitStatus >= 0) {
        for (const auto& [page, copy] : copies) {
            try {
                const std::string cleaned = platform::ReadFileBytes(copy);
                // The cleaner always ends a page it wrote whole with its
                // closing tag.
                if (!cleaned.ends_with("</html>\n")) {
                    unwritten.emplace_back(page, "the cleaner's output is incomplete");
                    continue;
                }
                platform::AtomicFile file(page);
                file.Write(cleaned);
                file.Commit();
            } catch (const EFCreateError& e) {
                unwritten.emplace_back(page, e.reason());
            } catch (const Error& e) {
                unwritten.emplace_back(page, e.what());
            }
        }
    }
    outcome.unwritten = std::move(unwritten);
    return outcome;
}

}  // namespace lumetra::app
