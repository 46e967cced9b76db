/*
 * Turns a user-named output (nothing, a folder, or one file) into a naming function per source,
 * and finds sources whose outputs would be the same file. OutputClashes takes that function as
 * `outputFor` and falls back to BatchOutputPath beside the source when it is empty; outputs are
 * compared through SameFileKey.
 */
#include "app/output_naming.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/batch_export.h"
#include "platform/paths.h"

namespace lumetra::app {

bool NamesFolder(const std::string& path) {
    return (!path.empty() && path.back() == '/') || platform::DirectoryExists(path);
}

OutputNaming NameOutputs(const std::string& output, std::size_t sourceCount,
                         std::string_view extension) {
    OutputNaming naming;
    if (output.empty()) return naming;
    if (NamesFolder(output)) {
        // A trailing '/' makes the path name a folder even when none exists; that case is refused
        // here instead of being taken as a file name.
        if (!platform::DirectoryExists(output)) {
            naming.problem = OutputNaming::Problem::NoSuchFolder;
            return naming;
        }
        // Folder and extension are copied into the lambda so it works after the arguments are
        // gone; only the file name of the beside-the-source path is kept.
        naming.outputFor = [folder = output,
                            ext = std::string(extension)](const std::string& source) {
            const std::string beside = BatchOutputPath(source, ext);
            return platform::JoinPath(folder, std::filesystem::path(beside).filename().string());
        };
        return naming;
    }
    // A single file is accepted for zero or one source; its lambda ignores the source and returns
    // that file.
    if (sourceCount > 1) {
        naming.problem = OutputNaming::Problem::OneFileForMany;
        return naming;
    }
    naming.outputFor = [file = output](const std::string&) { return file; };
    return naming;
}

namespace {

std::string SameFileKey(const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves only the existing prefix, so outputs not yet written still get a
    // key; on error the absolute, normalized spelling is used.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? std::filesystem::absolute(path, ec).lexically_normal().string()
              : canonical.string();
}

}  // namespace

std::vector<std::vector<std::string>> OutputClashes(
    const std::vector<std::string>& sources,
    const std::function<std::string(const std::string&)>& outputFor, std::string_view extension) {
    std::map<std::string, std::size_t> groupOf;  // output key -> group index
    std::vector<std::vector<std::string>> groups;
    std::vector<std::vector<std::string>> sourceKeys;
    for (const std::string& source : sources) {
        const std::string output =
            outputFor ? outputFor(source) : BatchOutputPath(source, extension);
        const std::string key = SameFileKey(OutputTarget(output, extension));
        // Groups are numbered by first appearance, which keeps the order of `sources`. For sources
        // a, b, a sharing one output: group [a, b], and the second a is skipped since its key is
        // already there.
        const auto [it, fresh] = groupOf.emplace(key, groups.size());
        if (fresh) {
            groups.push_back({source});
            sourceKeys.push_back({SameFileKey(source)});
            continue;
        }
        // The same source named twice writes its output twice, harmlessly.
        const std::string sourceKey = SameFileKey(source);
        std::vector<std::string>& keys = sourceKeys[it->second];
        if (std::find(keys.begin(), keys.end(), sourceKey) != keys.end()) continue;
        keys.push_back(sourceKey);
        groups[it->second].push_back(source);
    }
    std::vector<std::vector<std::string>> clashes;
    for (std::vector<std::string>& group : groups) {
        if (group.size() > 1) clashes.push_back(std::move(group));
    }
    return clashes;
}

}  // namespace lumetra::app
