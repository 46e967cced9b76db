/*
 * Loads a syntax colouring scheme into a parser, either a file the caller names or the scheme
 * shipped in the data folder.
 */
#include "app/export/colouring_scheme.h"

#include <filesystem>

#include "app/settings.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "syntax/scheme.h"

namespace lumetra::app {

namespace {

// Why `scheme` could not be loaded into `parser`, or "" when it was.
std::string Load(syntax::TSyntaxParser& parser, const std::string& scheme) {
    try {
        syntax::LoadSchemeFile(parser, scheme);
    } catch (const syntax::ESchemeReadError& e) {
        return std::string(e.what()) + " (" + e.reason() + ")";
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// A named path returns its own error. The shipped scheme always returns "", and its problem goes
// into warning only when one is given.
std::string LoadColouringScheme(syntax::TSyntaxParser& parser, const std::string& path,
                                const std::string& dataFolder, std::string* warning) {
    if (!path.empty()) return Load(parser, path);

    const std::string shipped = platform::JoinPath(dataFolder, std::string(data_files::kCppScheme));
    std::string problem;
    std::error_code ec;
    if (!platform::FileExists(shipped)) {
        // ec keeps exists from throwing. A path that exists but that FileExists rejects is
        // reported as not a file.
        problem = "the colouring scheme \"" + shipped + "\" " +
                  (std::filesystem::exists(shipped, ec) ? "is not a file" : "is missing");
    } else if (const std::string why = Load(parser, shipped); !why.empty()) {
        problem = "the colouring scheme \"" + shipped + "\" cannot be used: " + why;
    } else if (parser.SyntaxScheme().FontTable.Empty()) {
        problem = "the colouring scheme \"" + shipped + "\" defines no colours";
    }
    if (!problem.empty() && warning != nullptr) {
        *warning = problem + "; the output is not coloured";
    }
    return "";
}

}  // namespace lumetra::app
