#pragma once
// The files a batch of exports must never write over: its sources, and what
// it has written already.
//
// A batch (the CLI's convert, the desktop's Multiple Files export) opens an
// OutputRun for its duration and names its sources; each export of a source
// runs under an ExportingSource of its thread. While both are in place,
// every file AtomicFile creates is checked before anything is written: an
// existing file that is one of the sources, or that the run wrote before
// (links and other spellings included: files are compared by device and
// inode), is refused with EFCreateError naming the other file; what is
// committed is recorded. Writes outside an ExportingSource (the cleaner
// rewriting the run's own pages, settings) are neither checked nor recorded.
//
// Only one run exists at a time in a process; its threads (parallel
// workers) share it, and an OutputRun made while another is open joins it
// (a batch inside the command line's run). All functions are thread-safe.

#include <string>

namespace lumetra::platform {

class OutputRun {
  public:
    OutputRun();
    ~OutputRun();
    OutputRun(const OutputRun&) = delete;
    OutputRun& operator=(const OutputRun&) = delete;

    // A source of the run: no output may be written over it. A name that is
    // no file (standard input's, a missing file) protects nothing.
    void ProtectSource(const std::string& path);

  private:
    bool owner_ = false;  // false: joined the run already open
};

// The source the calling thread exports, for the life of the object.
class ExportingSource {
  public:
    explicit ExportingSource(std::string source);
    ~ExportingSource();
    ExportingSource(const ExportingSource&) = delete;
    ExportingSource& operator=(const ExportingSource&) = delete;

  private:
    std::string previous_;
    bool hadPrevious_;
};

// Why the file at `target` (links already followed) may not be written by the
// current export: "" when it may, or the reason, naming the source or the
// earlier output it is.
std::string WhyNotAnOutput(const std::string& target);

// Records the file now at `target` as written by the current export.
void RecordOutput(const std::string& target);

}  // namespace lumetra::platform
