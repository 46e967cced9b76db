#include "engine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/errors.h"

namespace lumetra::engine {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

TgtOutputFile::TgtOutputFile(std::string path, std::shared_ptr<ProducedFiles> produced)
    : path_(std::move(path)), produced_(std::move(produced)) {
    if (path_.empty() || path_.back() == '/') Fail("no file name");
    std::string name = FolderOf(path_) + "/.lumetra-XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) Fail(std::strerror(errno));
    tempPath_ = name;
    // mkstemp makes the file private; an output gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    buffer_.reserve(kBufferSize);
    if (produced_) {
        entry_ = produced_->entries.size();
        produced_->entries.push_back({path_, tempPath_, ProducedFiles::State::Open});
    }
}

TgtOutputFile::~TgtOutputFile() {
    if (fd_ >= 0) ::close(fd_);
    // A discarded file's temporary was removed by whoever discarded it.
    if (!committed_ && !tempPath_.empty() && !Discarded()) {
        ::unlink(tempPath_.c_str());
        if (produced_) produced_->entries[entry_].state = ProducedFiles::State::Discarded;
    }
}

bool TgtOutputFile::Discarded() const {
    return produced_ && produced_->entries[entry_].state == ProducedFiles::State::Discarded;
}

void TgtOutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0 || committed_) Fail("the file is already closed");
    if (Discarded()) Fail("the document was aborted");
    if (buffer_.size() + bytes.size() > kBufferSize) Flush();
    if (bytes.size() >= kBufferSize) {
        buffer_.assign(bytes.begin(), bytes.end());
        Flush();
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    position_ += bytes.size();
}

void TgtOutputFile::Flush() {
    const std::uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(std::strerror(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void TgtOutputFile::Commit() {
    if (fd_ < 0 || committed_) Fail("the file is already closed");
    if (Discarded()) Fail("the document was aborted");
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(std::strerror(errno));
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) Fail(std::strerror(errno));
    committed_ = true;
    if (produced_) produced_->entries[entry_].state = ProducedFiles::State::Committed;
}

void TgtOutputFile::Fail(const std::string& reason) {
    throw EFileCreateError(path_, reason);
}

}  // namespace lumetra::engine
