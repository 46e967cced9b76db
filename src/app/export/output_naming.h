#pragma once
// Where the outputs of an export go when the user names a file or a folder
// for them (the command line's -o, a save dialog), shared by the front ends.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumetra::app {

// True when `path` names a folder: it ends in '/' or is an existing folder.
bool NamesFolder(const std::string& path);

struct OutputNaming {
    enum class Problem {
        None,
        NoSuchFolder,    // a folder was named that does not exist
        OneFileForMany,  // one file named for several sources
    };
    // The output path of a source before the exporter adds a missing
    // extension; empty (the batch's own naming, beside the source) when no
    // output was named.
    std::function<std::string(const std::string& source)> outputFor;
    Problem problem = Problem::None;
};

// Naming for `sourceCount` sources written with `extension` (".pdf") to
// `output`: nothing named (""), an existing folder (each output named as
// beside its source, but in that folder), or one file for a single source.
OutputNaming NameOutputs(const std::string& output, std::size_t sourceCount,
                         std::string_view extension);

// Sources whose outputs would be the same file ("d1/x.cpp" and "d2/x.cpp"
// into one folder, "x.c" and "x.cpp" beside each other), in groups of two or
// more, in the order of `sources`. `outputFor` is the naming (empty: beside
// the source); paths are compared after making them absolute and following
// links, so "./x.pdf" and "x.pdf" clash too. A source named twice is one
// source, not a clash.
std::vector<std::vector<std::string>> OutputClashes(
    const std::vector<std::string>& sources,
    const std::function<std::string(const std::string&)>& outputFor, std::string_view extension);

// Sources whose output would be written over another source of the list:
// pairs of (source, the other source its output would replace), in the
// order of `sources`. Files are compared by device and inode, so links and
// other spellings count. A source that would be its own output is left to
// the exporter, which refuses that file alone.
std::vector<std::pair<std::string, std::string>> OutputsOverSources(
    const std::vector<std::string>& sources,
    const std::function<std::string(const std::string&)>& outputFor, std::string_view extension);

// True when writers of a file a page could name a page of one source as a
// page of another: "src1.cpp" (page 11: "src111.png") beside "src11.cpp"
// (page 1: "src111.png"). Whether they do depends on the page counts.
bool PageNamesMayMeet(const std::vector<std::string>& sources,
                      const std::function<std::string(const std::string&)>& outputFor,
                      std::string_view extension);

// `sources` without the later names of a file named twice (links and other
// spellings count) whose output would be the same: it is exported once. A
// link of another name still gets its own output. `given` (standard input's
// name) names no file and is always kept.
std::vector<std::string> DistinctSources(
    const std::vector<std::string>& sources,
    const std::function<std::string(const std::string&)>& outputFor, std::string_view extension,
    std::string_view given = {});

// Why a batch of `list` (entries trimmed, each written beside its source
// with `extension`) must not start: two entries would write one output file,
// or an entry's output would be written over another entry. "" when it may.
std::string BatchOutputProblem(const std::vector<std::string>& list, std::string_view extension);

}  // namespace lumetra::app
