#pragma once
// Byte sinks the exporters write to. Write either takes all bytes or throws
// (EFCreateError for files), so an exporter never has to check a result.

#include <string>
#include <string_view>

#include "platform/atomic_file.h"

namespace lumetra::exporting {

class OutputStream {
  public:
    virtual ~OutputStream() = default;
    virtual void Write(std::string_view bytes) = 0;
};

class StringOutputStream : public OutputStream {
  public:
    void Write(std::string_view bytes) override { data_.append(bytes); }
    const std::string& Data() const { return data_; }
    std::string& Data() { return data_; }

  private:
    std::string data_;
};

// A file written through platform::AtomicFile: until Commit() the target is
// untouched, and a stream destroyed without Commit() leaves neither a
// half-written file nor a stray one. Throws EFCreateError.
class FileOutputStream : public OutputStream {
  public:
    explicit FileOutputStream(std::string path) : file_(std::move(path)) {}

    void Write(std::string_view bytes) override { file_.Write(bytes); }
    void Commit() { file_.Commit(); }

    const std::string& Path() const { return file_.Path(); }

  private:
    platform::AtomicFile file_;
};

}  // namespace lumetra::exporting
