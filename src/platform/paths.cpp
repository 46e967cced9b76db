#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/error.h"

namespace lumetra::platform {

namespace fs = std::filesystem;

namespace {

std::string WithTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir != "/") dir += '/';
    return dir;
}

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// "" when `path` is a folder (a link to one counts), else what it is, to
// follow "The data folder ... ".
std::string NotAFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? "does not exist" : "cannot be reached: " + ErrnoText(errno);
    }
    if (S_ISDIR(st.st_mode)) return "";
    if (S_ISREG(st.st_mode)) return "is a file, not a folder";
    return "is not a folder";
}

// Closes a descriptor on every path out of a function.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    // Closes now and reports the error, which for a written file can be the
    // first sign that the data did not reach the disk.
    int Close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

  private:
    int fd_;
};

std::string ComputeAppPath() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::current_path(ec) / "unknown";
    return WithTrailingSlash(exe.parent_path().string());
}

// A folder made read-only (no write bit for anyone) is a read-only install
// even to root, whom access() lets write anything: its files would be
// refused as read-only when replaced, so root works on a copy too.
bool IsWritableDirectory(const std::string& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0 &&
           ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// A name no other writer in this folder will pick: the process id keeps
// processes apart, the counter threads of one process, the random part
// leftovers of a process that died with the same id.
std::string TempNameFor(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    std::string name = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) +
                       "." + std::to_string(counter.fetch_add(1)) + "." +
                       std::to_string(random() % 1000000);
    return (target.parent_path() / name).string();
}

// What became of the per-user copy when it could not be made or brought up
// to date; written once, while DataFolder() is first computed.
std::string& TheDataFolderProblem() {
    static std::string problem;
    return problem;
}

std::string ComputeDataFolder() {
    const std::string shipped = ShippedDataFolder();
    const char* envDataDir = std::getenv("LUMETRA_DATA_DIR");
    const std::string folder = ChooseDataFolder(shipped, IsWritableDirectory(shipped), envDataDir,
                                                std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    const bool named = envDataDir != nullptr && *envDataDir != '\0';
    // A folder the user named is used as it is: one that is not there is a
    // mistyped name, and making it would only hide the mistake behind
    // uncoloured output and missing tools.
    if (named) {
        // As named: "file/" would only say that a file is no folder.
        std::string given = folder;
        while (given.size() > 1 && given.back() == '/') given.pop_back();
        if (const std::string problem = NotAFolder(given); !problem.empty()) {
            throw Error("The data folder \"" + given + "\" named by LUMETRA_DATA_DIR " + problem);
        }
    }
    if (!named && folder != shipped) {
        // Reading needs no copy of one's own: without one (a home that
        // cannot be written) the shipped folder serves as it is, and only
        // what would write into it fails, saying why.
        try {
            CreateSeededCopy(shipped, folder);
        } catch (const EFCreateError& e) {
            TheDataFolderProblem() = "the per-user data folder \"" + folder +
                                     "\" could not be made (" + e.reason() +
                                     "), so the shipped one, which cannot be changed, is used";
            return shipped;
        }
        try {
            RefreshShippedPrograms(shipped, folder);
        } catch (const EFCreateError& e) {
            TheDataFolderProblem() = "the programs of the per-user data folder \"" + folder +
                                     "\" could not be brought up to date (" + e.reason() + ")";
        }
    }
    return folder;
}

}  // namespace

std::string GetAppPath() {
    static const std::string appPath = ComputeAppPath();
    return appPath;
}

std::string ShippedDataFolder() {
    return ChooseShippedDataFolder(GetAppPath());
}

std::string ChooseShippedDataFolder(const std::string& appPath) {
    const std::string beside = WithTrailingSlash(appPath) + "data/";
    if (DirectoryExists(beside)) return beside;
    const fs::path dir = fs::path(WithTrailingSlash(appPath)).parent_path();
    if (dir.filename() == "bin") {
        const std::string installed = (dir.parent_path() / "share/lumetra/data").string() + "/";
        if (DirectoryExists(installed)) return installed;
    }
    return beside;
}

void RefreshShippedPrograms(const std::string& shipped, const std::string& folder) {
    for (const char* name : kShippedPrograms) {
        const fs::path from = fs::path(shipped) / name;
        const fs::path to = fs::path(folder) / name;
        std::error_code ec;
        const fs::file_status source = fs::symlink_status(from, ec);
        if (ec || !fs::exists(source)) continue;
        std::error_code missing;
        const fs::file_status current = fs::symlink_status(to, missing);
        const std::string staging = TempNameFor(to);
        if (fs::is_symlink(source)) {
            const fs::path target = fs::read_symlink(from, ec);
            if (ec) throw EFCreateError(to.string(), ec.message());
            std::error_code differs;
            if (fs::is_symlink(current) && fs::read_symlink(to, differs) == target && !differs) {
                continue;
            }
            fs::create_symlink(target, staging, ec);
        } else if (fs::is_regular_file(source)) {
            const auto size = fs::file_size(from, ec);
            const auto time = fs::last_write_time(from, ec);
            if (ec) throw EFCreateError(to.string(), ec.message());
            std::error_code differs;
            if (fs::is_regular_file(current) && fs::file_size(to, differs) == size &&
                fs::last_write_time(to, differs) == time && !differs) {
                continue;
            }
            fs::copy_file(from, staging, ec);
            if (!ec) fs::last_write_time(staging, time, ec);
            if (!ec) fs::permissions(staging, fs::perms::owner_write, fs::perm_options::add, ec);
        } else {
            continue;
        }
        // A program in use keeps running from the old file; the next start
        // finds the new one under the same name.
        if (!ec) fs::rename(staging, to, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(staging, ignored);
            throw EFCreateError(to.string(), ec.message());
        }
    }
}

