#pragma once
// Exporting a list of source files, each next to its source (or where the
// caller says), and the single-file HTML conversion through the work file.
// Used by the desktop's Multiple Files tab and by `lumetra-cli convert`; the
// front ends hear of the progress through IBatchListener.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/html_cleaner.h"
#include "export/memo.h"
#include "syntax/parser.h"

namespace lumetra::engine {
class TgtCustomDocumentEngine;
}

namespace lumetra::app {

struct CodePrintOptions;

// The batch format codes (ExportType).
enum class ExportType : int {
    HTML = 0,
    RTF = 1,
    PDF = 2,
    Lotus = 3,
    Bitmap = 4,
    PNG = 5,
    JPG = 6,
    SVG = 7,
    QuattroPro = 8,
    Excel = 9,
};

// ".html", ".rtf", ".pdf", ".wk1", ".bmp", ".png", ".jpg", ".svg", ".wb1", ".xls".
std::string_view OutputExtension(ExportType type);

// The extension of a path's file name, from its last '.' on ("" when none).
std::string FileExtension(const std::string& path);
// `path` with `extension` appended when its file name has no extension.
std::string WithDefaultExtension(const std::string& path, std::string_view extension);
// The file an export named `output` writes: `output` itself when it names a
// device or a pipe (-o /dev/stdout) or has an extension of its own, else
// `output` + `extension`. Every format names its file this way.
std::string OutputTarget(const std::string& output, std::string_view extension);
// The output path of a batch entry: the first occurrence of the source's
// extension in its file name, found ignoring case, replaced by `extension`,
// in the source's folder. "x.cpp.cpp" gives "x.html.cpp"; a name without an
// extension stays as it is ("Makefile": the exporter then appends one).
std::string BatchOutputPath(const std::string& source, std::string_view extension);

// The batch dialog's editor: Tahoma, height -11, its own tab stops "9,17",
// colour syntax and URL highlighting on, colouring with `parser`; it does not
// follow the global options.
void ConfigureBatchEditor(exporting::TDCMemo& memo, syntax::TSyntaxParser& parser);

// Per-file exporters: load `source` into `memo` and write `output` (with the
// format's extension appended when it has none). Return the path written, or
// "" when the source is empty and nothing was written. Errors propagate
// (EFOpenError, EFCreateError). With `givenText` the source is that text
// named `source` (standard input): no file is read.
std::string ExportToHTML(exporting::TDCMemo& memo, const std::string& source,
                         const std::string& output, const std::string* givenText = nullptr);
std::string ExportToRTF(exporting::TDCMemo& memo, const std::string& source,
                        const std::string& output, const std::string* givenText = nullptr);

// `source` into `memo`: the file, or `givenText` named `source` when given.
void LoadSource(exporting::TDCMemo& memo, const std::string& source, const std::string* givenText);
// True when writing `target` would replace the file `source` (never for a
// given text: no file of that name is its source).
bool ReplacesSource(const std::string& source, const std::string& target,
                    const std::string* givenText);

// The right and bottom edges of the text area of every page, in pixels at
// 96 per inch whatever the screen's (Options.ini General/PDF Page Width and
// PDF Page Height).
struct PagedTextArea {
    double width = 750;
    double height = 800;
};

// The paged road shared by every paged format: `memo` writes its text as RTF,
// and `engine` lays it out page by page from (25, 25) to the text area's
// edges, with the editor's tab stops, and writes `output` (exactly that
// file for a writer of one file). With WorkFiles::DataFolder the RTF goes
// through the print work file of `dataFolder` (its Printer folder is made
// when missing), which is removed afterwards, also on failure; with
// WorkFiles::Private it stays in memory and `dataFolder` is not touched. The
// pages are the same either way. Returns false when the engine's setup
// dialog was cancelled and nothing was written.
bool ExportPaged(exporting::TDCMemo& memo, engine::TgtCustomDocumentEngine& engine,
                 const std::string& output, const std::string& dataFolder,
                 const PagedTextArea& area, WorkFiles workFiles = WorkFiles::Private);

// The per-file paged exporter: loads `source` into `memo` and exports it with
// ExportPaged to OutputTarget(output, the engine's extension). Returns the
// path written, the first page's for a writer of one file a page ("" for an
// empty source or a cancelled setup dialog).
// With `codePrint` asking for anything, the pages are laid out by
// ExportCodePaged instead (always in memory).
std::string ExportToPaged(exporting::TDCMemo& memo, engine::TgtCustomDocumentEngine& engine,
                          const std::string& source, const std::string& output,
                          const std::string& dataFolder, const PagedTextArea& area,
                          WorkFiles workFiles = WorkFiles::Private,
                          const CodePrintOptions* codePrint = nullptr,
                          const std::string* givenText = nullptr);

// What went wrong with one entry: the exception's text, and, when the error
// named them, the file that could not be read or written and the system's
// reason.
struct BatchFailure {
    std::string message;
    std::string path;
    std::string reason;
};

class IBatchListener {
  public:
    enum class Skip { Missing, Empty };

