#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "platform/error.h"
#include "platform/run_cleanup.h"
#include "platform/run_outputs.h"

namespace lumetra::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
// As many links as the kernel follows before it answers ELOOP.
constexpr int kMaxLinks = 40;
// The longest file name the filesystems we write to take.
constexpr std::size_t kNameMax = 255;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The part of a name after the target's that TemporaryNameBeside adds:
// "." + tag + pid + "." + counter + "." + random. The process id of the
// writer that made `name` when it is such a name, else 0.
pid_t WriterOfTemporary(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return 0;
    auto digits = [](std::string_view part) {
        return !part.empty() && part.size() <= 9 &&
               part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Three numbers from the end, each after a dot.
    std::string_view rest = name;
    std::string_view numbers[3];
    for (int i = 2; i >= 0; --i) {
        const std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos || dot == 0) return 0;
        numbers[i] = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
        if (i > 0 && !digits(numbers[i])) return 0;
    }
    // The first holds the tag before the process id.
    for (const std::string_view tag : {std::string_view("tmp"), std::string_view("new")}) {
        if (numbers[0].starts_with(tag) && digits(numbers[0].substr(tag.size()))) {
            return static_cast<pid_t>(std::stol(std::string(numbers[0].substr(tag.size()))));
        }
    }
    return 0;
}

bool ProcessExists(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The descriptor that `path` names as it stands (/dev/fd/N, /proc/self/fd/N),
// or -1. Such a name is a link the kernel resolves to the open file itself,
// which need not have a name at all (a pipe).
int DescriptorNamed(const std::string& path) {
    const std::string pid = std::to_string(::getpid());
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
          std::string("/proc/thread-self/fd/"), "/proc/" + pid + "/fd/"}) {
        if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
        const std::string number = path.substr(prefix.size());
        if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
            return -1;
        }
        return std::stoi(number);
    }
    return -1;
}

// The descriptor `path` leads to through links (/dev/stdout -> /proc/self/fd/1),
// or -1.
int DescriptorBehind(const std::string& path) {
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        if (const int fd = DescriptorNamed(current); fd >= 0) return fd;
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
        std::error_code ec;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) return -1;
        current = link.is_absolute() ? link.string() : FolderOf(current) + "/" + link.string();
    }
    return -1;
}

void SyncFolderOf(const std::string& path) {
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    // The content is safe already; a folder that cannot be synced is not
    // worth an error.
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

bool IsSpecialFile(const std::string& path) {
    if (DescriptorBehind(path) >= 0) return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
}

std::string TemporaryNameBeside(const std::string& target, std::string_view tag) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    const std::string suffix = "." + std::string(tag) + std::to_string(::getpid()) + "." +
                               std::to_string(counter.fetch_add(1)) + "." +
                               std::to_string(random() % 1000000);
    std::string name = NameOf(target);
    name.resize(std::min(name.size(), kNameMax - 1 - suffix.size()));
    return FolderOf(target) + "/." + name + suffix;
}

void RemoveEndedRunsTemporaries(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        const std::lock_guard lock(mutex);
        if (!swept.insert(folder).second) return;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    std::vector<std::string> ended;
    if (const int copy = ::dup(dir); copy >= 0) {
        if (DIR* listing = ::fdopendir(copy)) {
            while (const dirent* entry = ::readdir(listing)) {
                const pid_t writer = WriterOfTemporary(entry->d_name);
                if (writer > 0 && writer != ::getpid() && !ProcessExists(writer)) {
                    ended.emplace_back(entry->d_name);
                }
            }
            ::closedir(listing);
        } else {
            ::close(copy);
        }
    }
    for (const std::string& name : ended) {
        struct stat st {};
        // Only the user's own regular files: never another user's, never a
        // link or a folder, whatever its name.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid()) {
            ::unlinkat(dir, name.c_str(), 0);
        }
    }
    ::close(dir);
}

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::error_code ec;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) return current;
        current = link.is_absolute() ? link.string() : FolderOf(current) + "/" + link.string();
    }
    return path;
}

