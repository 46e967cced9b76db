#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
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

ToolRun Run(const std::string& commandLine, const ToolRunHooks& hooks) {
    ToolRun result;
    const std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.empty()) return result;

    Pipe pipe;
    if (!pipe.Ok()) return result;
    Pipe errors(hooks.errorOutput != nullptr);  // only when the caller collects it
    if (hooks.errorOutput != nullptr && !errors.Ok()) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe.WriteEnd(), 1);
    if (hooks.errorOutput != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, errors.WriteEnd(), 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }

    // A group of its own, so the tool and whatever it starts can be ended
    // together, and the signals a command-line run blocks back to normal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const bool searchPath = args[0].find('/') == std::string::npos;
    const pid_t pid = StartRunChild([&]() -> pid_t {
        pid_t child = -1;
        const int rc =
            searchPath
                ? ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ)
                : ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
        return rc == 0 ? child : -1;
    });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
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
