#pragma once
// The one way Lumetra writes a file it produces or rewrites.
//
// A regular file (or a name not taken yet) is written under a temporary name
// in the target's folder and renamed over the target by Commit(), so the
// target is at every moment either its old or its new content, and a file
// destroyed without Commit() leaves nothing behind. The replaced file's mode
// is kept, and so are its owner and group where the user may keep them.
//
// A symbolic link is followed to the file it names, so the link stays a link.
// A character device or a FIFO (a pipe made with mkfifo) is written straight
// into: renaming over it would replace it with a regular file. A name of an
// open descriptor (/dev/stdout, /dev/fd/N) is written into that descriptor,
// whatever it is: a pipe, a terminal, or a file the shell redirected to,
// at the shell's offset. Any other kind of file (a folder, a block device, a
// socket) is refused, and so is an existing file the user may not write or
// has made read-only (renaming over it would need only the folder's
// permission). Inside a batch of exports (run_outputs.h), a source of the
// batch or a file it wrote already is refused too. Every failure throws
// EFCreateError naming the path as given.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra::platform {

class AtomicFile {
  public:
    enum class Durability : std::uint8_t {
        None,  // outputs: the rename alone makes the switch atomic
        Sync,  // settings: the content and the rename reach the disk
    };

    // Opens the temporary file (or the device). Throws EFCreateError.
    explicit AtomicFile(std::string path, Durability durability = Durability::None);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Gives the new file this owner, group and mode (a backup keeps those of
    // its original): the group and owner where the user may give them, the
    // mode always. Call before writing; nothing happens for a device or FIFO.
    void SetOwnerAndMode(uid_t owner, gid_t group, mode_t mode);

    // Takes all the bytes or throws.
    void Write(std::string_view bytes);
    // Flushes, closes and (for a regular file) renames into place.
    void Commit();
    // Drops what was written; the target is left as it was. Never throws.
    void Discard() noexcept;

    const std::string& Path() const { return path_; }
    // The file that is written: Path() with symbolic links followed.
    const std::string& TargetPath() const { return target_; }
    // The temporary file, "" when the target is written straight into or
    // once the file is committed or discarded.
    const std::string& TempPath() const { return temp_; }
    // True for a device or FIFO, which is never renamed over or removed.
    bool WritesInPlace() const { return inPlace_; }
    std::uint64_t Position() const { return position_; }
    bool Committed() const { return committed_; }

  private:
    void Flush();
    void WriteThrough(std::string_view bytes);
    void CloseDescriptor();
    [[noreturn]] void Fail(int err);
    [[noreturn]] void Fail(const std::string& reason);

    std::string path_;
    std::string target_;
    std::string temp_;
    Durability durability_;
    int fd_ = -1;
    bool inPlace_ = false;
    bool committed_ = false;
    std::string buffer_;
    std::uint64_t position_ = 0;
};

// True when `path` is written into rather than replaced: a character device,
// a FIFO, or a name of an open descriptor (/dev/stdout). Such a name never
// gets an extension added.
bool IsSpecialFile(const std::string& path);

// A name for a new file beside `target` that no other writer picks, fitting
// wherever `target`'s name fits (the target's name is shortened as needed):
// "." + name + "." + `tag` + process id + "." + counter + "." + random.
std::string TemporaryNameBeside(const std::string& target, std::string_view tag);

// Removes from `folder` the files TemporaryNameBeside named for processes
// that no longer exist (a run killed outright leaves its temporary beside
// the output), the user's own regular files only. Each folder once per
// process; AtomicFile calls it before it makes a temporary.
void RemoveEndedRunsTemporaries(const std::string& folder);

// `path` with symbolic links followed to the file they name (which need not
// exist). A loop of links gives `path` unchanged.
std::string FollowLinks(const std::string& path);

// Writes `bytes` through an AtomicFile with Durability::Sync.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace lumetra::platform
