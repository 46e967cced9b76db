#pragma once
// Rewriting one file in place.
//
// The file is read whole, formatted, and replaced through a temporary file
// in its folder that is renamed over it, so it is at every moment either the
// old or the new text. A link is followed and its target rewritten. With a
// backup the original bytes are first kept as "<path>.bak", written the same
// way. A file that changed on disk while it was being formatted is left as
// it is (the newer text wins).

#include <functional>
#include <string>

namespace lumetra::formatter {

struct RewriteResult {
    bool ok = false;
    bool changed = false;  // the file's text is now different
    std::string message;   // why it failed
};

// `format` gets the file's text and its path and returns the new text; it may
// throw lumetra::Error.
using FormatFunction = std::function<std::string(const std::string& text, const std::string& path)>;

RewriteResult RewriteFile(const std::string& path, bool backup, const FormatFunction& format);

}  // namespace lumetra::formatter
