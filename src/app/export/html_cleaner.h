#pragma once
// The external HTML cleaner: the command lines the program runs it with and
// the wait for its report file.
//
// The cleaner (data/tidy) rewrites each page named after -im in place and
// writes its report to the file named after -f; the report's appearance is
// what ends the wait. A stale report is removed before every run, so it can
// never end a wait early, and the wait is bounded: it ends when the cleaner
// has ended and its report is there, or with the cleaner missing, or after
// the tool runner's limit and as long again for the report.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/work_files.h"

namespace lumetra::app {

// "{D}tidy" -config "{D}tdy_config.txt" -f "{D}err.txt" -im "{D}tdy.html"
std::string SingleFileCleanerCommandLine(const std::string& dataFolder);
// "{D}tidy" -config "{D}tdy_config.txt" -f "{report}" followed by
// -im "{page}" for each page; the report is "{D}err.txt" when not given.
std::string BatchCleanerCommandLine(const std::string& dataFolder,
                                    const std::vector<std::string>& pages,
                                    const std::string& report = {});

struct CleanerOutcome {
    bool started = false;     // false: the cleaner could not be started
    bool reportSeen = false;  // its report file appeared (and was deleted)
    int exitStatus = -1;      // 0 clean, 1 warnings, 2 errors, -1 not known
    std::string report;       // the report's text
    // Pages whose cleaned form could not be written (a full disk, say):
    // each stays exactly as exported. The page, then the system's reason.
    std::vector<std::pair<std::string, std::string>> unwritten;
};

// Runs `commandLine` and waits for err.txt in `dataFolder`; `pump` is called
// in every wait step.
CleanerOutcome RunCleaner(const std::string& commandLine, const std::string& dataFolder,
                          const std::function<void()>& pump = {});

// Cleans `pages` in place with the data folder's external cleaner and
// configuration.
// The report is the data folder's err.txt, or with WorkFiles::Private a file
// in a folder of this run's own, removed with it before the call returns.
// Throws Error when that folder cannot be made.
CleanerOutcome RunExternalCleaner(const std::string& dataFolder,
                                  const std::vector<std::string>& pages, WorkFiles workFiles,
                                  const std::function<void()>& pump = {});

}  // namespace lumetra::app
