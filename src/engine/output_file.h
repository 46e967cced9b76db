#pragma once
// Where writers put their bytes: a small sink interface, a memory sink, and
// the output file the engine creates for a writer.
//
// An output file is written through platform::AtomicFile: under a temporary
// name in the target's folder and renamed over the target by Commit() (a
// device or FIFO is written straight into, a link's target is replaced);
// until then an existing file of that name is untouched, and a file
// destroyed or discarded without Commit() leaves nothing behind. Every
// failure throws EFileCreateError.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace lumetra::engine {

class OutputSink {
  public:
    virtual ~OutputSink() = default;
    // Takes all the bytes or throws.
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    void Write(std::string_view bytes) {
        Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
};

class MemorySink : public OutputSink {
  public:
    using OutputSink::Write;
    void Write(std::span<const std::uint8_t> bytes) override {
        data_.insert(data_.end(), bytes.begin(), bytes.end());
    }
    const std::vector<std::uint8_t>& Data() const { return data_; }

  private:
    std::vector<std::uint8_t> data_;
};

// The files one document has produced, in creation order, shared between
// the engine and the output files it handed out (a file may outlive the
// document it was made for).
struct ProducedFiles {
    enum class State : std::uint8_t { Open, Committed, Discarded };
    struct Entry {
        std::string path;        // as the writer named it
        std::string targetPath;  // the file written (links followed)
        std::string tempPath;    // while open; "" for a device or FIFO
        bool inPlace = false;    // a device or FIFO: never removed
        State state = State::Open;
    };
    std::vector<Entry> entries;
};

class TgtOutputFile : public OutputSink {
  public:
    // Creates the temporary file beside `path`; throws EFileCreateError.
    // `produced`, when given, records the file and its fate.
    explicit TgtOutputFile(std::string path, std::shared_ptr<ProducedFiles> produced = nullptr);
    ~TgtOutputFile() override;
    TgtOutputFile(const TgtOutputFile&) = delete;
    TgtOutputFile& operator=(const TgtOutputFile&) = delete;

    using OutputSink::Write;
    void Write(std::span<const std::uint8_t> bytes) override;
    // Bytes written so far.
    std::uint64_t Position() const { return file_ ? file_->Position() : 0; }
    // Flushes, closes and renames into place.
    void Commit();
    bool Committed() const { return file_ && file_->Committed(); }

    const std::string& Path() const { return path_; }

  private:
    bool Discarded() const;
    [[noreturn]] void Fail(const std::string& reason);

    std::string path_;
    std::unique_ptr<platform::AtomicFile> file_;
    std::shared_ptr<ProducedFiles> produced_;
    std::size_t entry_ = 0;
};

}  // namespace lumetra::engine