std::string DataFolder() {
    // A function-local static is initialised once even when threads race; if
    // seeding throws, the next call tries again.
    static const std::string folder = ComputeDataFolder();
    return folder;
}

std::string DataFolderProblem() {
    return TheDataFolderProblem();
}

std::string ChooseDataFolder(const std::string& shipped, bool shippedWritable,
                             const char* envDataDir, const char* xdgDataHome, const char* home) {
    if (envDataDir != nullptr && *envDataDir != '\0') return WithTrailingSlash(envDataDir);
    if (shippedWritable) return WithTrailingSlash(shipped);
    // The base directory specification says relative values are to be ignored.
    if (xdgDataHome != nullptr && *xdgDataHome == '/') {
        return WithTrailingSlash(xdgDataHome) + "lumetra/";
    }
    if (home != nullptr && *home != '\0') {
        return WithTrailingSlash(home) + ".local/share/lumetra/";
    }
    // Nowhere better to go: reads work, writes report their failure.
    return WithTrailingSlash(shipped);
}

void CreateSeededCopy(const std::string& from, const std::string& folder) {
    fs::path target = fs::path(folder);
    if (!target.has_filename()) target = target.parent_path();  // "dir/" names "dir"
    if (DirectoryExists(target.string())) return;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw EFCreateError(target.string(), ec.message());
    const std::string staging = TempNameFor(target);
    fs::create_directory(staging, ec);
    if (ec) throw EFCreateError(staging, ec.message());
    try {
        if (DirectoryExists(from)) SeedFolder(from, staging);
    } catch (...) {
        fs::remove_all(staging, ec);
        throw;
    }
    fs::rename(staging, target, ec);
    if (ec) {
        fs::remove_all(staging, ec);
        // Another process may have won the race; its copy is as good as ours.
        if (!DirectoryExists(target.string())) throw EFCreateError(target.string(), ec.message());
    }
}

void SeedFolder(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) throw EFCreateError(to, ec.message());
    fs::directory_iterator it(from, ec);
    if (ec) throw EFCreateError(to, ec.message());
    for (const fs::directory_entry& entry : it) {
        const fs::path dest = fs::path(to) / entry.path().filename();
        const fs::file_status status = entry.symlink_status(ec);
        if (ec) throw EFCreateError(dest.string(), ec.message());
        std::error_code missing;  // "not found" is an answer here, not an error
        const bool exists = fs::exists(fs::symlink_status(dest, missing));
        if (fs::is_symlink(status)) {
            // Links such as the one to the system's HTML cleaner stay links.
            if (!exists) fs::copy_symlink(entry.path(), dest, ec);
        } else if (fs::is_directory(status)) {
            SeedFolder(entry.path().string(), dest.string());
        } else if (fs::is_regular_file(status) && !exists) {
            fs::copy_file(entry.path(), dest, fs::copy_options::skip_existing, ec);
            // A read-only install must not give the user a copy they cannot change.
            if (!ec) fs::permissions(dest, fs::perms::owner_write, fs::perm_options::add, ec);
        }
        if (ec) throw EFCreateError(dest.string(), ec.message());
    }
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    size_t dirEnd = dir.size();
    while (dirEnd > 0 && dir[dirEnd - 1] == '/') --dirEnd;
    size_t nameBegin = 0;
    while (nameBegin < name.size() && name[nameBegin] == '/') ++nameBegin;
    return dir.substr(0, dirEnd) + "/" + name.substr(nameBegin);
}

std::string PathArgument(const std::string& path) {
    return path.starts_with('-') ? "./" + path : path;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

namespace {

struct InputLimit {
    std::uint64_t bytes = kDefaultInputSizeLimit;
    std::string hint;
};

InputLimit& TheInputLimit() {
    static InputLimit limit;
    return limit;
}

// "256M", "1536K", "1000": the largest unit that divides exactly.
std::string SizeText(std::uint64_t bytes) {
    for (const auto& [shift, unit] : {std::pair{30, "G"}, std::pair{20, "M"}, std::pair{10, "K"}}) {
        const std::uint64_t one = std::uint64_t{1} << shift;
        if (bytes >= one && bytes % one == 0) return std::to_string(bytes / one) + unit;
    }
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void TooLarge(const std::string& path) {
    const InputLimit& limit = TheInputLimit();
    throw EFOpenError(path, "It is larger than the input size limit of " + SizeText(limit.bytes) +
                                (limit.hint.empty() ? "" : " (" + limit.hint + ")"));
}

}  // namespace

void SetInputSizeLimit(std::uint64_t bytes, std::string hint) {
    TheInputLimit() = {bytes, std::move(hint)};
}

std::uint64_t InputSizeLimit() {
    return TheInputLimit().bytes;
}

std::string ReadFileBytes(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) throw EFOpenError(path, ErrnoText(errno));
    const std::uint64_t limit = InputSizeLimit();
    std::string bytes;
    struct stat st {};
    if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (static_cast<std::uint64_t>(st.st_size) > limit) TooLarge(path);
        // One allocation for a file whose size is known.
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EFOpenError(path, ErrnoText(errno));
        }
        if (bytes.size() + static_cast<std::uint64_t>(n) > limit) TooLarge(path);
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

}  // namespace lumetra::platform
