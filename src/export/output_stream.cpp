/*
 * Writes export bytes to a temporary file created beside the target and puts it in the target's
 * place only on Commit. Write gathers bytes in a 64 KiB buffer that Flush empties with repeated
 * write calls; Commit flushes, closes and renames the temporary file over the target, after which
 * a further Write or Commit fails. The destructor closes and removes a temporary file that was not
 * committed. Failures surface as EFCreateError naming the target.
 */
#include "export/output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/error.h"

namespace lumetra::exporting {

namespace {

constexpr size_t kBufferSize = 1 << 16;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // Examples: "out/a.html" gives "out", "/a.html" gives "/", and "a.html" gives ".".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

FileOutputStream::FileOutputStream(std::string path) : path_(std::move(path)) {
    // The temporary file sits in the target's folder, so the rename stays within one file system.
    std::string name = FolderOf(path_) + "/.lumetra-XXXXXX";
    std::vector<char> templ(name.begin(), name.end());
    templ.push_back('\0');
    fd_ = ::mkstemp(templ.data());
    if (fd_ < 0) throw EFCreateError(path_, std::strerror(errno));
    tempPath_.assign(templ.data());
    // mkstemp makes the file private; an export gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    buffer_.reserve(kBufferSize);
}

FileOutputStream::~FileOutputStream() {
    if (fd_ >= 0) ::close(fd_);
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void FileOutputStream::Write(std::string_view bytes) {
    if (fd_ < 0) Fail("the file is already closed");
    if (buffer_.size() + bytes.size() > kBufferSize) Flush();
    // Example: 70000 bytes are at least kBufferSize, so the pending bytes are flushed first and
    // the new ones are written straight after.
    if (bytes.size() >= kBufferSize) {
        buffer_.assign(bytes);
        Flush();
    } else {
        buffer_.append(bytes);
    }
}

void FileOutputStream::Flush() {
    const char* p = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
        // Loops over partial writes and retries calls interrupted by a signal.
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(std::strerror(errno));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    buffer_.clear();
}

void FileOutputStream::Commit() {
    if (fd_ < 0) Fail("the file is already closed");
    Flush();
    const int fd = fd_;
    // fd_ is cleared before close, so the destructor never closes it a second time, even when
    // close fails.
    fd_ = -1;
    if (::close(fd) != 0) Fail(std::strerror(errno));
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) Fail(std::strerror(errno));
    // Cleared only after a successful rename, so the destructor removes the temporary file after a
    // failure but never touches the renamed target.
    tempPath_.clear();
}

void FileOutputStream::Fail(const std::string& reason) {
    throw EFCreateError(path_, reason);
}

}  // namespace lumetra::exporting
