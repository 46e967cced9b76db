#pragma once
// The road of the three print commands (page setup, preview, print), without
// the printing system: the focused editor writes its text as RTF to the data
// folder's print work file, the rich-text document loads it, the printing
// operation gets the document, and the work file is removed again, whatever
// the operation does.
//
// With neither editor focused, a work file left over by an earlier run is
// printed if there is one; otherwise there is nothing to print.

#include <functional>
#include <string>

namespace lumetra::exporting {
class TDCMemo;
}
namespace lumetra::richedit {
class Document;
}

namespace lumetra::app {

// What the operation prints: the document, laid out with the tab stops of
// the editor it came from (its own when it came from a left-over file).
using PrintOperation = std::function<void(const richedit::Document& document)>;

// Runs one print command. Returns false, and does nothing, on the Multiple
// Files tab (`multipleFilesTab`) and when there is nothing to print.
// `focused` is the focused editor's text, or nullptr. Errors of writing or
// loading the work file (platform::Error) and whatever the operation throws
// reach the caller after the work file is removed.
bool RunPrintCommand(const std::string& dataFolder, bool multipleFilesTab,
                     exporting::TDCMemo* focused, const PrintOperation& operation);

}  // namespace lumetra::app
