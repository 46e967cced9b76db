/*
 * Tracks, for one active run, which regular files are its sources and which it has written, keyed
 * by device and inode so that one file reached by two paths is still recognised. The owning
 * OutputRun activates and empties the shared registry. ProtectSource records sources,
 * ExportingSource sets the calling thread's current source, and WhyNotAnOutput and RecordOutput
 * check and record targets under that source. With no active run or no current source, checks
 * return "" and nothing is recorded.
 */
#include "platform/run_outputs.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace lumetra::platform {

namespace {

using FileKey = std::pair<dev_t, ino_t>;

struct Known {
    std::string path;    // as it was named
    std::string source;  // the source it was written from; "" for a source
};

struct Registry {
    std::mutex mutex;
    bool active = false;
    std::map<FileKey, Known> sources;
    std::map<FileKey, Known> written;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Per thread, so concurrent exports each see their own source; it is unset outside any
// ExportingSource.
thread_local std::optional<std::string> currentSource;

std::optional<FileKey> KeyOf(const std::string& path) {
    struct stat st {};
    // Missing files, folders and devices get no key, so they are never protected, flagged or
    // recorded.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileKey{st.st_dev, st.st_ino};
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

}  // namespace

OutputRun::OutputRun() {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    // A nested OutputRun is not the owner: it keeps the outer run's records, and its destructor
    // leaves them alone.
    if (registry.active) return;
    owner_ = true;
    registry.active = true;
    registry.sources.clear();
    registry.written.clear();
}

OutputRun::~OutputRun() {
    if (!owner_) return;
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.active = false;
    registry.sources.clear();
    registry.written.clear();
}

void OutputRun::ProtectSource(const std::string& path) {
    const std::optional<FileKey> key = KeyOf(path);
    if (!key) return;
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    // emplace keeps the first path recorded for a file that is protected twice.
    registry.sources.emplace(*key, Known{path, {}});
}

ExportingSource::ExportingSource(std::string source)
    : previous_(currentSource.value_or("")), hadPrevious_(currentSource.has_value()) {
    currentSource = std::move(source);
}

ExportingSource::~ExportingSource() {
    if (hadPrevious_) {
        currentSource = previous_;
    } else {
        currentSource.reset();
    }
}

// An empty result means the target may be written; otherwise the result is the reason it may not.
std::string WhyNotAnOutput(const std::string& target) {
    if (!currentSource) return "";
    const std::optional<FileKey> key = KeyOf(target);
    if (!key) return "";
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    if (!registry.active) return "";
    if (const auto it = registry.sources.find(*key); it != registry.sources.end()) {
        return "it is " + Quoted(it->second.path) + ", a source of this run";
    }
    if (const auto it = registry.written.find(*key); it != registry.written.end()) {
        // The file recorded may be gone since (a work file removed) and its
        // inode number given to another.
        if (KeyOf(it->second.path) != key) {
            registry.written.erase(it);
            return "";
        }
        const std::string& from = it->second.source;
        return from == *currentSource ? "this run wrote it before, from the same source"
                                      : "this run wrote it before, from " + Quoted(from);
    }
    return "";
}

void RecordOutput(const std::string& target) {
    if (!currentSource) return;
    const std::optional<FileKey> key = KeyOf(target);
    if (!key) return;
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    if (!registry.active) return;
    // insert_or_assign makes the latest write's source replace an earlier one for the same file.
    registry.written.insert_or_assign(*key, Known{target, *currentSource});
}

}  // namespace lumetra::platform
