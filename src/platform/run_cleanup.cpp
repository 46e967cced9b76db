#include "platform/run_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace lumetra::platform {

namespace {

constexpr std::chrono::milliseconds kGrace{1000};
constexpr std::chrono::milliseconds kGraceStep{10};

struct Registry {
    // Held shared by uninterrupted sections, exclusively by the clean-up.
    std::shared_mutex sections;
    std::mutex mutex;
    std::vector<std::string> paths;
    std::vector<pid_t> groups;
};

// Never destroyed: the signal thread may use it while main returns.
Registry& TheRegistry() {
    static auto* registry = new Registry;
    return *registry;
}

// The signals that end a run, but for those it was started with ignored:
// nohup (SIGHUP) and a shell's background job (SIGINT) mean it to go on.
sigset_t RunSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&set, s);
    }
    return set;
}

[[noreturn]] void CleanUpAndDie(int signal) {
    Registry& registry = TheRegistry();
    // A file being rewritten in place is finished first; both locks are
    // held until the process is gone: nothing new is created or started.
    registry.sections.lock();
    registry.mutex.lock();
    for (const pid_t group : registry.groups) EndProcessGroup(group);
    // Newest first: a file inside a registered folder goes before the folder.
    for (auto it = registry.paths.rbegin(); it != registry.paths.rend(); ++it) {
        std::error_code ec;
        std::filesystem::remove_all(*it, ec);
    }
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // Not reached with the default action; exit with the conventional status
    // should the signal be ignored all the same.
    ::_exit(128 + signal);
}

}  // namespace

void EndRunOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        TheRegistry();
        const sigset_t set = RunSignals();
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
        // Returns once the thread has started and holds nothing: a process
        // that forks a worker right away (the formatter does) must not fork
        // while the thread is still setting itself up, as it may hold the
        // allocator's locks then, which the child would wait for forever.
        static std::atomic<bool> waiting{false};
        std::thread([set] {
            waiting.store(true);
            waiting.notify_one();
            for (;;) {
                int signal = 0;
                if (::sigwait(&set, &signal) == 0) CleanUpAndDie(signal);
            }
        }).detach();
        waiting.wait(false);
    });
}

UninterruptedSection::UninterruptedSection() {
    TheRegistry().sections.lock_shared();
}

UninterruptedSection::~UninterruptedSection() {
    TheRegistry().sections.unlock_shared();
}

void AddRunPath(const std::string& path) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.paths.push_back(path);
}

void ForgetRunPath(const std::string& path) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto it = std::find(registry.paths.rbegin(), registry.paths.rend(), path);
    if (it != registry.paths.rend()) registry.paths.erase(std::next(it).base());
}

pid_t StartRunChild(const std::function<pid_t()>& start) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    const pid_t pid = start();
    if (pid > 0) registry.groups.push_back(pid);
    return pid;
}

void ForgetRunChild(pid_t group) {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    std::erase(registry.groups, group);
}

int EndProcessGroup(pid_t group) {
    if (group <= 0) return -1;
    ::kill(-group, SIGTERM);
    int status = -1;
    bool reaped = false;
    const auto deadline = std::chrono::steady_clock::now() + kGrace;
    while (std::chrono::steady_clock::now() < deadline) {
        int s = 0;
        const pid_t r = ::waitpid(group, &s, WNOHANG);
        if (r == group) {
            status = s;
            reaped = true;
            break;
        }
        if (r < 0 && errno != EINTR) break;  // reaped elsewhere already
        std::this_thread::sleep_for(kGraceStep);
    }
    // Children of the tool (a shell's commands) may outlive their leader.
    ::kill(-group, SIGKILL);
    if (!reaped) {
        int s = 0;
        if (::waitpid(group, &s, 0) == group) status = s;
    }
    return status;
}

}  // namespace lumetra::platform
