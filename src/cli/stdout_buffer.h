#pragma once
// Standard output as a stream buffer that remembers why a write failed.
//
// std::cout turns a failed write into a bad bit and loses errno, so a full
// disk or a closed device could only be reported as "something went wrong",
// or not at all when nobody looked at the bit. This buffer writes to a file
// descriptor itself, keeps the first errno, and refuses every later write
// so a command stops producing output nobody will see.

#include <streambuf>
#include <string>
#include <vector>

namespace lumetra::cli {

class FdOutputBuffer final : public std::streambuf {
  public:
    explicit FdOutputBuffer(int fd, std::size_t size = 1 << 16);
    ~FdOutputBuffer() override;
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

    // The errno of the first write that failed, 0 while all went out.
    int Error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    int sync() override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

  private:
    bool WriteAll(const char* data, std::size_t size);
    bool FlushBuffer();

    int fd_;
    int error_ = 0;
    std::vector<char> buffer_;
};

}  // namespace lumetra::cli
