#pragma once
// Where the outputs of an export go when the user names a file or a folder
// for them (the command line's -o, a save dialog), shared by the front ends.

#include <functional>
#include <string>
#include <string_view>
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

}  // namespace lumetra::app
