/*
 * Decides where each source's export output goes and checks a batch before it runs. NameOutputs
 * turns the user's named file or folder into a per-source naming function. The checks take that
 * function, or an empty one meaning beside the source through BatchOutputPath, together with the
 * extension. OutputClashes compares outputs by absolute path with links followed,
 * OutputsOverSources and DistinctSources compare files by stat's device and inode, and
 * PageNamesMayMeet compares output stems. BatchOutputProblem runs the first two checks and turns
 * the first finding into a message.
 */
#include "app/export/output_naming.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "app/export/batch_export.h"
#include "platform/codepage.h"
#include "platform/paths.h"

namespace lumetra::app {

// A trailing '/' counts as a folder even when no such folder exists, so NameOutputs reports
// NoSuchFolder instead of taking the path as a file name.
bool NamesFolder(const std::string& path) {
    return (!path.empty() && path.back() == '/') || platform::DirectoryExists(path);
}

OutputNaming NameOutputs(const std::string& output, std::size_t sourceCount,
                         std::string_view extension) {
    OutputNaming naming;
    // Nothing named: outputFor stays empty and problem stays None, which callers read as the
    // batch's own naming beside each source.
    if (output.empty()) return naming;
    if (NamesFolder(output)) {
        if (!platform::DirectoryExists(output)) {
            naming.problem = OutputNaming::Problem::NoSuchFolder;
            return naming;
        }
        // The lambda holds its own copies of the folder and extension. Only the file name of the
        // beside-source path is kept, so same-named sources from different folders meet in this
        // folder, which OutputClashes reports.
        naming.outputFor = [folder = output,
                            ext = std::string(extension)](const std::string& source) {
            const std::string beside = BatchOutputPath(source, ext);
            return platform::JoinPath(folder, std::filesystem::path(beside).filename().string());
        };
        return naming;
    }
    // With a single source, every call of the naming returns the one file given.
    if (sourceCount > 1) {
        naming.problem = OutputNaming::Problem::OneFileForMany;
        return naming;
    }
    naming.outputFor = [file = output](const std::string&) { return file; };
    return naming;
}

namespace {

std::string SameFileKey(const std::string& path) {
    // Made absolute first: of a relative name whose first part does not
    // exist, weakly_canonical would keep the relative name, so "x.pdf" and
    // "./x.pdf" would differ.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the path cannot be made absolute, its spelling is the key.
    if (ec) return path;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
    // If weakly_canonical fails, the normalised absolute path is the key: "./x.pdf" still matches
    // "x.pdf", but links are not followed.
    return ec ? absolute.lexically_normal().string() : canonical.string();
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
        // emplace leaves an existing key alone, so fresh is true only for the first source with
        // that output, and the group index is the order of first appearance.
        const auto [it, fresh] = groupOf.emplace(key, groups.size());
        if (fresh) {
            groups.push_back({source});
            // sourceKeys runs parallel to groups and holds the keys of the distinct sources
            // already in each group.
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
        // Groups are moved out in first-seen order, and only those with two or more sources are
        // kept.
        if (group.size() > 1) clashes.push_back(std::move(group));
    }
    return clashes;
}

namespace {

std::optional<std::pair<dev_t, ino_t>> FileIdOf(const std::string& path) {
    struct stat st {};
    // A missing output or one that is not a regular file gives no id, so it can never count as
    // lying over a source.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

std::string OutputOf(const std::string& source,
                     const std::function<std::string(const std::string&)>& outputFor,
                     std::string_view extension) {
    return OutputTarget(outputFor ? outputFor(source) : BatchOutputPath(source, extension),
                        extension);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> OutputsOverSources(
    const std::vector<std::string>& sources,
    const std::function<std::string(const std::string&)>& outputFor, std::string_view extension) {
    std::map<std::pair<dev_t, ino_t>, std::string> sourceIds;
    for (const std::string& source : sources) {
        // For two spellings of one file, emplace keeps the earlier one, which is then reported as
        // the file written over.
        if (const auto id = FileIdOf(source)) sourceIds.emplace(*id, source);
    }
    std::vector<std::pair<std::string, std::string>> over;
    for (const std::string& source : sources) {
        const auto target = FileIdOf(OutputOf(source, outputFor, extension));
        if (!target) continue;
        const auto victim = sourceIds.find(*target);
        // An output that is its own source is skipped here.
        if (victim != sourceIds.end() && FileIdOf(source) != target) {
            over.emplace_back(source, victim->second);
        }
    }
    return over;
}

bool PageNamesMayMeet(const std::vector<std::string>& sources,
                      const std::function<std::string(const std::string&)>& outputFor,
                      std::string_view extension) {
    // The page files are the output's name, without its extension, followed
    // by the page number; names are compared as the folder spells them.
    std::set<std::string> stems;
    for (const std::string& source : sources) {
        const std::string output = OutputOf(source, outputFor, extension);
        const std::string ext = FileExtension(output);
        // The stem and extension are kept joined by "\n"; the extension part read back with
        // substr(cut) starts with that "\n", so stem plus ext matches a stored entry.
        stems.insert(SameFileKey(output.substr(0, output.size() - ext.size())) + "\n" + ext);
    }
    for (const std::string& entry : stems) {
        const std::size_t cut = entry.rfind('\n');
        const std::string stem = entry.substr(0, cut);
        const std::string ext = entry.substr(cut);
        // "src11" may meet "src1" (page 1x), "src111" may meet "src11" and "src1".
        for (std::size_t end = stem.size();
             end > 0 && std::isdigit(static_cast<unsigned char>(stem[end - 1])) != 0; --end) {
            // For stem "src111" this looks up "src11", "src1" and "src", then stops at 'c'.
            if (stems.count(stem.substr(0, end - 1) + ext) != 0) return true;
        }
    }
    return false;
}

std::vector<std::string> DistinctSources(
    const std::vector<std::string>& sources,
    const std::function<std::string(const std::string&)>& outputFor, std::string_view extension,
    std::string_view given) {
    std::set<std::pair<std::pair<dev_t, ino_t>, std::string>> seen;
    std::vector<std::string> distinct;
    for (const std::string& source : sources) {
        // The given name is never looked up, so it is always kept and marks no file as seen.
        const auto id = source == given ? std::nullopt : FileIdOf(source);
        // The key pairs the file id with the output key: a second name of the same file is dropped
        // only when its output would be the same file too.
        if (id && !seen.emplace(*id, SameFileKey(OutputOf(source, outputFor, extension))).second) {
            continue;
        }
        distinct.push_back(source);
    }
    return distinct;
}

std::string BatchOutputProblem(const std::vector<std::string>& list, std::string_view extension) {
    std::vector<std::string> sources;
    for (const std::string& entry : list) sources.emplace_back(platform::Trim(entry));
    // Clashes are checked before overwrites, and only the first group or pair found is named in
    // the message.
    if (const auto clashes = OutputClashes(sources, {}, extension); !clashes.empty()) {
        std::string names;
        for (const std::string& source : clashes.front()) {
            names += (names.empty() ? "\"" : ", \"") + source + "\"";
        }
        return "Nothing was exported: " + names + " would be written to the same output file.";
    }
    if (const auto over = OutputsOverSources(sources, {}, extension); !over.empty()) {
        return "Nothing was exported: the output of \"" + over.front().first +
               "\" would be written over the listed file \"" + over.front().second + "\".";
    }
    return "";
}

}  // namespace lumetra::app