    virtual void FileStarted(const std::string& source) { (void)source; }
    // `position` is the entry's 1-based position in the list.
    virtual void FileExported(int position, const std::string& source, const std::string& output) {
        (void)position, (void)source, (void)output;
    }
    virtual void FileSkipped(const std::string& source, Skip why) { (void)source, (void)why; }
    virtual void FileFailed(const std::string& source, const std::string& message) {
        (void)source, (void)message;
    }
    // The batch calls this one; by default it passes the message on to
    // FileFailed, so a listener that wants only the text keeps working.
    virtual void FileFailedWith(const std::string& source, const BatchFailure& failure) {
        FileFailed(source, failure.message);
    }
    // The entry was written, but not quite as its source reads (one line).
    virtual void FileWarned(const std::string& source, const std::string& message) {
        (void)source, (void)message;
    }
    virtual void CleanerStarted(int pages) { (void)pages; }
    virtual void ProcessMessages() {}
    virtual bool Stopped() { return false; }

  protected:
    ~IBatchListener() = default;
};

// Texts the caller holds (standard input), by the name their entry goes by.
using GivenSources = std::map<std::string, std::string, std::less<>>;

struct BatchOptions {
    ExportType type = ExportType::HTML;
    std::string dataFolder;
    bool clean = true;  // HTML: run the cleaner over the pages at the end
    // The output path of an entry before the exporter adds a missing
    // extension; BatchOutputPath when not set.
    std::function<std::string(const std::string& source)> outputFor;
    // Paged formats: the engine that writes them (not owned; set up by the
    // caller), and the text area of their pages.
    engine::TgtCustomDocumentEngine* pagedEngine = nullptr;
    PagedTextArea area;
    // Asked after each paged entry is written: a line for FileWarned, or "".
    std::function<std::string(const engine::TgtCustomDocumentEngine&)> warningAfter;
    // Paged formats: line numbers, wrapping, header and footer (not owned;
    // null or asking nothing: the plain pages).
    const CodePrintOptions* codePrint = nullptr;
    // Private unless a desktop window runs the batch: a headless batch then
    // never meets another run's work files.
    WorkFiles workFiles = WorkFiles::Private;
    // Entries whose text the caller holds (standard input), by the name the
    // entry goes by: nothing is read for them, the name titles the export
    // and names its output.
    GivenSources givenSources;
};

struct BatchResult {
    int exported = 0;
    int skipped = 0;
    int failed = 0;
    bool stopped = false;
    bool cleanerRun = false;
    CleanerOutcome cleaner;
    // Every file written, in order: one per entry, or one per page for the
    // writers of one file a page.
    std::vector<std::string> written;
};

// The one walk over the entries of every export of many sources: each entry
// trimmed, with its text from `given` (may be null) or else its file; a
// missing file skipped and reported; Stopped() asked before and after each
// source and ProcessMessages() run after each. `exportOne` exports the
// source (given its 1-based position, the trimmed name and the given text
// or null) and reports how it went to `listener` and into `result`; what it
// throws ends the walk.
void ForEachSource(const std::vector<std::string>& list, const GivenSources* given,
                   IBatchListener& listener, BatchResult& result,
                   const std::function<void(int position, const std::string& source,
                                            const std::string* text)>& exportOne);

// Exports every entry of `list` in order with `memo`. Entries are trimmed;
// missing files and empty sources are skipped, failures reported and passed
// over; Stopped() is asked before and after each file. Each entry is written
// as the source of platform::ExportingSource, so inside an OutputRun no
// output lands on a source of the run or on a file the run wrote before.
// For HTML the cleaner then runs once over the pages this batch wrote. With
// WorkFiles::DataFolder a print work file left in the data folder by an
// earlier failed run is removed at the end. A paged format needs
// options.pagedEngine (Error otherwise).
BatchResult ExportFiles(const std::vector<std::string>& list, exporting::TDCMemo& memo,
                        const BatchOptions& options, IBatchListener& listener);

// The cleaner's one pass after a batch of HTML pages (`options.clean`, not
// HTML for the web): the pages of `result.written` that still exist, never
// a page the batch did not write; the outcome goes into `result`.
void CleanBatchPages(const BatchOptions& options, IBatchListener& listener, BatchResult& result);

// The desktop's single-file HTML conversion: `memo` writes the work file
// tdy.html of the data folder and the cleaner runs over it. Returns the
// cleaner's outcome; the page stays in the data folder for the preview.
CleanerOutcome ConvertToHTMLWorkFile(exporting::TDCMemo& memo, const std::string& dataFolder,
                                     const std::function<void()>& pump = {});

}  // namespace lumetra::app
