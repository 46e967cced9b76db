// Re-indentation speed and memory of any formatter command on one file, so
// that our formatter, clang-format and astyle are measured the same way.
//
// Usage:
//   indent_throughput LABEL FILE REPEATS LIMIT_SECONDS LIMIT_MB COMMAND [ARGS...]
// Each repeat copies FILE to a fresh work file, runs COMMAND with every
// argument "{}" replaced by the work file's path, and measures the command
// alone. A run that passes LIMIT_SECONDS is killed, one that passes
// LIMIT_MB of address space fails to allocate; either ends the repeats.
// One line: "RESULT <label> <best seconds> <peak MB> STATUS", STATUS being
// ok, timeout, out-of-memory or failed.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Outcome {
    double seconds = 0;
    double peakMb = 0;
    std::string status = "ok";
};

Outcome RunOnce(const std::vector<std::string>& command, const std::string& work,
                double limitSeconds, long limitMb) {
    std::vector<std::string> args = command;
    for (std::string& a : args) {
        if (a == "{}") a = work;
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    Outcome out;
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit memory{static_cast<rlim_t>(limitMb) << 20, static_cast<rlim_t>(limitMb) << 20};
        ::setrlimit(RLIMIT_AS, &memory);
        // The formatters' own messages (a crash report when memory runs out)
        // are not figures.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) {
        out.status = "failed";
        return out;
    }
    int status = 0;
    rusage usage{};
    while (true) {
        const pid_t r = ::wait4(pid, &status, WNOHANG, &usage);
        if (r == pid) break;
        if (std::chrono::duration<double>(Clock::now() - start).count() > limitSeconds) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            out.status = "timeout";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (out.status == "ok" && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        out.status = out.peakMb > 0.8 * static_cast<double>(limitMb) ? "out-of-memory" : "failed";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: indent_throughput LABEL FILE REPEATS LIMIT_SECONDS LIMIT_MB COMMAND "
                     "[ARGS...]\n");
        return 2;
    }
    const std::string label = argv[1];
    const std::string file = argv[2];
    const int repeats = std::max(1, std::atoi(argv[3]));
    const double limitSeconds = std::atof(argv[4]);
    const long limitMb = std::atol(argv[5]);
    const std::vector<std::string> command(argv + 6, argv + argc);

    const fs::path dir = fs::temp_directory_path() / ("indent-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string work = (dir / fs::path(file).filename()).string();
    Outcome best;
    best.seconds = 1e300;
    for (int i = 0; i < repeats; ++i) {
        fs::copy_file(file, work, fs::copy_options::overwrite_existing);
        const Outcome o = RunOnce(command, work, limitSeconds, limitMb);
        if (o.status != "ok") {
            best = o;
            break;
        }
        if (o.seconds < best.seconds) best.seconds = o.seconds;
        best.peakMb = std::max(best.peakMb, o.peakMb);
    }
    // The result stays for the caller to check (compile it, compare it).
    if (const char* keep = std::getenv("INDENT_BENCH_KEEP")) {
        fs::copy_file(work, keep, fs::copy_options::overwrite_existing);
    }
    fs::remove_all(dir);
    std::printf("RESULT %s %.3f %.1f %s\n", label.c_str(), best.seconds, best.peakMb,
                best.status.c_str());
    return 0;
}
