#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/run_cleanup.h"

extern char** environ;

namespace lumetra::platform {

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::string current;
    bool haveArg = false;
    bool quoted = false;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (haveArg) args.push_back(std::move(current));
            current.clear();
            haveArg = false;
            ++i;
            continue;
        }
        haveArg = true;
        if (c == '\\') {
            size_t n = 0;
            while (i < line.size() && line[i] == '\\') ++n, ++i;
            if (i < line.size() && line[i] == '"') {
                current.append(n / 2, '\\');
                if (n % 2 == 1) {
                    current += '"';
                    ++i;
                }
                // With an even count the quote is handled as a quote next.
            } else {
                current.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (haveArg) args.push_back(std::move(current));
    return args;
}

std::string QuoteArgument(std::string_view argument) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

namespace {

using Clock = std::chrono::steady_clock;

int ExitStatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

class Pipe {
  public:
    explicit Pipe(bool open = true) {
        std::array<int, 2> fds{-1, -1};
        if (open && ::pipe2(fds.data(), O_CLOEXEC) == 0) {
            read_ = fds[0];
            write_ = fds[1];
            ::fcntl(read_, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Ok() const { return read_ >= 0; }
    int ReadEnd() const { return read_; }
    int WriteEnd() const { return write_; }
    void CloseRead() {
        if (read_ >= 0) ::close(read_);
        read_ = -1;
    }
    void CloseWrite() {
        if (write_ >= 0) ::close(write_);
        write_ = -1;
    }

    // Reads whatever is there, keeping it in `sink` up to its limit and
    // throwing the rest away; the tool must never block on a full pipe.
    // Closes the read end at end of data.
    void Drain(std::string* sink = nullptr) {
        std::array<char, 65536> buffer{};
        while (read_ >= 0) {
            const ssize_t n = ::read(read_, buffer.data(), buffer.size());
            if (n > 0) {
                if (sink != nullptr && sink->size() < kToolCaptureBytes) {
                    const size_t room = kToolCaptureBytes - sink->size();
                    sink->append(buffer.data(), std::min(room, static_cast<size_t>(n)));
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            CloseRead();  // end of data or an error: nothing more to drain
        }
    }

  private:
    int read_ = -1;
    int write_ = -1;
};

int OpenProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits until the process ends or `timeout` passes, draining the pipes
// meanwhile. Returns true with `status` set when the process has ended.
bool WaitForExit(pid_t pid, int pidfd, Pipe& pipe, Pipe& errors, std::string* errorOutput,
                 Clock::duration timeout, int& status) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) {
            status = 0;
            return true;  // not our child any more; nothing to wait for
        }
        const auto now = Clock::now();
        if (now >= deadline) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (left <= 0) left = 1;
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        if (pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
        if (pipe.ReadEnd() >= 0) fds[count++] = {pipe.ReadEnd(), POLLIN, 0};
        if (errors.ReadEnd() >= 0) fds[count++] = {errors.ReadEnd(), POLLIN, 0};
        // Without a process descriptor the exit is noticed in small steps.
        const int wait =
            pidfd >= 0 ? static_cast<int>(left) : static_cast<int>(std::min<long>(left, 5));
        if (count == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        } else {
            ::poll(fds.data(), count, wait);
        }
        pipe.Drain();
        errors.Drain(errorOutput);
    }
}

// The program a command line names: a name without '/' is looked for on
// PATH as the shell would, before the fork, since the child may only make
// calls that are safe there. "" when there is none.
std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs =
        path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

// Starts `program` as the leader of a process group of its own, with
// standard input from /dev/null, standard output into `out` and standard
// error into `err` (-1: /dev/null), no signal blocked, and SIGTERM sent to it when this thread ends
// (the kernel's parent-death signal), so that a run killed outright does not leave its tool working
// on. posix_spawn cannot ask for that signal, hence the fork. Returns the pid, or -1 when the
// program could not be started.
pid_t StartTool(const std::string& program, const std::vector<std::string>& args, int out,
                int err) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return -1;
    // The child reports a failed exec through this pipe; a successful one
    // closes it.
    std::array<int, 2> report{-1, -1};
    if (::pipe2(report.data(), O_CLOEXEC) != 0) {
        ::close(devNull);
        return -1;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before the line above.
        if (::getppid() != parent) ::_exit(127);
        // The run's signals are blocked here, not ignored (what the user
        // ignored, with nohup say, stays so); a broken pipe must end a tool.
        struct sigaction deflt {};
        deflt.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &deflt, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Copies above 2 first, so that no source is overwritten by an
        // earlier dup2 when the caller's own 0, 1 or 2 were closed.
        const int in0 = ::fcntl(devNull, F_DUPFD_CLOEXEC, 3);
        const int out1 = ::fcntl(out, F_DUPFD_CLOEXEC, 3);
        const int err2 = ::fcntl(err >= 0 ? err : devNull, F_DUPFD_CLOEXEC, 3);
        if (in0 < 0 || out1 < 0 || err2 < 0 || ::dup2(in0, 0) < 0 || ::dup2(out1, 1) < 0 ||
            ::dup2(err2, 2) < 0) {
            ::_exit(127);
        }
        ::execve(program.c_str(), argv.data(), environ);
        const int error = errno;
        ssize_t ignored = ::write(report[1], &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::close(devNull);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return pid;
}

ToolRun Run(const std::string& commandLine, const ToolRunHooks& hooks) {
    ToolRun result;
    const std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.empty()) return result;
    const std::string program = FindProgram(args[0]);
    if (program.empty()) return result;

    Pipe pipe;
    if (!pipe.Ok()) return result;
    Pipe errors(hooks.errorOutput != nullptr);  // only when the caller collects it
    if (hooks.errorOutput != nullptr && !errors.Ok()) return result;

    const pid_t pid = StartRunChild(
        [&]() -> pid_t { return StartTool(program, args, pipe.WriteEnd(), errors.WriteEnd()); });
    if (pid <= 0) return result;  // a missing program returns at once
    result.started = true;
    pipe.CloseWrite();  // only the tool writes; end of data when it is done
    errors.CloseWrite();

    const int pidfd = OpenProcessFd(pid);
    int status = 0;
    for (int cycle = 1;; ++cycle) {
        result.cycles = cycle;
        const bool ended = WaitForExit(pid, pidfd, pipe, errors, hooks.errorOutput,
                                       std::chrono::milliseconds(kToolCycleMs), status);
        if (hooks.pump) hooks.pump();
        if (hooks.progress) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (hooks.pump) hooks.pump();
            hooks.progress(cycle);
            if (hooks.pump) {
                hooks.pump();
                hooks.pump();
            }
        }
        pipe.Drain();
        errors.Drain(hooks.errorOutput);
        if (ended) {
            result.exited = true;
            result.exitStatus = ExitStatusOf(status);
            break;
        }
        if (cycle >= kToolMaxCycles) {
            // Left running it could rewrite a file after the caller has
            // given up on it.
            EndProcessGroup(pid);
            result.stopped = true;
            break;
        }
    }
    ForgetRunChild(pid);
    if (pidfd >= 0) ::close(pidfd);
    return result;
}

}  // namespace

ToolRun RunConsoleTool(const std::string& commandLine, const ToolRunHooks& hooks) {
    return Run(commandLine, hooks);
}

std::uint64_t ResidentBytes(pid_t pid) {
    // statm: total program size, then the resident pages.
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

ToolRun RunConsoleToolWithProgress(const std::string& commandLine,
                                   const std::function<void(int)>& setPosition,
                                   const std::function<void()>& pump, std::string* errorOutput) {
    ToolRunHooks hooks;
    hooks.pump = pump;
    hooks.errorOutput = errorOutput;
    hooks.progress = setPosition ? setPosition : [](int) {};
    return Run(commandLine, hooks);
}

}  // namespace lumetra::platform
