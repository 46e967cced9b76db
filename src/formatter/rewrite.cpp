#include "formatter/rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/run_cleanup.h"
#include "platform/source_text.h"

namespace lumetra::formatter {

namespace {

constexpr std::string_view kPrefix = "GC.exe: ";
constexpr std::string_view kNotFormatted = " was not formatted: ";

// Why a step failed, for the file's one message.
class ERewrite : public Error {
  public:
    using Error::Error;
};

// The file could be neither rewritten nor given its old bytes back: the
// copy of the old bytes must stay.
class EOldTextInCopy : public ERewrite {
  public:
    using ERewrite::ERewrite;
};

bool SameFileState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// What kind of file, for a message about something in the way.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

bool WriteAllAt(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the content is safe already; a folder that cannot be synced is no error
    ::close(fd);
}

// A file that did not exist before, in the folder of `beside`, under a
// hidden name of its own (O_EXCL: whatever is there, link or not, is never
// opened), given `like`'s owner, group and mode and synced to disk. It is
// removed when the object goes unless it was renamed into place.
class NewFileBeside {
  public:
    NewFileBeside(const std::string& beside, const struct stat& like, std::string_view bytes) {
        const std::string folder = FolderOf(beside);
        platform::RemoveEndedRunsTemporaries(folder);
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = platform::TemporaryNameBeside(beside, "new");
            // Registered before it exists, so an interrupted run removes it.
            platform::AddRunPath(path_);
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0) {
                const int err = errno;
                platform::ForgetRunPath(path_);
                if (err != EEXIST) Fail("cannot make a file in " + Quoted(folder), err);
            }
        }
        if (fd_ < 0) Fail("cannot make a file in " + Quoted(folder), EEXIST);
        // Owner first: a change of owner clears the set-id bits of the mode.
        if (::fchown(fd_, like.st_uid, like.st_gid) != 0) {
            // Only root may give a file away; a member of the group may keep it.
            (void)::fchown(fd_, static_cast<uid_t>(-1), like.st_gid);
        }
        if (::fchmod(fd_, like.st_mode & 07777) != 0) Fail("cannot set its mode", errno);
        if (!WriteAllAt(fd_, bytes) || ::fsync(fd_) != 0) {
            Fail("cannot write " + Quoted(path_), errno);
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) Fail("cannot write " + Quoted(path_), errno);
    }
    ~NewFileBeside() { Remove(); }
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;

    const std::string& Path() const { return path_; }

    // Replaces whatever entry `name` is (a link is replaced, not followed).
    void RenameOver(const std::string& name) {
        if (::rename(path_.c_str(), name.c_str()) != 0) {
            Fail("cannot put it in place as " + Quoted(name), errno);
        }
        platform::ForgetRunPath(path_);
        path_.clear();
        SyncFolder(FolderOf(name));
    }

    // Keeps the file after all (the only copy of something).
    void Keep() {
        platform::ForgetRunPath(path_);
        path_.clear();
    }

    void Remove() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (path_.empty()) return;
        ::unlink(path_.c_str());
        platform::ForgetRunPath(path_);
        path_.clear();
    }

  private:
    [[noreturn]] void Fail(const std::string& what, int err) {
        Remove();
        throw ERewrite(what + ": " + std::strerror(err));
    }

    std::string path_;
    int fd_ = -1;
};

