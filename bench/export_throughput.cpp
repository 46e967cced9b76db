// HTML and RTF export speed and memory, and the same figures for any other
// command (the cleaner, another highlighter), so they can be put side by side.
//
// Usage:
//   export_throughput html|rtf SCHEME FILE OUTPUT [REPEATS]
//       loads FILE into an editor model coloured with SCHEME and exports it to
//       OUTPUT, REPEATS times (default 3); prints the best time and the
//       process's peak memory.
//   export_throughput run LABEL COMMAND [ARGS...]
//       runs COMMAND once and prints its time and peak memory.
// Each result is one line: "RESULT <label> <cpu seconds> <peak MB> <wall seconds>".
// CPU time (user + system) is what the ratios use: it does not change when
// other work shares the machine.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "export/memo.h"
#include "syntax/parser.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double PeakMegabytes(const rusage& usage) {
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CpuSeconds(const rusage& usage) {
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int Export(const std::string& format, const std::string& scheme, const std::string& file,
           const std::string& output, int repeats) {
    lumetra::syntax::TSyntaxParser parser;
    lumetra::syntax::LoadSchemeFile(parser, scheme);
    double best = 1e9;
    double bestWall = 1e9;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        const double cpuStart = ProcessCpuSeconds();
        lumetra::exporting::TDCMemo memo;
        memo.SetSyntaxParser(&parser);
        memo.LoadFromFile(file);
        if (format == "html") {
            memo.SaveToHTMLFile(output);
        } else {
            memo.SaveToRTFFile(output);
        }
        best = std::min(best, ProcessCpuSeconds() - cpuStart);
        bestWall = std::min(bestWall, std::chrono::duration<double>(Clock::now() - start).count());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("RESULT lumetra-%s %.3f %.1f %.3f\n", format.c_str(), best, PeakMegabytes(usage),
                bestWall);
    return 0;
}

int Run(const std::string& label, char** argv) {
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return 1;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("RESULT %s %.3f %.1f %.3f\n", label.c_str(), CpuSeconds(usage),
                PeakMegabytes(usage), seconds);
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if ((mode == "html" || mode == "rtf") && argc >= 5) {
            return Export(mode, argv[2], argv[3], argv[4], argc > 5 ? std::atoi(argv[5]) : 3);
        }
        if (mode == "run" && argc >= 4) return Run(argv[2], argv + 3);
        std::fprintf(stderr,
                     "usage: export_throughput html|rtf SCHEME FILE OUTPUT [REPEATS]\n"
                     "       export_throughput run LABEL COMMAND [ARGS...]\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export_throughput: %s\n", e.what());
        return 1;
    }
}
