#include "platform/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/run_cleanup.h"

namespace lumetra::platform {

namespace {

constexpr std::string_view kPrefix = "lumetra-run-";
constexpr const char* kLockName = "lock";
constexpr int kAttempts = 20;

// Removes everything in the folder open as `dir`, never following a link:
// what the folder holds is deleted, wherever a link in it points.
void RemoveContents(int dir) {
    const int copy = ::dup(dir);
    if (copy < 0) return;
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : names) {
        if (::unlinkat(dir, name.c_str(), 0) == 0 || errno != EISDIR) continue;
        const int sub =
            ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        RemoveContents(sub);
        ::close(sub);
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
}

// The run's own folder and the lock that says it is alive.
struct OwnFolder {
    std::string path;
    int lock = -1;
    pid_t owner = 0;
};

OwnFolder& Own() {
    static OwnFolder own;
    return own;
}

// At exit, in the process that made the folder only (a child forked without
// exec runs the handlers of its parent when it calls exit()).
void RemoveOwnFolder() {
    OwnFolder& own = Own();
    if (own.path.empty() || own.owner != ::getpid()) return;
    const int dir = ::open(own.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        RemoveContents(dir);
        ::close(dir);
        ::rmdir(own.path.c_str());
    }
    ::close(own.lock);
    own.lock = -1;
}

// One attempt at a folder of our own: made, locked, and still ours once
// locked. False (with errno) when it could not be made; an empty path when
// a sweeping run took it away meanwhile.
bool MakeOwnFolder(const std::string& parent, OwnFolder& own) {
    std::string path = JoinPath(parent, std::string(kPrefix) + "XXXXXX");
    // mkdtemp makes it 0700.
    if (::mkdtemp(path.data()) == nullptr) return false;
    const std::string lockPath = JoinPath(path, kLockName);
    const int lock =
        ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) {
        if (errno != ENOENT) return false;
        own.path.clear();
        return true;
    }
    // Blocking: another run holds it only while it removes the folder.
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int err = errno;
            ::close(lock);
            errno = err;
            return false;
        }
    }
    struct stat st {};
    if (::fstat(lock, &st) != 0 || st.st_nlink == 0) {
        // Removed by a run that took us for an ended one before we locked.
        ::close(lock);
        own.path.clear();
        return true;
    }
    own.path = path;
    own.lock = lock;
    own.owner = ::getpid();
    return true;
}

std::string MakeRunFolder() {
    const std::string parent = RunFolderParent();
    RemoveEndedRunFolders(parent);
    OwnFolder& own = Own();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!MakeOwnFolder(parent, own)) {
            throw Error("Could not make a work folder in \"" + parent +
                        "\": " + std::strerror(errno));
        }
        if (own.path.empty()) continue;
        // An interrupted run removes it; one interrupted before this line
        // leaves it to the next run, as one killed outright does.
        AddRunPath(own.path);
        std::atexit(RemoveOwnFolder);
        return own.path;
    }
    throw Error("Could not make a work folder in \"" + parent + "\": other runs kept removing it");
}

}  // namespace

std::string RunFolderParent() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

const std::string& RunFolder() {
    // A failure is thrown out of the initialisation, so the next call tries
    // again.
    static const std::string folder = MakeRunFolder();
    return folder;
}

int RemoveEndedRunFolders(const std::string& parent) {
    const int top = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return 0;
    std::vector<std::string> candidates;
    if (const int copy = ::dup(top); copy >= 0) {
        if (DIR* listing = ::fdopendir(copy)) {
            while (const dirent* entry = ::readdir(listing)) {
                const std::string_view name = entry->d_name;
                if (name.starts_with(kPrefix)) candidates.emplace_back(name);
            }
            ::closedir(listing);
        } else {
            ::close(copy);
        }
    }
    int removed = 0;
    for (const std::string& name : candidates) {
        const int dir =
            ::openat(top, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        struct stat st {};
        // Only folders of this user: never another user's, whatever its name.
        const bool ours = ::fstat(dir, &st) == 0 && st.st_uid == ::geteuid();
        // No lock file: a run is still making its folder.
        const int lock = ours ? ::openat(dir, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            RemoveContents(dir);
            if (::unlinkat(top, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
        }
        if (lock >= 0) ::close(lock);
        ::close(dir);
    }
    ::close(top);
    return removed;
}

RunWorkFolder::RunWorkFolder(std::string_view purpose) {
    std::string path = JoinPath(RunFolder(), std::string(purpose) + "-XXXXXX");
    if (::mkdtemp(path.data()) == nullptr) {
        throw Error("Could not make a work folder in \"" + RunFolder() +
                    "\": " + std::strerror(errno));
    }
    path_ = std::move(path);
}

RunWorkFolder::~RunWorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string RunWorkFolder::File(std::string_view name) const {
    return JoinPath(path_, std::string(name));
}

}  // namespace lumetra::platform
