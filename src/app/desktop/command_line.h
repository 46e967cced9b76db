#pragma once
// The command-line request: another program may ask for one export,
// indentation or print preview of one file by starting
//   lumetra MODE ACTION FILE
// Any non-empty MODE other than "IDE" enables the request; ACTION "Print" or
// "Indent" (any letter case) picks those commands, any other word the default
// export. These functions decide; the window carries the decision out.

#include <string>
#include <vector>

namespace lumetra::app {

enum class CommandLineAction { None, Print, Indent, DefaultExport };

struct CommandLineRequest {
    bool Enabled = false;
    std::string Mode;    // first argument, trimmed
    std::string Action;  // second argument, trimmed (empty when not enabled)
    std::string File;    // third argument, trimmed (empty when not enabled)
    CommandLineAction Kind = CommandLineAction::None;  // from Action; None when not enabled
};

// `args` excludes the program name. Missing arguments count as empty.
CommandLineRequest RecognizeCommandLine(const std::vector<std::string>& args);

// What to run once the file has been looked for and loaded: nothing unless the
// request is enabled, the file exists and the loaded text is not empty.
CommandLineAction DecideCommandLineAction(const CommandLineRequest& request, bool fileExists,
                                          bool loadedTextEmpty);

// Whether start-up restores the stored window layout: only when there is no
// first argument, or it is blank. Any mode, "IDE" included, keeps the
// designed layout.
bool RestoresStoredLayout(const std::vector<std::string>& args);

// The window caption without a file, and with the file the request loaded.
std::string MainCaption();
std::string MainCaption(const std::string& file);

}  // namespace lumetra::app
