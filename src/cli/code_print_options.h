#pragma once
// The code-printing options of `lumetra-cli convert` (line numbers, tab
// size, header and footer, wrapping, one merged PDF, HTML for the web), read
// from the parsed arguments into the app layer's structs.

#include <string>
#include <vector>

#include "app/export/code_print.h"
#include "cli/options.h"
#include "export/memo.h"

namespace lumetra::cli {

// Fills `options`; "" or the one-line usage error.
std::string ReadCodePrintOptions(const ParsedArgs& opt, app::CodePrintOptions& options);

// What the options change in the editor model: tab stops and, for HTML and
// RTF (whose numbers the exporters write), line numbers.
void ApplyCodePrintOptions(const ParsedArgs& opt, bool paged, exporting::TDCMemo& memo);

// Every file into the one document `output` (ExportMerged with the batch's
// engine, area and code-printing options); a document that cannot be
// written is reported to `listener` as a failure of its first source.
app::BatchResult ExportMergedFiles(const std::vector<std::string>& files, exporting::TDCMemo& memo,
                                   const app::BatchOptions& batch, const std::string& output,
                                   app::IBatchListener& listener);

}  // namespace lumetra::cli
