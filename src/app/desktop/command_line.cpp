/*
 * Turns the trimmed arguments into a request first, and decides the action only later, once the
 * caller knows whether the file exists and whether its text is empty. The caption helpers put the
 * product name alone, or the product name with the loaded file in brackets.
 */
#include "app/desktop/command_line.h"

#include "platform/codepage.h"

namespace lumetra::app {

namespace {

std::string TrimmedArg(const std::vector<std::string>& args, size_t index) {
    return index < args.size() ? std::string(platform::Trim(args[index])) : std::string();
}

constexpr const char* kProductCaption = "Lumetra v1.0.0";

}  // namespace

CommandLineRequest RecognizeCommandLine(const std::vector<std::string>& args) {
    CommandLineRequest request;
    request.Mode = TrimmedArg(args, 0);
    // A blank first argument, or IDE in any letter case, leaves the request disabled, with Action,
    // File and Kind at their defaults.
    request.Enabled = !request.Mode.empty() && !platform::SameTextAscii(request.Mode, "IDE");
    if (!request.Enabled) return request;
    request.Action = TrimmedArg(args, 1);
    request.File = TrimmedArg(args, 2);
    // Any word other than Print or Indent, including an empty one, gives DefaultExport.
    if (platform::SameTextAscii(request.Action, "Print")) {
        request.Kind = CommandLineAction::Print;
    } else if (platform::SameTextAscii(request.Action, "Indent")) {
        request.Kind = CommandLineAction::Indent;
    } else {
        request.Kind = CommandLineAction::DefaultExport;
    }
    return request;
}

CommandLineAction DecideCommandLineAction(const CommandLineRequest& request, bool fileExists,
                                          bool loadedTextEmpty) {
    // Any one of these three conditions gives None, even when Kind was already set.
    if (!request.Enabled || !fileExists || loadedTextEmpty) return CommandLineAction::None;
    return request.Kind;
}

bool RestoresStoredLayout(const std::vector<std::string>& args) {
    // Trimming first makes a whitespace-only argument count as blank.
    return TrimmedArg(args, 0).empty();
}

std::string MainCaption() {
    return kProductCaption;
}

std::string MainCaption(const std::string& file) {
    return std::string(kProductCaption) + " - [" + file + "]";
}

}  // namespace lumetra::app
