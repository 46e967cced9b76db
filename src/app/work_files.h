#pragma once
// Where a run keeps its work files, a choice shared by the export roads and
// the indentation so that neither has to include the other.

namespace lumetra::app {

// Where a run keeps its work files: the RTF a paged export lays out and the
// cleaner's report.
enum class WorkFiles {
    // Memory, or files in a folder of the run's own under $TMPDIR (mkdtemp),
    // removed when the run ends, also when it fails: any number of runs work
    // side by side. What headless runs use.
    Private,
    // The data folder's names (Printer/print.rtf, err.txt), where a user of
    // the desktop program sees them. One run at a time.
    DataFolder,
};

}  // namespace lumetra::app
