#pragma once
// Where the outputs of an export go when the user names a file or a folder
// for them (the command line's -o, a save dialog), shared by the front ends.

#include <functional>
#include <string>
#include <string_view>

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

}  // namespace lumetra::app
