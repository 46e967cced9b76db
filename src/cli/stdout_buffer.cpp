/*
 * Buffers output in a fixed block and writes it to a file descriptor with write(2). overflow(),
 * sync() and xsputn() all go through FlushBuffer() and WriteAll(); the first failing errno is kept
 * in error_, and every write after it is refused. The destructor flushes whatever is still
 * buffered.
 */
#include "cli/stdout_buffer.h"

#include <unistd.h>

#include <cerrno>

namespace lumetra::cli {

FdOutputBuffer::FdOutputBuffer(int fd, std::size_t size) : fd_(fd), buffer_(size) {
    // The put area spans the whole buffer, so nothing reaches the descriptor until it fills or is
    // flushed.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdOutputBuffer::~FdOutputBuffer() {
    FlushBuffer();
}

bool FdOutputBuffer::WriteAll(const char* data, std::size_t size) {
    // The error sticks: once set, nothing more is written.
    if (error_ != 0) return false;
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            // An interrupted write is retried, and a partial write advances past the bytes already
            // sent.
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FdOutputBuffer::FlushBuffer() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    // The put area is reset before writing, so pending bytes are dropped, not retried, if the
    // write fails.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return pending == 0 ? error_ == 0 : WriteAll(buffer_.data(), pending);
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
    if (!FlushBuffer()) return traits_type::eof();
    // A call with EOF only asks for a flush, which succeeded, so it returns a value other than
    // EOF.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int FdOutputBuffer::sync() {
    return FlushBuffer() ? 0 : -1;
}

std::streamsize FdOutputBuffer::xsputn(const char* s, std::streamsize n) {
    const auto size = static_cast<std::size_t>(n);
    if (error_ != 0) return 0;
    // A piece that fits in the free space is only copied into the buffer.
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
        traits_type::copy(pptr(), s, size);
        pbump(static_cast<int>(n));
        return n;
    }
    // A large piece goes out directly instead of through the buffer.
    if (!FlushBuffer() || !WriteAll(s, size)) return 0;
    return n;
}

}  // namespace lumetra::cli