// The old bytes as PATH.bak: a new file renamed over the name, never an
// existing one written into.
void KeepBackup(const std::string& path, const struct stat& original, std::string_view text) {
    const std::string bak = path + ".bak";
    struct stat existing {};
    if (::lstat(bak.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISLNK(existing.st_mode)) {
        throw ERewrite("its backup cannot be kept: " + Quoted(bak) + " is " +
                       KindOf(existing.st_mode));
    }
    NewFileBeside copy(bak, original, text);
    try {
        copy.RenameOver(bak);
    } catch (const ERewrite& e) {
        throw ERewrite(std::string("its backup cannot be kept: ") + e.what());
    }
}

// Rewrites the file's own inode, so every hard link sees the new text. A
// copy of the old bytes is on disk already (`safeCopy`, the backup or a
// hidden file); a failure puts the old bytes back.
void RewriteInPlace(const std::string& target, const struct stat& before, std::string_view old,
                    std::string_view formatted, const std::string& safeCopy) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw ERewrite(std::string("cannot open it for writing: ") + std::strerror(errno));
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !SameFileState(before, now)) {
        ::close(fd);
        throw ERewrite("it changed while it was being formatted; its new text is kept");
    }
    // Room for the new text first: a full disk then changes nothing.
    if (formatted.size() > old.size()) {
        const int rc = ::fallocate(fd, 0, 0, static_cast<off_t>(formatted.size()));
        if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            const int err = errno;
            ::close(fd);
            throw ERewrite(std::string("cannot rewrite it: ") + std::strerror(err));
        }
    }
    std::string failure;
    bool restored = true;
    {
        // A signal now would leave the file half written: it waits.
        const platform::UninterruptedSection whole;
        if (!WriteAllAt(fd, formatted) ||
            ::ftruncate(fd, static_cast<off_t>(formatted.size())) != 0 || ::fsync(fd) != 0) {
            failure = std::string("cannot rewrite it: ") + std::strerror(errno);
            restored = WriteAllAt(fd, old) &&
                       ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0;
        }
    }
    if (::close(fd) != 0 && failure.empty()) {
        failure = std::string("cannot rewrite it: ") + std::strerror(errno);
        restored = false;
    }
    if (failure.empty()) return;
    if (restored) throw ERewrite(failure + "; its old text was put back");
    throw EOldTextInCopy(failure + "; its old text is in " + Quoted(safeCopy));
}

RewriteResult Failed(const std::string& path, std::string reason) {
    RewriteResult result;
    result.message = NotFormattedMessage(path, reason);
    result.reason = std::move(reason);
    return result;
}

}  // namespace

std::string NotFormattedMessage(const std::string& path, std::string_view reason) {
    return Quoted(path) + std::string(kNotFormatted) + std::string(reason);
}

std::optional<std::string> NotFormattedReason(std::string_view line, const std::string& path) {
    if (line.starts_with(kPrefix)) line.remove_prefix(kPrefix.size());
    const std::string head = Quoted(path) + std::string(kNotFormatted);
    if (!line.starts_with(head)) return std::nullopt;
    return std::string(line.substr(head.size()));
}

RewriteResult RewriteFile(const std::string& path, bool backup, const FormatFunction& format) {
    // The link's target is what gets rewritten; renaming over the link would
    // replace the link with a copy.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return Failed(path, std::string("cannot open it: ") + std::strerror(errno));
    }
    const std::string target(resolved);
    std::free(resolved);

    struct stat before {};
    if (::stat(target.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
        return Failed(path, "it is not a regular file");
    }
    // A file without write permission was made read-only on purpose; root
    // could replace it, but must not either.
    if ((before.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        return Failed(path, "it is read-only");
    }
    std::string text;
    try {
        text = platform::ReadFileBytes(target);
    } catch (const Error& e) {
        return Failed(path, e.what());
    }

    std::string formatted;
    try {
        // The formatting library reads UTF-8 only: a UTF-16 file is
        // formatted as its text and written back in its own form, mark and
        // all. Every other file goes as its bytes.
        const platform::SourceText source = platform::DecodeSourceBytes(text);
        formatted = source.form.encoding == platform::SourceEncoding::Utf8
                        ? format(text, path)
                        : platform::EncodeSourceText(format(source.text, path), source.form);
    } catch (const Error& e) {
        return Failed(path, e.what());
    }

    // An unchanged file is not touched, and neither is its backup: a second
    // run must not replace the backup of the original with a copy of the
    // formatted text.
    RewriteResult result;
    result.ok = true;
    if (formatted == text) return result;
    try {
        struct stat now {};
        if (::stat(target.c_str(), &now) != 0 || !SameFileState(before, now)) {
            return Failed(path, "it changed while it was being formatted; its new text is kept");
        }
        if (backup) KeepBackup(path, before, text);
        if (before.st_nlink > 1) {
            // Renaming a new file over one name would cut it off from the
            // others.
            if (backup) {
                RewriteInPlace(target, before, text, formatted, path + ".bak");
            } else {
                NewFileBeside copy(target, before, text);
                try {
                    RewriteInPlace(target, before, text, formatted, copy.Path());
                } catch (const EOldTextInCopy&) {
                    copy.Keep();
                    throw;
                }
            }
        } else {
            platform::WriteFileAtomically(target, formatted);
        }
    } catch (const Error& e) {
        return Failed(path, e.what());
    }
    result.changed = true;
    return result;
}

}  // namespace lumetra::formatter
