#pragma once
// Byte sinks the exporters write to. Write either takes all bytes or throws
// (EFCreateError for files), so an exporter never has to check a result.

#include <cstdio>
#include <string>
#include <string_view>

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

// A new file, written under a temporary name in the target's folder and
// renamed over the target by Commit(). Until then the target is untouched;
// a stream destroyed without Commit() removes its temporary file, so a failed
// export leaves neither a half-written file nor a stray one.
class FileOutputStream : public OutputStream {
  public:
    // Creates the temporary file; throws EFCreateError when it cannot.
    explicit FileOutputStream(std::string path);
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    void Write(std::string_view bytes) override;
    // Flushes, closes and renames into place. Throws EFCreateError.
    void Commit();

    const std::string& Path() const { return path_; }

  private:
    void Flush();
    [[noreturn]] void Fail(const std::string& reason);

    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace lumetra::exporting
