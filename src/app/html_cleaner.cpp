#include "app/html_cleaner.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/settings.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace lumetra::app {

namespace {

std::string DataFile(const std::string& dataFolder, std::string_view name) {
    return platform::JoinPath(dataFolder, std::string(name));
}

// Paths are quoted so that the tool gets each one as a single argument
// whatever characters it holds.
std::string CleanerCommandHead(const std::string& dataFolder) {
    using platform::QuoteArgument;
    return QuoteArgument(DataFile(dataFolder, data_files::kCleaner)) + " -config " +
           QuoteArgument(DataFile(dataFolder, data_files::kCleanerConfig)) + " -f " +
           QuoteArgument(DataFile(dataFolder, data_files::kCleanerReport));
}

}  // namespace

std::string SingleFileCleanerCommandLine(const std::string& dataFolder) {
    return CleanerCommandHead(dataFolder) + " -im " +
           platform::QuoteArgument(DataFile(dataFolder, data_files::kHtmlWorkFile));
}

std::string BatchCleanerCommandLine(const std::string& dataFolder,
                                    const std::vector<std::string>& pages) {
    std::string line = CleanerCommandHead(dataFolder);
    for (const std::string& page : pages) line += " -im " + platform::QuoteArgument(page);
    return line;
}

CleanerOutcome RunCleaner(const std::string& commandLine, const std::string& dataFolder,
                          const std::function<void()>& pump) {
    const std::string report = DataFile(dataFolder, data_files::kCleanerReport);
    ::unlink(report.c_str());

    CleanerOutcome outcome;
    const platform::ToolRun run = platform::RunConsoleTool(commandLine, {pump, {}});
    outcome.started = run.started;
    if (!run.started) return outcome;
    if (run.exited) outcome.exitStatus = run.exitStatus;

    // A cleaner that has ended wrote its report before it did; one still
    // running gets as long again as the runner waited.
    const int steps = run.exited ? 0 : platform::kToolMaxCycles;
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

}  // namespace lumetra::app
