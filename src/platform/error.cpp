/*
 * Builds the text of the two file errors from a verb, the path and an optional reason, and keeps
 * the path for callers.
 */
#include "platform/error.h"

namespace lumetra {

namespace {

std::string FileMessage(const char* verb, const std::string& path, const std::string& reason) {
    std::string text = std::string("Cannot ") + verb + " file \"" + path + "\".";
    // An empty reason leaves the text ending at the closing period, with no trailing space.
    if (!reason.empty()) text += " " + reason;
    return text;
}

}  // namespace

EFOpenError::EFOpenError(const std::string& path, const std::string& reason)
    : Error(FileMessage("open", path, reason)), path_(path) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& reason)
    : Error(FileMessage("create", path, reason)), path_(path), reason_(reason) {}

}  // namespace lumetra
