// GC.exe: the C and C++ formatter of the data folder.
//
//   GC.exe [-in_cfg-OPTIONFILE] [-file-PATH | PATH]... [-bak-] [-Option...]
//
// Rewrites every file in place with the style of the option file (and of the
// style options on the command line, which come last). Messages go to
// standard error, one line each; a file that could not be formatted is named
// in a line of its own ("PATH" was not formatted: REASON), and the exit
// status is then 1. Each file is formatted in a child process whose memory
// is bounded (worker.h), so one hostile file costs only itself.

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "formatter/formatter.h"
#include "formatter/options.h"
#include "formatter/rewrite.h"
#include "formatter/worker.h"
#include "platform/run_cleanup.h"

namespace {

const char* const kUsage =
    "usage: GC.exe [-in_cfg-OPTIONFILE] [-bak-] [-file-PATH | PATH]... [-OptionVALUE]...\n"
    "\n"
    "Formats C and C++ files in place with clang-format.\n"
    "\n"
    "  -in_cfg-FILE   read options and files from FILE, one per line\n"
    "  -file-PATH     a file to format (a bare PATH does the same)\n"
    "  -bak-          keep each file's previous text as PATH.bak\n"
    "  -NameVALUE     a clang-format style option: -IndentWidth4, -BasedOnStyle\"Google\",\n"
    "                 -SortIncludes1, -no-SortIncludes0 (boolean off)\n"
    "  --stats        report, for each file, the pieces it was formatted in\n"
    "  --threads=N    format the pieces of a file on N threads (default: one per processor)\n"
    "  --max-memory=SIZE\n"
    "                 stop formatting a file that takes more than SIZE of memory (K, M or G;\n"
    "                 default: $LUMETRA_FORMATTER_MAX_MEMORY, else 1G) and name it\n"
    "  --split-everywhere\n"
    "                 format every file in as many pieces as it can be cut into (a check\n"
    "                 that pieces format as the whole file does)\n";

constexpr const char* kMemoryVariable = "LUMETRA_FORMATTER_MAX_MEMORY";

}  // namespace

int main(int argc, char** argv) {
    using namespace lumetra::formatter;
    std::ios::sync_with_stdio(false);
    // A caller that stopped waiting may close our standard error; a message
    // then must not end the run half way.
    ::signal(SIGPIPE, SIG_IGN);
    // Stopped by the program that started it: no temporary file left beside a source.
    lumetra::platform::EndRunOnSignals();
    std::vector<std::string> args;
    bool stats = false;
    bool splitEverywhere = false;
    unsigned threads = 0;
    WorkerLimits limits;
    if (const char* fromEnvironment = std::getenv(kMemoryVariable)) {
        if (const auto size = ParseSize(fromEnvironment)) {
            limits.maxResidentBytes = *size;
        } else {
            std::cerr << "GC.exe: " << kMemoryVariable << "=\"" << fromEnvironment
                      << "\" is no size (such as 512M or 2G); the limit stays 1G\n";
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--max-memory=")) {
            const auto size = ParseSize(std::string_view(arg).substr(13));
            if (!size) {
                std::cerr << "GC.exe: " << arg << ": not a size (such as 512M or 2G)\n";
                return 2;
            }
            limits.maxResidentBytes = *size;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--split-everywhere") {
            splitEverywhere = true;
        } else if (arg.starts_with("--threads=")) {
            threads = static_cast<unsigned>(std::max(1, std::atoi(arg.c_str() + 10)));
        } else {
            args.push_back(arg);
        }
    }
    try {
        const FormatterJob job = ParseCommandLine(args);
        if (job.help) {
            std::cout << kUsage;
            return 0;
        }
        for (const std::string& m : job.messages) std::cerr << "GC.exe: " << m << "\n";
        std::vector<std::string> messages;
        CodeFormatter formatter(job.options, messages);
        if (threads > 0) formatter.SetThreads(threads);
        if (splitEverywhere) {
            PieceSettings settings;
            settings.splitEverywhere = true;
            formatter.SetPieceSettings(settings);
        }
        for (const std::string& m : messages) std::cerr << "GC.exe: " << m << "\n";

        int failed = 0;
        for (const std::string& file : job.files) {
            FormatReport report;
            const RewriteResult result = RewriteFile(
                file, job.backup, [&](const std::string& text, const std::string& path) {
                    return FormatInWorker(formatter, text, path, &report, limits);
                });
            for (const std::string& w : report.warnings) {
                std::cerr << "GC.exe: " << file << ": " << w << "\n";
            }
            if (stats) {
                std::cerr << "GC.exe: " << file << ": " << report.pieces << " piece(s); "
                          << report.wholeFileRuns << " parser runs for the whole file, at most "
                          << report.largestPieceRuns << " per piece, " << report.work
                          << " line-runs in all\n";
            }
            if (!result.ok) {
                std::cerr << "GC.exe: " << result.message << "\n";
                ++failed;
            }
        }
        return failed == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "GC.exe: " << e.what() << "\n";
        return 1;
    }
}
