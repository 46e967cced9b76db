#pragma once
// Rewriting one file in place.
//
// The file is read whole, formatted, and replaced through a temporary file
// in its folder that is renamed over it, so it is at every moment either the
// old or the new text. A link is followed and its target rewritten. A file
// with several names (hard links) is instead rewritten in place, so that
// every name keeps seeing it: only once a copy of the old bytes is safely on
// disk (the backup, or a hidden copy beside the file that goes once the file
// is whole), with the run's signals held off while it is written and the
// old bytes put back if the writing fails. A file that changed on disk
// while it was being formatted is left as it is (the newer text wins).
//
// With a backup the original bytes are first kept as "<path>.bak": always a
// new file, made beside it with the original's mode (and owner and group
// where the user may give them) and renamed over the name, so a link planted
// under that name is replaced, never written through. A folder, device,
// FIFO or socket under that name is left alone and the file is not
// rewritten.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumetra::formatter {

struct RewriteResult {
    bool ok = false;
    bool changed = false;  // the file's text is now different
    std::string reason;    // why it failed, without the path
    std::string message;   // the whole line: NotFormattedMessage(path, reason)
};

// `format` gets the file's text and its path and returns the new text; it may
// throw lumetra::Error.
using FormatFunction = std::function<std::string(const std::string& text, const std::string& path)>;

RewriteResult RewriteFile(const std::string& path, bool backup, const FormatFunction& format);

// The message for a file that was not formatted, as the formatter writes it
// after its "GC.exe: " prefix: "PATH" was not formatted: REASON. The path is
// written as given, so a caller that knows it finds the line again with
// NotFormattedReason.
std::string NotFormattedMessage(const std::string& path, std::string_view reason);

// REASON when `line` is NotFormattedMessage(path, REASON), with or without
// the "GC.exe: " prefix.
std::optional<std::string> NotFormattedReason(std::string_view line, const std::string& path);

}  // namespace lumetra::formatter
