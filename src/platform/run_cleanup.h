#pragma once
// What a run leaves behind when it is interrupted.
//
// A command-line run that gets SIGINT, SIGTERM or SIGHUP (its terminal was
// closed) must not leave a tool running (it would rewrite a file after the
// run has ended) nor its work and temporary files. Every place that makes such a file registers it
// here for as long as it exists, and the tool runner registers each tool's process group.
// EndRunOnSignals() blocks the signals and waits for them in a thread of its own with sigwait, so
// the clean-up runs in a normal context (no signal handler is involved): it ends the registered
// process groups, removes the registered files and folders, and then ends the process by the signal
// with its default action, so the parent sees the usual 128 + signal status.
//
// The registry is one mutex-guarded list. The clean-up holds the mutex until
// the process is gone, so a file registered before it is created, or a child
// started while the registry is locked, is either cleaned or never made.
// Without EndRunOnSignals() (the desktop program, the tests) the registry is
// kept and never used.

#include <sys/types.h>

#include <functional>
#include <string>

namespace lumetra::platform {

// Blocks SIGINT, SIGTERM and SIGHUP (those not ignored when the program
// started: nohup keeps its meaning) and starts the thread that handles them.
// Call once, at the start of main, before any other thread exists (threads
// inherit the signal mask). Children started by the tool runner get the
// default mask.
void EndRunOnSignals();

// A file or folder (removed with its content) of the run. Register a name
// before creating it; forget it once it is renamed into place or removed.
void AddRunPath(const std::string& path);
void ForgetRunPath(const std::string& path);

// Calls `start`, which starts a child as the leader of a new process group
// and returns its pid (or -1), with the registry locked, and registers the
// group. A signal arriving meanwhile is handled once the group is known.
pid_t StartRunChild(const std::function<pid_t()>& start);
void ForgetRunChild(pid_t group);

// Ends a child's process group: SIGTERM, a short grace for the leader to
// exit, then SIGKILL for whatever is left of the group; the leader is reaped.
// Returns the leader's wait status when it was reaped here, -1 otherwise.
int EndProcessGroup(pid_t group);

// While one exists, a signal that ends the run waits: for a file that is
// rewritten in place, where stopping half way would leave it damaged. Keep
// it short; it may be held on several threads at once.
class UninterruptedSection {
  public:
    UninterruptedSection();
    ~UninterruptedSection();
    UninterruptedSection(const UninterruptedSection&) = delete;
    UninterruptedSection& operator=(const UninterruptedSection&) = delete;
};

// A registered path for the life of the object.
class RunPath {
  public:
    explicit RunPath(std::string path) : path_(std::move(path)) { AddRunPath(path_); }
    ~RunPath() { ForgetRunPath(path_); }
    RunPath(const RunPath&) = delete;
    RunPath& operator=(const RunPath&) = delete;

  private:
    std::string path_;
};

}  // namespace lumetra::platform
