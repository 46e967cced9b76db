#include "formatter/rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/paths.h"

namespace lumetra::formatter {

namespace {

bool SameFileState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

}  // namespace

RewriteResult RewriteFile(const std::string& path, bool backup, const FormatFunction& format) {
    RewriteResult result;
    // The link's target is what gets rewritten; renaming over the link would
    // replace the link with a copy.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        result.message = "cannot open file " + Quoted(path) + ": " + std::strerror(errno);
        return result;
    }
    const std::string target(resolved);
    std::free(resolved);

    struct stat before {};
    if (::stat(target.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
        result.message = "cannot open file " + Quoted(path) + ": not a regular file";
        return result;
    }
    std::string text;
    try {
        text = platform::ReadFileBytes(target);
    } catch (const Error& e) {
        result.message = e.what();
        return result;
    }

    std::string formatted;
    try {
        formatted = format(text, path);
    } catch (const Error& e) {
        result.message = "cannot format " + Quoted(path) + ": " + e.what();
        return result;
    }

    try {
        if (backup) platform::WriteFileAtomically(path + ".bak", text);
        if (formatted == text) {
            result.ok = true;
            return result;
        }
        struct stat now {};
        if (::stat(target.c_str(), &now) != 0 || !SameFileState(before, now)) {
            result.message = Quoted(path) + " changed while it was being formatted; left as it is";
            return result;
        }
        platform::WriteFileAtomically(target, formatted);
    } catch (const Error& e) {
        result.message = e.what();
        return result;
    }
    result.ok = true;
    result.changed = true;
    return result;
}

}  // namespace lumetra::formatter
