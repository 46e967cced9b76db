#include "formatter/rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/atomic_file.h"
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
    // A file without write permission was made read-only on purpose; root
    // could replace it, but must not either.
    if ((before.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
        result.message = "cannot rewrite " + Quoted(path) + ": the file is read-only";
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

    // An unchanged file is not touched, and neither is its backup: a second
    // run must not replace the backup of the original with a copy of the
    // formatted text.
    if (formatted == text) {
        result.ok = true;
        return result;
    }
    try {
        struct stat now {};
        if (::stat(target.c_str(), &now) != 0 || !SameFileState(before, now)) {
            result.message = Quoted(path) + " changed while it was being formatted; left as it is";
            return result;
        }
        if (backup) {
            // The backup is as private as the original.
            platform::AtomicFile bak(path + ".bak", platform::AtomicFile::Durability::Sync);
            bak.SetOwnerAndMode(before.st_uid, before.st_gid, before.st_mode);
            bak.Write(text);
            bak.Commit();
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
