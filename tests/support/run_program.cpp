/*
 * Starts a program with posix_spawnp, with its standard streams in files, and waits for it.
 * StartProgram turns a ProgramSpec into spawn file actions and attributes. WaitForExit reaps the
 * child and maps its status the way a shell does. RunProgram joins the two, catching output in two
 * files of the work folder that it reads back and then removes.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/files.h"

extern char** environ;

namespace lumetra::testing {

pid_t StartProgram(const ProgramSpec& spec) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!spec.input.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, spec.input.c_str(), O_RDONLY, 0);
    }
    // Output and error share one open mode: the file is created if missing, then emptied, or
    // appended to with `append`.
    const int writeFlags = O_WRONLY | O_CREAT | (spec.append ? O_APPEND : O_TRUNC);
    if (!spec.output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, spec.output.c_str(), writeFlags, 0644);
    }
    if (spec.errorToOutput) {
        // File actions run in the order they were added, so this copies the already reopened
        // output onto error.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else if (!spec.error.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, spec.error.c_str(), writeFlags, 0644);
    }
    // Added after the opens, so relative stream paths are still taken from the test's own folder,
    // not from `cwd`.
    if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Without these flags, a child would inherit the signals the test ignores or blocks, because
    // ignored signals stay ignored across exec.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<char*> argv{const_cast<char*>(spec.exe.c_str())};
    for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStrings(spec.env);
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    std::vector<char*> envp;
    // envStrings is not changed after this, so these pointers stay valid through the spawn.
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    if (::posix_spawnp(&pid, spec.exe.c_str(), &actions, &attributes, argv.data(), envp.data()) !=
        0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR) return -1;
    }
    // A child killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult RunProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const std::vector<std::string>& env,
                     const std::filesystem::path& cwd, const std::string& input) {
    RunResult r;
    ProgramSpec spec{exe,
                     args,
                     env,
                     cwd,
                     input,
                     (workDir / "stdout.txt").string(),
                     (workDir / "stderr.txt").string()};
    const pid_t pid = StartProgram(spec);
    // If the spawn failed, status stays -1, and the files that were never made read as empty.
    if (pid > 0) r.status = WaitForExit(pid);
    r.out = ReadFile(spec.output);
    r.err = ReadFile(spec.error);
    // The folder holds what the program wrote, nothing of the test's.
    std::filesystem::remove(spec.output);
    std::filesystem::remove(spec.error);
    return r;
}

}  // namespace lumetra::testing
