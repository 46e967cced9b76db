#pragma once
// The work folder of one run of a program.
//
// Work files of a run (copies the formatter rewrites, option files,
// reports, pages on their way to standard output) live in one folder of the
// run's own under $TMPDIR (or /tmp), "lumetra-run-XXXXXX", mode 0700, made on
// first use. So any number of runs work side by side, and no other user
// reads what a run handles. The folder goes when the process exits, and on
// the signals EndRunOnSignals() handles (it is registered with the run's
// clean-up). A run killed outright (SIGKILL, a crash, a power cut) cannot
// remove it; the next run that makes its own folder removes it instead.
//
// Liveness without races: a run holds an exclusive flock on the file "lock"
// in its folder for its whole life; the kernel drops it when the process
// ends, however it ends. A later run removes a folder only while it holds
// that lock itself, and a run that is still setting its folder up checks,
// once it holds its lock, that its lock file was not removed meanwhile (and
// starts over if it was). Folders of other users are never touched.

#include <string>
#include <string_view>

namespace lumetra::platform {

// The run's folder, made (and the ended runs' folders removed) on the first
// call. Thread-safe. Throws Error naming $TMPDIR when it cannot be made.
const std::string& RunFolder();

// A fresh folder of its own inside the run's folder (named `purpose` plus a
// unique part), removed with everything in it when the object goes. Callers
// that need files no other part of the run may touch take one of these:
//
//   const platform::RunWorkFolder work("cleaner");
//   const std::string report = work.File("err.txt");
//
// Throws Error when it cannot be made.
class RunWorkFolder {
  public:
    explicit RunWorkFolder(std::string_view purpose);
    ~RunWorkFolder();
    RunWorkFolder(const RunWorkFolder&) = delete;
    RunWorkFolder& operator=(const RunWorkFolder&) = delete;

    const std::string& Path() const { return path_; }
    // `name` inside the folder.
    std::string File(std::string_view name) const;

  private:
    std::string path_;
};

// Removes the run folders in `parent` whose run has ended (their lock is
// free), leaving those of live runs and of other users alone. Returns how
// many it removed. RunFolder() calls it; tests call it directly.
int RemoveEndedRunFolders(const std::string& parent);

// The folder run folders are made in: $TMPDIR, or /tmp.
std::string RunFolderParent();

}  // namespace lumetra::platform