AtomicFile::AtomicFile(std::string path, Durability durability)
    : path_(std::move(path)), durability_(durability) {
    if (path_.empty() || path_.back() == '/') Fail(EISDIR);
    // Standard output and the other open descriptors are written where they
    // stand: at the shell's offset of a redirected file, into a pipe.
    if (const int descriptor = DescriptorBehind(path_); descriptor >= 0) {
        inPlace_ = true;
        target_ = path_;
        fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) Fail(errno);
        buffer_.reserve(kBufferSize);
        return;
    }
    struct stat special {};
    if (::stat(path_.c_str(), &special) == 0 &&
        (S_ISCHR(special.st_mode) || S_ISFIFO(special.st_mode))) {
        inPlace_ = true;
        target_ = path_;
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) Fail(errno);
        buffer_.reserve(kBufferSize);
        return;
    }
    target_ = FollowLinks(path_);
    struct stat link {};
    // Still a link: a loop, or one too long to follow.
    if (::lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) Fail(ELOOP);

    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        Fail(S_ISDIR(existing.st_mode) ? std::string(std::strerror(EISDIR))
                                       : std::string("not a regular file, device or FIFO"));
    }
    if (exists) {
        // Renaming over a file needs only the folder's permission; a file the
        // user may not write, or made read-only, is not theirs to replace.
        if ((existing.st_mode & 0222) == 0) Fail(std::string("the file is read-only"));
        if (::access(target_.c_str(), W_OK) != 0) Fail(errno);
        // A source of the run, or a file it wrote already.
        if (const std::string why = WhyNotAnOutput(target_); !why.empty()) Fail(why);
    }
    // What runs killed outright left beside their outputs here goes first.
    RemoveEndedRunsTemporaries(FolderOf(target_));
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = TemporaryNameBeside(target_, "tmp");
        // Registered before it exists, so an interrupted run removes it.
        AddRunPath(temp_);
        // 0666 lets the umask decide, as for any file the user creates.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int err = errno;
            ForgetRunPath(temp_);
            errno = err;
        }
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int err = errno;
        temp_.clear();
        Fail(err);
    }
    // The replaced file keeps its owner, group and mode.
    if (exists) SetOwnerAndMode(existing.st_uid, existing.st_gid, existing.st_mode);
    buffer_.reserve(kBufferSize);
}

void AtomicFile::SetOwnerAndMode(uid_t owner, gid_t group, mode_t mode) {
    if (inPlace_ || fd_ < 0) return;
    // Only root may give a file away; a member of the group may still keep it.
    if (::fchown(fd_, owner, group) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), group) != 0) {
        // Neither: the file stays the user's, as any file they create.
    }
    if (::fchmod(fd_, mode & 07777) != 0) Fail(errno);
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0) Fail(EBADF);
    if (buffer_.size() + bytes.size() > kBufferSize) Flush();
    if (bytes.size() >= kBufferSize) {
        // Large blocks go straight through instead of through the buffer.
        WriteThrough(bytes);
    } else {
        buffer_.append(bytes);
    }
    position_ += bytes.size();
}

void AtomicFile::Flush() {
    WriteThrough(buffer_);
    buffer_.clear();
}

void AtomicFile::WriteThrough(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::Commit() {
    if (fd_ < 0) Fail(EBADF);
    Flush();
    if (durability_ == Durability::Sync && !inPlace_ && ::fsync(fd_) != 0) Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    // close() can be the first to report that the data did not reach the disk.
    if (::close(fd) != 0) Fail(errno);
    if (!inPlace_) {
        if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
        ForgetRunPath(temp_);
        temp_.clear();
        if (durability_ == Durability::Sync) SyncFolderOf(target_);
        RecordOutput(target_);
    }
    committed_ = true;
}

void AtomicFile::CloseDescriptor() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void AtomicFile::Discard() noexcept {
    CloseDescriptor();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        ForgetRunPath(temp_);
    }
    temp_.clear();
    buffer_.clear();
}

void AtomicFile::Fail(int err) {
    Fail(std::string(std::strerror(err)));
}

void AtomicFile::Fail(const std::string& reason) {
    Discard();
    throw EFCreateError(path_, reason);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFile file(path, AtomicFile::Durability::Sync);
    file.Write(bytes);
    file.Commit();
}

}  // namespace lumetra::platform
