#include "app/output_naming.h"

#include <filesystem>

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
        if (!platform::DirectoryExists(output)) {
            naming.problem = OutputNaming::Problem::NoSuchFolder;
            return naming;
        }
        naming.outputFor = [folder = output,
                            ext = std::string(extension)](const std::string& source) {
            const std::string beside = BatchOutputPath(source, ext);
            return platform::JoinPath(folder, std::filesystem::path(beside).filename().string());
        };
        return naming;
    }
    if (sourceCount > 1) {
        naming.problem = OutputNaming::Problem::OneFileForMany;
        return naming;
    }
    naming.outputFor = [file = output](const std::string&) { return file; };
    return naming;
}

}  // namespace lumetra::app
