/*
 * Opening a target goes through a replaceable handler, and the default handler spawns a program
 * detached with posix_spawnp. One mutex guards both the installed handler and the list of started
 * child pids. ShellOpen copies the handler under that mutex and calls it after releasing it. A
 * handler may therefore call SpawnDetached or SetShellOpenHandler without locking the
 * non-recursive mutex twice. Each SpawnDetached call reaps the children that have ended before it
 * starts another.
 */
#include "platform/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

extern char** environ;

namespace lumetra::platform {

namespace {

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

ShellOpenHandler& Handler() {
    static ShellOpenHandler handler;
    return handler;
}

// Openers started earlier; reaped once they have ended so that they do not
// stay as zombies.
std::vector<pid_t>& Started() {
    static std::vector<pid_t> pids;
    return pids;
}

void ReapStarted() {
    // With WNOHANG, waitpid returns 0 while the child still runs, so only those pids stay in the
    // list. A reaped child, or an error, removes the pid.
    std::erase_if(Started(), [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

}  // namespace

bool SpawnDetached(const std::string& program, const std::string& target) {
    std::lock_guard lock(HandlerMutex());
    ReapStarted();
    std::string argument = target;
    // A target "-v" is passed as "./-v". Only the argument is changed, never the program name.
    if (!argument.empty() && argument.front() == '-') argument = "./" + argument;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    // The list ends with a null pointer, as exec requires, and argv[0] repeats the program name.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc =
        ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    Started().push_back(pid);
    return true;
}

bool ShellOpen(const std::string& target) {
    ShellOpenHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    if (handler) return handler(target);
    // The handler is empty until one is installed, or after an empty one is installed, and then
    // the default is used.
    return SpawnDetached("xdg-open", target);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
    std::lock_guard lock(HandlerMutex());
    return std::exchange(Handler(), std::move(handler));
}

}  // namespace lumetra::platform
