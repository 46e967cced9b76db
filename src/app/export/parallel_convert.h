#pragma once
// `lumetra-cli convert -j N`: several files exported at once, each worker
// with its own editor model, parser and document engine (and, as every
// headless run, private work files), while the messages and the progress
// line come out exactly as a run of one file at a time gives them: each
// file's messages are held until the files before it are done, then passed
// to the listener in input order. The outputs are the same bytes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/export/batch_export.h"
#include "engine/document_engine.h"
#include "export/memo.h"
#include "syntax/parser.h"

namespace lumetra::app {

// The number of processors this process may run on (at least 1).
int AvailableCores();

// What one worker exports with. The first worker's parts are the caller's
// own; further workers get theirs from MakeWorker, called before any worker
// starts.
struct WorkerParts {
    std::unique_ptr<syntax::TSyntaxParser> parser;
    std::unique_ptr<exporting::TDCMemo> memo;
    std::unique_ptr<engine::TgtCustomDocumentEngine> engine;  // null for HTML and RTF
};

class ParallelExport {
  public:
    // Exports `files` as app::ExportFiles does with `memo` and `options`,
    // with up to `jobs` workers; `makeWorker` makes the parts of each worker
    // after the first (with its parser loaded, its memo colouring with it,
    // and an engine set up as options.pagedEngine is). Throws what
    // ExportFiles throws, or Error when a worker's parts cannot be made.
    app::BatchResult Run(const std::vector<std::string>& files, exporting::TDCMemo& memo,
                         const app::BatchOptions& options, app::IBatchListener& listener, int jobs,
                         const std::function<WorkerParts()>& makeWorker);

    // While a failure held back is passed on: the output its writer was
    // writing ("" otherwise, and when the writer could not tell).
    bool Replaying() const { return replaying_; }
    const std::string& ReplayedTarget() const { return replayedTarget_; }

  private:
    bool replaying_ = false;
    std::string replayedTarget_;
};

}  // namespace lumetra::app
